// Every record the server sends, with its own fields; what each does on arrival is its OnData.
#pragma once

#include "telemetry/RemoteConfigData.h"
#include "telemetry/SCMessage.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace telemetry {

// The server's answer to the session opening: the account code, and the client is online.
class SCInitSession final : public SCRecord<SCInitSession> {
  public:
    static constexpr const char* kTypeName = "SCInitSession";
    static constexpr const char* kEvent = "sc_init_session";

    int32_t code = 0;

    void OnData() override;

    template <class V>
    void fields(V& v) {
        v("code", code);
        SCMessage::fields(v);
    }
};

// The log switches, all seven every time.
class SCClientConfig final : public SCRecord<SCClientConfig> {
  public:
    static constexpr const char* kTypeName = "SCClientConfig";
    static constexpr const char* kEvent = "sc_client_config";

    bool logAd = false;
    bool logLevel = false;
    bool logInapp = false;
    bool logResource = false;
    bool logTimeLoadGame = false;
    bool logSessionMode = false;
    bool updateAccount = false;

    void OnData() override;

    template <class V>
    void fields(V& v) {
        v("logAd", logAd);
        v("logLevel", logLevel);
        v("logInapp", logInapp);
        v("logResource", logResource);
        v("logTimeLoadGame", logTimeLoadGame);
        v("logSessionMode", logSessionMode);
        v("updateAccount", updateAccount);
        SCMessage::fields(v);
    }
};

// The remote configuration, twice: as a record and as a free map whose keys win.
class SCRemoteConfig final : public SCRecord<SCRemoteConfig> {
  public:
    static constexpr const char* kTypeName = "SCRemoteConfig";
    static constexpr const char* kEvent = "sc_remote_config";

    // None when the server left it out (or sent null); the merge then starts from a default.
    std::optional<RemoteConfigData> remoteConfigData;
    std::map<std::string, nlohmann::json> mapKeyValue;

    void OnData() override;

    template <class V>
    void fields(V& v) {
        v("remoteConfigData", remoteConfigData);
        v("mapKeyValue", mapKeyValue);
        SCMessage::fields(v);
    }
};

// The server's acknowledgements: they arrive, are logged and change nothing.
class SCAdLog final : public SCRecord<SCAdLog> {
  public:
    static constexpr const char* kTypeName = "SCAdLog";
    static constexpr const char* kEvent = "sc_ad_log";

    OptionalString sessionId;

    void OnData() override {}

    template <class V>
    void fields(V& v) {
        v("sessionId", sessionId);
        SCMessage::fields(v);
    }
};

template <class Self>
class SCAcknowledgement : public SCRecord<Self> {
  public:
    void OnData() override {}

    template <class V>
    void fields(V& v) {
        SCMessage::fields(v);
    }
};

class SCUpdateAdLog final : public SCAcknowledgement<SCUpdateAdLog> {
  public:
    static constexpr const char* kTypeName = "SCUpdateAdLog";
    static constexpr const char* kEvent = "sc_update_ad_log";
};

class SCLoadGameLog final : public SCAcknowledgement<SCLoadGameLog> {
  public:
    static constexpr const char* kTypeName = "SCLoadGameLog";
    static constexpr const char* kEvent = "sc_load_game_log";
};

class SCSessionModeLog final : public SCAcknowledgement<SCSessionModeLog> {
  public:
    static constexpr const char* kTypeName = "SCSessionModeLog";
    static constexpr const char* kEvent = "sc_session_mode_log";
};

class SCForceUpdateVersion final : public SCAcknowledgement<SCForceUpdateVersion> {
  public:
    static constexpr const char* kTypeName = "SCForceUpdateVersion";
    static constexpr const char* kEvent = "sc_force_update_version";
};

class SCForceClose final : public SCAcknowledgement<SCForceClose> {
  public:
    static constexpr const char* kTypeName = "SCForceClose";
    static constexpr const char* kEvent = "sc_force_close";
};

}  // namespace telemetry
