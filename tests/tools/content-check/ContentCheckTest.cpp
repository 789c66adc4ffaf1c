// The content check on the pack the build made (whole) and on a pack with one fault of each
// kind (every fault named by its file and entry), and its command line.
#include "ContentCheck.h"
#include "support/PackSongs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using contentcheck::Check;

std::string Joined(const contentcheck::Report& r) {
    std::string out;
    for (const std::string& p : r.problems)
        out += p + "\n";
    return out;
}

// The whole pack with every stem loaded; playing the stems through is split by song below, since
// decoding them all in a sanitized build takes a while.
TEST(ContentCheck, TheBuiltPackIsWhole) {
    contentcheck::Options quick;
    quick.playStems = false;
    contentcheck::Report r = Check(GAME_CONTENT_PACK_DIR, quick);
    EXPECT_TRUE(r.problems.empty()) << Joined(r);
    EXPECT_GT(r.files, 100);
}

// A song is a folder that holds its stems.
std::vector<std::string> PackSongs() {
    return testing_support::SongFolders(
        std::filesystem::path(GAME_CONTENT_PACK_DIR) / "songs",
        [](const std::filesystem::path& folder, const std::string&) {
            return std::filesystem::exists(folder / "Inst.ogg");
        });
}

class PackStems : public ::testing::TestWithParam<std::string> {};

TEST_P(PackStems, PlayThroughToTheirEnd) {
    contentcheck::Options stems;
    stems.only = {"songs/" + GetParam() + "/Inst.ogg", "songs/" + GetParam() + "/Voices.ogg"};
    contentcheck::Report r = Check(GAME_CONTENT_PACK_DIR, stems);
    EXPECT_TRUE(r.problems.empty()) << Joined(r);
    EXPECT_EQ(r.files, 2);
}

INSTANTIATE_TEST_SUITE_P(Pack, PackStems, ::testing::ValuesIn(PackSongs()),
                         testing_support::SongCaseName);

TEST(ContentCheck, ABrokenPackHasEachFaultNamedByFileAndEntry) {
    contentcheck::Report r = Check(BROKEN_PACK_DIR);
    const std::string all = Joined(r);
    const char* expected[] = {
        // A chart outside the format.
        "songs/bad/bad_output.json: chart: \"bpm\" must be a positive integer",
        // Catalogue entries whose folder or files are missing.
        "catalogue.json: tab \"BROKEN\" item 1 (Ghost): songs/ghost: no such song folder",
        "catalogue.json: tab \"BROKEN\" item 2 (Bad): songs/bad/Voices: no audio clip that loads",
        "catalogue.json: tab \"BROKEN\" item 2 (Bad): chars/stiff/bad: no thumbnail sprite",
        "catalogue.json: tab \"BROKEN\" item 3 (Odd): diff 5 is not 0, 1 or 2",
        // Character prefabs without the states their role needs, or missing.
        "chars/stiff/stiff.prefab.json: opponent: its animator lacks the states down, up, right, "
        "miss, eat, happy",
        "chars/dad/dad.prefab.json: the default opponent: no prefab that loads",
        "chars/mukbang/mukbang.prefab.json: the player's character: no prefab that loads",
        // Sprites and stems that do not load.
        "chars/stiff/icon.png: sprite: does not load",
        "chars/stiff/stiff.controller.json: animation controller: frame chars/stiff/sheet#idle "
        "does not load",
        "songs/bad/Inst.ogg: audio clip: does not load",
        "catalogue.json: the menu's default song: songs/tamberlo/Inst: no audio clip that loads",
    };
    for (const char* e : expected)
        EXPECT_NE(all.find(e), std::string::npos) << "missing: " << e << "\nin:\n" << all;
    // Each problem once, each naming its file first.
    for (const std::string& p : r.problems) {
        EXPECT_EQ(std::count(r.problems.begin(), r.problems.end(), p), 1) << p;
        EXPECT_NE(p.find(": "), std::string::npos) << p;
    }
}

// A stem whose headers are whole but whose middle is damaged loads, and the check still finds it
// by playing it through.
TEST(ContentCheck, AStemDamagedInTheMiddleIsFoundByPlayingIt) {
    namespace fs = std::filesystem;
    const char* data = std::getenv("GAME_DATA_DIR");
    const fs::path pack =
        fs::path(data ? data : fs::temp_directory_path().string()) / "damaged-pack";
    fs::remove_all(pack);
    fs::create_directories(pack / "songs/x");
    const fs::path stem = pack / "songs/x/Voices.ogg";
    fs::copy_file(fs::path(GAME_CONTENT_PACK_DIR) / "songs/tutorial/Voices.ogg", stem);
    {
        std::fstream f(stem, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(fs::file_size(stem) / 2));
        const std::string zeros(64 * 1024, '\0');
        f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    contentcheck::Options one;
    one.only = {"songs/x/Voices.ogg"};
    contentcheck::Report r = Check(pack, one);
    ASSERT_EQ(r.problems.size(), 1u) << Joined(r);
    EXPECT_NE(r.problems[0].find("songs/x/Voices.ogg: audio clip: plays only"), std::string::npos)
        << r.problems[0];
    fs::remove_all(pack);
}

TEST(ContentCheck, CommandLineExitsByTheOutcome) {
    struct Case {
        std::vector<const char*> args;
        int status;
        std::string out, err;
    };
    const Case cases[] = {
        {{"content-check", BROKEN_PACK_DIR}, 1, "problems\n", ""},
        {{"content-check", "--fast"}, 2, "", "unknown option"},
        {{"content-check", "a", "b"}, 2, "", "one folder at most"},
        {{"content-check", "/nonexistent/pack"}, 1, "is not a content folder", ""},
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(contentcheck::Main(static_cast<int>(c.args.size()), c.args.data(), out, err),
                  c.status)
            << c.args.back();
        EXPECT_NE(out.str().find(c.out), std::string::npos) << out.str();
        EXPECT_NE(err.str().find(c.err), std::string::npos) << err.str();
        if (c.status == 2) {
            const std::string e = err.str();
            EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
        }
    }
}

}  // namespace
