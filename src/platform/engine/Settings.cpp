// The settings mechanism: flags, environment, settings file and defaults for one table, the
// checks every source goes through, the player's choices written back, --help and the README's
// list.
#include "platform/engine/Settings.h"

#include "platform/engine/DataFile.h"
#include "platform/engine/DataPath.h"
#include "platform/engine/JsonMapping.h"
#include "platform/engine/Log.h"

#include <fmt/format.h>

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <system_error>

namespace engine {
namespace fs = std::filesystem;
using jsonmap::Json;

namespace {

// FilePath appends this to the data folder, and HelpText prints it as the place where options can
// be kept.
constexpr const char* kFileName = "settings.json";
// A settings file is a few hundred bytes; a megabyte is no settings file.
constexpr size_t kMaxFileBytes = size_t(1) << 20;
// Values quoted in messages are cut here, so a stray binary does not flood the log.
constexpr size_t kMaxQuoted = 120;
// HelpText wraps both its option table and its closing paragraph at this column.
constexpr size_t kHelpWidth = 100;
// HelpText and Markdown append this to the help of each row whose `fromFile` is false, the same
// rows that ReadFileObject refuses to take from the file.
constexpr const char* kNotFromFile = "(flag or environment only: it locates settings.json)";

using Layer = std::map<std::string, SettingValue, std::less<>>;

// Whole values below 1e15 go through int64_t, so a limit held as a double, such as 60.0, reads
// "60" in a message. The size test also keeps the cast in range. NaN fails the equality and
// infinity fails the size test, so both reach the general format.
std::string NumberText(double v) {
    if (std::floor(v) == v && std::fabs(v) < 1e15)
        return fmt::format("{}", static_cast<int64_t>(v));
    return fmt::format("{}", v);
}

// Text from outside, shown escaped and cut short.
std::string Escaped(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The length is tested before each byte is added, so an escape such as \x1b is never cut
        // in half. The result can therefore run a few characters past kMaxQuoted before the dots.
        if (out.size() >= kMaxQuoted) {
            out += "...";
            break;
        }
        // The unsigned cast keeps bytes of 0x80 and above from comparing as negative and being
        // taken for control characters. They pass through unchanged, so UTF-8 text stays readable.
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            out += fmt::format("\\x{:02x}", c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string Quoted(std::string_view text) {
    return "\"" + Escaped(text) + "\"";
}

// Shows a JSON value as it would stand in a file, so a string keeps its quotes and a control
// character is already escaped. The `replace` handler matters: with the default one, dump throws
// on invalid UTF-8, and reporting a bad value would itself fail.
std::string QuotedJson(const Json& value) {
    std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (text.size() > kMaxQuoted)
        text = text.substr(0, kMaxQuoted) + "...";
    return text;
}

std::string_view TypeName(SettingType type) {
    switch (type) {
        case SettingType::Text:
            return "text";
        case SettingType::Integer:
            return "integer";
        case SettingType::Number:
            return "number";
        case SettingType::Boolean:
            return "boolean";
        case SettingType::Choice:
            return "choice";
    }
    return "";
}

std::string_view KindName(SettingKind kind) {
    switch (kind) {
        case SettingKind::Build:
            return "build";
        case SettingKind::StandIn:
            return "stand-in";
        case SettingKind::Player:
            return "player";
    }
    return "";
}

// `programs` is a bit mask, so a row shared by both programs gives "game, chart-run". The
// separator is added only when the first name is already there.
std::string ProgramNames(unsigned programs) {
    std::string out;
    if (programs & kGameProgram)
        out = "game";
    if (programs & kChartRunProgram)
        out += out.empty() ? "chart-run" : ", chart-run";
    return out;
}

// Splits the row's `choices` at each bar: "a|b" gives "a" and "b". The results are views into the
// row's own text, so they are valid only as long as that text is. An empty list gives no choices,
// and a bar at the very end adds no empty choice.
std::vector<std::string_view> Choices(const SettingSpec& spec) {
    std::vector<std::string_view> out;
    std::string_view rest = spec.choices;
    while (!rest.empty()) {
        size_t bar = rest.find('|');
        out.push_back(rest.substr(0, bar));
        rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    }
    return out;
}

// Normalises a parsed value to the row's type (an integer given for a number) and checks it
// against the row's range, choices or pattern.
bool Check(const SettingSpec& spec, SettingValue& value) {
    switch (spec.type) {
        case SettingType::Text:
        case SettingType::Choice: {
            const std::string* text = std::get_if<std::string>(&value);
            if (!text)
                return false;
            // A choice must equal one of the listed words exactly, including case. Other text is
            // accepted as it is unless the row supplies a `check` function.
            if (spec.type == SettingType::Choice) {
                auto choices = Choices(spec);
                return std::find(choices.begin(), choices.end(), *text) != choices.end();
            }
            return !spec.check || spec.check(*text);
        }
        // A double is refused here even when it is whole. The limits are stored as doubles, so the
        // integer is converted for the comparison and both ends of the range are allowed.
        case SettingType::Integer: {
            const int64_t* n = std::get_if<int64_t>(&value);
            return n && static_cast<double>(*n) >= spec.min && static_cast<double>(*n) <= spec.max;
        }
        case SettingType::Number: {
            // This is the one case that rewrites `value`: an integer 2 becomes 2.0, so later
            // readers of a Number row find a double in the variant. The finite test below is
            // needed because text such as "inf" or "nan" parses as a number.
            if (const int64_t* n = std::get_if<int64_t>(&value))
                value = static_cast<double>(*n);
            const double* d = std::get_if<double>(&value);
            return d && std::isfinite(*d) && *d >= spec.min && *d <= spec.max;
        }
        case SettingType::Boolean:
            return std::holds_alternative<bool>(value);
    }
    return false;
}

// Converts one JSON value strictly by the row's type, with no coercion from strings, then applies
// Check. `value` is assigned only on success, so the caller's variable keeps its content when the
// JSON is refused.
bool FromJson(const SettingSpec& spec, const Json& json, SettingValue& value) {
    SettingValue v;
    switch (spec.type) {
        case SettingType::Text:
        case SettingType::Choice:
            if (!json.is_string())
                return false;
            v = json.get<std::string>();
            break;
        case SettingType::Integer:
            // The unsigned test has to come first, because the library's is_number_integer is also
            // true for unsigned numbers. A value above INT64_MAX, such as 9223372036854775808, is
            // refused here instead of wrapping to a negative number. A literal such as 3.0 is a
            // float in JSON and falls through to the refusal.
            if (json.is_number_unsigned()) {
                if (json.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
                    return false;
                v = static_cast<int64_t>(json.get<uint64_t>());
            } else if (json.is_number_integer()) {
                v = json.get<int64_t>();
            } else {
                return false;
            }
            break;
        case SettingType::Number:
            if (!json.is_number())
                return false;
            v = json.get<double>();
            break;
        case SettingType::Boolean:
            if (!json.is_boolean())
                return false;
            v = json.get<bool>();
            break;
    }
    if (!Check(spec, v))
        return false;
    value = std::move(v);
    return true;
}

// The visitor builds the JSON from whichever alternative the variant holds, so a boolean is saved
// as true or false and a number as a number, which FromJson then accepts on the next start.
Json ToJson(const SettingValue& value) {
    return std::visit([](const auto& v) { return Json(v); }, value);
}

std::string ValueText(const SettingValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::string>)
                return v;
            else if constexpr (std::is_same_v<V, bool>)
                return v ? "true" : "false";
            else if constexpr (std::is_same_v<V, double>)
                return NumberText(v);
            else
                return std::to_string(v);
        },
        value);
}

// The tail of a message about a refused value. It names the default only when the row has one.
std::string Fallback(const SettingSpec& spec) {
    return spec.defaultValue.empty()
               ? "ignored"
               : fmt::format("ignored (the default is {})", spec.defaultValue);
}

// Words of `text` wrapped to `width`, every line after the first indented by `indent`.
std::string Wrap(std::string_view text, size_t indent, size_t firstColumn, size_t width) {
    // `firstColumn` is where the caller's line already stands, so the first line can begin after a
    // flag name and still respect `width`. Runs of spaces collapse to one, because empty words are
    // skipped.
    std::string out;
    size_t column = firstColumn;
    bool first = true;
    while (!text.empty()) {
        size_t space = text.find(' ');
        std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        if (word.empty())
            continue;
        // The extra 1 is the space before the word. With width 100 and column 97, a two-letter
        // word ends exactly at 100 and stays, while a three-letter word moves to the next line. A
        // word longer than the whole width is never split; it overruns its own line.
        if (!first && column + 1 + word.size() > width) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
        } else if (!first) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        first = false;
    }
    return out;
}

// An unescaped bar would end the table cell early and shift the columns after it.
std::string MarkdownCell(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '|')
            out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

struct Settings::State {
    Table table;
    fs::path folder;
    // Recursive: finding the settings file asks the data folder, which reads the dataDir row.
    std::recursive_mutex mutex;
    unsigned program = kAllPrograms;
    bool environmentRead = false;
    bool fileRead = false;
    Layer commandLine, environment, file, choices;
    // What the device starts from where nothing sets a key (SetDeviceDefault): never saved.
    Layer deviceDefaults;
    // The whole object as read, including unknown keys and rows of other programs that never reach
    // the `file` layer. Save starts from it so that those entries survive.
    Json fileObject = Json::object();
    // Why the file was refused when it can be neither read nor moved aside; a save then leaves
    // it alone rather than replace what it could not read.
    std::string unwritable;
};

Settings::Settings(Table table, fs::path folder) : state_(std::make_unique<State>()) {
    state_->table = table;
    state_->folder = std::move(folder);
}

Settings::~Settings() = default;

Settings& Settings::Shared() {
    // Never destroyed: a module may read a setting from a static destructor.
    static Settings* shared = new Settings(GameTable());
    return *shared;
}

// Each capital becomes a dash and its small letter, so "dataDir" gives "--data-dir". Load compares
// arguments with this result, so flags are never stored in the table.
std::string Settings::FlagName(std::string_view key) {
    std::string out = "--";
    for (char c : key) {
        if (c >= 'A' && c <= 'Z') {
            out += '-';
            out += static_cast<char>(c - 'A' + 'a');
        } else {
            out += c;
        }
    }
    return out;
}

// A capital gets an underscore before it and small letters are raised, so "dataDir" gives
// "GAME_DATA_DIR". The ranges are compared by hand, which keeps the result independent of the
// locale.
std::string Settings::EnvironmentName(std::string_view key) {
    std::string out = "GAME_";
    for (char c : key) {
        if (c >= 'A' && c <= 'Z') {
            out += '_';
            out += c;
        } else {
            out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
    }
    return out;
}

// Describes what the row accepts in words that complete "must be ...". The error messages, the
// help and the Markdown table all use it, so they state the same limits that Check applies.
std::string Settings::AllowedForm(const SettingSpec& spec) {
    switch (spec.type) {
        case SettingType::Text:
            return spec.form.empty() ? "any text" : std::string(spec.form);
        case SettingType::Choice: {
            std::string out = "one of ";
            auto choices = Choices(spec);
            for (size_t i = 0; i < choices.size(); ++i)
                out += fmt::format("{}{}", i ? ", " : "", choices[i]);
            return out;
        }
        case SettingType::Integer:
            return fmt::format("a whole number from {} to {}", NumberText(spec.min),
                               NumberText(spec.max));
        case SettingType::Number:
            return fmt::format("a number from {} to {}", NumberText(spec.min),
                               NumberText(spec.max));
        case SettingType::Boolean:
            return "true or false";
    }
    return "";
}

// Reads text from a flag, the environment or a row's default, and ends in the same Check as JSON
// values do. `value` is left alone on failure.
bool Settings::ParseText(const SettingSpec& spec, std::string_view text, SettingValue& value) {
    SettingValue v;
    switch (spec.type) {
        case SettingType::Text:
        case SettingType::Choice:
            v = std::string(text);
            break;
        case SettingType::Integer: {
            int64_t n = 0;
            auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
            // from_chars stops at the first character it cannot use, so the end pointer must be
            // compared: "12x" would otherwise pass as 12. Leading spaces and a plus sign are
            // refused too, and a number too large for int64_t comes back as an error code.
            if (text.empty() || ec != std::errc() || p != text.data() + text.size())
                return false;
            v = n;
            break;
        }
        case SettingType::Number: {
            double d = 0;
            auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
            if (text.empty() || ec != std::errc() || p != text.data() + text.size())
                return false;
            v = d;
            break;
        }
        case SettingType::Boolean:
            // Only these four spellings count, and case matters: "True" and "yes" are refused.
            if (text == "true" || text == "1")
                v = true;
            else if (text == "false" || text == "0")
                v = false;
            else
                return false;
            break;
    }
    if (!Check(spec, v))
        return false;
    value = std::move(v);
    return true;
}

const SettingSpec* Settings::Find(std::string_view key) const {
    for (const SettingSpec* spec : state_->table) {
        if (spec->key == key)
            return spec;
    }
    return nullptr;
}

// The lock may already be held by this thread, since ReadFile and Save call this while holding it.
fs::path Settings::FilePath() const {
    std::lock_guard lock(state_->mutex);
    return (state_->folder.empty() ? DataPath() : state_->folder) / kFileName;
}

namespace {

// A row belongs to a program when their masks share at least one bit.
bool Takes(unsigned program, const SettingSpec& spec) {
    return (spec.programs & program) != 0;
}

}  // namespace

void Settings::Reload() {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    s.program = kAllPrograms;
    s.environmentRead = false;
    s.fileRead = false;
    s.commandLine.clear();
    s.environment.clear();
    s.file.clear();
    s.choices.clear();
    s.deviceDefaults.clear();
    s.fileObject = Json::object();
    s.unwritable.clear();
}

namespace {

void ReadEnvironment(Settings::Table table, unsigned program, Layer& layer) {
    for (const SettingSpec* spec : table) {
        if (!Takes(program, *spec))
            continue;
        std::string name = Settings::EnvironmentName(spec->key);
        const char* text = std::getenv(name.c_str());
        // A variable that is set but empty counts as not set, so it neither overrides the file nor
        // causes an error.
        if (!text || !*text)
            continue;
        SettingValue value;
        if (Settings::ParseText(*spec, text, value)) {
            layer[std::string(spec->key)] = std::move(value);
        } else {
            Log::Error("Settings: the environment's {} must be {}, not {}; {}", name,
                       Settings::AllowedForm(*spec), Quoted(text), Fallback(*spec));
        }
    }
}

void ReadFileObject(Settings::Table table, unsigned program, const fs::path& file,
                    const Json& object, Layer& layer) {
    for (const auto& [key, json] : object.items()) {
        const SettingSpec* spec = nullptr;
        for (const SettingSpec* row : table) {
            if (row->key == key)
                spec = row;
        }
        if (!spec) {
            // An unknown key is only a warning, and it remains in `fileObject`, so a later save
            // writes it back.
            Log::Warning("Settings: {} has an unknown key {}; ignored", file.string(),
                         QuotedJson(Json(key)));
            continue;
        }
        // This test comes before the program test, so the warning appears even when the row
        // belongs to another program.
        if (!spec->fromFile) {
            Log::Warning(
                "Settings: \"{}\" in {} is ignored: it can come only from {} or {}, since it "
                "locates the file",
                key, file.string(), Settings::FlagName(key), Settings::EnvironmentName(key));
            continue;
        }
        // Another program's row: a known key, just not this program's business.
        if (!Takes(program, *spec))
            continue;
        SettingValue value;
        if (FromJson(*spec, json, value)) {
            // A bad entry is logged and skipped by itself; the good entries around it still take
            // effect.
            layer[key] = std::move(value);
        } else {
            Log::Error("Settings: \"{}\" in {} must be {}, not {}; {}", key, file.string(),
                       Settings::AllowedForm(*spec), QuotedJson(json), Fallback(*spec));
        }
    }
}

}  // namespace

// Takes no lock of its own: Value, Source, Load, SetPlayerChoice and Save hold the mutex when they
// call it. `withFile` must be false for a row that cannot come from the file, or looking up the
// data folder would lead back to reading the file inside it.
void Settings::EnsureLoaded(bool withFile) const {
    State& s = *state_;
    if (!s.environmentRead) {
        s.environmentRead = true;
        ReadEnvironment(s.table, s.program, s.environment);
    }
    if (withFile && !s.fileRead) {
        // Set first: locating the file reads the data folder's row, which never needs the file.
        s.fileRead = true;
        ReadFile();
    }
}

void Settings::ReadFile() const {
    State& s = *state_;
    fs::path file = FilePath();
    if (file.parent_path().empty())
        return;  // no data folder at all: the game says so before it starts
    DataFileRead read = ReadDataFile(file, kMaxFileBytes);
    if (read.status == DataFileRead::Status::Missing)
        return;
    std::string why;
    Json object;
    if (read.status == DataFileRead::Status::Refused) {
        // Only contents too large for a settings file are set aside as damage; a link, a folder,
        // a pipe or a file the game may not read is left alone, and never written over.
        if (!read.contentsAtFault) {
            Log::Error("Settings: {} is refused: {}; using the defaults", file.string(),
                       read.problem);
            s.unwritable = read.problem;
            return;
        }
        why = read.problem;
    } else if (!jsonmap::Parse(read.data, object, why)) {
        why = "not JSON: " + why;
    } else if (!object.is_object()) {
        why = fmt::format("not one JSON object but {}", jsonmap::Describe(object));
    } else {
        s.fileObject = std::move(object);
        ReadFileObject(s.table, s.program, file, s.fileObject, s.file);
        return;
    }
    std::string error;
    std::optional<fs::path> aside = MoveDataFileAside(file, error);
    if (!aside) {
        Log::Error("Settings: {} cannot be read ({}) nor moved aside ({}); using the defaults",
                   file.string(), why, error);
        s.unwritable = why;
        return;
    }
    Log::Error("Settings: {} cannot be read ({}); moved it to {} and using the defaults",
               file.string(), why, aside->string());
}

std::optional<SettingValue> Settings::Value(const SettingSpec& spec) const {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    const std::string_view key = spec.key;
    if (Takes(s.program, spec)) {
        EnsureLoaded(spec.fromFile);
        for (const Layer* layer : {&s.commandLine, &s.environment, &s.choices, &s.file}) {
            if (!spec.fromFile && (layer == &s.choices || layer == &s.file))
                continue;
            auto it = layer->find(key);
            if (it != layer->end())
                return it->second;
        }
        if (auto it = s.deviceDefaults.find(key); it != s.deviceDefaults.end())
            return it->second;
    }
    if (spec.defaultValue.empty()) {
        if (spec.type == SettingType::Text)
            return SettingValue(std::string());
        return std::nullopt;
    }
    SettingValue value;
    if (!ParseText(spec, spec.defaultValue, value))
        return std::nullopt;
    return value;
}

// Follows the precedence used by Value, but reports an unsaved choice as File, since that is where
// it will be written.
SettingSource Settings::Source(const SettingSpec& spec) const {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    if (!Takes(s.program, spec))
        return SettingSource::Default;
    EnsureLoaded(spec.fromFile);
    if (s.commandLine.count(spec.key))
        return SettingSource::CommandLine;
    if (s.environment.count(spec.key))
        return SettingSource::Environment;
    if (spec.fromFile && (s.choices.count(spec.key) || s.file.count(spec.key)))
        return SettingSource::File;
    return SettingSource::Default;
}

std::optional<int> Settings::Load(const CommandLine& commandLine, int argc, const char* const* argv,
                                  std::ostream& out, std::ostream& err) {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    Reload();
    s.program = commandLine.program;
    auto refuse = [&](const std::string& problem) {
        err << commandLine.name << ": " << problem << "; see " << commandLine.name << " --help\n";
        err.flush();
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            out << HelpText(commandLine);
            out.flush();
            return 0;
        }
        if (arg == "--version" && !commandLine.version.empty()) {
            out << commandLine.name << " " << commandLine.version << "\n";
            out.flush();
            return 0;
        }
        if (arg == "--settings-markdown") {
            out << Markdown();
            out.flush();
            return 0;
        }
        if (!arg.starts_with("--") || arg.size() == 2)
            return refuse(fmt::format("unexpected argument {}", Quoted(arg)));
        std::string_view flag = arg;
        std::optional<std::string_view> inlineValue;
        if (size_t eq = arg.find('='); eq != std::string_view::npos) {
            flag = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        const SettingSpec* spec = nullptr;
        for (const SettingSpec* row : s.table) {
            if (Takes(s.program, *row) &&
                (FlagName(row->key) == flag || (!row->alias.empty() && row->alias == flag)))
                spec = row;
        }
        if (!spec)
            return refuse(fmt::format("unknown option {}", Escaped(flag)));
        std::string_view text;
        if (inlineValue) {
            text = *inlineValue;
        } else if (spec->type == SettingType::Boolean) {
            text = "true";
        } else if (i + 1 < argc && !std::string_view(argv[i + 1]).starts_with("--")) {
            // A value that looks like the next flag is that flag, forgotten value or not
            // ("--song --autoplay"); a value that truly starts with "--" is given with "=".
            text = argv[++i];
        } else {
            return refuse(fmt::format("{} needs a value: {}", flag, AllowedForm(*spec)));
        }
        SettingValue value;
        if (!ParseText(*spec, text, value))
            return refuse(
                fmt::format("{} must be {}, not {}", flag, AllowedForm(*spec), Quoted(text)));
        s.commandLine[std::string(spec->key)] = std::move(value);
    }
    // Every source now, so a bad value is reported as the program starts, not when first read.
    EnsureLoaded(true);
    return std::nullopt;
}

namespace {

// A value set from code for the row `spec` of `key` (none: no such row), checked as the file's
// values are; none with the reason in `error`.
std::optional<SettingValue> CheckedValue(const SettingSpec* spec, std::string_view key,
                                         const SettingValue& value, std::string& error) {
    if (!spec) {
        error = fmt::format("there is no setting {}", Quoted(key));
        return std::nullopt;
    }
    SettingValue checked = value;
    if (!Check(*spec, checked)) {
        error = fmt::format("\"{}\" must be {}, not {}", key, Settings::AllowedForm(*spec),
                            Quoted(ValueText(value)));
        return std::nullopt;
    }
    return checked;
}

}  // namespace

bool Settings::SetPlayerChoice(std::string_view key, const SettingValue& value,
                               std::string& error) {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    const SettingSpec* spec = Find(key);
    if (spec && spec->kind != SettingKind::Player) {
        error = fmt::format("\"{}\" is not a player's choice", key);
        return false;
    }
    std::optional<SettingValue> checked = CheckedValue(spec, key, value, error);
    if (!checked)
        return false;
    EnsureLoaded(true);
    s.choices[std::string(key)] = std::move(*checked);
    return true;
}

bool Settings::SetDeviceDefault(std::string_view key, const SettingValue& value,
                                std::string& error) {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    std::optional<SettingValue> checked = CheckedValue(Find(key), key, value, error);
    if (!checked)
        return false;
    s.deviceDefaults[std::string(key)] = std::move(*checked);
    return true;
}

bool Settings::HasDeviceDefault(std::string_view key) const {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    return s.deviceDefaults.find(key) != s.deviceDefaults.end();
}

bool Settings::Save() {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    EnsureLoaded(true);
    if (s.choices.empty())
        return true;
    fs::path file = FilePath();
    if (!s.unwritable.empty()) {
        Log::Error("Settings: not saving the player's choices over {}, which was refused ({})",
                   file.string(), s.unwritable);
        return false;
    }
    // Every key the file held stays, the player's own hand edits included; only the choices
    // change. Defaults are never written.
    Json object = s.fileObject;
    for (const auto& [key, value] : s.choices)
        object[key] = ToJson(value);
    std::string error;
    if (!MakeDataFolder(file.parent_path(), true, error) ||
        !ReplaceDataFile(file, object.dump(2) + "\n", "settings file", error)) {
        Log::Error("Settings: saving {} failed at {}", file.string(), error);
        return false;
    }
    s.fileObject = std::move(object);
    for (auto& [key, value] : s.choices)
        s.file[key] = std::move(value);
    s.choices.clear();
    return true;
}

std::string Settings::HelpText(const CommandLine& commandLine) const {
    std::string out(commandLine.usage);
    if (!out.empty() && out.back() != '\n')
        out += '\n';
    out += "options:\n";
    std::vector<std::pair<std::string, const SettingSpec*>> rows;
    size_t width = 0;
    for (const SettingSpec* spec : state_->table) {
        if (!Takes(commandLine.program, *spec))
            continue;
        std::string left = "  " + FlagName(spec->key);
        if (!spec->alias.empty())
            left += ", " + std::string(spec->alias);
        if (spec->type != SettingType::Boolean)
            left += " " + std::string(spec->valueName.empty() ? "VALUE" : spec->valueName);
        width = std::max(width, left.size());
        rows.emplace_back(std::move(left), spec);
    }
    rows.emplace_back("  --help", nullptr);
    if (!commandLine.version.empty())
        rows.emplace_back("  --version", nullptr);
    const size_t column = width + 2;
    for (const auto& [left, spec] : rows) {
        std::string text =
            left == "  --version" ? "print the version and exit" : "print this help and exit";
        if (spec) {
            text = std::string(spec->help);
            // A flag alone needs no form; text without a pattern takes anything.
            std::vector<std::string> facts;
            if (spec->type != SettingType::Boolean) {
                if (spec->type != SettingType::Text || !spec->form.empty())
                    facts.push_back(AllowedForm(*spec));
                if (!spec->defaultValue.empty())
                    facts.push_back("default " + std::string(spec->defaultValue));
            }
            if (!spec->fromFile)
                text += std::string(" ") + kNotFromFile;
            if (!facts.empty()) {
                text += " (";
                for (size_t i = 0; i < facts.size(); ++i)
                    text += (i ? "; " : "") + facts[i];
                text += ")";
            }
        }
        out += left;
        out.append(column - left.size(), ' ');
        out += Wrap(text, column, column, kHelpWidth);
        out += '\n';
    }
    out += Wrap(
        fmt::format("Every option can also come from the environment, as GAME_ and its key in "
                    "upper snake case (GAME_FPS for --fps), or from {} in the data folder, by its "
                    "key in lower camel case (\"fps\"). The command line wins over the "
                    "environment, and the environment over the file.",
                    kFileName),
        0, 0, kHelpWidth);
    out += '\n';
    if (!commandLine.notes.empty()) {
        out += commandLine.notes;
        if (out.back() != '\n')
            out += '\n';
    }
    return out;
}

std::string Settings::Markdown() const {
    std::string out =
        "| key | flag | environment | type | default | allowed | programs | kind | what it "
        "does |\n"
        "|---|---|---|---|---|---|---|---|---|\n";
    for (const SettingSpec* spec : state_->table) {
        std::string flag = FlagName(spec->key);
        if (spec->type != SettingType::Boolean)
            flag += " " + std::string(spec->valueName.empty() ? "VALUE" : spec->valueName);
        // The cell is put between backticks further down, so this closes the code span after the
        // flag and opens a new one for the alias: "--size N` or `--alias N" shows as two separate
        // pieces of code.
        if (!spec->alias.empty())
            flag += "` or `" + std::string(spec->alias) +
                    (spec->type != SettingType::Boolean
                         ? " " + std::string(spec->valueName.empty() ? "VALUE" : spec->valueName)
                         : std::string());
        std::string defaultValue =
            spec->defaultValue.empty() ? "none" : fmt::format("`{}`", spec->defaultValue);
        std::string allowed = spec->type == SettingType::Boolean
                                  ? fmt::format("`{}` alone, or true/false", FlagName(spec->key))
                                  : AllowedForm(*spec);
        std::string help(spec->help);
        if (!spec->fromFile)
            help += std::string(" ") + kNotFromFile;
        out += fmt::format("| `{}` | `{}` | `{}` | {} | {} | {} | {} | {} | {} |\n", spec->key,
                           MarkdownCell(flag), EnvironmentName(spec->key), TypeName(spec->type),
                           MarkdownCell(defaultValue), MarkdownCell(allowed),
                           ProgramNames(spec->programs), KindName(spec->kind), MarkdownCell(help));
    }
    return out;
}

// Each typed setting reads through the shared instance, so its value follows later calls to Load,
// Reload or SetPlayerChoice there.
template <class T>
T Setting<T>::Get() const {
    return Settings::Shared().Get(*this);
}

template <class T>
SettingSource Setting<T>::Source() const {
    return Settings::Shared().Source(spec);
}

// Tells whether some source gave a value, not whether it differs from the default: a flag that
// repeats the default still counts as set.
template <class T>
bool Setting<T>::IsSet() const {
    return Source() != SettingSource::Default;
}

// The member templates are defined in this source file, so other files can link only against the
// types instantiated here. A setting of a new type needs its own line.
template struct Setting<std::string>;
template struct Setting<int64_t>;
template struct Setting<double>;
template struct Setting<bool>;

// Accepts text such as "1280x720", with each side from 64 to 16384. The outputs are assigned only
// when both sides are good, so a refused text leaves them as they were.
bool ParseWindowSize(std::string_view text, int& width, int& height) {
    size_t x = text.find('x');
    if (x == std::string_view::npos)
        return false;
    auto side = [](std::string_view part, int& out) {
        // The whole part must be digits: in "1280x720x2" the second part is "720x2", parsing stops
        // at its "x", and the text is refused.
        auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), out);
        return !part.empty() && ec == std::errc() && p == part.data() + part.size() && out >= 64 &&
               out <= 16384;
    };
    int w = 0, h = 0;
    if (!side(text.substr(0, x), w) || !side(text.substr(x + 1), h))
        return false;
    width = w;
    height = h;
    return true;
}

bool IsReservedKey(std::string_view name) {
    for (std::string_view k : {"Escape", "F12", "Left Ctrl", "Right Ctrl", "AC Back"}) {
        // A view need not end in a null character, so the lengths are compared first and
        // strncasecmp is given the size. Only a whole name matches, in either case: "escape" is
        // reserved and "Escape2" is not.
        if (name.size() == k.size() && strncasecmp(name.data(), k.data(), k.size()) == 0)
            return true;
    }
    return false;
}

// Commas separate lanes and bars separate the keys of one lane, so "A|Left,S" puts A and Left in
// the first lane and S in the second. Slots not named stay empty. `keys` is replaced only when the
// whole text is good.
bool ParseLaneKeys(std::string_view text, LaneKeys& keys) {
    LaneKeys out;
    // Shared by all lanes, so a key cannot appear twice in one lane or serve two lanes. The
    // comparison ignores case, so "a" and "A" clash.
    std::vector<std::string> seen;
    size_t lane = 0;
    size_t at = 0;
    for (;;) {
        const size_t comma = text.find(',', at);
        std::string_view laneText =
            text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
        // Stops before writing past the last lane when the text has too many. Too few lanes are
        // caught after the loop.
        if (lane >= out.size())
            return false;
        size_t slot = 0;
        size_t from = 0;
        for (;;) {
            const size_t bar = laneText.find('|', from);
            std::string_view name = laneText.substr(
                from, bar == std::string_view::npos ? std::string_view::npos : bar - from);
            // The empty test also refuses an empty text, a doubled separator and a comma or bar at
            // the end, since each of these gives an empty name.
            if (slot >= kLaneKeySlots || name.empty() || name.size() > 32 || IsReservedKey(name))
                return false;
            for (char c : name) {
                const auto u = static_cast<unsigned char>(c);
                if (u < 0x20 || u == 0x7f)
                    return false;
            }
            for (const std::string& other : seen) {
                if (other.size() == name.size() &&
                    strncasecmp(other.data(), name.data(), name.size()) == 0)
                    return false;
            }
            seen.emplace_back(name);
            out[lane][slot++] = std::string(name);
            if (bar == std::string_view::npos)
                break;
            from = bar + 1;
        }
        ++lane;
        if (comma == std::string_view::npos)
            break;
        at = comma + 1;
    }
    if (lane != out.size())
        return false;
    keys = std::move(out);
    return true;
}

// Writes the form that ParseLaneKeys reads, skipping empty slots, so keys that came from the
// parser give the same lanes again. The comma is written even for a lane without keys, which keeps
// the later lanes in position, though the parser refuses such a text.
std::string FormatLaneKeys(const LaneKeys& keys) {
    std::string text;
    for (size_t lane = 0; lane < keys.size(); ++lane) {
        if (lane)
            text += ',';
        bool first = true;
        for (const std::string& k : keys[lane]) {
            if (k.empty())
                continue;
            if (!first)
                text += '|';
            text += k;
            first = false;
        }
    }
    return text;
}

}  // namespace engine
