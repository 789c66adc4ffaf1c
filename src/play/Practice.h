// A practice run: the selected song played at 0.75x, 0.9x or 1.0x with the stems time-stretched
// (the pitch kept) and the chart following, that counts for nothing. It stores no stars, unlocks
// nothing, shows no interstitial, and reports its level record with where = "practice". Chosen
// before the play scene loads (the menu's practice button, or the command line's --practice)
// and kept until another choice, so a retry practises again. The choice lives in the session
// (PlaySession), so a new engine starts with ordinary runs.
#pragma once

namespace engine {
class Engine;
}

namespace play {

class Practice {
  public:
    // The rates a practice run may take.
    static constexpr float kRates[] = {0.75f, 0.9f, 1.0f};
    // The level record's `where` for a practice run.
    static constexpr const char* kWhere = "practice";

    // Whether the next song starts is a practice run, and at what rate; a rate outside kRates
    // is refused (false, nothing changes).
    static bool Choose(engine::Engine& engine, float rate);
    // The next song starts are ordinary runs.
    static void Clear(engine::Engine& engine);
    static bool chosen(engine::Engine& engine);
    static float rate(engine::Engine& engine);
};

}  // namespace play
