// The device's identity towards the telemetry server: account code, device id, push token and
// country, cached in memory and kept in the preference store, plus the platform word.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace telemetry {

class AccountManager {
  public:
    static constexpr const char* KeyDeviceId = "vsdk_key_device_id";
    static constexpr const char* KeyCode = "vsdk_key_code";
    static constexpr const char* KeyFcmToken = "vsdk_key_fcm_token";
    static constexpr const char* KeyCountry = "vsdk_key_country";

    static AccountManager& Instance();
    // Forgets the instance and its cache; the next Instance reads the store afresh, as a new
    // process does (tests restarting the app).
    static void Destroy();

    // Reads give the cached value, else the stored one (then cached), else none. Writes cache
    // and store; saving the store is the platform's business.
    std::optional<std::string> DeviceId();
    void DeviceId(std::string_view value);
    std::optional<std::string> FcmToken();
    void FcmToken(std::string_view value);
    std::optional<std::string> Country();
    void Country(std::string_view value);

    // -1 while the server has not assigned one; a stored -1 is looked up again on every read.
    int Code();
    void Code(int value);

    // "ios" on an iPhone, "android" everywhere else (desktops included).
    std::string Platform() const;

  private:
    AccountManager() = default;
    static std::optional<std::string> ReadString(std::optional<std::string>& cache,
                                                 const char* key);

    std::optional<std::string> _deviceId;
    std::optional<std::string> _fcmToken;
    int _code = -1;
    std::optional<std::string> _country;

    static inline std::unique_ptr<AccountManager> _instance;
};

}  // namespace telemetry
