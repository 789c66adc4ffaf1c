// From SDL events to pointer events.
#include "platform/sdl/SdlInput.h"

#include "platform/engine/Engine.h"
#include "platform/ui/KeyBinding.h"
#include "platform/ui/ModalLayer.h"
#include "platform/ui/RectTransform.h"

#include <strings.h>
#include <algorithm>
#include <cmath>

namespace engine {

// Turns SDL events into pointer events queued in design coordinates, or into flags the app acts
// on. Handle is the entry: it notes the event's tick, then sends mouse and finger positions
// through the letterbox, and keys through BoundElement to a press at an element's centre. What is
// held is remembered in mouseDown_, fingers_ and keys_, so an up without an accepted down is
// dropped and ReleaseAll knows what to lift. Positions and stamps depend on the letterbox and
// frame clock, so both must be set before a frame's events.
double SdlInput::EventTime() const {
    if (!handling_)
        return std::numeric_limits<double>::quiet_NaN();
    // Ticks wrap after 49 days; the difference of two stays right across the wrap.
    const auto age = static_cast<int32_t>(frameTicks_ - eventTicks_);
    // With the frame at 10.0 s and tick 5000, an event at tick 4984 is 16 ms old and gets 9.984 s.
    // An event newer than the frame's tick has a negative age, taken as 0, so no stamp lies after
    // the frame's own time.
    return frameRealtime_ - std::max(0, age) / 1000.0;
}

void SdlInput::PointerDown(int pointer, Vector2 window) {
    engine_.input().Queue(Stamped({pointer, PointerPhase::Down, box_.WindowToDesign(window), {}}));
}

// Unlike a down, a move is not tested against the picture, so a held pointer goes on reporting
// when it is dragged onto the bars, with a position that may lie outside the design.
void SdlInput::PointerMove(int pointer, Vector2 window) {
    engine_.input().Queue(Stamped({pointer, PointerPhase::Move, box_.WindowToDesign(window), {}}));
}

void SdlInput::PointerUp(int pointer, Vector2 window) {
    engine_.input().Queue(Stamped({pointer, PointerPhase::Up, box_.WindowToDesign(window), {}}));
}

Vector2 SdlInput::FingerWindowPosition(const SDL_TouchFingerEvent& f) const {
    // Touch positions come normalised to the window.
    return {f.x * static_cast<float>(box_.windowWidth),
            f.y * static_cast<float>(box_.windowHeight)};
}

GameObject* SdlInput::BoundElement(SDL_Scancode code) const {
    const char* name = SDL_GetScancodeName(code);
    // SDL gives an empty name for a scancode it has no name for, which would otherwise match a
    // binding with an empty key.
    if (!name || !*name)
        return nullptr;
    // Under a modal element only its own keys press: the lanes stay still behind a house ad.
    const GameObject* modal = ModalLayer::Top(engine_);
    for (KeyBinding* b : KeyBinding::All()) {
        // The list can hold bindings of other engines, so those are passed over, as are unattached
        // and inactive ones.
        if (!b->gameObject() || &b->engine() != &engine_ || !b->isActiveAndEnabled())
            continue;
        if (modal && !b->transform()->IsChildOf(modal->transform()))
            continue;
        for (const std::string& k : b->keys) {
            // Case does not matter, so "space" matches SDL's "Space". The first usable binding in
            // the list wins when two name the same key.
            if (strcasecmp(k.c_str(), name) == 0)
                return b->gameObject();
        }
    }
    return nullptr;
}

void SdlInput::KeyDown(SDL_Scancode code) {
    // A second down for a held key would add a second entry, and one up would then remove only one
    // of them.
    for (const HeldKey& k : keys_) {
        if (k.code == code)
            return;
    }
    GameObject* target = BoundElement(code);
    if (!target)
        return;
    Vector2 at;
    if (auto* rt = target->GetComponent<RectTransform>())
        at = rt->screenRect().center();
    // The element is remembered so the up goes to the one that was pressed, even if bindings or
    // the top modal element change in between.
    keys_.push_back({code, Ref<GameObject>(target)});
    // Each key is a pointer of its own: A has scancode 4 and becomes pointer 1004, so several keys
    // can be held at once.
    engine_.input().Queue(Stamped({kFirstKeyPointer + static_cast<int>(code), PointerPhase::Down,
                                   at, Ref<GameObject>(target)}));
}

void SdlInput::KeyUp(SDL_Scancode code) {
    auto it =
        std::find_if(keys_.begin(), keys_.end(), [&](const HeldKey& k) { return k.code == code; });
    if (it == keys_.end())
        return;
    // Copied before the erase, which destroys the entry it points into.
    Ref<GameObject> target = it->target;
    keys_.erase(it);
    Vector2 at;
    // The element may have been destroyed while the key was held. The up is queued all the same,
    // so the pointer does not stay down.
    if (GameObject* t = target.get(); t) {
        if (auto* rt = t->GetComponent<RectTransform>())
            at = rt->screenRect().center();
    }
    engine_.input().Queue(
        Stamped({kFirstKeyPointer + static_cast<int>(code), PointerPhase::Up, at, target}));
}

void SdlInput::ReleaseAll() {
    // Made up, not seen: no stamp.
    const bool handling = handling_;
    handling_ = false;
    while (!keys_.empty())
        KeyUp(keys_.back().code);
    if (mouseDown_) {
        mouseDown_ = false;
        engine_.input().Queue({kMousePointer, PointerPhase::Up, {-1, -1}, {}});
    }
    for (const Finger& f : fingers_)
        engine_.input().Queue({f.pointer, PointerPhase::Up, {-1, -1}, {}});
    fingers_.clear();
    engine_.input().QueueHoverLeave();
    handling_ = handling;
}

void SdlInput::Handle(const SDL_Event& ev) {
    eventTicks_ = ev.common.timestamp;
    handling_ = !std::isnan(frameRealtime_);  // stamped once the app gives the frame clock
    switch (ev.type) {
        case SDL_QUIT:
            quitRequested = true;
            break;
        case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                ReleaseAll();
            else if (ev.window.event == SDL_WINDOWEVENT_LEAVE)
                engine_.input().QueueHoverLeave();  // the mouse left the window
            else if (ev.window.event == SDL_WINDOWEVENT_CLOSE)
                quitRequested = true;  // the game has one window: closing it quits
            break;
        case SDL_MOUSEWHEEL: {
            if (ev.wheel.which == SDL_TOUCH_MOUSEID)
                break;
            Vector2 w{static_cast<float>(ev.wheel.mouseX), static_cast<float>(ev.wheel.mouseY)};
            if (!box_.OnPicture(w))
                break;
            float flip = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            Vector2 notches{ev.wheel.preciseX * flip, ev.wheel.preciseY * flip};
            if (notches.x == 0 && notches.y == 0)  // drivers that fill in the whole notches only
                notches = {static_cast<float>(ev.wheel.x) * flip,
                           static_cast<float>(ev.wheel.y) * flip};
            engine_.input().QueueScroll(box_.WindowToDesign(w), notches);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
            // Touches also arrive as mouse events on some platforms; the finger events count.
            if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT)
                break;
            {
                Vector2 w{static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)};
                if (!box_.OnPicture(w) || mouseDown_)
                    break;
                mouseDown_ = true;
                PointerDown(kMousePointer, w);
            }
            break;
        case SDL_MOUSEMOTION: {
            if (ev.motion.which == SDL_TOUCH_MOUSEID)
                break;  // a finger: it drags, never hovers
            Vector2 w{static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y)};
            if (box_.OnPicture(w))
                engine_.input().QueueHover(box_.WindowToDesign(w));
            else
                engine_.input().QueueHoverLeave();  // over the letterbox bars
            if (mouseDown_)
                PointerMove(kMousePointer, w);
            break;
        }
        case SDL_MOUSEBUTTONUP:
            if (mouseDown_ && ev.button.which != SDL_TOUCH_MOUSEID &&
                ev.button.button == SDL_BUTTON_LEFT) {
                mouseDown_ = false;
                PointerUp(kMousePointer,
                          {static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)});
            }
            break;
        case SDL_FINGERDOWN: {
            Vector2 w = FingerWindowPosition(ev.tfinger);
            if (!box_.OnPicture(w))
                break;
            // The lowest pointer number not in use, so ids stay small and are reused.
            int pointer = kFirstFingerPointer;
            while (std::any_of(fingers_.begin(), fingers_.end(),
                               [&](const Finger& f) { return f.pointer == pointer; }))
                ++pointer;
            fingers_.push_back({ev.tfinger.fingerId, pointer});
            PointerDown(pointer, w);
            break;
        }
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            auto it = std::find_if(fingers_.begin(), fingers_.end(),
                                   [&](const Finger& f) { return f.id == ev.tfinger.fingerId; });
            if (it == fingers_.end())
                break;
            Vector2 w = FingerWindowPosition(ev.tfinger);
            if (ev.type == SDL_FINGERMOTION) {
                PointerMove(it->pointer, w);
            } else {
                PointerUp(it->pointer, w);
                fingers_.erase(it);
            }
            break;
        }
        case SDL_KEYDOWN:
            if (ev.key.repeat)
                break;
            if (ev.key.keysym.scancode == SDL_SCANCODE_Q && (ev.key.keysym.mod & KMOD_CTRL)) {
                quitRequested = true;  // the desktop's quit key
            } else if (const char* name = SDL_GetScancodeName(ev.key.keysym.scancode);
                       name && *name && engine_.input().OfferKey(name)) {
                // A screen waiting for a key took it (Escape and F12 too, so it can say why it
                // refuses them).
            } else if (ev.key.keysym.scancode == SDL_SCANCODE_F12) {
                screenshotRequested = true;
            } else if (ev.key.keysym.scancode == SDL_SCANCODE_F11 ||
                       ((ev.key.keysym.scancode == SDL_SCANCODE_RETURN ||
                         ev.key.keysym.scancode == SDL_SCANCODE_KP_ENTER) &&
                        (ev.key.keysym.mod & KMOD_ALT))) {
                fullscreenToggleRequested = true;
            } else if (ev.key.keysym.scancode == SDL_SCANCODE_ESCAPE ||
                       ev.key.keysym.scancode == SDL_SCANCODE_AC_BACK) {
                pauseRequested = true;
            } else {
                KeyDown(ev.key.keysym.scancode);
            }
            break;
        case SDL_KEYUP:
            KeyUp(ev.key.keysym.scancode);
            break;
        default:
            break;
    }
}

}  // namespace engine
