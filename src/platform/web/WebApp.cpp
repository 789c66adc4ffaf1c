// The browser app: canvas, WebGL context, animation frame, drawing hook.
#include "platform/web/WebApp.h"

#include "platform/engine/AllocationCount.h"
#include "platform/engine/ContentOnDemand.h"
#include "platform/engine/DataFolderCopy.h"
#include "platform/engine/Engine.h"
#include "platform/engine/HostNotice.h"
#include "platform/engine/HostedGame.h"
#include "platform/engine/Log.h"
#include "platform/engine/PreferenceStore.h"
#include "platform/engine/Resources.h"
#include "platform/render/Camera.h"
#include "platform/render/IdleDrawing.h"
#include "platform/ui/Font.h"
#include "platform/ui/PauseAction.h"
#include "platform/ui/UiSystem.h"
#include "platform/web/WebAssets.h"

#include <emscripten.h>
#include <emscripten/html5.h>
#include <emscripten/stack.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

// The page's hooks (platform/web/page/game-page.js).
EM_JS(void, game_web_first_frame, (const char* scene), {
    if (Module.onGameFirstFrame)
        Module.onGameFirstFrame(UTF8ToString(scene));
});
EM_JS(void, game_web_scene, (const char* scene), {
    if (Module.onGameScene)
        Module.onGameScene(UTF8ToString(scene));
});
// Once the call that started the loop has been left (the microtask runs before any other event),
// every later entry into the module runs its stack below `low`.
EM_JS(void, game_web_keep_stack_above, (uintptr_t low),
      { Promise.resolve().then(function() { stackRestore(low); }); });
// Copy `number` of the data folder to IndexedDB; the page calls GameWebDataCopied when it is
// done (number 0: a copy no write asked for, whose end nobody waits on).
EM_JS(void, game_web_copy_data, (int number), {
    if (Module.gameCopyData)
        Module.gameCopyData(number);
});
// Whether this tab holds the data folder's lock (the page asks navigator.locks before the game
// starts; a browser without Web Locks has one page per data folder at most as far as it can tell).
EM_JS(int, game_web_data_lock_held, (), {
    return Module.gameDataLockHeld === false ? 0 : 1;
});
// Why the page's last copy failed, into `out`.
EM_JS(void, game_web_copy_error, (char* out, int capacity),
      { stringToUTF8(String(Module.gameDataCopyError || "unknown error"), out, capacity); });
// What the page does when it goes to the background and comes back: sound stopped and started
// again, the wake lock let go (the browser drops it too) and taken again in a song.
EM_JS(void, game_web_background, (int hidden), {
    if (Module.onGameBackground)
        Module.onGameBackground(hidden != 0);
});
EM_JS(void, game_web_frame_captured, (const char* file), {
    if (Module.onGameCapture)
        Module.onGameCapture(UTF8ToString(file));
});
// The page's loop at rest for `ms` (the module paused it): woken by the timer or by the first
// touch, key, wheel, mouse move, resize, focus or visibility change, whichever comes first.
EM_JS(void, game_web_rest, (double ms), {
    if (!Module.gameWake) {
        Module.gameWake = function() {
            if (!Module.gameRest)
                return;
            clearTimeout(Module.gameRest);
            Module.gameRest = 0;
            Module._GameWebWake();
        };
        for (const type of ["pointerdown", "pointermove", "touchstart", "keydown", "wheel", "resize", "focus"])
            window.addEventListener(type, Module.gameWake, {capture : true, passive : true});
        document.addEventListener("visibilitychange", Module.gameWake);
    }
    Module.gameRest = setTimeout(Module.gameWake, ms);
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

// The first frame ran (drawn, or stepped unseen in an offscreen run): the page's fetches held
// back for it may start.
EM_JS(void, game_web_first_frame_ran, (), {
    if (Module.gameContent && Module.gameContent.firstFrameRan)
        Module.gameContent.firstFrameRan();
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
    // An offscreen run (fixed steps, one saved frame): as many frames an animation frame as fit
    // in kCatchUpMs, as the desktop's hidden window runs them unpaced.
    bool catchUp = false;
    // The loop paused for an idle scene's rest (only that pause is this host's to end).
    bool resting = false;
    // Why the game is paused: the tab hidden, the phone held upright (see PauseReason).
    unsigned reasons = 0;
    bool portrait = false;
    std::string canvas = "#canvas";
    // The tab is hidden: no frame runs, not even at the end of an idle scene's rest.
    bool hidden = false;
    // The exit status of a game that is over, told to the page once its last save reached
    // IndexedDB; -1 once told.
    int overStatus = -1;
};
PageHost g_host;
constexpr double kCatchUpMs = 12;
// An idle scene's rest between drawings (see HostTick): only rests this long stop the animation
// frames, which come back this much before the drawing is due.
constexpr double kMinRestMs = 30;
constexpr double kWakeEarlyMs = 12;

// The host's own figures of its last frames, for the page and its benchmarks to read
// (GameWebStats*): the game's work in each animation frame (the module's time, not the
// browser's drawing), the time since the one before, its heap allocations, and the frames drawn.
struct FrameStats {
    static constexpr int kFrames = 8192;
    std::array<float, kFrames> workMs{};
    std::array<float, kFrames> intervalMs{};
    std::array<int, kFrames> allocations{};
    int64_t recorded = 0;  // since the last reset
    int64_t drawn = 0;
    double lastStartMs = -1;
};
FrameStats g_stats;

void RecordFrame(double startMs, double endMs, long long allocations, bool drew) {
    const auto at = static_cast<size_t>(g_stats.recorded % FrameStats::kFrames);
    g_stats.allocations[at] = static_cast<int>(std::min<long long>(allocations, 1 << 30));
    g_stats.workMs[at] = static_cast<float>(endMs - startMs);
    g_stats.intervalMs[at] =
        g_stats.lastStartMs < 0 ? 0.0f : static_cast<float>(startMs - g_stats.lastStartMs);
    g_stats.lastStartMs = startMs;
    ++g_stats.recorded;
    g_stats.drawn += drew;
}

// The frame stats' `i`th kept frame, oldest first.
size_t StatsSlot(int i) {
    const int64_t kept = std::min<int64_t>(g_stats.recorded, FrameStats::kFrames);
    const int64_t first = g_stats.recorded - kept;
    return static_cast<size_t>((first + std::clamp<int64_t>(i, 0, kept - 1)) % FrameStats::kFrames);
}

// The app the page's calls reach (the back button), while there is one.
WebApp* g_app = nullptr;
// Frames run since the page started (a test counts them while the page is hidden).
uint64_t g_frames = 0;

// The data folder's copies to IndexedDB.
class IndexedDbCopy final : public DataFolderCopy {
  public:
    std::string_view where() const override { return "IndexedDB"; }
    bool heldElsewhere() const override { return game_web_data_lock_held() == 0; }
};
IndexedDbCopy g_dataCopy;
// In place before the game writes anything.
[[maybe_unused]] const bool g_dataCopySet = (SetDataFolderCopy(&g_dataCopy), true);

// Starts the copy that the writes since the last one asked for, if any (the page runs one at a
// time and merges the rest into the next).
void StartDataCopy() {
    if (const uint64_t number = g_dataCopy.StartDue())
        game_web_copy_data(static_cast<int>(number));
}

// The game is over and its saves are in IndexedDB (or failed): the status goes to the page, a
// run whose progress did not reach IndexedDB being a failed run, as on the desktop.
void TellGameOver() {
    if (g_host.overStatus < 0 || g_dataCopy.busy())
        return;
    int status = std::exchange(g_host.overStatus, -1);
    if (status == 0 && PreferenceStore::LastSave() == PreferenceStore::SaveState::Failed) {
        std::fprintf(stderr, "game: the progress of this run was not saved: %s\n",
                     PreferenceStore::SaveProblem().c_str());
        status = 1;
    }
    Log::Info("The game is over (status {})", status);
    game_web_game_over(status);
}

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

void HostTick(void* app) {
    FollowOrientation();
    if (!g_host.catchUp && static_cast<const WebApp*>(app)->IdleRestMs() > 0)
        return;
    const double now = emscripten_get_now();
    const long long allocated = AllocationCount();
    const double dt = g_host.lastNowMs < 0 ? 1.0 / 60.0 : (now - g_host.lastNowMs) / 1000.0;
    g_host.lastNowMs = now;
    ++g_frames;
    bool running = g_host.game->Frame(dt);
    // The app is gone once the game is over (its shutdown destroys it).
    bool drew = running && static_cast<const WebApp*>(app)->drewThisFrame();
    // Files on their way come in real time: until they are here, one step an animation frame.
    while (running && g_host.catchUp && !ContentOnDemand::Current().AnyFetching() &&
           emscripten_get_now() - now < kCatchUpMs) {
        running = g_host.game->Frame(1.0 / 60.0);
        drew = drew || (running && static_cast<const WebApp*>(app)->drewThisFrame());
    }
    // What the frames saved into the data folder goes on to IndexedDB.
    StartDataCopy();
    RecordFrame(now, emscripten_get_now(), AllocationCount() - allocated, drew);
    if (running && !g_host.catchUp) {
        // An idle scene just drawn rests until its next drawing: the browser's animation frames
        // stop (each costs the page its own work even when the game does nothing) and a timer,
        // or any touch, key, resize or the tab shown, starts them again, a little early so the
        // next drawing comes on its beat.
        const double rest = static_cast<const WebApp*>(app)->IdleRestMs() - kWakeEarlyMs;
        if (drew && rest >= kMinRestMs) {
            g_host.resting = true;
            emscripten_pause_main_loop();
            game_web_rest(rest);
        }
    }
    if (running)
        return;
    emscripten_cancel_main_loop();
    g_host.over = true;
    g_host.overStatus = g_host.game->Shutdown();
    // What the shutdown saved goes on to IndexedDB; the page hears of the end once it is there.
    StartDataCopy();
    TellGameOver();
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
    g_app = this;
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
    if (g_app == this)
        g_app = nullptr;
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

bool WebApp::IdleSkipsDraw() const {
    return IdleDrawing::SkipsDraw(engine_, lastInput_, lastDraw_);
}

double WebApp::IdleRestMs() const {
    if (!ok() || !drawing_ || captureNext_ || input_.pending())
        return 0;
    const IdleDrawing* idle = IdleDrawing::Of(engine_);
    if (!idle || idle->framesPerSecond <= 0 ||
        engine_.time().realtime - lastInput_ < idle->afterSeconds)
        return 0;
    // A millisecond's grace, as for the drawing: the frame on the idle rate's beat runs.
    const double left =
        1000.0 / idle->framesPerSecond - 1.0 - (emscripten_get_now() - lastDrawPageMs_);
    return std::max(0.0, left);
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
    // A frame not drawn leaves the canvas as it is: the browser shows the last picture and has
    // nothing new to put on screen.
    drewThisFrame_ = ok() && (captureNext_ || (drawing_ && !IdleSkipsDraw()));
    if (!drewThisFrame_)
        return;
    ++framesDrawn_;
    lastDraw_ = engine_.time().realtime;
    lastDrawPageMs_ = emscripten_get_now();
    const Camera* camera = Camera::MainOf(engine_);
    list_.Clear();
    list_.CollectWorld(engine_, camera);
    UiSystem::Collect(engine_, list_);
    list_.Sort();
    renderer_->Draw(list_, box_, camera ? camera->backgroundColor : Color::black());
    if (engine_.activeSceneName() != shownScene_) {
        shownScene_ = engine_.activeSceneName();
        game_web_scene(shownScene_.c_str());
    }
    if (!presentedOnce_) {
        presentedOnce_ = true;
        Log::Info("First frame drawn (scene {}), {:.0f} ms after the page's app was made",
                  engine_.activeSceneName(), emscripten_get_now() - createdMs_);
        game_web_first_frame(engine_.activeSceneName().c_str());
    }
    if (captureNext_) {
        captureNext_ = false;
        captureSaved_ = true;
        Log::Info("Frame {} drawn for the page to save as {}", engine_.time().frameCount,
                  captureFile_);
        game_web_frame_captured(captureFile_.c_str());
    }
}

void WebApp::PersistData() {
    StartDataCopy();
}

void WebApp::RunFrame(double realDelta) {
    if (!ok())
        return;
    drewThisFrame_ = false;
    const double cssW = cssWidth_, cssH = cssHeight_, ratio = ratio_;
    UpdateCanvas();
    // A touch, a key or a new shape of the canvas: an idle scene draws every frame again.
    if (input_.pending() || cssW != cssWidth_ || cssH != cssHeight_ || ratio != ratio_)
        lastInput_ = engine_.time().realtime + realDelta;
    FollowSafeArea();
    input_.Deliver(engine_.time().realtime + realDelta, emscripten_get_now());
    engine_.Frame(realDelta);
    if (!firstFrameRan_) {
        firstFrameRan_ = true;
        game_web_first_frame_ran();
    }
}

void WebApp::Tick(void* self) {
    auto* app = static_cast<WebApp*>(self);
    const double now = emscripten_get_now();
    const double dt = app->lastNowMs_ < 0 ? 1.0 / 60.0 : (now - app->lastNowMs_) / 1000.0;
    app->lastNowMs_ = now;
    ++g_frames;
    app->RunFrame(dt);
    PersistData();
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
    captureNext_ = true;
    captureSaved_ = false;
    captureFile_ = pngFile.string();
}

void WebApp::Host(HostedGame& game) {
    g_host = {};
    g_host.game = &game;
    g_host.catchUp = options_.hidden;
    g_host.canvas = options_.canvas;
    game_web_listen_page_hide();
    constexpr uintptr_t kMargin = 4096;
    // As in Run: the host's locals (the game, which owns this app) stay below the page's stack.
    game_web_keep_stack_above(emscripten_stack_get_current() - kMargin);
    emscripten_set_main_loop_arg(&HostTick, this, 0, EM_TRUE);
}

void WebApp::OnVisibility(bool hidden) {
    // A tab in the background is an app in the background: what must survive is saved now (and
    // copied to IndexedDB at once), as the tab may be closed without another word; then the
    // sound stops and no frame runs until the tab is shown again.
    if (hidden)
        input_.ReleaseAll();
    if (Hosting())
        PauseHostedFor(kHidden, hidden);
    else
        engine_.SetApplicationPaused(hidden);
    if (hidden) {
        PersistData();
        g_host.hidden = true;
        emscripten_pause_main_loop();
    } else {
        g_host.hidden = false;
        lastNowMs_ = -1;
        // Back in view: the picture is drawn again at once.
        lastInput_ = engine_.time().realtime;
        emscripten_resume_main_loop();
    }
    game_web_background(hidden ? 1 : 0);
}

void WebApp::Back() {
    // As Escape: the pause panel in a song, a screen back elsewhere (in the next frame's events).
    input_.pauseRequested = true;
}

}  // namespace engine

// The page is going away: the game pauses (its pause hook saves the store) and the data folder
// goes on to IndexedDB after the save. A page put in the back-forward cache comes back through
// the tab shown, which resumes it.
extern "C" __attribute__((used)) void GameWebPageHide() {
    engine::PauseHosted(true);
    engine::StartDataCopy();
}

// The page's copy `number` of the data folder is done (`failed`: it did not reach IndexedDB,
// Module.gameDataCopyError says why); the next one starts if writes came since.
extern "C" __attribute__((used)) void GameWebDataCopied(int number, int failed) {
    char why[256] = "";
    if (failed)
        game_web_copy_error(why, sizeof why);
    engine::g_dataCopy.Finished(static_cast<uint64_t>(number), failed ? why : "");
    engine::StartDataCopy();
    engine::TellGameOver();
}

// The browser's back button or gesture (the page keeps a history entry of its own for it).
extern "C" __attribute__((used)) void GameWebBack() {
    if (engine::g_app)
        engine::g_app->Back();
}

// Frames run so far.
extern "C" __attribute__((used)) double GameWebFrames() {
    return static_cast<double>(engine::g_frames);
}

// How the store's last save stands: 0 saved, 1 its copy under way, 2 failed.
extern "C" __attribute__((used)) int GameWebStoreSaveState() {
    return static_cast<int>(engine::PreferenceStore::LastSave());
}

// The end of an idle scene's rest: the animation frames run the game again.
extern "C" __attribute__((used)) void GameWebWake() {
    if (!engine::g_host.resting || engine::g_host.hidden)
        return;
    engine::g_host.resting = false;
    emscripten_resume_main_loop();
}

// The host's frame figures (see FrameStats), for the page's benchmarks: the frames kept (at most
// 8192, the latest), each one's work and interval in milliseconds and its heap allocations
// (oldest first), the frames drawn since the reset, and the reset.
extern "C" __attribute__((used)) int GameWebStatsFrames() {
    return static_cast<int>(std::min<int64_t>(engine::g_stats.recorded, engine::FrameStats::kFrames));
}
extern "C" __attribute__((used)) double GameWebStatsWorkMs(int i) {
    return engine::g_stats.recorded ? engine::g_stats.workMs[engine::StatsSlot(i)] : 0.0;
}
extern "C" __attribute__((used)) double GameWebStatsIntervalMs(int i) {
    return engine::g_stats.recorded ? engine::g_stats.intervalMs[engine::StatsSlot(i)] : 0.0;
}
extern "C" __attribute__((used)) int GameWebStatsAllocations(int i) {
    return engine::g_stats.recorded ? engine::g_stats.allocations[engine::StatsSlot(i)] : 0;
}
extern "C" __attribute__((used)) double GameWebStatsDrawn() {
    return static_cast<double>(engine::g_stats.drawn);
}
extern "C" __attribute__((used)) void GameWebStatsReset() {
    engine::g_stats.recorded = 0;
    engine::g_stats.drawn = 0;
    engine::g_stats.lastStartMs = -1;
}
