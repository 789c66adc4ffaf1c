// The player's lane keys and palette, written into a scene document.
#include "play/PlayerChoices.h"

#include <nlohmann/json.hpp>

#include <array>

namespace play {

namespace {

// Rewrites a scene document in place with the player's lane choices. The choices start from the
// default keys and take over the settings that can be parsed. Apply then walks the JSON
// recursively: strings go through the palette test, and an object with components has its pressed
// lane looked up so that its key bindings can be replaced.
constexpr std::array<std::string_view, 4> kLanes = {"left", "down", "up", "right"};

// Whether the pack draws this sprite in a lane's colour (the notes, their trails and tails, the
// pressed and glowing targets; the targets at rest are grey).
bool IsLaneSprite(std::string_view sprite) {
    constexpr std::string_view kFolder = "sprites/play/";
    if (!sprite.starts_with(kFolder))
        return false;
    const std::string_view name = sprite.substr(kFolder.size());
    for (std::string_view lane : kLanes) {
        const std::string l(lane);
        for (const std::string& candidate :
             {"arrow-" + l, "hold-" + l, "hold-" + l + "-end", "target-" + l + "-pressed",
              "target-" + l + "-glow"}) {
            if (name == candidate)
                return true;
        }
    }
    return false;
}

// Takes the first TouchDown call with a usable lane, in component order; -1 means that the object
// presses no lane.
int PressedLane(const nlohmann::json& components) {
    for (const nlohmann::json& c : components) {
        if (!c.is_object() || c.value("type", "") != "InputButton" || !c.contains("fields"))
            continue;
        const nlohmann::json& f = c["fields"];
        if (!f.is_object() || !f.contains("onDown") || !f["onDown"].is_array())
            continue;
        for (const nlohmann::json& call : f["onDown"]) {
            if (call.is_object() && call.value("method", "") == "TouchDown" &&
                call.contains("intArgument") && call["intArgument"].is_number_integer()) {
                const int lane = call["intArgument"].get<int>();
                // The lane later indexes laneKeys, so a number outside 0 to 3 is passed over and
                // the search goes on.
                if (lane >= 0 && lane < static_cast<int>(kLanes.size()))
                    return lane;
            }
        }
    }
    return -1;
}

}  // namespace

PlayerChoices PlayerChoices::Defaults() {
    PlayerChoices c;
    engine::ParseLaneKeys(engine::settings::laneKeys.spec.defaultValue, c.laneKeys);
    return c;
}

PlayerChoices PlayerChoices::FromSettings() {
    PlayerChoices c = Defaults();
    // Parsed into a separate value, so a text that fails to parse leaves the default keys in
    // place.
    engine::LaneKeys keys;
    if (engine::ParseLaneKeys(engine::settings::laneKeys.Get(), keys))
        c.laneKeys = std::move(keys);
    c.palette = engine::settings::lanePalette.Get();
    return c;
}

std::string PlayerChoices::PaletteSprite(std::string_view sprite, std::string_view palette) {
    // With a palette called "soft", sprites/play/hold-up-end becomes
    // sprites/play/hold-up-end-soft. The suffixed name matches no lane sprite, so applying the
    // same choices again does not add a second suffix.
    if (palette == "classic" || palette.empty() || !IsLaneSprite(sprite))
        return std::string(sprite);
    return std::string(sprite) + "-" + std::string(palette);
}

void PlayerChoices::Apply(nlohmann::json& document) const {
    Apply(document, 0);
}

void PlayerChoices::Apply(nlohmann::json& document, int depth) const {
    // A scene file is the pack's, but still outside input: its depth is checked before each
    // step down, and what lies deeper is left for the scene reader to refuse.
    if (depth > kMaxApplyDepth)
        return;
    if (document.is_string()) {
        if (palette != "classic")
            document = PaletteSprite(document.get<std::string>(), palette);
        return;
    }
    if (document.is_array()) {
        for (nlohmann::json& item : document)
            Apply(item, depth + 1);
        return;
    }
    if (!document.is_object())
        return;
    for (auto& [key, value] : document.items())
        Apply(value, depth + 1);
    if (!document.contains("components") || !document["components"].is_array())
        return;
    nlohmann::json& components = document["components"];
    const int lane = PressedLane(components);
    if (lane < 0)
        return;
    for (nlohmann::json& c : components) {
        if (!c.is_object() || c.value("type", "") != "KeyBinding")
            continue;
        nlohmann::json keys = nlohmann::json::array();
        for (const std::string& k : laneKeys[static_cast<size_t>(lane)]) {
            if (!k.empty())
                keys.push_back(k);
        }
        c["fields"]["keys"] = std::move(keys);
    }
}

}  // namespace play
