// Draws the frame's draw list with an SDL renderer: letterbox bars, the camera's background,
// textured and solid quads, and text labels rasterised with SDL_ttf and cached until they change.
#pragma once

#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/render/Letterbox.h"
#include "platform/sdl/SdlHandles.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace engine {

class DrawList;
struct DrawItem;
class Font;
class Text;
class Texture;

class SdlRenderer {
  public:
    explicit SdlRenderer(SDL_Renderer* renderer);
    ~SdlRenderer();
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    // The font of labels that name none.
    void SetDefaultFont(std::shared_ptr<Font> font) { defaultFont_ = std::move(font); }
    const std::shared_ptr<Font>& defaultFont() const { return defaultFont_; }

    void Draw(const DrawList& list, const Letterbox& box, Color background);

    SDL_Renderer* sdl() const { return renderer_; }
    int itemsDrawn() const { return itemsDrawn_; }

  private:
    struct TextEntry {
        Ref<Text> owner;
        std::string text;
        uint64_t fontId = 0;
        int pixelSize = 0;
        int wrapWidth = 0;
        UniqueTexture texture;
        int width = 0;
        int height = 0;
    };
    struct FontEntry {
        std::shared_ptr<Font> font;  // its bytes back the SDL font
        UniqueFont ttf;
    };

    SDL_Texture* TextureFor(const Texture& texture);
    TextEntry* TextFor(const Text& text, float scale, int wrapWidth);
    TTF_Font* FontFor(const std::shared_ptr<Font>& font, int pixelSize);
    void DrawQuad(const DrawItem& item, const Letterbox& box);
    void DrawText(const DrawItem& item, const Letterbox& box);
    void SetClip(const DrawItem& item, const Letterbox& box);
    void Sweep();

    SDL_Renderer* renderer_;
    uint64_t token_;
    UniqueTexture white_;
    std::shared_ptr<Font> defaultFont_;
    std::unordered_map<const Text*, TextEntry> texts_;
    std::map<std::pair<uint64_t, int>, FontEntry> fonts_;
    uint64_t frames_ = 0;
    int itemsDrawn_ = 0;
    bool clipOn_ = false;
    SDL_Rect clip_{};
    bool fontWarned_ = false;
};

}  // namespace engine
