// The orthographic camera that world sprites are seen through. Its size is half the height of the
// view in world units and may change every frame (zooms); the width follows the design aspect.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/render/InstanceList.h"

namespace engine {

class Camera : public Component {
  public:
    float orthographicSize = 5;
    Color backgroundColor{0.08f, 0.08f, 0.12f, 1};
    // The narrowest width-to-height ratio whose whole width stays in view: on a narrower screen
    // the view grows taller instead of losing its sides (0: the height is always kept).
    float minAspect = 0;
    // On a screen narrower than minAspect, the share of the extra height that goes below the
    // authored view: 0.5 shares it evenly, 1 keeps the view's top edge at the screen's top (the
    // ground rises clear of what stands at the screen's foot), 0 keeps its bottom edge.
    float extraHeightBelow = 0.5f;

    ~Camera() override;

    // The first active, enabled camera of the current engine, preferring one tagged "MainCamera".
    static Camera* main();
    static Camera* MainOf(const Engine& engine);

    // Screen positions are in design pixels from the lower-left corner (as pointer events).
    Vector2 WorldToScreenPoint(Vector3 world) const;
    Vector3 ScreenToWorldPoint(Vector2 screen) const;
    // Design pixels per world unit at the current size.
    float pixelsPerUnit() const;
    // Half the height of the view in world units: the size, grown on a screen narrower than
    // minAspect.
    float viewHalfHeight() const;
    // The world point at the centre of the screen: the camera's position, moved down (or up)
    // when extraHeightBelow gives the extra height more to the bottom (or the top).
    Vector3 viewCentre() const;

    template <class V>
    void fields(V& v) {
        v("orthographicSize", orthographicSize);
        v("backgroundColor", backgroundColor);
        v("minAspect", minAspect);
        v("extraHeightBelow", extraHeightBelow);
    }

  private:
    friend class InstanceList<Camera>;
    InstanceList<Camera> instances_{this};
};

}  // namespace engine
