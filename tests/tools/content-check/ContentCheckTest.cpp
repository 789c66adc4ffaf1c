// The content check on the pack the build made (whole) and on a pack with one fault of each
// kind (every fault named by its file and entry), and its command line.
#include "ContentCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(ContentCheck, TheBuiltPackIsWhole) {
    contentcheck::Report r = Check(GAME_CONTENT_PACK_DIR);
    EXPECT_TRUE(r.problems.empty()) << Joined(r);
    EXPECT_GT(r.files, 100);
}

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
