// The song menu driven as a player would drive it, for headless runs, tools and tests: it opens
// the tab that lists a song, drags the list until the song's cell is in view, taps the cell, and
// for a locked song watches the rewarded ad to its end and closes it (or closes it early, and
// checks that nothing starts); after the result it closes the ad over the panel and, as asked,
// takes the win panel's first suggestion, retries a loss, or taps the panel's menu button. Every
// touch goes through the pointer path (hit tests, the list's drag, the buttons' clicks), nothing
// is called behind the screen's back. It also reports the cells of each tab it sees as JSON
// lines.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

namespace engine {
class Engine;
}

namespace automation {

class MenuFlow {
  public:
    struct Options {
        std::string song;  // folder
        int diff = 1;
        // Tap the cell and play (a presser plays the song); otherwise stop once it is in view.
        bool play = false;
        // Go back to the menu through the panel's menu button once the result shows.
        bool backToMenu = true;
        // Before the first tap of the cell, wait up to this many seconds of real time for the
        // telemetry session to open (records made before it are dropped); 0: tap at once.
        double waitOnlineSeconds = 0;
        // A locked song: close its rewarded video before the reward, check that nothing starts,
        // and stop on the menu.
        bool closeAdEarly = false;
        // After a win, tap the win panel's first suggestion and play it too (once).
        bool takeSuggestion = false;
        // After a loss, tap the loss panel's retry button, up to this many times; `beforeRetry`
        // runs once before each retry's first tap (the soak changes who presses).
        int retries = 0;
        std::function<void()> beforeRetry;
    };

    enum class Step {
        WaitMenu,      // until the menu's first tab has its cells
        OpenTab,       // tapping the tab that lists the song
        ScrollToCell,  // dragging the list
        TapCell,
        WatchAd,          // a locked song's rewarded ad, or the interstitial shown instead
        AfterEarlyClose,  // a video closed early: the menu stays, nothing starts
        Playing,          // the play scene, until the result
        TakeSuggestion,   // tapping the win panel's first suggestion
        Retry,            // tapping the loss panel's retry button
        BackToMenu,       // tapping the panel's menu button
        Done,             // in view (without play), or back on the menu after the result
        Failed,
    };

    // Reports go to `out` when given: one {"event":"menu",...} line per tab seen.
    MenuFlow(engine::Engine& engine, Options options, std::ostream* out);
    ~MenuFlow();
    MenuFlow(const MenuFlow&) = delete;
    MenuFlow& operator=(const MenuFlow&) = delete;

    Step step() const { return step_; }
    bool done() const { return step_ == Step::Done; }
    bool failed() const { return step_ == Step::Failed; }
    // Why it failed, naming the argument when the command line asked for the impossible.
    const std::string& error() const { return error_; }
    // Whether the refusal is the command line's (status 2) rather than the game's (status 1).
    bool badArgument() const { return badArgument_; }
    // The frame it came back to the menu after the result, or reached Done otherwise.
    int64_t doneFrame() const { return doneFrame_; }

    // Called by the run when a song starts (from a cell, a suggestion or a retry).
    void SongStarted() {
        songStarted_ = true;
        resultShown_ = false;
    }
    // Called by the run when the result panel shows: a win or a loss.
    void ResultShown(bool won);
    // Whether the last result ends the playing: no suggestion or retry follows it.
    bool finalResult() const { return finalResult_; }

    // The flow's steps, one function each (MenuFlow.cpp holds them and their table).
    struct Steps;

  private:
    struct State;
    friend struct Steps;
    void Tick();
    void Fail(std::string why, bool badArgument = false);

    engine::Engine& engine_;
    Options options_;
    std::ostream* out_;
    Step step_ = Step::WaitMenu;
    std::string error_;
    bool badArgument_ = false;
    bool resultShown_ = false;
    bool resultWon_ = false;
    bool finalResult_ = true;
    bool songStarted_ = false;
    int64_t doneFrame_ = 0;
    uint64_t hook_ = 0;
    std::unique_ptr<State> state_;
};

}  // namespace automation
