// The design resolution and safe area shared by input, drawing and layout.
#include "platform/render/Screen.h"

namespace engine {
namespace {
int g_width = 1280;
int g_height = 720;
Screen::Insets g_insets;
}  // namespace

namespace Screen {
int width() {
    return g_width;
}
int height() {
    return g_height;
}
void SetDesignSize(int width, int height) {
    if (width > 0 && height > 0) {
        g_width = width;
        g_height = height;
    }
}
void SetSafeAreaInsets(Insets insets) {
    auto clean = [](float v) { return v > 0 ? v : 0.0f; };
    g_insets = {clean(insets.left), clean(insets.right), clean(insets.top), clean(insets.bottom)};
}
Insets safeAreaInsets() {
    return g_insets;
}
Rect safeArea() {
    const float w = static_cast<float>(g_width), h = static_cast<float>(g_height);
    // Insets wider than the screen leave a line in its middle rather than a negative rectangle.
    const float left = g_insets.left < w ? g_insets.left : w / 2;
    const float bottom = g_insets.bottom < h ? g_insets.bottom : h / 2;
    float width = w - left - g_insets.right;
    float height = h - bottom - g_insets.top;
    return {left, bottom, width > 0 ? width : 0, height > 0 ? height : 0};
}
}  // namespace Screen

}  // namespace engine
