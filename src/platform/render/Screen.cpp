// The design resolution shared by input and drawing.
#include "platform/render/Screen.h"

namespace engine {
namespace {
int g_width = 1280;
int g_height = 720;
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
}  // namespace Screen

}  // namespace engine
