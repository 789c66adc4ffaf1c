// The preference store's file format, lazy load, set-aside of damaged stores and atomic save.
//
// The file is length-prefixed so keys and values may hold any bytes (newlines, NULs, text that is
// not UTF-8) without escaping, and ends with an entry count and a checksum so a damaged or cut
// file is told from a good one:
//
//   rhythm-game preferences 1\n
//   <type i|f|s> <key length> <value length>\n<key><value>\n      (once per key, sorted)
//   end <entry count> <FNV-1a 64 of everything before "end", 16 hex digits>\n
//
// Numbers are written with to_chars, which is exact (floats round-trip, NaN and infinities
// included) and does not depend on the locale.
#include "platform/engine/PreferenceStore.h"

#include "platform/engine/DataFile.h"
#include "platform/engine/DataFolderCopy.h"
#include "platform/engine/DataPath.h"
#include "platform/engine/FileRead.h"
#include "platform/engine/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace engine {
namespace fs = std::filesystem;

namespace {

// Keeps typed values by key in a sorted map in memory, filled from one file by the first call that
// needs it and written back whole by Save. The public calls share a single State and hold its
// mutex for their whole run; all but FilePath and Reload go through EnsureLoaded first. Setters
// and deletes touch only the map and raise the dirty flag, which Save needs to see before it
// writes. Encode and Decode mirror each other, and a file that Decode refuses is set aside while
// the store starts empty.
constexpr std::string_view kHeader = "rhythm-game preferences 1\n";
constexpr const char* kFileName = "preferences.dat";

using Value = std::variant<int, float, std::string>;
using Values = std::map<std::string, Value, std::less<>>;

struct State {
    std::mutex mutex;
    bool loaded = false;
    bool dirty = false;
    fs::path file;
    Values values;
    // Why the store file may not be used at all (not allowed, a link, not a file): then it is
    // neither renamed nor written over, and every save fails.
    std::string refused;
    // What happened to damaged progress as the store loaded, for the player; empty when nothing.
    std::string notice;
    // The line of the last save that failed, until one succeeds.
    std::string saveProblem;
    // Where the data folder is copied elsewhere: the copy that carries the last write, until it
    // has finished (0 then), and whether the folder must be copied again though nothing changed
    // (its last copy failed).
    uint64_t copyNumber = 0;
    bool copyAgain = false;
};

State& GetState() {
    static State s;
    return s;
}

// The cast matters for bytes from 0x80 up: where char is signed they would be sign-extended and
// flip the upper bits of the hash too. The multiplication wraps modulo 2^64, as FNV expects.
uint64_t Fnv1a(std::string_view data) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (char c : data) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

template <class N>
void AppendNumber(std::string& out, N n) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
}

// Pads to 16 digits, so 0xabc becomes thirteen zeros and "abc". Decode relies on this fixed width.
void AppendHex(std::string& out, uint64_t n) {
    char buf[17];
    auto r = std::to_chars(buf, buf + sizeof buf, n, 16);
    out.append(16 - static_cast<size_t>(r.ptr - buf), '0');
    out.append(buf, r.ptr);
}

// An int 7 under "vol" becomes "i 3 1", a newline, "vol7" and a newline. Map order makes equal
// contents give equal bytes.
std::string Encode(const Values& values) {
    std::string out(kHeader);
    std::string text;
    for (const auto& [key, value] : values) {
        text.clear();
        char type = 's';
        if (const int* i = std::get_if<int>(&value)) {
            type = 'i';
            AppendNumber(text, *i);
        } else if (const float* f = std::get_if<float>(&value)) {
            type = 'f';
            AppendNumber(text, *f);
        } else {
            text = std::get<std::string>(value);
        }
        out += type;
        out += ' ';
        AppendNumber(out, key.size());
        out += ' ';
        AppendNumber(out, text.size());
        out += '\n';
        out += key;
        out += text;
        out += '\n';
    }
    // Taken before "end " is appended; Decode hashes the same stretch, so the two must change
    // together.
    uint64_t sum = Fnv1a(out);
    out += "end ";
    AppendNumber(out, values.size());
    out += ' ';
    AppendHex(out, sum);
    out += '\n';
    return out;
}

// Reads from the front of `in`, which shrinks as it is read.
class Reader {
  public:
    explicit Reader(std::string_view in) : in_(in) {}
    bool Take(std::string_view expected) {
        if (!in_.starts_with(expected))
            return false;
        in_.remove_prefix(expected.size());
        return true;
    }
    // Reads a number and the terminator right after it: on "12 5" with a space as terminator it
    // gives 12 and leaves "5". The end is compared before *r.ptr is read, since the view has no
    // closing NUL. Overflow fails, and so does a minus sign when N is unsigned.
    template <class N>
    bool Number(N& n, char terminator, int base = 10) {
        auto r = std::from_chars(in_.data(), in_.data() + in_.size(), n, base);
        if (r.ec != std::errc() || r.ptr == in_.data() || r.ptr == in_.data() + in_.size() ||
            *r.ptr != terminator)
            return false;
        in_.remove_prefix(static_cast<size_t>(r.ptr - in_.data()) + 1);
        return true;
    }
    // The length comes from the file, so it is checked first; substr alone would quietly shorten
    // an oversized request. The result is a view into the input, not a copy.
    bool Bytes(size_t n, std::string_view& out) {
        if (n > in_.size())
            return false;
        out = in_.substr(0, n);
        in_.remove_prefix(n);
        return true;
    }
    std::string_view rest() const { return in_; }

  private:
    std::string_view in_;
};

// Requires the number to fill the text, so "12x" is refused instead of read as 12.
template <class N>
bool ParseWhole(std::string_view text, N& n) {
    auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// The values, or none when the data is not a whole, undamaged store.
std::optional<Values> Decode(std::string_view data) {
    Reader in(data);
    if (!in.Take(kHeader))
        return std::nullopt;
    Values values;
    for (;;) {
        // Tested only between entries, so "end " inside a key or value does no harm. An entry
        // cannot look like it either, since its second character is a space.
        if (in.rest().starts_with("end ")) {
            size_t checkedLength = data.size() - in.rest().size();
            in.Take("end ");
            size_t count = 0;
            uint64_t sum = 0;
            // 17 is the 16 hex digits plus the newline. The last test makes sure that newline was
            // the final byte, not one found earlier among the 17.
            if (!in.Number(count, ' ') || in.rest().size() != 17 || !in.Number(sum, '\n', 16) ||
                !in.rest().empty())
                return std::nullopt;
            if (count != values.size() || sum != Fnv1a(data.substr(0, checkedLength)))
                return std::nullopt;
            return values;
        }
        std::string_view type;
        size_t keyLength = 0, valueLength = 0;
        std::string_view key, text;
        // The tests run in file order and stop at the first failure, so a file cut anywhere within
        // an entry ends here.
        if (!in.Bytes(1, type) || !in.Take(" ") || !in.Number(keyLength, ' ') ||
            !in.Number(valueLength, '\n') || !in.Bytes(keyLength, key) ||
            !in.Bytes(valueLength, text) || !in.Take("\n"))
            return std::nullopt;
        Value value;
        if (type == "i") {
            int i = 0;
            if (!ParseWhole(text, i))
                return std::nullopt;
            value = i;
        } else if (type == "f") {
            float f = 0;
            if (!ParseWhole(text, f))
                return std::nullopt;
            value = f;
        } else if (type == "s") {
            value = std::string(text);
        } else {
            return std::nullopt;
        }
        // Encode writes from a map and cannot repeat a key, so a second copy means damage.
        if (!values.emplace(std::string(key), std::move(value)).second)
            return std::nullopt;
    }
}

fs::path BackupPath(const fs::path& file) {
    fs::path bak = file;
    bak += ".bak";
    return bak;
}

// Keeps a store we cannot decode for whoever wants to rescue it; the line says what became of it.
std::string MoveAside(const fs::path& file) {
    std::string error;
    std::optional<fs::path> aside = MoveDataFileAside(file, error);
    if (!aside)
        return fmt::format("it could not be moved aside ({})", error);
    return fmt::format("moved it to {}", aside->string());
}

// The values of the store file, or none with `why` when it is damaged; `refused` is set instead
// when the file may not be read at all (not allowed, a link, a pipe, a folder).
std::optional<Values> ReadStore(const fs::path& file, bool& missing, std::string& why,
                                bool& refused) {
    DataFileRead read = ReadDataFile(file, kMaxPreferenceStoreBytes, "a preference store");
    missing = read.status == DataFileRead::Status::Missing;
    if (read.status == DataFileRead::Status::Read) {
        if (auto values = Decode(read.data))
            return values;
        why = "damaged or incomplete";
        return std::nullopt;
    }
    if (read.status == DataFileRead::Status::Refused) {
        // Something in the store's place that is no file at all (a folder, a pipe) is set aside
        // like damage: nothing is lost by moving it. A file the game may not open, a link or a
        // failing disk is left as it is.
        refused = !read.contentsAtFault && read.why != DataFileRead::Why::NotAFile;
        why = read.problem;
    }
    return std::nullopt;
}

void EnsureLoaded(State& s) {
    if (s.loaded)
        return;
    s.loaded = true;
    s.dirty = false;
    s.values.clear();
    s.refused.clear();
    s.notice.clear();
    s.file = DataPath() / kFileName;
    if (s.file.parent_path().empty()) {
        s.refused = "Preference store: there is no data folder; progress is not saved";
        return;
    }
    bool missing = false, refused = false;
    std::string why;
    if (auto values = ReadStore(s.file, missing, why, refused)) {
        s.values = std::move(*values);
        return;
    }
    if (missing)
        return;
    if (refused) {
        s.refused = fmt::format(
            "Preference store: {} is refused: {}; it is left as it is and progress is not "
            "saved",
            s.file.string(), why);
        Log::Error("{}", s.refused);
        return;
    }
    // Damaged: the copy kept before the last replace takes its place.
    const fs::path bak = BackupPath(s.file);
    bool bakMissing = false, bakRefused = false;
    std::string bakWhy;
    std::optional<Values> previous = ReadStore(bak, bakMissing, bakWhy, bakRefused);
    const std::string moved = MoveAside(s.file);
    if (previous) {
        s.values = std::move(*previous);
        s.dirty = true;  // the next save writes the recovered values back as the store
        s.notice = "Your progress was damaged and has been recovered from the last good copy.";
        Log::Error("Preference store: {} cannot be read ({}); {} and recovered the values of {}",
                   s.file.string(), why, moved, bak.string());
        return;
    }
    s.notice = "Your saved progress was damaged and could not be recovered: starting anew.";
    Log::Error("Preference store: {} cannot be read ({}); {}; {} and started empty",
               s.file.string(), why, moved,
               bakMissing ? "there is no earlier copy" : "the earlier copy is unusable too");
}

// The store as it stands becomes the backup (a second name for the same file, made and renamed
// into place, so a kill leaves the old backup or the new one), then the new data replaces it.
bool WriteStore(const fs::path& file, std::string_view data, std::string& problem,
                uint64_t& copyNumber) {
    const fs::path bak = BackupPath(file);
    fs::path bakTemp = bak;
    bakTemp += ".tmp";
    ::unlink(bakTemp.c_str());
    if (::link(file.c_str(), bakTemp.c_str()) == 0) {
        if (::rename(bakTemp.c_str(), bak.c_str()) != 0)
            ::unlink(bakTemp.c_str());
    }
    std::string error;
    if (ReplaceDataFile(file, data, "store", error, &copyNumber))
        return true;
    problem = fmt::format("Preference store: saving {} failed at {}", file.string(), error);
    Log::Error("{}", problem);
    return false;
}

// Takes in how the copy of the last write came out: copied, the save is done (a problem told
// before is over); failed, the save failed, in the same words as a failed write.
void Settle(State& s) {
    DataFolderCopy* copy = TheDataFolderCopy();
    if (!s.copyNumber || !copy)
        return;
    std::string why;
    switch (copy->Outcome(s.copyNumber, &why)) {
        case CopyOutcome::Pending:
            return;
        case CopyOutcome::Copied:
            s.saveProblem.clear();
            break;
        case CopyOutcome::Failed:
            s.saveProblem = fmt::format("Preference store: saving {} failed at its copy to {} ({})",
                                        s.file.string(), copy->where(), why);
            s.copyAgain = true;
            break;
    }
    s.copyNumber = 0;
}

// Returns a copy made under the lock, so a string stays valid when another thread changes the key.
// No conversion takes place: a stored int 3 read as float gives the default.
template <class T>
T Get(std::string_view key, T defaultValue) {
    auto& s = GetState();
    std::lock_guard lock(s.mutex);
    EnsureLoaded(s);
    auto it = s.values.find(key);
    if (it == s.values.end())
        return defaultValue;
    if (const T* v = std::get_if<T>(&it->second))
        return *v;
    return defaultValue;
}

void Set(std::string_view key, Value value) {
    auto& s = GetState();
    std::lock_guard lock(s.mutex);
    EnsureLoaded(s);
    auto it = s.values.find(key);
    if (it == s.values.end())
        s.values.emplace(std::string(key), std::move(value));
    else
        it->second = std::move(value);
    // Raised even when the new value equals the old one.
    s.dirty = true;
}

}  // namespace

bool PreferenceStore::HasKey(std::string_view key) {
    auto& s = GetState();
    std::lock_guard lock(s.mutex);
    EnsureLoaded(s);
    return s.values.find(key) != s.values.end();
}

int PreferenceStore::GetInt(std::string_view key, int defaultValue) {
    return Get<int>(key, defaultValue);
}

float PreferenceStore::GetFloat(std::string_view key, float defaultValue) {
    return Get<float>(key, defaultValue);
}

std::string PreferenceStore::GetString(std::string_view key, std::string_view defaultValue) {
    return Get<std::string>(key, std::string(defaultValue));
}

void PreferenceStore::SetInt(std::string_view key, int value) {
    Set(key, value);
}

void PreferenceStore::SetFloat(std::string_view key, float value) {
    Set(key, value);
}

// The string is built explicitly because a string_view does not convert to Value by itself.
void PreferenceStore::SetString(std::string_view key, std::string_view value) {
    Set(key, std::string(value));
}

void PreferenceStore::DeleteKey(std::string_view key) {
    auto& s = GetState();
    std::lock_guard lock(s.mutex);
    EnsureLoaded(s);
    auto it = s.values.find(key);
    // Deleting an absent key leaves the store clean, so it causes no write.
    if (it != s.values.end()) {
        s.values.erase(it);
        s.dirty = true;
    }
}

// Loading first is needed even though the values are thrown away: otherwise the next call would
// load the file, bring them back and reset the dirty flag. A following Save writes a store with
// zero entries.
void PreferenceStore::DeleteAll() {
    auto& s = GetState();
    std::lock_guard lock(s.mutex);
    EnsureLoaded(s);
    s.values.clear();
    s.dirty = true;
}

bool PreferenceStore::Save() {
    auto& s = GetState();
    std::lock_guard lock(s.mutex);
    EnsureLoaded(s);
    if (!s.refused.empty()) {
        Log::Error("{}", s.refused);
        s.saveProblem = s.refused;
        return false;
    }
    Settle(s);
    if (!s.dirty) {
        // Written, but its copy failed: the folder is copied again.
        if (s.copyAgain && !s.copyNumber) {
            if (DataFolderCopy* copy = TheDataFolderCopy())
                s.copyNumber = copy->Ask("store", s.file.string());
            s.copyAgain = false;
        }
        return true;
    }
    uint64_t copyNumber = 0;
    if (!WriteStore(s.file, Encode(s.values), s.saveProblem, copyNumber))
        return false;
    s.dirty = false;
    s.copyAgain = false;
    // Saved once its copy has finished, where there is one; until then a problem told stays.
    s.copyNumber = copyNumber;
    if (!copyNumber)
        s.saveProblem.clear();
    return true;
}

PreferenceStore::SaveState PreferenceStore::LastSave() {
    auto& s = GetState();
    std::lock_guard lock(s.mutex);
    Settle(s);
    if (s.copyNumber)
        return SaveState::Saving;
    return s.saveProblem.empty() ? SaveState::Saved : SaveState::Failed;
}

// Does not trigger a load; before one, it gives the path a load would pick now.
fs::path PreferenceStore::FilePath() {
    auto& s = GetState();
    std::lock_guard lock(s.mutex);
    return s.loaded ? s.file : DataPath() / kFileName;
}

std::string PreferenceStore::Problem() {
    auto& s = GetState();
    std::lock_guard lock(s.mutex);
    EnsureLoaded(s);
    return s.refused;
}

std::string PreferenceStore::SaveProblem() {
    auto& s = GetState();
    std::lock_guard lock(s.mutex);
    Settle(s);
    return s.saveProblem;
}

std::string PreferenceStore::TakeNotice() {
    auto& s = GetState();
    std::lock_guard lock(s.mutex);
    EnsureLoaded(s);
    return std::exchange(s.notice, std::string());
}

void PreferenceStore::Reload() {
    auto& s = GetState();
    std::lock_guard lock(s.mutex);
    s.loaded = false;
    s.dirty = false;
    s.values.clear();
    s.saveProblem.clear();
    s.copyNumber = 0;
    s.copyAgain = false;
}

}  // namespace engine
