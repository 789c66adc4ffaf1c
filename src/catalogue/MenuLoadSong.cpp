// Loading the catalogue and building the menu's tab list.
#include "catalogue/MenuLoadSong.h"

#include "platform/fields.h"
#include "platform/log.h"
#include "platform/resources.h"

#include <filesystem>
#include <utility>

namespace catalogue {

GAME_REGISTER_COMPONENT(MenuLoadSong);

MenuAllTabs MenuLoadSong::allTabs;
MenuTab MenuLoadSong::newTab;
MenuTab MenuLoadSong::hotTab;
std::vector<MenuTab> MenuLoadSong::_allMenuTabs;
std::string MenuLoadSong::loadError_;
std::vector<std::string> MenuLoadSong::problems_;

void MenuLoadSong::LoadSong(const engine::Asset<engine::TextAsset>& jsonFile) {
    // Messages name the file as a content author finds it in the pack.
    std::string file = jsonFile.path.empty() ? std::string("the catalogue") : jsonFile.path;
    if (!jsonFile.path.empty()) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(engine::Resources::Root() / (jsonFile.path + ".json"),
                                             ec))
            file += ".json";
    }
    LoadSong(jsonFile.get(), file);
}

void MenuLoadSong::LoadSong(const engine::TextAsset* jsonFile, std::string_view file,
                            const SongFolderCheck& songExists) {
    CatalogueRead read;
    if (jsonFile)
        read = ReadCatalogue(jsonFile->text(), file, songExists);
    else
        read.error = fmt::format("{}: missing or unreadable, so the menu has no songs", file);

    allTabs = std::move(read.tabs);
    loadError_ = std::move(read.error);
    problems_ = std::move(read.problems);
    if (!loadError_.empty())
        engine::Log::Error("{}", loadError_);
    for (const std::string& p : problems_)
        engine::Log::Warning("{}", p);

    newTab = MenuTab{"NEW", {}};
    hotTab = MenuTab{"HOT", {}};
    for (const MenuTab& tab : allTabs.tabs) {
        for (const std::shared_ptr<const MenuSong>& s : tab.items) {
            if (s->hot == 2)
                newTab.items.push_back(s);
            else if (s->hot == 1)
                hotTab.items.push_back(s);
        }
    }
    _allMenuTabs.clear();
    _allMenuTabs.reserve(allTabs.tabs.size() + 2);
    _allMenuTabs.push_back(hotTab);
    _allMenuTabs.push_back(newTab);
    for (const MenuTab& tab : allTabs.tabs)
        _allMenuTabs.push_back(tab);
}

const std::vector<MenuTab>& MenuLoadSong::allMenuTabs() {
    return _allMenuTabs;
}

const std::string& MenuLoadSong::loadError() {
    return loadError_;
}

const std::vector<std::string>& MenuLoadSong::problems() {
    return problems_;
}

}  // namespace catalogue
