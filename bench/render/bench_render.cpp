// Frame pacing of sprite drawing: 2,000 sprites in 50 sorting orders drawn offscreen through the
// engine (collect, sort, draw through the SDL backend) beside a plain SDL loop drawing the same
// textures into the same rectangles (SDL_RenderCopyExF), in the same run; CPU time per frame, their
// ratio, and the engine path's heap allocations per frame.
#include "platform/engine/Engine.h"
#include "platform/render/Camera.h"
#include "platform/render/SortingGroup.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/Texture.h"
#include "platform/sdl/SdlApp.h"
#include "platform/ui/UiSystem.h"

#include <SDL.h>

#include "common/AllocationCounter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace engine;

constexpr int kSprites = 2000;
constexpr int kOrders = 50;
constexpr int kTextures = 8;
constexpr int kFramesPerRound = 30;
constexpr int kRounds = 5;
constexpr double kTarget = 1.3;

// Main-thread CPU time: the software renderer rasterises on this thread, and a busy machine's
// other processes do not count against either path.
double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A round ball with a soft edge, so blending does real work on every pixel of the quad.
std::shared_ptr<Texture> BallTexture(int index, int size) {
    std::vector<uint8_t> px(static_cast<size_t>(size * size) * 4);
    float r = static_cast<float>(size) * 0.5f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float dx = static_cast<float>(x) + 0.5f - r, dy = static_cast<float>(y) + 0.5f - r;
            float d = std::min(1.0f, std::max(0.0f, r - std::sqrt(dx * dx + dy * dy)));
            uint8_t* p = &px[static_cast<size_t>(y * size + x) * 4];
            p[0] = static_cast<uint8_t>(60 + 25 * index);
            p[1] = static_cast<uint8_t>(200 - 20 * index);
            p[2] = 220;
            p[3] = static_cast<uint8_t>(255 * d);
        }
    }
    return std::make_shared<Texture>(size, size, std::move(px), "ball" + std::to_string(index));
}

// What the plain loop draws: resolved once, as a hand-written game would keep its sprites.
struct PlainSprite {
    SDL_Texture* texture;
    SDL_Rect source;
    SDL_FRect dest;
    Uint8 r, g, b, a;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    // Offscreen unless the caller chose another driver; the driver's default renderer.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Engine engine;
    SdlAppOptions options;
    options.hidden = true;
    options.vsync = false;
    options.defaultFont.clear();
    SdlApp app(engine, options);
    if (!app.ok()) {
        std::fprintf(stderr, "bench_render: %s\n", app.error().c_str());
        return 1;
    }
    engine.CreateObject("Camera")->AddComponent<Camera>();

    std::vector<std::shared_ptr<Sprite>> sprites;
    for (int i = 0; i < kTextures; ++i)
        sprites.push_back(Sprite::Create(BallTexture(i, 64), {0.5f, 0.5f}, 100));

    // A scrambled creation order, so sorting has real work; a quarter are note-like pairs under
    // sorting groups (head and trail), the rest lone renderers.
    uint32_t rng = 12345;
    auto next = [&rng] {
        rng ^= rng << 13;
        rng ^= rng >> 17;
        rng ^= rng << 5;
        return rng;
    };
    int made = 0;
    while (made < kSprites) {
        int order = static_cast<int>(next() % kOrders);
        float x = static_cast<float>(next() % 1200) / 100.0f - 6.0f;
        float y = static_cast<float>(next() % 900) / 100.0f - 4.5f;
        Color tint{0.6f + 0.4f * static_cast<float>(next() % 100) / 100.0f, 1, 1, 0.9f};
        if (made % 4 == 0 && made + 2 <= kSprites) {
            GameObject* note = engine.CreateObject("Note");
            note->transform()->SetPosition({x, y, 0});
            note->AddComponent<SortingGroup>()->sortingOrder = order;
            for (int part = 0; part < 2; ++part) {
                GameObject* o = part == 0 ? note : engine.CreateObject("Trail", note->transform());
                o->transform()->SetLocalPosition({0, part * 0.3f, 0});
                auto* r = o->AddComponent<SpriteRenderer>();
                r->sprite = sprites[next() % kTextures];
                r->sortingOrder = -part;
                r->color = tint;
                r->drawMode = SpriteDrawMode::Sized;
                r->size = {0.55f, 0.55f};
            }
            made += 2;
        } else {
            GameObject* o = engine.CreateObject("Sprite");
            o->transform()->SetPosition({x, y, 0});
            auto* r = o->AddComponent<SpriteRenderer>();
            r->sprite = sprites[next() % kTextures];
            r->sortingOrder = order;
            r->color = tint;
            r->drawMode = SpriteDrawMode::Sized;
            r->size = {0.55f, 0.55f};
            ++made;
        }
    }

    // Warm up: uploads the textures, wakes the objects, grows the draw list to its size.
    for (int i = 0; i < 3; ++i)
        app.RunFrame(1.0 / 60.0);
    SDL_Renderer* sdl = app.renderer().sdl();
    std::vector<PlainSprite> plain;
    for (const DrawItem& item : app.drawList().items()) {
        const Letterbox& box = app.letterbox();
        Vector2 topLeft = box.DesignToWindow({item.dest.x, item.dest.yMax()});
        auto ch = [](float v) {
            return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f);
        };
        plain.push_back(PlainSprite{
            static_cast<SDL_Texture*>(item.texture->native().handle),
            {static_cast<int>(item.source.x), static_cast<int>(item.source.y),
             static_cast<int>(item.source.width), static_cast<int>(item.source.height)},
            {topLeft.x, topLeft.y, item.dest.width * box.scale(), item.dest.height * box.scale()},
            ch(item.color.r),
            ch(item.color.g),
            ch(item.color.b),
            ch(item.color.a)});
    }
    if (plain.size() != static_cast<size_t>(kSprites)) {
        std::fprintf(stderr, "bench_render: %zu of %d sprites on screen\n", plain.size(), kSprites);
        return 1;
    }

    auto enginePath = [&] {
        app.DrawFrame();
        SDL_RenderFlush(sdl);  // the software renderer rasterises its queue here
    };
    auto plainPath = [&] {
        SDL_SetRenderDrawColor(sdl, 20, 20, 30, 255);
        SDL_RenderClear(sdl);
        for (const PlainSprite& s : plain) {
            SDL_SetTextureColorMod(s.texture, s.r, s.g, s.b);
            SDL_SetTextureAlphaMod(s.texture, s.a);
            SDL_RenderCopyExF(sdl, s.texture, &s.source, &s.dest, 0, nullptr, SDL_FLIP_NONE);
        }
        SDL_RenderFlush(sdl);
    };

    // The backend-free part alone, to tell our bookkeeping from the rasteriser's work.
    DrawList list;
    const Camera* camera = Camera::MainOf(engine);
    auto collectAndSort = [&] {
        list.Clear();
        list.CollectWorld(engine, camera);
        UiSystem::Collect(engine, list);
        list.Sort();
    };

    // Rounds alternate between the paths so a slow spell of the machine hits both alike.
    std::vector<double> ours, theirs, bookkeeping;
    long long allocations = 0;
    for (int round = 0; round < kRounds; ++round) {
        double t0 = ThreadSeconds();
        {
            bench::AllocationScope scope;
            for (int f = 0; f < kFramesPerRound; ++f)
                enginePath();
            allocations += scope.count();
        }
        double t1 = ThreadSeconds();
        for (int f = 0; f < kFramesPerRound; ++f)
            plainPath();
        double t2 = ThreadSeconds();
        SDL_RenderPresent(sdl);
        for (int f = 0; f < kFramesPerRound; ++f)
            collectAndSort();
        bookkeeping.push_back((ThreadSeconds() - t2) / kFramesPerRound);
        ours.push_back((t1 - t0) / kFramesPerRound);
        theirs.push_back((t2 - t1) / kFramesPerRound);
    }
    double a = Median(ours) * 1e3, b = Median(theirs) * 1e3;
    double ratio = a / b;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(sdl, &info);
    std::printf("%d sprites in %d sorting orders, %s renderer, median of %d rounds of %d frames\n",
                kSprites, kOrders, info.name ? info.name : "?", kRounds, kFramesPerRound);
    std::printf("  engine (collect + sort + draw)  %8.3f ms CPU per frame\n", a);
    std::printf("    of which collect + sort       %8.3f ms CPU per frame\n",
                Median(bookkeeping) * 1e3);
    std::printf("  plain SDL loop                  %8.3f ms CPU per frame\n", b);
    std::printf("  ratio                           %8.3f x (target <= %.1f x: %s)\n", ratio,
                kTarget, ratio <= kTarget ? "met" : "missed");
    std::printf("  engine heap allocations         %8.3f per frame\n",
                static_cast<double>(allocations) / (kRounds * kFramesPerRound));
    return 0;
}
