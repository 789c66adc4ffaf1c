// Draws the frame's draw list with WebGL 2: letterbox bars, the camera's background, textured and
// solid quads (tinted, rotated, flipped, clipped) and text labels rasterised with stb_truetype and
// cached until they change, so a frame here matches the desktop's of the same moment.
#pragma once

#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/render/Letterbox.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {

class DrawList;
struct DrawItem;
class Font;
class Text;
class Texture;
class WebFontFace;

class WebRenderer {
  public:
    // Needs the page's WebGL 2 context current.
    WebRenderer();
    ~WebRenderer();
    WebRenderer(const WebRenderer&) = delete;
    WebRenderer& operator=(const WebRenderer&) = delete;

    bool ok() const { return program_ != 0; }
    const std::string& error() const { return error_; }

    void SetDefaultFont(std::shared_ptr<Font> font) { defaultFont_ = std::move(font); }
    const std::shared_ptr<Font>& defaultFont() const { return defaultFont_; }

    void Draw(const DrawList& list, const Letterbox& box, Color background);
    int itemsDrawn() const { return itemsDrawn_; }

  private:
    struct Vertex {
        float x, y, u, v;
        float r, g, b, a;
    };
    struct TextEntry {
        Ref<Text> owner;
        std::string text;
        uint64_t fontId = 0;
        int pixelSize = 0;
        int wrapWidth = 0;
        unsigned texture = 0;
        int width = 0;
        int height = 0;
    };

    unsigned TextureFor(const Texture& texture);
    TextEntry* TextFor(const Text& text, float scale, int wrapWidth);
    WebFontFace* FaceFor(const std::shared_ptr<Font>& font);
    void Quad(const Vector2 corners[4], const float uv[4], Color color, unsigned texture);
    void DrawQuad(const DrawItem& item, const Letterbox& box);
    void DrawText(const DrawItem& item, const Letterbox& box);
    void SetClip(const DrawItem& item, const Letterbox& box);
    void Flush();
    void FillRect(float x, float y, float w, float h, Color c);
    void Sweep();

    std::string error_;
    uint64_t token_;
    unsigned program_ = 0;
    unsigned vao_ = 0;
    unsigned vbo_ = 0;
    unsigned white_ = 0;
    int viewportLocation_ = -1;
    int windowWidth_ = 0;
    int windowHeight_ = 0;
    std::vector<Vertex> batch_;
    unsigned batchTexture_ = 0;
    std::shared_ptr<Font> defaultFont_;
    std::unordered_map<const Text*, TextEntry> texts_;
    std::map<uint64_t, std::unique_ptr<WebFontFace>> faces_;
    std::vector<uint8_t> scratch_;
    uint64_t frames_ = 0;
    int itemsDrawn_ = 0;
    bool clipOn_ = false;
    int clip_[4] = {0, 0, 0, 0};
    bool fontWarned_ = false;
};

}  // namespace engine
