// Reading and writing the push inbox's message files.
#include "platform/services/desktop/PushMessageFile.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace services::desktop {

namespace {

using Json = nlohmann::json;

// Names from the file go into a log line: short, one line, no control characters.
std::string Printable(std::string_view text, size_t max = 40) {
    std::string out;
    for (char c : text.substr(0, max)) {
        // Unsigned before comparing: where char is signed, the bytes of a non-ASCII UTF-8 letter
        // are negative, would count as below 0x20 and come out as question marks.
        auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7f) ? '?' : c;
    }
    // The limit counts bytes. A name of 45 bytes gives its first 40 and the dots, 43 in all; one
    // of exactly 40 comes out whole.
    if (text.size() > max)
        out += "...";
    return out;
}

std::string_view TypeWord(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::object:
            return "an object";
        case Json::value_t::array:
            return "a list";
        case Json::value_t::string:
            return "text";
        case Json::value_t::boolean:
            return "true or false";
        // Signed, unsigned and floating-point numbers are separate types in the library and share
        // this word.
        default:
            return "a number";
    }
}

// On a refusal `out` stays as it was. Null is refused like any other non-text, so a caller that
// accepts null must test for it first.
bool ReadText(const Json& value, std::string_view where, std::string& out, std::string& why) {
    if (!value.is_string()) {
        why = fmt::format("\"{}\" must be text, not {}", where, TypeWord(value));
        return false;
    }
    out = value.get<std::string>();
    return true;
}

// Fills `out` member by member, so a refusal can leave it partly filled; ReadPushMessage then
// drops the whole message. An empty object passes and changes nothing in `out`.
bool ReadNotification(const Json& value, PushNotification& out, std::string& why) {
    if (!value.is_object()) {
        why = fmt::format("\"notification\" must be an object, not {}", TypeWord(value));
        return false;
    }
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string& key = it.key();
        if (key == "title") {
            if (!ReadText(it.value(), "notification.title", out.title, why))
                return false;
        } else if (key == "body") {
            if (!ReadText(it.value(), "notification.body", out.body, why))
                return false;
        } else if (key == "clickAction") {
            // A null clickAction counts as left out. The title and the body have no such test, so
            // a null there is refused by ReadText.
            if (it.value().is_null())
                continue;
            std::string action;
            if (!ReadText(it.value(), "notification.clickAction", action, why))
                return false;
            out.clickAction = std::move(action);
        } else {
            why = fmt::format("unknown member \"notification.{}\" (title, body, clickAction)",
                              Printable(key));
            return false;
        }
    }
    return true;
}

// Nothing is converted: {"tab": 3} is refused with "data.tab" must be text, not a number. Null
// values inside are refused too, though "data" itself may be null.
bool ReadData(const Json& value, std::map<std::string, std::string>& out, std::string& why) {
    if (!value.is_object()) {
        why = fmt::format("\"data\" must be an object of texts, not {}", TypeWord(value));
        return false;
    }
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!it.value().is_string()) {
            why = fmt::format("\"data.{}\" must be text, not {}", Printable(it.key()),
                              TypeWord(it.value()));
            return false;
        }
        out[it.key()] = it.value().get<std::string>();
    }
    return true;
}

}  // namespace

std::optional<PushMessage> ReadPushMessage(std::string_view text, std::string& why) {
    // Tested before the parse, so an oversized text costs no parsing. Exactly 64 KiB still passes;
    // an empty text passes here and is refused below as not JSON.
    if (text.size() > kMaxPushMessageFileBytes) {
        why = fmt::format("it is larger than {} KiB", kMaxPushMessageFileBytes / 1024);
        return std::nullopt;
    }
    // Invalid UTF-8 inside a text fails the parse too.
    Json json = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) {
        why = "it is not JSON";
        return std::nullopt;
    }
    if (!json.is_object()) {
        why = fmt::format("it must be one JSON object, not {}", TypeWord(json));
        return std::nullopt;
    }
    PushMessage message;
    bool hasId = false;
    // The library keeps an object's members sorted by name, so they come as data, messageId,
    // notification, whatever their order in the file. With several faults, `why` names the first
    // in that order. Of a repeated member, the last value has already won.
    for (auto it = json.begin(); it != json.end(); ++it) {
        const std::string& key = it.key();
        if (key == "messageId") {
            if (!ReadText(it.value(), "messageId", message.messageId, why))
                return std::nullopt;
            hasId = true;
        } else if (key == "notification") {
            if (it.value().is_null())
                continue;
            // Null or absent leaves message.notification unset, while {} sets it. PushToast relies
            // on the difference: only a message without a notification gets the "data only" text.
            PushNotification notification;
            if (!ReadNotification(it.value(), notification, why))
                return std::nullopt;
            message.notification = std::move(notification);
        } else if (key == "data") {
            if (it.value().is_null())
                continue;
            if (!ReadData(it.value(), message.data, why))
                return std::nullopt;
        } else {
            why = fmt::format("unknown member \"{}\" (messageId, notification, data)",
                              Printable(key));
            return std::nullopt;
        }
    }
    // Waits until the loop is done, since the id may be absent altogether. A fault in another
    // member is therefore reported before a missing id.
    if (!hasId || message.messageId.empty()) {
        why = "\"messageId\" is missing or empty";
        return std::nullopt;
    }
    // Counts the decoded UTF-8 bytes, not the characters or the escapes in the file: an é takes
    // two, however it was written.
    if (message.messageId.size() > kMaxMessageIdBytes) {
        why = fmt::format("\"messageId\" is longer than {} bytes", kMaxMessageIdBytes);
        return std::nullopt;
    }
    return message;
}

// Checks no limits: a message with an empty or overlong id still gives a text, one that
// ReadPushMessage refuses. "data" is written even when empty, as {}, while an unset notification
// or clickAction is left out.
std::string PushMessageFileText(const PushMessage& message) {
    Json json = Json::object();
    json["messageId"] = message.messageId;
    if (message.notification) {
        Json n = Json::object();
        n["title"] = message.notification->title;
        n["body"] = message.notification->body;
        if (message.notification->clickAction)
            n["clickAction"] = *message.notification->clickAction;
        json["notification"] = std::move(n);
    }
    json["data"] = message.data;
    // With the library's default handler, a text that is not valid UTF-8 would make dump throw.
    // Here its bad bytes become the replacement character, so such a text does not read back
    // unchanged.
    return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace services::desktop
