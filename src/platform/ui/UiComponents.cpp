// Registration of the user-interface components. Their destructors live here, so that creating
// any of them links this file and its registration with it (a static library drops unreferenced
// files).
#include "platform/ui/UiComponents.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/HorizontalLayout.h"
#include "platform/ui/Image.h"
#include "platform/ui/KeyBinding.h"
#include "platform/ui/PauseAction.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/SafeArea.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "platform/ui/VerticalLayout.h"

namespace engine {

// Defines the components' destructors and enters each type in the ComponentRegistry under a text
// name. RegisterUiComponents does the registering, and a constant at the end of the code calls it
// during static initialisation. Later calls find the work done and change nothing.
Canvas::~Canvas() = default;
RectTransform::~RectTransform() = default;
Image::~Image() = default;
Text::~Text() = default;
Button::~Button() = default;
ScrollRect::~ScrollRect() = default;
HorizontalLayout::~HorizontalLayout() = default;
VerticalLayout::~VerticalLayout() = default;
KeyBinding::~KeyBinding() = default;
PauseAction::~PauseAction() = default;
SafeArea::~SafeArea() = default;

void RegisterUiComponents() {
    // A local static is initialised on the first call only, and concurrent callers wait for it, so
    // the lambda runs once however often this is called.
    static const bool registered = [] {
        // The name is a separate literal, so renaming a class does not change the name it is
        // registered under.
        ComponentRegistry::Register<Canvas>("Canvas");
        ComponentRegistry::Register<RectTransform>("RectTransform");
        ComponentRegistry::Register<Image>("Image");
        ComponentRegistry::Register<Text>("Text");
        ComponentRegistry::Register<Button>("Button");
        ComponentRegistry::Register<ScrollRect>("ScrollRect");
        ComponentRegistry::Register<HorizontalLayout>("HorizontalLayout");
        ComponentRegistry::Register<VerticalLayout>("VerticalLayout");
        ComponentRegistry::Register<KeyBinding>("KeyBinding");
        ComponentRegistry::Register<PauseAction>("PauseAction");
        ComponentRegistry::Register<SafeArea>("SafeArea");
        return true;
    }();
    (void)registered;
}

namespace {
// The comma discards the void result and yields true for the constant. Initialisation order
// between source files is not fixed, so a static initialiser elsewhere that needs these types must
// call RegisterUiComponents itself.
[[maybe_unused]] const bool registeredAtStart = (RegisterUiComponents(), true);
}  // namespace

}  // namespace engine
