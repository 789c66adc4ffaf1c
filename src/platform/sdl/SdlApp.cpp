// The SDL app: start-up, frame loop, drawing hook, screenshots.
#include "platform/sdl/SdlApp.h"

#include "platform/engine/DataPath.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Settings.h"
#include "platform/render/Camera.h"
#include "platform/render/IdleDrawing.h"
#include "platform/render/Screen.h"
#include "platform/sdl/SdlAssets.h"
#include "platform/ui/Font.h"
#include "platform/ui/PauseAction.h"
#include "platform/ui/UiSystem.h"

#include <SDL_image.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

namespace engine {

SdlApp::SdlApp(Engine& engine, SdlAppOptions options)
    : engine_(engine), options_(std::move(options)), input_(engine) {
    // Touches are handled as fingers and the mouse as the mouse; neither pretends to be the other.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error_ = std::string("SDL video cannot start: ") + SDL_GetError();
        return;
    }
    sdlStarted_ = true;
    if (TTF_Init() != 0) {
        error_ = std::string("SDL_ttf cannot start: ") + TTF_GetError();
        return;
    }
    ttfStarted_ = true;
    IMG_Init(IMG_INIT_PNG);

    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= options_.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    window_.reset(SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                   SDL_WINDOWPOS_CENTERED, options_.windowWidth,
                                   options_.windowHeight, flags));
    if (!window_) {
        error_ = std::string("The window cannot open: ") + SDL_GetError();
        return;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    bool headlessDriver =
        driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
    // SDL falls back to a driver that draws nowhere when no display answers; a window nobody
    // can see is no window, unless that driver was asked for.
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (!options_.hidden && headlessDriver && !(asked && *asked)) {
        const char* display = SDL_getenv("DISPLAY");
        const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
        error_ = fmt::format(
            "No display could be opened (DISPLAY={}, WAYLAND_DISPLAY={}): the window would be "
            "drawn nowhere",
            display ? display : "unset", wayland ? wayland : "unset");
        window_.reset();
        return;
    }
    if (!options_.software && !headlessDriver) {
        Uint32 rflags = SDL_RENDERER_ACCELERATED | (options_.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
        renderer_.reset(SDL_CreateRenderer(window_.get(), -1, rflags));
    }
    if (!renderer_)
        renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
    if (!renderer_) {
        error_ = std::string("No renderer: ") + SDL_GetError();
        return;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_.get(), &info);
    vsyncActive_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    SDL_DisplayMode mode{};
    int display = SDL_GetWindowDisplayIndex(window_.get());
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        refreshRate_ = mode.refresh_rate;
    SDL_SetRenderDrawBlendMode(renderer_.get(), SDL_BLENDMODE_BLEND);
    Log::Info("Window {}x{} on the {} video driver, {} renderer{}, {} Hz", options_.windowWidth,
              options_.windowHeight, driver ? driver : "?", info.name ? info.name : "?",
              vsyncActive_ ? " with vsync" : "", refreshRate_);

    Screen::SetDesignSize(options_.designWidth, options_.designHeight);
    Screen::SetSafeAreaInsets(options_.safeArea);
    drawer_ = std::make_unique<SdlRenderer>(renderer_.get());
    SdlAssets::RegisterLoaders();
    std::shared_ptr<Font> font;
    if (!options_.defaultFont.empty())
        font = Resources::Load<Font>(options_.defaultFont);
    for (size_t i = 0; !font && i < options_.fallbackFontFiles.size(); ++i) {
        font = Font::FromFile(options_.fallbackFontFiles[i]);
        if (font)
            Log::Warning("Labels use the font {}: the content pack has none",
                         options_.fallbackFontFiles[i]);
    }
    if (font)
        drawer_->SetDefaultFont(font);
    UpdateLetterbox();
    if (options_.fullscreen && !options_.hidden)
        SetFullscreen(true, false);
    UiSystem::Install(engine_);
    drawHook_ = engine_.AddFrameHook(FramePhase::Draw, [this] { DrawFrame(); });
    eventHook_ = engine_.AddFrameHook(FramePhase::Events, [this] {
        if (input_.pauseRequested) {
            input_.pauseRequested = false;
            PauseAction::Trigger(engine_);
        }
    });
}

SdlApp::~SdlApp() {
    if (drawHook_)
        engine_.RemoveFrameHook(drawHook_);
    if (eventHook_)
        engine_.RemoveFrameHook(eventHook_);
    if (renderer_)
        engine_.input().SetRaycaster({});
    // Reverse order of creation: the drawer uses the renderer, and the renderer belongs to the
    // window.
    drawer_.reset();
    renderer_.reset();
    window_.reset();
    if (ttfStarted_)
        TTF_Quit();
    if (sdlStarted_) {
        IMG_Quit();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
}

void SdlApp::UpdateLetterbox() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_.get(), &ww, &wh);
    int designWidth = options_.designWidth;
    if (options_.fillWindow && w > 0 && h > 0) {
        // Narrower than the narrowest shape the screens are laid out for (a portrait window),
        // the picture keeps that shape whole, with bars above and below, rather than losing
        // its sides.
        const int narrowest = static_cast<int>(options_.designHeight * kNarrowestAspect + 0.5);
        designWidth = std::max(
            narrowest,
            static_cast<int>(static_cast<double>(options_.designHeight) * w / h + 0.5));
        Screen::SetDesignSize(designWidth, options_.designHeight);
    }
    box_ = {designWidth, options_.designHeight, w, h};
    // Events come in window coordinates, which differ from drawing pixels on high-density screens.
    input_.SetLetterbox({designWidth, options_.designHeight, ww > 0 ? ww : w, wh > 0 ? wh : h});
}

bool SdlApp::fullscreen() const {
    return window_ && (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool SdlApp::SetFullscreen(bool on, bool keep) {
    if (!window_ || options_.hidden)
        return false;
    if (SDL_SetWindowFullscreen(window_.get(), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        Log::Warning("Full screen cannot be {}: {}", on ? "entered" : "left", SDL_GetError());
        return false;
    }
    UpdateLetterbox();
    Log::Info("{}", on ? "Full screen" : "Windowed");
    if (keep) {
        Settings& settings = Settings::Shared();
        std::string error;
        if (!settings.SetPlayerChoice("fullscreen", on, error) || !settings.Save())
            Log::Warning("Full screen is not kept for the next start: {}",
                         error.empty() ? "the settings file cannot be written" : error);
    }
    return true;
}

void SdlApp::SetWindowSize(int width, int height) {
    SDL_SetWindowSize(window_.get(), width, height);
    UpdateLetterbox();
}

void SdlApp::PumpEvents() {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        if (ev.type == SDL_WINDOWEVENT && (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                                           ev.window.event == SDL_WINDOWEVENT_RESIZED))
            UpdateLetterbox();
        if (ev.type == SDL_APP_WILLENTERBACKGROUND) {
            input_.ReleaseAll();
            engine_.SetApplicationPaused(true);
        } else if (ev.type == SDL_APP_DIDENTERFOREGROUND) {
            engine_.SetApplicationPaused(false);
        }
        switch (ev.type) {
            case SDL_KEYDOWN:
            case SDL_KEYUP:
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEMOTION:
            case SDL_MOUSEWHEEL:
            case SDL_FINGERDOWN:
            case SDL_FINGERUP:
            case SDL_FINGERMOTION:
            case SDL_WINDOWEVENT:
                lastInput_ = engine_.time().realtime;
                break;
            default:
                break;
        }
        input_.Handle(ev);
    }
    if (input_.quitRequested)
        quit_ = true;
    if (input_.screenshotRequested) {
        input_.screenshotRequested = false;
        RequestCapture(NextScreenshotFile());
    }
    if (input_.fullscreenToggleRequested) {
        input_.fullscreenToggleRequested = false;
        SetFullscreen(!fullscreen());
    }
}

std::filesystem::path SdlApp::NextScreenshotFile() const {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char name[64];
    std::strftime(name, sizeof name, "screenshot-%Y%m%d-%H%M%S.png", &tm);
    return DataPath() / "screenshots" / name;
}

bool SdlApp::IdleSkipsDraw() const {
    return IdleDrawing::SkipsDraw(engine_, lastInput_, lastDraw_);
}

void SdlApp::DrawFrame() {
    drewThisFrame_ = captureNext_ || (drawing_ && !IdleSkipsDraw());
    if (!drewThisFrame_)
        return;
    ++framesDrawn_;
    lastDraw_ = engine_.time().realtime;
    const Camera* camera = Camera::MainOf(engine_);
    list_.Clear();
    list_.CollectWorld(engine_, camera);
    UiSystem::Collect(engine_, list_);
    list_.Sort();
    drawer_->Draw(list_, box_, camera ? camera->backgroundColor : Color::black());
}

// Only one capture can be pending: a second call before it is taken replaces the file. With an
// empty path the frame is read into capture_ but not saved.
void SdlApp::RequestCapture(std::filesystem::path pngFile) {
    captureNext_ = true;
    captureFile_ = std::move(pngFile);
}

void SdlApp::RunFrame(double realDelta) {
    if (!ok())
        return;
    drewThisFrame_ = false;
    // The frame's clock stamps the events handled for it (judging at a press's own time).
    input_.SetFrameClock(engine_.time().realtime + realDelta, SDL_GetTicks());
    PumpEvents();
    engine_.Frame(realDelta);
    if (captureNext_) {
        captureNext_ = false;
        // Read before presenting, because the back buffer's contents are undefined afterwards.
        capture_ = FrameCapture::Read(renderer_.get());
        captureSaved_ = !captureFile_.empty() && capture_.WritePng(captureFile_);
        if (captureSaved_)
            Log::Info("Screenshot written to {}", captureFile_.string());
        captureFile_.clear();
    }
    // When nothing was drawn, presenting is skipped and the window keeps its last picture.
    if (drewThisFrame_) {
        SDL_RenderPresent(renderer_.get());
        if (!presentedOnce_) {
            presentedOnce_ = true;
            Log::Info("First frame drawn (scene {}), {:.0f} ms after the window was asked for",
                      engine_.activeSceneName(),
                      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                                created_)
                          .count());
        }
    }
}

void SdlApp::Run() {
    Run([this](double realDelta) {
        RunFrame(realDelta);
        return true;
    });
}

void SdlApp::Run(const std::function<bool(double realDelta)>& frame) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto seconds = [&](Clock::time_point t) {
        return std::chrono::duration<double>(t - start).count();
    };
    // Uncapped draws as fast as it can; otherwise the display paces the frames, or, where it
    // does not, the limiter sleeps to its refresh rate.
    if (options_.vsync)
        limiter_ = std::make_unique<FrameLimiter>(1.0 / refreshRate_, vsyncActive_);
    bool told = false;
    auto last = Clock::now();
    while (!quit_) {
        auto now = Clock::now();
        double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        if (!frame(dt))
            break;
        if (!limiter_)
            continue;
        double wait = limiter_->AfterFrame(seconds(Clock::now()));
        if (limiter_->limiting() && !told) {
            told = true;
            Log::Info("The display does not pace frames; sleeping to {} frames a second",
                      refreshRate_);
        }
        if (wait > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
}

}  // namespace engine
