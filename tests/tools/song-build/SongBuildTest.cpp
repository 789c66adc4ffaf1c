// The songs of the pack against their scores: every chart note on an onset of the lead line,
// holds where the lead holds, turns alternating, densities per difficulty; and scores with
// mistakes refused with their file, line and reason.
#include "Arrange.h"
#include "Charts.h"
#include "Score.h"
#include "support/PackSongs.h"

#include "play/Chart.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace songbuild;

// Without GAME_SOURCE_DIR the path is relative to the working directory, so a run by hand must
// start at the root of the source tree.
fs::path SongsSource() {
    const char* source = std::getenv("GAME_SOURCE_DIR");
    return fs::path(source ? source : ".") / "content" / "songs";
}

std::vector<std::string> Songs() {
    return testing_support::SongFolders(SongsSource(),
                                        [](const fs::path& folder, const std::string& name) {
                                            return fs::exists(folder / (name + ".score"));
                                        });
}

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string, so
// callers notice it only when they parse the text.
std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class PackSong : public ::testing::TestWithParam<std::string> {};

TEST_P(PackSong, ChartsSitOnTheLeadLineAtTheirDifficultysDensity) {
    const std::string song = GetParam();
    const Score score = ReadScore(SongsSource() / song / (song + ".score"));
    const Performance performance = Arrange(score);
    // Milliseconds per beat: a tempo of 120 gives 500.
    const double beatMs = 60000.0 / score.tempo;
    // Only the player's turns count, because the density below divides the player's notes by this
    // time. The assertion that it is above zero guards that division.
    double playerSeconds = 0;
    for (const FormEntry& f : performance.form)
        playerSeconds += f.turn == Turn::Player ? f.end - f.start : 0;
    ASSERT_GT(playerSeconds, 0);
    EXPECT_GE(performance.length, 60) << song;
    EXPECT_LE(performance.length, 120) << song;

    struct Bounds {
        const char* suffix;
        double low, high;
    };
    // Notes per second of the player's turns. The order matters: each density is also compared
    // with the one before it. The last two ranges overlap from 2.5 to 3.0, so the bounds alone
    // would let a hard chart be sparser than the normal one.
    const Bounds bounds[] = {{"-easy", 0.5, 1.5}, {"", 2.0, 3.0}, {"-hard", 2.5, 6.0}};
    double lastDensity = 0;
    for (const Bounds& b : bounds) {
        // The chart comes from the built pack while the score comes from the sources, so a pack
        // built from an older score can fail here. The empty suffix names the normal chart.
        const fs::path file =
            fs::path(GAME_CONTENT_PACK_DIR) / "songs" / song / (song + b.suffix + "_output.json");
        const std::string text = ReadText(file);
        play::ChartResult chart = play::ReadChart(text, file.string());
        ASSERT_TRUE(chart.ok) << chart.error;
        EXPECT_EQ(chart.data.bmp, static_cast<float>(score.tempo)) << file;

        // Every note on a lead onset of its singer's turn, held only where the lead holds.
        auto check = [&](const play::MusicNote& n) {
            // Lead times are in seconds and chart times in milliseconds, hence the factor of 1000.
            // The loop does not stop at a match, so the last onset within 1 ms wins.
            const LeadEvent* onset = nullptr;
            for (const LeadEvent& e : performance.lead)
                if (std::abs(e.start * 1000 - n.start) <= 1.0)
                    onset = &e;
            // A fatal assertion in a lambda leaves only the lambda: this note's other checks are
            // skipped, null is not dereferenced, and the loops go on to the next note.
            ASSERT_NE(onset, nullptr) << file << ": no lead onset within 1 ms of " << n.start;
            Turn turn = performance.form[static_cast<size_t>(onset->formIndex)].turn;
            EXPECT_EQ(turn, n.mustHit ? Turn::Player : Turn::Opponent) << file << " " << n.start;
            // The check works both ways: a lead note of a beat or more must be held and a shorter
            // one must not. The small margin keeps a length summed to just under 1 on the held
            // side.
            EXPECT_EQ(n.length > 0, onset->beats >= 1 - 1e-6) << file << " " << n.start;
            EXPECT_LE(n.length, onset->length * 1000) << file << " " << n.start;
            EXPECT_GE(n.key, 0);
            EXPECT_LE(n.key, 3);
        };
        for (const play::MusicNote& n : chart.data.musicNotes_musthit)
            check(n);
        for (const play::MusicNote& n : chart.data.musicNotes_2)
            check(n);

        const double density =
            static_cast<double>(chart.data.musicNotes_musthit.size()) / playerSeconds;
        EXPECT_GE(density, b.low) << file;
        EXPECT_LE(density, b.high) << file;
        EXPECT_GE(density, lastDensity) << file << ": easier than the chart before it";
        lastDensity = density;

        // Chords (two lanes at one onset) only in the hard chart; easy notes a beat apart at least.
        const auto& player = chart.data.musicNotes_musthit;
        // Chords are counted as neighbours with the same start, so this relies on the notes being
        // sorted by start. A chord of three lanes counts as 2.
        int chords = 0;
        double closest = 1e9;
        for (size_t i = 1; i < player.size(); ++i) {
            double gap = player[i].start - player[i - 1].start;
            chords += gap == 0;
            if (gap > 0)
                closest = std::min(closest, gap);
        }
        if (std::string(b.suffix) == "-hard") {
            EXPECT_GT(chords, 0) << file;
        } else {
            EXPECT_EQ(chords, 0) << file;
        }
        if (std::string(b.suffix) == "-easy") {
            // The cap of 450 ms relaxes the rule for slow songs: at tempo 120 a beat is 500 ms and
            // 450 is enough, at 150 the full beat of 400 is needed. With fewer than two onsets,
            // closest stays at 1e9 and passes.
            EXPECT_GE(closest, std::min(beatMs, 450.0)) << file;
        }

        // The singers take turns: among the sections with notes, mustHitSection alternates.
        const auto root = nlohmann::json::parse(text);
        // Matches neither 0 nor 1, so either singer may open the song.
        int last = -1;
        for (const auto& section : root["song"]["notes"]) {
            // Skipped without touching last, so two turns of one singer with an empty section
            // between them still fail.
            if (section["sectionNotes"].empty())
                continue;
            int must = section["mustHitSection"].get<bool>() ? 1 : 0;
            EXPECT_NE(must, last) << file << ": two turns of the same singer in a row";
            last = must;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pack, PackSong, ::testing::ValuesIn(Songs()),
                         testing_support::SongCaseName);

// Also catches a wrong source directory, where the list is empty and the suite above would have no
// songs to check.
TEST(PackSongs, EightSongsBesidesTheTutorialIncludingTheMenusSong) {
    std::vector<std::string> songs = Songs();
    EXPECT_GE(songs.size(), 9u);
    EXPECT_NE(std::find(songs.begin(), songs.end(), "tamberlo"), songs.end());
    EXPECT_NE(std::find(songs.begin(), songs.end(), "tutorial"), songs.end());
}

const char* kGood = R"(tempo 120
key A minor
track drums drums
track keys harmony
track lead lead
pattern beat drums
  kick x...x...x...x...
pattern comp keys c---
section verse
  chords Am | F
  drums beat
  keys comp
  lead A4:1 C5 E5 A5 | G5:2 E5
form verse verse
)";

TEST(Score, AGoodScoreAlternatesTurnsAndPlacesTheLeadOnTheBeat) {
    Score s = ParseScore(kGood, "good.score", "good");
    Performance p = Arrange(s);
    ASSERT_EQ(p.form.size(), 2u);
    EXPECT_EQ(p.form[0].turn, Turn::Opponent);
    EXPECT_EQ(p.form[1].turn, Turn::Player);
    // Six lead notes in the section, played twice.
    ASSERT_EQ(p.lead.size(), 12u);
    EXPECT_DOUBLE_EQ(p.lead[1].start, 0.5);  // C5 on beat 2 at 120 bpm
    EXPECT_DOUBLE_EQ(p.lead[6].start, 4.0);  // the second turn starts after two bars
    // Two turns of two bars, each bar 4 beats of 0.5 s, make 8 s before the tail.
    EXPECT_DOUBLE_EQ(p.length, 8.0 + s.tail);
    Chart hard = MakeChart(s, p, Difficulty::Hard);
    ASSERT_EQ(hard.sections.size(), 2u);
    EXPECT_FALSE(hard.sections[0].mustHitSection);
    EXPECT_TRUE(hard.sections[1].mustHitSection);
    // G5 lasts two beats (1000 ms): less a quarter beat's release, 875 ms, cut to end 285 ms
    // after a scoring step of the judge.
    bool held = false;
    // G5 follows four one-beat notes in the second turn: 4.0 + 4 × 0.5 = 6.0 s. One match is
    // enough, whatever its lane or place in the section.
    for (const ChartNote& n : hard.sections[1].notes)
        held = held || (n.start == 6000 && n.hold == 585);
    EXPECT_TRUE(held);
}

TEST(Score, MistakesNameTheLineAndTheReason) {
    // One edit of the good score: the first occurrence of from becomes to, and the parser must
    // then report this line and a reason containing this text.
    struct Case {
        std::string from, to;
        int line;
        std::string reason;
    };
    const Case cases[] = {
        {"tempo 120", "tempo fast", 1, "the tempo must be a whole number"},
        {"key A minor", "key H minor", 2, "\"H\" is no key note"},
        {"track keys harmony", "track keys harmony program=kazoo", 4, "no General MIDI program"},
        {"  kick x...x...x...x...", "  kick x...y...x...x...", 7, "step 'y' is not allowed"},
        {"  kick x...x...x...x...", "  cannon x...x...x...x...", 7, "unknown drum \"cannon\""},
        {"  chords Am | F", "  chords Am | Fzz", 10, "unknown quality \"zz\""},
        {"  keys comp", "  keys arp", 12, "has no pattern \"arp\""},
        {"| G5:2 E5", "| G5:2 E5:1", 13, "the lead lasts 7 beats, its 2 bars last 8"},
        {"A5 | G5", "A5 G5 | G5", 13, "bar line at beat 1"},
        {"C5 E5 A5", "C5 E5 Q5", 13, "\"Q5\" is no note"},
        {"form verse verse", "form verse chorus", 14, "section \"chorus\", which is not defined"},
        {"tempo 120", "tempo 120\nlyrics la la", 2, "unknown directive \"lyrics\""},
    };
    for (const Case& c : cases) {
        std::string text = kGood;
        size_t at = text.find(c.from);
        // Stops the test if the good score was edited and no longer holds the text; replacing at
        // npos would throw.
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, c.from.size(), c.to);
        try {
            ParseScore(text, "bad.score", "bad");
            ADD_FAILURE() << c.to << ": accepted";
        } catch (const ScoreError& e) {
            EXPECT_EQ(e.line(), c.line) << c.to << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("bad.score:" + std::to_string(c.line) + ": "),
                      std::string::npos)
                << e.what();
            EXPECT_NE(e.reason().find(c.reason), std::string::npos) << c.to << ": " << e.what();
        }
    }
    try {
        // What is wrong here is something absent, so only the reason is checked, not a line.
        ParseScore("tempo 120\nkey C major\n", "empty.score", "empty");
        ADD_FAILURE() << "a score without a lead was accepted";
    } catch (const ScoreError& e) {
        EXPECT_NE(e.reason().find("exactly one lead track"), std::string::npos) << e.what();
    }
}

}  // namespace
