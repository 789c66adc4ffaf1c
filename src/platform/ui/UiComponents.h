// The user-interface components as content names them: registered for scene and prefab files
// and the cloner.
#pragma once

namespace engine {

// Registers Canvas, RectTransform, Image, Text, Button, ScrollRect, HorizontalLayout,
// VerticalLayout, KeyBinding and PauseAction. Any program that creates one of them has them
// registered before main; a program that only names them in content calls this at start-up.
// Calling it again changes nothing.
void RegisterUiComponents();

}  // namespace engine
