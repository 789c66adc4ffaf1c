// The preference store: values of any bytes survive a save and a restart, damaged stores are set
// aside, a failed save says so, and a process killed while saving never leaves a broken store.
#include "platform/data_path.h"
#include "platform/engine/DataFolderCopy.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "support/DataFiles.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace engine;
namespace fs = std::filesystem;

namespace {

using testing_support::ReadFile;
using testing_support::SetAside;
using testing_support::WriteFile;

class PreferenceStoreTest : public testing_support::DataFolderTest {
  protected:
    PreferenceStoreTest() : DataFolderTest("prefs") {}

    // Forgets everything in memory and reads the store as a restarted game would.
    static void Restart() { PreferenceStore::Reload(); }

    LogCapture log;
};

TEST_F(PreferenceStoreTest, AnyKeysAndValuesSurviveARestart) {
    const std::string nul("a\0b", 3);
    const std::string keys[] = {"tamberlo_1_star", "",        " spaced key ",
                                "line\nbreak",     nul,       "\xff\xfe not utf-8",
                                "end 0 0\n",       "i 3 3\n", "ключ"};
    const int ints[] = {
        0, -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 3, 42, 7, 1, -99};
    for (size_t i = 0; i < std::size(keys); ++i)
        PreferenceStore::SetInt(keys[i], ints[i]);

    const std::pair<std::string, float> floats[] = {
        {"f.tenth", 0.1f},
        {"f.max", std::numeric_limits<float>::max()},
        {"f.tiny", std::numeric_limits<float>::denorm_min()},
        {"f.inf", std::numeric_limits<float>::infinity()},
        {"f.-inf", -std::numeric_limits<float>::infinity()},
        {"f.-zero", -0.0f},
    };
    for (const auto& [k, v] : floats)
        PreferenceStore::SetFloat(k, v);
    PreferenceStore::SetFloat("f.nan", std::numeric_limits<float>::quiet_NaN());

    std::string big(300000, 'x');
    for (size_t i = 0; i < big.size(); i += 997)
        big[i] = static_cast<char>(i % 256);
    const std::pair<std::string, std::string> strings[] = {
        {"justPlayed", "tamberlo"},
        {"s.empty", ""},
        {"s.nul", nul + "\n\nend 1 00\n"},
        {"s.big", big},
    };
    for (const auto& [k, v] : strings)
        PreferenceStore::SetString(k, v);

    ASSERT_TRUE(PreferenceStore::Save());
    Restart();

    for (size_t i = 0; i < std::size(keys); ++i) {
        SCOPED_TRACE(keys[i]);
        EXPECT_TRUE(PreferenceStore::HasKey(keys[i]));
        EXPECT_EQ(PreferenceStore::GetInt(keys[i], 12345), ints[i]);
    }
    for (const auto& [k, v] : floats) {
        SCOPED_TRACE(k);
        float got = PreferenceStore::GetFloat(k, 12345.0f);
        EXPECT_EQ(got, v);
        EXPECT_EQ(std::signbit(got), std::signbit(v));
    }
    EXPECT_TRUE(std::isnan(PreferenceStore::GetFloat("f.nan")));
    for (const auto& [k, v] : strings)
        EXPECT_EQ(PreferenceStore::GetString(k, "absent"), v) << k;
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(PreferenceStoreTest, AKeyHoldsOneValueOfOneType) {
    EXPECT_FALSE(PreferenceStore::HasKey("tamberlo_0_star"));
    EXPECT_EQ(PreferenceStore::GetInt("tamberlo_0_star"), 0);
    EXPECT_EQ(PreferenceStore::GetString("justPlayed", "tamberlo"), "tamberlo");

    PreferenceStore::SetString("code", "17");
    EXPECT_EQ(PreferenceStore::GetInt("code", -1), -1);  // a string is not read as a number
    PreferenceStore::SetInt("code", 17);
    EXPECT_EQ(PreferenceStore::GetInt("code", -1), 17);
    EXPECT_EQ(PreferenceStore::GetString("code", "none"), "none");
    EXPECT_EQ(PreferenceStore::GetFloat("code", 2.5f), 2.5f);

    PreferenceStore::SetInt("tamberlo_0_star", 3);
    PreferenceStore::SetInt("tamberlo_2_star", 1);
    PreferenceStore::DeleteKey("tamberlo_0_star");
    PreferenceStore::DeleteKey("never-set");
    EXPECT_FALSE(PreferenceStore::HasKey("tamberlo_0_star"));
    ASSERT_TRUE(PreferenceStore::Save());
    Restart();
    EXPECT_FALSE(PreferenceStore::HasKey("tamberlo_0_star"));
    EXPECT_EQ(PreferenceStore::GetInt("tamberlo_2_star"), 1);

    PreferenceStore::DeleteAll();
    ASSERT_TRUE(PreferenceStore::Save());
    Restart();
    EXPECT_FALSE(PreferenceStore::HasKey("tamberlo_2_star"));
    EXPECT_FALSE(PreferenceStore::HasKey("code"));
}

TEST_F(PreferenceStoreTest, ChangesReachTheDiskOnlyThroughSave) {
    PreferenceStore::SetInt("tamberlo_1_star", 2);
    ASSERT_TRUE(PreferenceStore::Save());
    PreferenceStore::SetInt("tamberlo_1_star", 3);
    PreferenceStore::SetString("justPlayed", "other");
    EXPECT_EQ(PreferenceStore::GetInt("tamberlo_1_star"), 3);
    Restart();
    EXPECT_EQ(PreferenceStore::GetInt("tamberlo_1_star"), 2);
    EXPECT_FALSE(PreferenceStore::HasKey("justPlayed"));
}

TEST_F(PreferenceStoreTest, AFailedSaveKeepsTheOldStoreAndSaysSo) {
    PreferenceStore::SetInt("tamberlo_1_star", 2);
    ASSERT_TRUE(PreferenceStore::Save());
    // Something in the way of the temporary file makes the save fail before the store is touched.
    fs::create_directories(dir / "preferences.dat.tmp");
    PreferenceStore::SetInt("tamberlo_1_star", 3);
    EXPECT_FALSE(PreferenceStore::Save());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "saving"));
    EXPECT_EQ(PreferenceStore::GetInt("tamberlo_1_star"), 3);  // still there for the next try

    fs::remove(dir / "preferences.dat.tmp");
    EXPECT_TRUE(PreferenceStore::Save());
    Restart();
    EXPECT_EQ(PreferenceStore::GetInt("tamberlo_1_star"), 3);
}

// A platform that keeps the data folder elsewhere too (the browser's IndexedDB), scripted: the
// test starts and ends each copy.
class ScriptedCopy final : public DataFolderCopy {
  public:
    ScriptedCopy() { SetDataFolderCopy(this); }
    ~ScriptedCopy() override { SetDataFolderCopy(nullptr); }
    std::string_view where() const override { return "the far copy"; }
};

TEST_F(PreferenceStoreTest, WhereTheFolderIsCopiedASaveIsDoneOnlyOnceItsCopyIs) {
    // The desktop: done with the write.
    PreferenceStore::SetInt("tamberlo_1_star", 1);
    ASSERT_TRUE(PreferenceStore::Save());
    EXPECT_EQ(PreferenceStore::LastSave(), PreferenceStore::SaveState::Saved);

    ScriptedCopy copy;
    const std::string file = (dir / "preferences.dat").string();
    PreferenceStore::SetInt("tamberlo_1_star", 2);
    ASSERT_TRUE(PreferenceStore::Save());  // written: the copy is still to come
    EXPECT_EQ(PreferenceStore::LastSave(), PreferenceStore::SaveState::Saving);
    const uint64_t first = copy.StartDue();
    ASSERT_NE(first, 0u);
    EXPECT_EQ(copy.StartDue(), 0u);  // nothing more to copy
    // A write while the copy runs goes into the next copy: the first one ending is not enough.
    PreferenceStore::SetInt("tamberlo_1_star", 3);
    ASSERT_TRUE(PreferenceStore::Save());
    copy.Finished(first, "");
    EXPECT_EQ(PreferenceStore::LastSave(), PreferenceStore::SaveState::Saving);
    copy.Finished(copy.StartDue(), "");
    EXPECT_EQ(PreferenceStore::LastSave(), PreferenceStore::SaveState::Saved);
    EXPECT_EQ(PreferenceStore::SaveProblem(), "");

    // A copy that fails is a failed save, in the words of a failed write, the file told once.
    PreferenceStore::SetInt("tamberlo_1_star", 4);
    ASSERT_TRUE(PreferenceStore::Save());
    copy.Finished(copy.StartDue(), "QuotaExceededError");
    EXPECT_EQ(PreferenceStore::LastSave(), PreferenceStore::SaveState::Failed);
    EXPECT_EQ(PreferenceStore::SaveProblem(),
              "Preference store: saving " + file +
                  " failed at its copy to the far copy (QuotaExceededError)");
    EXPECT_EQ(log.Count("The store " + file +
                        " was not saved: its copy to the far copy failed (QuotaExceededError)"),
              1u);
    // The next save copies again though nothing changed; the problem stays told until it is in.
    ASSERT_TRUE(PreferenceStore::Save());
    const uint64_t again = copy.StartDue();
    ASSERT_NE(again, 0u);
    EXPECT_EQ(PreferenceStore::LastSave(), PreferenceStore::SaveState::Saving);
    EXPECT_NE(PreferenceStore::SaveProblem(), "");
    copy.Finished(again, "");
    EXPECT_EQ(PreferenceStore::LastSave(), PreferenceStore::SaveState::Saved);
    EXPECT_EQ(PreferenceStore::SaveProblem(), "");
    Restart();
    EXPECT_EQ(PreferenceStore::GetInt("tamberlo_1_star"), 4);
}

// Any file of the data folder written through the one writer rides on a copy.
TEST_F(PreferenceStoreTest, EveryDataFileWriteIsCarriedByACopy) {
    ScriptedCopy copy;
    std::string error;
    uint64_t number = 0;
    ASSERT_TRUE(ReplaceDataFile(dir / "settings.json", "{}\n", "settings file", error, &number));
    EXPECT_NE(number, 0u);
    EXPECT_EQ(copy.Outcome(number), CopyOutcome::Pending);
    copy.Finished(copy.StartDue(), "AbortError");
    std::string why;
    EXPECT_EQ(copy.Outcome(number, &why), CopyOutcome::Failed);
    EXPECT_EQ(why, "AbortError");
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "The settings file " + (dir / "settings.json").string() +
                                 " was not saved: its copy to the far copy failed (AbortError)"));
}

// So does a change that is no file's write: a folder made (one already there asks nothing), a
// damaged file set aside. Without the copy a reload would bring back the folder as it was.
TEST_F(PreferenceStoreTest, AFolderMadeOrAFileSetAsideIsCarriedByACopy) {
    ScriptedCopy copy;
    std::string error;
    ASSERT_TRUE(MakeDataFolder(dir / "replays", false, error)) << error;
    EXPECT_TRUE(copy.due());
    copy.Finished(copy.StartDue(), "");
    ASSERT_TRUE(MakeDataFolder(dir / "replays", false, error)) << error;
    EXPECT_FALSE(copy.due());
    std::ofstream(dir / "replays" / "damaged.touches") << "?";
    ASSERT_TRUE(MoveDataFileAside(dir / "replays" / "damaged.touches", error)) << error;
    EXPECT_TRUE(copy.due());
    copy.Finished(copy.StartDue(), "AbortError");
    EXPECT_TRUE(log.Contains(LogLevel::Error, "The file set aside as " +
                                                  (dir / "replays").string() +
                                                  "/damaged.touches.corrupt-"));
}

TEST_F(PreferenceStoreTest, ADamagedStoreIsSetAsideAndNothingElseIsLost) {
    PreferenceStore::SetInt("tamberlo_1_star", 3);
    PreferenceStore::SetString("justPlayed", "tamberlo");
    ASSERT_TRUE(PreferenceStore::Save());
    const fs::path store = PreferenceStore::FilePath();
    const std::string good = ReadFile(store);
    ASSERT_FALSE(good.empty());

    std::string flipped = good;
    flipped[flipped.find("tamberlo\n") + 2] ^= 0x20;
    std::string count = good;
    count.replace(count.find("end 2"), 5, "end 3");
    const std::pair<const char*, std::string> damaged[] = {
        {"empty file", ""},
        {"not a store", "{\"tamberlo_1_star\": 3}"},
        {"cut short", good.substr(0, good.size() - 1)},
        {"cut before the end line", good.substr(0, good.find("end "))},
        {"one byte changed", flipped},
        {"wrong entry count", count},
        {"bytes after the end", good + "x"},
        {"length past the end", "rhythm-game preferences 1\ns 1 99999999999999999999\nk"},
        {"newer format", "rhythm-game preferences 2\nend 0 0000000000000000\n"},
    };
    for (const auto& [what, bytes] : damaged) {
        SCOPED_TRACE(what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        WriteFile(store, bytes);
        WriteFile(dir / "telemetry.cache", "keep me");
        log.Clear();
        Restart();

        EXPECT_FALSE(PreferenceStore::HasKey("tamberlo_1_star"));
        EXPECT_EQ(PreferenceStore::GetString("justPlayed", "default"), "default");
        EXPECT_TRUE(log.Contains(LogLevel::Error, "moved it to"));
        auto aside = SetAside(dir);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ReadFile(aside[0]), bytes);
        EXPECT_EQ(ReadFile(dir / "telemetry.cache"), "keep me");

        // The empty store replacing it works as any other.
        PreferenceStore::SetInt("tamberlo_1_star", 1);
        ASSERT_TRUE(PreferenceStore::Save());
        Restart();
        EXPECT_EQ(PreferenceStore::GetInt("tamberlo_1_star"), 1);
        EXPECT_EQ(SetAside(dir).size(), 1u);
    }

    // A store that cannot even be opened as a file is moved aside the same way; so is a second
    // damaged store within the same second, under another name.
    fs::remove(store);
    fs::create_directories(store / "inside");
    Restart();
    EXPECT_FALSE(PreferenceStore::HasKey("tamberlo_1_star"));
    EXPECT_EQ(SetAside(dir).size(), 2u);
    EXPECT_FALSE(fs::exists(store));

    // So is one larger than any store the game writes, without reading it.
    WriteFile(store, "");
    fs::resize_file(store, kMaxPreferenceStoreBytes + 1);
    log.Clear();
    Restart();
    EXPECT_FALSE(PreferenceStore::HasKey("tamberlo_1_star"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "over the limit of 16 MiB for a preference store"));
    EXPECT_EQ(SetAside(dir).size(), 3u);
}

TEST_F(PreferenceStoreTest, ADamagedStoreFallsBackToTheCopyBeforeTheLastSaveAndSaysSo) {
    PreferenceStore::SetInt("tamberlo_2_star", 2);
    ASSERT_TRUE(PreferenceStore::Save());
    EXPECT_TRUE(PreferenceStore::TakeNotice().empty());
    PreferenceStore::SetInt("tamberlo_2_star", 3);
    PreferenceStore::SetInt("tamberlo_2_unlock", 1);
    ASSERT_TRUE(PreferenceStore::Save());
    const fs::path store = PreferenceStore::FilePath();
    ASSERT_TRUE(fs::is_regular_file(dir / "preferences.dat.bak"));

    // The store cut short: the copy from before the last save comes back, and the player is told.
    const std::string good = ReadFile(store);
    WriteFile(store, good.substr(0, good.size() / 2));
    Restart();
    EXPECT_EQ(PreferenceStore::GetInt("tamberlo_2_star"), 2);
    EXPECT_FALSE(PreferenceStore::HasKey("tamberlo_2_unlock"));
    EXPECT_EQ(PreferenceStore::TakeNotice(),
              "Your progress was damaged and has been recovered from the last good copy.");
    EXPECT_TRUE(PreferenceStore::TakeNotice().empty()) << "told once";
    EXPECT_TRUE(log.Contains(LogLevel::Error, "recovered the values of"));
    EXPECT_EQ(SetAside(dir).size(), 1u);
    // The recovered values are the store again at the next save, and the notice is gone.
    ASSERT_TRUE(PreferenceStore::Save());
    Restart();
    EXPECT_EQ(PreferenceStore::GetInt("tamberlo_2_star"), 2);
    EXPECT_TRUE(PreferenceStore::TakeNotice().empty());

    // Both damaged: nothing to recover, and the player is told that too.
    WriteFile(store, "garbage");
    WriteFile(dir / "preferences.dat.bak", "garbage");
    Restart();
    EXPECT_FALSE(PreferenceStore::HasKey("tamberlo_2_star"));
    EXPECT_EQ(PreferenceStore::TakeNotice(),
              "Your saved progress was damaged and could not be recovered: starting anew.");
}

TEST_F(PreferenceStoreTest, OnlyTheNewestSetAsideCopiesAreKept) {
    for (int i = 0; i < 9; ++i) {
        fs::create_directories(dir);
        WriteFile(dir / "preferences.dat", "damaged " + std::to_string(i));
        fs::remove(dir / "preferences.dat.bak");
        Restart();
        EXPECT_FALSE(PreferenceStore::HasKey("x"));
    }
    const std::vector<fs::path> aside = SetAside(dir);
    ASSERT_EQ(aside.size(), 5u);
    bool newest = false;
    for (const fs::path& p : aside)
        newest = newest || ReadFile(p) == "damaged 8";
    EXPECT_TRUE(newest);
}

TEST_F(PreferenceStoreTest, AStoreThatIsALinkIsRefusedAndNothingIsRenamedOrWrittenThrough) {
    // A valid store elsewhere, reached through a link left under the store's name.
    PreferenceStore::SetInt("tamberlo_1_star", 3);
    ASSERT_TRUE(PreferenceStore::Save());
    const fs::path store = PreferenceStore::FilePath();
    const fs::path elsewhere = dir / "elsewhere.dat";
    fs::rename(store, elsewhere);
    fs::create_symlink(elsewhere, store);
    const std::string before = ReadFile(elsewhere);
    log.Clear();
    Restart();

    EXPECT_FALSE(PreferenceStore::HasKey("tamberlo_1_star"));
    EXPECT_NE(PreferenceStore::Problem().find(store.string() + " is refused: is a link"),
              std::string::npos)
        << PreferenceStore::Problem();
    PreferenceStore::SetInt("tamberlo_1_star", 1);
    EXPECT_FALSE(PreferenceStore::Save());
    EXPECT_EQ(PreferenceStore::SaveProblem(), PreferenceStore::Problem());
    EXPECT_TRUE(fs::is_symlink(store));
    EXPECT_EQ(ReadFile(elsewhere), before);
    EXPECT_TRUE(SetAside(dir).empty());
}

TEST(DataFileTest, SettingAsideEndsAtOnceWhereNoFreeNameCanBeLookedFor) {
    // Each used to spin for ever looking for a free name: a folder part too long, a loop of
    // links on the way.
    const fs::path base = fs::path(DataPath()) / ("aside-" + std::to_string(getpid()));
    fs::remove_all(base);
    fs::create_directories(base);
    fs::create_symlink("loop", base / "loop");
    for (const fs::path& file :
         {base / std::string(300, 'n') / "preferences.dat", base / "loop" / "preferences.dat"}) {
        SCOPED_TRACE(file.string());
        std::string error;
        EXPECT_FALSE(MoveDataFileAside(file, error).has_value());
        EXPECT_FALSE(error.empty());
    }
    fs::remove_all(base);
}

// --- A process killed at random moments while it saves.

// Big enough that a kill often lands in the middle of writing it; holds bytes that look like the
// file's own framing.
std::string Payload(int n) {
    std::string unit = std::to_string(n) + std::string("\0end 1 ", 7) + "\ns 3 3\n";
    std::string out;
    while (out.size() < 48 * 1024)
        out += unit;
    return out;
}

// Saves n+1, n+2, ... for ever, and reports each number once its save has returned.
[[noreturn]] void SaveForever(int reportFd) {
    PreferenceStore::Reload();
    int n = PreferenceStore::GetInt("n");
    for (;;) {
        ++n;
        PreferenceStore::SetInt("n", n);
        PreferenceStore::SetFloat("half", static_cast<float>(n) * 0.5f);
        PreferenceStore::SetString("payload", Payload(n));
        if (!PreferenceStore::Save())
            _exit(2);
        if (write(reportFd, &n, sizeof n) != static_cast<ssize_t>(sizeof n))
            _exit(3);
    }
}

// Reads reported save numbers until at least `wanted` arrived or the child ended; returns the
// last one, or `last` when none came.
int ReadReports(int fd, int last, int wanted, int& count) {
    for (;;) {
        if (count >= wanted)
            return last;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0)  // generous: a loaded machine may be slow to fsync
            return last;
        int n = 0;
        ssize_t got = read(fd, &n, sizeof n);
        if (got != static_cast<ssize_t>(sizeof n))
            return last;  // the end of the pipe: the child is gone
        last = n;
        ++count;
    }
}

// The store on disk, read whole as a restarted game would, must be one save's complete values.
void ExpectWholeStore(int n) {
    EXPECT_EQ(PreferenceStore::GetFloat("half", -1.0f), n == 0 ? -1.0f : n * 0.5f);
    if (n > 0) {
        EXPECT_TRUE(PreferenceStore::GetString("payload") == Payload(n)) << "payload of " << n;
    }
}

TEST_F(PreferenceStoreTest, AKillWhileSavingLeavesTheLastCompletedSave) {
    std::random_device device;
    const unsigned seed = device();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    const auto start = std::chrono::steady_clock::now();
    int stored = 0;  // what the store held when the last round ended
    int rounds = 0;
    int killedMidway = 0;
    // At least a dozen rounds; more while the budget of about two seconds lasts.
    while (rounds < 12 ||
           (rounds < 60 && std::chrono::steady_clock::now() - start < std::chrono::seconds(2))) {
        ++rounds;
        SCOPED_TRACE("round " + std::to_string(rounds));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            SaveForever(fds[1]);
        }
        close(fds[1]);

        int reported = 0;
        int last = stored;
        if (random() % 4 == 0) {
            // Early: while the child loads the store or writes its first save.
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        } else {
            last = ReadReports(fds[0], last, 1 + static_cast<int>(random() % 4), reported);
            ASSERT_GT(reported, 0) << "the saving child stopped on its own";
            // A reader running beside the writer also only ever sees whole stores.
            Restart();
            int seen = PreferenceStore::GetInt("n");
            EXPECT_GE(seen, last);
            ExpectWholeStore(seen);
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
        }
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the child ended by itself with status " << status;
        last = ReadReports(fds[0], last, std::numeric_limits<int>::max(), reported);
        close(fds[0]);

        Restart();
        int n = PreferenceStore::GetInt("n");
        // The save that was renamed into place just before the kill may not have been reported.
        EXPECT_TRUE(n == last || n == last + 1) << "store holds " << n << ", last save " << last;
        ExpectWholeStore(n);
        if (n != last)
            ++killedMidway;
        stored = n;
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_TRUE(SetAside(dir).empty());
    EXPECT_FALSE(log.Contains(LogLevel::Error, "Preference store"));
    RecordProperty("rounds", rounds);
    RecordProperty("killedBetweenRenameAndReport", killedMidway);
}

}  // namespace
