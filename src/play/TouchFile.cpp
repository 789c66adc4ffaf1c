// The touch-file reader: the capped read, then words, numbers and the error lines that name the
// file and the line.
#include "play/TouchFile.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <type_traits>

namespace play {
namespace {

template <class T>
bool ParseNumber(std::string_view s, T& v) {
    if (s.empty())
        return false;
    if constexpr (std::is_floating_point_v<T>) {
        // from_chars for floating point needs a newer library; strtod on a copy will do.
        std::string copy(s);
        char* end = nullptr;
        v = static_cast<T>(std::strtod(copy.c_str(), &end));
        return end == copy.c_str() + copy.size() && std::isfinite(static_cast<double>(v));
    } else {
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        return ec == std::errc() && p == s.data() + s.size();
    }
}

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r')
            ++j;
        if (j > i)
            words.push_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

// A word from the file as an error line may show it: printable ASCII as it is, every other
// byte as \xNN, and cut short, so a binary file cannot write control bytes to a terminal.
std::string Printable(std::string_view word) {
    constexpr size_t kMaxShown = 40;
    std::string out;
    for (size_t i = 0; i < word.size() && i < kMaxShown; ++i) {
        auto c = static_cast<unsigned char>(word[i]);
        if (c == '\\' || c == '"')
            out += fmt::format("\\{}", static_cast<char>(c));
        else if (c >= 0x20 && c < 0x7f)
            out += static_cast<char>(c);
        else
            out += fmt::format("\\x{:02x}", c);
    }
    if (word.size() > kMaxShown)
        out += "...";
    return out;
}

}  // namespace

engine::FileText ReadTouchFile(const std::filesystem::path& file) {
    return engine::ReadFileCapped(file, kMaxTouchFileBytes, "a touch file");
}

bool ParseTouches(std::string_view text, std::string_view name, std::vector<TouchAction>& out,
                  std::string& error) {
    int lineNo = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, nl == std::string_view::npos ? text.npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        ++lineNo;
        // '#' starts a comment, on a line of its own or after an action.
        if (size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        auto words = Words(line);
        if (words.empty())
            continue;
        auto fail = [&](std::string_view problem) {
            error = fmt::format("{}:{}: {}", name, lineNo, problem);
            return false;
        };
        TouchAction a;
        a.line = lineNo;
        std::string_view time = words[0];
        if (time.substr(0, 6) == "frame:") {
            a.byFrame = true;
            if (!ParseNumber(time.substr(6), a.frame) || a.frame < 1)
                return fail("frame:N needs a frame number of 1 or more");
        } else if (!ParseNumber(time, a.ms)) {
            return fail(fmt::format("\"{}\" is neither a time in ms nor frame:N", Printable(time)));
        }
        if (words.size() == 2 && (words[1] == "pause" || words[1] == "resume")) {
            a.kind = words[1] == "pause" ? TouchAction::Kind::Pause : TouchAction::Kind::Resume;
            if (!a.byFrame)
                return fail("pause and resume need a frame:N time (the clock stops)");
        } else if (words.size() == 3 && (words[2] == "down" || words[2] == "up")) {
            a.kind = words[2] == "down" ? TouchAction::Kind::Down : TouchAction::Kind::Up;
            if (!ParseNumber(words[1], a.lane) || a.lane < 0 || a.lane > 3)
                return fail("the lane must be 0, 1, 2 or 3");
        } else {
            return fail("expected \"TIME LANE down|up\", \"TIME pause\" or \"TIME resume\"");
        }
        out.push_back(a);
    }
    return true;
}

}  // namespace play
