// A player's whole session, headless, against the real development telemetry peer: the game
// program run four times on one data folder and one peer, driven only by its command line and
// the menu flow's touches. It wins an unlocked song and takes the win panel's suggestion, watches
// a locked song's video and wins it, closes another locked song's video early, loses a song and
// retries it, and gets a push message through the inbox meanwhile. Then it checks what the peer
// recorded, and the attribution, topics and progress the game left in its data folder.
#include "PeerProcess.h"
#include "platform/engine/DataPath.h"
#include "platform/json.h"
#include "platform/prefs.h"
#include "support/Process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// Generous: a sanitized build on a loaded two-core machine. Waits end as soon as they hold.
constexpr std::chrono::seconds kRunLimit = 180s;
constexpr std::chrono::seconds kPeerWait = 60s;
constexpr int kFps = 30;

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The game program with its standard output read as JSON lines and its standard error kept in a
// file; killed if it is still running when it goes out of scope.
class Game {
  public:
    Game(const std::vector<std::string>& args, const std::vector<std::string>& env,
         fs::path errFile)
        : errFile_(std::move(errFile)) {
        std::vector<std::string> envStore = testing_support::EnvironmentWith({}, env);
        std::vector<char*> envp = testing_support::CStrings(envStore);
        std::vector<std::string> argStore{GAME_PROGRAM};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<char*> argv = testing_support::CStrings(argStore);

        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipe: " << std::strerror(errno);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, errFile_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        fd_ = fds[0];
        if (rc != 0) {
            ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(rc);
            pid_ = 0;
        }
    }
    ~Game() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0)
            close(fd_);
    }
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // Reads lines until `stop` holds for one (true), or the output ends or the time is up
    // (false).
    bool ReadUntil(const std::function<bool(const json&)>& stop,
                   std::chrono::seconds limit = kRunLimit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            for (size_t nl = buffer_.find('\n'); nl != std::string::npos; nl = buffer_.find('\n')) {
                const std::string text = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                json line = json::parse(text, nullptr, false);
                EXPECT_TRUE(line.is_object()) << "not a JSON line: " << text;
                if (!line.is_object())
                    continue;
                lines.push_back(line);
                if (stop && stop(line))
                    return true;
            }
            if (fd_ < 0 || std::chrono::steady_clock::now() > deadline)
                return false;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0)
                continue;
            char buf[8192];
            const ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) {
                close(fd_);
                fd_ = -1;
                continue;
            }
            buffer_.append(buf, static_cast<size_t>(n));
        }
    }
    // Reads to the end and returns the exit status; -1 (and the game killed) when it does not
    // end in time.
    int Finish(std::chrono::seconds limit = kRunLimit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        ReadUntil(nullptr, limit);
        while (pid_ > 0) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                pid_ = 0;
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    // Asks the game to end, as closing its window does.
    void Terminate() {
        if (pid_ > 0)
            kill(pid_, SIGTERM);
    }
    std::string err() const { return ReadAll(errFile_); }

    std::vector<json> Events(const std::string& event) const {
        std::vector<json> out;
        for (const json& j : lines) {
            if (j.value("event", "") == event)
                out.push_back(j);
        }
        return out;
    }
    // The song clock (seconds) at each result, from the state lines.
    std::vector<double> ResultClocks() const {
        std::vector<double> out;
        for (const json& s : Events("state")) {
            if (s["state"] == "WIN" || s["state"] == "FAIL")
                out.push_back(s["songTime"].get<double>() / 1000);
        }
        return out;
    }

    std::vector<json> lines;

  private:
    pid_t pid_ = 0;
    int fd_ = -1;
    std::string buffer_;
    fs::path errFile_;
};

// The cell a menu line shows for the song, or null.
json Cell(const json& menu, const std::string& song, int diff) {
    for (const json& c : menu["cells"]) {
        if (c["song"] == song && c["diff"] == diff)
            return c;
    }
    return json();
}

class FullSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* data = std::getenv("GAME_DATA_DIR");
        dir_ = fs::path(data ? data : fs::temp_directory_path().string()) / "full-session";
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        data_ = dir_ / "data";
        empty_ = dir_ / "nobody.touches";
        std::ofstream(empty_) << "# nobody plays\n";
    }
    void TearDown() override {
        // The peer goes first: nothing is left running whatever failed.
        peer_.reset();
        engine::SetDataPath({});
        engine::PreferenceStore::Reload();
        // A failed session keeps its folder (the runs' standard error, the game's log) to look
        // at.
        if (!HasFailure())
            fs::remove_all(dir_);
    }

    // A run of the game from the menu on the session's data folder and peer. The device speaks
    // Vietnamese in UTC+7 (a zone rule that needs no zone files), so its topics are known.
    std::unique_ptr<Game> Start(int run, const std::vector<std::string>& args) {
        std::vector<std::string> all = {
            "--data-dir",      data_.string(),
            "--headless",      "--from-menu",
            "--fps",           std::to_string(kFps),
            "--telemetry-url", "http://127.0.0.1:" + std::to_string(port_) + "/publish/",
            "--wait-online",   "60"};
        all.insert(all.end(), args.begin(), args.end());
        return std::make_unique<Game>(all,
                                      std::vector<std::string>{"LC_ALL=vi_VN.UTF-8", "TZ=ICT-7"},
                                      dir_ / ("run" + std::to_string(run) + ".err"));
    }

    // What the peer printed, by type.
    std::vector<json> PeerLines(const std::string& type) const {
        std::vector<json> out;
        for (const json& line : peer_->Lines()) {
            if (line.value("type", "") == type)
                out.push_back(line);
        }
        return out;
    }
    std::vector<json> Records(const std::string& event) const {
        std::vector<json> out;
        for (const json& line : PeerLines("record")) {
            if (line.value("event", "") == event)
                out.push_back(line);
        }
        return out;
    }

    fs::path dir_, data_, empty_;
    std::unique_ptr<peers::PeerProcess> peer_;
    int port_ = 0;
};

TEST_F(FullSessionTest, APlayersSessionReachesThePeerAndTheDataFolder) {
    peer_ = std::make_unique<peers::PeerProcess>(
        peers::PeerProcess::SourceDir(GAME_SOURCE_DIR_FALLBACK),
        "tools/telemetry-peer/telemetry-peer.js",
        std::vector<std::string>{"--json", "--port", "0"});
    ASSERT_TRUE(peer_->Start()) << peer_->Error();
    auto listening = peer_->WaitForType("listening", kPeerWait);
    ASSERT_TRUE(listening) << "the development peer did not start listening";
    port_ = (*listening)["port"].get<int>();

    // Each finished attempt's result line and the song clock at it, in play order.
    std::vector<json> results;
    std::vector<double> clocks;

    // 1. A fresh install: an unlocked song won by autoplay, then the win panel's first
    // suggestion, won too; back on the menu the song's cell shows its stars.
    {
        auto game = Start(1, {"--song", "tamberlo", "--diff", "1", "--autoplay",
                              "--take-suggestion", "--frames", "10"});
        ASSERT_EQ(game->Finish(), 0) << game->err();
        const std::vector<json> won = game->Events("result");
        ASSERT_EQ(won.size(), 2u) << game->err();
        EXPECT_EQ(won[0]["song"], "tamberlo");
        EXPECT_EQ(won[0]["state"], "WIN");
        EXPECT_GE(won[0]["stars"].get<int>(), 2);
        // The song after it in the catalogue.
        EXPECT_EQ(won[1]["song"], "pixel-heart");
        EXPECT_EQ(won[1]["diff"], 1);
        EXPECT_EQ(won[1]["state"], "WIN");
        const std::vector<json> menus = game->Events("menu");
        ASSERT_GE(menus.size(), 2u);
        EXPECT_EQ(Cell(menus.front(), "tamberlo", 1)["stars"], 0) << menus.front();
        ASSERT_EQ(game->lines.back()["event"], "menu") << "back on the menu at the end";
        const json cell = Cell(game->lines.back(), "tamberlo", 1);
        ASSERT_TRUE(cell.is_object()) << game->lines.back();
        EXPECT_EQ(cell["stars"], won[0]["stars"]);
        EXPECT_EQ(cell["unlocked"], true);
        results.insert(results.end(), won.begin(), won.end());
        for (double c : game->ResultClocks())
            clocks.push_back(c);
    }

    // 2. A locked song: its cell shows the lock, the rewarded video runs its five seconds to
    // its end, then the song is played and won. Its tab shows the first run's stars.
    {
        auto game =
            Start(2, {"--song", "mango-mambo", "--diff", "1", "--autoplay", "--frames", "10"});
        ASSERT_EQ(game->Finish(), 0) << game->err();
        const std::vector<json> menus = game->Events("menu");
        ASSERT_GE(menus.size(), 2u);
        const json& pop = menus[1];
        EXPECT_EQ(pop["tab"], "POP");
        EXPECT_EQ(Cell(pop, "mango-mambo", 1)["unlocked"], false) << pop;
        EXPECT_EQ(Cell(pop, "tamberlo", 1)["stars"], results[0]["stars"]) << pop;
        EXPECT_EQ(Cell(pop, "pixel-heart", 1)["stars"], results[1]["stars"]) << pop;
        const std::vector<json> states = game->Events("state");
        ASSERT_FALSE(states.empty());
        EXPECT_GE(states.front()["frame"].get<int64_t>() - pop["frame"].get<int64_t>(), 5 * kFps);
        const std::vector<json> won = game->Events("result");
        ASSERT_EQ(won.size(), 1u);
        EXPECT_EQ(won[0]["song"], "mango-mambo");
        EXPECT_EQ(won[0]["state"], "WIN");
        EXPECT_EQ(game->lines.back()["event"], "menu");
        results.push_back(won[0]);
        for (double c : game->ResultClocks())
            clocks.push_back(c);
    }

    // 3. Another locked song whose video is closed a second in: nothing starts, and the cell
    // keeps its lock.
    {
        auto game =
            Start(3, {"--song", "gridlock", "--diff", "1", "--close-ad-early", "--frames", "10"});
        ASSERT_EQ(game->Finish(), 0) << game->err();
        EXPECT_TRUE(game->Events("state").empty()) << "no song started";
        const std::vector<json> menus = game->Events("menu");
        ASSERT_GE(menus.size(), 3u);
        EXPECT_EQ(menus.back()["tab"], "GROOVE");
        EXPECT_EQ(Cell(menus.back(), "gridlock", 1)["unlocked"], false) << menus.back();
        EXPECT_EQ(Cell(menus.back(), "gridlock", 1)["stars"], 0) << menus.back();
    }

    // 4. A song nobody plays: lost, retried through the loss panel, lost again, back to the
    // menu. A push message is dropped into the inbox while the song plays; the game stays on
    // the menu until the peer has the message's record, then is asked to end.
    {
        auto game = Start(4, {"--song", "slapjack", "--diff", "1", "--touches", empty_.string(),
                              "--retries", "1", "--frames", "10000000"});
        ASSERT_TRUE(game->ReadUntil([](const json& j) { return j["event"] == "state"; }))
            << game->err();
        // Written beside the inbox and moved in whole, as a tool drops a message.
        fs::create_directories(data_ / "push-inbox");
        std::ofstream(data_ / "message.json.part") << R"({
  "messageId": "spring-event-1",
  "notification": { "title": "New songs", "body": "Three new songs", "clickAction": "MENU" },
  "data": { "tab": "NEW" }
})";
        fs::rename(data_ / "message.json.part", data_ / "push-inbox" / "spring.json");
        int lost = 0;
        ASSERT_TRUE(game->ReadUntil([&](const json& j) {
            lost += j["event"] == "result" ? 1 : 0;
            return lost == 2 && j["event"] == "menu";
        })) << "lost twice, then back on the menu\n"
            << game->err();
        ASSERT_TRUE(peer_->WaitFor(
            [](const json& j) { return j.value("event", "") == "cs_fcm_received_log"; }, kPeerWait))
            << "the push message's record did not reach the peer";
        EXPECT_FALSE(fs::exists(data_ / "push-inbox" / "spring.json")) << "taken out of the inbox";
        game->Terminate();
        ASSERT_EQ(game->Finish(), 0) << game->err();
        const std::vector<json> losses = game->Events("result");
        ASSERT_EQ(losses.size(), 2u);
        for (const json& loss : losses) {
            EXPECT_EQ(loss["state"], "FAIL");
            EXPECT_EQ(loss["song"], "slapjack");
            EXPECT_EQ(loss["correct"], 0);
        }
        // The retry plays the song again from its start, on the same play screen.
        int playing = 0;
        for (const json& s : game->Events("state"))
            playing += s["state"] == "PLAYING" ? 1 : 0;
        EXPECT_EQ(playing, 2);
        results.insert(results.end(), losses.begin(), losses.end());
        for (double c : game->ResultClocks())
            clocks.push_back(c);
    }
    ASSERT_EQ(clocks.size(), results.size());

    // Every run has closed its connection: the peer has everything it will get.
    const auto deadline = std::chrono::steady_clock::now() + kPeerWait;
    while (PeerLines("disconnect").size() < 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_GE(PeerLines("disconnect").size(), 4u);

    // The handshakes: a connection a run (a reconnection would name the socket it replaces).
    const std::vector<json> handshakes = PeerLines("handshake");
    ASSERT_GE(handshakes.size(), 4u);
    const std::vector<json> answers = PeerLines("sent");
    ASSERT_FALSE(answers.empty());
    const int code = answers.front()["arg"]["code"].get<int>();
    std::set<std::string> connections;
    std::string version;
    for (size_t i = 0; i < handshakes.size(); ++i) {
        SCOPED_TRACE(handshakes[i].dump());
        const json& q = handshakes[i]["query"];
        version = q.value("version", "");
        EXPECT_FALSE(version.empty());
        EXPECT_EQ(q["platform"], "android");
        EXPECT_EQ(q["timezone"], "7");
        EXPECT_EQ(q["language"], "Vietnamese");
        // A fresh install has no code yet; every later run has the one the peer gave it.
        EXPECT_EQ(q["code"], i == 0 ? "-1" : std::to_string(code));
        if (q.contains("session")) {
            EXPECT_TRUE(connections.count(q["session"].get<std::string>()))
                << "a reconnection names an earlier socket";
        }
        connections.insert(handshakes[i]["id"].get<std::string>());
    }

    // One session opening a connection, with the device's identity. The push token comes after
    // the first session has opened: it is stored then, and goes out with every later opening.
    const std::string token = ReadAll(data_ / "push-token");
    ASSERT_GE(token.size(), 7u);
    std::map<std::string, int> openings;
    const std::vector<json> inits = Records("cs_init_session");
    for (size_t i = 0; i < inits.size(); ++i) {
        SCOPED_TRACE(inits[i].dump());
        ++openings[inits[i]["id"].get<std::string>()];
        const json& arg = inits[i]["arg"];
        EXPECT_EQ(arg["code"], i == 0 ? -1 : code);
        EXPECT_EQ(arg["appVersion"], version);
        EXPECT_EQ(arg["platform"], "android");
        EXPECT_EQ(arg["deviceId"], "UnSupported");
        // Stamped with the device's local wall clock: seven hours ahead of the peer's UTC.
        for (const json& answer : answers) {
            if (answer["to"] == inits[i]["id"]) {
                const int64_t ahead =
                    arg["clientTime"].get<int64_t>() - answer["arg"]["timeServer"].get<int64_t>();
                EXPECT_NEAR(static_cast<double>(ahead), 7 * 3600 * 1000.0, 60 * 1000.0);
            }
        }
        if (i == 0) {
            EXPECT_TRUE(arg["fcmToken"].is_null());
        } else {
            EXPECT_EQ(arg["fcmToken"], token.substr(0, 6) + "…") << "the peer prints it shortened";
        }
    }
    EXPECT_EQ(openings.size(), connections.size());
    for (const auto& [id, count] : openings)
        EXPECT_EQ(count, 1) << id;

    // One level record an attempt, in order: the song's catalogue number, the difficulty the
    // game always reports, the outcome, and the attempt's game time in whole seconds (the song
    // clock at the result, give or take its lead-in).
    const std::vector<int> levels = {2, 3, 4, 5, 5};
    const std::vector<json> logs = Records("cs_level_log");
    ASSERT_EQ(logs.size(), results.size());
    for (size_t i = 0; i < logs.size(); ++i) {
        SCOPED_TRACE(logs[i].dump());
        const json& arg = logs[i]["arg"];
        EXPECT_EQ(arg["level"], levels[i]);
        EXPECT_EQ(arg["difficulty"], "normal");
        EXPECT_EQ(arg["status"], results[i]["state"] == "WIN" ? "pass" : "fail");
        EXPECT_EQ(arg["where"], "");
        EXPECT_GE(arg["duration"].get<int>(), 1);
        EXPECT_LE(std::fabs(arg["duration"].get<double>() - clocks[i]), 4.0) << clocks[i];
    }

    // Each ad shown is reported, and its outcome under the same session id on the same
    // connection: the video watched to its end a success, the one closed early a failure, and
    // every interstitial (on unlocked songs' taps, after each result) a success.
    std::map<std::string, json> outcomes;
    for (const json& update : Records("cs_update_ad_log")) {
        const std::string id = update["arg"]["sessionId"].get<std::string>();
        EXPECT_FALSE(outcomes.count(id)) << "one outcome an ad: " << update;
        outcomes[id] = update;
    }
    const std::vector<json> ads = Records("cs_ad_log");
    std::set<std::string> shown;
    std::vector<json> videos;
    int interstitials = 0;
    for (const json& ad : ads) {
        SCOPED_TRACE(ad.dump());
        const std::string id = ad["arg"]["sessionId"].get<std::string>();
        EXPECT_TRUE(shown.insert(id).second) << "a new session id an ad";
        ASSERT_TRUE(outcomes.count(id)) << "the ad's outcome was not reported";
        EXPECT_EQ(outcomes[id]["id"], ad["id"]);
        if (ad["arg"]["type"] == "RewardedVideo") {
            videos.push_back(ad);
        } else {
            EXPECT_EQ(ad["arg"]["type"], "Interstitial");
            EXPECT_EQ(outcomes[id]["arg"]["status"], "Success");
            ++interstitials;
        }
    }
    EXPECT_EQ(outcomes.size(), ads.size());
    EXPECT_GE(interstitials, 5) << "one after each result at least";
    ASSERT_EQ(videos.size(), 2u);
    EXPECT_EQ(videos[0]["arg"]["level"], 4);
    EXPECT_EQ(videos[0]["arg"]["adWhere"], "menu");
    EXPECT_EQ(outcomes[videos[0]["arg"]["sessionId"].get<std::string>()]["arg"]["status"],
              "Success");
    EXPECT_EQ(videos[1]["arg"]["level"], 6);
    EXPECT_EQ(videos[1]["arg"]["adWhere"], "menu");
    EXPECT_EQ(outcomes[videos[1]["arg"]["sessionId"].get<std::string>()]["arg"]["status"], "Fail");

    // The push message, reported while the game was online.
    const std::vector<json> pushes = Records("cs_fcm_received_log");
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0]["arg"]["messageId"], "spring-event-1");
    EXPECT_EQ(pushes[0]["arg"]["buttonClicked"], "MENU");
    EXPECT_TRUE(pushes[0]["arg"]["gameRunning"].is_boolean());

    // The attribution events: each ad's opening, and the completion of each one that ran to
    // its end (the video closed early has none).
    std::map<std::string, int> events;
    std::istringstream attribution(ReadAll(data_ / "attribution.jsonl"));
    for (std::string line; std::getline(attribution, line);) {
        json event = json::parse(line, nullptr, false);
        ASSERT_TRUE(event.is_object()) << line;
        EXPECT_TRUE(event["time"].is_number()) << line;
        ++events[event.value("name", "")];
    }
    EXPECT_EQ(events["af_ad_opened_fullscreen"], interstitials);
    EXPECT_EQ(events["af_ad_complete_fullscreen"], interstitials);
    EXPECT_EQ(events["af_ad_opened_video"], 2);
    EXPECT_EQ(events["af_ad_complete_video"], 1);

    // The topics of the device's language and zone.
    EXPECT_EQ(json::parse(ReadAll(data_ / "push-topics.json"), nullptr, false),
              json::parse(R"({"topics": ["all-vi", "all-vi7"]})"));

    // The progress, as the next start reads it: the wins' stars and unlocks, the last song won
    // for the menu's music, and nothing for the video closed early or the losses.
    engine::SetDataPath(data_);
    engine::PreferenceStore::Reload();
    using engine::PreferenceStore;
    EXPECT_EQ(PreferenceStore::GetInt("tamberlo_1_star"), results[0]["stars"]);
    EXPECT_EQ(PreferenceStore::GetInt("tamberlo_1_unlock"), 1);
    EXPECT_EQ(PreferenceStore::GetInt("pixel-heart_1_star"), results[1]["stars"]);
    EXPECT_EQ(PreferenceStore::GetInt("mango-mambo_1_star"), results[2]["stars"]);
    EXPECT_EQ(PreferenceStore::GetInt("mango-mambo_1_unlock"), 1);
    EXPECT_EQ(PreferenceStore::GetString("justPlayed"), "mango-mambo");
    for (const char* key :
         {"gridlock_1_star", "gridlock_1_unlock", "slapjack_1_star", "slapjack_1_unlock"})
        EXPECT_FALSE(PreferenceStore::HasKey(key)) << key;
}

}  // namespace
