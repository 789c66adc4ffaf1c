// Log sinks: console, file in the data folder, and the captures tests install.
#include "platform/engine/Log.h"

#include "platform/engine/DataFile.h"
#include "platform/engine/DataPath.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

namespace engine {
namespace {

struct LogState {
    std::mutex mutex;
    bool console = true;
    LogLevel minimum = LogLevel::Info;
    std::FILE* file = nullptr;
    std::filesystem::path filePath;
    long fileBytes = 0;
    std::vector<LogCapture*> captures;
    // Lines written before the file first opens (the settings read at start, which choose the
    // data folder), so the file has them too; a few hundred at most.
    bool fileOpenedOnce = false;
    std::vector<LogLine> early;
};

constexpr size_t kMaxEarlyLines = 256;

LogState& State() {
    static LogState s;
    return s;
}

const char* Prefix(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "[info] ";
        case LogLevel::Warning:
            return "[warning] ";
        case LogLevel::Error:
            return "[error] ";
    }
    return "";
}

// The length of the UTF-8 sequence at the start of `s` (shortest form, no surrogates, at most
// U+10FFFF), or 0 when it is not one.
size_t Utf8Length(std::string_view s) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    if (c < 0x80)
        return 1;
    size_t n = 0;
    unsigned char lo = 0x80, hi = 0xbf;
    if (c >= 0xc2 && c <= 0xdf) {
        n = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
        n = 3;
        if (c == 0xe0)
            lo = 0xa0;
        if (c == 0xed)
            hi = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        n = 4;
        if (c == 0xf0)
            lo = 0x90;
        if (c == 0xf4)
            hi = 0x8f;
    } else {
        return 0;
    }
    if (s.size() < n || b(1) < lo || b(1) > hi)
        return 0;
    for (size_t i = 2; i < n; ++i) {
        if (b(i) < 0x80 || b(i) > 0xbf)
            return 0;
    }
    return n;
}

void AppendHex(std::string& out, unsigned char u) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[u >> 4];
    out += kHex[u & 0xf];
}

}  // namespace

std::string EscapedText(std::string_view text, bool keepNewlines) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto u = static_cast<unsigned char>(text[0]);
        const size_t n = Utf8Length(text);
        if (n == 0 || (u < 0x20 && u != '\t' && !(keepNewlines && u == '\n')) || u == 0x7f) {
            AppendHex(out, u);
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, n));
            text.remove_prefix(n);
        }
    }
    return out;
}

namespace {

// One entry as it goes to the console or the file: each of its lines carries the level, and a
// line after the first is indented, so text from outside (a push message, a server's record)
// cannot pass for entries of its own; other control characters and bytes that are not UTF-8 are
// written as \xNN, so none reaches a terminal as a command or the file as a raw byte. Returns the bytes written.
long WriteEntry(std::FILE* out, LogLevel level, std::string_view text) {
    std::string line = Prefix(level);
    const std::string shown = EscapedText(text, true);
    line.reserve(line.size() + shown.size() + 1);
    for (char c : shown) {
        if (c == '\n') {
            line += '\n';
            line += Prefix(level);
            line += "  ";
        } else {
            line += c;
        }
    }
    line += '\n';
    return static_cast<long>(std::fwrite(line.data(), 1, line.size(), out));
}

// The log file by the data folder's rule (never through a link, never a pipe, owner-only), or
// null with the reason in `error`.
std::FILE* OpenLogFile(const std::filesystem::path& path, std::string& error) {
    int fd = OpenDataFileForAppend(path, error);
    if (fd < 0)
        return nullptr;
    std::FILE* f = ::fdopen(fd, "a");
    if (!f) {
        error = path.string() + ": cannot be opened for writing (" + ErrnoText(errno) + ")";
        ::close(fd);
    }
    return f;
}

// A full file becomes the ".1" beside it (the one before goes) and a new one starts; with the
// state's lock held.
void StartNewFile(LogState& s) {
    if (s.file)
        std::fclose(s.file);
    std::filesystem::path old = s.filePath;
    old += ".1";
    std::error_code ec;
    std::filesystem::rename(s.filePath, old, ec);
    std::string error;
    s.file = OpenLogFile(s.filePath, error);
    s.fileBytes = 0;
}

}  // namespace

void Log::Write(LogLevel level, std::string_view text) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    for (LogCapture* c : s.captures)
        c->Append(level, text);
    if (level < s.minimum)
        return;
    if (s.console) {
        std::FILE* out = level == LogLevel::Info ? stdout : stderr;
        WriteEntry(out, level, text);
        std::fflush(out);
    }
    if (s.file) {
        s.fileBytes += WriteEntry(s.file, level, text);
        std::fflush(s.file);
        if (s.fileBytes >= kMaxFileBytes)
            StartNewFile(s);
    } else if (!s.fileOpenedOnce && s.early.size() < kMaxEarlyLines) {
        s.early.push_back({level, std::string(text)});
    }
}

void Log::SetConsole(bool on) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.console = on;
}

void Log::OpenFile() {
    auto path = DataPath() / "game.log";
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.file)
        std::fclose(s.file);
    s.filePath = path;
    std::string error;
    s.file = DataPath().empty() ? nullptr : OpenLogFile(path, error);
    if (!s.file && !error.empty()) {
        // The game goes on; the console (when on) still has every line.
        WriteEntry(stderr, LogLevel::Warning, error + "; the log is not kept in a file this run");
        std::fflush(stderr);
    }
    s.fileBytes = 0;
    if (s.file) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        s.fileBytes = ec ? 0 : static_cast<long>(std::min<std::uintmax_t>(size, kMaxFileBytes));
    }
    if (s.file && s.fileBytes >= kMaxFileBytes)
        StartNewFile(s);
    if (s.file && !s.fileOpenedOnce) {
        for (const LogLine& line : s.early)
            s.fileBytes += WriteEntry(s.file, line.level, line.text);
        std::fflush(s.file);
    }
    if (s.file) {
        s.fileOpenedOnce = true;
        s.early.clear();
        s.early.shrink_to_fit();
    }
}

void Log::CloseFile() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.file)
        std::fclose(s.file);
    s.file = nullptr;
}

void Log::SetMinimumLevel(LogLevel level) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.minimum = level;
}

LogCapture::LogCapture() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.captures.push_back(this);
}

LogCapture::~LogCapture() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.captures.erase(std::remove(s.captures.begin(), s.captures.end(), this), s.captures.end());
}

void LogCapture::Append(LogLevel level, std::string_view text) {
    lines_.push_back({level, std::string(text)});
}

std::vector<LogLine> LogCapture::Lines() const {
    std::lock_guard lock(State().mutex);
    return lines_;
}

bool LogCapture::Contains(std::string_view text) const {
    std::lock_guard lock(State().mutex);
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const LogLine& l) { return l.text.find(text) != std::string::npos; });
}

bool LogCapture::Contains(LogLevel level, std::string_view text) const {
    std::lock_guard lock(State().mutex);
    return std::any_of(lines_.begin(), lines_.end(), [&](const LogLine& l) {
        return l.level == level && l.text.find(text) != std::string::npos;
    });
}

size_t LogCapture::Count(std::string_view text) const {
    std::lock_guard lock(State().mutex);
    return static_cast<size_t>(std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) {
        return l.text.find(text) != std::string::npos;
    }));
}

void LogCapture::Clear() {
    std::lock_guard lock(State().mutex);
    lines_.clear();
}

}  // namespace engine
