// The SDL app: start-up, frame loop, drawing hook, screenshots.
#include "platform/sdl/SdlApp.h"

#include "platform/engine/DataPath.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/render/Camera.h"
#include "platform/render/Screen.h"
#include "platform/sdl/SdlAssets.h"
#include "platform/ui/PauseAction.h"
#include "platform/ui/UiSystem.h"

#include <SDL_image.h>

#include <chrono>
#include <ctime>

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
    SDL_SetRenderDrawBlendMode(renderer_.get(), SDL_BLENDMODE_BLEND);
    Log::Info("Window {}x{} on the {} video driver, {} renderer{}", options_.windowWidth,
              options_.windowHeight, driver ? driver : "?", info.name ? info.name : "?",
              vsyncActive_ ? " with vsync" : "");

    Screen::SetDesignSize(options_.designWidth, options_.designHeight);
    drawer_ = std::make_unique<SdlRenderer>(renderer_.get());
    SdlAssets::RegisterLoaders();
    if (!options_.defaultFont.empty()) {
        if (auto font = Resources::Load<Font>(options_.defaultFont))
            drawer_->SetDefaultFont(font);
    }
    UpdateLetterbox();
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
    box_ = {options_.designWidth, options_.designHeight, w, h};
    // Events come in window coordinates, which differ from drawing pixels on high-density screens.
    input_.SetLetterbox(
        {options_.designWidth, options_.designHeight, ww > 0 ? ww : w, wh > 0 ? wh : h});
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
        input_.Handle(ev);
    }
    if (input_.quitRequested)
        quit_ = true;
    if (input_.screenshotRequested) {
        input_.screenshotRequested = false;
        RequestCapture(NextScreenshotFile());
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

void SdlApp::DrawFrame() {
    const Camera* camera = Camera::MainOf(engine_);
    list_.Clear();
    list_.CollectWorld(engine_, camera);
    UiSystem::Collect(engine_, list_);
    list_.Sort();
    drawer_->Draw(list_, box_, camera ? camera->backgroundColor : Color::black());
}

void SdlApp::RequestCapture(std::filesystem::path pngFile) {
    captureNext_ = true;
    captureFile_ = std::move(pngFile);
}

void SdlApp::RunFrame(double realDelta) {
    if (!ok())
        return;
    PumpEvents();
    engine_.Frame(realDelta);
    if (captureNext_) {
        captureNext_ = false;
        capture_ = FrameCapture::Read(renderer_.get());
        if (!captureFile_.empty() && capture_.WritePng(captureFile_))
            Log::Info("Screenshot written to {}", captureFile_.string());
        captureFile_.clear();
    }
    SDL_RenderPresent(renderer_.get());
}

void SdlApp::Run() {
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    // Without vsync from the driver a requested cap still holds, by sleeping to 60 frames a second.
    const bool sleepCap = options_.vsync && !vsyncActive_;
    const auto frame = std::chrono::microseconds(16667);
    while (!quit_) {
        auto now = Clock::now();
        double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        RunFrame(dt);
        if (sleepCap) {
            auto spent = Clock::now() - now;
            if (spent < frame)
                SDL_Delay(static_cast<Uint32>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(frame - spent).count()));
        }
    }
}

}  // namespace engine
