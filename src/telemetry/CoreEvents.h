// The catalogue of telemetry event names as constants. Records return their own literal and
// never read these; two ("cs_fcm_received_log", "sc_remote_config") have no constant here.
#pragma once

namespace telemetry {

// Holds the event names as compile-time text, with no state and no behaviour. Names starting with
// cs_ go from client to server and names starting with sc_ come back the other way. The record
// classes keep their own kEvent literals, and nothing ties the two copies together at compile
// time, so a renamed event must be changed in both places.
struct CoreEvents {
    static constexpr const char* CS_INIT_SESSION = "cs_init_session";
    static constexpr const char* SC_INIT_SESSION = "sc_init_session";
    static constexpr const char* CS_UPDATE_ACCOUNT = "cs_update_account";
    static constexpr const char* SC_UPDATE_ACCOUNT_RSP = "sc_update_account_rsp";
    static constexpr const char* SC_CLIENT_CONFIG = "sc_client_config";
    static constexpr const char* CS_LEVEL_LOG = "cs_level_log";
    static constexpr const char* CS_INAPP_LOG = "cs_inapp_log";
    static constexpr const char* CS_RESOURCE_LOG = "cs_resource_log";
    static constexpr const char* CS_AD_LOG = "cs_ad_log";
    static constexpr const char* SC_AD_LOG = "sc_ad_log";
    static constexpr const char* CS_SESSION_MODE_LOG = "cs_session_mode_log";
    static constexpr const char* SC_SESSION_MODE_LOG = "sc_session_mode_log";
    static constexpr const char* CS_UPDATE_AD_LOG = "cs_update_ad_log";
    static constexpr const char* SC_UPDATE_AD_LOG = "sc_update_ad_log";
    static constexpr const char* CS_LOAD_GAME_LOG = "cs_load_game_log";
    static constexpr const char* SC_LOAD_GAME_LOG = "sc_load_game_log";
    static constexpr const char* CS_FORCE_UPDATE_VERSION = "cs_force_update_version";
    static constexpr const char* SC_FORCE_UPDATE_VERSION = "sc_force_update_version";
    static constexpr const char* CS_FORCE_CLOSE = "cs_force_close";
    static constexpr const char* SC_FORCE_CLOSE = "sc_force_close";
    // This pair runs the other way round from the rest: the server's name is the request and the
    // client's, with the _rsp ending, is the answer.
    static constexpr const char* SC_SUBSCRIBE_TOPIC = "sc_subscribe_topic";
    static constexpr const char* CS_SUBSCRIBE_TOPIC_RSP = "cs_subscribe_topic_rsp";
};

}  // namespace telemetry
