// The song menu from its scene file on a generated catalogue of 1,000 songs in 10 tabs (with
// HOT and NEW in front), headless, with the draw list built every frame as the window would
// build it. Prints: the catalogue read alone and the whole menu load (scene file, catalogue
// read, tab build and the first tab's cells); a tab switch (its tap, the old cells back to the
// pool, the new tab's cells set up, the next layout); and the frames of a drag and the glide
// after it on a tab of 100 songs, with allocations per frame once the cell pool is warm.
#include "app/PlayRun.h"
#include "menu/TabsManager.h"
#include "catalogue/MenuLoadSong.h"
#include "catalogue/SongData.h"

#include "platform/engine/DataPath.h"
#include "platform/engine/Resources.h"
#include "platform/headless/HeadlessRunner.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/render/DrawList.h"
#include "platform/resources.h"
#include "platform/sdl/SdlAssets.h"
#include "platform/ui.h"
#include "platform/ui/UiSystem.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/AllocationCounter.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTabs = 10;
constexpr int kSongsPerTab = 100;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

const char* Verdict(bool ok) {
    return ok ? "within budget" : "OVER BUDGET";
}

// A pack of the built pack's art and menu scene, empty song folders (the menu only checks that
// they exist) and a catalogue of 1,000 songs: every song of the pack at every difficulty, in
// turn, one in five hot, one in seven new, every other one locked.
fs::path MakePack(std::string& catalogueText) {
    const fs::path built = GAME_CONTENT_PACK_DIR;
    const fs::path pack = fs::temp_directory_path() / fmt::format("bench-menu-{}", getpid());
    fs::remove_all(pack);
    fs::create_directories(pack / "scenes");
    fs::copy(built / "sprites", pack / "sprites", fs::copy_options::recursive);
    fs::copy(built / "chars", pack / "chars", fs::copy_options::recursive);
    fs::copy_file(built / app::kMenuSceneFile, pack / app::kMenuSceneFile);
    struct Known {
        std::string song, character;
    };
    const std::vector<Known> known = {
        {"tutorial", "dad"},  {"tamberlo", "dad"},     {"mango-mambo", "dad"},
        {"gridlock", "dad"},  {"pixel-heart", "robo"}, {"overclock", "robo"},
        {"slapjack", "diva"}, {"lantern", "diva"},     {"carousel", "diva"}};
    for (const Known& k : known)
        fs::create_directories(pack / "songs" / k.song);
    std::string text = R"({"abc": "generated", "tabs": [)";
    int id = 0;
    for (int t = 0; t < kTabs; ++t) {
        text += fmt::format(R"({}{{"tab": "TAB {}", "items": [)", t ? "," : "", t + 1);
        for (int i = 0; i < kSongsPerTab; ++i, ++id) {
            const Known& k = known[static_cast<size_t>(id) % known.size()];
            const int hot = id % 5 == 0 ? 1 : id % 7 == 0 ? 2 : 0;
            text += fmt::format(
                R"({}{{"songId": {}, "name": "Song {}", "week": "vs {} - tab {}", "icon": "{}", )"
                R"("song": "{}", "character": "{}", "diff": {}, "hot": {}, "unlock": {}}})",
                i ? "," : "", id + 1, id + 1, k.character, t + 1, k.song, k.song, k.character,
                (id / 9) % 3, hot, id % 2 == 0 ? "true" : "false");
        }
        text += "]}";
    }
    text += "]}";
    std::ofstream(pack / "catalogue.json") << text;
    catalogueText = text;
    return pack;
}

}  // namespace

int main() {
    engine::Log::SetConsole(false);
    std::string catalogueText;
    const fs::path pack = MakePack(catalogueText);
    engine::Resources::SetRoot(pack);
    engine::SetDataPath(pack / "data");

    // The catalogue read on its own: parse, checks, the generated tabs.
    std::vector<double> readMs;
    {
        engine::TextAsset text("catalogue", catalogueText);
        for (int i = 0; i < 20; ++i) {
            auto t0 = Clock::now();
            catalogue::MenuLoadSong::LoadSong(&text, "catalogue.json");
            readMs.push_back(Ms(Clock::now() - t0));
        }
    }
    size_t songs = 0;
    for (const auto& tab : catalogue::MenuLoadSong::allTabs.tabs)
        songs += tab.items.size();
    const size_t hotSongs = catalogue::MenuLoadSong::hotTab.items.size();

    engine::Engine engine;
    engine::SdlAssets::RegisterLoaders();
    engine::UiSystem::Install(engine);
    app::RegisterMenuScene(engine);
    engine.RegisterScene(app::kGamePlayScene, [](engine::Engine&) {});
    engine::DrawList list;
    engine.AddFrameHook(engine::FramePhase::Draw, [&] {
        list.Clear();
        list.CollectWorld(engine, engine::Camera::MainOf(engine));
        engine::UiSystem::Collect(engine, list);
        list.Sort();
    });
    engine::HeadlessRunner runner(engine, 1.0 / 60);

    // The whole menu load: the first one decodes the art, the later ones find it cached.
    std::vector<double> loadMs;
    for (int i = 0; i < 6; ++i) {
        auto t0 = Clock::now();
        if (!engine.LoadSceneImmediately(app::kMenuScene) || !app::MenuSceneLoaded(engine)) {
            fmt::print(stderr, "the menu scene cannot be built: {}\n", app::MenuSceneError(engine));
            return 1;
        }
        runner.RunFrame();  // the first tab's cells, one frame later
        loadMs.push_back(Ms(Clock::now() - t0));
    }
    auto* menu = engine.FindObjectOfType<menu::TabsManager>();
    if (!menu || menu->shownTab() != 0 || menu->tabButtons().size() != kTabs + 2) {
        fmt::print(stderr, "the menu did not show its tabs\n");
        return 1;
    }

    // Tab switches, round every tab a few times; the first round warms the pool.
    std::vector<double> switchMs;
    for (int round = 0; round < 4; ++round) {
        for (size_t t = 0; t < menu->tabButtons().size(); ++t) {
            menu::Tabs* tab = menu->tabButtons()[(t + 2) % menu->tabButtons().size()].get();
            auto t0 = Clock::now();
            tab->clickOnMe();
            engine::UiSystem::Layout(engine);
            const double ms = Ms(Clock::now() - t0);
            if (round > 0)
                switchMs.push_back(ms);
            runner.RunFrame();
        }
    }

    // Scrolling a tab of 100 songs: a finger drags the list up fast and lets go, the list
    // glides on and springs back at its end; then the wheel flicks it back. Once to warm, once
    // measured.
    menu->tabButtons()[2]->clickOnMe();
    runner.RunFrame();
    engine::GameObject* viewport = menu->content->transform()->parent()->gameObject();
    auto* scroll = viewport->GetComponent<engine::ScrollRect>();
    engine::UiSystem::Layout(engine);
    const engine::Rect view = viewport->GetComponent<engine::RectTransform>()->screenRect();
    std::vector<double> frameUs;
    std::vector<long long> allocs;
    frameUs.reserve(4096);
    allocs.reserve(4096);
    auto timed = [&](bool measure) {
        bench::AllocationScope scope;
        auto t0 = Clock::now();
        runner.RunFrame();
        auto t1 = Clock::now();
        if (measure) {
            frameUs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            allocs.push_back(scope.count());
        }
    };
    int glideFrames = 0;
    for (int pass = 0; pass < 2; ++pass) {
        const bool measure = pass == 1;
        for (int flick = 0; flick < 6; ++flick) {
            engine::PointerEvent e;
            e.pointerId = 9;
            e.phase = engine::PointerPhase::Down;
            e.position = {view.center().x, view.y + 30};
            engine.input().Queue(e);
            timed(measure);
            for (int i = 0; i < 8; ++i) {
                e.phase = engine::PointerPhase::Move;
                e.position.y += 50;
                engine.input().Queue(e);
                timed(measure);
            }
            e.phase = engine::PointerPhase::Up;
            engine.input().Queue(e);
            timed(measure);
            for (int i = 0; i < 240 && (scroll->velocity().magnitude() > 0 || i < 2); ++i) {
                timed(measure);
                glideFrames += measure ? 1 : 0;
            }
        }
        for (int i = 0; i < 20; ++i) {
            engine.input().QueueScroll(view.center(), {0, 6});
            for (int f = 0; f < 10; ++f)
                timed(measure);
        }
    }

    long long allocTotal = 0, allocMax = 0, framesWithAlloc = 0;
    for (long long a : allocs) {
        allocTotal += a;
        allocMax = std::max(allocMax, a);
        framesWithAlloc += a > 0;
    }
    const double readMedian = Percentile(readMs, 0.5);
    const double warmLoad = Percentile(std::vector<double>(loadMs.begin() + 1, loadMs.end()), 0.5);
    const double switchMedian = Percentile(switchMs, 0.5), switchMax = Percentile(switchMs, 1.0);
    const double frameMedian = Percentile(frameUs, 0.5);
    fmt::print(
        "catalogue: {} songs in {} tabs, {} hot; {} tab buttons; {} draw items in the last "
        "frame\n",
        songs, kTabs, hotSongs, menu->tabButtons().size(), list.size());
    fmt::print(
        "catalogue read alone (parse, checks, HOT and NEW): median {:.2f} ms  max {:.2f} "
        "ms\n",
        readMedian, Percentile(readMs, 1.0));
    fmt::print(
        "menu load, scene file + catalogue read + tab build + first tab's {} cells: first "
        "{:.2f} ms (art decoded), then median {:.2f} ms   (budget: < 20) {}\n",
        hotSongs, loadMs.front(), warmLoad, Verdict(warmLoad < 20));
    fmt::print("tab switch ({} cells a tab): median {:.2f} ms  max {:.2f} ms   (budget: < 4) {}\n",
               kSongsPerTab, switchMedian, switchMax, Verdict(switchMax < 4));
    fmt::print(
        "frame while scrolling (drag, {} frames of glide, wheel), whole menu with draw "
        "list (us): median {:.1f}  p99 {:.1f}  max {:.1f}   (budget: median < 1000) {}\n",
        glideFrames, frameMedian, Percentile(frameUs, 0.99), Percentile(frameUs, 1.0),
        Verdict(frameMedian < 1000));
    fmt::print(
        "allocations per scrolling frame (pool warm): mean {:.3f}  max {}  frames with any "
        "{} of {}   (budget: 0) {}\n",
        allocs.empty() ? 0.0 : static_cast<double>(allocTotal) / static_cast<double>(allocs.size()),
        allocMax, framesWithAlloc, allocs.size(), Verdict(allocTotal == 0));
    catalogue::SongData::SetSong(nullptr);
    engine::SetDataPath({});
    engine::Resources::SetRoot({});
    std::error_code ignored;
    fs::remove_all(pack, ignored);
    return 0;
}
