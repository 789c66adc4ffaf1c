// The debug log: info, warning and error lines to the console, a file in the data folder, and an
// in-memory capture that tests read. Safe to call from any thread.
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info = 0, Warning = 1, Error = 2 };

// Text from a file or a peer as it may be shown or logged: bytes that are not UTF-8 and control
// characters (tabs and, with `keepNewlines`, line breaks aside) become \xNN, so no raw byte
// reaches the screen, the log or a terminal.
std::string EscapedText(std::string_view text, bool keepNewlines = false);

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
  public:
    static void Write(LogLevel level, std::string_view text);

    template <class... A>
    static void Info(fmt::format_string<A...> f, A&&... args) {
        Write(LogLevel::Info, fmt::format(f, std::forward<A>(args)...));
    }
    template <class... A>
    static void Warning(fmt::format_string<A...> f, A&&... args) {
        Write(LogLevel::Warning, fmt::format(f, std::forward<A>(args)...));
    }
    template <class... A>
    static void Error(fmt::format_string<A...> f, A&&... args) {
        Write(LogLevel::Error, fmt::format(f, std::forward<A>(args)...));
    }

    // Console output on or off (tests and tools that print JSON turn it off or move it to stderr).
    static void SetConsole(bool on);
    // Opens (or reopens) the log file "game.log" in the data folder; off until called. The first
    // open writes the lines logged before it, so start-up problems reach the file too. The file
    // is appended to run after run; once it reaches kMaxFileBytes (at an open or by a line) it
    // becomes "game.log.1", replacing the one before, and a new file starts.
    static void OpenFile();
    static constexpr long kMaxFileBytes = 4 * 1024 * 1024;
    static void CloseFile();
    // Lowest level written to the console and the file; the capture always sees everything.
    static void SetMinimumLevel(LogLevel level);
};

// Collects every line written while it lives. Captures nest; each sees all lines.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> Lines() const;
    // True when some line of the level contains the text.
    bool Contains(std::string_view text) const;
    bool Contains(LogLevel level, std::string_view text) const;
    size_t Count(std::string_view text) const;
    void Clear();

  private:
    friend class Log;
    void Append(LogLevel level, std::string_view text);
    mutable std::vector<LogLine> lines_;
};

}  // namespace engine
