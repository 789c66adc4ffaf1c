// Drawing the draw list with WebGL 2 (through Emscripten's OpenGL ES 3 bindings).
#include "platform/web/WebRenderer.h"

#include "platform/engine/Log.h"
#include "platform/render/DrawList.h"
#include "platform/render/Texture.h"
#include "platform/ui/Text.h"
#include "platform/web/WebText.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {
namespace {

uint64_t g_nextToken = 1;
uint64_t g_liveToken = 0;  // the page has one canvas and one renderer at a time

void OnTextureReleased(const Texture::Native& native) {
    if (native.owner == g_liveToken && g_liveToken != 0) {
        GLuint t = static_cast<GLuint>(reinterpret_cast<uintptr_t>(native.handle));
        glDeleteTextures(1, &t);
    }
}

const char* kVertexShader = R"(#version 300 es
uniform vec2 u_window;
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
out vec2 v_uv;
out vec4 v_color;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = vec4(a_position.x / u_window.x * 2.0 - 1.0, 1.0 - a_position.y / u_window.y * 2.0, 0.0, 1.0);
}
)";

const char* kFragmentShader = R"(#version 300 es
precision mediump float;
uniform sampler2D u_texture;
in vec2 v_uv;
in vec4 v_color;
out vec4 fragColor;
void main() {
    fragColor = texture(u_texture, v_uv) * v_color;
}
)";

GLuint Compile(GLenum kind, const char* source, std::string& error) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("WebGL shader does not compile: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Colours go to the GPU as the desktop's renderer rounds them, eight bits a channel.
float Channel(float v) {
    return static_cast<float>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)) / 255.0f;
}

GLuint MakeTexture(int width, int height, const uint8_t* rgba) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
}

}  // namespace

WebRenderer::WebRenderer() : token_(g_nextToken++) {
    g_liveToken = token_;
    Texture::SetReleaseHook(&OnTextureReleased);
    GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader, error_);
    GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, kFragmentShader, error_) : 0;
    if (!vs || !fs)
        return;
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &linked);
    if (!linked) {
        error_ = "WebGL program does not link";
        glDeleteProgram(p);
        return;
    }
    program_ = p;
    viewportLocation_ = glGetUniformLocation(p, "u_window");
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, r)));
    // Solid quads are a white pixel stretched and tinted, so they rotate and clip like sprites.
    const uint8_t white[4] = {255, 255, 255, 255};
    white_ = MakeTexture(1, 1, white);
    batch_.reserve(6 * 1024);
}

WebRenderer::~WebRenderer() {
    for (auto& [text, e] : texts_) {
        if (e.texture)
            glDeleteTextures(1, &e.texture);
    }
    if (white_)
        glDeleteTextures(1, &white_);
    if (vbo_)
        glDeleteBuffers(1, &vbo_);
    if (vao_)
        glDeleteVertexArrays(1, &vao_);
    if (program_)
        glDeleteProgram(program_);
    if (g_liveToken == token_)
        g_liveToken = 0;
}

unsigned WebRenderer::TextureFor(const Texture& texture) {
    Texture::Native& native = texture.native();
    if (native.owner == token_)
        return static_cast<unsigned>(reinterpret_cast<uintptr_t>(native.handle));
    if (texture.width() <= 0 || texture.height() <= 0)
        return 0;
    GLuint t = MakeTexture(texture.width(), texture.height(), texture.pixels().data());
    native.owner = token_;
    native.handle = reinterpret_cast<void*>(static_cast<uintptr_t>(t));
    return t;
}

WebFontFace* WebRenderer::FaceFor(const std::shared_ptr<Font>& font) {
    auto it = faces_.find(font->id());
    if (it != faces_.end())
        return it->second.get();
    std::unique_ptr<WebFontFace> face = WebFontFace::Open(font);
    if (!face)
        Log::Error("Font {} cannot be opened: it is no TrueType or OpenType font", font->name());
    return faces_.emplace(font->id(), std::move(face)).first->second.get();
}

WebRenderer::TextEntry* WebRenderer::TextFor(const Text& text, float scale, int wrapWidth) {
    const std::shared_ptr<Font>& font = text.font ? text.font.shared() : defaultFont_;
    if (!font) {
        if (!fontWarned_)
            Log::Warning("A text label has no font and no default font is loaded");
        fontWarned_ = true;
        return nullptr;
    }
    // Rasterised at canvas pixels, so labels stay sharp at any size and pixel ratio.
    int px = std::max(1, static_cast<int>(std::lround(text.fontSize * scale)));
    TextEntry& e = texts_[&text];
    if (e.owner.get() == &text && e.text == text.text && e.fontId == font->id() &&
        e.pixelSize == px && e.wrapWidth == wrapWidth)
        return e.texture ? &e : nullptr;
    e.owner.Reset(const_cast<Text*>(&text));
    e.text = text.text;
    e.fontId = font->id();
    e.pixelSize = px;
    e.wrapWidth = wrapWidth;
    if (e.texture) {
        glDeleteTextures(1, &e.texture);
        e.texture = 0;
    }
    WebFontFace* face = FaceFor(font);
    if (!face || text.text.empty())
        return nullptr;
    if (!face->Render(text.text, px, wrapWidth, scratch_, e.width, e.height))
        return nullptr;
    e.texture = MakeTexture(e.width, e.height, scratch_.data());
    return &e;
}

void WebRenderer::Flush() {
    if (batch_.empty())
        return;
    glBindTexture(GL_TEXTURE_2D, batchTexture_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch_.size() * sizeof(Vertex)),
                 batch_.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch_.size()));
    batch_.clear();
}

void WebRenderer::Quad(const Vector2 c[4], const float uv[4], Color color, unsigned texture) {
    if (texture != batchTexture_) {
        Flush();
        batchTexture_ = texture;
    }
    const float r = Channel(color.r), g = Channel(color.g), b = Channel(color.b),
                a = Channel(color.a);
    // Corners: top left, top right, bottom right, bottom left; uv: u0, v0, u1, v1.
    const Vertex tl{c[0].x, c[0].y, uv[0], uv[1], r, g, b, a};
    const Vertex tr{c[1].x, c[1].y, uv[2], uv[1], r, g, b, a};
    const Vertex br{c[2].x, c[2].y, uv[2], uv[3], r, g, b, a};
    const Vertex bl{c[3].x, c[3].y, uv[0], uv[3], r, g, b, a};
    batch_.push_back(tl);
    batch_.push_back(tr);
    batch_.push_back(br);
    batch_.push_back(tl);
    batch_.push_back(br);
    batch_.push_back(bl);
}

void WebRenderer::FillRect(float x, float y, float w, float h, Color c) {
    const Vector2 corners[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    const float uv[4] = {0, 0, 1, 1};
    Quad(corners, uv, c, white_);
}

void WebRenderer::SetClip(const DrawItem& item, const Letterbox& box) {
    Rect vp = box.viewport();
    Rect want = vp;
    if (item.clipped) {
        Vector2 a = box.DesignToWindow({item.clip.x, item.clip.yMax()});
        float s = box.scale();
        want = Rect::Intersect(vp, {a.x, a.y, item.clip.width * s, item.clip.height * s});
    }
    int r[4] = {static_cast<int>(std::floor(want.x)), static_cast<int>(std::floor(want.y)),
                static_cast<int>(std::ceil(want.xMax()) - std::floor(want.x)),
                static_cast<int>(std::ceil(want.yMax()) - std::floor(want.y))};
    if (clipOn_ && std::equal(r, r + 4, clip_))
        return;
    Flush();
    // GL's scissor counts rows from the bottom.
    glScissor(r[0], windowHeight_ - (r[1] + r[3]), std::max(0, r[2]), std::max(0, r[3]));
    std::copy(r, r + 4, clip_);
    clipOn_ = true;
}

void WebRenderer::DrawQuad(const DrawItem& item, const Letterbox& box) {
    unsigned t = item.texture ? TextureFor(*item.texture) : white_;
    if (!t)
        return;
    const float s = box.scale();
    const Vector2 topLeft = box.DesignToWindow({item.dest.x, item.dest.yMax()});
    const float w = item.dest.width * s, h = item.dest.height * s;
    float uv[4] = {0, 0, 1, 1};
    if (item.texture) {
        const float tw = static_cast<float>(item.texture->width());
        const float th = static_cast<float>(item.texture->height());
        // Whole texture pixels, as the desktop's renderer takes its source rectangle.
        const float sx = std::trunc(item.source.x), sy = std::trunc(item.source.y);
        const float sw = std::trunc(item.source.width), sh = std::trunc(item.source.height);
        uv[0] = sx / tw;
        uv[1] = sy / th;
        uv[2] = (sx + sw) / tw;
        uv[3] = (sy + sh) / th;
    }
    if (item.flipX)
        std::swap(uv[0], uv[2]);
    if (item.flipY)
        std::swap(uv[1], uv[3]);
    Vector2 c[4] = {{topLeft.x, topLeft.y},
                    {topLeft.x + w, topLeft.y},
                    {topLeft.x + w, topLeft.y + h},
                    {topLeft.x, topLeft.y + h}};
    if (item.angle != 0) {
        // Turned counter-clockwise on screen about the pivot (from the lower-left corner, y up).
        const Vector2 p{topLeft.x + item.pivot.x * s, topLeft.y + (item.dest.height - item.pivot.y) * s};
        const float rad = item.angle * std::numbers::pi_v<float> / 180.0f;
        const float cs = std::cos(rad), sn = std::sin(rad);
        for (Vector2& v : c) {
            const float dx = v.x - p.x, dy = v.y - p.y;
            v = {p.x + dx * cs + dy * sn, p.y - dx * sn + dy * cs};
        }
    }
    Quad(c, uv, item.color, t);
}

void WebRenderer::DrawText(const DrawItem& item, const Letterbox& box) {
    const auto* text = static_cast<const Text*>(item.source_);
    const float s = box.scale();
    const int wrap = text->wrap ? std::max(1, static_cast<int>(item.dest.width * s)) : 0;
    TextEntry* e = TextFor(*text, s, wrap);
    if (!e)
        return;
    const Vector2 topLeft = box.DesignToWindow({item.dest.x, item.dest.yMax()});
    const float boxW = item.dest.width * s, boxH = item.dest.height * s;
    const float w = static_cast<float>(e->width), h = static_cast<float>(e->height);
    const int a = static_cast<int>(text->alignment);
    const float fx = static_cast<float>(a % 3) * 0.5f;  // left, centre, right
    const float fy = static_cast<float>(a / 3) * 0.5f;  // upper, middle, lower
    const float x = topLeft.x + (boxW - w) * fx, y = topLeft.y + (boxH - h) * fy;
    const Vector2 c[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    const float uv[4] = {0, 0, 1, 1};
    Quad(c, uv, item.color, e->texture);
}

void WebRenderer::Draw(const DrawList& list, const Letterbox& box, Color background) {
    if (!ok())
        return;
    windowWidth_ = box.windowWidth;
    windowHeight_ = box.windowHeight;
    glViewport(0, 0, windowWidth_, windowHeight_);
    glDisable(GL_SCISSOR_TEST);
    const Rect vp = box.viewport();
    const bool bars = vp.x >= 0.5f || vp.y >= 0.5f ||
                      vp.xMax() <= static_cast<float>(box.windowWidth) - 0.5f ||
                      vp.yMax() <= static_cast<float>(box.windowHeight) - 0.5f;
    if (bars)
        glClearColor(0, 0, 0, 1);
    else
        glClearColor(Channel(background.r), Channel(background.g), Channel(background.b), 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program_);
    glUniform2f(viewportLocation_, static_cast<float>(windowWidth_),
                static_cast<float>(windowHeight_));
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glActiveTexture(GL_TEXTURE0);
    if (bars) {
        glDisable(GL_BLEND);
        FillRect(vp.x, vp.y, vp.width, vp.height, {background.r, background.g, background.b, 1});
        Flush();
    }
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_SCISSOR_TEST);
    clipOn_ = false;
    itemsDrawn_ = 0;
    for (const DrawItem& item : list.items()) {
        SetClip(item, box);
        if (item.kind == DrawKind::Text)
            DrawText(item, box);
        else
            DrawQuad(item, box);
        ++itemsDrawn_;
    }
    Flush();
    glDisable(GL_SCISSOR_TEST);
    clipOn_ = false;
    if (++frames_ % 300 == 0)
        Sweep();
}

void WebRenderer::Sweep() {
    for (auto it = texts_.begin(); it != texts_.end();) {
        if (!it->second.owner) {
            if (it->second.texture)
                glDeleteTextures(1, &it->second.texture);
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace engine
