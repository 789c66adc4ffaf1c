// Asking the plug-in through the Java bridge, and reading its text.
#include "ads/MediationInfo.h"

#include "platform/json.h"
#include "platform/log.h"
#include "platform/services.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string_view>

namespace ads {

namespace {

// Turns the plug-in's text about ad network instances into records. A query goes from PluginText,
// which creates the Java object, calls it and releases it, to Parse, which cuts the text into
// entries and fields and reads each entry's configuration as JSON. The GetAvailable pair then
// picks the first usable record. No state is kept between calls, so each query asks the plug-in
// again. The pieces cut here are views into the caller's text and are valid only as long as it is.
std::vector<std::string_view> Split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(separator, from);
        std::string_view piece =
            text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
        if (!piece.empty())
            pieces.push_back(piece);
        if (at == std::string_view::npos)
            return pieces;
        from = at + separator.size();
    }
}

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsNullOrWhiteSpace(const std::optional<std::string>& text) {
    return !text || std::all_of(text->begin(), text->end(), IsWhiteSpace);
}

// A decimal 32-bit integer with optional white space around it and an optional sign.
std::optional<int32_t> ParseInt(std::string_view text) {
    while (!text.empty() && IsWhiteSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsWhiteSpace(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Blank text or a lone sign leaves nothing here and counts as unreadable, not as zero.
    if (text.empty())
        return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // One past INT32_MAX is let through because the sign is not applied yet: "-2147483648"
        // needs it, while "2147483648" is refused by the range check below. Stopping here also
        // keeps the 64-bit value from overflowing on long digit runs.
        if (value > int64_t{INT32_MAX} + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

std::optional<std::string> FirstIdentifier(const AdsInfoJsonObject& cfg) {
    // An empty text counts as given and ends the search.
    for (const std::optional<std::string>* id :
         {&cfg.placementId, &cfg.PlacementId, &cfg.adUnitId, &cfg.zoneId, &cfg.unitId}) {
        if (*id)
            return *id;
    }
    return std::nullopt;
}

// The first demand group's instance list of the kind, when the configuration has one.
const std::vector<std::optional<std::string>>* ControllerInstances(const AdsInfoJsonObject& cfg,
                                                                   MediationInfo::Kind kind) {
    // The result points into cfg, so it must not be used after cfg is gone.
    if (!cfg.controllerConfig || !cfg.controllerConfig->instancesMap)
        return nullptr;
    const AM_instancesMap& map = *cfg.controllerConfig->instancesMap;
    const auto& groups =
        kind == MediationInfo::Kind::RewardedVideo ? map.rewardedVideo : map.interstitial;
    if (!groups || groups->empty() || !groups->front().instances)
        return nullptr;
    return &*groups->front().instances;
}

}  // namespace

std::optional<std::string> MediationInfo::PluginText(const char* method) {
    services::JavaBridge& bridge = services::javaBridge();
    std::string error;
    services::JavaBridge::Instance instance = 0;
    std::optional<std::string> text;
    bool called = false;
    // The instance is declared outside the try so that a call that throws still reaches the
    // release below.
    try {
        instance = bridge.Create(kPluginClass, error);
        if (instance != 0)
            called = bridge.CallStaticString(instance, method, text, error);
    } catch (const std::exception& e) {
        error = e.what();
        called = false;
    }
    if (instance != 0)
        bridge.Release(instance);
    if (instance == 0 || !called) {
        if (error.empty())
            error = std::string("the Java bridge failed on ") + kPluginClass + "." + method;
        engine::Log::Error("MediationInfo: {}", error);
        return std::nullopt;
    }
    if (text && text->size() > kMaxTextBytes) {
        engine::Log::Error("MediationInfo: {}.{} gave {} bytes, more than the {} read; ignored",
                           kPluginClass, method, text->size(), kMaxTextBytes);
        return std::nullopt;
    }
    // Still none when the call succeeded but gave no text; that case is not logged.
    return text;
}

std::optional<std::string> MediationInfo::GetAdsInformationString() {
    return PluginText("GetAdsInformation");
}

std::optional<std::string> MediationInfo::GetInterstitialInformationString() {
    return PluginText("GetInterstitialInformation");
}

std::optional<std::vector<AdsInformation>> MediationInfo::Parse(
    const std::optional<std::string>& text, Kind kind) {
    // None means there was no text to read. A text whose entries are all skipped gives an empty
    // list instead.
    if (!text || text->empty())
        return std::nullopt;
    const char* prefix =
        kind == Kind::RewardedVideo ? "GetAdsInformation: " : "GetInterstitialInformation: ";
    std::vector<AdsInformation> result;
    // Shared by the entries of this text: those without an identifier of their own take the
    // controller's instances in turn.
    size_t k = 0;
    // Counts skipped entries too, from 1, so log lines give the entry's place among the non-empty
    // pieces.
    size_t number = 0;
    for (std::string_view entry : Split(*text, "$$$")) {
        ++number;
        std::vector<std::string_view> fields = Split(entry, "~~~");
        // Split drops empty fields, so they count as absent: "7~~~~~~1~~~{}" has three fields, not
        // four, and is skipped.
        if (fields.size() < 4) {
            engine::Log::Error("{}entry {} has {} fields, fewer than the 4 it needs (number, "
                               "name, state, configuration)",
                               prefix, number, fields.size());
            continue;
        }
        // Field 0 is a number the plug-in writes and nothing reads.
        std::string name(fields[1]);
        // An unreadable state does not drop the entry; it is kept as unavailable. " 1 " reads as 1
        // and is available, "yes" becomes -1.
        const int state = ParseInt(fields[2]).value_or(-1);
        std::string detail(fields[3]);
        std::string error;
        std::optional<AdsInfoJsonObject> cfg =
            engine::JsonUtility::FromJson<AdsInfoJsonObject>(detail, &error);
        if (!cfg) {
            engine::Log::Error("{}entry {}: the configuration is not valid: {}", prefix, number,
                               error);
            continue;
        }
        std::optional<std::string> id = FirstIdentifier(*cfg);
        // A blank identifier ends up here as well as a missing one: with placementId "" and
        // adUnitId "x", the controller's list is tried next, not "x".
        if (IsNullOrWhiteSpace(id)) {
            const auto* instances = ControllerInstances(*cfg, kind);
            // The position moves on only when a list entry is taken. If each configuration lists
            // "a" and "b" and only the second of three entries has its own identifier, the first
            // gets "a" and the third "b". A blank list entry uses up its turn and yields
            // "default".
            if (instances && instances->size() > k) {
                id = (*instances)[k];
                ++k;
            }
            if (IsNullOrWhiteSpace(id))
                id = "default";
        }
        result.emplace_back(std::move(name), state, std::move(*id), std::move(detail));
    }
    return result;
}

std::optional<std::vector<AdsInformation>> MediationInfo::GetAdsInformation() {
    return Parse(GetAdsInformationString(), Kind::RewardedVideo);
}

std::optional<std::vector<AdsInformation>> MediationInfo::GetInterstitialInformation() {
    return Parse(GetInterstitialInformationString(), Kind::Interstitial);
}

namespace {
// Returns a copy, since the list passed in is usually a temporary that ends with the caller's
// statement.
std::optional<AdsInformation> FirstAvailable(const std::optional<std::vector<AdsInformation>>& all) {
    if (!all)
        return std::nullopt;
    for (const AdsInformation& info : *all) {
        if (info.Available)
            return info;
    }
    return std::nullopt;
}
}  // namespace

std::optional<AdsInformation> MediationInfo::GetAvailableAdsInformation() {
    return FirstAvailable(GetAdsInformation());
}

std::optional<AdsInformation> MediationInfo::GetAvailableInterstitialInformation() {
    return FirstAvailable(GetInterstitialInformation());
}

}  // namespace ads
