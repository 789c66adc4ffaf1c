// Keys press lane buttons as fingers do: the same frames for down and up, no repeats, released on
// focus loss; Escape reaches the pause action in the event phase; Ctrl+Q and closing the window
// quit; a key capture (binding a key) takes the next key by name.
#include "platform/input.h"
#include "platform/sdl/SdlFixture.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "platform/ui/ModalLayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;
using engine::testing::SdlFixture;

namespace {

// What a lane button of the game sees: the frames its pointer events arrive in.
struct LaneRecorder : Component, IPointerDownHandler, IPointerUpHandler {
    std::vector<int64_t> downs, ups;
    std::vector<std::string> seen;
    void OnPointerDown(const PointerEventData& e) override {
        downs.push_back(Time::frameCount());
        seen.push_back("down" + std::to_string(e.pointerId));
    }
    void OnPointerUp(const PointerEventData&) override { ups.push_back(Time::frameCount()); }
};

class KeyInputTest : public SdlFixture {
  protected:
    LaneRecorder* Lane(const char* name, float x, std::vector<std::string> keys) {
        if (!canvas_) {
            canvas_ = engine.CreateObject("canvas");
            canvas_->AddComponent<Canvas>();
        }
        GameObject* o = engine.CreateObject(name, canvas_->transform());
        auto* rt = o->AddComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
        rt->anchoredPosition = {x, 0};
        rt->sizeDelta = {100, 100};
        o->AddComponent<Image>();
        o->AddComponent<KeyBinding>()->keys = std::move(keys);
        return o->AddComponent<LaneRecorder>();
    }

    static void Key(Uint32 type, SDL_Scancode code, bool repeat = false) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        e.key.repeat = repeat ? 1 : 0;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    }
    // A finger at design (x, y) of the 1280 × 720 window (drawn 1:1).
    static void Finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x / 1280;
        e.tfinger.y = (720 - y) / 720;
        SDL_PushEvent(&e);
    }

    GameObject* canvas_ = nullptr;
};

TEST_F(KeyInputTest, KeysPressLanesInTheSameFramesAsFingers) {
    LaneRecorder* byKey = Lane("left", 0, {"D", "Left"});
    LaneRecorder* byFinger = Lane("down", 200, {"F", "Down"});
    Frame();  // lays the buttons out

    Key(SDL_KEYDOWN, SDL_SCANCODE_D);
    Finger(SDL_FINGERDOWN, 1, 250, 50);
    Frame();
    Key(SDL_KEYDOWN, SDL_SCANCODE_D, /*repeat=*/true);  // auto-repeat is no second press
    Frame();
    Key(SDL_KEYUP, SDL_SCANCODE_D);
    Finger(SDL_FINGERUP, 1, 250, 50);
    Frame();

    EXPECT_EQ(byKey->downs, (std::vector<int64_t>{2}));
    EXPECT_EQ(byKey->ups, (std::vector<int64_t>{4}));
    EXPECT_EQ(byKey->downs, byFinger->downs);
    EXPECT_EQ(byKey->ups, byFinger->ups);
}

TEST_F(KeyInputTest, BothKeysOfALaneAndAQuickTapInOneFrame) {
    LaneRecorder* lane = Lane("left", 0, {"D", "Left"});
    Frame();
    // D and Left held together are two fingers on one button; a press and release before one
    // frame still delivers both, in order, in that frame.
    Key(SDL_KEYDOWN, SDL_SCANCODE_D);
    Key(SDL_KEYDOWN, SDL_SCANCODE_LEFT);
    Frame();
    EXPECT_EQ(lane->downs, (std::vector<int64_t>{2, 2}));
    EXPECT_NE(lane->seen[0], lane->seen[1]);
    Key(SDL_KEYUP, SDL_SCANCODE_D);
    Key(SDL_KEYUP, SDL_SCANCODE_LEFT);
    Key(SDL_KEYDOWN, SDL_SCANCODE_D);
    Key(SDL_KEYUP, SDL_SCANCODE_D);
    Frame();
    EXPECT_EQ(lane->downs, (std::vector<int64_t>{2, 2, 3}));
    EXPECT_EQ(lane->ups, (std::vector<int64_t>{3, 3, 3}));
}

TEST_F(KeyInputTest, UnboundKeysAndInactiveBindingsPressNothing) {
    LaneRecorder* lane = Lane("left", 0, {"D"});
    Frame();
    Key(SDL_KEYDOWN, SDL_SCANCODE_Q);
    Key(SDL_KEYUP, SDL_SCANCODE_Q);
    Frame();
    lane->gameObject()->SetActive(false);
    Key(SDL_KEYDOWN, SDL_SCANCODE_D);
    Frame();
    EXPECT_TRUE(lane->downs.empty());
}

TEST_F(KeyInputTest, FocusLossLiftsHeldKeys) {
    LaneRecorder* lane = Lane("left", 0, {"D"});
    Frame();
    Key(SDL_KEYDOWN, SDL_SCANCODE_D);
    Frame();
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&focus);
    Frame();
    EXPECT_EQ(lane->ups, (std::vector<int64_t>{3}));
    Key(SDL_KEYUP, SDL_SCANCODE_D);  // the late release finds nothing held
    Frame();
    EXPECT_EQ(lane->ups.size(), 1u);
}

TEST_F(KeyInputTest, EscapeReachesThePauseActionInTheEventPhase) {
    struct Order : Component {
        std::vector<std::string> seen;
        void Update() override { seen.push_back("update"); }
    };
    auto* order = engine.CreateObject("order")->AddComponent<Order>();
    auto* pause = engine.CreateObject("pause")->AddComponent<PauseAction>();
    int64_t pausedAt = 0;
    pause->onPause.AddListener([&] {
        pausedAt = Time::frameCount();
        order->seen.push_back("pause");
    });
    Frame();
    Key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
    Frame();
    EXPECT_EQ(pausedAt, 2);
    EXPECT_EQ(order->seen, (std::vector<std::string>{"update", "pause", "update"}));
    Key(SDL_KEYDOWN, SDL_SCANCODE_AC_BACK);  // the phone's Back key
    Frame();
    EXPECT_EQ(pausedAt, 3);
}

TEST_F(KeyInputTest, UnderAModalLayerOnlyItsKeysPressAndEscapeGoesToIt) {
    LaneRecorder* lane = Lane("left", 0, {"D"});
    auto* pause = engine.CreateObject("pause")->AddComponent<PauseAction>();
    int gamePauses = 0;
    pause->onPause.AddListener([&] { ++gamePauses; });
    // An ad over the game, with its own key.
    GameObject* modal = engine.CreateObject("modal");
    modal->AddComponent<Canvas>()->sortingOrder = 100;
    GameObject* close = engine.CreateObject("close", modal->transform());
    close->AddComponent<RectTransform>()->sizeDelta = {100, 100};
    close->AddComponent<Image>();
    close->AddComponent<KeyBinding>()->keys = {"Return"};
    auto* closeRecorder = close->AddComponent<LaneRecorder>();
    int backs = 0;
    ModalLayer::Push(modal, [&] { ++backs; });
    Frame();

    Key(SDL_KEYDOWN, SDL_SCANCODE_D);
    Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
    Key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
    Frame();
    Key(SDL_KEYUP, SDL_SCANCODE_D);
    Key(SDL_KEYUP, SDL_SCANCODE_RETURN);
    Frame();
    EXPECT_TRUE(lane->downs.empty()) << "the lanes stay still behind the modal";
    EXPECT_EQ(closeRecorder->downs.size(), 1u);
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(gamePauses, 0);

    // Gone with its object: the game's keys and pause are back.
    Destroy(modal);
    Frame();
    Key(SDL_KEYDOWN, SDL_SCANCODE_D);
    Key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
    Frame();
    EXPECT_EQ(lane->downs.size(), 1u);
    EXPECT_EQ(gamePauses, 1);
    EXPECT_EQ(backs, 1);
}

TEST_F(KeyInputTest, CtrlQAndClosingTheWindowQuitAndPlainQDoesNot) {
    LaneRecorder* lane = Lane("q", 0, {"Q"});
    // A quit once asked for stays asked for: each case gets an app of its own.
    auto restart = [&] {
        app.reset();
        SdlFixture::SetUp();
    };
    auto press = [](Uint16 mod) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = SDL_SCANCODE_Q;
        e.key.keysym.sym = SDLK_q;
        e.key.keysym.mod = mod;
        e.key.state = SDL_PRESSED;
        SDL_PushEvent(&e);
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        SDL_PushEvent(&e);
    };
    press(KMOD_NONE);  // a lane key like any other
    Frame();
    EXPECT_FALSE(app->quitRequested());
    EXPECT_EQ(lane->downs.size(), 1u);
    for (Uint16 ctrl : {KMOD_LCTRL, KMOD_RCTRL}) {
        SCOPED_TRACE(ctrl);
        restart();
        press(ctrl);
        Frame();
        EXPECT_TRUE(app->quitRequested());
    }
    restart();
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);
    Frame();
    EXPECT_TRUE(app->quitRequested());
}

TEST_F(KeyInputTest, AKeyCaptureTakesTheNextKeyByNameInsteadOfItsBindingOrPause) {
    // As the settings screen binds a key: the next key goes to the capture by its name, pressing
    // nothing it is bound to and pausing nothing; after it keys press their lanes again. Ctrl+Q
    // still quits while a capture waits.
    LaneRecorder* lane = Lane("left", 0, {"D"});
    auto* pause = engine.CreateObject("pause")->AddComponent<PauseAction>();
    int pauses = 0;
    pause->onPause.AddListener([&] { ++pauses; });
    Frame();
    std::vector<std::string> taken;
    for (SDL_Scancode code : {SDL_SCANCODE_D, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_SEMICOLON}) {
        engine.input().CaptureNextKey([&](const std::string& name) { taken.push_back(name); });
        Key(SDL_KEYDOWN, code);
        Key(SDL_KEYUP, code);
        Frame();
    }
    EXPECT_EQ(taken, (std::vector<std::string>{"D", "Escape", ";"}));
    EXPECT_TRUE(lane->downs.empty());
    EXPECT_EQ(pauses, 0);
    EXPECT_FALSE(engine.input().capturingKey());
    Key(SDL_KEYDOWN, SDL_SCANCODE_D);
    Frame();
    EXPECT_EQ(lane->downs.size(), 1u);

    engine.input().CaptureNextKey([&](const std::string& name) { taken.push_back(name); });
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_Q;
    e.key.keysym.sym = SDLK_q;
    e.key.keysym.mod = KMOD_LCTRL;
    e.key.state = SDL_PRESSED;
    SDL_PushEvent(&e);
    Frame();
    EXPECT_TRUE(app->quitRequested());
    EXPECT_EQ(taken.size(), 3u);
    engine.input().CancelKeyCapture();
}

}  // namespace
