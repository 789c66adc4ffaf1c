// The browser app: canvas, WebGL context, animation frame, drawing hook.
#include "platform/web/WebApp.h"

#include "platform/engine/Engine.h"
#include "platform/engine/HostNotice.h"
#include "platform/engine/HostedGame.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/render/Camera.h"
#include "platform/ui/Font.h"
#include "platform/ui/PauseAction.h"
#include "platform/ui/UiSystem.h"
#include "platform/web/WebAssets.h"

#include <emscripten.h>
#include <emscripten/html5.h>
#include <emscripten/stack.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

// The page's hooks (platform/web/page/game-page.js).
EM_JS(void, game_web_first_frame, (const char* scene), {
    if (Module.onGameFirstFrame)
        Module.onGameFirstFrame(UTF8ToString(scene));
});
// Once the call that started the loop has been left (the microtask runs before any other event),
// every later entry into the module runs its stack below `low`.
EM_JS(void, game_web_keep_stack_above, (uintptr_t low), {
    Promise.resolve().then(function() { stackRestore(low); });
});
EM_JS(void, game_web_data_changed, (), {
    if (Module.gameDataChanged)
        Module.gameDataChanged();
});
EM_JS(void, game_web_game_over, (int status), {
    if (Module.onGameOver)
        Module.onGameOver(status);
});
// The phone's safe-area insets in CSS pixels (left, right, top, bottom), as the page reads them
// from its CSS; zeros where the page has none.
EM_JS(void, game_web_safe_area, (double* out), {
    var insets = Module.gameSafeArea ? Module.gameSafeArea() : null;
    for (var i = 0; i < 4; ++i)
        HEAPF64[(out >> 3) + i] = insets ? Math.max(0, +insets[i] || 0) : 0;
});
// What the game made of the page's orientation and insets, for the page's console.
EM_JS(void, game_web_told_portrait, (int portrait, double width, double height), {
    console.info("page: the canvas is " + width + "x" + height + " CSS pixels: " +
                 (portrait ? "held upright, the game waits until it is turned"
                           : "sideways, the game goes on"));
});
EM_JS(void, game_web_told_safe_area, (float left, float right, float top, float bottom), {
    console.info("page: safe area insets " + [left, right, top, bottom].join(",") +
                 " (design pixels: left, right, top, bottom)");
});
// The line the page has for the player on the menu (a new version installed), or null.
EM_JS(char*, game_web_take_notice, (), {
    var line = Module.gameNotice;
    Module.gameNotice = "";
    if (!line)
        return 0;
    var size = lengthBytesUTF8(line) + 1;
    var text = _malloc(size);
    stringToUTF8(line, text, size);
    return text;
});
// The page going away (closed, reloaded, or put in the back-forward cache): pagehide is the last
// event a phone's browser reliably sends.
EM_JS(void, game_web_listen_page_hide, (), {
    window.addEventListener("pagehide", function() { Module._GameWebPageHide(); });
});

namespace engine {
namespace {

// The game the page runs (WebApp::Host): it owns the app, which is gone once the game shut down,
// so what the page's callbacks need lives here, for the page's life.
struct PageHost {
    HostedGame* game = nullptr;
    double lastNowMs = -1;
    bool paused = false;
    bool over = false;
    // Why the game is paused: the tab hidden, the phone held upright (see PauseReason).
    unsigned reasons = 0;
    bool portrait = false;
    std::string canvas = "#canvas";
};
PageHost g_host;

bool Hosting() {
    return g_host.game && !g_host.over;
}

void PauseHosted(bool paused) {
    if (!Hosting() || g_host.paused == paused)
        return;
    g_host.paused = paused;
    if (paused) {
        g_host.game->Pause();
    } else {
        g_host.game->Resume();
        // The time in the background is no frame's time.
        g_host.lastNowMs = -1;
    }
}

enum PauseReason : unsigned { kHidden = 1, kPortrait = 2 };

void PauseHostedFor(PauseReason reason, bool on) {
    g_host.reasons = on ? (g_host.reasons | reason) : (g_host.reasons & ~unsigned{reason});
    PauseHosted(g_host.reasons != 0);
}

// A canvas taller than wide is a phone held upright: the page shows its "turn your phone" screen
// over it and the game pauses until it is turned back (the song then waits on its pause panel).
void FollowOrientation() {
    double w = 0, h = 0;
    emscripten_get_element_css_size(g_host.canvas.c_str(), &w, &h);
    const bool portrait = w > 0 && h >= w;
    if (portrait == g_host.portrait)
        return;
    g_host.portrait = portrait;
    Log::Info("The canvas is {}x{} CSS pixels: {}", w, h,
              portrait ? "held upright, the game waits" : "sideways, the game goes on");
    game_web_told_portrait(portrait, w, h);
    PauseHostedFor(kPortrait, portrait);
}

void HostTick(void*) {
    FollowOrientation();
    const double now = emscripten_get_now();
    const double dt = g_host.lastNowMs < 0 ? 1.0 / 60.0 : (now - g_host.lastNowMs) / 1000.0;
    g_host.lastNowMs = now;
    if (g_host.game->Frame(dt))
        return;
    emscripten_cancel_main_loop();
    g_host.over = true;
    const int status = g_host.game->Shutdown();
    Log::Info("The game is over (status {})", status);
    // What the shutdown saved goes on to IndexedDB.
    game_web_data_changed();
    game_web_game_over(status);
}

EM_BOOL OnVisibilityChange(int, const EmscriptenVisibilityChangeEvent* e, void* user) {
    static_cast<WebApp*>(user)->OnVisibility(e->hidden != 0);
    return EM_FALSE;
}

}  // namespace

WebApp::WebApp(Engine& engine, WebAppOptions options)
    : engine_(engine), options_(std::move(options)), input_(engine) {
    createdMs_ = emscripten_get_now();
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_FALSE;
    attributes.stencil = EM_FALSE;
    attributes.antialias = EM_FALSE;
    attributes.premultipliedAlpha = EM_FALSE;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context =
        emscripten_webgl_create_context(options_.canvas.c_str(), &attributes);
    if (context <= 0) {
        error_ = "This browser cannot draw the game: it has no WebGL 2";
        return;
    }
    context_ = static_cast<int>(context);
    emscripten_webgl_make_context_current(context);
    renderer_ = std::make_unique<WebRenderer>();
    if (!renderer_->ok()) {
        error_ = renderer_->error();
        return;
    }
    Screen::SetDesignSize(options_.designWidth, options_.designHeight);
    Screen::SetSafeAreaInsets(options_.safeArea);
    if (char* notice = game_web_take_notice()) {
        Log::Info("The page says: {}", notice);
        HostNotice::Post(notice);
        free(notice);
    }
    WebAssets::RegisterLoaders();
    std::shared_ptr<Font> font;
    if (!options_.defaultFont.empty())
        font = Resources::Load<Font>(options_.defaultFont);
    for (size_t i = 0; !font && i < options_.fallbackFontFiles.size(); ++i)
        font = Font::FromFile(options_.fallbackFontFiles[i]);
    if (font)
        renderer_->SetDefaultFont(font);
    UpdateCanvas();
    input_.Listen(options_.canvas.c_str());
    emscripten_set_visibilitychange_callback(this, EM_FALSE, OnVisibilityChange);
    UiSystem::Install(engine_);
    drawHook_ = engine_.AddFrameHook(FramePhase::Draw, [this] { DrawFrame(); });
    eventHook_ = engine_.AddFrameHook(FramePhase::Events, [this] {
        if (input_.pauseRequested) {
            input_.pauseRequested = false;
            PauseAction::Trigger(engine_);
        }
    });
    Log::Info("Canvas {}x{} CSS pixels at a pixel ratio of {}, WebGL 2", cssWidth_, cssHeight_,
              ratio_);
}

WebApp::~WebApp() {
    if (drawHook_)
        engine_.RemoveFrameHook(drawHook_);
    if (eventHook_)
        engine_.RemoveFrameHook(eventHook_);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, nullptr);
    engine_.input().SetRaycaster({});
    renderer_.reset();
    if (context_ > 0)
        emscripten_webgl_destroy_context(static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(context_));
}

void WebApp::UpdateCanvas() {
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size(options_.canvas.c_str(), &cssW, &cssH);
    const double ratio = emscripten_get_device_pixel_ratio();
    if (cssW == cssWidth_ && cssH == cssHeight_ && ratio == ratio_)
        return;
    cssWidth_ = cssW;
    cssHeight_ = cssH;
    ratio_ = ratio;
    const int w = std::max(1, static_cast<int>(std::lround(cssW * ratio)));
    const int h = std::max(1, static_cast<int>(std::lround(cssH * ratio)));
    emscripten_set_canvas_element_size(options_.canvas.c_str(), w, h);
    int designWidth = options_.designWidth;
    if (options_.fillWindow) {
        designWidth = static_cast<int>(static_cast<double>(options_.designHeight) * w / h + 0.5);
        Screen::SetDesignSize(designWidth, options_.designHeight);
    }
    box_ = {designWidth, options_.designHeight, w, h};
    // Events come in CSS pixels, which differ from canvas pixels on high-density screens.
    input_.SetLetterbox({designWidth, options_.designHeight,
                         std::max(1, static_cast<int>(std::lround(cssW))),
                         std::max(1, static_cast<int>(std::lround(cssH)))});
}

void WebApp::FollowSafeArea() {
    double css[4] = {0, 0, 0, 0};  // left, right, top, bottom
    game_web_safe_area(css);
    // CSS pixels to design pixels; the part of an inset over a letterbox bar is clear already.
    const Letterbox box{Screen::width(), Screen::height(),
                        std::max(1, static_cast<int>(std::lround(cssWidth_))),
                        std::max(1, static_cast<int>(std::lround(cssHeight_)))};
    const float scale = box.scale();
    const Rect picture = box.viewport();
    const float bars[4] = {picture.x, static_cast<float>(box.windowWidth) - picture.xMax(),
                           picture.y, static_cast<float>(box.windowHeight) - picture.yMax()};
    float design[4];
    for (int i = 0; i < 4; ++i)
        design[i] = std::max(0.0f, static_cast<float>(css[i]) - bars[i]) / scale;
    // The page's insets and the simulated ones (--safe-area), whichever is wider at each edge.
    const Screen::Insets& given = options_.safeArea;
    const Screen::Insets insets{
        std::max(given.left, std::round(design[0])), std::max(given.right, std::round(design[1])),
        std::max(given.top, std::round(design[2])), std::max(given.bottom, std::round(design[3]))};
    if (insets == Screen::safeAreaInsets())
        return;
    Screen::SetSafeAreaInsets(insets);
    Log::Info("Safe area insets {},{},{},{} (design pixels; the page's {},{},{},{} CSS pixels)",
              insets.left, insets.right, insets.top, insets.bottom, css[0], css[1], css[2], css[3]);
    game_web_told_safe_area(insets.left, insets.right, insets.top, insets.bottom);
}

void WebApp::DrawFrame() {
    if (!drawing_ || !ok())
        return;
    const Camera* camera = Camera::MainOf(engine_);
    list_.Clear();
    list_.CollectWorld(engine_, camera);
    UiSystem::Collect(engine_, list_);
    list_.Sort();
    renderer_->Draw(list_, box_, camera ? camera->backgroundColor : Color::black());
    if (!presentedOnce_) {
        presentedOnce_ = true;
        Log::Info("First frame drawn (scene {}), {:.0f} ms after the page's app was made",
                  engine_.activeSceneName(), emscripten_get_now() - createdMs_);
        game_web_first_frame(engine_.activeSceneName().c_str());
    }
}

void WebApp::PersistData() {
    game_web_data_changed();
}

void WebApp::RunFrame(double realDelta) {
    if (!ok())
        return;
    UpdateCanvas();
    FollowSafeArea();
    input_.Deliver(engine_.time().realtime + realDelta, emscripten_get_now());
    engine_.Frame(realDelta);
    // What the frame saved into the data folder goes on to IndexedDB (only changed files are
    // copied), a few times a second.
    const double now = emscripten_get_now();
    if (now - lastPersistMs_ >= 250) {
        lastPersistMs_ = now;
        PersistData();
    }
}

void WebApp::Tick(void* self) {
    auto* app = static_cast<WebApp*>(self);
    const double now = emscripten_get_now();
    const double dt = app->lastNowMs_ < 0 ? 1.0 / 60.0 : (now - app->lastNowMs_) / 1000.0;
    app->lastNowMs_ = now;
    app->RunFrame(dt);
    if (app->quit_)
        emscripten_cancel_main_loop();
}

void WebApp::Run() {
    // The caller's locals (the engine, this app, what the game's host keeps) must outlive the
    // call, which the browser's loop leaves by unwinding: the module's stack is set below them,
    // so that nothing called later from the page (frames, events, sound, sockets) writes over
    // them. A margin keeps this call's own frame out of the way too.
    constexpr uintptr_t kMargin = 4096;
    game_web_keep_stack_above(emscripten_stack_get_current() - kMargin);
    // 0 frames a second: the browser's animation frame paces the loop.
    emscripten_set_main_loop_arg(&WebApp::Tick, this, 0, EM_TRUE);
}

void WebApp::Quit() {
    quit_ = true;
}

void WebApp::RequestCapture(std::filesystem::path pngFile) {
    Log::Warning("Screenshots of the page are the browser's to take; {} is not written",
                 pngFile.string());
}

void WebApp::Host(HostedGame& game) {
    g_host = {};
    g_host.game = &game;
    g_host.canvas = options_.canvas;
    game_web_listen_page_hide();
    constexpr uintptr_t kMargin = 4096;
    // As in Run: the host's locals (the game, which owns this app) stay below the page's stack.
    game_web_keep_stack_above(emscripten_stack_get_current() - kMargin);
    emscripten_set_main_loop_arg(&HostTick, nullptr, 0, EM_TRUE);
}

void WebApp::OnVisibility(bool hidden) {
    // A tab in the background is an app in the background: what must survive is saved now, as
    // the tab may be closed without another word.
    if (hidden)
        input_.ReleaseAll();
    if (Hosting())
        PauseHostedFor(kHidden, hidden);
    else
        engine_.SetApplicationPaused(hidden);
    if (hidden)
        PersistData();
    if (!hidden)
        lastNowMs_ = -1;
}

}  // namespace engine

// The page is going away: the game pauses (its pause hook saves the store) and the data folder
// goes on to IndexedDB after the save. A page put in the back-forward cache comes back through
// the tab shown, which resumes it.
extern "C" __attribute__((used)) void GameWebPageHide() {
    engine::PauseHosted(true);
    game_web_data_changed();
}
