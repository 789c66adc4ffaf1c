// A dense song played headless at 60 frames per second by a perfect player: 2,000 player notes
// at 20 per second with holds, against the same field with an empty chart (the frame loop, the
// virtual audio device and the clock alone). Prints the per-frame CPU time of the whole frame
// (median, 99th percentile, worst), what spawning, judging and motions add to it, and the heap
// allocations per frame once the pool is warm.
#include "play/ArrowInput.h"
#include "support/play/Playfield.h"

#include "platform/headless/HeadlessRunner.h"
#include "platform/log.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include "common/AllocationCounter.h"

namespace {

constexpr int kNotes = 2000;
constexpr int kPerSecond = 20;
constexpr double kFps = 60;
constexpr int kWarmupFrames = 600;  // 10 s: the pool holds what is on screen at once

struct Note {
    int start, lane, length;
};

std::vector<Note> DenseNotes() {
    std::vector<Note> notes;
    for (int i = 0; i < kNotes; ++i) {
        int start = 1000 + i * 1000 / kPerSecond;
        int lane = i % 4;
        // Every fifth note is a 150 ms hold; lanes repeat every 200 ms at the earliest.
        int length = i % 5 == 0 ? 150 : 0;
        notes.push_back({start, lane, length});
    }
    return notes;
}

std::string ChartOf(const std::vector<Note>& notes) {
    nlohmann::json section = {{"mustHitSection", true}, {"sectionNotes", nlohmann::json::array()}};
    for (const Note& n : notes)
        section["sectionNotes"].push_back({{"note", {n.start, n.lane, n.length}}});
    // A few opponent notes sing along.
    nlohmann::json opponent = {{"mustHitSection", false},
                               {"sectionNotes", nlohmann::json::array()}};
    for (int t = 1025; t < notes.back().start; t += 500)
        opponent["sectionNotes"].push_back({{"note", {t, t % 4, 0}}});
    return nlohmann::json{{"song", {{"bpm", 150}, {"speed", 2.0}, {"notes", {section, opponent}}}}}
        .dump();
}

struct Result {
    std::vector<double> frameUs;
    std::vector<long long> allocs;
    int corrects = 0, losses = 0;
    int64_t frames = 0;
};

Result Play(const std::vector<Note>& notes, double songSeconds) {
    Result result;
    engine::Engine engine;
    engine::HeadlessRunner runner(engine, 1.0 / kFps);
    play::NoteReader::SongTime = 0;
    play::testing::Playfield field = play::testing::BuildPlayfield(engine);
    field.reader->callback_correct = [&](const play::MusicNote&, play::PressState) {
        ++result.corrects;
    };
    field.reader->callback_loss = [&](const play::MusicNote&, int) { ++result.losses; };

    // The player presses each note's lane in the event phase of the frame whose clock reaches
    // the note, and lets go when its hold has passed.
    struct Lane {
        std::vector<Note> notes;
        size_t next = 0;
        bool down = false;
        float releaseAt = 0;
    };
    std::array<Lane, 4> lanes;
    for (const Note& n : notes)
        lanes[static_cast<size_t>(n.lane)].notes.push_back(n);
    engine.AddFrameHook(engine::FramePhase::Events, [&] {
        const float frameMs = 1000.0f / static_cast<float>(kFps);
        const float soon = play::NoteReader::SongTime + frameMs;
        for (int i = 0; i < 4; ++i) {
            Lane& l = lanes[static_cast<size_t>(i)];
            if (l.down && soon >= l.releaseAt) {
                field.input->TouchUp(i);
                l.down = false;
                continue;
            }
            if (!l.down && l.next < l.notes.size() &&
                soon >= static_cast<float>(l.notes[l.next].start)) {
                field.input->TouchDown(i);
                l.down = true;
                // A hold is judged until 300 ms after its end: keep it until then, or until
                // just before the lane's next note.
                const Note& n = l.notes[l.next];
                float release = static_cast<float>(n.start + n.length + 300) + frameMs;
                if (l.next + 1 < l.notes.size())
                    release = std::min(release,
                                       static_cast<float>(l.notes[l.next + 1].start) - 2 * frameMs);
                l.releaseAt = release;
                ++l.next;
            }
        }
    });

    bool finished = false;
    field.reader->callback_finished = [&] { finished = true; };
    auto inst = play::testing::SilentClip("Inst", songSeconds);
    auto voices = play::testing::SilentClip("Voices", songSeconds);
    std::string chart = notes.empty()
                            ? std::string(R"({"song":{"bpm":150,"speed":2.0,"notes":[]}})")
                            : ChartOf(notes);
    field.reader->LoadAndPlaySong(engine::TextAsset("dense", chart), voices, inst);
    const int64_t limit = static_cast<int64_t>(songSeconds * kFps) + 600;
    while (!finished && engine.time().frameCount < limit) {
        bench::AllocationScope scope;
        auto t0 = std::chrono::steady_clock::now();
        runner.RunFrame();
        auto t1 = std::chrono::steady_clock::now();
        // Read before recording: growing the result lists must not count against the frame.
        const long long frameAllocs = scope.count();
        if (engine.time().frameCount > kWarmupFrames) {
            result.frameUs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            result.allocs.push_back(frameAllocs);
        }
    }
    result.frames = engine.time().frameCount;
    return result;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1));
    return v[i];
}

}  // namespace

int main() {
    engine::Log::SetConsole(false);
    std::vector<Note> notes = DenseNotes();
    const double songSeconds = notes.back().start / 1000.0 + 3;
    Result dense = Play(notes, songSeconds);
    Result idle = Play({}, songSeconds);

    long long allocTotal = 0, allocMax = 0, framesWithAlloc = 0;
    for (long long a : dense.allocs) {
        allocTotal += a;
        allocMax = std::max(allocMax, a);
        framesWithAlloc += a > 0;
    }
    const double denseMedian = Percentile(dense.frameUs, 0.5);
    const double idleMedian = Percentile(idle.frameUs, 0.5);
    fmt::print(
        "dense chart: {} player notes at {}/s with holds, {} frames at {} fps, "
        "{} scoring steps, {} misses\n",
        kNotes, kPerSecond, dense.frames, kFps, dense.corrects, dense.losses);
    fmt::print("frame time, whole frame (us):   median {:.2f}  p99 {:.2f}  max {:.2f}\n",
               denseMedian, Percentile(dense.frameUs, 0.99), Percentile(dense.frameUs, 1.0));
    fmt::print("frame time, empty chart (us):   median {:.2f}  p99 {:.2f}\n", idleMedian,
               Percentile(idle.frameUs, 0.99));
    fmt::print(
        "spawn + judge + motions (us):   median {:.2f}  p99 {:.2f}   (budget: median < 50)\n",
        denseMedian - idleMedian, Percentile(dense.frameUs, 0.99) - Percentile(idle.frameUs, 0.99));
    fmt::print(
        "allocations per frame after {} warm-up frames: mean {:.3f}  max {}  "
        "frames with any {} of {}   (budget: 0)\n",
        kWarmupFrames,
        dense.allocs.empty()
            ? 0.0
            : static_cast<double>(allocTotal) / static_cast<double>(dense.allocs.size()),
        allocMax, framesWithAlloc, dense.allocs.size());
    long long secondHalf = 0;
    for (size_t i = dense.allocs.size() / 2; i < dense.allocs.size(); ++i)
        secondHalf += dense.allocs[i];
    fmt::print(
        "allocations in the song's second half: {}\n",
        secondHalf);
    long long idleTotal = 0;
    for (long long a : idle.allocs)
        idleTotal += a;
    fmt::print("allocations per frame with the empty chart: mean {:.3f}\n",
               idle.allocs.empty()
                   ? 0.0
                   : static_cast<double>(idleTotal) / static_cast<double>(idle.allocs.size()));
    return 0;
}
