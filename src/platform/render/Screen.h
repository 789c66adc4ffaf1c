// The screen as game code sees it: the design resolution (landscape 16:9 by default) that pointer
// positions and the user interface use, whatever the window's real size. The backend sets it.
#pragma once

namespace engine {

namespace Screen {
int width();
int height();
void SetDesignSize(int width, int height);
}  // namespace Screen

}  // namespace engine
