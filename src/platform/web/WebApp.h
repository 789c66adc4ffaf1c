// The browser app around the engine: the page's canvas at the device's pixel ratio (following
// resizes and rotation), a WebGL 2 context and the renderer, the frame from the browser's
// animation frame (never blocking), input with the events' own times, drawing in the engine's
// draw phase, and the page's host for a game object: the animation frame runs its frames, the
// tab hidden and shown pause and resume it, the page's unload saves. The same surface as the
// desktop's window app, so the game's host code drives either.
#pragma once

#include "platform/render/DrawList.h"
#include "platform/render/Letterbox.h"
#include "platform/render/Screen.h"
#include "platform/web/WebInput.h"
#include "platform/web/WebRenderer.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Engine;
class HostedGame;

struct WebAppOptions {
    std::string title = "Rhythm";
    int designWidth = 1280;  // landscape 16:9
    int designHeight = 720;
    // The picture fills the canvas at any aspect (the design keeps its height); off: letterboxed.
    bool fillWindow = false;
    Screen::Insets safeArea;
    // The page decides the canvas's size; these are what a desktop window would have been.
    int windowWidth = 1280;
    int windowHeight = 720;
    bool vsync = true;  // the animation frame always paces the page
    bool hidden = false;
    // The desktop's full-screen choice: the page fills the browser's view already, and only a
    // gesture may ask the browser for full screen, so it is not acted on here.
    bool fullscreen = false;
    bool software = false;
    std::string defaultFont = "fonts/DejaVuSans";
    std::vector<std::string> fallbackFontFiles;
    // The canvas, as a CSS selector.
    std::string canvas = "#canvas";
};

class WebApp {
  public:
    WebApp(Engine& engine, WebAppOptions options);
    ~WebApp();
    WebApp(const WebApp&) = delete;
    WebApp& operator=(const WebApp&) = delete;

    bool ok() const { return renderer_ && renderer_->ok(); }
    const std::string& error() const { return error_; }

    // One frame: the canvas's size, the events since the last frame, the engine's frame (which
    // draws in its draw phase).
    void RunFrame(double realDelta);
    // Hands the frames to the browser's animation frame and leaves the caller for good: the
    // caller's locals stay as they are for the page's life, as if the loop had never returned.
    void Run();
    // The same for a game object that owns this app: each animation frame runs game.Frame (it
    // never blocks), the tab hidden pauses it (the pause hook saves) and shown resumes it, the
    // page's unload pauses it too, and once a frame says the game is over the loop stops and
    // the game shuts down (the store saved, the data folder copied to IndexedDB). Leaves the
    // caller for good, as Run does.
    void Host(HostedGame& game);
    void Quit();
    bool quitRequested() const { return quit_; }

    // A picture of the page is the browser's to take: the next frame is drawn (even with the
    // drawing off, as for an offscreen run's one saved frame) and the page is told
    // (Module.onGameCapture(file)); the canvas then holds that frame for the page to save.
    void RequestCapture(std::filesystem::path pngFile = {});
    bool captureSaved() const { return captureSaved_; }

    void SetDrawing(bool on) { drawing_ = on; }
    bool drawing() const { return drawing_; }
    // The page sets the canvas's size; a size asked for here is ignored.
    void SetWindowSize(int, int) {}

    const Letterbox& letterbox() const { return box_; }
    const DrawList& drawList() const { return list_; }
    WebInput& input() { return input_; }
    void DrawFrame();

    // Called by the page's listeners.
    void OnVisibility(bool hidden);
    // The browser's back button or gesture: what Escape does.
    void Back();

    // Frames drawn so far (captures included). A scene with an IdleDrawing component is drawn
    // at its lower rate once nobody touches it, as in the desktop's window.
    int64_t framesDrawn() const { return framesDrawn_; }
    // Whether the last frame drew (the page shows a new picture only then).
    bool drewThisFrame() const { return drewThisFrame_; }
    // How long the host may leave the game without running it, in milliseconds (0: not at all):
    // an idle scene between two of its thinned drawings, with no event waiting. What the game
    // does in between shows nowhere (the sound is mixed in the audio callback), so the page saves
    // whole frames, not only the drawing; the next one runs with the time that passed.
    double IdleRestMs() const;

  private:
    void UpdateCanvas();
    bool IdleSkipsDraw() const;
    // The phone's safe-area insets, read from the page each frame (they change as it turns).
    void FollowSafeArea();
    // Starts the copy of the data folder's changes to IndexedDB, if any are waiting.
    static void PersistData();
    static void Tick(void* self);

    Engine& engine_;
    WebAppOptions options_;
    std::string error_;
    int context_ = 0;
    std::unique_ptr<WebRenderer> renderer_;
    WebInput input_;
    Letterbox box_;
    DrawList list_;
    uint64_t drawHook_ = 0;
    uint64_t eventHook_ = 0;
    double cssWidth_ = 0;
    double cssHeight_ = 0;
    double ratio_ = 0;
    double lastNowMs_ = -1;
    bool quit_ = false;
    bool drawing_ = true;
    bool presentedOnce_ = false;
    bool firstFrameRan_ = false;
    // The scene the page was last told of.
    std::string shownScene_;
    double createdMs_ = 0;
    bool captureNext_ = false;
    bool captureSaved_ = false;
    std::string captureFile_;
    bool drewThisFrame_ = false;
    int64_t framesDrawn_ = 0;
    double lastInput_ = 0;  // real seconds of the engine's clock
    double lastDraw_ = -1e9;
    double lastDrawPageMs_ = -1e9;  // the page's clock
};

}  // namespace engine
