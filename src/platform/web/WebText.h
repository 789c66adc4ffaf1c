// Text labels rasterised with stb_truetype: one font file at any pixel size, one line or lines
// wrapped at a width, as white pixels whose alpha is the glyphs' coverage (tinted when drawn).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class Font;

class WebFontFace {
  public:
    // Null when the bytes hold no font stb_truetype can read.
    static std::unique_ptr<WebFontFace> Open(std::shared_ptr<Font> font);
    ~WebFontFace();
    WebFontFace(const WebFontFace&) = delete;
    WebFontFace& operator=(const WebFontFace&) = delete;

    // Renders `text` at `pixelSize` (the em size, as the desktop's font library takes it) into
    // `rgba`, `width` × `height` pixels, rows from the top; wrapWidth > 0 breaks lines between
    // words at that many pixels. False for an empty picture.
    bool Render(std::string_view text, int pixelSize, int wrapWidth, std::vector<uint8_t>& rgba,
                int& width, int& height);

  private:
    struct Info;
    WebFontFace(std::shared_ptr<Font> font, std::unique_ptr<Info> info);

    std::shared_ptr<Font> font_;  // its bytes back the face
    std::unique_ptr<Info> info_;
    // Render's working buffers, kept between calls.
    std::vector<int> cps_;
    std::vector<std::pair<size_t, size_t>> lines_;
    std::vector<uint8_t> coverage_;
    std::vector<uint8_t> glyph_;
};

}  // namespace engine
