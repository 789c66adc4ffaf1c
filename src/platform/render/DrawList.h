// The frame's sorted list of things to draw, in design pixels: world sprites and particles seen
// through the camera, then the user interface. Built without a backend, reused every frame so
// steady drawing allocates nothing; the window backend only walks it.
#pragma once

#include "platform/engine/Math.h"
#include "platform/render/Rect.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace engine {

class Engine;
class Texture;
class Component;
class Camera;
class SortingGroup;
class GameObject;

enum class DrawKind : uint8_t {
    Quad,  // a texture rectangle, or a solid colour when there is no texture
    Text,  // a text label; the backend rasterises it into `dest`
};

struct DrawItem {
    // Sort key: layer, then order, then the unit (a sorting group or a lone renderer) so a
    // group's members stay together, then the order inside the unit, then creation.
    int layer = 0;
    int order = 0;
    uint32_t unit = 0;
    int subOrder = 0;
    uint32_t seq = 0;

    DrawKind kind = DrawKind::Quad;
    const Texture* texture = nullptr;
    Rect source;      // texture pixels from the top-left corner
    Rect dest;        // design pixels from the lower-left corner, before rotation
    Vector2 pivot;    // rotation centre, design pixels from dest's lower-left corner
    float angle = 0;  // degrees, counter-clockwise
    bool flipX = false;
    bool flipY = false;
    Color color = Color::white();
    bool clipped = false;
    Rect clip;                           // design pixels; only when clipped
    const Component* source_ = nullptr;  // the component that produced the item (Text for text)
};

class DrawList {
  public:
    // User-interface canvases draw above every world layer.
    static constexpr int kUiLayer = 1 << 20;

    void Clear() { items_.clear(); }
    // Adds the world renderers and particles of `engine` that are active and enabled, seen
    // through `camera` (nothing when there is none). Off-screen items are left out.
    void CollectWorld(const Engine& engine, const Camera* camera);
    void Add(const DrawItem& item) { items_.push_back(item); }
    void Sort();

    const std::vector<DrawItem>& items() const { return items_; }
    size_t size() const { return items_.size(); }

  private:
    const SortingGroup* GroupOf(const GameObject* object) const;

    std::vector<DrawItem> items_;
    std::vector<std::pair<const GameObject*, const SortingGroup*>> groups_;
};

}  // namespace engine
