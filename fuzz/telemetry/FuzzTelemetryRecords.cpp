// Feeds arbitrary server events to the telemetry's receive path. Input layout: the first byte
// picks the event name (one of the nine server records, or, past them, the name is the text up to
// the first NUL), the rest is the payload's JSON text.
#include "platform/data_path.h"
#include "platform/json.h"
#include "platform/log.h"
#include "telemetry/LogConfig.h"
#include "telemetry/NetManager.h"
#include "telemetry/RemoteConfigManager.h"
#include "telemetry/ServerRecords.h"
#include "telemetry/WireLog.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

// The cache and the preference store go to a scratch folder, in memory where the system has one.
void UseScratchDataFolder() {
    std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string name = base + "/fuzz-telemetry-XXXXXX";
    if (mkdtemp(name.data()))
        engine::SetDataPath(name);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    UseScratchDataFolder();
    engine::Log::SetConsole(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto& names = telemetry::ServerRecords::EventNames();
    std::string event;
    if (data[0] < names.size()) {
        event = names[data[0]];
    } else {
        size_t nul = input.find('\0');
        event = std::string(input.substr(0, nul));
        input = nul == std::string_view::npos ? std::string_view{} : input.substr(nul + 1);
    }
    nlohmann::json payload;
    std::string error;
    // The Socket.IO client refuses deeper documents before any handler sees them.
    if (!engine::jsonmap::Parse(input, payload, error))
        payload = nlohmann::json(std::string(input));
    nlohmann::json packet = nlohmann::json::array({event, payload});

    std::string why;
    auto record = telemetry::ServerRecords::Decode(packet, why);
    if (record) {
        Check(record->GetEvent() == event);
        // What decoded encodes and decodes again to the same record.
        auto again = telemetry::ServerRecords::Create(event);
        Check(again && again->FromJson(record->ToJson(), &error));
        Check(again->ToJson() == record->ToJson());
        telemetry::WireLog::LoggedJson(record->ToJson());
    } else {
        Check(!why.empty());
    }

    // The whole listener: decode, log, apply. It must neither throw nor crash.
    telemetry::NetManager::Instance().HandleServerEvent(packet);
    telemetry::RemoteConfigManager::Config();
    telemetry::LogConfig::Reset();
    return 0;
}
