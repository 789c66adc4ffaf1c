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

// What the screen suggests below the problem: by default, a content pack that cannot be used.
inline constexpr const char* kContentHint =
    "Check the content folder (GAME_CONTENT_DIR, or the build's content pack) and start the game "
    "again. Quit, Escape or Ctrl+Q leaves.";
// For a data folder the game cannot use, or one another game holds.
inline constexpr const char* kDataFolderHint =
    "Nothing was played or saved. Do as it says (close the other game, or mend the data folder) "
    "and start the game again. Quit, Escape or Ctrl+Q leaves.";

// Builds the screen in the current scene: a plain backdrop, the title, `problem` (wrapped), the
// hint and a Quit button. The button and Escape call `quit`.
void ShowErrorScreen(engine::Engine& engine, const std::string& problem, std::function<void()> quit,
                     const char* hint = kContentHint);

}  // namespace app
