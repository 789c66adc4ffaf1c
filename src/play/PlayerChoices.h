// The player's ways of seeing and pressing the lanes (the settings scrollSpeed, laneKeys and
// lanePalette), written into the play screen's scene before it is built: each lane pad takes the
// player's keys, and every lane-coloured sprite its twin in the chosen palette. At the defaults
// the scene is left exactly as the file has it.
#pragma once

#include "platform/json.h"
#include "platform/settings.h"

#include <string>
#include <string_view>

namespace play {

struct PlayerChoices {
    engine::LaneKeys laneKeys;
    std::string palette = "classic";

    // The defaults: the scene file's own keys and colours.
    static PlayerChoices Defaults();
    // The values in the settings (a bad laneKeys value already fell back to the default there).
    static PlayerChoices FromSettings();

    // The sprite a lane-coloured sprite of the pack is drawn with in `palette`; any other sprite
    // (and every sprite in "classic") is returned as it is.
    static std::string PaletteSprite(std::string_view sprite, std::string_view palette);
    // Rewrites a scene document: the KeyBinding of each object whose InputButton presses lane N
    // (TouchDown with intArgument N) gets lane N's keys; every lane-coloured sprite name becomes
    // the palette's. Values nested deeper than kMaxApplyDepth are left as they are.
    void Apply(nlohmann::json& document) const;

    static constexpr int kMaxApplyDepth = 256;

  private:
    void Apply(nlohmann::json& document, int depth) const;
};

}  // namespace play
