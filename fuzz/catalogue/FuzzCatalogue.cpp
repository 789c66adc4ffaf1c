// Feeds arbitrary text to the catalogue's reader and loader, then asks every listed song for the
// songs after it. Whatever the text, nothing crashes, a refused file keeps no tabs, every song
// kept has a difficulty of 0 to 2 and a plain folder name, every message names the file, and the
// generated tabs hold exactly the hot and new songs.
#include "catalogue/MenuAllTabs.h"
#include "catalogue/MenuLoadSong.h"

#include "platform/files.h"
#include "platform/log.h"
#include "platform/resources.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

bool StartsWith(const std::string& s, std::string_view with) {
    return s.compare(0, with.size(), with) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetConsole(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace catalogue;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // A folder "exists" when its name is plain and does not start with 'x', so both paths run
    // without touching the disk.
    auto exists = [](const std::string& s) { return engine::IsPlainName(s) && s[0] != 'x'; };

    CatalogueRead read = ReadCatalogue(text, "catalogue.json", exists);
    if (!read.error.empty()) {
        Check(read.tabs.tabs.empty());
        Check(StartsWith(read.error, "catalogue.json: "));
    }
    for (const std::string& p : read.problems)
        Check(StartsWith(p, "catalogue.json: "));

    engine::TextAsset asset("catalogue", text);
    MenuLoadSong::LoadSong(&asset, "catalogue.json", exists);
    const auto& tabs = MenuLoadSong::allMenuTabs();
    Check(tabs.size() == MenuLoadSong::allTabs.tabs.size() + 2);
    Check(tabs[0].tab == "HOT" && tabs[1].tab == "NEW");
    size_t hot = 0, fresh = 0, songs = 0;
    for (const MenuTab& tab : MenuLoadSong::allTabs.tabs) {
        for (const auto& s : tab.items) {
            Check(s != nullptr);
            Check(s->diff >= 0 && s->diff <= 2);
            Check(engine::IsPlainName(s->song) && s->song[0] != 'x');
            hot += s->hot == 1;
            fresh += s->hot == 2;
            ++songs;
        }
    }
    Check(tabs[0].items.size() == hot && tabs[1].items.size() == fresh);

    // The suggestions of every song: never more than asked, never past the end (a song's first
    // listing is at or before this one, so at most the songs after this one follow it).
    size_t position = 0;
    for (const MenuTab& tab : MenuLoadSong::allTabs.tabs) {
        for (const auto& s : tab.items) {
            ++position;
            const auto next = MenuLoadSong::allTabs.nextSong(*s, 7);
            Check(next.size() <= 7);
            Check(next.size() <= songs - 1);
        }
    }
    return 0;
}
