// The whole play scene from its scene file on the hard chart of the pack's densest song, headless
// at 60 frames a second and pressed by autoplay: the chart player and judge, the screen's
// scoring, pop-ups and combo, both characters, the equaliser, the interface layout and the
// draw list built every frame as the window would draw it. The song is played once to warm the
// pools and caches, then retried; prints the retry's per-frame CPU time (median, 99th
// percentile, worst) and allocations per frame, and the time from Play() to the pre-roll's first
// frame for the first start and for the retry.
#include "app/GameWindow.h"
#include "app/PlayRun.h"
#include "catalogue/SongData.h"
#include "play/Chart.h"
#include "play/LanePlayers.h"
#include "play/SceneProcess.h"
#include "play/SongPaths.h"

#include "platform/audio.h"
#include "platform/engine/Resources.h"
#include "platform/headless/HeadlessRunner.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/render/DrawList.h"
#include "platform/resources.h"
#include "platform/ui/UiSystem.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/AllocationCounter.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kFps = 60;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Densest {
    std::string song;
    size_t notes = 0;
    double perSecond = 0;
};

// The song whose hard chart has the most player notes per second of its span.
Densest FindDensest() {
    Densest best;
    for (const auto& e : fs::directory_iterator(engine::Resources::Root() / "songs")) {
        if (!e.is_directory())
            continue;
        const std::string song = e.path().filename().string();
        auto chart = engine::Resources::Load<engine::TextAsset>(
            play::SongPaths::Chart(song, play::SongDifficultMode::Difficult));
        if (!chart)
            continue;
        play::ChartResult r = play::ReadChart(chart->text(), song);
        const auto& notes = r.data.musicNotes_musthit;
        if (!r.ok || notes.size() < 2)
            continue;
        const double span = (notes.back().start - notes.front().start) / 1000.0;
        const double rate = span > 0 ? static_cast<double>(notes.size()) / span : 0;
        if (rate > best.perSecond)
            best = {song, notes.size(), rate};
    }
    return best;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main() {
    engine::Log::SetConsole(false);
    engine::Resources::SetRoot(GAME_CONTENT_PACK_DIR);
    const Densest densest = FindDensest();
    if (densest.song.empty()) {
        fmt::print(stderr, "no song with a hard chart in {}\n", GAME_CONTENT_PACK_DIR);
        return 1;
    }

    engine::Engine engine;
    std::unique_ptr<engine::AudioSystem> audio = engine::AudioSystem::CreateVirtual();
    audio->AttachTo(engine);
    // Pictures decode as the window decodes them (SDL_image on the desktop, stb in the browser).
    app::GameAssets::RegisterLoaders();
    app::RegisterGamePlayScene(engine);
    engine.RegisterScene(app::kMenuScene, [](engine::Engine&) {});
    app::PlayOptions options;
    options.song = densest.song;
    options.diff = 2;
    app::SelectSong(engine, options);

    // The draw list the window would build every frame, without a window to draw it on.
    engine::DrawList list;
    engine.AddFrameHook(engine::FramePhase::Draw, [&] {
        list.Clear();
        list.CollectWorld(engine, engine::Camera::MainOf(engine));
        engine::UiSystem::Collect(engine, list);
        list.Sort();
    });

    auto startLoad = Clock::now();
    if (!engine.LoadSceneImmediately(app::kGamePlayScene) || !app::GamePlaySceneLoaded(engine)) {
        fmt::print(stderr, "the play scene cannot be built\n");
        return 1;
    }
    const double sceneMs = Ms(Clock::now() - startLoad);
    engine.CreateObject("Autoplay")->AddComponent<play::Autoplay>();
    auto* screen = engine.FindObjectOfType<play::SceneProcess>();
    engine::HeadlessRunner runner(engine, 1.0 / kFps);

    // Song start: the frame whose Start calls Play(), then the frame, half a second into the
    // intro, that loads the stems and chart and runs the pre-roll's first step. The intro's wait
    // between them is deliberate and not counted.
    double playMs = 0, loadMs = 0;
    auto SongStart = [&](bool retry) {
        double spent = 0;
        auto t0 = Clock::now();
        if (retry)
            screen->ClickRetry();
        else
            runner.RunFrame();  // Start → Play()
        spent += Ms(Clock::now() - t0);
        playMs = spent;
        while (!play::NoteReader::use->startGame() || play::NoteReader::SongTime >= 0) {
            auto t1 = Clock::now();
            runner.RunFrame();
            if (play::NoteReader::use->startGame() && play::NoteReader::SongTime < 0) {
                spent += Ms(Clock::now() - t1);
                loadMs = Ms(Clock::now() - t1);
                break;
            }
        }
        return spent;
    };
    const double firstStart = SongStart(false);
    const double firstPlayMs = playMs, firstLoadMs = loadMs;

    // Once through the song warms every pool (notes, tails, glyphs, hit effects) and every
    // cache; the figures are those of a retry, as a player's second attempt sees them.
    std::vector<bool> startMoments;
    auto PlayToResult = [&](std::vector<double>* frameUs, std::vector<long long>* allocs) {
        const int64_t first = engine.time().frameCount;
        while (screen->state() != play::GAMESTATE::WIN &&
               screen->state() != play::GAMESTATE::FAIL &&
               engine.time().frameCount < first + static_cast<int64_t>(600 * kFps)) {
            bench::AllocationScope scope;
            auto t0 = Clock::now();
            runner.RunFrame();
            auto t1 = Clock::now();
            const long long a = scope.count();
            if (!frameUs)
                continue;
            frameUs->push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            allocs->push_back(a);
            // The frames whose song clock has just started are those that start the stems.
            startMoments.push_back(play::NoteReader::SongTime >= 0 &&
                                   play::NoteReader::SongTime <= 1000.0 / kFps + 1e-3);
            if (a > 0 && getenv("BENCH_TRACE"))
                fmt::print(stderr, "frame {} allocations {} (from count {}) combo {} song time {}\n",
                           engine.time().frameCount, a, bench::AllocationCount() - a,
                           screen->comboCount(), play::NoteReader::SongTime);
        }
    };
    PlayToResult(nullptr, nullptr);
    const double retryStart = SongStart(true);
    std::vector<double> frameUs;
    std::vector<long long> allocs;
    frameUs.reserve(static_cast<size_t>(600 * kFps));
    allocs.reserve(static_cast<size_t>(600 * kFps));
    PlayToResult(&frameUs, &allocs);
    const auto state = screen->state();
    const int score = screen->scorePoints(), correct = screen->correctCount(),
              loss = screen->lossCount();
    const size_t drawn = list.size();

    // The frames that start the stems (each gets its stream and buffer) and the last, which shows
    // the result (the level record is built for the telemetry), are moments, not frames of play.
    long long allocTotal = 0, allocMax = 0, framesWithAlloc = 0, playingWithAlloc = 0;
    long long momentAllocs = 0;
    for (size_t i = 0; i < allocs.size(); ++i) {
        const long long a = allocs[i];
        allocTotal += a;
        allocMax = std::max(allocMax, a);
        framesWithAlloc += a > 0;
        const bool moment = startMoments[i] || i + 1 == allocs.size();
        if (moment)
            momentAllocs += a;
        else
            playingWithAlloc += a > 0;
    }
    fmt::print(
        "song: {} (hard), {} player notes, {:.1f} per second; scene file built in {:.1f} ms\n",
        densest.song, densest.notes, densest.perSecond, sceneMs);
    fmt::print("result: {} score {} correct {} loss {}; {} draw items in the last frame\n",
               play::GameStateName(state), score, correct, loss, drawn);
    fmt::print(
        "frame time, whole play scene with draw list (us): median {:.1f}  p99 {:.1f}  max {:.1f}"
        "   (budget: median < 500, p99 < 2000)\n",
        Percentile(frameUs, 0.5), Percentile(frameUs, 0.99), Percentile(frameUs, 1.0));
    fmt::print(
        "allocations per frame on the retry (pools warm): mean {:.3f}  max {}  frames with any {} "
        "of {}\n",
        allocs.empty() ? 0.0 : static_cast<double>(allocTotal) / static_cast<double>(allocs.size()),
        allocMax, framesWithAlloc, allocs.size());
    fmt::print(
        "  of which frames of play that allocate: {}   (budget: 0); the song start and the result "
        "frame allocate {} between them\n",
        playingWithAlloc, momentAllocs);
    fmt::print(
        "song start, Play() to the pre-roll's first frame (intro wait excluded): first {:.2f} ms "
        "(Play() {:.2f}, loading and the first pre-roll frame {:.2f}), retry {:.2f} ms   "
        "(budget: < 30)\n",
        firstStart, firstPlayMs, firstLoadMs, retryStart);
    catalogue::SongData::SetSong(nullptr);
    audio->Detach();
    return 0;
}
