// What the server's records do on arrival: the account code and the session, the log switches,
// and the remote configuration merge.
#include "telemetry/SCRecords.h"

#include "platform/log.h"
#include "telemetry/AccountManager.h"
#include "telemetry/DictionaryUtils.h"
#include "telemetry/LogConfig.h"
#include "telemetry/NetManager.h"
#include "telemetry/RemoteConfigManager.h"

namespace telemetry {

std::string SCMessage::ToString() const {
    return std::string(TypeName()) + ": " + message.value_or("");
}

void SCInitSession::OnData() {
    AccountManager::Instance().Code(code);
    NetManager::Instance().StartSession();
}

void SCClientConfig::OnData() {
    LogConfig::LogAds = logAd;
    LogConfig::LogLevel = logLevel;
    LogConfig::LogInApp = logInapp;
    LogConfig::LogResource = logResource;
    LogConfig::LogTimeLoadGame = logTimeLoadGame;
    LogConfig::LogSessionMode = logSessionMode;
    LogConfig::UpdateAccount = updateAccount;
}

void SCRemoteConfig::OnData() {
    // A server that leaves the record out still sends its map: start from the defaults.
    if (!remoteConfigData)
        remoteConfigData.emplace();
    nlohmann::json dictionary = nlohmann::json::object();
    for (const auto& [key, value] : mapKeyValue)
        dictionary[key] = value;
    std::string error;
    if (!DictionaryUtils::Decode(&*remoteConfigData, dictionary, &error)) {
        // The held and stored configuration stay as they were.
        engine::Log::Error("Remote config not applied: {}", error);
        return;
    }
    RemoteConfigManager::Config(*remoteConfigData);
}

}  // namespace telemetry
