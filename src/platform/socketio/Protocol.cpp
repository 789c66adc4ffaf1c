// The Engine.IO v4 / Socket.IO v5 wire codec: everything the client reads or writes on the wire,
// kept free of I/O so the parsers can be fuzzed and tested frame by frame.
#include "platform/socketio/Protocol.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace socketio::protocol {

namespace {

// Translates between wire text and typed values in both directions, without any I/O. Outgoing, it
// turns a URL and query into a handshake target and puts the packet digits in front of event and
// connect payloads. Incoming, FrameReader::OnText picks a path by the first character, sending
// open packets to ParseOpen and message packets to ParseSocketPacket, and malformed input becomes
// a Frame of kind Error instead of an exception. The only state kept between calls is the reader's
// count and name for attachments still due, so one reader must see the frames of a connection in
// order of arrival.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '-' || c == '.' ||
           c == '_';
}

bool IsIpv6Char(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

std::string Lower(std::string_view s) {
    std::string out(s);
    // The parameter is unsigned because std::tolower is undefined for negative values other than
    // EOF, which a plain char above 0x7f may become.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Counting brackets outside strings is enough to bound what the JSON parser would build.
bool NestsDeeperThan(std::string_view s, int limit) {
    bool inString = false;
    bool escape = false;
    int depth = 0;
    for (char c : s) {
        if (inString) {
            // Skips the character after a backslash, so the quote in \" does not end the string
            // and brackets behind it are not counted.
            if (escape) {
                escape = false;
            } else if (c == '\\') {
                escape = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            // A stray closing bracket can take the depth below zero, but the parser stops at that
            // bracket as malformed, so deeper nesting after it is never built.
            --depth;
        }
    }
    return false;
}

// Parses JSON text without throwing; nothing on malformed or too deeply nested input.
std::optional<nlohmann::json> ParseJson(std::string_view text, std::string& error) {
    if (NestsDeeperThan(text, kMaxJsonDepth)) {
        error = "JSON nested too deeply";
        return std::nullopt;
    }
    // The last argument turns exceptions off; malformed or empty text then comes back as a
    // discarded value.
    nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) {
        error = "invalid JSON";
        return std::nullopt;
    }
    return value;
}

std::optional<std::chrono::milliseconds> ReadMilliseconds(const nlohmann::json& object,
                                                          const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer())
        return std::nullopt;
    // A day bounds the deadline arithmetic far from overflow.
    constexpr std::int64_t kMax = 24LL * 3600 * 1000;
    // Capped before the cast, because a huge unsigned value would turn negative or wrap.
    // 18446744073709551615 becomes 86400001, one above kMax, and is refused below.
    std::int64_t v =
        it->is_number_unsigned()
            ? static_cast<std::int64_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), kMax + 1))
            : it->get<std::int64_t>();
    if (v < 0 || v > kMax)
        return std::nullopt;
    return std::chrono::milliseconds(v);
}

// The stated size of these tables must match the number of names: a larger one leaves empty
// entries, which an empty name would then match.
constexpr std::array<std::string_view, 6> kReservedEvents = {
    "connect", "connect_error", "disconnect", "disconnecting", "newListener", "removeListener"};
constexpr std::array<std::string_view, 8> kStateEvents = {
    "connect",           "disconnect",       "error",        "reconnect", "reconnecting",
    "reconnect_attempt", "reconnect_failed", "connect_error"};
constexpr std::array<std::string_view, 6> kReservedQueryKeys = {"EIO", "transport", "sid",
                                                                "t",   "b64",       "j"};

Frame Fail(std::string why) {
    Frame f;
    f.kind = FrameKind::Error;
    f.text = std::move(why);
    return f;
}

// Fills `why` only on failure. The emptiness test must come first, since data[0] on an empty const
// array is undefined.
bool IsValidEventArray(const nlohmann::json& data, std::string& why) {
    if (!data.is_array() || data.empty()) {
        why = "event payload is not a non-empty array";
        return false;
    }
    if (!data[0].is_string()) {
        why = "event name is not a string";
        return false;
    }
    if (IsReservedEventName(data[0].get_ref<const std::string&>())) {
        why = "event uses a reserved name";
        return false;
    }
    return true;
}

}  // namespace

std::optional<Endpoint> ParseUrl(std::string_view url, std::string& error) {
    auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) {
        error = "URL has no scheme";
        return std::nullopt;
    }
    Endpoint e;
    std::string scheme = Lower(url.substr(0, schemeEnd));
    if (scheme == "ws" || scheme == "http") {
        e.tls = false;
        e.port = 80;
    } else if (scheme == "wss" || scheme == "https") {
        e.tls = true;
        e.port = 443;
    } else {
        error = "URL scheme is not ws, wss, http or https";
        return std::nullopt;
    }
    std::string_view rest = url.substr(schemeEnd + 3);
    std::size_t authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    // The npos case is handled apart because substr(npos) would throw.
    std::string_view tail =
        authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);
    // Checked first for the sake of a clear message; further down, "user:pw@host" would be
    // reported as an invalid port.
    if (authority.find('@') != std::string_view::npos) {
        error = "URL carries credentials";
        return std::nullopt;
    }
    std::string_view portText;
    bool ipv6 = false;
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) {
            error = "URL has an unclosed IPv6 address";
            return std::nullopt;
        }
        // Stored without brackets. For "[::1]:8080" the closing bracket is at index 4, so three
        // characters from index 1 give "::1", and ":8080" is left for the port.
        e.host = std::string(authority.substr(1, close - 1));
        ipv6 = true;
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                error = "URL has text after the IPv6 address";
                return std::nullopt;
            }
            portText = after.substr(1);
            if (portText.empty()) {
                error = "URL has an empty port";
                return std::nullopt;
            }
        }
        if (e.host.empty() || !std::all_of(e.host.begin(), e.host.end(), IsIpv6Char)) {
            error = "URL has an invalid IPv6 address";
            return std::nullopt;
        }
    } else {
        // An IPv6 address without brackets fails here: "::1" splits into port "1" and host ":",
        // and a colon is not a host character.
        auto colon = authority.rfind(':');
        if (colon != std::string_view::npos) {
            portText = authority.substr(colon + 1);
            authority = authority.substr(0, colon);
            if (portText.empty()) {
                error = "URL has an empty port";
                return std::nullopt;
            }
        }
        e.host = std::string(authority);
        if (e.host.empty() || !std::all_of(e.host.begin(), e.host.end(), IsHostChar)) {
            error = "URL has an invalid host";
            return std::nullopt;
        }
    }
    if (!portText.empty()) {
        unsigned port = 0;
        auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        // The whole text must be consumed, so "80a" is refused, as are signs, 0 and anything above
        // 65535.
        if (ec != std::errc{} || end != portText.data() + portText.size() || port == 0 ||
            port > 65535) {
            error = "URL has an invalid port";
            return std::nullopt;
        }
        e.port = static_cast<std::uint16_t>(port);
    }
    std::size_t pathEnd = tail.find_first_of("?#");
    // Only a query is refused. A fragment is cut off silently, along with any "?" that comes after
    // the "#".
    if (pathEnd != std::string_view::npos && tail[pathEnd] == '?') {
        error = "URL carries a query; handshake parameters belong in the options";
        return std::nullopt;
    }
    std::string_view path = tail.substr(0, pathEnd);
    if (path.empty() || path == "/") {
        e.path = "/socket.io/";
    } else {
        for (char c : path) {
            // The path goes into the request target unescaped, so anything outside 0x21 to 0x7e is
            // refused here. The cast matters where char is signed: bytes from 0x80 up would be
            // negative.
            if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
                error = "URL path has a space, control or non-ASCII character";
                return std::nullopt;
            }
        }
        e.path = std::string(path);
    }
    // Puts back the brackets that were stripped above, so the address's own colons cannot be taken
    // for the one before a port.
    std::string hostText = ipv6 ? "[" + e.host + "]" : e.host;
    e.hostHeader =
        (e.port == 80 || e.port == 443) ? hostText : hostText + ":" + std::to_string(e.port);
    return e;
}

// Works byte by byte, so a multi-byte UTF-8 character gives several escapes: the bytes C3 A9
// become "%C3%A9", and a space becomes "%20".
std::string EncodeUriComponent(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Without the cast a negative char would index kHex out of range.
        auto c = static_cast<unsigned char>(ch);
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.' || c == '!' || c == '~' || c == '*' ||
                    c == '\'' || c == '(' || c == ')';
        if (keep) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        }
    }
    return out;
}

bool IsReservedQueryKey(std::string_view key) {
    return std::find(kReservedQueryKeys.begin(), kReservedQueryKeys.end(), key) !=
           kReservedQueryKeys.end();
}

// Every pair ends in "&", so the fixed tail needs no special case for an empty query. Path
// "/socket.io/" with token "a b" gives "/socket.io/?token=a%20b&EIO=4&transport=websocket".
std::string HandshakeTarget(const Endpoint& endpoint, const Query& query) {
    std::string target = endpoint.path;
    target += '?';
    for (const auto& [key, value] : query) {
        // Keeps the caller's query from repeating or contradicting the parameters that the
        // protocol sets itself.
        if (IsReservedQueryKey(key))
            continue;
        target += EncodeUriComponent(key);
        target += '=';
        target += EncodeUriComponent(value);
        target += '&';
    }
    target += "EIO=4&transport=websocket";
    return target;
}

// Doubles the first delay for each attempt, shifts it by a random share and clamps the result.
// With first 1000, attempt 2, max 5000, randomization 0.5 and r 0.75, the base is 4000 and the
// deviation 1500; the first decimal of r is 7, which is odd, so the sum is 5500 and the result
// 5000. With r 0.25 the digit 2 is even, and the result is 4000 - 500 = 3500.
std::chrono::milliseconds BackoffDelay(std::size_t attempt, std::chrono::milliseconds first,
                                       std::chrono::milliseconds max, double randomization,
                                       double r) {
    // Past 2^31 the delay is long clamped to the maximum; capping the exponent keeps it finite.
    double base = static_cast<double>(std::max<std::int64_t>(first.count(), 0)) *
                  std::ldexp(1.0, static_cast<int>(std::min<std::size_t>(attempt, 31)));
    randomization = std::clamp(randomization, 0.0, 1.0);
    // Keeps r below 1, so that its first decimal digit, which picks the direction, stays within 0
    // to 9.
    r = std::clamp(r, 0.0, 0.999999999);
    if (randomization > 0) {
        double deviation = std::floor(r * randomization * base);
        base =
            (static_cast<int>(std::floor(r * 10)) & 1) == 0 ? base - deviation : base + deviation;
    }
    // A negative maximum counts as zero, since std::clamp is undefined when the lower bound
    // exceeds the upper.
    double limit = static_cast<double>(std::max<std::int64_t>(max.count(), 0));
    double delay = std::clamp(base, 0.0, limit);
    return std::chrono::milliseconds(static_cast<std::int64_t>(delay));
}

bool IsReservedEventName(std::string_view name) {
    return std::find(kReservedEvents.begin(), kReservedEvents.end(), name) != kReservedEvents.end();
}

bool IsStateEventName(std::string_view name) {
    return std::find(kStateEvents.begin(), kStateEvents.end(), name) != kStateEvents.end();
}

// Passes the name through the JSON writer so that quotes and control characters are escaped. Name
// "say" without an argument gives 42["say"], while a JSON null argument gives 42["say",null].
// Throws a JSON exception on invalid UTF-8, which the caller has to catch.
std::string EncodeEvent(std::string_view name, const nlohmann::json* arg) {
    std::string out = "42[";
    out += nlohmann::json(name).dump();
    if (arg != nullptr) {
        out += ',';
        out += arg->dump();
    }
    out += ']';
    return out;
}

std::string EncodeConnect(std::string_view authJson) {
    std::string out = "40";
    // Appended as it stands, so the caller must pass valid JSON text or nothing; empty text gives
    // a bare "40".
    out += authJson;
    return out;
}

std::optional<OpenInfo> ParseOpen(std::string_view json, std::string& error) {
    auto value = ParseJson(json, error);
    if (!value)
        return std::nullopt;
    if (!value->is_object()) {
        error = "open packet is not an object";
        return std::nullopt;
    }
    OpenInfo info;
    auto sid = value->find("sid");
    // The type is tested before get_ref, which would throw on a value that is not a string.
    if (sid == value->end() || !sid->is_string() || sid->get_ref<const std::string&>().empty()) {
        error = "open packet has no sid";
        return std::nullopt;
    }
    info.sid = sid->get<std::string>();
    auto interval = ReadMilliseconds(*value, "pingInterval");
    auto timeout = ReadMilliseconds(*value, "pingTimeout");
    if (!interval || !timeout) {
        error = "open packet has no valid pingInterval and pingTimeout";
        return std::nullopt;
    }
    info.pingInterval = *interval;
    info.pingTimeout = *timeout;
    // Optional, unlike the fields above: a missing, zero, negative or non-integer value leaves the
    // default in OpenInfo instead of failing the packet.
    auto maxPayload = value->find("maxPayload");
    if (maxPayload != value->end() && maxPayload->is_number_unsigned() &&
        maxPayload->get<std::uint64_t>() > 0) {
        // Clamped so that the cast cannot cut off high bits where size_t is narrower than 64 bits.
        info.maxPayload = static_cast<std::size_t>(
            std::min<std::uint64_t>(maxPayload->get<std::uint64_t>(), SIZE_MAX));
    }
    return info;
}

// Reads the header from left to right with the cursor i: type, attachment count, namespace, ack
// id, then the payload. For 51-/chat,7["f"] that is type 5, one attachment, namespace "/chat", ack
// id 7 and payload ["f"]. The order is fixed, because each optional part is recognised only by the
// character at the cursor.
Frame ParseSocketPacket(std::string_view p) {
    if (p.empty())
        return Fail("empty Socket.IO packet");
    if (p[0] < '0' || p[0] > '6')
        return Fail("unknown Socket.IO packet type");
    int type = p[0] - '0';
    std::size_t i = 1;
    std::size_t attachments = 0;
    if (type == 5 || type == 6) {
        std::size_t start = i;
        while (i < p.size() && IsDigit(p[i]))
            ++i;
        // Needs one to six digits followed by "-". The cap of 999999 always fits, so the
        // conversion below cannot fail.
        if (i == start || i >= p.size() || p[i] != '-' || i - start > 6)
            return Fail("binary packet has an invalid attachment count");
        std::from_chars(p.data() + start, p.data() + i, attachments);
        ++i;
    }
    std::string nsp = "/";
    if (i < p.size() && p[i] == '/') {
        auto comma = p.find(',', i);
        // Without a comma the rest of the packet is the namespace, and there is neither ack id nor
        // payload.
        if (comma == std::string_view::npos) {
            nsp = std::string(p.substr(i));
            i = p.size();
        } else {
            nsp = std::string(p.substr(i, comma - i));
            i = comma + 1;
        }
    }
    std::optional<std::uint64_t> ackId;
    {
        std::size_t start = i;
        while (i < p.size() && IsDigit(p[i]))
            ++i;
        if (i > start) {
            // Fifteen digits are far below the 64-bit limit, so from_chars cannot overflow and its
            // result needs no check.
            if (i - start > 15)
                return Fail("ack id too long");
            std::uint64_t id = 0;
            std::from_chars(p.data() + start, p.data() + i, id);
            ackId = id;
        }
    }
    std::string_view payload = p.substr(i);
    std::optional<nlohmann::json> data;
    // An absent payload leaves `data` unset, which is not the same as the text "null": that sets
    // it to a JSON null.
    if (!payload.empty()) {
        std::string why;
        data = ParseJson(payload, why);
        if (!data)
            return Fail("Socket.IO packet payload: " + why);
    }

    Frame f;
    f.ackId = ackId;
    f.attachments = attachments;
    std::string why;
    switch (type) {
        case 0:
            if (data && !data->is_object())
                return Fail("CONNECT payload is not an object");
            // A missing, empty or non-text sid is not an error at this point; the caller gets a
            // kind of its own for it.
            if (data && data->contains("sid") && (*data)["sid"].is_string() &&
                !(*data)["sid"].get_ref<const std::string&>().empty()) {
                f.kind = FrameKind::Connect;
                f.text = (*data)["sid"].get<std::string>();
            } else {
                f.kind = FrameKind::ConnectWithoutId;
            }
            break;
        case 1:
            f.kind = FrameKind::Disconnect;
            break;
        case 2:
            // `why` stays empty only when there was no payload at all, since the validator sets it
            // on each failure.
            if (!data || !IsValidEventArray(*data, why))
                return Fail(why.empty() ? "event without payload" : why);
            f.kind = FrameKind::Event;
            f.data = std::move(*data);
            break;
        case 3:
            if (!data || !data->is_array())
                return Fail("ACK payload is not an array");
            f.kind = FrameKind::Ack;
            f.data = std::move(*data);
            break;
        case 4:
            if (!data || !(data->is_object() || data->is_string()))
                return Fail("CONNECT_ERROR payload is not an object or text");
            f.kind = FrameKind::ConnectError;
            f.data = std::move(*data);
            break;
        case 5:
            if (!data || !IsValidEventArray(*data, why))
                return Fail(why.empty() ? "event without payload" : why);
            f.kind = FrameKind::BinaryStarted;
            // Only the name is kept for a binary event; its arguments are not copied into the
            // frame.
            f.text = (*data)[0].get<std::string>();
            break;
        // Reached only by type 6, because the range was checked at the top.
        default:
            if (!data || !data->is_array())
                return Fail("BINARY_ACK payload is not an array");
            f.kind = FrameKind::BinaryStarted;
            f.text = "ack";
            break;
    }
    // Attachments follow whatever namespace the packet is for, so only then is it dropped.
    if (nsp != "/" && f.kind != FrameKind::BinaryStarted) {
        // The checks above have already run, so a malformed packet for another namespace is still
        // reported as an Error.
        f.kind = FrameKind::Ignored;
        f.text = "packet for namespace " + nsp;
        f.data = nullptr;
    }
    return f;
}

Frame FrameReader::OnText(std::string_view text) {
    // Applies to every text frame, pings included. The count is left as it is, so text keeps
    // failing until enough binary frames have arrived.
    if (pendingAttachments_ > 0)
        return Fail("text frame inside a binary packet's attachments");
    if (text.empty())
        return Fail("empty frame");
    Frame f;
    switch (text[0]) {
        case '0': {
            std::string why;
            auto open = ParseOpen(text.substr(1), why);
            if (!open)
                return Fail("open packet: " + why);
            f.kind = FrameKind::Open;
            f.open = std::move(*open);
            return f;
        }
        case '1':
            f.kind = FrameKind::Close;
            return f;
        case '2':
            f.kind = FrameKind::Ping;
            return f;
        case '3':
            f.kind = FrameKind::Pong;
            return f;
        case '4':
            f = ParseSocketPacket(text.substr(1));
            if (f.kind == FrameKind::BinaryStarted) {
                pendingAttachments_ = f.attachments;
                pendingName_ = f.text;
                // No binary frame will follow to complete such a packet, so it is reported as done
                // at once.
                if (pendingAttachments_ == 0)
                    f.kind = FrameKind::BinaryDone;
            }
            return f;
        case '5':
        case '6':
            f.kind = FrameKind::Ignored;
            f.text = "upgrade or noop packet";
            return f;
        default:
            return Fail("unknown Engine.IO packet type");
    }
}

// Counts attachments down without looking at their content. With two due, the first call returns
// AttachmentSkipped, the second BinaryDone and a third StrayBinary. The first two carry the name
// that OnText stored, so the caller can tell which packet they belong to.
Frame FrameReader::OnBinary() {
    Frame f;
    if (pendingAttachments_ == 0) {
        f.kind = FrameKind::StrayBinary;
        return f;
    }
    --pendingAttachments_;
    f.kind = pendingAttachments_ == 0 ? FrameKind::BinaryDone : FrameKind::AttachmentSkipped;
    f.text = pendingName_;
    return f;
}

}  // namespace socketio::protocol
