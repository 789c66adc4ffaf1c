// Checking a content pack through the game's loaders: each file by its kind, then the
// catalogue's entries, the characters they name and the songs the menu and play screen load.
#include "ContentCheck.h"

#include "play/Chart.h"
#include "play/SongPaths.h"

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/prefab.h"
#include "platform/resources.h"
#include "platform/scene_file.h"
#include "platform/sdl/SdlAssets.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>

namespace contentcheck {
namespace {

namespace fs = std::filesystem;
using namespace engine;

// Larger files are not content a phone game ships; reading them whole would be the mistake.
constexpr uintmax_t kMaxTextBytes = 8u << 20;

// The catalogue's records as the song menu maps them.
struct MenuSong {
    // The defaults are what a record holds when its JSON entry leaves a key out, so a missing
    // "hot" and a "hot" of 0 look alike here. CheckCatalogue therefore looks for the keys in the
    // raw JSON as well.
    int songId = 0;
    std::string name, week, icon, song, character;
    int diff = 0;
    int hot = 0;
    bool unlock = false;
    template <class V>
    void fields(V& v) {
        // The string is the key in the catalogue and the member is where its value goes. Renaming
        // a member is harmless, but renaming a key must be matched in the catalogue and in the key
        // list of CheckCatalogue.
        v("songId", songId);
        v("name", name);
        v("week", week);
        v("icon", icon);
        v("song", song);
        v("character", character);
        v("diff", diff);
        v("hot", hot);
        v("unlock", unlock);
    }
};
struct MenuTab {
    // The order of tabs and items matters: CheckCatalogue uses the same two indexes on these
    // vectors and on the raw JSON arrays.
    std::string tab;
    std::vector<MenuSong> items;
    template <class V>
    void fields(V& v) {
        v("tab", tab);
        v("items", items);
    }
};
struct MenuAllTabs {
    std::string abc;
    std::vector<MenuTab> tabs;
    template <class V>
    void fields(V& v) {
        v("abc", abc);
        v("tabs", tabs);
    }
};

// The states each character's controller is played with.
const std::vector<std::string> kOpponentStates = {"idle",  "left", "down", "up",
                                                  "right", "miss", "eat",  "happy"};
// The player's list has neither "eat" nor "happy", which only opponents must have. A name counts
// as present when at least one layer of the controller has it.
const std::vector<std::string> kPlayerStates = {"idle", "left", "down", "up", "right", "miss"};
// This name selects the prefab, the foods list and the extra test for the idle trigger, so the
// three move together when it changes.
constexpr const char* kPlayerCharacter = "mukbang";
constexpr const char* kMenuSong = "tamberlo";
constexpr const char* kCatalogue = "catalogue";

// An end longer than the string gives false, because the size test runs before the subtraction
// that would otherwise wrap around.
bool EndsWith(const std::string& s, std::string_view end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Gives the whole file as bytes, or nothing when it is too large or cannot be opened. An empty
// file gives an empty string, which callers can tell apart from a failure.
std::optional<std::string> ReadText(const fs::path& file) {
    std::error_code ec;
    // When the size cannot be read, file_size returns the largest uintmax_t, so a missing file
    // already fails the first test; ec covers the failure explicitly. A file of exactly 8 MiB is
    // still read.
    if (fs::file_size(file, ec) > kMaxTextBytes || ec)
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What the loaders logged while a capture lived, warnings and errors only, on one line.
std::string Logged(const LogCapture& capture) {
    // The result is empty or starts with a space and a bracket, so callers append it straight to
    // their message. Two warnings a and b come out as " (a; b)".
    std::string out;
    for (const LogLine& l : capture.Lines()) {
        if (l.level == LogLevel::Info)
            continue;
        if (!out.empty())
            out += "; ";
        out += l.text;
    }
    return out.empty() ? std::string() : " (" + out + ")";
}

void RegisterLoaders() {
    // Components register themselves when the program starts; the loaders are asked for.
    static const bool done = [] {
        // The static's initializer runs once per process, so later calls to Check do not register
        // the loaders again.
        AudioClip::RegisterLoader();
        SdlAssets::RegisterLoaders();
        return true;
    }();
    (void)done;
}

// Checks one pack and is used for one run. CheckFile judges files one by one, while the catalogue,
// character, food and stem checks follow the names inside them through Resources. Those lookups
// take paths relative to the pack without an extension, so Check must have pointed the resource
// root at the same folder first. All findings go through Problem into report_, which Run moves out
// at the end.
class Checker {
  public:
    // Options are kept by reference, so the caller's object must outlive the checker.
    Checker(fs::path dir, const Options& options) : dir_(std::move(dir)), options_(options) {}

    Report Run() {
        std::vector<fs::path> files;
        std::error_code ec;
        // With a list of files, the checks across the pack are skipped: a missing catalogue or
        // character is not reported unless its file is listed. Listed files that do not exist
        // still count in the total.
        if (!options_.only.empty()) {
            for (const std::string& rel : options_.only) {
                ++report_.files;
                if (!fs::is_regular_file(dir_ / rel, ec))
                    Problem(rel, "file", "is not in the pack");
                else
                    CheckFile(dir_ / rel);
            }
            return std::move(report_);
        }
        // The error code form of the iterator is used in both places, so a folder that cannot be
        // entered ends the walk with ec set instead of throwing. Files found before that are still
        // checked.
        for (auto it = fs::recursive_directory_iterator(dir_, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_regular_file())
                files.push_back(it->path());
        }
        if (ec)
            Problem(dir_.string(), "pack", fmt::format("cannot be read ({})", ec.message()));
        // Directory order is not specified, so sorting is what makes two runs over the same pack
        // report in the same order.
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) {
            ++report_.files;
            CheckFile(f);
        }
        // From here on the checks start from names, not from files, so they find what is absent,
        // which the walk above cannot.
        CheckCatalogue();
        CheckCharacter(std::string(play::SongPaths::kDefaultCharacter), kOpponentStates,
                       "the default opponent");
        CheckCharacter(kPlayerCharacter, kPlayerStates, "the player's character");
        CheckFoods();
        CheckStems(kMenuSong, "catalogue.json", "the menu's default song");
        return std::move(report_);
    }

  private:
    // An empty entry leaves out the middle part, giving "file: what" instead of "file: entry:
    // what".
    void Problem(const std::string& file, const std::string& entry, const std::string& what) {
        std::string line = entry.empty() ? fmt::format("{}: {}", file, what)
                                         : fmt::format("{}: {}: {}", file, entry, what);
        // Identical lines are reported once, for example when a controller uses the same missing
        // frame in several places. The set takes a copy, so the line can then be moved into the
        // report.
        if (seen_.insert(line).second)
            report_.problems.push_back(std::move(line));
    }

    std::string Rel(const fs::path& file) const {
        // generic_string writes forward slashes on each platform, which the suffix tests and the
        // resource paths rely on.
        return fs::relative(file, dir_).generic_string();
    }

    // The caller must already know that rel ends with the extension; nothing here tests it.
    // "chars/a/a.png" without ".png" becomes the resource path "chars/a/a".
    static std::string Strip(const std::string& rel, std::string_view extension) {
        return rel.substr(0, rel.size() - extension.size());
    }

    // The first matching suffix decides, so the special kinds must stand before plain ".json": a
    // ".prefab.json" tested later would only be checked for being JSON. A file with none of these
    // endings is counted but gives no problem.
    void CheckFile(const fs::path& file) {
        const std::string rel = Rel(file);
        if (EndsWith(rel, ".prefab.json")) {
            std::string error;
            if (!Prefab::LoadFile(file, &error))
                Problem(rel, "prefab", error);
        } else if (EndsWith(rel, ".scene.json")) {
            std::string error;
            if (!SceneDocument::LoadFile(file, &error))
                Problem(rel, "scene", error);
        } else if (EndsWith(rel, ".controller.json")) {
            CheckController(file, rel);
        } else if (EndsWith(rel, ".atlas.json")) {
            CheckAtlas(file, rel);
        } else if (EndsWith(rel, "_output.json")) {
            auto text = ReadText(file);
            if (!text) {
                Problem(rel, "chart", "cannot be read, or is larger than 8 MiB");
                return;
            }
            play::ChartResult chart = play::ReadChart(*text, rel);
            if (!chart.ok)
                Problem(rel, "chart", chart.error.substr(chart.error.find(": ") + 2));
        } else if (EndsWith(rel, ".json")) {
            // An unreadable file is parsed as an empty string, which is not JSON either, so the
            // test on text must come before is_discarded to name the real cause. The last argument
            // of parse turns exceptions off and makes bad input a discarded value.
            auto text = ReadText(file);
            auto j = nlohmann::json::parse(text ? *text : std::string(), nullptr, false);
            if (!text)
                Problem(rel, "text", "cannot be read, or is larger than 8 MiB");
            else if (j.is_discarded())
                Problem(rel, "text", "is not JSON the game can read");
            else if (EndsWith(rel, ".sprite.json") && !j.is_object())
                Problem(rel, "sprite settings", "must be an object like {\"pivot\": [0.5, 0.5]}");
        } else if (EndsWith(rel, ".png")) {
            // The capture must exist before the load, since it gathers only what is logged while
            // it lives.
            LogCapture log;
            auto sprite = Resources::Load<Sprite>(Strip(rel, ".png"));
            // A sprite object alone is not enough: one without a texture, or with a texture of
            // width 0, also counts as not loaded.
            if (!sprite || !sprite->texture() || sprite->texture()->width() == 0)
                Problem(rel, "sprite", "does not load" + Logged(log));
        } else if (EndsWith(rel, ".ogg") || EndsWith(rel, ".wav")) {
            CheckClip(rel);
        } else if (EndsWith(rel, ".ttf") || EndsWith(rel, ".otf")) {
            LogCapture log;
            // Both font endings are four characters long, so one cut serves both: "fonts/main.ttf"
            // is loaded as "fonts/main".
            if (!Resources::Load<Font>(rel.substr(0, rel.size() - 4)))
                Problem(rel, "font", "does not load" + Logged(log));
        }
    }

    // Loads the clip and, when it is streamed and playStems is set, decodes it to the end and
    // compares the frames received with the length the clip states. This finds files whose headers
    // are good but whose data stops early.
    void CheckClip(const std::string& rel) {
        LogCapture log;
        auto clip = Resources::Load<AudioClip>(rel.substr(0, rel.size() - 4));  // .ogg or .wav
        if (!clip || clip->samples() <= 0) {
            Problem(rel, "audio clip", "does not load" + Logged(log));
            return;
        }
        if (!clip->streamed() || !options_.playStems)
            return;  // a resident clip was decoded whole by the loader
        // The loader reads only the headers and the last page; play it through like the mixer.
        std::unique_ptr<AudioDecoder> decoder = clip->OpenDecoder();
        if (!decoder) {
            Problem(rel, "audio clip", "cannot be opened for playing" + Logged(log));
            return;
        }
        // Room for 4096 frames of two floats each. Read is asked for frames, not floats, so the
        // two numbers must change together.
        std::vector<float> buffer(4096 * 2);
        int64_t frames = 0;
        for (;;) {
            size_t n = decoder->Read(buffer.data(), 4096);
            frames += static_cast<int64_t>(n);
            // A short read marks the end. A clip of exactly 8192 frames takes three reads, the
            // last of which gives 0.
            if (n < 4096)
                break;
        }
        // One frame of difference is allowed: for a clip of 48000 samples, 47999 decoded frames
        // pass and 47998 are reported. A decoder failure is reported even when the count is right.
        if (decoder->failed() || frames + 1 < clip->samples())
            Problem(rel, "audio clip",
                    fmt::format("plays only {:.1f} s of its {:.1f} s",
                                double(frames) / clip->frequency(), clip->length()) +
                        Logged(log));
    }

    // Parses the controller with a sprite lookup that notes each path it cannot find, so one run
    // can name several missing frames.
    void CheckController(const fs::path& file, const std::string& rel) {
        auto text = ReadText(file);
        if (!text) {
            Problem(rel, "animation controller", "cannot be read");
            return;
        }
        LogCapture log;
        std::vector<std::string> missing;
        auto parsed = AnimatorController::Parse(
            *text,
            [&](const std::string& path) {
                auto sprite = SdlAssets::FindSprite(path);
                // The empty sprite is still handed back to the parser; the path is only noted here
                // and reported once the controller itself has been accepted.
                if (!sprite)
                    missing.push_back(path);
                return sprite;
            },
            rel);
        // A refused controller gives this single problem, and frames noted so far are dropped,
        // since the file must be repaired first.
        if (!parsed) {
            Problem(rel, "animation controller", "is refused" + Logged(log));
            return;
        }
        for (const std::string& m : missing)
            Problem(rel, "animation controller", fmt::format("frame {} does not load", m));
    }

    // The JSON is read a second time beside the loader, because the loader's result shows only
    // what loaded and not what the file listed.
    void CheckAtlas(const fs::path& file, const std::string& rel) {
        auto text = ReadText(file);
        auto j = nlohmann::json::parse(text ? *text : std::string(), nullptr, false);
        LogCapture log;
        auto sprites = SdlAssets::LoadAtlas(file);
        // A file that cannot be read or parsed, or has no "sprites" array, counts as listing 0.
        // The tests run in this order because indexing a value that is not an object would throw.
        size_t listed = j.is_object() && j.contains("sprites") && j["sprites"].is_array()
                            ? j["sprites"].size()
                            : 0;
        // An atlas with no sprites is a problem even when it lists none. Past this test the counts
        // are equal and above zero, which proves that j holds a filled "sprites" array for the
        // loop below.
        if (sprites.empty() || sprites.size() != listed) {
            Problem(rel, "atlas",
                    fmt::format("{} of its {} sprites load", sprites.size(), listed) + Logged(log));
            return;
        }
        for (const auto& e : j["sprites"]) {
            const auto& r = e["rect"];
            auto it = sprites.find(e["name"].get<std::string>());
            if (it == sprites.end())
                continue;
            const Rect& got = it->second->rect();
            // Elements 2 and 3 of the listed rect are its width and height. A loaded size that
            // differs is taken as a rect cut at the picture's edge, for example 64 listed and 40
            // loaded.
            if (got.width != r[2].get<float>() || got.height != r[3].get<float>())
                Problem(rel, fmt::format("sprite {}", it->first),
                        "its rect reaches outside the picture");
        }
    }

    // The prefab at chars/<name>/<name>, built in a scratch engine: its animator must have the
    // states the screen plays on it.
    void CheckCharacter(const std::string& name, const std::vector<std::string>& states,
                        const std::string& role) {
        // The key includes the role, so a character used by ten catalogue entries is built once as
        // "opponent", yet is checked again as the default opponent with messages that name that
        // role.
        if (!checkedCharacters_.insert(name + "/" + role).second)
            return;
        const std::string path = play::SongPaths::Character(name);
        const std::string file = path + ".prefab.json";
        LogCapture log;
        auto prefab = Resources::Load<Prefab>(path);
        if (!prefab) {
            Problem(file, role, "no prefab that loads" + Logged(log));
            return;
        }
        // The clone is built in engine_ and stays there until the checker is destroyed. A failed
        // clone leaves animator null and falls into the same report as a missing animator.
        GameObject* clone = prefab->Instantiate(engine_);
        Animator* animator = clone ? clone->GetComponentInChildren<Animator>(true) : nullptr;
        if (!animator || !animator->controller()) {
            Problem(file, role, "has no animator with a controller that loads" + Logged(log));
            return;
        }
        std::vector<std::string> lacking;
        for (const std::string& s : states) {
            bool found = false;
            // The states may be spread over the layers; one layer having the name is enough.
            // FindState gives a negative number when it is absent.
            for (const AnimatorLayer& layer : animator->controller()->layers)
                found = found || layer.FindState(s) >= 0;
            if (!found)
                lacking.push_back(s);
        }
        // The missing states share one line, so a character lacking both "eat" and "happy" gives
        // one problem and not two.
        if (!lacking.empty())
            Problem(file, role,
                    fmt::format("its animator lacks the states {}", fmt::join(lacking, ", ")));
        // The eating-show host is sent back to idle by a trigger as well as by name.
        if (name == kPlayerCharacter && animator->controller()->FindTrigger("idle") < 0)
            Problem(file, role, "its animator lacks the trigger idle");
        // Reached only when the prefab and its controller loaded, so a missing icon can show up
        // only after those problems are solved.
        if (!Resources::Load<Sprite>(play::SongPaths::CharacterIcon(name)))
            Problem(play::SongPaths::CharacterIcon(name) + ".png", role,
                    "no health-bar icon that loads");
    }

    void CheckFoods() {
        const std::string list = std::string("chars/") + kPlayerCharacter + "/foods";
        LogCapture log;
        // A missing list is parsed as an empty string and so ends in the same message as a
        // malformed one.
        auto text = Resources::Load<TextAsset>(list);
        auto j =
            nlohmann::json::parse(text ? std::string(text->text()) : std::string(), nullptr, false);
        // Each test guards the next: "foods" is looked up only in an object that has it, and empty
        // is asked only of an array. An empty list is a problem too.
        if (!j.is_object() || !j.contains("foods") || !j["foods"].is_array() ||
            j["foods"].empty()) {
            Problem(list + ".json", "foods",
                    "needs {\"foods\": [\"chars/...\", ...]}, the sprites the host eats");
            return;
        }
        for (const auto& f : j["foods"]) {
            // Entries that are not strings are caught before get, which would throw on them. dump
            // then prints whatever was there, so a number 7 reads "7 is no sprite that loads".
            if (!f.is_string() || !Resources::Load<Sprite>(f.get<std::string>()))
                Problem(list + ".json", "foods",
                        fmt::format("{} is no sprite that loads", f.dump()));
        }
    }

    // Tries both stems even when the first fails, so a song lacking both gets two lines. The
    // result is true only when both load. The caller supplies the file and entry, so the problem
    // lands on whatever named the song.
    bool CheckStems(const std::string& song, const std::string& file, const std::string& entry) {
        bool ok = true;
        for (const std::string& stem :
             {play::SongPaths::Inst(song), play::SongPaths::Voices(song)}) {
            LogCapture log;
            if (!Resources::Load<AudioClip>(stem)) {
                Problem(file, entry,
                        fmt::format("{}: no audio clip that loads", stem) + Logged(log));
                ok = false;
            }
        }
        return ok;
    }

    // Reads the catalogue twice: into the typed records for their values, and as raw JSON to see
    // which keys are really there. Without tabs, songs or their characters to follow, a catalogue
    // that fails either reading ends the check here.
    void CheckCatalogue() {
        const std::string file = std::string(kCatalogue) + ".json";
        auto asset = Resources::Load<TextAsset>(kCatalogue);
        if (!asset) {
            Problem(file, "catalogue", "missing: the song menu would have no songs");
            return;
        }
        std::string error;
        auto all = JsonUtility::FromJson<MenuAllTabs>(asset->text(), &error);
        auto raw = nlohmann::json::parse(asset->text(), nullptr, false);
        if (!all || !raw.is_object()) {
            // The typed reader's own message is preferred; the general one stands in when it gave
            // none.
            Problem(file, "catalogue", error.empty() ? "is not JSON" : error);
            return;
        }
        if (all->tabs.empty())
            Problem(file, "catalogue", "has no tabs");
        for (size_t t = 0; t < all->tabs.size(); ++t) {
            const MenuTab& tab = all->tabs[t];
            for (size_t i = 0; i < tab.items.size(); ++i) {
                const MenuSong& s = tab.items[i];
                // Items are counted from 1 in messages while i starts at 0, so the first song of a
                // tab is "item 1".
                const std::string entry =
                    fmt::format("tab \"{}\" item {} ({})", tab.tab, i + 1, s.name);
                const auto& item = raw["tabs"][t]["items"][i];
                for (const char* key :
                     {"songId", "name", "icon", "song", "character", "diff", "hot", "unlock"}) {
                    // "week" is a field of the record but is not asked for, so an entry may leave
                    // it out.
                    if (!item.contains(key))
                        Problem(file, entry, fmt::format("has no \"{}\"", key));
                }
                // diff selects the chart's mode, so a value such as 3 leaves no chart to look for.
                // The rest of this entry's checks are skipped with it, including the character and
                // the thumbnail.
                if (s.diff < 0 || s.diff > 2) {
                    Problem(file, entry, fmt::format("diff {} is not 0, 1 or 2", s.diff));
                    continue;
                }
                CheckEntrySong(s, file, entry);
                CheckCharacter(s.character, kOpponentStates, "opponent");
                // CheckCharacter reports a missing prefab once, under the prefab's file. This
                // repeats the test for each item so that the catalogue entries naming it are
                // listed as well.
                if (!Resources::Load<Prefab>(play::SongPaths::Character(s.character)))
                    Problem(file, entry,
                            fmt::format("{}: no character prefab",
                                        play::SongPaths::Character(s.character)));
                if (!Resources::Load<Sprite>(play::SongPaths::Thumbnail(s.character, s.icon)))
                    Problem(file, entry,
                            fmt::format("{}: no thumbnail sprite",
                                        play::SongPaths::Thumbnail(s.character, s.icon)));
            }
        }
    }

    void CheckEntrySong(const MenuSong& s, const std::string& file, const std::string& entry) {
        std::error_code ec;
        // The empty name needs its own test: joined to the path it would give the "songs" folder
        // itself, which exists, and the entry would pass.
        if (s.song.empty() || !fs::is_directory(dir_ / "songs" / s.song, ec)) {
            Problem(file, entry, fmt::format("songs/{}: no such song folder", s.song));
            return;
        }
        // Missing stems do not stop the chart check, so one run shows both kinds of problem.
        CheckStems(s.song, file, entry);
        const std::string chart =
            play::SongPaths::Chart(s.song, play::SongPaths::ModeFromDiff(s.diff));
        auto text = Resources::Load<TextAsset>(chart);
        if (!text) {
            Problem(file, entry, fmt::format("{}: no chart", chart));
            return;
        }
        // This reads the chart the menu entry leads to, chosen by song and diff, and ties a bad
        // one to the entry; only the ok flag is used.
        if (!play::ReadChart(text->text(), chart).ok)
            Problem(file, entry, fmt::format("{}: the chart is outside the format", chart));
    }

    fs::path dir_;
    const Options& options_;
    Report report_;
    // Whole problem lines already reported, as Problem compares them.
    std::set<std::string> seen_;
    std::set<std::string> checkedCharacters_;
    // Holds the instantiated prefabs for the checker's lifetime; they go when the checker goes.
    Engine engine_;
};

}  // namespace

// Points the resource root at the pack, runs one Checker and puts the environment back. The
// variable belongs to the whole process, so two checks at the same time would disturb each other's
// root.
Report Check(const fs::path& dir, const Options& options) {
    RegisterLoaders();
    std::error_code ec;
    // The canonical path is absolute, so the root does not depend on the working directory. It
    // fails for a path that does not exist, which gives a report with 0 files and one problem.
    fs::path root = fs::canonical(dir, ec);
    if (ec || !fs::is_directory(root)) {
        Report r;
        r.problems.push_back(fmt::format("{}: is not a content folder", dir.string()));
        return r;
    }
    // The resource loader follows GAME_CONTENT_DIR over any folder set in code: point it here.
    const char* before = std::getenv("GAME_CONTENT_DIR");
    // The value is copied because setenv below may invalidate the pointer that getenv returned.
    std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    setenv("GAME_CONTENT_DIR", root.c_str(), 1);
    Report report;
    {
        // The inner block ends the checker's life, and with it the scratch engine and its clones,
        // before unused resources are unloaded. Moving UnloadUnused inside would leave assets held
        // by those clones in use.
        Checker checker(root, options);
        report = checker.Run();
    }
    Resources::UnloadUnused();
    // Unset and empty are different states, so a variable that did not exist is removed instead of
    // being set to an empty string.
    if (saved)
        setenv("GAME_CONTENT_DIR", saved->c_str(), 1);
    else
        unsetenv("GAME_CONTENT_DIR");
    return report;
}

// Picks the folder from the argument, then the environment, then the path built into the program,
// and prints the problems followed by a summary line.
int Main(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    fs::path dir;
    // Anything starting with a dash is taken for an option, so a folder of such a name has to be
    // given as "./-pack".
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        err << "content-check: " << (argc > 2 ? "one folder at most" : "unknown option")
            << "; usage: content-check [PACK-DIR]\n";
        return 2;
    }
    if (argc == 2) {
        // An empty argument is still an argument: it does not fall back to the environment, and
        // Check reports it as no content folder.
        dir = argv[1];
    } else if (const char* env = std::getenv("GAME_CONTENT_DIR"); env && *env) {
        dir = env;
    } else {
        dir = GAME_CONTENT_PACK_DIR;
    }
    // Keeps log lines off the console so the output holds just the check's own lines; warnings
    // reach it through Logged.
    Log::SetConsole(false);
    Report report = Check(dir);
    for (const std::string& p : report.problems)
        out << "content-check: " << p << "\n";
    // The summary is printed for a pack without problems too, so silence is not a sign of success.
    out << fmt::format("content-check: {}: {} files, {} problems\n", dir.string(), report.files,
                       report.problems.size());
    return report.problems.empty() ? 0 : 1;
}

}  // namespace contentcheck
