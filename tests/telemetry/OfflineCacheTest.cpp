// The offline cache of important records: written at once, owner-only, appended across restarts,
// an unreadable file moved aside, bounded in size, and whole after a kill at any moment.
#include "TelemetryTestSupport.h"
#include "telemetry/CSRecords.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

// Drives the offline cache through real files in the test's data folder. Records are sent as
// important while offline, and the tests then read the JSON file, its permissions and the copies
// moved aside on their own, next to the client's queue in memory. RestartApp separates two lives
// of the client, so the next send has to load what the file holds. The last test kills a separate
// writer process again and again and compares the file after each run with the one before.
extern char** environ;

namespace telemetry_test {
namespace {

using namespace telemetry;
namespace fs = std::filesystem;

class OfflineCacheTest : public TelemetryTest {
  protected:
    // The records of the cache file as the test reads them, independently of the client.
    std::vector<Json> CachedRecords() {
        Json doc = ReadJsonFile(CacheFile());
        // EXPECT is used because ASSERT needs a function that returns void. The check below then
        // returns an empty list for a broken document, so the caller's size check fails as well.
        EXPECT_TRUE(doc.is_object()) << "the cache is not a JSON document";
        std::vector<Json> out;
        // On a document that is not const, [] adds a missing key as null, so a missing list is
        // treated like one of the wrong type.
        if (doc.is_object() && doc["records"].is_array()) {
            for (const Json& e : doc["records"])
                out.push_back(e);
        }
        return out;
    }
    // Matches on the start of the name only, so the tests do not depend on what follows the
    // hyphen.
    std::vector<fs::path> SetAside() {
        std::vector<fs::path> out;
        for (const auto& entry : fs::directory_iterator(dataDir_)) {
            if (entry.path().filename().string().starts_with("ImportantMessage.corrupt-"))
                out.push_back(entry.path());
        }
        return out;
    }
    // Writes the bytes straight over the cache, behind the client's back. Binary mode keeps them
    // exactly as given for the later comparison.
    void WriteCache(std::string_view bytes) {
        std::ofstream out(CacheFile(), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
};

TEST_F(OfflineCacheTest, AnImportantRecordIsInTheFileAtOnceForTheOwnerOnly) {
    // With no zone offset the stamp equals the fake clock, which gives the literal clientTime
    // expected below.
    fakes_.device->offsetMinutes = 0;
    CSAdLog("s-1", "Interstitial", "ad", "house", "panel", std::nullopt, 3).Send(true);
    auto records = CachedRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["type"], "CSAdLog");
    // The missing adWhere is stored as null, not left out.
    EXPECT_EQ(
        records[0]["record"],
        Json::parse(R"({"sessionId":"s-1","type":"Interstitial","adId":"ad","adSource":"house",
                  "adName":"panel","adWhere":null,"level":3,"clientTime":1800000000000})"));
    struct stat st {};
    ASSERT_EQ(stat(CacheFile().c_str(), &st), 0);
    // The mask keeps the permission bits alone; 0600 lets the owner read and write and gives
    // nobody else access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(fs::path(CacheFile()) += ".tmp"));
}

TEST_F(OfflineCacheTest, ARestartedAppAppendsBehindWhatTheCacheHeld) {
    CSUpdateAdLog("s-1", "Open").Send(true);
    CSFCMReceivedLog("m-1", "play", false).Send(true);
    // Forgets the queue in memory, so the third record can end up behind the first two only if the
    // client loads the file before it writes.
    RestartApp();
    CSInAppLog("gems", "T-1", "tok", "USD", "0.99", "shop", 2).Send(true);
    auto records = CachedRecords();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0]["type"], "CSUpdateAdLog");
    EXPECT_EQ(records[1]["type"], "CSFCMReceivedLog");
    EXPECT_EQ(records[1]["record"]["buttonClicked"], "play");
    EXPECT_EQ(records[2]["type"], "CSInAppLog");
    EXPECT_EQ(NetManager::Instance().QueuedImportantMessages().size(), 3u);
}

TEST_F(OfflineCacheTest, AnUnreadableCacheIsMovedAsideAndTheQueueStartsEmpty) {
    // A valid beginning up to the list of records. The rows that use it add a tail with one
    // defect, so the header cannot be the reason for the refusal.
    std::string good = R"({"format":"rhythm-game important messages","version":1,"records":[)";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not JSON", "\x01\x02 garbage"},
        {"cut short", good + R"({"type":"CSUpdateAdLog","record":{"sessionId":"a")"},
        {"another format", R"({"format":"something else","version":1,"records":[]})"},
        {"a later version",
         R"({"format":"rhythm-game important messages","version":2,"records":[]})"},
        {"a kind that may not be cached", good + R"({"type":"CSLevelLog","record":{}}]})"},
        {"a field of the wrong type", good + R"({"type":"CSAdLog","record":{"level":"high"}}]})"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // Removes the copy left by the previous row, so that the count of one below belongs to
        // this row.
        for (const auto& old : SetAside())
            fs::remove(old);
        // Restart first, then plant the bad file: the client reads the cache during the next Send,
        // which is why a log capture opened after the write still sees the error.
        RestartApp();
        WriteCache(bytes);
        engine::LogCapture log;
        CSUpdateAdLog("s-2", "Success").Send(true);
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Error read file"));
        auto aside = SetAside();
        ASSERT_EQ(aside.size(), 1u);
        std::ifstream in(aside[0], std::ios::binary);
        std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(kept, bytes) << "the unreadable file is kept as it was";
        auto records = CachedRecords();
        // Only the new record is there; nothing from the refused file is carried into the new
        // queue.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]["record"]["sessionId"], "s-2");
    }
}

TEST_F(OfflineCacheTest, ACacheLargerThanAnyWeWriteIsRefusedUnread) {
    {
        std::ofstream out(CacheFile(), std::ios::binary);
        // Seeking past the end and writing one byte gives a file of three times the limit plus one
        // byte, without writing all that content.
        out.seekp(static_cast<std::streamoff>(3 * NetManager::kMaxCacheBytes));
        out.put('}');
    }
    engine::LogCapture log;
    CSUpdateAdLog("s-3", "Fail").Send(true);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "larger than"));
    // An oversized file is treated like an unreadable one: moved aside, with the new record
    // starting a new queue.
    EXPECT_EQ(SetAside().size(), 1u);
    EXPECT_EQ(CachedRecords().size(), 1u);
}

TEST_F(OfflineCacheTest, AGrowingCacheKeepsItsNewestRecordsWithinItsSize) {
    // Each blob takes a fifth of the limit, so eight records come to 1.6 times the limit and the
    // older ones have to go.
    StringMap bulk{{"blob", std::string(NetManager::kMaxCacheBytes / 5, 'b')}};
    engine::LogCapture log;
    for (int i = 0; i < 8; ++i)
        CSResourceLog("earn", "coin", std::to_string(i), "COIN", 1, 1, 0, 1, bulk).Send(true);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "dropped its"));
    auto records = CachedRecords();
    ASSERT_FALSE(records.empty());
    EXPECT_LT(records.size(), 8u);
    // The last item sent, number 7, must survive, which shows that records are dropped from the
    // old end.
    EXPECT_EQ(records.back()["record"]["itemId"], "7");
    EXPECT_LE(fs::file_size(CacheFile()), NetManager::kMaxCacheBytes + 1024);
    RestartApp();
    // This send makes the restarted client read its own trimmed file. Were the file beyond what
    // the client accepts, it would be moved aside here.
    CSUpdateAdLog("s", "Open").Send(true);
    EXPECT_TRUE(SetAside().empty()) << "what we wrote reads back";
}

TEST_F(OfflineCacheTest, ARecordThatMayNotBeCachedFailsWithTheSendException) {
    engine::LogCapture log;
    // Asking for an important send does not make this kind cacheable. The refusal ends up as an
    // Info line in the log and does not reach the caller as an exception.
    CSLevelLog(1, "easy", 2, "pass", "menu").Send(true);
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Info,
                     "<color=#0092cc>Send --- Exception: CSLevelLog cannot be stored in the "
                     "offline cache</color>"));
    EXPECT_FALSE(fs::exists(CacheFile()));
}

// A child writes the cache in a loop and is killed at random moments, twenty times over: after
// each kill the file is a whole queue that holds everything the one before held, in order.
TEST_F(OfflineCacheTest, AKillInTheMiddleOfAWriteLeavesTheEarlierQueue) {
    const std::string writer = TELEMETRY_CACHE_WRITER;
    // The fixed seed repeats the same delays in each test run, though the point where the child is
    // stopped still depends on scheduling.
    std::mt19937 rng(12345);
    std::vector<Json> before;
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        auto sizeBefore = fs::exists(CacheFile()) ? fs::file_size(CacheFile()) : 0;
        // Renaming a new file over the cache changes its inode, which reveals the child's first
        // write. The size is compared as well, because a file system may reuse an inode number.
        auto inodeBefore = [&] {
            struct stat st {};
            return stat(CacheFile().c_str(), &st) == 0 ? st.st_ino : 0;
        }();
        std::string dir = dataDir_.string();
        std::string runText = std::to_string(run);
        // posix_spawn wants writable char pointers and a null at the end. The pointers refer to
        // the local strings, which therefore have to outlive the call.
        std::vector<char*> argv = {const_cast<char*>(writer.c_str()), dir.data(), runText.data(),
                                   nullptr};
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, writer.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        // Wait for the child's first renamed write, then let it run into a later one.
        auto deadline = std::chrono::steady_clock::now() + kWait;
        for (;;) {
            struct stat st {};
            if (stat(CacheFile().c_str(), &st) == 0 &&
                (st.st_ino != inodeBefore || static_cast<uintmax_t>(st.st_size) != sizeBefore))
                break;
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the writer wrote nothing";
            std::this_thread::sleep_for(200us);
        }
        // Adds 0 to 29999 microseconds, so that the kills fall at different stages of a write.
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 30000));
        // SIGKILL cannot be caught, so the child has no chance to finish a write or tidy up.
        kill(pid, SIGKILL);
        int status = 0;
        // Wait before reading: once the child has been collected, it can no longer change the file
        // under the test.
        waitpid(pid, &status, 0);

        Json doc = ReadJsonFile(CacheFile());
        ASSERT_TRUE(doc.is_object() && doc["records"].is_array()) << "the cache is not whole";
        std::vector<Json> now(doc["records"].begin(), doc["records"].end());
        ASSERT_GT(now.size(), before.size()) << "this run's records are missing";
        for (size_t i = 0; i < before.size(); ++i)
            ASSERT_EQ(now[i], before[i]) << "record " << i << " changed";
        // The writer numbers its records from 0 in each run. With 5 records from before, the
        // record at index 5 must carry adId "0", so a gap or a swap among the new ones shows up.
        for (size_t i = before.size(); i < now.size(); ++i) {
            EXPECT_EQ(now[i]["record"]["sessionId"], "run-" + runText);
            EXPECT_EQ(now[i]["record"]["adId"], std::to_string(i - before.size()));
        }
        before = std::move(now);
    }
    EXPECT_TRUE(SetAside().empty());
    // The client itself reads what the killed writers left.
    RestartApp();
    CSUpdateAdLog("after", "Open").Send(true);
    EXPECT_TRUE(SetAside().empty());
    // All the records of the killed runs were loaded, and the one just sent was added.
    EXPECT_EQ(NetManager::Instance().QueuedImportantMessages().size(), before.size() + 1);
}

}  // namespace
}  // namespace telemetry_test
