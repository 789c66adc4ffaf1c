// Replay files: their text, their names, their folder, and the replay chosen for the next song.
#include "play/Replay.h"

#include "play/PlaySession.h"
#include "play/SongPaths.h"

#include "platform/data_path.h"
#include "platform/files.h"
#include "platform/resources.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace play {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The whole text must be a number, so "60fps" fails. Callers may use v only when this returns
// true.
bool Number(std::string_view s, double& v) {
    if (s.empty() || s.size() > 32)
        return false;
    // strtod needs a terminated string, which a view into the file's text does not give.
    std::string copy(s);
    char* end = nullptr;
    v = std::strtod(copy.c_str(), &end);
    // strtod also reads "inf" and "nan", which the finite check turns away.
    return end == copy.c_str() + copy.size() && std::isfinite(v);
}

const char* OnOff(bool b) {
    return b ? "on" : "off";
}

}  // namespace

std::string UtcNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) %
                    1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &utc);
    // strftime has no field for milliseconds, so they are added here, padded to three digits: 7 ms
    // gives ".007Z".
    return fmt::format("{}.{:03}Z", buf, static_cast<int>(ms.count()));
}

std::string Replay::Format() const {
    std::string out;
    // A rough size, at 24 characters a press, to spare the string repeated growth.
    out.reserve(512 + presses.size() * 24);
    const std::string& chart = chartPath;
    // The colons in the recorded time make ReadHeader see a key here too, but it matches none of
    // the known ones and is passed over.
    out += fmt::format("# replay of {} at difficulty {}, recorded {}\n", song, diff, recorded);
    out += fmt::format("# song: {}\n# diff: {}\n", song, diff);
    if (fps > 0)
        out += fmt::format("# fps: {:.3f}\n", fps);
    out += fmt::format("# input-offset: {}\n# judge-at-press-time: {}\n# clock-resync: {}\n",
                       timing.inputOffset, OnOff(timing.judgeAtPressTime),
                       OnOff(timing.clockResync));
    out += fmt::format("# rate: {}\n", rate);
    if (cut)
        out += fmt::format("# cut: only the first {} presses were kept\n", kMaxPresses);
    out += fmt::format("# judged again by: chart-run --chart {} --touches THIS_FILE", chart);
    // Rounded to the same three decimals as the fps line, but without trailing zeros: 59.9401 is
    // written as 59.94 here and 59.940 there.
    if (fps > 0)
        out += fmt::format(" --fps {}", std::round(fps * 1000) / 1000);
    if (timing.inputOffset != 0)
        out += fmt::format(" --input-offset {}", timing.inputOffset);
    if (timing.judgeAtPressTime)
        out += " --judge-at-press-time";
    if (timing.clockResync)
        out += " --clock-resync";
    out += '\n';
    for (const ReplayPress& p : presses)
        out += fmt::format("{} {} {}\n", p.ms, p.lane, p.down ? "down" : "up");
    return out;
}

// Clears `out` first, then fills it as lines are read, so after a failure it may hold part of the
// header. When a key occurs twice, the later line wins.
bool Replay::ReadHeader(std::string_view text, std::string_view name, Replay& out,
                        std::string& error) {
    out = Replay();
    bool haveSong = false;
    int lineNo = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? text.npos : nl - pos);
        // A last line without a newline moves the position to the end of the text, which ends the
        // loop.
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        ++lineNo;
        line = Trim(line);
        if (line.empty() || line.front() != '#')
            continue;
        line = Trim(line.substr(1));
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view key = Trim(line.substr(0, colon));
        const std::string_view value = Trim(line.substr(colon + 1));
        // Sets the error with file name and line number and returns false, so that each check
        // below can report and leave in one statement.
        auto fail = [&](std::string_view problem) {
            error = fmt::format("{}:{}: {}", name, lineNo, problem);
            return false;
        };
        double v = 0;
        if (key == "song") {
            if (!engine::IsPlainName(value))
                return fail("song: needs a song folder name (1 to 64 letters, digits, '-', '_')");
            out.song = std::string(value);
            haveSong = true;
        } else if (key == "diff") {
            // Compared as numbers, so "1.0" is accepted as well as "1".
            if (!Number(value, v) || (v != 0 && v != 1 && v != 2))
                return fail("diff: needs 0, 1 or 2");
            out.diff = static_cast<int>(v);
        } else if (key == "fps") {
            if (!Number(value, v) || v < 0 || v > 1000)
                return fail("fps: needs a number from 0 to 1000");
            out.fps = v;
        } else if (key == "input-offset") {
            if (!Number(value, v) || v < -500 || v > 500)
                return fail("input-offset: needs a number from -500 to 500");
            out.timing.inputOffset = static_cast<float>(v);
        } else if (key == "judge-at-press-time" || key == "clock-resync") {
            if (value != "on" && value != "off")
                return fail(fmt::format("{}: needs on or off", key));
            (key == "clock-resync" ? out.timing.clockResync : out.timing.judgeAtPressTime) =
                value == "on";
        } else if (key == "rate") {
            // Narrowed to float before comparing: 0.9 read as a double differs from 0.9f, so a
            // direct comparison would refuse a valid rate. 0.75 and 1 are exact in both types.
            if (!Number(value, v) || (v != 1 && static_cast<float>(v) != 0.75f &&
                                      static_cast<float>(v) != 0.9f))
                return fail("rate: needs 0.75, 0.9 or 1");
            out.rate = static_cast<float>(v);
        }
    }
    // The song is the one required key; any other that is absent keeps the value of a new Replay.
    if (!haveSong) {
        error = fmt::format("{}: not a replay: no \"# song: FOLDER\" line at its head", name);
        return false;
    }
    return true;
}

// Song "my song" at difficulty 1 gives "my_song-1-", then the recorded time with its colons turned
// into dashes, then the extension.
std::string Replay::FileName() const {
    std::string safe;
    for (char c : song) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_';
        safe += ok ? c : '_';
        // Limits the song part to 64 characters.
        if (safe.size() >= 64)
            break;
    }
    if (safe.empty())
        safe = "song";
    // 2026-12-24T09:13:28.123Z without the characters some file systems refuse.
    std::string time;
    for (char c : recorded)
        time += c == ':' ? '-' : c;
    return fmt::format("{}-{}-{}{}", safe, diff, time.empty() ? UtcNow() : time, kExtension);
}

std::filesystem::path Replay::Save(const Replay& replay) {
    engine::BackgroundWrite w;
    w.file = engine::DataPath() / kFolder / replay.FileName();
    // The chart path is filled in on a copy, which leaves the caller's replay unchanged.
    Replay copy = replay;
    copy.chartPath =
        (engine::Resources::Root() /
         (SongPaths::Chart(replay.song, SongPaths::ModeFromDiff(replay.diff)) + ".json"))
            .string();
    // The lambda owns its replay, so the text can be made after this function has returned.
    w.makeData = [r = std::move(copy)] { return r.Format(); };
    w.fileWord = "replay";
    w.keepNewest = kKept;
    w.keepExtension = kExtension;
    // Copied out before `w` is moved from below.
    std::filesystem::path file = w.file;
    engine::ReplaceDataFileInBackground(std::move(w));
    return file;
}

void Replay::Choose(engine::Engine& engine, Replay replay) {
    PlaySession::Of(engine).chosenReplay = std::move(replay);
}

std::optional<Replay> Replay::TakeChosen(engine::Engine& engine) {
    std::optional<Replay>& chosen = PlaySession::Of(engine).chosenReplay;
    std::optional<Replay> r = std::move(chosen);
    chosen.reset();
    return r;
}

void Replay::ClearChosen(engine::Engine& engine) {
    PlaySession::Of(engine).chosenReplay.reset();
}

}  // namespace play
