// The catalogue of server record kinds and the checked decode of a received event.
#include "telemetry/ServerRecords.h"

#include "telemetry/SCRecords.h"

#include <fmt/format.h>

#include <functional>
#include <utility>

namespace telemetry::ServerRecords {

namespace {

// Pairs each event name with a factory in one table, which both the list of names and the creation
// of records read, so the two cannot disagree. A received packet is tested in steps: its shape,
// its name, the type of its argument, then size and depth, and only after these is the argument
// mapped onto a fresh record. The first test that does not pass ends the decode with null and a
// reason. The tables are built on first use and do not change afterwards.
struct Kind {
    std::string event;
    std::function<std::unique_ptr<SCMessage>()> make;
};

// Builds one throwaway record just to ask it for its event name, so T needs a default constructor.
// The factory captures nothing and makes a new record at each call.
template <class T>
Kind KindOf() {
    T templ;
    return Kind{templ.GetEvent(), [] { return std::make_unique<T>(); }};
}

const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        KindOf<SCInitSession>(),    KindOf<SCClientConfig>(),       KindOf<SCRemoteConfig>(),
        KindOf<SCAdLog>(),          KindOf<SCUpdateAdLog>(),        KindOf<SCLoadGameLog>(),
        KindOf<SCSessionModeLog>(), KindOf<SCForceUpdateVersion>(), KindOf<SCForceClose>(),
    };
    return kinds;
}

// An explicit stack, so a hostile document cannot make the check itself recurse deeply.
bool Walk(const nlohmann::json& root, std::size_t limit, int maxDepth, std::string& why) {
    struct Item {
        const nlohmann::json* value;
        int depth;
    };
    // The root counts as level 1: with a maxDepth of 16, sixteen nested containers pass and a
    // seventeenth does not, while a plain value at level 17 still passes.
    std::vector<Item> stack{{&root, 1}};
    std::size_t bytes = 0;
    while (!stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        const nlohmann::json& v = *item.value;
        if ((v.is_object() || v.is_array()) && item.depth > maxDepth) {
            why = fmt::format("nested deeper than {} levels", maxDepth);
            return false;
        }
        switch (v.type()) {
            case nlohmann::json::value_t::object:
                bytes += 2;
                for (auto it = v.begin(); it != v.end(); ++it) {
                    // The 4 stands for the key's quotes, colon and comma. {"a":1} counts 2 + 5 + 8
                    // = 15, though its text has 7 bytes.
                    bytes += it.key().size() + 4;
                    stack.push_back({&it.value(), item.depth + 1});
                }
                break;
            case nlohmann::json::value_t::array:
                bytes += 2;
                for (const auto& child : v) {
                    bytes += 1;
                    stack.push_back({&child, item.depth + 1});
                }
                break;
            case nlohmann::json::value_t::string:
                bytes += v.get_ref<const std::string&>().size() + 2;
                break;
            default:
                bytes += 8;
                break;
        }
        // Tested after each value, so a total equal to the limit still passes.
        if (bytes > limit) {
            why = fmt::format("larger than {} bytes", limit);
            return false;
        }
    }
    return true;
}

}  // namespace

const std::vector<std::string>& EventNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const Kind& k : Kinds())
            out.push_back(k.event);
        return out;
    }();
    return names;
}

std::unique_ptr<SCMessage> Create(std::string_view event) {
    for (const Kind& k : Kinds()) {
        if (k.event == event)
            return k.make();
    }
    return nullptr;
}

bool WithinLimits(const nlohmann::json& value, std::size_t limit, int maxDepth, std::string& why) {
    return Walk(value, limit, maxDepth, why);
}

std::unique_ptr<SCMessage> Decode(const nlohmann::json& packet, std::string& why) {
    if (!packet.is_array() || packet.empty() || !packet[0].is_string()) {
        why = "not an event packet";
        return nullptr;
    }
    std::unique_ptr<SCMessage> record = Create(packet[0].get_ref<const std::string&>());
    if (!record) {
        why = "no server record has this event name";
        return nullptr;
    }
    // Arguments after the first are ignored.
    if (packet.size() < 2 || !packet[1].is_object()) {
        why = "its argument is not a JSON object";
        return nullptr;
    }
    const nlohmann::json& argument = packet[1];
    if (!WithinLimits(argument, kMaxBytes, kMaxDepth, why))
        return nullptr;
    std::string error;
    // On failure the record is destroyed here, so a partly filled one never reaches the caller.
    if (!record->FromJson(argument, &error)) {
        why = "cannot be decoded: " + error;
        return nullptr;
    }
    return record;
}

}  // namespace telemetry::ServerRecords
