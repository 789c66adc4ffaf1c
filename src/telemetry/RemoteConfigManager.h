// The remote configuration the server last sent, held in memory and kept in the preference
// store as the record's JSON.
#pragma once

#include "telemetry/RemoteConfigData.h"

#include <optional>

namespace telemetry {

class RemoteConfigManager {
  public:
    static constexpr const char* REMOTE_CONFIG_KEY = "vorvel_sc_remote_config";

    // Loads on first read: the stored record, or a default one (stored at once) when there is
    // none or it cannot be read.
    static const RemoteConfigData& Config();
    // Holds the record and stores its JSON.
    static void Config(const RemoteConfigData& value);

    // Forgets the held record, as a new process starts (tests restarting the app).
    static void Forget() { _remoteConfigData.reset(); }

  private:
    static inline std::optional<RemoteConfigData> _remoteConfigData;
};

}  // namespace telemetry
