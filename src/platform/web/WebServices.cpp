// Device facts, vibration and the screen wake lock from the browser.
#include "platform/web/WebServices.h"

#include "platform/services/desktop/DesktopDeviceInfo.h"

#include <emscripten.h>

#include <cstdlib>
#include <memory>
#include <string>

// Each returns a string the caller frees.
EM_JS(char*, game_web_navigator, (int what), {
    const n = navigator;
    let text = "";
    if (what == 0)
        text = n.language || (n.languages && n.languages[0]) || "";
    else if (what == 1)
        text = n.userAgent || "";
    else if (what == 2)
        text = (n.userAgentData && n.userAgentData.platform) || n.platform || "";
    else if (what == 3)
        text = screen.width + "x" + screen.height + " at " + (window.devicePixelRatio || 1);
    const size = lengthBytesUTF8(text) + 1;
    const out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});

EM_JS(double, game_web_device_memory_gb, (), { return navigator.deviceMemory || 0; });

EM_JS(int, game_web_utc_offset_minutes, (double ms), {
    return -new Date(ms).getTimezoneOffset();
});

EM_JS(void, game_web_vibrate, (int ms), {
    if (navigator.vibrate)
        navigator.vibrate(ms);
});

// The page holds the screen wake lock (navigator.wakeLock) while the game asks, and takes it
// again when the tab comes back.
EM_JS(void, game_web_keep_screen_on, (int on), {
    if (Module.gameKeepScreenOn)
        Module.gameKeepScreenOn(on != 0);
});

namespace services::web {
namespace {

std::string Navigator(int what) {
    char* text = game_web_navigator(what);
    std::string out = text ? text : "";
    std::free(text);
    return out;
}

bool Has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

class WebDeviceInfo final : public DeviceInfo {
  public:
    WebDeviceInfo(std::string applicationId, std::string applicationVersion)
        : applicationId_(std::move(applicationId)),
          applicationVersion_(std::move(applicationVersion)) {}

    std::string applicationId() const override { return applicationId_; }
    std::string applicationVersion() const override { return applicationVersion_; }
    std::string deviceName() const override {
        return "Browser, screen " + Navigator(3);
    }
    // A browser tells no model: its user agent stands for it.
    std::string deviceModel() const override { return Navigator(1); }
    std::string operatingSystem() const override {
        const std::string platform = Navigator(2);
        return platform.empty() ? Navigator(1) : platform;
    }
    // Browsers round it to a power of two (and cap it); 0 where they do not say.
    int systemMemoryMegabytes() const override {
        return static_cast<int>(game_web_device_memory_gb() * 1024);
    }
    DeviceLanguage language() const override {
        std::string tag = Navigator(0);  // "pt-BR"
        for (char& c : tag) {
            if (c == '-')
                c = '_';
        }
        return tag.empty() ? DeviceLanguage::English : desktop::LanguageFromLocale(tag);
    }
    RuntimePlatform platform() const override {
        const std::string agent = Navigator(1);
        if (Has(agent, "iPhone") || Has(agent, "iPad") || Has(agent, "iPod"))
            return RuntimePlatform::IPhone;
        if (Has(agent, "Android"))
            return RuntimePlatform::Android;
        if (Has(agent, "Windows"))
            return RuntimePlatform::WindowsDesktop;
        if (Has(agent, "Macintosh"))
            return RuntimePlatform::MacDesktop;
        return RuntimePlatform::LinuxDesktop;
    }
    Clock::time_point now() const override { return Clock::now(); }
    int utcOffsetMinutes(Clock::time_point at) const override {
        const double ms = static_cast<double>(
            std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count());
        return game_web_utc_offset_minutes(ms);
    }

  private:
    std::string applicationId_;
    std::string applicationVersion_;
};

class WebVibration final : public Vibration {
  public:
    void Vibrate(int milliseconds) override {
        if (milliseconds > 0)
            game_web_vibrate(milliseconds);
    }
};

class WebScreenWake final : public ScreenWake {
  public:
    void KeepScreenOn(bool on) override {
        if (on == on_)
            return;
        on_ = on;
        game_web_keep_screen_on(on ? 1 : 0);
    }

  private:
    bool on_ = false;
};

}  // namespace

std::shared_ptr<DeviceInfo> BrowserDeviceInfo(std::string applicationId,
                                              std::string applicationVersion) {
    return std::make_shared<WebDeviceInfo>(std::move(applicationId), std::move(applicationVersion));
}

std::shared_ptr<Vibration> BrowserVibration() {
    return std::make_shared<WebVibration>();
}

ServiceSet WebServices(ServiceSet desktop) {
    const std::string id = desktop.device ? desktop.device->applicationId() : "com.rhythmgame.app";
    const std::string version = desktop.device ? desktop.device->applicationVersion() : "";
    desktop.device = BrowserDeviceInfo(id, version);
    desktop.vibration = BrowserVibration();
    desktop.screenWake = std::make_shared<WebScreenWake>();
    return desktop;
}

}  // namespace services::web
