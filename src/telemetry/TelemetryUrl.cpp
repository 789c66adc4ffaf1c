// The telemetry server URL: GAME_TELEMETRY_URL, else "telemetryUrl" in settings.json in the data
// folder, else the build setting.
#include "telemetry/TelemetryUrl.h"

#include "platform/data_path.h"
#include "platform/json.h"
#include "platform/log.h"

#include <cstdlib>
#include <fstream>

namespace telemetry {

namespace {

// A settings file is a handful of keys; anything larger is not one.
constexpr std::streamsize kMaxSettingsBytes = 256 * 1024;

// An empty result tells TelemetryUrl to fall back to the build's URL. A file that cannot be opened
// or a missing key gives it silently; the other cases log an error first.
std::string FromSettingsFile() {
    auto file = engine::DataPath() / "settings.json";
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    // Asks for one byte more than the limit to tell a full file from an oversized one: 262144
    // bytes are accepted, while 262145 mean too large, without reading the rest.
    std::string text(static_cast<size_t>(kMaxSettingsBytes) + 1, '\0');
    in.read(text.data(), kMaxSettingsBytes + 1);
    // A file shorter than the buffer leaves zero bytes behind it; they must be cut off before
    // parsing.
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > static_cast<size_t>(kMaxSettingsBytes)) {
        engine::Log::Error("Settings: {} is larger than {} bytes; not read", file.string(),
                           kMaxSettingsBytes);
        return {};
    }
    nlohmann::json settings;
    std::string error;
    if (!engine::jsonmap::Parse(text, settings, error) || !settings.is_object()) {
        engine::Log::Error("Settings: {} is not a JSON object ({}); using the defaults",
                           file.string(), error);
        return {};
    }
    auto it = settings.find("telemetryUrl");
    if (it == settings.end())
        return {};
    if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
        engine::Log::Error("Settings: {}: telemetryUrl must be a URL text such as "
                           "http://host:port/publish/; using the default",
                           file.string());
        return {};
    }
    return it->get<std::string>();
}

}  // namespace

std::string TelemetryUrl() {
    // A variable that is set but empty counts as unset, and the settings file is read next.
    if (const char* env = std::getenv("GAME_TELEMETRY_URL"); env && *env)
        return env;
    std::string fromFile = FromSettingsFile();
    if (!fromFile.empty())
        return fromFile;
    return GAME_TELEMETRY_URL_DEFAULT;
}

}  // namespace telemetry
