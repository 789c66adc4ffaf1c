// Building and timing the desktop's push toast.
#include "platform/services/desktop/PushToast.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

namespace services::desktop {

namespace {

// Shows one push message at a time on a panel that is built once, then switched on and off.
// ShowPushToast finds or makes the toast and hands the message to Show, which writes the texts,
// turns the panel on and sets hideAt_; Update turns it off once that time is reached. There is no
// queue: a message that arrives while the panel is up overwrites the texts and restarts the wait.
constexpr const char* kObjectName = "PushToast";

engine::RectTransform* Place(engine::GameObject* o, engine::Vector2 anchor, engine::Vector2 size,
                             engine::Vector2 offset) {
    auto* rt = o->AddComponent<engine::RectTransform>();
    rt->AnchorAt(anchor);
    rt->sizeDelta = size;
    rt->anchoredPosition = offset;
    return rt;
}

engine::Text* Label(engine::GameObject* parent, const char* name, float size, float y,
                    engine::Color color) {
    engine::GameObject* o = parent->engine().CreateObject(name, parent->transform());
    // The box is 1.4 times the font size high: 39.2 for the title and 30.8 for the body. Centred
    // at 20 and -22, the two boxes stay apart and inside the panel's 110.
    Place(o, {0.5f, 0.5f}, {540, size * 1.4f}, {0, y});
    auto* text = o->AddComponent<engine::Text>();
    text->fontSize = size;
    text->color = color;
    text->alignment = engine::TextAnchor::MiddleLeft;
    return text;
}

}  // namespace

void PushToast::Awake() {
    if (!panel_)
        Build();
}

void PushToast::Build() {
    engine::GameObject* self = gameObject();
    engine::Engine& e = self->engine();
    self->AddComponent<engine::Canvas>()->sortingOrder = kSortingOrder;
    engine::GameObject* panel = e.CreateObject("Panel", self->transform());
    Place(panel, {0.5f, 1.0f}, {580, 110}, {0, -16});
    auto* background = panel->AddComponent<engine::Image>();
    background->color = {0.08f, 0.09f, 0.12f, 0.88f};
    // A banner must never take the taps meant for the game under it.
    background->raycastTarget = false;
    title_ = Label(panel, "Title", 28, 20, engine::Color::white());
    body_ = Label(panel, "Body", 22, -22, {0.82f, 0.85f, 0.9f, 1});
    // A set panel_ is the sign that the toast is built. Awake and Show both test it, so whichever
    // runs first builds and the other does not add a second canvas and panel.
    panel_ = panel;
    // Hides the panel alone, not the object that carries this component; showing() and Update go
    // by the panel's own state.
    panel->SetActive(false);
}

void PushToast::Show(const PushMessage& message) {
    // Awake may still be held back (a scene under construction).
    if (!panel_)
        Build();
    std::string title;
    std::string body;
    if (message.notification) {
        title = message.notification->title;
        body = message.notification->body;
    }
    // A data-only message "spring-event-1" with two values shows "Push message spring-event-1"
    // over "data only (2 values)". A notification with an empty body keeps it empty.
    if (title.empty())
        title = "Push message " + message.messageId;
    if (body.empty() && !message.notification)
        body = "data only (" + std::to_string(message.data.size()) + " values)";
    if (engine::Text* t = title_.get())
        t->SetText(title);
    if (engine::Text* t = body_.get())
        t->SetText(body);
    if (engine::GameObject* p = panel_.get())
        p->SetActive(true);
    // Real time, so the toast also goes away while the game's clock is held. Shown at 10.0, it is
    // hidden by the first Update at 14.0 or later.
    hideAt_ = engine::Time::realtimeSinceStartup() + kShownSeconds;
}

bool PushToast::showing() const {
    engine::GameObject* p = panel_.get();
    return p && p->activeSelf();
}

std::string PushToast::title() const {
    engine::Text* t = title_.get();
    return t ? t->text : std::string();
}

std::string PushToast::body() const {
    engine::Text* t = body_.get();
    return t ? t->text : std::string();
}

void PushToast::Update() {
    engine::GameObject* p = panel_.get();
    if (p && p->activeSelf() && engine::Time::realtimeSinceStartup() >= hideAt_)
        p->SetActive(false);
}

PushToast& ShowPushToast(engine::Engine& engine, const PushMessage& message) {
    // Looking before making keeps later messages on the same toast instead of stacking panels.
    PushToast* toast = engine.FindObjectOfType<PushToast>(true);
    if (!toast) {
        engine::GameObject* o = engine.CreateObject(kObjectName);
        engine.DontDestroyOnLoad(o);
        toast = o->AddComponent<PushToast>();
    }
    toast->Show(message);
    return *toast;
}

}  // namespace services::desktop
