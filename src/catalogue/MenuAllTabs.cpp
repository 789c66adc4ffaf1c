// The catalogue's reader and the songs that follow a song.
#include "catalogue/MenuAllTabs.h"

#include "platform/files.h"
#include "platform/json.h"
#include "platform/resources.h"

#include <fmt/format.h>

#include <filesystem>
#include <unordered_map>
#include <utility>

namespace catalogue {

std::vector<std::shared_ptr<const MenuSong>> MenuAllTabs::nextSong(const MenuSong& menuSong,
                                                                   int max) const {
    std::vector<std::shared_ptr<const MenuSong>> out;
    if (max <= 0)
        return out;
    bool found = false;
    for (const MenuTab& t : tabs) {
        for (const std::shared_ptr<const MenuSong>& s : t.items) {
            if (found) {
                out.push_back(s);
                if (static_cast<int>(out.size()) == max)
                    return out;
            } else if (s && s->song == menuSong.song && s->diff == menuSong.diff) {
                found = true;
            }
        }
    }
    return out;
}

bool SongFolderInPack(const std::string& song) {
    if (!engine::IsPlainName(song))
        return false;
    std::error_code ec;
    return std::filesystem::is_directory(engine::Resources::Root() / "songs" / song, ec);
}

namespace {

// The label of a tab as the file gives it; its items are read one by one.
struct TabLabel {
    std::string tab;
    template <class V>
    void fields(V& v) {
        v("tab", tab);
    }
};
struct RootLabel {
    std::string abc;
    template <class V>
    void fields(V& v) {
        v("abc", abc);
    }
};

// Names and folders from a file go into log lines: a stray control character must not forge one.
std::string Shown(std::string_view s) {
    constexpr size_t kLongest = 80;
    std::string out;
    for (char c : s.substr(0, kLongest))
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    if (s.size() > kLongest)
        out += "...";
    return out;
}

}  // namespace

CatalogueRead ReadCatalogue(std::string_view text, std::string_view file,
                            const SongFolderCheck& songExists) {
    CatalogueRead read;
    if (text.size() > engine::kMaxTextAssetBytes) {
        read.error =
            fmt::format("{}: larger than {} bytes, refused", file, engine::kMaxTextAssetBytes);
        return read;
    }
    engine::jsonmap::Json root;
    std::string why;
    if (!engine::jsonmap::Parse(text, root, why)) {
        read.error = fmt::format("{}: is not JSON: {}", file, why);
        return read;
    }
    if (!root.is_object()) {
        read.error = fmt::format("{}: is {}, not a JSON object with \"tabs\"", file,
                                 engine::jsonmap::Describe(root));
        return read;
    }
    auto tabs = root.find("tabs");
    if (tabs == root.end()) {
        read.error = fmt::format("{}: has no \"tabs\"", file);
        return read;
    }
    if (!tabs->is_array()) {
        read.error = fmt::format("{}: \"tabs\" is {}, not a list of tabs", file,
                                 engine::jsonmap::Describe(*tabs));
        return read;
    }
    RootLabel label;
    if (engine::JsonUtility::FromJsonValue(root, label, &why))
        read.tabs.abc = std::move(label.abc);

    // One look at the disk per folder, however often the file lists it.
    std::unordered_map<std::string, bool> folders;
    auto exists = [&](const std::string& song) {
        auto [at, fresh] = folders.try_emplace(song, false);
        if (fresh)
            at->second = songExists ? songExists(song) : SongFolderInPack(song);
        return at->second;
    };

    read.tabs.tabs.reserve(tabs->size());
    for (size_t t = 0; t < tabs->size(); ++t) {
        const engine::jsonmap::Json& tab = (*tabs)[t];
        TabLabel tl;
        if (!tab.is_object() || !engine::JsonUtility::FromJsonValue(tab, tl, &why)) {
            read.problems.push_back(fmt::format(
                "{}: tab {}: {}; left out", file, t + 1,
                tab.is_object() ? why
                                : fmt::format("is {}, not a tab", engine::jsonmap::Describe(tab))));
            continue;
        }
        MenuTab& out = read.tabs.tabs.emplace_back();
        out.tab = std::move(tl.tab);
        const std::string tabName = fmt::format("tab {} (\"{}\")", t + 1, Shown(out.tab));
        auto items = tab.find("items");
        if (items == tab.end())
            continue;  // a tab with no songs yet
        if (!items->is_array()) {
            read.problems.push_back(fmt::format("{}: {}: \"items\" is {}, not a list of songs",
                                                file, tabName, engine::jsonmap::Describe(*items)));
            continue;
        }
        out.items.reserve(items->size());
        for (size_t i = 0; i < items->size(); ++i) {
            const engine::jsonmap::Json& item = (*items)[i];
            auto song = std::make_shared<MenuSong>();
            std::string entry = fmt::format("{} item {}", tabName, i + 1);
            if (!item.is_object()) {
                read.problems.push_back(fmt::format("{}: {}: is {}, not a song; left out", file,
                                                    entry, engine::jsonmap::Describe(item)));
                continue;
            }
            if (!engine::JsonUtility::FromJsonValue(item, *song, &why)) {
                read.problems.push_back(fmt::format("{}: {}: {}; left out", file, entry, why));
                continue;
            }
            entry += fmt::format(" (\"{}\")", Shown(song->name));
            if (song->diff < 0 || song->diff > 2) {
                read.problems.push_back(fmt::format("{}: {}: diff {} is not 0, 1 or 2; left out",
                                                    file, entry, song->diff));
                continue;
            }
            if (!exists(song->song)) {
                read.problems.push_back(
                    fmt::format("{}: {}: songs/{} is no song folder of the pack; left out", file,
                                entry, Shown(song->song)));
                continue;
            }
            out.items.push_back(std::move(song));
        }
    }
    return read;
}

}  // namespace catalogue
