// The identity's cache over the preference store.
#include "telemetry/AccountManager.h"

#include "platform/prefs.h"
#include "platform/services.h"

namespace telemetry {

using engine::PreferenceStore;

// Created on first use. The reference is valid only until Destroy, so callers should ask again and
// not keep it across one.
AccountManager& AccountManager::Instance() {
    if (!_instance)
        _instance.reset(new AccountManager());
    return *_instance;
}

void AccountManager::Destroy() {
    _instance.reset();
}

// Fills the caller's cache field in place, so the store is read once per value. A missing key
// leaves the cache empty and is looked up again next time, while a stored empty string counts as a
// value and is cached.
std::optional<std::string> AccountManager::ReadString(std::optional<std::string>& cache,
                                                      const char* key) {
    if (cache)
        return cache;
    if (PreferenceStore::HasKey(key))
        cache = PreferenceStore::GetString(key);
    return cache;
}

std::optional<std::string> AccountManager::DeviceId() {
    return ReadString(_deviceId, KeyDeviceId);
}

void AccountManager::DeviceId(std::string_view value) {
    // The cache is updated together with the store, because later reads return the cached value
    // without looking at the store.
    _deviceId = std::string(value);
    PreferenceStore::SetString(KeyDeviceId, value);
}

std::optional<std::string> AccountManager::FcmToken() {
    return ReadString(_fcmToken, KeyFcmToken);
}

void AccountManager::FcmToken(std::string_view value) {
    _fcmToken = std::string(value);
    PreferenceStore::SetString(KeyFcmToken, value);
}

std::optional<std::string> AccountManager::Country() {
    return ReadString(_country, KeyCountry);
}

void AccountManager::Country(std::string_view value) {
    _country = std::string(value);
    PreferenceStore::SetString(KeyCountry, value);
}

int AccountManager::Code() {
    // Here -1 doubles as the mark for "not cached", so no separate flag is needed.
    if (_code != -1)
        return _code;
    if (PreferenceStore::HasKey(KeyCode))
        _code = PreferenceStore::GetInt(KeyCode, -1);
    return _code;
}

void AccountManager::Code(int value) {
    _code = value;
    PreferenceStore::SetInt(KeyCode, value);
}

std::string AccountManager::Platform() const {
    return services::device().platform() == services::RuntimePlatform::IPhone ? "ios" : "android";
}

}  // namespace telemetry
