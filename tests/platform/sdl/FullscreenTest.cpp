// Full screen in a shown window: F11 and Alt+Enter switch it, each switch is kept as the
// player's choice, and a window asked to start in it does.
#include "platform/engine/DataPath.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Settings.h"
#include "platform/render/Screen.h"
#include "platform/sdl/SdlApp.h"

#include <SDL.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace engine;

class FullscreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        const char* base = std::getenv("GAME_DATA_DIR");
        data_ = fs::path(base ? base : "/tmp") / fmt::format("fullscreen-{}", getpid());
        fs::remove_all(data_);
        SetDataPath(data_);
        Settings::Shared().Reload();
    }
    void TearDown() override {
        app.reset();
        Screen::SetSafeAreaInsets({});
        Screen::SetDesignSize(1280, 720);
        SetDataPath({});
        Settings::Shared().Reload();
        fs::remove_all(data_);
    }
    void Open(bool fullscreen) {
        app.reset();
        SdlAppOptions o;
        o.vsync = false;
        o.windowWidth = 1024;
        o.windowHeight = 768;
        o.fillWindow = true;
        o.fullscreen = fullscreen;
        app = std::make_unique<SdlApp>(engine, o);
        ASSERT_TRUE(app->ok()) << app->error();
        app->SetDrawing(false);
    }
    static void Key(SDL_Scancode code, Uint16 mod = KMOD_NONE) {
        for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
            SDL_Event e{};
            e.type = type;
            e.key.keysym.scancode = code;
            e.key.keysym.sym = SDL_GetKeyFromScancode(code);
            e.key.keysym.mod = mod;
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            SDL_PushEvent(&e);
        }
    }
    std::string FileText() const {
        std::ifstream in(Settings::Shared().FilePath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path data_;
    Engine engine;
    std::unique_ptr<SdlApp> app;
};

TEST_F(FullscreenTest, F11AndAltEnterSwitchItAndTheChoiceIsKept) {
    Open(false);
    app->RunFrame(1.0 / 60);
    EXPECT_FALSE(app->fullscreen());
    EXPECT_FALSE(fs::exists(Settings::Shared().FilePath()));

    Key(SDL_SCANCODE_F11);
    app->RunFrame(1.0 / 60);
    EXPECT_TRUE(app->fullscreen());
    EXPECT_TRUE(settings::fullscreen.Get());
    EXPECT_NE(FileText().find("\"fullscreen\": true"), std::string::npos) << FileText();

    Key(SDL_SCANCODE_RETURN, KMOD_LALT);
    app->RunFrame(1.0 / 60);
    EXPECT_FALSE(app->fullscreen());
    EXPECT_FALSE(settings::fullscreen.Get());
    EXPECT_NE(FileText().find("\"fullscreen\": false"), std::string::npos) << FileText();

    // Enter alone is no switch.
    Key(SDL_SCANCODE_RETURN);
    app->RunFrame(1.0 / 60);
    EXPECT_FALSE(app->fullscreen());

    // A window asked to start in it does, and that start writes nothing.
    fs::remove(Settings::Shared().FilePath());
    Open(true);
    app->RunFrame(1.0 / 60);
    EXPECT_TRUE(app->fullscreen());
    EXPECT_FALSE(fs::exists(Settings::Shared().FilePath()));
}

}  // namespace
