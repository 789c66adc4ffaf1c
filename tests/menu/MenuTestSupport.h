// What the menu tests share: catalogue text built from a few fields, and a song cell built in
// code with the parts a scene's cell has (labels, thumbnail, stars, badges, play button).
#pragma once

#include "menu/MenuCell.h"
#include "catalogue/MenuAllTabs.h"
#include "catalogue/MenuLoadSong.h"

#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/ui.h"

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

namespace menu::testing {

using Strings = std::vector<std::string>;

// One catalogue entry; the name defaults to the folder.
inline std::string Item(const std::string& song, int diff, int hot, const std::string& name = "",
                        bool unlock = false, const std::string& character = "dad") {
    return fmt::format(
        R"({{"songId":1,"name":"{}","week":"w","icon":"{}","song":"{}","character":"{}",)"
        R"("diff":{},"hot":{},"unlock":{}}})",
        name.empty() ? song : name, song, song, character, diff, hot, unlock ? "true" : "false");
}

inline std::string Tab(const std::string& label, const Strings& items) {
    std::string list;
    for (const std::string& i : items)
        list += (list.empty() ? "" : ",") + i;
    return fmt::format(R"({{"tab":"{}","items":[{}]}})", label, list);
}

inline std::string File(const Strings& tabs) {
    std::string list;
    for (const std::string& t : tabs)
        list += (list.empty() ? "" : ",") + t;
    return fmt::format(R"({{"abc":"x","tabs":[{}]}})", list);
}

// Loads catalogue text as the menu does, every song folder counting as present.
inline void LoadCatalogue(const std::string& text) {
    engine::TextAsset asset("catalogue", text);
    catalogue::MenuLoadSong::LoadSong(&asset, "catalogue.json",
                                      [](const std::string&) { return true; });
}

inline Strings Names(const std::vector<std::shared_ptr<const catalogue::MenuSong>>& items) {
    Strings out;
    for (const auto& s : items)
        out.push_back(s->name);
    return out;
}

// The colours of the difficulty words.
inline const std::vector<engine::Color> kDiffColors = {{0, 1, 0, 1}, {1, 1, 0, 1}, {1, 0, 0, 1}};

// A cell as a scene holds one: every part a child of the cell's object.
inline MenuCell* BuildCell(engine::Engine& e, engine::Transform* parent = nullptr,
                           const std::string& name = "Cell") {
    engine::GameObject* root = e.CreateObject(name, parent);
    root->AddComponent<engine::RectTransform>();
    auto* cell = root->AddComponent<MenuCell>();
    auto part = [&](const char* n) {
        engine::GameObject* o = e.CreateObject(n, root->transform());
        o->AddComponent<engine::RectTransform>();
        return o;
    };
    cell->text = engine::Ref<engine::Text>(part("Title")->AddComponent<engine::Text>());
    cell->des = engine::Ref<engine::Text>(part("Line")->AddComponent<engine::Text>());
    cell->diffText = engine::Ref<engine::Text>(part("Difficulty")->AddComponent<engine::Text>());
    cell->thumnail = engine::Ref<engine::Image>(part("Thumbnail")->AddComponent<engine::Image>());
    cell->nextButton = engine::Ref<engine::Image>(part("Play")->AddComponent<engine::Image>());
    for (int i = 0; i < 3; ++i)
        cell->starts.emplace_back(part("Star"));
    cell->hotObject = engine::Ref<engine::GameObject>(part("Hot"));
    cell->newObject = engine::Ref<engine::GameObject>(part("New"));
    cell->diffColors = kDiffColors;
    cell->nextButtonSprites = {engine::Asset<engine::Sprite>("sprites/ui/button-lock"),
                               engine::Asset<engine::Sprite>("sprites/ui/button-play")};
    return cell;
}

// How many star icons of a cell show.
inline int StarsShown(const MenuCell& cell) {
    int n = 0;
    for (const auto& s : cell.starts)
        n += s->activeSelf();
    return n;
}

}  // namespace menu::testing
