// The chart runner: two passes over the same deterministic song. The first, with the frame-timed
// pauses only, records the clock each judging frame sees; the second delivers every touch in
// the event phase of its frame and reports the callbacks. Touches never move the clock, so both
// passes see the same clock.
#include "ChartRun.h"

#include "Playfield.h"
#include "play/Chart.h"
#include "play/Grades.h"
#include "play/TouchFile.h"

#include "platform/files.h"
#include "platform/headless/HeadlessRunner.h"
#include "platform/log.h"
#include "platform/settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <ostream>
#include <sstream>

namespace chartrun {
namespace {

using play::MusicNote;

// The option's own limit (three hours: far beyond any song, and the silent stems stay small).
const double kMaxClipSeconds = engine::settings::clipLength.spec.max;
using play::PressState;

// The game reads charts as text assets, so the runner takes no larger one than the game would.
constexpr size_t kMaxChartBytes = engine::kMaxTextAssetBytes;

struct Counts {
    int correct = 0, loss = 0, hit = 0, beat = 0, finished = 0;
    std::map<PressState, int> grades;
};

std::string NoteFields(const MusicNote& n) {
    return fmt::format(R"("start":{},"key":{},"mustHit":{})", n.start, n.key, n.mustHit);
}

// One song on a fresh engine. `frameActions` are delivered in the event phase of their frame.
struct Pass {
    struct Sample {
        bool judged;
        float clock;
        double realtime;  // the engine's real time in that frame
    };

    Pass(const Options& o, const std::string& chartText, double clipLength, std::ostream* out)
        : runner(engine, 1.0 / o.fps), out_(out) {
        play::NoteReader::SongTime = 0;
        field = BuildPlayfield(engine, {o.spawnY, o.targetY, o.audioClockRate});
        play::NoteReader* r = field.reader;
        r->callback_correct = [this](const MusicNote& n, PressState g) {
            ++counts.correct;
            ++counts.grades[g];
            Line("correct", NoteFields(n) + fmt::format(R"(,"grade":"{}")", PressStateName(g)));
        };
        r->callback_loss = [this](const MusicNote& n, int) {
            ++counts.loss;
            Line("loss", NoteFields(n));
        };
        r->callback_hit = [this](const MusicNote& n) {
            ++counts.hit;
            Line("hit", NoteFields(n));
        };
        r->callback_beat = [this](int v) {
            ++counts.beat;
            Line("beat", fmt::format(R"("value":{})", v));
        };
        r->callback_finished = [this] {
            ++counts.finished;
            Line("finished", "");
        };
        engine.AddFrameHook(engine::FramePhase::Events, [this] {
            auto it = frameActions.find(engine.time().frameCount);
            if (it == frameActions.end())
                return;
            for (const TouchAction& a : it->second) {
                if (a.kind == TouchAction::Kind::Pause) {
                    field.reader->PauseGame();
                    pausedBy = a.line;
                } else if (a.kind == TouchAction::Kind::Resume) {
                    field.reader->ResumeGame();
                    pausedBy = 0;
                }
            }
        });
        engine.AddFrameHook(engine::FramePhase::Draw, [this] {
            // The music has started (the play loop judges from that frame on) and has not
            // finished: the clock now is the one this frame's judging saw.
            bool judged = field.reader->judging();
            samples.push_back({judged, play::NoteReader::SongTime, engine.time().realtime});
        });
        inst = SilentClip("Inst", clipLength);
        voices = SilentClip("Voices", clipLength);
        chartText_ = chartText;
    }

    // `time`: the press's stamp on the engine's real-time clock (not a number: unstamped).
    void Schedule(const TouchAction& a, int64_t frame,
                  double time = std::numeric_limits<double>::quiet_NaN()) {
        ++scheduled[frame];
        if (a.kind == TouchAction::Kind::Down || a.kind == TouchAction::Kind::Up) {
            engine::PointerEvent e;
            e.pointerId = a.lane;
            e.phase = a.kind == TouchAction::Kind::Down ? engine::PointerPhase::Down
                                                        : engine::PointerPhase::Up;
            e.target.Reset(field.buttons[static_cast<size_t>(a.lane)]);
            e.time = time;
            runner.SchedulePointer(frame, e);
        } else {
            frameActions[frame].push_back(a);
        }
    }

    bool Start(const std::string& name, std::string& error) {
        if (!field.reader->LoadAndPlaySong(engine::TextAsset(name, chartText_), voices, inst)) {
            error = field.reader->lastError();
            return false;
        }
        return true;
    }

    void RunUntilDone(int64_t maxFrames) {
        while (counts.finished == 0 && engine.time().frameCount < maxFrames)
            runner.RunFrame();
    }

    void Line(const char* event, const std::string& rest) {
        if (!out_)
            return;
        *out_ << fmt::format(R"({{"frame":{},"songTime":{},"event":"{}"{}{}}})",
                             engine.time().frameCount, play::NoteReader::SongTime, event,
                             rest.empty() ? "" : ",", rest)
              << '\n';
    }

    engine::Engine engine;
    engine::HeadlessRunner runner;
    Playfield field;
    Counts counts;
    std::vector<Sample> samples;  // index = frame − 1
    std::map<int64_t, std::vector<TouchAction>> frameActions;
    std::map<int64_t, int> scheduled;  // actions per frame, touches and pauses alike
    int pausedBy = 0;                  // the touch-file line of a pause not yet resumed
    std::shared_ptr<engine::AudioClip> inst, voices;
    std::string chartText_;
    std::ostream* out_;
};

}  // namespace

int Run(const Options& o, std::ostream& out, std::ostream& err) {
    engine::FileText chartFile = engine::ReadFileCapped(o.chartPath, kMaxChartBytes, "a chart");
    if (!chartFile.ok()) {
        err << chartFile.error << '\n';
        return 2;
    }
    const std::string& chartText = chartFile.text;
    // Refused before anything plays.
    play::ChartResult chart = play::ReadChart(chartText, o.chartPath);
    if (!chart.ok) {
        err << chart.error << '\n';
        return 2;
    }
    std::vector<TouchAction> actions;
    if (!o.touchesPath.empty()) {
        engine::FileText touchFile = play::ReadTouchFile(o.touchesPath);
        if (!touchFile.ok()) {
            err << touchFile.error << '\n';
            return 2;
        }
        std::string error;
        if (!ParseTouches(touchFile.text, o.touchesPath, actions, error)) {
            err << error << '\n';
            return 2;
        }
    }
    double lastEnd = 0;
    for (const auto* list : {&chart.data.musicNotes_musthit, &chart.data.musicNotes_2}) {
        for (const MusicNote& n : *list)
            lastEnd = std::max(lastEnd, static_cast<double>(n.start) + n.length);
    }
    const double clipLength = o.clipLength ? *o.clipLength : lastEnd / 1000 + 3;
    if (clipLength > kMaxClipSeconds) {
        err << o.chartPath << ": the song would last " << clipLength
            << " s, beyond the runner's limit of " << kMaxClipSeconds << " s\n";
        return 2;
    }
    const float travel = play::NoteTravelTime(o.spawnY, o.targetY, chart.data.speed);
    int64_t lastActionFrame = 0;
    for (const TouchAction& a : actions) {
        if (a.byFrame)
            lastActionFrame = std::max(lastActionFrame, a.frame);
    }
    const double span = std::min(1e7, static_cast<double>(travel) + clipLength + 2);
    // Below 3 frames a second a frame moves the clock by less than its length, as in the game
    // (a long frame is a hitch, clamped), so the frames needed follow the clamped step.
    const double step =
        std::min(1.0 / o.fps, static_cast<double>(engine::TimeState::kMaximumDeltaTime));
    const int64_t maxFrames = lastActionFrame + static_cast<int64_t>(std::ceil(span / step)) + 1;

    engine::Log::SetConsole(false);

    // Pass 1: the clock as each frame's judging sees it.
    std::vector<Pass::Sample> samples;
    {
        Pass first(o, chartText, clipLength, nullptr);
        for (const TouchAction& a : actions) {
            if (a.byFrame &&
                (a.kind == TouchAction::Kind::Pause || a.kind == TouchAction::Kind::Resume))
                first.Schedule(a, a.frame);
        }
        std::string error;
        if (!first.Start(o.chartPath, error)) {
            err << error << '\n';
            return 2;
        }
        first.RunUntilDone(maxFrames);
        samples = std::move(first.samples);
    }

    Pass run(o, chartText, clipLength, &out);
    int undelivered = 0;
    for (const TouchAction& a : actions) {
        int64_t frame = a.frame;
        // A touch at a clock time is stamped with the moment the clock passed it, as a
        // platform stamps a finger's event; only judgeAtPressTime reads the stamp.
        double time = std::numeric_limits<double>::quiet_NaN();
        if (!a.byFrame) {
            frame = 0;
            for (size_t i = 0; i < samples.size(); ++i) {
                if (samples[i].judged && samples[i].clock >= a.ms) {
                    frame = static_cast<int64_t>(i) + 1;
                    time = samples[i].realtime - (samples[i].clock - a.ms) / 1000;
                    break;
                }
            }
            if (frame == 0) {
                ++undelivered;
                continue;
            }
        }
        run.Schedule(a, frame, time);
    }
    std::string error;
    if (!run.Start(o.chartPath, error)) {
        err << error << '\n';
        return 2;
    }
    run.RunUntilDone(maxFrames);
    const int64_t frames = run.engine.time().frameCount;
    // A touch due in a frame the run never reached was never delivered either.
    for (const auto& [frame, count] : run.scheduled) {
        if (frame > frames)
            undelivered += count;
    }
    const Counts& c = run.counts;
    // A count for every grade of the table, best first.
    std::string grades;
    for (const play::Grade& g : play::kGrades) {
        auto it = c.grades.find(g.value);
        grades += fmt::format(R"("{}":{},)", g.name, it == c.grades.end() ? 0 : it->second);
    }
    out << fmt::format(
               R"({{"event":"summary","frames":{},"finished":{},"correct":{},"loss":{},"hit":{},)"
               R"("beat":{},{}"playerNotes":{},"opponentNotes":{},"undeliveredTouches":{}}})",
               frames, c.finished, c.correct, c.loss, c.hit, c.beat, grades,
               chart.data.musicNotes_musthit.size(), chart.data.musicNotes_2.size(), undelivered)
        << '\n';
    out.flush();
    if (c.finished == 0) {
        // Every note is judged only when the song plays to its end; a cut-short run is no result.
        if (run.pausedBy)
            err << o.touchesPath << ":" << run.pausedBy
                << ": the song was paused here and never resumed, so it did not finish\n";
        else
            err << o.chartPath << ": the song did not finish within " << frames << " frames\n";
        return 1;
    }
    return 0;
}

int Main(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    constexpr engine::CommandLine kCommandLine{
        .program = engine::kChartRunProgram,
        .name = "chart-run",
        .usage =
            "usage: chart-run --chart FILE [--fps 60] [--touches FILE] "
            "[--clip-length SECONDS] [--spawn-y 4] [--target-y -2]\n",
    };
    engine::Settings& settings = engine::Settings::Shared();
    if (std::optional<int> exit = settings.Load(kCommandLine, argc, argv, out, err))
        return *exit;
    auto refuse = [&](const std::string& problem) {
        err << "chart-run: " << problem << "; see chart-run --help\n";
        return 2;
    };
    namespace s = engine::settings;
    Options o;
    o.chartPath = s::chart.Get();
    o.touchesPath = s::touches.Get();
    o.fps = s::fps.Get();
    if (s::clipLength.IsSet())
        o.clipLength = s::clipLength.Get();
    o.spawnY = static_cast<float>(s::spawnY.Get());
    o.targetY = static_cast<float>(s::targetY.Get());
    o.audioClockRate = s::audioClock.Get();
    if (o.chartPath.empty())
        return refuse("--chart is required");
    if (o.spawnY == o.targetY)
        return refuse("--spawn-y and --target-y must differ");
    return Run(o, out, err);
}

}  // namespace chartrun
