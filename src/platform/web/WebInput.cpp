// From the page's events to pointer events.
#include "platform/web/WebInput.h"

#include "platform/engine/Engine.h"
#include "platform/ui/KeyBinding.h"
#include "platform/ui/ModalLayer.h"
#include "platform/ui/RectTransform.h"

#include <emscripten/html5.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace engine {
namespace {

EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void* user) {
    auto* input = static_cast<WebInput*>(user);
    const WebInput::Kind kind = type == EMSCRIPTEN_EVENT_TOUCHSTART ? WebInput::Kind::Down
                                : type == EMSCRIPTEN_EVENT_TOUCHMOVE ? WebInput::Kind::Move
                                                                     : WebInput::Kind::Up;
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (!t.isChanged)
            continue;
        input->Record({kind, t.identifier,
                       {static_cast<float>(t.targetX), static_cast<float>(t.targetY)},
                       {},
                       {},
                       e->timestamp});
    }
    return EM_TRUE;  // no page scrolling, zooming or made-up mouse events
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void* user) {
    if (e->button != 0 && type != EMSCRIPTEN_EVENT_MOUSEMOVE)
        return EM_FALSE;
    auto* input = static_cast<WebInput*>(user);
    const WebInput::Kind kind = type == EMSCRIPTEN_EVENT_MOUSEDOWN ? WebInput::Kind::Down
                                : type == EMSCRIPTEN_EVENT_MOUSEMOVE ? WebInput::Kind::Move
                                                                     : WebInput::Kind::Up;
    input->Record({kind, -1, {static_cast<float>(e->targetX), static_cast<float>(e->targetY)},
                   {}, {}, e->timestamp});
    return EM_TRUE;
}

EM_BOOL OnWheel(int, const EmscriptenWheelEvent* e, void* user) {
    auto* input = static_cast<WebInput*>(user);
    // A notch is about 100 pixels in the page's units; lines and pages count as notches.
    const double perNotch = e->deltaMode == DOM_DELTA_PIXEL ? 100.0 : 1.0;
    input->Record({WebInput::Kind::Wheel, -1,
                   {static_cast<float>(e->mouse.targetX), static_cast<float>(e->mouse.targetY)},
                   {static_cast<float>(e->deltaX / perNotch), static_cast<float>(-e->deltaY / perNotch)},
                   {},
                   e->mouse.timestamp});
    return EM_TRUE;
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* e, void* user) {
    if (e->repeat)
        return EM_TRUE;
    std::string name = KeyNameOfCode(e->code);
    if (name.empty())
        return EM_FALSE;  // the browser's own keys (reload, developer tools) stay the browser's
    auto* input = static_cast<WebInput*>(user);
    input->Record({type == EMSCRIPTEN_EVENT_KEYDOWN ? WebInput::Kind::KeyDown : WebInput::Kind::KeyUp,
                   -1, {}, {}, std::move(name), e->timestamp});
    return EM_TRUE;
}

}  // namespace

std::string KeyNameOfCode(const std::string& code) {
    if (code.size() == 4 && code.compare(0, 3, "Key") == 0)
        return code.substr(3);
    if (code.size() == 6 && code.compare(0, 5, "Digit") == 0)
        return code.substr(5);
    static const std::pair<const char*, const char*> kNames[] = {
        {"ArrowLeft", "Left"},   {"ArrowRight", "Right"},     {"ArrowUp", "Up"},
        {"ArrowDown", "Down"},   {"Space", "Space"},          {"Enter", "Return"},
        {"Escape", "Escape"},    {"Backspace", "Backspace"},  {"Tab", "Tab"},
        {"ShiftLeft", "Left Shift"}, {"ShiftRight", "Right Shift"},
        {"ControlLeft", "Left Ctrl"}, {"ControlRight", "Right Ctrl"},
        {"Comma", ","},          {"Period", "."},             {"Slash", "/"},
        {"Semicolon", ";"},      {"Quote", "'"},              {"BracketLeft", "["},
        {"BracketRight", "]"},   {"Minus", "-"},              {"Equal", "="},
        {"Backslash", "\\"},     {"Backquote", "`"},
    };
    for (const auto& [web, desktop] : kNames) {
        if (code == web)
            return desktop;
    }
    return {};
}

WebInput::~WebInput() {
    if (!listening_)
        return;
    const char* t = target_.c_str();
    emscripten_set_touchstart_callback(t, nullptr, EM_FALSE, nullptr);
    emscripten_set_touchmove_callback(t, nullptr, EM_FALSE, nullptr);
    emscripten_set_touchend_callback(t, nullptr, EM_FALSE, nullptr);
    emscripten_set_touchcancel_callback(t, nullptr, EM_FALSE, nullptr);
    emscripten_set_mousedown_callback(t, nullptr, EM_FALSE, nullptr);
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
    emscripten_set_wheel_callback(t, nullptr, EM_FALSE, nullptr);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
}

void WebInput::Listen(const char* target) {
    target_ = target;
    const char* t = target_.c_str();
    emscripten_set_touchstart_callback(t, this, EM_FALSE, OnTouch);
    emscripten_set_touchmove_callback(t, this, EM_FALSE, OnTouch);
    emscripten_set_touchend_callback(t, this, EM_FALSE, OnTouch);
    emscripten_set_touchcancel_callback(t, this, EM_FALSE, OnTouch);
    emscripten_set_mousedown_callback(t, this, EM_FALSE, OnMouse);
    // Moves and the release count wherever the mouse goes once it is down.
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, OnMouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, OnMouse);
    emscripten_set_wheel_callback(t, this, EM_FALSE, OnWheel);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, OnKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, OnKey);
    listening_ = true;
}

GameObject* WebInput::BoundElement(const std::string& name) const {
    // Under a modal element only its own keys press: the lanes stay still behind a house ad.
    const GameObject* modal = ModalLayer::Top(engine_);
    for (KeyBinding* b : KeyBinding::All()) {
        if (!b->gameObject() || &b->engine() != &engine_ || !b->isActiveAndEnabled())
            continue;
        if (modal && !b->transform()->IsChildOf(modal->transform()))
            continue;
        for (const std::string& k : b->keys) {
            if (strcasecmp(k.c_str(), name.c_str()) == 0)
                return b->gameObject();
        }
    }
    return nullptr;
}

void WebInput::KeyUp(const std::string& name, double time) {
    auto it = std::find_if(keys_.begin(), keys_.end(),
                           [&](const HeldKey& k) { return k.name == name; });
    if (it == keys_.end())
        return;
    Ref<GameObject> target = it->target;
    const int number = it->number;
    keys_.erase(it);
    Vector2 at;
    if (GameObject* t = target.get(); t) {
        if (auto* rt = t->GetComponent<RectTransform>())
            at = rt->screenRect().center();
    }
    PointerEvent e{kFirstKeyPointer + number, PointerPhase::Up, at, target};
    e.time = time;
    engine_.input().Queue(e);
}

void WebInput::Handle(const Raw& raw, double time) {
    auto queue = [&](int pointer, PointerPhase phase, Vector2 at) {
        PointerEvent e{pointer, phase, box_.WindowToDesign(at), {}};
        e.time = time;
        engine_.input().Queue(e);
    };
    switch (raw.kind) {
        case Kind::Down: {
            if (!box_.OnPicture(raw.at))
                break;
            if (raw.id < 0) {
                if (std::any_of(fingers_.begin(), fingers_.end(),
                                [](const Finger& f) { return f.id < 0; }))
                    break;
                fingers_.push_back({-1, kMousePointer});
                queue(kMousePointer, PointerPhase::Down, raw.at);
                break;
            }
            // The lowest pointer number not in use, so ids stay small and are reused.
            int pointer = kFirstFingerPointer;
            while (std::any_of(fingers_.begin(), fingers_.end(),
                               [&](const Finger& f) { return f.pointer == pointer; }))
                ++pointer;
            fingers_.push_back({raw.id, pointer});
            queue(pointer, PointerPhase::Down, raw.at);
            break;
        }
        case Kind::Move:
        case Kind::Up: {
            if (raw.kind == Kind::Move && raw.id == -1) {
                // The mouse lights what is under it; a finger never hovers.
                if (box_.OnPicture(raw.at))
                    engine_.input().QueueHover(box_.WindowToDesign(raw.at));
                else
                    engine_.input().QueueHoverLeave();
            }
            auto it = std::find_if(fingers_.begin(), fingers_.end(),
                                   [&](const Finger& f) { return f.id == raw.id; });
            if (it == fingers_.end())
                break;
            if (raw.kind == Kind::Move) {
                queue(it->pointer, PointerPhase::Move, raw.at);
            } else {
                queue(it->pointer, PointerPhase::Up, raw.at);
                fingers_.erase(it);
            }
            break;
        }
        case Kind::Wheel:
            if (box_.OnPicture(raw.at))
                engine_.input().QueueScroll(box_.WindowToDesign(raw.at), raw.wheel);
            break;
        case Kind::KeyDown: {
            if (engine_.input().OfferKey(raw.key))
                break;  // a screen waiting for a key took it
            if (raw.key == "Escape") {
                pauseRequested = true;
                break;
            }
            if (std::any_of(keys_.begin(), keys_.end(),
                            [&](const HeldKey& k) { return k.name == raw.key; }))
                break;
            GameObject* target = BoundElement(raw.key);
            if (!target)
                break;
            Vector2 at;
            if (auto* rt = target->GetComponent<RectTransform>())
                at = rt->screenRect().center();
            int number = 0;
            for (char c : raw.key)
                number = number * 31 + static_cast<unsigned char>(c);
            number = number % 100000;
            keys_.push_back({raw.key, number, Ref<GameObject>(target)});
            PointerEvent e{kFirstKeyPointer + number, PointerPhase::Down, at,
                           Ref<GameObject>(target)};
            e.time = time;
            engine_.input().Queue(e);
            break;
        }
        case Kind::KeyUp:
            KeyUp(raw.key, time);
            break;
    }
}

void WebInput::Deliver(double frameRealtime, double pageNowMs) {
    for (const Raw& raw : raw_) {
        const double age = std::max(0.0, pageNowMs - raw.timeMs) / 1000.0;
        Handle(raw, frameRealtime - age);
    }
    raw_.clear();
}

void WebInput::ReleaseAll() {
    // Made up, not seen: no stamp.
    const double none = std::numeric_limits<double>::quiet_NaN();
    while (!keys_.empty())
        KeyUp(keys_.back().name, none);
    for (const Finger& f : fingers_)
        engine_.input().Queue({f.pointer, PointerPhase::Up, {-1, -1}, {}});
    fingers_.clear();
    raw_.clear();
}

}  // namespace engine
