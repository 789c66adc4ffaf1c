// Settings: every value the game and its tools take from outside, declared once in one table
// (SettingsTable.inc), and the one mechanism that reads them from the command line, the
// environment, the settings file and the table's defaults, in that order of precedence.
#pragma once

#include <array>

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

enum class SettingType { Text, Integer, Number, Boolean, Choice };

// Who owns a value. Only a player's own choices are ever written back to the settings file.
enum class SettingKind {
    Build,    // the build's value; a developer or tester overrides it, the game never writes it
    StandIn,  // drives a desktop stand-in for something a phone gives (window, data folder)
    Player,   // the player's own choice, made in the game and saved to the settings file
};

// Which programs take a setting (bits of a mask).
enum SettingProgram : unsigned {
    kGameProgram = 1u << 0,
    kChartRunProgram = 1u << 1,
    kAllPrograms = kGameProgram | kChartRunProgram,
};

// Where the value in effect came from.
enum class SettingSource { Default, File, Environment, CommandLine };

// One row of the table. Every value form is written as a flag takes it: the default "60",
// the bounds, the choices "a|b|c".
struct SettingSpec {
    std::string_view key{};  // lower camel case: the file's key; the flag and the environment
                             // name are derived from it
    SettingType type = SettingType::Text;
    SettingKind kind = SettingKind::Build;
    unsigned programs = kAllPrograms;
    std::string_view defaultValue{};  // empty: no default (text: the empty text)
    double min = 0;                   // Integer and Number: the allowed range, both ends included
    double max = 0;
    std::string_view choices{};  // Choice: the allowed values, '|' between them
    // Text: the allowed pattern, checked by `check` and described by `form` ("WxH, ...").
    bool (*check)(std::string_view value) = nullptr;
    std::string_view form{};
    std::string_view valueName{};  // the value's name in --help ("FILE", "N")
    // A second, shorter flag that means the same ("--content" for "--content-dir").
    std::string_view alias{};
    std::string_view help{};  // one line
    // False for a setting that locates the settings file itself (the data folder).
    bool fromFile = true;
};

// A typed handle on one row: what a module reads. The table declares one per row in
// engine::settings (settings::fps, settings::dataDir, ...).
template <class T>
struct Setting {
    SettingSpec spec;

    // The value in effect for the running program (the default when nothing set it; zero, false
    // or the empty text when the row has no default).
    T Get() const;
    // Whether a source other than the table's default gave the value.
    bool IsSet() const;
    SettingSource Source() const;
};

using TextSetting = Setting<std::string>;
using ChoiceSetting = Setting<std::string>;
using IntegerSetting = Setting<int64_t>;
using NumberSetting = Setting<double>;
using BooleanSetting = Setting<bool>;

// The handles, one per row of the table.
namespace settings {
#define GAME_SETTING(type, name, ...) extern const type##Setting name;
#include "platform/engine/SettingsTable.inc"
#undef GAME_SETTING
}  // namespace settings

// The names a program prints in --help and around its refusals.
struct CommandLine {
    unsigned program = kGameProgram;
    std::string_view name{};   // "game", "chart-run"
    std::string_view usage{};  // the usage lines above the option list
    std::string_view notes{};  // lines after it (keys, files); may be empty
    std::string_view version{};  // what --version prints after the name; empty: no --version
};

// A parsed value: text (Text and Choice), integer, number or boolean.
using SettingValue = std::variant<std::string, int64_t, double, bool>;

// The values of one table. The game has one, over the table above (Settings::Shared(), which
// the handles read); tests build others over tables of their own.
class Settings {
  public:
    using Table = std::span<const SettingSpec* const>;

    // `folder` holds the settings file; empty: the data folder.
    explicit Settings(Table table, std::filesystem::path folder = {});
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // The game's table, and the values its handles read.
    static Table GameTable();
    static Settings& Shared();

    // Reads the program's command line (argv[0] is the program), then the environment and the
    // settings file, forgetting what was read before. Returns none to go on, or the exit status:
    // 0 after --help (or --settings-markdown) wrote to `out`, 2 after a refused argument wrote
    // one line to `err` naming it and its allowed form.
    std::optional<int> Load(const CommandLine& commandLine, int argc, const char* const* argv,
                            std::ostream& out, std::ostream& err);
    // Forgets everything read; the next read takes the environment and the settings file as they
    // are then, with no command line (tests, and programs that never call Load).
    void Reload();

    template <class T>
    T Get(const Setting<T>& setting) const {
        return As<T>(Value(setting.spec));
    }
    // The value in effect, parsed; none when the row has no default and nothing set it.
    std::optional<SettingValue> Value(const SettingSpec& spec) const;
    SettingSource Source(const SettingSpec& spec) const;

    // Records a player's choice (checked as the file's values are) for the next Save; it is in
    // effect at once unless the command line or the environment sets the key. False with the
    // reason in `error` for a key that is not a player's choice or a value it does not allow.
    bool SetPlayerChoice(std::string_view key, const SettingValue& value, std::string& error);
    // A value this device starts from where nothing sets the key (a platform's own measure, such
    // as the output latency it reports): below the command line, the environment and the file,
    // never saved, and the key's source stays Default, so the player's own choice (a calibration)
    // still counts as the first. Checked as the file's values are; false with the reason in
    // `error` otherwise. Forgotten by Reload.
    bool SetDeviceDefault(std::string_view key, const SettingValue& value, std::string& error);
    bool HasDeviceDefault(std::string_view key) const;
    // Writes the player's choices to the settings file, keeping every other key the file holds,
    // atomically (a temporary file, flushed, renamed over it). True when there was nothing to
    // write; false and an error line when it could not be written (the choices stay pending).
    bool Save();

    std::filesystem::path FilePath() const;
    const SettingSpec* Find(std::string_view key) const;

    // The option list of --help for a program's rows.
    std::string HelpText(const CommandLine& commandLine) const;
    // The README's list of settings, a Markdown table of every row.
    std::string Markdown() const;

    // "--spawn-y" and "GAME_SPAWN_Y" for the key "spawnY".
    static std::string FlagName(std::string_view key);
    static std::string EnvironmentName(std::string_view key);
    // The allowed form in words: "a number from 1 to 1000", "one of fast, slow", "WxH, ...".
    static std::string AllowedForm(const SettingSpec& spec);
    // Parses text as a flag or the environment gives it; false with nothing changed when the
    // row does not allow it.
    static bool ParseText(const SettingSpec& spec, std::string_view text, SettingValue& value);

  private:
    template <class T>
    static T As(const std::optional<SettingValue>& value) {
        if (value) {
            if (const T* v = std::get_if<T>(&*value))
                return *v;
        }
        return T{};
    }
    // Reads the environment, and the file when `withFile`, unless read already; under the lock.
    void EnsureLoaded(bool withFile) const;
    void ReadFile() const;

    struct State;
    std::unique_ptr<State> state_;
};

// "WxH" with each side from 64 to 16384 pixels: the window setting's form.
bool ParseWindowSize(std::string_view text, int& width, int& height);
// "L,R,T,B", whole design pixels from 0 to 180 each: the safe-area setting's form.
bool ParseSafeArea(std::string_view text, float (&insets)[4]);
// The lane-keys setting's form: four lanes split by ',', each one or two key names split by '|'
// ("D|Left,F|Down,J|Up,K|Right"). A name is 1 to 32 printable characters without ',' or '|';
// no key serves two lanes (or twice one lane), and the game's own keys (Escape, F12, the Ctrl
// keys of Ctrl+Q, a phone's Back) press no lane. Names compare without case, as key bindings do.
inline constexpr int kLaneKeySlots = 2;
using LaneKeys = std::array<std::array<std::string, kLaneKeySlots>, 4>;
bool ParseLaneKeys(std::string_view text, LaneKeys& keys);
std::string FormatLaneKeys(const LaneKeys& keys);
// Whether a key name is one of the game's own keys, which no lane may take.
bool IsReservedKey(std::string_view name);

}  // namespace engine
