// The desktop push service and analytics: the inbox delivers good message files and sets every
// other kind aside with one line, a file still being written waits, the topics and the token
// live in files that a new run reads back, and answers after the service is gone say so.
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/headless/HeadlessRunner.h"
#include "platform/services/Services.h"
#include "platform/services/desktop/DesktopAnalytics.h"
#include "platform/services/desktop/DesktopPushMessaging.h"
#include "platform/services/desktop/PushMessageFile.h"
#include "platform/services/desktop/PushToast.h"
#include "platform/services/fake/FakeServices.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using services::PushMessage;
using services::PushNotification;
using services::TaskResult;
using services::desktop::DesktopPushMessaging;
using services::desktop::DesktopPushOptions;

// A file that cannot be opened gives an empty string here, not an error, so a missing file shows
// up as a failed comparison in the test that reads it. Binary mode keeps the bytes exactly as they
// are on disk.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Opening the stream truncates the file, so a second call replaces the whole text. The stream
// closes on return, which puts the bytes in place before the test's next look at the inbox.
void Write(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// Runs the real push service over a temporary folder of its own, with a headless engine whose
// frames carry the answers back. Start() may be called again in one test: the new service finds
// the files of the old one, which stands for a second run of the game. Tests then compare what the
// listeners heard with what is on disk.
class DesktopPushTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* root = std::getenv("GAME_DATA_DIR");
        // An unset and an empty GAME_DATA_DIR both fall back to /tmp. The name must end in six X
        // characters, because mkdtemp replaces exactly those.
        fs::path base = fs::path(root && *root ? root : "/tmp") / "desktop-push-XXXXXX";
        fs::create_directories(base.parent_path());
        std::string name = base.string();
        // mkdtemp writes the final name into the buffer it is given, so it needs this writable
        // copy, and dir_ can be set only afterwards.
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        dir_ = name;
        engine_.MakeCurrent();
        services::AttachTo(engine_);
    }
    void TearDown() override {
        // The service goes first, so that it is not still working in the folder while the folder
        // is deleted. The error_code form of remove_all keeps a failed cleanup from throwing out
        // of TearDown.
        push_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // A service over this test's folder. The watch looks rarely: tests look themselves.
    DesktopPushMessaging& Start() {
        DesktopPushOptions options;
        options.dataFolder = dir_;
        // Tests here count looks exactly: a file is taken at the second look that finds it
        // unchanged. A look from the watch in between would upset that count.
        options.scanInterval = std::chrono::hours(1);
        // The new service is built before the assignment destroys the old one, so for a moment
        // both exist over the same folder. A reference returned by an earlier Start() is dead
        // after this line.
        push_ = std::make_unique<DesktopPushMessaging>(options);
        return *push_;
    }
    void Frames(int n) { runner_.RunFrames(n); }
    // Two looks: the first notes each file, the second takes the ones that stayed the same.
    void Look() {
        push_->ScanInboxNow();
        push_->ScanInboxNow();
        // Taking a file does not call the listeners directly; the messages reach them while frames
        // run.
        Frames(2);
    }
    // Turns the callback into a return value by running two frames. When no answer came, the
    // expectation records the failure and Cancelled is returned, so the caller can still read a
    // status without touching an empty optional.
    TaskResult Ask(bool subscribe, const std::string& topic) {
        std::optional<TaskResult> result;
        auto answer = [&](const TaskResult& r) { result = r; };
        if (subscribe)
            push_->Subscribe(topic, answer);
        else
            push_->Unsubscribe(topic, answer);
        Frames(2);
        EXPECT_TRUE(result.has_value()) << topic;
        return result.value_or(TaskResult::Cancelled());
    }
    // Reads the list from disk and not from the service, so a test sees what the next run would
    // see. The parse is told not to throw on broken text.
    nlohmann::json Topics() {
        return nlohmann::json::parse(ReadAll(push_->topicsFile()), nullptr, false)["topics"];
    }

    // The order of these members matters: the runner refers to the engine and must come after it,
    // and the fakes, built first, are put away last, once the engine and the service are gone.
    services::fake::ScopedFakeServices fakes_;
    engine::Engine engine_;
    engine::HeadlessRunner runner_{engine_, 1.0 / 60.0};
    fs::path dir_;
    std::unique_ptr<DesktopPushMessaging> push_;
};

TEST_F(DesktopPushTest, TheInboxDeliversMessagesAndSetsEverythingElseAside) {
    DesktopPushMessaging& push = Start();
    std::vector<PushMessage> received;
    push.AddMessageListener([&](const PushMessage& m) { received.push_back(m); });
    const fs::path inbox = push.inbox();
    fs::create_directories(inbox);

    struct Case {
        const char* file;
        std::string text;  // empty: the case makes its own entry
        std::optional<PushMessage> delivered;
        const char* logged;  // the one line that names the file, when it is not delivered
        bool rejected;       // moved to the rejected folder (else left where it is)
    };
    // Delivered messages are compared whole, so the table also fixes the defaults: a missing body
    // is an empty text, a missing click action is nullopt, and a null notification counts as none.
    // The huge file carries 70 * 1024 = 71680 letters, above the limit of 65536 bytes.
    const std::vector<Case> cases = {
        {"full.json",
         R"({"messageId": "m1", "notification": {"title": "New songs", "body": "Three",
             "clickAction": "MENU"}, "data": {"tab": "NEW", "song": "tutorial"}})",
         PushMessage{"m1", PushNotification{"New songs", "Three", "MENU"},
                     {{"tab", "NEW"}, {"song", "tutorial"}}},
         nullptr, false},
        {"data-only.json", R"({"messageId": "m2", "data": {"k": "v"}, "notification": null})",
         PushMessage{"m2", std::nullopt, {{"k", "v"}}}, nullptr, false},
        {"no-click.json", R"({"messageId": "m3", "notification": {"title": "T"}})",
         PushMessage{"m3", PushNotification{"T", "", std::nullopt}, {}}, nullptr, false},
        {"broken.json", R"({"messageId": "m4", )", std::nullopt, "it is not JSON", true},
        {"list.json", R"(["m5"])", std::nullopt, "it must be one JSON object, not a list", true},
        {"number.json", R"({"messageId": "m6", "data": {"level": 3}})", std::nullopt,
         "\"data.level\" must be text, not a number", true},
        {"typo.json", R"({"messageId": "m7", "notifcation": {}})", std::nullopt,
         "unknown member \"notifcation\"", true},
        {"no-id.json", R"({"data": {}})", std::nullopt, "\"messageId\" is missing or empty",
         true},
        {"bad-utf8.json", "{\"messageId\": \"m8\xff\"}", std::nullopt, "it is not JSON", true},
        {"huge.json",
         R"({"messageId": "m9", "data": {"x": ")" + std::string(70 * 1024, 'a') + "\"}}",
         std::nullopt, "it is larger than 64 KiB", true},
        {"link.json", "", std::nullopt, "it is not a regular file", true},
        {"pipe.json", "", std::nullopt, "it is not a regular file", true},
        {"folder.json", "", std::nullopt, "left", false},
        {"notes.txt", "a note", std::nullopt, "only .json files are messages", false},
    };
    // The link's target is a good message on purpose. If the service followed the link it would
    // deliver this one, so a rejection can come only from the kind of file, not from its text.
    Write(dir_ / "secret.json", R"({"messageId": "not-for-the-inbox"})");
    for (const Case& c : cases) {
        fs::path file = inbox / c.file;
        // Each special entry needs its own call. The pipe has no writer, so opening it for a plain
        // blocking read would hang the test; the service has to tell its kind before it reads.
        if (std::string(c.file) == "link.json")
            fs::create_symlink(dir_ / "secret.json", file);
        else if (std::string(c.file) == "pipe.json")
            ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        else if (std::string(c.file) == "folder.json")
            fs::create_directory(file);
        else
            Write(file, c.text);
    }
    // Good JSON again: if hidden files were read, this one would be delivered and the count of
    // three below would become four.
    Write(inbox / ".partial.json", R"({"messageId": "hidden"})");

    engine::LogCapture log;
    // Two rounds make four scans. The first round settles every file, and the second shows that
    // the entries left in the inbox are not logged again.
    Look();
    Look();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        fs::path file = inbox / c.file;
        if (c.delivered) {
            bool found = false;
            // The search ignores order, since a folder listing promises none. The exact count
            // after the loop catches duplicates and strangers.
            for (const PushMessage& m : received)
                found = found || m == *c.delivered;
            EXPECT_TRUE(found);
            EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << "taken out of the inbox";
            continue;
        }
        size_t lines = 0;
        for (const engine::LogLine& line : log.Lines()) {
            if (line.text.find(file.string()) != std::string::npos) {
                ++lines;
                EXPECT_NE(line.text.find(c.logged), std::string::npos) << line.text;
            }
        }
        EXPECT_EQ(lines, 1u) << "one line, naming the file, over two looks";
        // symlink_status looks at the entry itself. A plain exists() would follow link.json to its
        // target and say nothing about whether the link was moved.
        EXPECT_EQ(fs::exists(fs::symlink_status(push.rejectedFolder() / c.file)), c.rejected);
        EXPECT_EQ(fs::exists(fs::symlink_status(file)), !c.rejected);
    }
    EXPECT_EQ(received.size(), 3u);
    EXPECT_TRUE(fs::exists(inbox / ".partial.json")) << "hidden files are not looked at";
    EXPECT_EQ(ReadAll(dir_ / "secret.json"), R"({"messageId": "not-for-the-inbox"})");
}

TEST_F(DesktopPushTest, ALinkInPlaceOfTheInboxOrItsRejectedFolderIsNeverEntered) {
    // Someone else's folder of JSON files, reached through a link in the inbox's place.
    const fs::path elsewhere = dir_ / "elsewhere";
    fs::create_directories(elsewhere);
    Write(elsewhere / "theirs.json", R"({"messageId": "theirs"})");
    Write(elsewhere / "broken.json", "not json");
    DesktopPushMessaging& push = Start();
    std::vector<PushMessage> received;
    push.AddMessageListener([&](const PushMessage& m) { received.push_back(m); });
    fs::create_directories(push.inbox().parent_path());
    fs::create_directory_symlink(elsewhere, push.inbox());
    engine::LogCapture log;
    Look();
    Look();
    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(fs::is_regular_file(elsewhere / "theirs.json"));
    EXPECT_TRUE(fs::is_regular_file(elsewhere / "broken.json"));
    EXPECT_FALSE(fs::exists(elsewhere / DesktopPushMessaging::kRejectedFolderName));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "is a link, which is never followed"));

    // A real inbox whose rejected folder is a link: a bad message stays in the inbox.
    fs::remove(push.inbox());
    fs::create_directories(push.inbox());
    fs::create_directory_symlink(elsewhere, push.rejectedFolder());
    Write(push.inbox() / "bad.json", "not json");
    Look();
    Look();
    EXPECT_TRUE(fs::is_regular_file(push.inbox() / "bad.json"));
    EXPECT_FALSE(fs::exists(elsewhere / "bad.json"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "cannot be moved aside"));
}

TEST_F(DesktopPushTest, AFileStillBeingWrittenWaitsAndMessagesWaitForAListener) {
    DesktopPushMessaging& push = Start();
    fs::create_directories(push.inbox());
    const fs::path file = push.inbox() / "slow.json";
    Write(file, R"({"messageId": "slow",)");
    // This look only notes the half-written file. Taking it now would reject it as broken JSON.
    // The second look finds it changed and starts the wait again, and the third finds it unchanged
    // and takes it.
    push.ScanInboxNow();
    Write(file, R"({"messageId": "slow", "data": {"a": "b"}})");
    push.ScanInboxNow();
    EXPECT_TRUE(fs::exists(file)) << "it changed between the looks";
    push.ScanInboxNow();
    EXPECT_FALSE(fs::exists(file));
    Frames(2);

    // Delivered before anyone listened: handed to the first listener.
    std::vector<std::string> ids;
    push.AddMessageListener([&](const PushMessage& m) { ids.push_back(m.messageId); });
    EXPECT_TRUE(ids.empty()) << "in a later frame";
    Frames(2);
    EXPECT_EQ(ids, std::vector<std::string>{"slow"});
}

TEST_F(DesktopPushTest, TopicsAreRecordedInTheirFileAndReadBackByTheNextRun) {
    Start();
    EXPECT_EQ(Ask(true, "all-vi").status, TaskResult::Status::Completed);
    EXPECT_EQ(Ask(true, "all-vi7").status, TaskResult::Status::Completed);
    EXPECT_EQ(Ask(true, "all-vi7").status, TaskResult::Status::Completed) << "again: no change";
    EXPECT_EQ(Topics(), nlohmann::json::parse(R"(["all-vi", "all-vi7"])"));
    struct stat info {};
    ASSERT_EQ(::stat(push_->topicsFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A fresh service has to start from the file. If it began empty, the list below would hold the
    // new topic alone and "all-vi" would be lost.
    Start();
    EXPECT_EQ(Ask(false, "all-vi7").status, TaskResult::Status::Completed);
    EXPECT_EQ(Ask(true, "all-vi-2147483648").status, TaskResult::Status::Completed);
    EXPECT_EQ(Topics(), nlohmann::json::parse(R"(["all-vi", "all-vi-2147483648"])"));

    // The space and the slashes make the name invalid. The refusal carries a typed code, and the
    // list on disk still has its two topics.
    TaskResult bad = Ask(true, "all vi/../x");
    ASSERT_EQ(bad.status, TaskResult::Status::Failed);
    ASSERT_EQ(bad.errors.size(), 1u);
    EXPECT_EQ(bad.errors[0].code, services::PushErrorCode::InvalidTopic);
    EXPECT_EQ(Topics().size(), 2u);

    // A damaged file is set aside and the run starts with no topics.
    Write(push_->topicsFile(), "{\"topics\": [\"all-vi\", 7]}");
    Start();
    // The capture opens after Start(), so the test relies on the damaged file being reported later
    // than that. The file is valid JSON, but the 7 is not text, and this drops the whole list:
    // "all-vi" does not come back either.
    engine::LogCapture log;
    EXPECT_EQ(Ask(true, "all-en").status, TaskResult::Status::Completed);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "the topics file"));
    EXPECT_EQ(Topics(), nlohmann::json::parse(R"(["all-en"])"));
    size_t asides = 0;
    for (const auto& entry : fs::directory_iterator(dir_))
        asides += entry.path().filename().string().starts_with("push-topics.json.corrupt-");
    EXPECT_EQ(asides, 1u);
}

TEST_F(DesktopPushTest, AFailedWriteFailsTheTaskAndChangesNothing) {
    Start();
    // Renaming a file over a folder fails even for a user who may write everywhere, which taking
    // away permissions would not guarantee.
    fs::create_directory(push_->topicsFile());  // nothing can be renamed over a folder
    engine::LogCapture log;
    TaskResult r = Ask(true, "all-fr");
    ASSERT_EQ(r.status, TaskResult::Status::Failed);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_FALSE(r.errors[0].code) << "not one of the service's own errors";
    EXPECT_NE(r.errors[0].text.find("could not record the topics"), std::string::npos);
    fs::remove(push_->topicsFile());
    // With the folder gone the next write succeeds. "all-fr" would appear in it if the failed call
    // had left the topic in the service's memory.
    EXPECT_EQ(Ask(true, "all-de").status, TaskResult::Status::Completed);
    EXPECT_EQ(Topics(), nlohmann::json::parse(R"(["all-de"])")) << "all-fr never counted";
}

TEST_F(DesktopPushTest, TheTokenIsKeptAndADamagedOneReplaced) {
    // Asks whichever service push_ holds at the moment of the call, so the same lambda serves all
    // three runs.
    auto tokenOf = [&] {
        std::vector<std::string> tokens;
        push_->AddTokenListener([&](const std::string& t) { tokens.push_back(t); });
        Frames(2);
        EXPECT_EQ(tokens.size(), 1u);
        return tokens.empty() ? std::string() : tokens[0];
    };
    Start();
    std::string first = tokenOf();
    EXPECT_EQ(first.size(), 64u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(ReadAll(push_->tokenFile()), first + "\n");
    struct stat info {};
    ASSERT_EQ(::stat(push_->tokenFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    Start();
    EXPECT_EQ(tokenOf(), first) << "the next run has the same token";

    // Eleven characters that are not 64 hex digits. The service must notice this and make a new
    // token instead of handing the text out.
    Write(push_->tokenFile(), "not a token");
    Start();
    engine::LogCapture log;
    std::string replaced = tokenOf();
    EXPECT_NE(replaced, first);
    EXPECT_EQ(replaced.size(), 64u);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "held no token"));
    for (const engine::LogLine& line : log.Lines())
        EXPECT_EQ(line.text.find(replaced), std::string::npos) << "never logged";
}

TEST_F(DesktopPushTest, AnswersAfterTheServiceIsGoneSayCancelled) {
    Start();
    std::optional<TaskResult> result;
    int tokens = 0;
    push_->AddTokenListener([&](const std::string&) { ++tokens; });
    push_->Subscribe("all-vi", [&](const TaskResult& r) { result = r; });
    // No frame has run since the two calls, so both answers are still pending when the service
    // goes. The task is answered with Cancelled, while the token listener hears nothing.
    push_.reset();
    Frames(2);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->status, TaskResult::Status::Cancelled);
    EXPECT_EQ(tokens, 0);
}

TEST_F(DesktopPushTest, AMessageShowsAsAToastThatHidesByItself) {
    DesktopPushMessaging& push = Start();
    // Messages are kept back until someone listens, so a listener that does nothing is enough to
    // let this one through.
    push.AddMessageListener([](const PushMessage&) {});
    fs::create_directories(push.inbox());
    Write(push.inbox() / "hello.json",
          services::desktop::PushMessageFileText(
              {"t1", PushNotification{"Hello", "A new song", std::nullopt}, {}}));
    Look();
    auto* toast = engine_.FindObjectOfType<services::desktop::PushToast>();
    ASSERT_NE(toast, nullptr);
    EXPECT_TRUE(toast->showing());
    EXPECT_EQ(toast->title(), "Hello");
    EXPECT_EQ(toast->body(), "A new song");
    EXPECT_TRUE(toast->gameObject()->persistent());
    // Half-second frames pass the toast's time quickly, and the extra frame steps beyond it. A
    // shown time of 4 s, for example, would need 4 / 0.5 + 1 = 9 frames.
    runner_.SetFrameTime(0.5);
    Frames(static_cast<int>(services::desktop::PushToast::kShownSeconds / 0.5f) + 1);
    EXPECT_FALSE(toast->showing());
}

TEST_F(DesktopPushTest, UserPropertiesGoToTheirFileOneLineEach) {
    services::desktop::DesktopAnalytics analytics(dir_);
    analytics.SetUserProperty("code", "57");
    // The same name again adds a second line and leaves the first alone. The newline in the value
    // must be escaped in the file, or getline would cut the record into two broken pieces.
    analytics.SetUserProperty("code", "58\n\xff");
    std::istringstream lines(ReadAll(analytics.file()));
    std::vector<nlohmann::json> read;
    for (std::string line; std::getline(lines, line);)
        read.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0]["name"], "code");
    EXPECT_EQ(read[0]["value"], "57");
    EXPECT_EQ(read[1]["value"], "58\n\xef\xbf\xbd") << "bytes that are not UTF-8 replaced";
    EXPECT_TRUE(read[0].contains("time"));
}

}  // namespace
