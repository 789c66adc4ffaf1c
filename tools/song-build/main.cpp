// song-build: turns one song score into the song folder of the content pack: the stems Inst.ogg
// and Voices.ogg and the easy, normal and hard charts.
//   song-build SCORE OUTDIR [--soundfont FILE] [--charts-only]
#include "Arrange.h"
#include "Charts.h"
#ifndef SONG_BUILD_CHARTS_ONLY
#include "Render.h"
#endif
#include "Score.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace songbuild;

// A build stopped halfway must not leave a truncated file that looks up to date.
void WriteAtomically(const fs::path& file, const void* data, size_t size) {
    // The partial name is the whole target name plus a suffix, as in Inst.ogg.partial, so it sits
    // in the same folder and the rename below stays within one file system.
    fs::path partial = file;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        // Opening and writing are not checked on their own: a stream that failed in either keeps
        // its fail state, and flushing forces buffered bytes out, so a bad path or a full disk
        // shows up here, before the old file is touched.
        if (!out.flush())
            throw std::runtime_error(fmt::format("{}: cannot write the file", partial.string()));
    }
    // The block above has closed the stream by now; Windows refuses to rename a file that is still
    // open for writing.
    fs::rename(partial, file);
}

// Returns 2 so that main can pass it straight on as the exit code, apart from the 1 of a failed
// build.
int Usage(const char* problem) {
    std::fprintf(stderr,
                 "song-build: %s\nusage: song-build SCORE OUTDIR [--soundfont FILE.sf2] "
                 "[--charts-only]\n",
                 problem);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    fs::path soundfont;
    bool chartsOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--soundfont")) {
            if (i + 1 >= argc)
                return Usage("--soundfont needs a SoundFont file (.sf2)");
            // Stepping i here consumes the file name, which would otherwise be read as a
            // positional argument on the next round.
            soundfont = argv[++i];
        } else if (!std::strcmp(argv[i], "--charts-only")) {
            chartsOnly = true;
        } else if (argv[i][0] == '-') {
            // Must come after the known options, since they begin with a dash too.
            return Usage(fmt::format("unknown option {}", argv[i]).c_str());
        } else {
            positional.emplace_back(argv[i]);
        }
    }
    if (positional.size() != 2)
        return Usage("needs the score file and the output folder");
    if (!chartsOnly && soundfont.empty())
        return Usage("--soundfont FILE.sf2 is needed to render the stems");
    try {
        const Score score = ReadScore(positional[0]);
        const Performance performance = Arrange(score);
        const fs::path dir = positional[1];
        // Reached only once the score has been read and arranged, so a faulty score creates no
        // folder. An existing folder is no error.
        fs::create_directories(dir);
        std::string densities;
        for (Difficulty d : {Difficulty::Easy, Difficulty::Normal, Difficulty::Hard}) {
            // All three charts are made from the same performance that the stems are rendered
            // from.
            const Chart chart = MakeChart(score, performance, d);
            const std::string text = ChartJson(score, chart);
            WriteAtomically(dir / (score.name + DifficultySuffix(d) + "_output.json"), text.data(),
                            text.size());
            densities +=
                fmt::format(" {} {:.2f}/s ({} notes, {} holds, {} chords);", DifficultyName(d),
                            chart.stats.density(), chart.stats.playerNotes, chart.stats.holds,
                            chart.stats.chords);
        }
        std::printf("song-build: %s: %.1f s at %d bpm; player notes:%s\n", score.name.c_str(),
                    performance.length, score.tempo, densities.c_str());
        // The charts are already on disk at this point; only the audio is skipped.
        if (chartsOnly)
            return 0;
#ifdef SONG_BUILD_CHARTS_ONLY
        throw std::runtime_error("this build has no audio renderer: use --charts-only");
#else
        RenderSettings settings;
        settings.soundfont = soundfont;
        const RenderedSong song = RenderSong(score, performance, settings);
        // Both stems are complete in memory before either is written, so a failed render leaves
        // the earlier pair untouched.
        WriteAtomically(dir / "Inst.ogg", song.instOgg.data(), song.instOgg.size());
        WriteAtomically(dir / "Voices.ogg", song.voicesOgg.data(), song.voicesOgg.size());
        const Loudness& l = song.loudness;
        std::printf(
            "song-build: %s: Inst %.1f LUFS, Voices %.1f LUFS, both %.1f LUFS, true peak "
            "%.1f dBTP (limiter %.1f dB); %zu + %zu KiB\n",
            score.name.c_str(), l.inst, l.voices, l.mix, l.truePeak, l.limited,
            song.instOgg.size() / 1024, song.voicesOgg.size() / 1024);
#endif
    } catch (const ScoreError& e) {
        // Caught ahead of std::exception, its base, because its text already opens with file and
        // line and needs no program name.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "song-build: %s\n", e.what());
        return 1;
    }
    return 0;
}
