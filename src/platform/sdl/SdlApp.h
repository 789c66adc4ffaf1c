// The desktop and phone app around the engine: SDL start-up, a resizable window (letterboxed, or
// filled by a design of the window's aspect), the renderer, the frame loop with vsync (or a
// sleeping limiter at the display's rate where there is none) or uncapped, input, drawing in the
// engine's draw phase, screenshots. Offscreen rendering works the same with
// SDL_VIDEODRIVER=offscreen or dummy.
#pragma once

#include "platform/render/DrawList.h"
#include "platform/render/Letterbox.h"
#include "platform/render/Screen.h"
#include "platform/sdl/FrameCapture.h"
#include "platform/sdl/FrameLimiter.h"
#include "platform/sdl/SdlHandles.h"
#include "platform/sdl/SdlInput.h"
#include "platform/sdl/SdlRenderer.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Engine;

struct SdlAppOptions {
    std::string title = "Rhythm";
    int designWidth = 1280;  // landscape 16:9
    int designHeight = 720;
    // The picture fills the window at any aspect: the design keeps its height and takes the
    // window's width-to-height ratio (no bars). Off: the design letterboxes at its own aspect.
    bool fillWindow = false;
    // Stands in for a phone's safe area on the desktop: design pixels at each edge.
    Screen::Insets safeArea;
    int windowWidth = 1280;
    int windowHeight = 720;
    bool vsync = true;      // off: frames as fast as the machine draws them
    bool hidden = false;    // no window on screen (tests); drawing still happens
    bool software = false;  // the software renderer even when a GPU one exists
    std::string defaultFont = "fonts/DejaVuSans";  // content path of the labels' default font
    // Font files tried in order when the content pack has no default font, so a message can
    // still be shown when the pack is missing or broken.
    std::vector<std::string> fallbackFontFiles;
};

class SdlApp {
  public:
    SdlApp(Engine& engine, SdlAppOptions options);
    ~SdlApp();
    SdlApp(const SdlApp&) = delete;
    SdlApp& operator=(const SdlApp&) = delete;

    // False when SDL or the window could not start; error() says why.
    bool ok() const { return static_cast<bool>(renderer_); }
    const std::string& error() const { return error_; }

    // One frame: events, the engine's frame (which draws in its draw phase), a capture when one
    // was asked for, presenting.
    void RunFrame(double realDelta);
    // Frames paced by the clock until the window is closed or Quit is called.
    void Run();
    // The same pacing around a host's own frame (which runs RunFrame), until it returns false
    // or Quit is called.
    void Run(const std::function<bool(double realDelta)>& frame);
    void Quit() { quit_ = true; }
    bool quitRequested() const { return quit_; }

    // The next frame is read back before it is presented: into capture(), and into a PNG when a
    // file is given.
    void RequestCapture(std::filesystem::path pngFile = {});
    const FrameCapture& capture() const { return capture_; }
    // Whether the last capture asked for with a file was written to it.
    bool captureSaved() const { return captureSaved_; }

    // The display's refresh rate in Hz (60 when it does not say), and whether Run() sleeps to it
    // because the display does not pace frames (see FrameLimiter).
    int refreshRate() const { return refreshRate_; }
    bool frameLimited() const { return limiter_ && limiter_->limiting(); }

    // Off: frames run without drawing or presenting, except one whose capture was asked for, so
    // a tool or test that only wants a picture of frame N does not pay for the frames before it.
    void SetDrawing(bool on) { drawing_ = on; }
    bool drawing() const { return drawing_; }

    // Feeds an SDL event as if it had come from the system (tests, tools).
    void Inject(const SDL_Event& event) { input_.Handle(event); }
    void SetWindowSize(int width, int height);

    const Letterbox& letterbox() const { return box_; }
    SdlRenderer& renderer() { return *drawer_; }
    const DrawList& drawList() const { return list_; }
    SDL_Window* window() const { return window_.get(); }

    // The draw phase on its own: collects, sorts and draws the engine's scene without running a
    // frame or presenting (the engine calls it every frame; benchmarks time it alone).
    void DrawFrame();

  private:
    void PumpEvents();
    void UpdateLetterbox();
    std::filesystem::path NextScreenshotFile() const;

    Engine& engine_;
    SdlAppOptions options_;
    std::string error_;
    bool sdlStarted_ = false;
    bool ttfStarted_ = false;
    UniqueWindow window_;
    UniqueRenderer renderer_;
    std::unique_ptr<SdlRenderer> drawer_;
    SdlInput input_;
    Letterbox box_;
    DrawList list_;
    uint64_t drawHook_ = 0;
    uint64_t eventHook_ = 0;
    bool vsyncActive_ = false;
    int refreshRate_ = 60;
    std::unique_ptr<FrameLimiter> limiter_;
    bool quit_ = false;
    bool drawing_ = true;
    bool drewThisFrame_ = false;
    // The first frame on screen is logged once, with the time since the window was asked for:
    // start-up is measured by it (bench/startup).
    bool presentedOnce_ = false;
    std::chrono::steady_clock::time_point created_ = std::chrono::steady_clock::now();
    bool captureSaved_ = false;
    bool captureNext_ = false;
    std::filesystem::path captureFile_;
    FrameCapture capture_;
};

}  // namespace engine
