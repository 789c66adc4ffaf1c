// The error screen, built in code: it must show when no content can be read at all.
#include "app/ErrorScreen.h"

#include "platform/scene.h"
#include "platform/ui.h"

#include <utility>

namespace app {
namespace {

using namespace engine;

// The width of the text, design px: inside the narrowest window shape, 4:3 (960 px wide).
constexpr float kTextWidth = 880;

// Anchored by its top edge at `top` design px below the canvas top, centred across it.
RectTransform* Place(GameObject* o, float top, Vector2 size) {
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = {0.5f, 1};
    rt->pivot = {0.5f, 1};
    rt->anchoredPosition = {0, -top};
    rt->sizeDelta = size;
    return rt;
}

Text* Label(Engine& engine, Transform* parent, const char* name, std::string text, float top,
            Vector2 size, float fontSize) {
    GameObject* o = engine.CreateObject(name, parent);
    Place(o, top, size);
    auto* t = o->AddComponent<Text>();
    t->text = std::move(text);
    t->fontSize = fontSize;
    t->wrap = true;
    t->alignment = TextAnchor::UpperCenter;
    return t;
}

}  // namespace

void ShowErrorScreen(Engine& engine, const std::string& problem, std::function<void()> quit,
                     const char* hint) {
    GameObject* canvas = engine.CreateObject("ErrorScreen");
    canvas->AddComponent<Canvas>()->sortingOrder = 1000;  // above whatever did load
    canvas->AddComponent<RectTransform>()->StretchToParent();
    auto* backdrop = canvas->AddComponent<Image>();
    backdrop->color = {0.08f, 0.06f, 0.12f, 1};

    Label(engine, canvas->transform(), "ErrorTitle", kErrorTitle, 120, {kTextWidth, 60}, 44)->color = {
        1, 0.55f, 0.45f, 1};
    Label(engine, canvas->transform(), "ErrorText", problem, 210, {kTextWidth, 220}, 26);
    Label(engine, canvas->transform(), "ErrorHint", hint, 440, {kTextWidth, 70}, 22)->color = {
        0.75f, 0.75f, 0.8f, 1};

    GameObject* button = engine.CreateObject("QuitButton", canvas->transform());
    Place(button, 540, {240, 72});
    button->AddComponent<Image>()->color = {0.32f, 0.26f, 0.5f, 1};
    auto shared = std::make_shared<std::function<void()>>(std::move(quit));
    button->AddComponent<Button>()->onClick.AddListener([shared] { (*shared)(); });
    GameObject* caption = engine.CreateObject("Label", button->transform());
    caption->AddComponent<RectTransform>()->StretchToParent();
    auto* text = caption->AddComponent<Text>();
    text->text = "Quit";
    text->fontSize = 30;
    // Escape (Back on a phone) leaves too: there is nothing to pause.
    canvas->AddComponent<PauseAction>()->onPause.AddListener([shared] { (*shared)(); });
}

}  // namespace app
