// The hit-error meter.
#include "play/HitErrorMeter.h"

#include "play/Grades.h"
#include "play/JudgeWindows.h"

#include "platform/settings.h"

#include <algorithm>
#include <iterator>

namespace play {

// Draws recent tap errors as ticks over bands that mark the judge's windows. Awake either hides
// the object or has Build create every band, label and tick once. After that LateUpdate refits the
// width each frame and calls Redraw when the tap count differs from the one last drawn. Bands and
// ticks are both placed through Position as fractions of the bar, so they follow a change of width
// without being redrawn.
GAME_REGISTER_COMPONENT(HitErrorMeter);

namespace {

// The bar spans the whole engage window, early on the left.
constexpr float kReach = JudgeWindows::deltaBefor;

engine::Image* Band(engine::Engine& e, engine::Transform* parent, const char* name, float halfMs,
                    engine::Color color) {
    // The anchors carry the width and sizeDelta adds nothing: a halfMs of 50 spans 0.417 to 0.583
    // of the bar. A halfMs of 0 has no width until the caller sets one.
    engine::GameObject* o = e.CreateObject(name, parent);
    auto* rt = o->AddComponent<engine::RectTransform>();
    rt->anchorMin = {HitErrorMeter::Position(-halfMs), 0};
    rt->anchorMax = {HitErrorMeter::Position(halfMs), 1};
    rt->pivot = {0.5f, 0.5f};
    rt->anchoredPosition = {0, 0};
    rt->sizeDelta = {0, 0};
    auto* image = o->AddComponent<engine::Image>();
    image->color = color;
    image->raycastTarget = false;
    return image;
}

}  // namespace

float HitErrorMeter::Position(float ms) {
    // With a reach of 300, an error of 0 gives 0.5 and 150 gives 0.75; errors beyond the reach
    // stay on the nearer end.
    return std::clamp((ms + kReach) / (2 * kReach), 0.0f, 1.0f);
}

void HitErrorMeter::Awake() {
    // The setting is read only here, so changing it later neither builds nor hides this meter.
    if (!forceShow && !engine::settings::hitErrorMeter.Get()) {
        gameObject()->SetActive(false);
        return;
    }
    Build();
}

void HitErrorMeter::Build() {
    engine::Engine& e = gameObject()->engine();
    engine::Transform* self = gameObject()->transform();
    // A dark frame around the bands, as the pack's cards frame their contents.
    engine::Image* backing = Band(e, self, "Backing", kReach, backingColor);
    if (auto* rt = backing->gameObject()->GetComponent<engine::RectTransform>())
        rt->sizeDelta = {8, 8};
    // A band a grade, widest first so the narrower ones lie on top, each as wide as its window.
    const engine::Color colors[] = {sickColor, goodColor, badColor};
    static_assert(std::size(colors) == kJudgedGradeCount, "a colour a judged grade");
    for (size_t i = kJudgedGradeCount; i-- > 0;)
        Band(e, self, kGrades[i].name, kGrades[i].window, colors[i]);
    // The note's own moment, a thin line across the middle.
    engine::Image* centre = Band(e, self, "On time", 0, tickColor);
    if (auto* rt = centre->gameObject()->GetComponent<engine::RectTransform>())
        rt->sizeDelta = {2, 0};
    // Which side is which, just above the ends.
    for (bool late : {false, true}) {
        engine::GameObject* o = e.CreateObject(late ? "Late" : "Early", self);
        auto* rt = o->AddComponent<engine::RectTransform>();
        rt->anchorMin = rt->anchorMax = {late ? 1.0f : 0.0f, 1.0f};
        rt->pivot = {late ? 1.0f : 0.0f, 0.0f};
        rt->anchoredPosition = {0, tickOverhang + 2};
        rt->sizeDelta = {70, 20};
        auto* t = o->AddComponent<engine::Text>();
        t->text = late ? "late" : "early";
        t->fontSize = 16;
        t->alignment = late ? engine::TextAnchor::MiddleRight : engine::TextAnchor::MiddleLeft;
        t->color = labelColor;
        t->raycastTarget = false;
    }
    for (size_t i = 0; i < ticks_.size(); ++i) {
        engine::GameObject* o = e.CreateObject("Tick", self);
        auto* rt = o->AddComponent<engine::RectTransform>();
        rt->anchorMin = rt->anchorMax = {0.5f, 0.5f};
        rt->pivot = {0.5f, 0.5f};
        rt->sizeDelta = {tickWidth, 0};
        auto* image = o->AddComponent<engine::Image>();
        image->color = tickColor;
        image->raycastTarget = false;
        ticks_[i].Reset(rt);
        tickImages_[i].Reset(image);
        o->SetActive(false);
    }
}

void HitErrorMeter::Fit() {
    auto* rt = gameObject()->GetComponent<engine::RectTransform>();
    engine::Transform* up = gameObject()->transform()->parent();
    auto* parent = up ? up->gameObject()->GetComponent<engine::RectTransform>() : nullptr;
    if (!rt || !parent)
        return;
    const engine::Vector2 scale = parent->layoutScale();
    // Divided by the layout scale, the screen width is in the same units as sizeDelta. With the
    // defaults, a room of 1000 leaves 300, 1280 is capped at 420 and 800 is raised to 200.
    const float room = parent->screenRect().width / (scale.x > 0 ? scale.x : 1.0f);
    if (room <= 0)
        return;  // not laid out yet
    rt->sizeDelta.x = std::clamp(room - 2 * sideClearance, minWidth, maxWidth);
}

void HitErrorMeter::LateUpdate() {
    Fit();
    SceneProcess* s = screen.get();
    const int taps = s ? s->stats().taps() : 0;
    // drawnTaps_ starts at -1, so the first frame with a screen draws even at no taps. Testing for
    // a difference, not an increase, also catches a count that starts over.
    if (taps != drawnTaps_)
        Redraw();
}

void HitErrorMeter::Redraw() {
    SceneProcess* s = screen.get();
    if (!s)
        return;
    const PlayStats& st = s->stats();
    drawnTaps_ = st.taps();
    shown_ = st.recentCount();
    for (size_t i = 0; i < ticks_.size(); ++i) {
        engine::RectTransform* rt = ticks_[i].get();
        if (!rt)
            continue;
        const bool used = i < shown_;
        rt->gameObject()->SetActive(used);
        if (!used)
            continue;
        const float x = Position(st.recent(i));
        // The bar's height and the overhang above and below it.
        rt->anchorMin = {x, 0};
        rt->anchorMax = {x, 1};
        rt->sizeDelta = {tickWidth, 2 * tickOverhang};
        // Oldest faintest: the newest of 20 fully opaque, the oldest at a fifth.
        const float age = shown_ > 1 ? static_cast<float>(shown_ - 1 - i) / (shown_ - 1) : 0.0f;
        engine::Color c = tickColor;
        c.a = tickColor.a * (1.0f - 0.8f * age);
        if (engine::Image* image = tickImages_[i].get())
            image->color = c;
    }
}

float HitErrorMeter::tickPosition(size_t i) const {
    // An index not in use returns 0, the same as a tick at the early end, so compare with
    // ticksShown() first.
    const engine::RectTransform* rt = i < shown_ ? ticks_[i].get() : nullptr;
    return rt ? rt->anchorMin.x : 0.0f;
}

}  // namespace play
