// The screen the game shows instead of its first one when its content cannot be used: what went
// wrong, in the window itself, and a way out (a Quit button, Escape, Ctrl+Q, closing the window).
#pragma once

#include <functional>
#include <string>

namespace engine {
class Engine;
}

namespace app {

// The title the screen shows above the problem.
inline constexpr const char* kErrorTitle = "The game cannot start";

// Builds the screen in the current scene: a plain backdrop, the title, `problem` (wrapped), a
// hint and a Quit button. The button and Escape call `quit`.
void ShowErrorScreen(engine::Engine& engine, const std::string& problem,
                     std::function<void()> quit);

}  // namespace app
