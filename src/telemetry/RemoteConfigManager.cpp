// Loading and storing the remote configuration.
#include "telemetry/RemoteConfigManager.h"

#include "platform/json.h"
#include "platform/log.h"
#include "platform/prefs.h"

#include <string>

namespace telemetry {

// Keeps the configuration in an optional in front of the preference store, so the stored JSON is
// parsed at most once until Forget empties it. The reader hands out a reference into that
// optional; a later setter call therefore changes what an earlier reference shows.
const RemoteConfigData& RemoteConfigManager::Config() {
    if (_remoteConfigData)
        return *_remoteConfigData;
    using engine::PreferenceStore;
    if (PreferenceStore::HasKey(REMOTE_CONFIG_KEY)) {
        std::string error;
        auto stored = engine::JsonUtility::FromJson<RemoteConfigData>(
            PreferenceStore::GetString(REMOTE_CONFIG_KEY), &error);
        if (stored) {
            _remoteConfigData = *stored;
            return *_remoteConfigData;
        }
        engine::Log::Warning("Remote config: the stored one cannot be read ({}); using defaults",
                             error);
    }
    // Goes through the setter, so defaults replace an unreadable text in the store too.
    Config(RemoteConfigData{});
    return *_remoteConfigData;
}

void RemoteConfigManager::Config(const RemoteConfigData& value) {
    _remoteConfigData = value;
    engine::PreferenceStore::SetString(REMOTE_CONFIG_KEY, engine::JsonUtility::ToJson(value));
}

}  // namespace telemetry
