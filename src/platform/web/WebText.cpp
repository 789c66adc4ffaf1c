// Laying out and rasterising text with stb_truetype.
#include "platform/web/WebText.h"

#include "platform/ui/Font.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace engine {

struct WebFontFace::Info {
    stbtt_fontinfo font{};
};

namespace {

// Decodes UTF-8 into code points (into `out`, whose room is kept); a broken sequence reads as
// U+FFFD.
void CodePoints(std::string_view s, std::vector<int>& out) {
    out.clear();
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80 ? 0
                      : (c & 0xE0) == 0xC0 ? 1
                      : (c & 0xF0) == 0xE0 ? 2
                      : (c & 0xF8) == 0xF0 ? 3
                                           : -1;
        int cp = n <= 0 ? c : c & (0x7F >> (n + 1));
        bool bad = n < 0;
        for (int k = 1; !bad && k <= n; ++k) {
            if (i + size_t(k) >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                bad = true;
            else
                cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        out.push_back(bad ? 0xFFFD : cp);
        i += bad ? 1 : size_t(n) + 1;
    }
}

}  // namespace

WebFontFace::WebFontFace(std::shared_ptr<Font> font, std::unique_ptr<Info> info)
    : font_(std::move(font)), info_(std::move(info)) {}

WebFontFace::~WebFontFace() = default;

std::unique_ptr<WebFontFace> WebFontFace::Open(std::shared_ptr<Font> font) {
    if (!font || font->bytes().empty())
        return nullptr;
    auto info = std::make_unique<Info>();
    const unsigned char* data = font->bytes().data();
    const int offset = stbtt_GetFontOffsetForIndex(data, 0);
    if (offset < 0 || !stbtt_InitFont(&info->font, data, offset))
        return nullptr;
    return std::unique_ptr<WebFontFace>(new WebFontFace(std::move(font), std::move(info)));
}

bool WebFontFace::Render(std::string_view text, int pixelSize, int wrapWidth,
                         std::vector<uint8_t>& rgba, int& width, int& height) {
    const stbtt_fontinfo& f = info_->font;
    const float scale = stbtt_ScaleForMappingEmToPixels(&f, static_cast<float>(pixelSize));
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&f, &ascent, &descent, &gap);
    const int asc = static_cast<int>(std::ceil(static_cast<float>(ascent) * scale));
    const int lineHeight =
        asc + static_cast<int>(std::ceil(static_cast<float>(-descent) * scale));
    const int lineSkip = static_cast<int>(
        std::lround(static_cast<float>(ascent - descent + gap) * scale));

    // The face's buffers keep their room from label to label: a score that changes every frame
    // is laid out without a heap allocation once they have grown.
    std::vector<int>& cps = cps_;
    CodePoints(text, cps);
    auto advance = [&](int cp, int next) {
        int adv = 0, lsb = 0;
        stbtt_GetCodepointHMetrics(&f, cp, &adv, &lsb);
        float a = static_cast<float>(adv);
        if (next > 0)
            a += static_cast<float>(stbtt_GetCodepointKernAdvance(&f, cp, next));
        return a * scale;
    };

    // Lines as ranges of code points: broken at newlines and, when wrapping, at the last space
    // that keeps the line within the width (a word longer than the width stands alone).
    std::vector<std::pair<size_t, size_t>>& lines = lines_;
    lines.clear();
    size_t start = 0;
    float x = 0;
    size_t lastSpace = std::string::npos;
    for (size_t i = 0; i < cps.size(); ++i) {
        if (cps[i] == '\n') {
            lines.emplace_back(start, i);
            start = i + 1;
            x = 0;
            lastSpace = std::string::npos;
            continue;
        }
        if (cps[i] == ' ')
            lastSpace = i;
        x += advance(cps[i], i + 1 < cps.size() ? cps[i + 1] : 0);
        if (wrapWidth > 0 && x > static_cast<float>(wrapWidth) && lastSpace != std::string::npos &&
            lastSpace > start) {
            lines.emplace_back(start, lastSpace);
            start = lastSpace + 1;
            lastSpace = std::string::npos;
            x = 0;
            for (size_t k = start; k <= i; ++k)
                x += advance(cps[k], k + 1 < cps.size() ? cps[k + 1] : 0);
        }
    }
    lines.emplace_back(start, cps.size());

    float widest = 0;
    for (auto [a, b] : lines) {
        float w = 0;
        for (size_t k = a; k < b; ++k)
            w += advance(cps[k], k + 1 < b ? cps[k + 1] : 0);
        widest = std::max(widest, w);
    }
    width = std::max(1, static_cast<int>(std::ceil(widest)));
    height = lineHeight + lineSkip * static_cast<int>(lines.size() - 1);
    if (widest <= 0 || height <= 0)
        return false;

    std::vector<uint8_t>& coverage = coverage_;
    coverage.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    std::vector<uint8_t>& glyph = glyph_;
    for (size_t line = 0; line < lines.size(); ++line) {
        const int baseline = asc + lineSkip * static_cast<int>(line);
        float pen = 0;
        for (size_t k = lines[line].first; k < lines[line].second; ++k) {
            const int cp = cps[k];
            const float shift = pen - std::floor(pen);
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            stbtt_GetCodepointBitmapBoxSubpixel(&f, cp, scale, scale, shift, 0, &x0, &y0, &x1, &y1);
            const int gw = x1 - x0, gh = y1 - y0;
            if (gw > 0 && gh > 0) {
                glyph.assign(static_cast<size_t>(gw) * static_cast<size_t>(gh), 0);
                stbtt_MakeCodepointBitmapSubpixel(&f, glyph.data(), gw, gh, gw, scale, scale,
                                                  shift, 0, cp);
                const int left = static_cast<int>(std::floor(pen)) + x0;
                for (int gy = 0; gy < gh; ++gy) {
                    const int py = baseline + y0 + gy;
                    if (py < 0 || py >= height)
                        continue;
                    for (int gx = 0; gx < gw; ++gx) {
                        const int px = left + gx;
                        if (px < 0 || px >= width)
                            continue;
                        uint8_t& dst = coverage[static_cast<size_t>(py) * size_t(width) + size_t(px)];
                        dst = std::max(dst, glyph[static_cast<size_t>(gy) * size_t(gw) + size_t(gx)]);
                    }
                }
            }
            pen += advance(cp, k + 1 < lines[line].second ? cps[k + 1] : 0);
        }
    }
    rgba.assign(coverage.size() * 4, 255);
    for (size_t i = 0; i < coverage.size(); ++i)
        rgba[i * 4 + 3] = coverage[i];
    return true;
}

}  // namespace engine
