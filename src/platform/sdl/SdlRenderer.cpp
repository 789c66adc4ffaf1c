// Drawing the draw list with SDL.
#include "platform/sdl/SdlRenderer.h"

#include "platform/engine/Log.h"
#include "platform/render/DrawList.h"
#include "platform/render/Texture.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace engine {
namespace {

// Draws a list of quads and text labels with SDL, scaled from design to window pixels by the
// letterbox. Draw fills the background, then takes the items in list order, setting the clip and
// calling DrawQuad or DrawText for each. Those get their SDL objects from TextureFor, TextFor and
// FontFor, which create them on first use and keep them. Each renderer takes a token from this
// counter and marks the textures it uploads with it, so a released texture finds its maker. Sweep
// clears out old labels and fonts from time to time.
std::atomic<uint64_t> g_nextToken{1};
// Renderers alive now, so a texture going away finds the one that holds its copy.
std::vector<std::pair<uint64_t, SDL_Renderer*>>& LiveRenderers() {
    static std::vector<std::pair<uint64_t, SDL_Renderer*>> live;
    return live;
}

void OnTextureReleased(const Texture::Native& native) {
    // When the owner is not in the list, nothing is destroyed: SDL frees a renderer's textures
    // along with the renderer, so the handle may already be dead.
    for (auto& [token, r] : LiveRenderers()) {
        if (token == native.owner) {
            SDL_DestroyTexture(static_cast<SDL_Texture*>(native.handle));
            return;
        }
    }
}

Uint8 Channel(float v) {
    // Values outside 0 to 1 are clamped first, since they would wrap in a byte: 1.2 gives 255, and
    // 0.5 gives 127.5, rounded to 128.
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// The tint stays on the SDL texture until changed, and quads share textures, so it has to be set
// before each draw, white included.
void Modulate(SDL_Texture* t, Color c) {
    SDL_SetTextureColorMod(t, Channel(c.r), Channel(c.g), Channel(c.b));
    SDL_SetTextureAlphaMod(t, Channel(c.a));
}

}  // namespace

// Ownership is told by token and not by pointer, because a new SDL renderer may get the address of
// a destroyed one, while a token is not handed out again.
SdlRenderer::SdlRenderer(SDL_Renderer* renderer) : renderer_(renderer), token_(g_nextToken++) {
    LiveRenderers().emplace_back(token_, renderer_);
    Texture::SetReleaseHook(&OnTextureReleased);
    // Solid quads are a white pixel stretched and tinted, so they rotate and clip like sprites.
    white_.reset(
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 1, 1));
    if (white_) {
        // All four bytes are equal, so the byte order of the machine does not matter.
        const uint32_t pixel = 0xffffffffu;
        SDL_UpdateTexture(white_.get(), nullptr, &pixel, 4);
        SDL_SetTextureBlendMode(white_.get(), SDL_BLENDMODE_BLEND);
    }
}

// The entry goes before the members are destroyed. The cached textures are freed after this body,
// so the SDL renderer has to outlive this object; SdlApp declares renderer_ before drawer_ for
// that order.
SdlRenderer::~SdlRenderer() {
    auto& live = LiveRenderers();
    live.erase(
        std::remove_if(live.begin(), live.end(), [&](const auto& e) { return e.first == token_; }),
        live.end());
}

SDL_Texture* SdlRenderer::TextureFor(const Texture& texture) {
    Texture::Native& native = texture.native();
    // The SDL copy is stored on the texture itself, so no lookup table is needed. The token test
    // keeps this renderer from using a copy that belongs to another.
    if (native.owner == token_)
        return static_cast<SDL_Texture*>(native.handle);
    if (texture.width() <= 0 || texture.height() <= 0)
        return nullptr;
    SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                       texture.width(), texture.height());
    if (!t) {
        Log::Error("Uploading texture {} failed: {}", texture.name(), SDL_GetError());
        return nullptr;
    }
    // Rows are read as tightly packed, width * 4 bytes each, which is how SdlAssets::DecodePicture
    // lays them out.
    SDL_UpdateTexture(t, nullptr, texture.pixels().data(), texture.width() * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    // Marked only after the upload object exists, so a texture that failed is tried again at its
    // next draw.
    native.owner = token_;
    native.handle = t;
    return t;
}

TTF_Font* SdlRenderer::FontFor(const std::shared_ptr<Font>& font, int pixelSize) {
    // An open SDL font has one fixed size, so each pixel size of a font is an entry of its own.
    auto key = std::make_pair(font->id(), pixelSize);
    auto it = fonts_.find(key);
    if (it != fonts_.end())
        return it->second.ttf.get();
    // SDL_ttf goes on reading from these bytes while the font is open, so the entry below holds
    // the Font together with the handle.
    SDL_RWops* rw =
        SDL_RWFromConstMem(font->bytes().data(), static_cast<int>(font->bytes().size()));
    UniqueFont ttf(rw ? TTF_OpenFontRW(rw, 1, pixelSize) : nullptr);
    if (!ttf) {
        Log::Error("Font {} cannot be opened: {}", font->name(), TTF_GetError());
        return nullptr;
    }
    // Taken before the move, which leaves ttf empty.
    TTF_Font* raw = ttf.get();
    fonts_.emplace(key, FontEntry{font, std::move(ttf)});
    return raw;
}

SdlRenderer::TextEntry* SdlRenderer::TextFor(const Text& text, float scale, int wrapWidth) {
    const std::shared_ptr<Font>& font = text.font ? text.font.shared() : defaultFont_;
    if (!font) {
        if (!fontWarned_)
            Log::Warning("A text label has no font and no default font is loaded");
        fontWarned_ = true;
        return nullptr;
    }
    // Rasterised at window pixels, so labels stay sharp in any window size.
    int px = std::max(1, static_cast<int>(std::lround(text.fontSize * scale)));
    // The key is the label's address, which a new label may reuse after an old one is destroyed.
    // The owner test below tells the two apart.
    TextEntry& e = texts_[&text];
    // Colour is not compared, because the text is rendered white and tinted when drawn: a fading
    // label keeps its texture, while a new string, font, size or wrap width renders it again.
    if (e.owner.get() == &text && e.text == text.text && e.fontId == font->id() &&
        e.pixelSize == px && e.wrapWidth == wrapWidth && e.texture)
        return &e;
    e.owner.Reset(const_cast<Text*>(&text));
    e.text = text.text;
    e.fontId = font->id();
    e.pixelSize = px;
    e.wrapWidth = wrapWidth;
    // Dropped before the steps that can fail. A failure then leaves an entry without a texture,
    // which does not count as a match, so the next draw tries again.
    e.texture.reset();
    TTF_Font* ttf = FontFor(font, px);
    if (!ttf)
        return nullptr;
    const SDL_Color white{255, 255, 255, 255};
    UniqueSurface surface(wrapWidth > 0
                              ? TTF_RenderUTF8_Blended_Wrapped(ttf, text.text.c_str(), white,
                                                               static_cast<Uint32>(wrapWidth))
                              : TTF_RenderUTF8_Blended(ttf, text.text.c_str(), white));
    if (!surface)
        return nullptr;
    e.texture.reset(SDL_CreateTextureFromSurface(renderer_, surface.get()));
    if (!e.texture)
        return nullptr;
    SDL_SetTextureBlendMode(e.texture.get(), SDL_BLENDMODE_BLEND);
    e.width = surface->w;
    e.height = surface->h;
    return &e;
}

void SdlRenderer::SetClip(const DrawItem& item, const Letterbox& box) {
    Rect vp = box.viewport();
    Rect want = vp;
    if (item.clipped) {
        // The design's y runs up and the window's runs down, so the top-left corner in the window
        // comes from the rect's yMax.
        Vector2 a = box.DesignToWindow({item.clip.x, item.clip.yMax()});
        float s = box.scale();
        want = Rect::Intersect(vp, {a.x, a.y, item.clip.width * s, item.clip.height * s});
    }
    // Rounded outwards so that partly covered pixels stay visible: from 10.4 with a width of 5.2,
    // the clip runs from 10 to 16 and is 6 wide.
    SDL_Rect r{static_cast<int>(std::floor(want.x)), static_cast<int>(std::floor(want.y)),
               static_cast<int>(std::ceil(want.xMax()) - std::floor(want.x)),
               static_cast<int>(std::ceil(want.yMax()) - std::floor(want.y))};
    // SDL is told only when the rect differs from the last one set, so a run of items with the
    // same clip costs one call.
    if (!clipOn_ || r.x != clip_.x || r.y != clip_.y || r.w != clip_.w || r.h != clip_.h) {
        SDL_RenderSetClipRect(renderer_, &r);
        clip_ = r;
        clipOn_ = true;
    }
}

void SdlRenderer::DrawQuad(const DrawItem& item, const Letterbox& box) {
    SDL_Texture* t = item.texture ? TextureFor(*item.texture) : white_.get();
    if (!t)
        return;
    float s = box.scale();
    Vector2 topLeft = box.DesignToWindow({item.dest.x, item.dest.yMax()});
    SDL_FRect dst{topLeft.x, topLeft.y, item.dest.width * s, item.dest.height * s};
    Modulate(t, item.color);
    int flip = (item.flipX ? SDL_FLIP_HORIZONTAL : 0) | (item.flipY ? SDL_FLIP_VERTICAL : 0);
    SDL_Rect src{static_cast<int>(item.source.x), static_cast<int>(item.source.y),
                 static_cast<int>(item.source.width), static_cast<int>(item.source.height)};
    // The white pixel has no source rect; null stretches the whole texture over the quad.
    const SDL_Rect* srcp = item.texture ? &src : nullptr;
    if (item.angle == 0 && flip == 0) {
        SDL_RenderCopyF(renderer_, t, srcp, &dst);
    } else {
        // SDL turns clockwise with y down; ours turn counter-clockwise with y up.
        SDL_FPoint centre{item.pivot.x * s, (item.dest.height - item.pivot.y) * s};
        SDL_RenderCopyExF(renderer_, t, srcp, &dst, -item.angle, &centre,
                          static_cast<SDL_RendererFlip>(flip));
    }
}

void SdlRenderer::DrawText(const DrawItem& item, const Letterbox& box) {
    // The cast relies on Draw sending only items of the Text kind here.
    const auto* text = static_cast<const Text*>(item.source_);
    float s = box.scale();
    // At least 1, because TextFor takes 0 to mean no wrapping.
    int wrap = text->wrap ? std::max(1, static_cast<int>(item.dest.width * s)) : 0;
    TextEntry* e = TextFor(*text, s, wrap);
    if (!e || !e->texture)
        return;
    Vector2 topLeft = box.DesignToWindow({item.dest.x, item.dest.yMax()});
    float boxW = item.dest.width * s, boxH = item.dest.height * s;
    float w = static_cast<float>(e->width), h = static_cast<float>(e->height);
    // The alignment counts along rows of three: 5 gives 5 % 3 = 2, so fx is 1 (right), and 5 / 3 =
    // 1 in whole numbers, so fy is 0.5 (middle).
    int a = static_cast<int>(text->alignment);
    float fx = (a % 3) * 0.5f;  // left, centre, right
    float fy = (a / 3) * 0.5f;  // upper, middle, lower
    // The factors share out the free space: a text 120 wide in a box of 200 starts 40 in when
    // centred. If the text is wider than the box, the space is negative and a centred text sticks
    // out equally on both sides.
    SDL_FRect dst{topLeft.x + (boxW - w) * fx, topLeft.y + (boxH - h) * fy, w, h};
    Modulate(e->texture.get(), item.color);
    SDL_RenderCopyF(renderer_, e->texture.get(), nullptr, &dst);
}

void SdlRenderer::Draw(const DrawList& list, const Letterbox& box, Color background) {
    SDL_RenderSetClipRect(renderer_, nullptr);
    // Forgets the remembered clip, so the first item sets its own even if it equals the last one
    // of the previous frame.
    clipOn_ = false;
    // The background is opaque: filled without blending, and in one pass when no bars show (a
    // software renderer pays for every pixel of every pass).
    Rect vp = box.viewport();
    // Half a pixel of slack keeps rounding in the viewport from counting as a bar: an edge at 0.3
    // does not, one at 40 does.
    bool bars = vp.x >= 0.5f || vp.y >= 0.5f ||
                vp.xMax() <= static_cast<float>(box.windowWidth) - 0.5f ||
                vp.yMax() <= static_cast<float>(box.windowHeight) - 0.5f;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    if (bars) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
    }
    SDL_SetRenderDrawColor(renderer_, Channel(background.r), Channel(background.g),
                           Channel(background.b), 255);
    if (bars) {
        SDL_FRect picture{vp.x, vp.y, vp.width, vp.height};
        SDL_RenderFillRectF(renderer_, &picture);
    } else {
        SDL_RenderClear(renderer_);
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    itemsDrawn_ = 0;
    for (const DrawItem& item : list.items()) {
        SetClip(item, box);
        if (item.kind == DrawKind::Text)
            DrawText(item, box);
        else
            DrawQuad(item, box);
        ++itemsDrawn_;
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    clipOn_ = false;
    // At 60 frames a second this is every five seconds, so the caches are not walked each frame.
    if (++frames_ % 300 == 0)
        Sweep();
}

void SdlRenderer::Sweep() {
    for (auto it = texts_.begin(); it != texts_.end();) {
        // The owner reads as empty once its label is destroyed; erasing the entry frees the
        // label's texture.
        if (!it->second.owner)
            it = texts_.erase(it);
        else
            ++it;
    }
    for (auto it = fonts_.begin(); it != fonts_.end();) {
        // A count of 1 means this entry holds the last share of the font.
        bool onlyUs = it->second.font.use_count() == 1 && it->second.font != defaultFont_;
        it = onlyUs ? fonts_.erase(it) : std::next(it);
    }
}

}  // namespace engine
