// The song menu driven through the pointer path, one step a frame.
#include "automation/MenuFlow.h"

#include "ads/AdMediationManager.h"
#include "catalogue/MenuLoadSong.h"
#include "catalogue/ScoreManager.h"
#include "menu/TabsManager.h"
#include "menu/WinMenu.h"
#include "play/Screens.h"
#include "telemetry/NetManager.h"

#include "platform/engine/Engine.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/services/desktop/HouseAdViews.h"
#include "platform/ui.h"
#include "platform/ui/UiSystem.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <optional>
#include <ostream>
#include <thread>

namespace automation {

namespace {

using engine::Vector2;

// Clear of the lane pressers' ids and of the mouse's and the fingers'.
constexpr int kFinger = 900;
// Frames a step may wait for what it asked for before it counts as stuck.
constexpr int kStepFrames = 600;
// How long a locked song waits for a rewarded video to be ready before its first tap.
constexpr int kVideoWaitFrames = 1200;
// Taps of a locked song that brought no ad before the flow gives up.
constexpr int kTapsWithoutAd = 3;
// A drag moves at most this far in one frame, and holds still this many frames before letting
// go, so the list does not glide on.
constexpr float kDragStep = 48;
constexpr int kHoldFrames = 8;
// Seconds of a rewarded video watched before --close-ad-early closes it: well inside its five.
constexpr float kEarlyCloseSeconds = 1;
// Frames the menu must stay, with nothing started, after a video closed early.
constexpr int kSettleFrames = 60;
// Frames the result panel gets to come in before its buttons and cells are tapped.
constexpr int kPanelFrames = 30;
// Frames between repeated taps of a button that has not acted yet.
constexpr int kRetapFrames = 30;

bool CallsMethod(const engine::Button& b, const char* method) {
    return std::any_of(b.clickCalls.begin(), b.clickCalls.end(),
                       [method](const engine::MethodCall& c) { return c.method == method; });
}

bool ContainsRect(const engine::Rect& outer, const engine::Rect& inner) {
    constexpr float e = 0.5f;
    return inner.x >= outer.x - e && inner.y >= outer.y - e && inner.xMax() <= outer.xMax() + e &&
           inner.yMax() <= outer.yMax() + e;
}

engine::ScrollRect* ScrollAbove(engine::GameObject* o) {
    for (engine::Transform* t = o ? o->transform()->parent() : nullptr; t; t = t->parent()) {
        if (auto* s = t->gameObject()->GetComponent<engine::ScrollRect>())
            return s;
    }
    return nullptr;
}

const engine::Rect* RectOf(engine::GameObject* o) {
    auto* rt = o ? o->GetComponent<engine::RectTransform>() : nullptr;
    return rt ? &rt->screenRect() : nullptr;
}

bool Lists(const catalogue::MenuTab& tab, const std::string& song, int diff) {
    return std::any_of(tab.items.begin(), tab.items.end(),
                       [&](const auto& s) { return s && s->song == song && s->diff == diff; });
}

}  // namespace

struct MenuFlow::State {
    // Pointer events waiting for their frame: one a frame, in order.
    std::deque<engine::PointerEvent> pending;
    int waited = 0;
    int targetTab = -1;
    int tapsWithoutAd = 0;
    bool tapped = false;
    // The last menu reported: a new menu scene or another tab is reported again.
    engine::Ref<menu::TabsManager> reportedMenu;
    int reportedTab = -1;
    size_t reportedCells = 0;
    // Set when the flow needs the rewarded video before tapping.
    bool lockedSong = false;
    // The last tap that should start a song was on the menu's cell (else on a suggestion).
    bool tapFromMenu = true;
    bool suggestionTaken = false;
    int retriesLeft = 0;
    bool retryPrepared = false;  // beforeRetry has run for the retry under way
    // Frames since the close of a video closed early was last tapped.
    int sinceCloseTap = 0;
    bool closeTapped = false;
    // The wait for the telemetry session before the first tap.
    bool onlineWaitOver = false;
    std::optional<std::chrono::steady_clock::time_point> onlineWaitSince;
    // Report the menu shown even if it was reported already.
    bool forceReport = false;
};

MenuFlow::MenuFlow(engine::Engine& engine, Options options, std::ostream* out)
    : engine_(engine), options_(std::move(options)), out_(out), state_(std::make_unique<State>()) {
    state_->retriesLeft = std::max(0, options_.retries);
    hook_ = engine_.AddFrameHook(engine::FramePhase::FrameEnd, [this] { Tick(); });
}

void MenuFlow::ResultShown(bool won) {
    resultShown_ = true;
    resultWon_ = won;
    songStarted_ = false;
    finalResult_ =
        won ? !(options_.takeSuggestion && !state_->suggestionTaken) : state_->retriesLeft <= 0;
}

MenuFlow::~MenuFlow() {
    engine_.RemoveFrameHook(hook_);
}

void MenuFlow::Fail(std::string why, bool badArgument) {
    error_ = std::move(why);
    badArgument_ = badArgument;
    step_ = Step::Failed;
    state_->pending.clear();
}

// The flow's steps, one function each, and the helpers they share: what a finger does (taps,
// drags, scrolling a cell into view), the house ads, the menu and its report.
struct MenuFlow::Steps {
    MenuFlow& f;
    State& s;
    int64_t frame;

    void Tap(Vector2 at) {
        engine::PointerEvent down;
        down.pointerId = kFinger;
        down.phase = engine::PointerPhase::Down;
        down.position = at;
        engine::PointerEvent up = down;
        up.phase = engine::PointerPhase::Up;
        s.pending.push_back(down);
        s.pending.push_back(up);
    }
    // A finger down at `from`, moved by `by` in steps, held still, lifted.
    void Drag(Vector2 from, Vector2 by) {
        engine::PointerEvent e;
        e.pointerId = kFinger;
        e.phase = engine::PointerPhase::Down;
        e.position = from;
        s.pending.push_back(e);
        const float length = by.magnitude();
        const int steps = std::max(1, static_cast<int>(std::ceil(length / kDragStep)));
        for (int i = 1; i <= steps; ++i) {
            e.phase = engine::PointerPhase::Move;
            e.position = from + by * (static_cast<float>(i) / static_cast<float>(steps));
            s.pending.push_back(e);
        }
        for (int i = 0; i < kHoldFrames; ++i)
            s.pending.push_back(e);  // a finger resting where it is
        e.phase = engine::PointerPhase::Up;
        s.pending.push_back(e);
    }
    // Drags the list holding `item` until the item is wholly inside the list's viewport; true
    // once it is.
    bool ScrollIntoView(engine::GameObject* item) {
        engine::ScrollRect* scroll = ScrollAbove(item);
        const engine::Rect* r = RectOf(item);
        const engine::Rect* view = scroll ? RectOf(scroll->gameObject()) : nullptr;
        if (!r || !view)
            return true;  // not in a list: nothing to scroll
        if (ContainsRect(*view, *r))
            return scroll->velocity().magnitude() < 1 && !scroll->dragging();
        Vector2 by;
        if (scroll->vertical) {
            if (r->y < view->y)
                by.y = view->y - r->y;  // below: the finger pushes the list up
            else if (r->yMax() > view->yMax())
                by.y = view->yMax() - r->yMax();
        }
        if (scroll->horizontal) {
            if (r->x < view->x)
                by.x = view->x - r->x;
            else if (r->xMax() > view->xMax())
                by.x = view->xMax() - r->xMax();
        }
        // Past the drag threshold, and at most most of the viewport in one drag.
        const float threshold = scroll->dragThreshold + 2;
        by.x = by.x == 0
                   ? 0
                   : std::copysign(std::min(std::fabs(by.x) + threshold, view->width * 0.6f), by.x);
        by.y = by.y == 0 ? 0
                         : std::copysign(std::min(std::fabs(by.y) + threshold, view->height * 0.6f),
                                         by.y);
        const Vector2 centre = view->center();
        Drag(centre - by * 0.5f, by);
        return false;
    }
    services::desktop::HouseAdView* HouseAd() {
        auto* ad = f.engine_.FindObjectOfType<services::desktop::HouseAdView>();
        return ad && ad->open() ? ad : nullptr;
    }
    // Closes an open house ad once it can be closed: a rewarded video after its reward, an
    // interstitial after its wait. True while one is open.
    bool CloseHouseAd() {
        services::desktop::HouseAdView* ad = HouseAd();
        if (!ad)
            return false;
        const bool ready = ad->kind() == services::desktop::HouseAdKind::RewardedVideo
                               ? ad->rewarded()
                               : ad->closable();
        engine::Button* close = ad->closeButton();
        if (ready && close && close->gameObject()->activeInHierarchy()) {
            if (const engine::Rect* r = RectOf(close->gameObject()))
                Tap(r->center());
        }
        return true;
    }
    menu::TabsManager* Manager() {
        if (!play::Showing(f.engine_, play::Screen::Menu))
            return nullptr;
        return f.engine_.FindObjectOfType<menu::TabsManager>();
    }
    void Report(menu::TabsManager& m) {
        if (!f.out_ || m.shownTab() < 0)
            return;
        if (!s.forceReport && s.reportedMenu.get() == &m && s.reportedTab == m.shownTab() &&
            s.reportedCells == m.cells().size())
            return;
        s.forceReport = false;
        s.reportedMenu = engine::Ref<menu::TabsManager>(&m);
        s.reportedTab = m.shownTab();
        s.reportedCells = m.cells().size();
        const auto& tabs = catalogue::MenuLoadSong::allMenuTabs();
        nlohmann::ordered_json cells = nlohmann::ordered_json::array();
        for (const engine::Ref<menu::MenuCell>& ref : m.cells()) {
            const menu::MenuCell* c = ref.get();
            if (!c || !c->song)
                continue;
            int stars = 0;
            for (const auto& star : c->starts)
                stars += star && star->activeSelf() ? 1 : 0;
            const engine::Image* button = c->nextButton.get();
            const bool unlockedPicture = button && c->nextButtonSprites.size() > 1 &&
                                         button->sprite.get() &&
                                         button->sprite.get() == c->nextButtonSprites[1].get();
            const char* badge = c->hotObject && c->hotObject->activeSelf()   ? "hot"
                                : c->newObject && c->newObject->activeSelf() ? "new"
                                                                             : "none";
            cells.push_back({{"song", c->song->song},
                             {"diff", c->song->diff},
                             {"name", c->song->name},
                             {"stars", stars},
                             {"unlocked", unlockedPicture},
                             {"badge", badge}});
        }
        const size_t index = static_cast<size_t>(m.shownTab());
        nlohmann::ordered_json line = {{"event", "menu"},
                                       {"frame", frame},
                                       {"tab", index < tabs.size() ? tabs[index].tab : ""},
                                       {"index", m.shownTab()},
                                       {"cells", cells}};
        if (const engine::Text* message = m.messageText.get();
            message && message->gameObject()->activeInHierarchy() && !message->text.empty())
            line["message"] = message->text;
        if (const engine::Text* notice = m.noticeText.get();
            notice && notice->gameObject()->activeInHierarchy() && !notice->text.empty())
            line["notice"] = notice->text;
        // Whole lines as they happen: a tool follows the run while it goes on.
        *f.out_ << line.dump() << '\n';
        f.out_->flush();
    }
    void Next(Step step) {
        f.step_ = step;
        s.waited = 0;
    }
    bool Stuck(const char* what) {
        if (s.waited > kStepFrames) {
            f.Fail(fmt::format("The song menu flow is stuck {} ({} frames)", what, kStepFrames));
            return true;
        }
        return false;
    }
    void WaitMenu() {
        menu::TabsManager* m = Manager();
        if (!m || m->shownTab() < 0) {
            Stuck("waiting for the song menu");
            return;
        }
        const auto& tabs = catalogue::MenuLoadSong::allMenuTabs();
        s.targetTab = -1;
        for (size_t i = 0; i < tabs.size() && s.targetTab < 0; ++i) {
            if (Lists(tabs[i], f.options_.song, f.options_.diff))
                s.targetTab = static_cast<int>(i);
        }
        if (s.targetTab < 0) {
            f.Fail(fmt::format("--song {} --diff {}: no tab of the song menu lists this song at "
                               "this difficulty",
                               f.options_.song, f.options_.diff),
                   true);
            return;
        }
        Next(Step::OpenTab);
        return;
    }
    void OpenTab() {
        menu::TabsManager* m = Manager();
        if (!m) {
            Stuck("opening the song's tab");
            return;
        }
        if (m->shownTab() == s.targetTab) {
            Next(Step::ScrollToCell);
            return;
        }
        if (Stuck("opening the song's tab"))
            return;
        const auto& buttons = m->tabButtons();
        menu::Tabs* button = static_cast<size_t>(s.targetTab) < buttons.size()
                                 ? buttons[static_cast<size_t>(s.targetTab)].get()
                                 : nullptr;
        if (!button) {
            f.Fail("The song menu has no button for the song's tab");
            return;
        }
        if (!ScrollIntoView(button->gameObject()))
            return;
        if (const engine::Rect* r = RectOf(button->gameObject()))
            Tap(r->center());
        return;
    }
    void ScrollToCell() {
        menu::TabsManager* m = Manager();
        menu::MenuCell* cell = nullptr;
        for (const auto& ref : m ? m->cells() : std::vector<engine::Ref<menu::MenuCell>>{}) {
            menu::MenuCell* c = ref.get();
            if (c && c->song && c->song->song == f.options_.song &&
                c->song->diff == f.options_.diff) {
                cell = c;
                break;
            }
        }
        if (!cell) {
            Stuck("finding the song's cell");
            return;
        }
        if (Stuck("scrolling the song's cell into view"))
            return;
        if (!ScrollIntoView(cell->gameObject()))
            return;
        if (!f.options_.play) {
            Next(Step::Done);
            f.doneFrame_ = frame;
            return;
        }
        catalogue::ScoreManager* store = catalogue::ScoreManager::manager.get();
        s.lockedSong = store ? !store->hasUnlock(*cell->song) : !cell->song->unlock;
        if (f.options_.closeAdEarly && !s.lockedSong) {
            f.Fail(
                fmt::format("--close-ad-early: the song {} at {} is unlocked, so it has no "
                            "video to close",
                            f.options_.song, f.options_.diff));
            return;
        }
        Next(Step::TapCell);
        return;
    }
    void TapCell() {
        menu::TabsManager* m = Manager();
        if (!m) {
            Next(Step::WatchAd);
            return;
        }
        // Records made before the telemetry session opens are dropped: a run that wants its
        // song on record waits for it (real time, not frames: the frames run far faster
        // than the network), then goes on with or without it.
        if (f.options_.waitOnlineSeconds > 0 && !s.onlineWaitOver) {
            const telemetry::NetManager* net = telemetry::NetManager::Existing();
            const auto now = std::chrono::steady_clock::now();
            if (!s.onlineWaitSince)
                s.onlineWaitSince = now;
            const double waited = std::chrono::duration<double>(now - *s.onlineWaitSince).count();
            const bool online = net && net->IsOnline();
            if (net && !online && waited < f.options_.waitOnlineSeconds) {
                s.waited = 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                return;
            }
            if (net && !online)
                engine::Log::Warning(
                    "The telemetry session did not open within {} s; the song menu flow "
                    "goes on without it",
                    f.options_.waitOnlineSeconds);
            s.onlineWaitOver = true;
        }
        // A locked song asks for a rewarded video; the network keeps one loading, so the
        // tap waits for it as a player would wait for the video icon.
        if (s.lockedSong && s.waited < kVideoWaitFrames) {
            ads::AdMediationManager* ads = ads::AdMediationManager::Instance();
            if (ads && !ads->IsRewardedVideoAvailable())
                return;
        }
        for (const auto& ref : m->cells()) {
            menu::MenuCell* c = ref.get();
            if (c && c->song && c->song->song == f.options_.song &&
                c->song->diff == f.options_.diff) {
                if (const engine::Rect* r = RectOf(c->gameObject()))
                    Tap(r->center());
                s.tapFromMenu = true;
                Next(Step::WatchAd);
                return;
            }
        }
        f.Fail("The song's cell went away before it could be tapped");
        return;
    }
    void WatchAd() {
        const bool closeEarly = f.options_.closeAdEarly && s.tapFromMenu;
        if (f.songStarted_ || (s.tapFromMenu && play::Showing(f.engine_, play::Screen::GamePlay))) {
            if (closeEarly) {
                f.Fail(
                    fmt::format("--close-ad-early: the song {} started though its video "
                                "was closed early",
                                f.options_.song));
                return;
            }
            Next(Step::Playing);
            return;
        }
        if (closeEarly) {
            if (services::desktop::HouseAdView* ad = HouseAd()) {
                s.waited = 0;
                if (ad->kind() != services::desktop::HouseAdKind::RewardedVideo) {
                    f.Fail(
                        fmt::format("--close-ad-early: the song {} showed an interstitial "
                                    "instead of its rewarded video",
                                    f.options_.song));
                    return;
                }
                if (ad->rewarded()) {
                    f.Fail(
                        fmt::format("--close-ad-early: the video of {} ended before it "
                                    "could be closed",
                                    f.options_.song));
                    return;
                }
                engine::Button* close = ad->closeButton();
                if (ad->watched() >= kEarlyCloseSeconds && close &&
                    close->gameObject()->activeInHierarchy() &&
                    s.sinceCloseTap++ % kRetapFrames == 0) {
                    if (const engine::Rect* r = RectOf(close->gameObject())) {
                        Tap(r->center());
                        s.closeTapped = true;
                    }
                }
                return;
            }
            if (s.closeTapped) {
                Next(Step::AfterEarlyClose);
                return;
            }
        } else if (CloseHouseAd()) {
            s.waited = 0;  // an ad is on: its own length decides
            return;
        }
        if (s.waited > 120) {
            // The tap brought no ad and no song: a player taps again.
            if (++s.tapsWithoutAd >= kTapsWithoutAd) {
                f.Fail(
                    fmt::format("{} did not start: {} taps on its cell{} brought neither "
                                "the song nor an ad",
                                s.tapFromMenu ? "The song " + f.options_.song
                                              : std::string("The suggested song"),
                                kTapsWithoutAd, s.tapFromMenu ? "" : " on the win panel"));
                return;
            }
            Next(s.tapFromMenu ? Step::TapCell : Step::TakeSuggestion);
        }
        return;
    }
    void AfterEarlyClose() {
        if (f.songStarted_ || play::Showing(f.engine_, play::Screen::GamePlay)) {
            f.Fail(
                fmt::format("--close-ad-early: the song {} started though its video was "
                            "closed early",
                            f.options_.song));
            return;
        }
        if (CloseHouseAd() || s.waited < kSettleFrames)
            return;
        menu::TabsManager* m = Manager();
        if (!m) {
            Stuck("on the menu after closing the video");
            return;
        }
        // What the menu shows now: the song's cell still locked.
        s.forceReport = true;
        Report(*m);
        Next(Step::Done);
        f.doneFrame_ = frame;
        return;
    }
    void Playing() {
        CloseHouseAd();
        if (!f.resultShown_)
            return;
        if (f.resultWon_ && f.options_.takeSuggestion && !s.suggestionTaken)
            Next(Step::TakeSuggestion);
        else if (!f.resultWon_ && s.retriesLeft > 0)
            Next(Step::Retry);
        else if (f.options_.backToMenu)
            Next(Step::BackToMenu);
        return;
    }
    void TakeSuggestion() {
        // The interstitial after the win covers the panel until it is closed.
        if (CloseHouseAd()) {
            s.waited = 0;
            return;
        }
        if (Stuck("taking the win panel's first suggestion"))
            return;
        if (s.waited < kPanelFrames)
            return;
        menu::WinMenu* panel = f.engine_.FindObjectOfType<menu::WinMenu>();
        menu::MenuCell* first = nullptr;
        for (const auto& ref :
             panel ? panel->ListCell : std::vector<engine::Ref<menu::MenuCell>>{}) {
            menu::MenuCell* c = ref.get();
            if (c && c->song && c->gameObject()->activeInHierarchy()) {
                first = c;
                break;
            }
        }
        if (!first) {
            f.Fail("The win panel suggests no song to take");
            return;
        }
        if (!ScrollIntoView(first->gameObject()))
            return;
        if (const engine::Rect* r = RectOf(first->gameObject()))
            Tap(r->center());
        s.suggestionTaken = true;
        s.tapFromMenu = false;
        f.songStarted_ = false;
        Next(Step::WatchAd);
        return;
    }
    void Retry() {
        if (f.songStarted_) {
            --s.retriesLeft;
            s.retryPrepared = false;
            Next(Step::Playing);
            return;
        }
        // The interstitial after the loss covers the panel until it is closed.
        if (CloseHouseAd())
            return;
        if (Stuck("retrying the song"))
            return;
        if (s.waited < kPanelFrames || s.waited % kRetapFrames != 0)
            return;
        for (engine::Button* b : f.engine_.FindObjectsOfType<engine::Button>()) {
            if (!CallsMethod(*b, "ClickRetry") || !b->gameObject()->activeInHierarchy())
                continue;
            if (const engine::Rect* r = RectOf(b->gameObject())) {
                if (!s.retryPrepared && f.options_.beforeRetry)
                    f.options_.beforeRetry();
                s.retryPrepared = true;
                Tap(r->center());
                return;
            }
        }
        return;
    }
    void BackToMenu() {
        if (play::Showing(f.engine_, play::Screen::Menu) && Manager()) {
            Next(Step::Done);
            f.doneFrame_ = frame;
            return;
        }
        if (Stuck("going back to the menu"))
            return;
        if (CloseHouseAd())
            return;
        if (s.waited % 30 != 1)
            return;  // a tap, then time for the scene to change
        for (engine::Button* b : f.engine_.FindObjectsOfType<engine::Button>()) {
            if (!CallsMethod(*b, "ClickMenu"))
                continue;
            if (const engine::Rect* r = RectOf(b->gameObject())) {
                Tap(r->center());
                return;
            }
        }
        return;
    }
};

namespace {

// Each step of the flow and the function that takes it one frame further; Done and Failed have
// none.
using StepFunction = void (MenuFlow::Steps::*)();
struct StepEntry {
    MenuFlow::Step step;
    StepFunction run;
};
constexpr StepEntry kSteps[] = {
    {MenuFlow::Step::WaitMenu, &MenuFlow::Steps::WaitMenu},
    {MenuFlow::Step::OpenTab, &MenuFlow::Steps::OpenTab},
    {MenuFlow::Step::ScrollToCell, &MenuFlow::Steps::ScrollToCell},
    {MenuFlow::Step::TapCell, &MenuFlow::Steps::TapCell},
    {MenuFlow::Step::WatchAd, &MenuFlow::Steps::WatchAd},
    {MenuFlow::Step::AfterEarlyClose, &MenuFlow::Steps::AfterEarlyClose},
    {MenuFlow::Step::Playing, &MenuFlow::Steps::Playing},
    {MenuFlow::Step::TakeSuggestion, &MenuFlow::Steps::TakeSuggestion},
    {MenuFlow::Step::Retry, &MenuFlow::Steps::Retry},
    {MenuFlow::Step::BackToMenu, &MenuFlow::Steps::BackToMenu},
};

}  // namespace

void MenuFlow::Tick() {
    State& s = *state_;
    const int64_t frame = engine_.time().frameCount;
    // One queued touch a frame: a finger's down, its moves and its up arrive in separate frames,
    // as they do from a screen.
    if (!s.pending.empty()) {
        engine_.input().Queue(s.pending.front());
        s.pending.pop_front();
        return;
    }
    if (step_ == Step::Done || step_ == Step::Failed)
        return;
    engine::UiSystem::Layout(engine_);

    Steps steps{*this, s, frame};
    if (menu::TabsManager* m = steps.Manager())
        steps.Report(*m);
    ++s.waited;
    for (const StepEntry& entry : kSteps) {
        if (entry.step == step_) {
            (steps.*entry.run)();
            return;
        }
    }
}

}  // namespace automation
