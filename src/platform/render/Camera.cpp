// The orthographic camera and its mapping between world units and design pixels.
#include "platform/render/Camera.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/render/Screen.h"

namespace engine {

// Picks the camera to draw with and converts between world units and design pixels. Both
// conversions use the camera's position and pixelsPerUnit, so they undo each other in x and y; its
// rotation and scale play no part.
GAME_REGISTER_COMPONENT(Camera);

Camera::~Camera() = default;

Camera* Camera::main() {
    Engine* e = Engine::Current();
    return e ? MainOf(*e) : nullptr;
}

Camera* Camera::MainOf(const Engine& engine) {
    Camera* any = nullptr;
    for (Camera* c : InstanceList<Camera>::All()) {
        if (!c->gameObject() || &c->engine() != &engine || !c->isActiveAndEnabled())
            continue;
        if (c->gameObject()->CompareTag("MainCamera"))
            return c;
        // Removals reorder the instance list, so the fallback compares serials to settle on the
        // earliest created camera.
        if (!any || c->instances_.serial() < any->instances_.serial())
            any = c;
    }
    return any;
}

float Camera::viewHalfHeight() const {
    float size = orthographicSize > 1e-6f ? orthographicSize : 1e-6f;
    const float aspect = static_cast<float>(Screen::width()) / static_cast<float>(Screen::height());
    if (minAspect > 0 && aspect < minAspect)
        size *= minAspect / aspect;
    return size;
}

Vector3 Camera::viewCentre() const {
    Vector3 c = transform()->position();
    const float size = orthographicSize > 1e-6f ? orthographicSize : 1e-6f;
    // The extra half-height above and below is 2 × (half − size) in all; half of it sits below
    // when shared evenly.
    const float share = extraHeightBelow < 0 ? 0 : extraHeightBelow > 1 ? 1 : extraHeightBelow;
    c.y -= (share - 0.5f) * 2 * (viewHalfHeight() - size);
    return c;
}

float Camera::pixelsPerUnit() const {
    return static_cast<float>(Screen::height()) / (2 * viewHalfHeight());
}

Vector2 Camera::WorldToScreenPoint(Vector3 world) const {
    Vector3 c = viewCentre();
    float ppu = pixelsPerUnit();
    return {(world.x - c.x) * ppu + static_cast<float>(Screen::width()) * 0.5f,
            (world.y - c.y) * ppu + static_cast<float>(Screen::height()) * 0.5f};
}

Vector3 Camera::ScreenToWorldPoint(Vector2 screen) const {
    Vector3 c = viewCentre();
    float ppu = pixelsPerUnit();
    return {(screen.x - static_cast<float>(Screen::width()) * 0.5f) / ppu + c.x,
            (screen.y - static_cast<float>(Screen::height()) * 0.5f) / ppu + c.y, 0};
}

}  // namespace engine
