// The screen as game code sees it: the design resolution (landscape 16:9 by default) that pointer
// positions and the user interface use, whatever the window's real size, and the safe area
// inside it that interface elements keep to. The backend sets both.
#pragma once

#include "platform/render/Rect.h"

namespace engine {

namespace Screen {
int width();
int height();
void SetDesignSize(int width, int height);

// Design pixels at each edge that a phone's rounded corners, cut-outs and system bars cover.
struct Insets {
    float left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const Insets&) const = default;
};
void SetSafeAreaInsets(Insets insets);
Insets safeAreaInsets();
// The part of the screen clear of the insets (design pixels, lower-left origin).
Rect safeArea();
}  // namespace Screen

}  // namespace engine
