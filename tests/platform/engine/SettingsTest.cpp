// Settings: which source wins, bad values from each source, the command line's refusals, the
// settings file's unknown keys and damaged files, the player's choices written back whole, the
// data folder chosen by its setting, and the README's list against the table.
#include "platform/data_path.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "support/DataFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

using namespace engine;
namespace fs = std::filesystem;

namespace {

using testing_support::ReadFile;
using testing_support::SetAside;
using testing_support::WriteFile;

// The program decides which rows of the table are accepted as options, and the name starts the
// messages, as in "game: unknown option".
constexpr CommandLine kGame{.program = kGameProgram, .name = "game", .usage = "usage: game\n"};
constexpr CommandLine kChartRun{
    .program = kChartRunProgram, .name = "chart-run", .usage = "usage: chart-run\n"};

// The environment names the tests set; none is left behind.
const char* const kVariables[] = {"GAME_FPS", "GAME_FRAMES", "GAME_UNCAPPED", "GAME_WINDOW",
                                  "GAME_SPAWN_Y"};

class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders.
        dir = DataPath() / ("settings-" + std::to_string(getpid()) + "-" +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a folder left by an interrupted run could otherwise supply a
        // stale settings file.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // A variable inherited from the shell would outrank the file and change the results.
        for (const char* name : kVariables)
            unsetenv(name);
    }
    void TearDown() override {
        for (const char* name : kVariables)
            unsetenv(name);
        fs::remove_all(dir);
    }

    // Loads `settings` from a command line of `args` after the program name.
    int Load(Settings& settings, const CommandLine& line, std::vector<std::string> args) {
        // Argument 0 is by convention the program's name, so options start at 1.
        args.insert(args.begin(), std::string(line.name));
        // These pointers lead into the strings of args, which must not change until Load has
        // returned.
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        std::ostringstream o, e;
        std::optional<int> exit =
            settings.Load(line, static_cast<int>(argv.size()), argv.data(), o, e);
        out = o.str();
        err = e.str();
        // -1 stands for "no exit asked for" and cannot be confused with the statuses expected
        // here, 0 for help and 2 for a refusal.
        return exit ? *exit : -1;
    }

    fs::path file() const { return dir / "settings.json"; }

    fs::path dir;
    std::string out, err;
    // Collects lines for the whole test, so loops that count lines have to clear it in each round.
    LogCapture log;
};

TEST_F(SettingsTest, TheCommandLineWinsThenTheEnvironmentThenTheFileThenTheDefault) {
    struct Case {
        const char* what;
        bool flag, env, inFile;
        double fps;
        SettingSource source;
    };
    // The flag gives 90, the environment 120, the file 30 and the default is 60, so the value
    // alone already tells which source won.
    const Case cases[] = {
        {"all three", true, true, true, 90, SettingSource::CommandLine},
        {"flag and file", true, false, true, 90, SettingSource::CommandLine},
        {"environment and file", false, true, true, 120, SettingSource::Environment},
        {"environment", false, true, false, 120, SettingSource::Environment},
        {"file", false, false, true, 30, SettingSource::File},
        {"nothing", false, false, false, 60, SettingSource::Default},
    };
    for (const Case& c : cases) {
        // The variable stays set from one case to the next, so cases without it have to remove it.
        if (c.env)
            setenv("GAME_FPS", "120", 1);
        else
            unsetenv("GAME_FPS");
        WriteFile(file(), c.inFile ? R"({"fps": 30})" : "{}");
        Settings settings(Settings::GameTable(), dir);
        std::vector<std::string> args;
        if (c.flag)
            args = {"--fps", "90"};
        ASSERT_EQ(Load(settings, kGame, args), -1) << c.what << ": " << err;
        EXPECT_EQ(settings.Get(settings::fps), c.fps) << c.what;
        EXPECT_EQ(settings.Source(settings::fps.spec), c.source) << c.what;
    }

    // Every type, each from the source that suits it.
    setenv("GAME_FRAMES", "1200", 1);
    WriteFile(file(), R"({"window": "800x600", "uncapped": false, "spawnY": 7.5})");
    Settings settings(Settings::GameTable(), dir);
    // Both ways of writing an option are used: a bare flag, which means true and beats the file's
    // false, and a value joined by an equals sign.
    ASSERT_EQ(Load(settings, kGame, {"--uncapped", "--fps=75.5"}), -1) << err;
    EXPECT_EQ(settings.Get(settings::frames), 1200);
    EXPECT_EQ(settings.Get(settings::window), "800x600");
    EXPECT_TRUE(settings.Get(settings::uncapped));
    EXPECT_EQ(settings.Get(settings::fps), 75.5);
    EXPECT_EQ(settings.Get(settings::screenshot), "");
    // The chart runner's row in the game's file is known, and not the game's business.
    EXPECT_EQ(settings.Get(settings::spawnY), 4);
    // With nothing to report for a setting, Value gives an empty optional.
    EXPECT_FALSE(settings.Value(settings::clipLength.spec).has_value());
    // The text after the check is evaluated only if the check fails, and then a first line exists.
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front().text;
    // A row's short alias is the same flag.
    Settings aliased(Settings::GameTable(), dir);
    ASSERT_EQ(Load(aliased, kGame, {"--content", "/packs/mine"}), -1) << err;
    EXPECT_EQ(aliased.Get(settings::contentDir), "/packs/mine");
}

TEST_F(SettingsTest, ABadValueNamesItsSourceKeyValueAndFormAndIsNotUsed) {
    // From the command line: one line and exit status 2.
    struct Refusal {
        std::vector<std::string> args;
        const char* message;
    };
    const Refusal refusals[] = {
        {{"--fps", "0"}, "game: --fps must be a number from 1 to 1000, not \"0\"; see game --help"},
        {{"--fps", "60x"}, "--fps must be a number from 1 to 1000, not \"60x\""},
        {{"--frames", "1e9"}, "--frames must be a whole number from 1 to 10000000, not \"1e9\""},
        {{"--window", "abc"}, "--window must be WxH, each side from 64 to 16384 pixels"},
        {{"--window", "1280x720x"}, "not \"1280x720x\""},
        {{"--window", "32x32"}, "not \"32x32\""},
        {{"--uncapped=maybe"}, "--uncapped must be true or false, not \"maybe\""},
        {{"--frame"}, "--frame needs a value: a whole number from 1 to 1000000"},
        // A value that looks like the next flag is that flag: the value was forgotten.
        {{"--song", "--autoplay"}, "game: --song needs a value: "},
        {{"--data-dir", "--headless"}, "game: --data-dir needs a value: any text"},
        {{"--fps", "--frames", "3"}, "--fps needs a value: a number from 1 to 1000"},
        {{"--bogus"}, "game: unknown option --bogus; see game --help"},
        {{"--chart", "x.json"}, "unknown option --chart"},  // the chart runner's, not the game's
        {{"stray"}, "unexpected argument \"stray\""},
        {{"--window", "\x1b[2J"}, "not \"\\x1b[2J\""},  // shown escaped
    };
    for (const Refusal& r : refusals) {
        Settings settings(Settings::GameTable(), dir);
        EXPECT_EQ(Load(settings, kGame, r.args), 2) << r.message;
        EXPECT_NE(err.find(r.message), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_TRUE(out.empty());
    }

    // From the environment and the file: an error line, and the next source or the default.
    struct Logged {
        const char* env;
        const char* value;
        const char* fileText;
        std::vector<std::string> message;
        double fps;
    };
    const Logged logged[] = {
        {"GAME_FPS", "1e30", "{}", {"GAME_FPS", "a number from 1 to 1000", "\"1e30\""}, 60},
        {"GAME_FPS", "fast", R"({"fps": 50})", {"GAME_FPS", "not \"fast\""}, 50},
        {"GAME_UNCAPPED", "maybe", "{}", {"GAME_UNCAPPED", "true or false"}, 60},
        {nullptr, nullptr, R"({"fps": 0})", {"\"fps\" in", "settings.json", "not 0"}, 60},
        {nullptr, nullptr, R"({"fps": "60"})", {"\"fps\"", "not \"60\""}, 60},
        {nullptr,
         nullptr,
         R"({"frames": 1.5, "fps": 45})",
         {"\"frames\"", "a whole number from 1 to 10000000", "not 1.5"},
         45},
        {nullptr, nullptr, R"({"window": 800})", {"\"window\"", "WxH", "not 800"}, 60},
    };
    for (const Logged& l : logged) {
        if (l.env)
            setenv(l.env, l.value, 1);
        WriteFile(file(), l.fileText);
        log.Clear();
        Settings settings(Settings::GameTable(), dir);
        ASSERT_EQ(Load(settings, kGame, {}), -1) << err;
        EXPECT_EQ(settings.Get(settings::fps), l.fps) << l.fileText;
        EXPECT_EQ(settings.Get(settings::frames), 300);
        EXPECT_FALSE(settings.Get(settings::uncapped));
        EXPECT_EQ(settings.Get(settings::window), "1280x720");
        ASSERT_EQ(log.Lines().size(), 1u) << l.fileText;
        EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
        for (const std::string& part : l.message)
            EXPECT_NE(log.Lines()[0].text.find(part), std::string::npos) << log.Lines()[0].text;
        if (l.env)
            unsetenv(l.env);
    }

    // Another program's variable is not read, so it is not refused either.
    setenv("GAME_WINDOW", "abc", 1);
    log.Clear();
    Settings runner(Settings::GameTable(), dir);
    EXPECT_EQ(Load(runner, kChartRun, {"--spawn-y", "-3"}), -1) << err;
    EXPECT_EQ(runner.Get(settings::spawnY), -3);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(SettingsTest, HelpListsTheProgramsOwnOptionsAndExitsZero) {
    Settings settings(Settings::GameTable(), dir);
    // Help ends the program without an error, so Load gives 0 and not -1.
    EXPECT_EQ(Load(settings, kChartRun, {"--help"}), 0);
    EXPECT_TRUE(err.empty());
    EXPECT_EQ(out.rfind("usage: chart-run\noptions:\n", 0), 0u) << out;
    for (const char* flag : {"--chart FILE", "--spawn-y Y", "--fps F", "--data-dir DIR", "--help"})
        EXPECT_NE(out.find(flag), std::string::npos) << flag;
    // These belong to the game, and the chart runner's help must not offer what it would refuse.
    for (const char* flag : {"--window", "--headless", "--content-dir"})
        EXPECT_EQ(out.find(flag), std::string::npos) << flag;
    EXPECT_NE(out.find("a number from -1000 to 1000; default 4"), std::string::npos) << out;
    std::istringstream lines(out);
    // The help is read back line by line to keep each one within 100 characters.
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 100u) << line;
}

TEST_F(SettingsTest, TheFilesUnknownKeysAreWarnedAndTheRestIsRead) {
    WriteFile(file(), R"({"fps": 30, "fsp": 31, "dataDir": "/elsewhere", "chart": "x.json"})");
    Settings settings(Settings::GameTable(), dir);
    ASSERT_EQ(Load(settings, kGame, {}), -1);
    EXPECT_EQ(settings.Get(settings::fps), 30);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "unknown key \"fsp\""));
    // The data folder holds the file, so the file cannot choose it.
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "\"dataDir\" in"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "--data-dir or GAME_DATA_DIR"));
    // The source is only required not to be the file, since GAME_DATA_DIR may be set where the
    // tests run.
    EXPECT_NE(settings.Source(settings::dataDir.spec), SettingSource::File);
    EXPECT_NE(settings.Get(settings::dataDir), "/elsewhere");
    EXPECT_EQ(log.Lines().size(), 2u);  // "chart" belongs to the chart runner: no warning
    // Loading must leave the file as it was, byte for byte, including the keys it warned about.
    EXPECT_EQ(ReadFile(file()),
              R"({"fps": 30, "fsp": 31, "dataDir": "/elsewhere", "chart": "x.json"})");
}

TEST_F(SettingsTest, ADamagedFileIsSetAsideAndAnythingElseUnderItsNameIsLeftAlone) {
    struct Damaged {
        std::string text;
        const char* why;
    };
    // The second text is valid JSON of the wrong kind. The third is 1048576 spaces and two braces,
    // 2 bytes over the limit, and would be a valid object if its size were ignored. The last
    // literal is split after \x7f because the E that follows would be read as another hexadecimal
    // digit.
    const Damaged cases[] = {
        {R"({"fps": 30,)", "not JSON"},
        {"[1, 2]", "not one JSON object but an array"},
        {std::string(1 << 20, ' ') + "{}", "larger than 1 MiB"},
        {"\x7f"
         "ELF\x01\x02",
         "not JSON"},
    };
    for (const Damaged& c : cases) {
        // Files set aside in the previous round would spoil the count of one below.
        for (const fs::path& p : SetAside(dir))
            fs::remove(p);
        WriteFile(file(), c.text);
        log.Clear();
        Settings settings(Settings::GameTable(), dir);
        ASSERT_EQ(Load(settings, kGame, {}), -1);
        EXPECT_EQ(settings.Get(settings::fps), 60) << c.why;
        EXPECT_FALSE(fs::exists(file())) << c.why;
        auto aside = SetAside(dir);
        ASSERT_EQ(aside.size(), 1u) << c.why;
        // The damaged text is moved and not altered, so the player can still recover it from the
        // place named in the log.
        EXPECT_EQ(ReadFile(aside[0]), c.text) << c.why;
        ASSERT_EQ(log.Lines().size(), 1u) << c.why;
        EXPECT_NE(log.Lines()[0].text.find(c.why), std::string::npos) << log.Lines()[0].text;
        EXPECT_NE(log.Lines()[0].text.find(aside[0].string()), std::string::npos);
    }

    // A folder under the file's name: one line naming it, and it stays as it is.
    for (const fs::path& p : SetAside(dir))
        fs::remove(p);
    // The folder takes the very name of the settings file, so opening that name finds something
    // that is not a file.
    fs::create_directories(file());
    log.Clear();
    Settings settings(Settings::GameTable(), dir);
    ASSERT_EQ(Load(settings, kGame, {}), -1);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].text.find(file().string() + " is refused: it is not a regular file"),
              std::string::npos)
        << log.Lines()[0].text;
    EXPECT_TRUE(fs::is_directory(file()));
    EXPECT_TRUE(SetAside(dir).empty());
}

// A table of one player's choice beside a build setting, as the menus will add.
constinit const IntegerSetting kOffset{{.key = "noteOffset",
                                        .type = SettingType::Integer,
                                        .kind = SettingKind::Player,
                                        .defaultValue = "0",
                                        .min = -500,
                                        .max = 500,
                                        .help = "ms"}};
// The allowed words are one text divided by bars. The default has to be one of them, and "warp",
// tried below, is not.
constinit const ChoiceSetting kSpeed{{.key = "scrollSpeed",
                                      .type = SettingType::Choice,
                                      .kind = SettingKind::Player,
                                      .defaultValue = "normal",
                                      .choices = "slow|normal|fast",
                                      .help = "how fast notes fall"}};
// Being of the Build kind, this one can be read like the others, but SetPlayerChoice refuses it.
constinit const TextSetting kServer{{.key = "serverUrl",
                                     .type = SettingType::Text,
                                     .kind = SettingKind::Build,
                                     .defaultValue = "wss://build.example",
                                     .help = "the build's server"}};
// The table holds addresses of the rows, which have static lifetime and so outlast the Settings
// objects made from it.
const SettingSpec* const kPlayerTable[] = {&kOffset.spec, &kSpeed.spec, &kServer.spec};

TEST_F(SettingsTest, OnlyThePlayersChoicesAreWrittenBackAndAtomically) {
    // The player's hand edit and an unknown key stay; the build's setting is never written.
    WriteFile(file(), R"({"scrollSpeed": "slow", "custom": 1})");
    Settings settings(kPlayerTable, dir);
    ASSERT_EQ(Load(settings, kGame, {}), -1);
    EXPECT_EQ(settings.Get(kSpeed), "slow");

    std::string error;
    EXPECT_FALSE(settings.SetPlayerChoice("serverUrl", std::string("wss://mine"), error));
    EXPECT_NE(error.find("not a player's choice"), std::string::npos) << error;
    // 900 has the right type but lies above the maximum of 500. The refusals that follow are a
    // word outside the choices, a fraction for a whole number and a key that is not in the table.
    EXPECT_FALSE(settings.SetPlayerChoice("noteOffset", int64_t{900}, error));
    EXPECT_NE(error.find("a whole number from -500 to 500"), std::string::npos) << error;
    EXPECT_FALSE(settings.SetPlayerChoice("scrollSpeed", std::string("warp"), error));
    EXPECT_FALSE(settings.SetPlayerChoice("noteOffset", 1.5, error));
    EXPECT_FALSE(settings.SetPlayerChoice("nothing", true, error));
    ASSERT_TRUE(settings.SetPlayerChoice("noteOffset", int64_t{-35}, error)) << error;
    EXPECT_EQ(settings.Get(kOffset), -35);  // in effect before it is saved
    // Choosing changes only the value in memory; the file waits for Save.
    EXPECT_EQ(ReadFile(file()), R"({"scrollSpeed": "slow", "custom": 1})");

    // A save replaces the file by a rename: a reader holding the old file sees it whole.
    fs::create_hard_link(file(), dir / "old");
    // A failed save says so, keeps the old file and keeps the choice for the next try.
    fs::create_directories(dir / "settings.json.tmp");
    // A folder now stands where the temporary file would be written, so the save fails before
    // settings.json is touched.
    EXPECT_FALSE(settings.Save());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "saving " + file().string() + " failed"));
    EXPECT_EQ(ReadFile(file()), R"({"scrollSpeed": "slow", "custom": 1})");
    fs::remove(dir / "settings.json.tmp");
    // The choice is not made again in between, so this also shows that the failed save kept it.
    ASSERT_TRUE(settings.Save());

    // The hard link is a second name for the old file. Writing in place would have changed the
    // text seen here too; replacing by rename leaves it alone.
    EXPECT_EQ(ReadFile(dir / "old"), R"({"scrollSpeed": "slow", "custom": 1})");
    // Both sides are parsed, so spacing and the order of keys do not matter. The build's serverUrl
    // must not appear.
    EXPECT_EQ(nlohmann::json::parse(ReadFile(file())),
              nlohmann::json::parse(R"({"scrollSpeed": "slow", "custom": 1, "noteOffset": -35})"));
    EXPECT_FALSE(fs::exists(dir / "settings.json.tmp"));

    // A restarted game reads the choice back; the environment still overrides it.
    Settings restarted(kPlayerTable, dir);
    setenv("GAME_NOTE_OFFSET", "12", 1);
    ASSERT_EQ(Load(restarted, kGame, {}), -1);
    // The variable is not in the fixture's list, so it is removed here. The 12 checked next
    // remains because Load has already taken it.
    unsetenv("GAME_NOTE_OFFSET");
    EXPECT_EQ(restarted.Get(kOffset), 12);
    restarted.Reload();
    // With the variable gone, reloading falls back to the saved choice of -35.
    EXPECT_EQ(restarted.Get(kOffset), -35);
    EXPECT_EQ(restarted.Get(kServer), "wss://build.example");
    EXPECT_TRUE(restarted.Save());  // nothing chosen: nothing written

    // A file that was refused is not written over.
    fs::remove(file());
    fs::create_directories(file());
    Settings refused(kPlayerTable, dir);
    // A choice can be made before any Load, and it is accepted even though the file's name is
    // taken by a folder.
    ASSERT_TRUE(refused.SetPlayerChoice("scrollSpeed", std::string("fast"), error)) << error;
    EXPECT_FALSE(refused.Save());
    EXPECT_TRUE(fs::is_directory(file()));
}

TEST_F(SettingsTest, TheDataFolderComesFromItsSettingAndHoldsTheFile) {
    // The folder in use before the change, kept so that the end of the test can show it is back.
    const fs::path before = DataPath();
    fs::path other = dir / "other data";
    fs::create_directories(other);
    WriteFile(other / "settings.json", R"({"frames": 77})");
    // The folder that DataPath returns follows the shared settings, so a local Settings object
    // would not do here.
    Settings& shared = Settings::Shared();
    ASSERT_EQ(Load(shared, kGame, {"--data-dir", other.string()}), -1) << err;
    EXPECT_EQ(DataPath(), other);
    EXPECT_EQ(shared.FilePath(), other / "settings.json");
    // Get without a settings object reads the shared one. The 77 is in the new folder's file, so
    // the folder was settled before the file was read.
    EXPECT_EQ(settings::frames.Get(), 77);
    EXPECT_EQ(settings::frames.Source(), SettingSource::File);
    EXPECT_EQ(settings::dataDir.Source(), SettingSource::CommandLine);
    // Reloading drops the command line's folder. Without it, later tests would make their folders
    // inside one that TearDown has removed.
    shared.Reload();
    EXPECT_EQ(DataPath(), before);
    EXPECT_EQ(settings::frames.Get(), 300);
}

TEST_F(SettingsTest, TheTableIsWhole) {
    std::set<std::string> flags;
    for (const SettingSpec* spec : Settings::GameTable()) {
        SCOPED_TRACE(std::string(spec->key));
        ASSERT_FALSE(spec->key.empty());
        EXPECT_TRUE(spec->key[0] >= 'a' && spec->key[0] <= 'z');
        // Inserting returns false for a flag already present, so two keys that turn into the same
        // flag are caught.
        EXPECT_TRUE(flags.insert(Settings::FlagName(spec->key)).second) << "one flag, one row";
        EXPECT_FALSE(spec->help.empty());
        EXPECT_NE(spec->programs, 0u);
        if (spec->type == SettingType::Integer || spec->type == SettingType::Number) {
            EXPECT_LT(spec->min, spec->max);
        }
        // A row may go without a default; one that has a default must pass the same parser as text
        // from outside.
        if (!spec->defaultValue.empty()) {
            SettingValue value;
            EXPECT_TRUE(Settings::ParseText(*spec, spec->defaultValue, value))
                << "the default is allowed";
        }
    }
    // A capital letter in the key starts a new word: spawnY becomes --spawn-y as a flag and
    // GAME_SPAWN_Y in the environment.
    EXPECT_EQ(Settings::FlagName("spawnY"), "--spawn-y");
    EXPECT_EQ(Settings::EnvironmentName("spawnY"), "GAME_SPAWN_Y");
    EXPECT_EQ(Settings::EnvironmentName("dataDir"), "GAME_DATA_DIR");
    EXPECT_EQ(Settings::EnvironmentName("contentDir"), "GAME_CONTENT_DIR");
}

TEST_F(SettingsTest, TheReadmeListsTheTableAsItIs) {
    const char* source = std::getenv("GAME_SOURCE_DIR");
    // The test has to end here if the variable is unset, because a path cannot be made from a null
    // pointer.
    ASSERT_NE(source, nullptr);
    std::string readme = ReadFile(fs::path(source) / "README.md");
    // The marker includes its line end, so the compared text starts on the line after it.
    const std::string begin = "<!-- settings list: begin -->\n";
    const std::string end = "<!-- settings list: end -->";
    size_t from = readme.find(begin);
    size_t to = readme.find(end);
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    from += begin.size();
    // The positions are unsigned, so if the end marker came first the length below would wrap
    // round to a huge number.
    ASSERT_LE(from, to);
    EXPECT_EQ(readme.substr(from, to - from), Settings::Shared().Markdown())
        << "regenerate the list with `game --settings-markdown`";
}

}  // namespace

// One text and whether it is accepted. Commas divide the lanes and bars divide the keys of a lane.
struct LaneKeysCase {
    const char* text;
    bool ok;
    const char* formatted;  // when ok: what FormatLaneKeys writes back
};

TEST(LaneKeys, TheFormTakesFourLanesOfOneOrTwoDistinctKeysAndNoneOfTheGamesOwn) {
    // Both accepted texts come back unchanged from formatting, so the order of keys and spaces
    // inside a name are kept. The long name has 26 letters and 7 digits, 33 characters, one over
    // the limit.
    const LaneKeysCase cases[] = {
        {"D|Left,F|Down,J|Up,K|Right", true, "D|Left,F|Down,J|Up,K|Right"},
        {"A,S,Keypad 5|Semicolon,L", true, "A,S,Keypad 5|Semicolon,L"},
        {"D|Left,F|Down,J|Up", false, ""},              // three lanes
        {"D,F,J,K,L", false, ""},                       // five
        {"D|Left|Space,F,J,K", false, ""},              // three keys on a lane
        {"D,F,J,d", false, ""},                         // one key on two lanes (case aside)
        {"D|D,F,J,K", false, ""},                       // twice on one lane
        {"D,,J,K", false, ""},                          // an empty lane
        {"D|,F,J,K", false, ""},                        // an empty slot
        {"Escape,F,J,K", false, ""},                    // the pause key
        {"D,F12,J,K", false, ""},                       // the screenshot key
        {"D,F,Left Ctrl,K", false, ""},                 // Ctrl of Ctrl+Q
        {"D,F,J,right ctrl", false, ""},
        {"D,F,J,K\n", false, ""},                       // a control character
        {"D,F,J,ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", false, ""},  // a name past 32 characters
        {"", false, ""},
    };
    for (const LaneKeysCase& c : cases) {
        SCOPED_TRACE(c.text);
        engine::LaneKeys keys;
        // A mark that a refused text must leave in place: parsing may not change the keys unless
        // the whole text is good.
        keys[0][0] = "unchanged";
        ASSERT_EQ(engine::ParseLaneKeys(c.text, keys), c.ok);
        if (c.ok)
            EXPECT_EQ(engine::FormatLaneKeys(keys), c.formatted);
        else
            EXPECT_EQ(keys[0][0], "unchanged");
    }
    // The table's default is of the form, so a bad value falls back to a usable one.
    engine::LaneKeys keys;
    EXPECT_TRUE(engine::ParseLaneKeys(engine::settings::laneKeys.spec.defaultValue, keys));
}
