// A play field on a headless engine with the chart player's callbacks recorded, tiny charts
// written in code, and lane presses scheduled at frames. At 64 frames per second every frame
// is 15.625 ms exactly, so song-clock values are exact: with the default travel time of 1 s the
// music starts in frame 64 and frame 64 + m judges at m × 15.625 ms.
#pragma once

#include "support/play/Playfield.h"

#include "platform/headless/HeadlessRunner.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace playtest {

// `start` and `length` are in milliseconds and `direction` is the lane. A length of 0 is a tap, so
// {0, 0, 2000} is a two-second hold in lane 0.
struct N {
    int start, direction, length;
};
struct Section {
    bool mustHitSection;
    std::vector<N> notes;
};

// The travel time follows `speed`: the default 2.0 gives 1 s, which kMusicFrame relies on, while
// 1.0 gives 2 s and moves the music start to 128 frames after loading.
inline std::string ChartJson(const std::vector<Section>& sections, int bpm = 120,
                             double speed = 2.0) {
    nlohmann::json notes = nlohmann::json::array();
    for (const Section& s : sections) {
        nlohmann::json sn = nlohmann::json::array();
        // {500, 1, 0} is written as {"note":[500,1,0]}.
        for (const N& n : s.notes)
            sn.push_back({{"note", {n.start, n.direction, n.length}}});
        notes.push_back({{"mustHitSection", s.mustHitSection}, {"sectionNotes", sn}});
    }
    return nlohmann::json{
        {"song", {{"bpm", bpm}, {"speed", speed}, {"player2", "dad"}, {"notes", notes}}}}
        .dump();
}

// Only "correct" fills `grade`, and only "loss" and "beat" fill `value`. Other kinds keep the
// defaults, so a Bad grade on a "hit" means nothing.
struct Event {
    int64_t frame;
    float songTime;
    std::string kind;  // correct, loss, hit, beat, finished
    play::MusicNote note;
    play::PressState grade = play::PressState::Bad;
    int value = 0;
};

constexpr double kFps = 64;
constexpr float kFrameMs = 15.625f;
constexpr int64_t kMusicFrame = 64;

// Rounds down to a whole frame: FrameAt(500) is 64 + 32 = 96, but FrameAt(100) is 64 + 6 = 70,
// where the clock reads 93.75 ms. It holds for a song loaded before the first frame at default
// speed and pitch, with no pause.
inline int64_t FrameAt(float ms) {
    return kMusicFrame + static_cast<int64_t>(ms / kFrameMs);
}

class PlayHarness {
  public:
    explicit PlayHarness(play::testing::PlayfieldSettings settings = {}, double fps = kFps)
        : runner(engine, 1.0 / fps) {
        // The clock is static and would otherwise carry over from the previous test.
        play::NoteReader::SongTime = 0;
        field = play::testing::BuildPlayfield(engine, settings);
        play::NoteReader* r = field.reader;
        r->callback_correct = [this](const play::MusicNote& n, play::PressState g) {
            Record("correct", n).grade = g;
        };
        r->callback_loss = [this](const play::MusicNote& n, int v) { Record("loss", n).value = v; };
        r->callback_hit = [this](const play::MusicNote& n) { Record("hit", n); };
        r->callback_beat = [this](int v) { Record("beat", {}).value = v; };
        r->callback_finished = [this] {
            Record("finished", {});
            finished = true;
        };
    }

    // A `voicesLength` of 0 makes the vocals as long as the instrumental. The result is false when
    // the chart is refused.
    bool Load(const std::string& chart, double clipLength = 10, std::string name = "test.json",
              double voicesLength = 0) {
        auto inst = play::testing::SilentClip("Inst", clipLength);
        auto voices =
            play::testing::SilentClip("Voices", voicesLength > 0 ? voicesLength : clipLength);
        return field.reader->LoadAndPlaySong(engine::TextAsset(std::move(name), chart), voices,
                                             inst);
    }

    void Down(int64_t frame, int lane) { Pointer(frame, lane, engine::PointerPhase::Down); }
    void Up(int64_t frame, int lane) { Pointer(frame, lane, engine::PointerPhase::Up); }
    // The lane doubles as the pointer id, so presses on several lanes can overlap and each Up
    // pairs with its own Down.
    void Pointer(int64_t frame, int lane, engine::PointerPhase phase) {
        engine::PointerEvent e;
        e.pointerId = lane;
        e.phase = phase;
        e.target.Reset(field.buttons[static_cast<size_t>(lane)]);
        runner.SchedulePointer(frame, e);
    }
    // Runs `frame` itself too, and does nothing if that frame has already run.
    void RunTo(int64_t frame) {
        while (runner.nextFrame() <= frame)
            runner.RunFrame();
    }

    std::vector<Event> Of(const std::string& kind) const {
        std::vector<Event> out;
        for (const Event& e : events) {
            if (e.kind == kind)
                out.push_back(e);
        }
        return out;
    }
    play::NoteReader& reader() { return *field.reader; }

    engine::Engine engine;
    engine::HeadlessRunner runner;
    play::testing::Playfield field;
    std::vector<Event> events;
    bool finished = false;

  private:
    // The returned reference lets a callback add its grade or value, and is valid only until the
    // next event is recorded.
    Event& Record(const char* kind, const play::MusicNote& n) {
        events.push_back({engine.time().frameCount, play::NoteReader::SongTime, kind, n});
        return events.back();
    }
};

}  // namespace playtest
