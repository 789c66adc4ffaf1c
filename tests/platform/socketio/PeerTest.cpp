// The Socket.IO client against a real socket.io 4.8 server on loopback: handshake, events both
// ways, heartbeat, reconnection and its state events, refusals, timeouts, TLS and prompt closing.
#include "SocketIoTestSupport.h"
#include "platform/log.h"

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace sio_test {
namespace {

using socketio::Manager;
using socketio::Options;

TEST(SocketIoPeer, HandshakeCarriesTheQueryInOrderOnTheEndpointPath) {
    int port = 0;
    auto peer = StartPeer({"--mode", "sio"}, port);
    ASSERT_TRUE(peer);
    Options o = FastOptions();
    // The last value is full of characters with a meaning in URLs: unescaped, the & would start
    // another parameter and the ? + % could be read as something else. The negative numbers must
    // arrive as the same text.
    o.query = {{"version", "1.4.0"},    {"platform", "android"}, {"timezone", "-3"},
               {"language", "English"}, {"code", "-1"},          {"note", "a b&c=d/é?+%"}};
    Manager manager(Url(port), o);
    Recorder rec;
    rec.Listen(manager.DefaultSocket(), kStateEvents);
    manager.Open();
    ASSERT_TRUE(PumpUntilConnected(manager));

    auto conn = peer->WaitForType("connection", kWait);
    ASSERT_TRUE(conn);
    const Json& q = (*conn)["query"];
    // Compares the values after the server has decoded them, so this proves the escaping but says
    // nothing of the order.
    for (const auto& [key, value] : o.query)
        EXPECT_EQ(q.value(key, "<missing>"), value) << key;
    EXPECT_EQ(q.value("EIO", ""), "4");
    EXPECT_EQ(q.value("transport", ""), "websocket");
    // The order shows only in the raw URL. The prefix stops at "note=" so that the test doesn't
    // depend on how that value is escaped.
    EXPECT_EQ(
        (*conn)["url"].get<std::string>().rfind(
            "/publish/?version=1.4.0&platform=android&timezone=-3&language=English&code=-1&note=",
            0),
        0u)
        << (*conn)["url"];
    EXPECT_EQ(manager.DefaultSocket().Id(), (*conn)["id"].get<std::string>());
    // With no auth option set, the server sees an empty object rather than null.
    EXPECT_EQ((*conn)["auth"], Json::object());
    // A clean connect raises a single state event, with no "reconnect" or "error" beside it.
    EXPECT_EQ(rec.Names(), std::vector<std::string>{"connect"});
}

TEST(SocketIoPeer, TheAuthObjectRidesOnTheNamespaceConnect) {
    int port = 0;
    auto peer = StartPeer({"--mode", "sio"}, port);
    ASSERT_TRUE(peer);
    Options o = FastOptions();
    // The option is JSON text, with stray spaces on purpose; the server's view is compared as
    // parsed JSON, where spacing doesn't count.
    o.auth = R"( {"token": "t-1", "n": 2} )";
    Manager manager(Url(port), o);
    manager.Open();
    ASSERT_TRUE(PumpUntilConnected(manager));
    auto conn = peer->WaitForType("connection", kWait);
    ASSERT_TRUE(conn);
    EXPECT_EQ((*conn)["auth"], Json::parse(R"({"token":"t-1","n":2})"));
}

TEST(SocketIoPeer, EmittedEventsArriveAsTheSameJson) {
    int port = 0;
    auto peer = StartPeer({"--mode", "sio"}, port);
    ASSERT_TRUE(peer);
    Manager manager(Url(port), FastOptions());
    manager.Open();
    ASSERT_TRUE(PumpUntilConnected(manager));

    // Chosen for what could change on the way: an array that must stay one argument, escapes and
    // multi-byte text, -(2^53 - 1) as the lowest integer JavaScript counts as safe, a fraction
    // without an exact binary form, and an explicit null.
    const std::vector<Json> payloads = {
        Json::parse(
            R"({"deviceId":"abc","level":3,"score":12345.5,"tags":["a","b"],"nested":{"x":null,"ok":true}})"),
        Json::parse(R"([1,-2,3.25,"four",false,null,{}])"),
        Json("quotes \" backslash \\ newline \n unicode é 日本 😀"),
        Json(-9007199254740991LL),
        Json(0.1),
        Json(true),
        Json(nullptr),
    };
    for (const auto& p : payloads)
        manager.DefaultSocket().Emit("cs_level_log", p);
    manager.DefaultSocket().Emit("cs_ping");

    for (std::size_t i = 0; i < payloads.size(); ++i) {
        auto ev = peer->WaitFor(
            [&, n = std::size_t{0}](const Json& j) mutable {
                // Picks the event with index i: for i = 2 the first two matches leave n at 1 and
                // 2, and the third returns true. The counter stands last so that other lines don't
                // advance it, and it starts at 0 for each payload because the scan starts at the
                // first line again.
                return j.value("type", "") == "event" && j["name"] == "cs_level_log" && n++ == i;
            },
            kWait);
        ASSERT_TRUE(ev) << i;
        // Would fail for the array payload if its elements were spread over several arguments.
        ASSERT_EQ((*ev)["args"].size(), 1u);
        EXPECT_EQ((*ev)["args"][0], payloads[i]) << i;
    }
    auto bare =
        peer->WaitFor([](const Json& j) { return j.value("name", "") == "cs_ping"; }, kWait);
    ASSERT_TRUE(bare);
    // An emit without a payload sends no argument at all, unlike the explicit null above.
    EXPECT_TRUE((*bare)["args"].empty());
}

TEST(SocketIoPeer, ServerEventsReachHandlersOnlyThroughPollOnTheFrameLoopThread) {
    int port = 0;
    auto peer = StartPeer({"--mode", "sio"}, port);
    ASSERT_TRUE(peer);
    Manager manager(Url(port), FastOptions());
    Recorder rec;
    rec.Listen(manager.DefaultSocket(), {"sc_config"});
    manager.Open();
    ASSERT_TRUE(PumpUntilConnected(manager));

    // The JSON library reads a braced list as an object when its elements are all pairs starting
    // with a string. So the inner list becomes {"interval":30}, and the outer one, holding
    // "second", stays an array of two arguments.
    peer->Send({{"cmd", "emit"}, {"event", "sc_config"}, {"args", {{{"interval", 30}}, "second"}}});
    ASSERT_TRUE(peer->WaitForType("emitted", kWait));
    // The event is queued; without a Poll no handler may run.
    ASSERT_TRUE(manager.WaitForCallbacks(kWait));
    // Gives a handler wrongly run from another thread the time to show itself.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(rec.packets.size(), 0u);

    ASSERT_TRUE(PumpUntil(manager, [&] { return rec.Count("sc_config") == 1; }));
    EXPECT_EQ(rec.packets[0], Json::parse(R"(["sc_config",{"interval":30},"second"])"));
    // The handler ran on the thread that pumps the manager, which is this one.
    EXPECT_EQ(rec.threads[0], std::this_thread::get_id());
}

TEST(SocketIoPeer, HandlersMayThrowOrRemoveThemselvesWithoutStoppingTheFrameLoop) {
    int port = 0;
    auto peer = StartPeer({"--mode", "sio"}, port);
    ASSERT_TRUE(peer);
    engine::LogCapture log;
    Manager manager(Url(port), FastOptions());
    auto& socket = manager.DefaultSocket();
    int thrower = 0;
    int once = 0;
    int steady = 0;
    // Registered first, so its exception would keep the second handler from running on the first
    // tick if it weren't caught per handler.
    socket.On("sc_tick", [&](const Json&) {
        ++thrower;
        throw std::runtime_error("broken handler");
    });
    socket.On("sc_tick", [&](const Json&) {
        ++once;
        // Removes the handlers of this event by name, the throwing one included, while the event
        // is still being delivered.
        socket.Off("sc_tick");
        // The new handler counts from the next tick on, not for the one being delivered.
        socket.On("sc_tick", [&](const Json&) { ++steady; });
    });
    manager.Open();
    ASSERT_TRUE(PumpUntil(manager, [&] { return socket.Connected(); }));
    peer->Send({{"cmd", "emit"}, {"event", "sc_tick"}, {"count", 3}});
    // Of the three ticks the first runs the thrower and the swapping handler, and the other two
    // reach the new one: thrower 1, once 1, steady 2.
    ASSERT_TRUE(PumpUntil(manager, [&] { return steady == 2; }));
    EXPECT_EQ(thrower, 1);
    EXPECT_EQ(once, 1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "broken handler"));
    EXPECT_TRUE(socket.Connected());
}

TEST(SocketIoPeer, AFloodOfServerEventsIsCappedWhileTheFrameLoopDoesNotPoll) {
    int port = 0;
    auto peer = StartPeer({"--mode", "sio"}, port);
    ASSERT_TRUE(peer);
    engine::LogCapture log;
    Options o = FastOptions();
    // Far below the 50 events sent, so the queue must overflow.
    o.maxQueuedEvents = 10;
    Manager manager(Url(port), o);
    Recorder rec;
    rec.Listen(manager.DefaultSocket(), {"sc_flood"});
    manager.Open();
    ASSERT_TRUE(PumpUntilConnected(manager));
    peer->Send({{"cmd", "emit"}, {"event", "sc_flood"}, {"count", 50}, {"args", {"x"}}});
    auto deadline = std::chrono::steady_clock::now() + kWait;
    // Watches the log without polling, because a Poll would empty the queue and the cap might not
    // be reached.
    while (!log.Contains(engine::LogLevel::Warning, "dropping new ones") &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(log.Contains(engine::LogLevel::Warning, "dropping new ones"));
    manager.Poll();
    // A single Poll hands over exactly what the full queue held.
    EXPECT_EQ(rec.Count("sc_flood"), 10u);
    PumpFor(manager, 300ms);
    // Events still on their way may be queued once there is room again, so the total isn't fixed;
    // it stays below 50 because dropped events are not delivered later.
    EXPECT_LT(rec.Count("sc_flood"), 50u);
    EXPECT_TRUE(manager.DefaultSocket().Connected());
}

struct SendLimitCase {
    const char* name;
    std::size_t clientLimit;
    // Text, because it is passed on as a command-line argument of the peer.
    const char* serverMaxPayload;
};

void PrintTo(const SendLimitCase& c, std::ostream* os) {
    *os << c.name;
}

class SocketIoSendLimit : public ::testing::TestWithParam<SendLimitCase> {};

// An event over our limit or over the server's maxPayload would make the server close the
// connection (1009): it is logged and dropped instead, and the connection goes on.
TEST_P(SocketIoSendLimit, OversizedEventsAreDroppedAndTheConnectionGoesOn) {
    int port = 0;
    auto peer = StartPeer({"--mode", "sio", "--max-payload", GetParam().serverMaxPayload}, port);
    ASSERT_TRUE(peer);
    engine::LogCapture log;
    Options o = FastOptions();
    o.maxMessageSize = GetParam().clientLimit;
    Manager manager(Url(port), o);
    Recorder rec;
    rec.Listen(manager.DefaultSocket(), kStateEvents);
    manager.Open();
    ASSERT_TRUE(PumpUntilConnected(manager));
    // 2000 characters are over the 1000 that one side allows in both cases, while the other side's
    // 1000000 would let them through.
    manager.DefaultSocket().Emit("cs_big", std::string(2000, 'x'));
    manager.DefaultSocket().Emit("cs_small", "ok");
    auto small =
        peer->WaitFor([](const Json& j) { return j.value("name", "") == "cs_small"; }, kWait);
    // Events keep their order, so once the small one has arrived the big one would already be
    // among the lines. No extra wait is needed to prove that it is missing.
    ASSERT_TRUE(small);
    for (const auto& line : peer->Lines())
        EXPECT_NE(line.value("name", ""), "cs_big");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "over the limit of"));
    manager.Poll();
    // No "disconnect" was recorded, so the server didn't close the connection over the big event.
    EXPECT_EQ(rec.Names(), std::vector<std::string>{"connect"});
}

INSTANTIATE_TEST_SUITE_P(Limits, SocketIoSendLimit,
                         ::testing::Values(SendLimitCase{"OurLimit", 1000, "1000000"},
                                           SendLimitCase{"ServersMaxPayload", 1000000, "1000"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(SocketIoPeer, EventsEmittedWhileDisconnectedWaitForTheConnectionOldestDroppedFirst) {
    int port = 0;
    auto peer = StartPeer({"--mode", "sio"}, port);
    ASSERT_TRUE(peer);
    engine::LogCapture log;
    Options o = FastOptions();
    // Five emits into room for three: 0 and 1 are pushed out, and 2, 3 and 4 remain.
    o.maxBufferedEmits = 3;
    Manager manager(Url(port), o);
    for (int i = 0; i < 5; ++i)
        manager.DefaultSocket().Emit("cs_queued", i);
    // Reserved names would make the server close the connection: refused here.
    manager.DefaultSocket().Emit("disconnect", 1);
    // The refusal is logged before Open, so it comes from the emit itself and needs no connection.
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "reserved event name"));
    manager.Open();
    ASSERT_TRUE(PumpUntilConnected(manager));
    // Emitted after the buffered events, so its arrival means that those have arrived too and the
    // list below is complete.
    manager.DefaultSocket().Emit("cs_marker");
    ASSERT_TRUE(
        peer->WaitFor([](const Json& j) { return j.value("name", "") == "cs_marker"; }, kWait));
    std::vector<int> arrived;
    for (const auto& line : peer->Lines()) {
        if (line.value("name", "") == "cs_queued")
            arrived.push_back(line["args"][0].get<int>());
    }
    EXPECT_EQ(arrived, (std::vector<int>{2, 3, 4}));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "dropping the oldest"));
    EXPECT_TRUE(manager.DefaultSocket().Connected());
}

TEST(SocketIoPeer, AnUnusableUrlIsReportedOnOpen) {
    engine::LogCapture log;
    Manager manager("ws://bad host/publish/", FastOptions());
    Recorder rec;
    rec.Listen(manager.DefaultSocket(), kStateEvents);
    // The URL is judged in the constructor, which logs the problem; the "error" event has to wait
    // for Open and the pumping after it.
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "unusable server URL"));
    manager.Open();
    ASSERT_TRUE(PumpUntil(manager, [&] { return rec.Count("error") == 1; }));
    EXPECT_NE((*rec.Last("error"))[1]["message"].get<std::string>().find("invalid host"),
              std::string::npos);
    // EIO belongs to the protocol, so the call is refused with a log line and the parameter list
    // stays empty.
    manager.SetQueryParameter("EIO", "3");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "reserved"));
    EXPECT_TRUE(manager.QueryParameters().empty());
}

TEST(SocketIoPeer, ServerPingsAreAnsweredWhileTheFrameLoopStalls) {
    int port = 0;
    auto peer =
        StartPeer({"--mode", "sio", "--ping-interval", "150", "--ping-timeout", "2000"}, port);
    ASSERT_TRUE(peer);
    Manager manager(Url(port), FastOptions());
    Recorder rec;
    rec.Listen(manager.DefaultSocket(), kStateEvents);
    manager.Open();
    ASSERT_TRUE(PumpUntilConnected(manager));
    std::string id = manager.DefaultSocket().Id();

    // No Poll while the server pings: the answers come from the I/O thread.
    std::size_t from = 0;
    for (int i = 0; i < 4; ++i) {
        auto pong = peer->WaitForType("pong", kWait, from);
        ASSERT_TRUE(pong) << "pong " << i;
        // Each round must find a new pong, not the one already counted.
        from = peer->LineCount();
    }
    manager.Poll();
    EXPECT_TRUE(manager.DefaultSocket().Connected());
    // A new id would mean that the connection had dropped and come back unnoticed.
    EXPECT_EQ(manager.DefaultSocket().Id(), id);
    EXPECT_EQ(rec.Names(), std::vector<std::string>{"connect"});
    // A timeout of 0 looks only at the lines already reported.
    EXPECT_FALSE(peer->WaitForType("disconnect", 0ms));
}

TEST(SocketIoPeer, ReconnectsAfterThePeerRestartsWithStateEventsInOrderAndTheNewQuery) {
    int port = 0;
    auto peer = StartPeer({"--mode", "sio"}, port);
    ASSERT_TRUE(peer);
    Options o = FastOptions();
    o.reconnectionDelay = 100ms;
    o.reconnectionDelayMax = 400ms;
    o.query = {{"version", "1"}};
    Manager manager(Url(port), o);
    Recorder rec;
    rec.Listen(manager.DefaultSocket(), kStateEvents);
    // As the telemetry does: every later handshake carries the id of the socket that connected.
    manager.DefaultSocket().On("connect", [&](const Json&) {
        manager.SetQueryParameter("session", manager.DefaultSocket().Id());
    });
    manager.Open();
    ASSERT_TRUE(PumpUntilConnected(manager));
    std::string firstId = manager.DefaultSocket().Id();

    // Kills the process outright, without an orderly goodbye, which is why two disconnect reasons
    // are accepted below.
    peer->Stop();
    // Two attempts without a server leave at least one failed attempt in the record for the order
    // check below.
    ASSERT_TRUE(PumpUntil(manager, [&] { return rec.Count("reconnect_attempt") >= 2; }));
    EXPECT_FALSE(manager.DefaultSocket().Connected());

    // The manager keeps its URL, so the new peer must listen on the old port.
    peer = StartPeer({"--mode", "sio", "--port", std::to_string(port)}, port);
    ASSERT_TRUE(peer);
    auto restarted = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntilConnected(manager));
    // The next attempt starts within the largest backoff delay; the slack is for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - restarted, o.reconnectionDelayMax + 10s);

    auto conn = peer->WaitForType("connection", kWait);
    ASSERT_TRUE(conn);
    // Equal to the first id, so the query is taken afresh for a new attempt and not from the one
    // built for the first connection.
    EXPECT_EQ((*conn)["query"].value("session", ""), firstId);
    EXPECT_EQ((*conn)["query"].value("version", ""), "1");
    EXPECT_EQ(manager.DefaultSocket().Id(), (*conn)["id"].get<std::string>());

    // connect, disconnect, then per failed attempt: reconnecting n, reconnect_attempt n, error;
    // then reconnecting k, reconnect_attempt k, reconnect k, connect.
    const auto& p = rec.packets;
    // Keeps the fixed indexes below within the vector.
    ASSERT_GE(p.size(), 7u);
    EXPECT_EQ(p[0][0], "connect");
    EXPECT_EQ(p[1][0], "disconnect");
    EXPECT_TRUE(p[1][1] == "transport close" || p[1][1] == "transport error") << p[1];
    std::size_t i = 2;
    int attempt = 1;
    // Walks the failed attempts three packets at a time and stops where the third one isn't
    // "error". With a single failure i goes from 2 to 5 and attempt from 1 to 2.
    for (; i + 2 < p.size() && p[i + 2][0] == "error"; i += 3, ++attempt) {
        EXPECT_EQ(p[i], Json::array({"reconnecting", attempt}));
        EXPECT_EQ(p[i + 1], Json::array({"reconnect_attempt", attempt}));
    }
    // The successful attempt must be the end of the record: exactly its four packets are left, so
    // 9 in total after one failure.
    ASSERT_EQ(p.size(), i + 4) << Json(p).dump();
    EXPECT_EQ(p[i], Json::array({"reconnecting", attempt}));
    EXPECT_EQ(p[i + 1], Json::array({"reconnect_attempt", attempt}));
    EXPECT_EQ(p[i + 2], Json::array({"reconnect", attempt}));
    EXPECT_EQ(p[i + 3][0], "connect");
    // The numbering goes on across attempts, and at least one of them failed before the restart.
    EXPECT_GE(attempt, 2);
}

TEST(SocketIoPeer, ServerDisconnectStopsReconnection) {
    int port = 0;
    auto peer = StartPeer({"--mode", "sio"}, port);
    ASSERT_TRUE(peer);
    Manager manager(Url(port), FastOptions());
    Recorder rec;
    rec.Listen(manager.DefaultSocket(), kStateEvents);
    manager.Open();
    ASSERT_TRUE(PumpUntilConnected(manager));

    peer->Send({{"cmd", "disconnect"}});
    ASSERT_TRUE(PumpUntil(manager, [&] { return rec.Count("disconnect") == 1; }));
    EXPECT_EQ(*rec.Last("disconnect"), Json::array({"disconnect", "io server disconnect"}));
    // Several backoff delays long.
    PumpFor(manager, 1500ms);
    // The server ended the session on purpose, so the client treats it as final, unlike a lost
    // connection.
    EXPECT_EQ(rec.Count("reconnect_attempt"), 0u);
    EXPECT_FALSE(manager.DefaultSocket().Connected());
    std::size_t connections = 0;
    // Adds 1 for each matching line, as the comparison converts to 0 or 1. This is the server's
    // own view that nobody came back.
    for (const auto& l : peer->Lines())
        connections += l.value("type", "") == "connection";
    EXPECT_EQ(connections, 1u);

    // Open() after that connects again.
    manager.Open();
    ASSERT_TRUE(PumpUntilConnected(manager));
}

TEST(SocketIoPeer, ConnectErrorIsReportedAndNotRetried) {
    int port = 0;
    auto peer = StartPeer({"--mode", "sio"}, port);
    ASSERT_TRUE(peer);
    peer->Send({{"cmd", "refuse"}, {"message", "banned"}, {"data", {{"code", 7}}}});
    // Without this wait the client could connect before the peer has started to refuse.
    ASSERT_TRUE(peer->WaitForType("refusing", kWait));
    Manager manager(Url(port), FastOptions());
    Recorder rec;
    rec.Listen(manager.DefaultSocket(), kStateEvents);
    manager.Open();
    ASSERT_TRUE(PumpUntil(manager, [&] { return rec.Count("error") == 1; }));
    EXPECT_EQ((*rec.Last("error"))[1]["message"], "banned");
    EXPECT_EQ((*rec.Last("error"))[1]["data"]["code"], 7);
    PumpFor(manager, 1500ms);
    // The complete list, so neither a "connect" nor a retry happened during the pumping.
    EXPECT_EQ(rec.Names(), std::vector<std::string>{"error"});
    EXPECT_FALSE(manager.DefaultSocket().Connected());
}

TEST(SocketIoPeer, RefusedHandshakeReportsTheHttpStatus) {
    int port = 0;
    auto peer = StartPeer({"--mode", "sio", "--refuse-handshake"}, port);
    ASSERT_TRUE(peer);
    Options o = FastOptions();
    // One attempt gives exactly one error to count.
    o.reconnection = false;
    engine::LogCapture log;
    Manager manager(Url(port), o);
    Recorder rec;
    rec.Listen(manager.DefaultSocket(), kStateEvents);
    manager.Open();
    ASSERT_TRUE(PumpUntil(manager, [&] { return rec.Count("error") == 1; }));
    std::string message = (*rec.Last("error"))[1]["message"];
    // engine.io refuses an upgrade with 400 and the reason as the body.
    EXPECT_NE(message.find("HTTP 400 refused by the test"), std::string::npos) << message;
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "HTTP 400"));
}

TEST(SocketIoPeer, SilentServerMakesEachAttemptTimeOutUntilAttemptsRunOut) {
    int port = 0;
    auto peer = StartPeer({"--mode", "silent"}, port);
    ASSERT_TRUE(peer);
    Options o = FastOptions();
    o.timeout = 400ms;
    // Counts retries and not the first try, so there are three timeouts in total.
    o.reconnectionAttempts = 2;
    Manager manager(Url(port), o);
    Recorder rec;
    rec.Listen(manager.DefaultSocket(), kStateEvents);
    manager.Open();
    ASSERT_TRUE(PumpUntil(manager, [&] { return rec.Count("reconnect_failed") == 1; }));
    // The last error is followed by "reconnect_failed" in place of another retry. Both retries
    // announce themselves with "reconnecting" before "reconnect_attempt".
    std::vector<std::string> expected = {"error", "reconnecting",    "reconnect_attempt",
                                         "error", "reconnecting",    "reconnect_attempt",
                                         "error", "reconnect_failed"};
    EXPECT_EQ(rec.Names(), expected);
    for (const auto& packet : rec.packets) {
        if (packet[0] == "error") {
            EXPECT_EQ(packet[1]["message"], "timeout");
        }
    }
    // Index 4 is the second "reconnecting", after error, reconnecting, reconnect_attempt and
    // error; its argument shows that the attempts are numbered from 1.
    EXPECT_EQ(rec.packets[4], Json::array({"reconnecting", 2}));
    // Longer than the 400 ms timeout, to give a further attempt the time to show.
    PumpFor(manager, 500ms);
    EXPECT_EQ(rec.packets.size(), expected.size());
    // Returns true on the third connection: the server saw the first try and both retries. The
    // type is tested first so that other lines don't count.
    EXPECT_TRUE(peer->WaitFor(
        [n = 0](const Json& j) mutable { return j.value("type", "") == "connection" && ++n == 3; },
        kWait));
}

// Each state holds a pending operation or timer of a minute; closing must not wait for it.
struct CloseCase {
    const char* name;
    const char* peerMode;  // nullptr: nothing listens
    // "wss" towards a silent peer holds the client in the TLS handshake, "ws" in the WebSocket
    // one.
    const char* scheme;
};

void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << c.name;
}

class SocketIoClose : public ::testing::TestWithParam<CloseCase> {};

TEST_P(SocketIoClose, DestroyReturnsPromptly) {
    const CloseCase& c = GetParam();
    // Stays in use when no peer is started, so that the connection is refused; otherwise StartPeer
    // puts the peer's port here.
    int port = UnusedPort();
    std::unique_ptr<peers::PeerProcess> peer;
    if (c.peerMode != nullptr) {
        peer = StartPeer({"--mode", c.peerMode}, port);
        ASSERT_TRUE(peer);
    }
    Options o;
    // These three are far above the 10 seconds allowed below, so a destructor that waits for one
    // of them fails the test.
    o.timeout = 60s;
    o.reconnectionDelay = 60s;
    o.reconnectionDelayMax = 60s;
    // Held by pointer so that the destruction can be timed on its own.
    auto manager = std::make_unique<Manager>(Url(port, c.scheme), o);
    Recorder rec;
    rec.Listen(manager->DefaultSocket(), kStateEvents);
    manager->Open();
    if (c.peerMode == nullptr) {
        // Refused at once, so the manager now waits out its backoff.
        ASSERT_TRUE(PumpUntil(*manager, [&] { return rec.Count("error") == 1; }));
    } else if (std::string(c.peerMode) == "silent") {
        ASSERT_TRUE(peer->WaitForType("connection", kWait));
        // The TCP connection exists now; the pause lets the client get on to waiting for the
        // handshake answer.
        std::this_thread::sleep_for(100ms);
    } else {
        ASSERT_TRUE(PumpUntilConnected(*manager));
        // Leaves an event and the closing itself in progress when the manager is destroyed.
        manager->DefaultSocket().Emit("last_words", "bye");
        manager->Close();
    }
    auto start = std::chrono::steady_clock::now();
    manager.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << c.name;
}

INSTANTIATE_TEST_SUITE_P(States, SocketIoClose,
                         ::testing::Values(CloseCase{"WaitingForTheWebSocketHandshake", "silent",
                                                     "ws"},
                                           CloseCase{"InTheTlsHandshake", "silent", "wss"},
                                           CloseCase{"WaitingOutTheBackoff", nullptr, "ws"},
                                           CloseCase{"ClosingAConnectedSocket", "sio", "ws"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(SocketIoPeer, CloseSendsQueuedEventsThenDisconnectsWithoutReconnecting) {
    int port = 0;
    auto peer = StartPeer({"--mode", "sio"}, port);
    ASSERT_TRUE(peer);
    Manager manager(Url(port), FastOptions());
    Recorder rec;
    rec.Listen(manager.DefaultSocket(), kStateEvents);
    manager.Open();
    ASSERT_TRUE(PumpUntilConnected(manager));
    manager.DefaultSocket().Emit("last_words", "bye");
    // Called right after the emit, while the event may still be queued; the checks below show that
    // the event goes out before the goodbye.
    manager.Close();
    ASSERT_TRUE(PumpUntil(manager, [&] { return rec.Count("disconnect") == 1; }));
    // The reason names the client as the one who ended it, which also rules out a reconnect.
    EXPECT_EQ(*rec.Last("disconnect"), Json::array({"disconnect", "io client disconnect"}));
    auto ev =
        peer->WaitFor([](const Json& j) { return j.value("name", "") == "last_words"; }, kWait);
    ASSERT_TRUE(ev);
    auto gone = peer->WaitForType("disconnect", kWait);
    ASSERT_TRUE(gone);
    // The server reports this reason when it got a disconnect packet, so the client said goodbye
    // instead of just dropping the connection.
    EXPECT_EQ((*gone)["reason"], "client namespace disconnect");
    PumpFor(manager, 500ms);
    EXPECT_EQ(rec.Count("reconnect_attempt"), 0u);
}

// A quitting app hands a burst to the socket and closes at once: everything it emitted reaches
// the server before the connection ends, within the wait it allows; without a connection there
// is nothing to wait for.
TEST(SocketIoPeer, CloseAndWaitDeliversEveryEmitBeforeReturning) {
    int port = 0;
    auto peer = StartPeer({"--mode", "sio"}, port);
    ASSERT_TRUE(peer);
    auto manager = std::make_unique<Manager>(Url(port), FastOptions());
    manager->Open();
    ASSERT_TRUE(PumpUntilConnected(*manager));
    // With 200 characters of padding each, this makes over 100 kB to send before closing.
    constexpr int kBurst = 500;
    for (int i = 0; i < kBurst; ++i)
        manager->DefaultSocket().Emit("burst", Json{{"i", i}, {"pad", std::string(200, 'p')}});
    // True means that the sending was finished within the time allowed.
    EXPECT_TRUE(manager->CloseAndWait(10s));
    manager.reset();  // the process would end here
    // Waits for index 499, the last one emitted. As the order is kept, the count below can be
    // taken at once and a lower number means lost events.
    auto last = peer->WaitFor(
        [](const Json& j) {
            return j.value("name", "") == "burst" && j["args"][0]["i"] == kBurst - 1;
        },
        kWait);
    ASSERT_TRUE(last);
    size_t received = 0;
    for (const auto& line : peer->Lines())
        received += line.value("name", "") == "burst" ? 1 : 0;
    EXPECT_EQ(received, static_cast<size_t>(kBurst));

    Manager unreachable(Url(UnusedPort()), FastOptions());
    unreachable.Open();
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(unreachable.CloseAndWait(10s));
    // Half of the time allowed, so a call that sat out its full wait would be noticed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// ---- TLS with a CA made for the test ----

class SocketIoTls : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* data = std::getenv("GAME_DATA_DIR");
        // The process id keeps test programs running at the same time out of each other's folder.
        dir_ = std::filesystem::path(data != nullptr ? data : "/tmp") /
               ("socketio-tls-" + std::to_string(getpid()));
        // A folder left by an earlier run with the same process id would mix old keys with new
        // ones.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before openssl reads it. Its only name is localhost, which the host name
        // mismatch case relies on.
        std::ofstream(dir_ / "server.ext") << "subjectAltName=DNS:localhost\n"
                                              "basicConstraints=CA:FALSE\n"
                                              "extendedKeyUsage=serverAuth\n";
        std::string d = dir_.string();
        // Makes a CA, then a server key with a signing request, then the certificate signed by
        // that CA. The && chain stops at the first failure and passes its status on. The keys are
        // left unencrypted so that the peer can load them without a passphrase.
        std::string script =
            "cd '" + d +
            "' && "
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
            "-keyout ca.key -out ca.pem -days 2 -subj '/CN=Rhythm Test CA' "
            "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign "
            ">openssl.log 2>&1 && "
            "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "
            "server.key "
            "-out server.csr -subj '/CN=localhost' >>openssl.log 2>&1 && "
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
            "-out server.pem -days 2 -extfile server.ext >>openssl.log 2>&1";
        ASSERT_EQ(std::system(script.c_str()), 0) << "openssl failed; see " << d << "/openssl.log";
        peer_ = StartPeer(
            {"--mode", "sio", "--tls-key", d + "/server.key", "--tls-cert", d + "/server.pem"},
            port_);
        ASSERT_TRUE(peer_);
    }
    void TearDown() override {
        // Ends the peer before its key files go. The pointer may be empty here, as TearDown also
        // runs after a failed SetUp.
        peer_.reset();
        // With an error code the removal reports a failure without throwing, so leftovers don't
        // fail the test.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::filesystem::path dir_;
    std::unique_ptr<peers::PeerProcess> peer_;
    int port_ = 0;
};

TEST_F(SocketIoTls, ConnectsWhenTheCaFileIsSet) {
    Options o = FastOptions();
    // The system's own store doesn't know the CA made in SetUp, so the client has to be told of
    // it.
    o.caFile = (dir_ / "ca.pem").string();
    o.query = {{"platform", "android"}};
    // The host must be the name in the certificate; the numeric loopback address would not match.
    Manager manager(Url(port_, "wss", "localhost"), o);
    manager.Open();
    ASSERT_TRUE(PumpUntilConnected(manager));
    manager.DefaultSocket().Emit("cs_init_session", {{"deviceId", "x"}});
    auto ev = peer_->WaitFor([](const Json& j) { return j.value("name", "") == "cs_init_session"; },
                             kWait);
    ASSERT_TRUE(ev);
    EXPECT_EQ((*ev)["args"][0]["deviceId"], "x");
    // The client named the server it expected (SNI).
    auto tls = peer_->WaitForType("tls", kWait);
    ASSERT_TRUE(tls);
    EXPECT_EQ((*tls)["servername"], "localhost");
}

struct TlsRefusal {
    const char* name;
    // False leaves the client with its default trust, to which the test CA is unknown.
    bool withCa;
    const char* host;
};

void PrintTo(const TlsRefusal& c, std::ostream* os) {
    *os << c.name;
}

// Adds the parameter through WithParamInterface, since TestWithParam would bring in a second
// ::testing::Test base beside the one from SocketIoTls.
class SocketIoTlsRefused : public SocketIoTls, public ::testing::WithParamInterface<TlsRefusal> {};

TEST_P(SocketIoTlsRefused, IsRefusedWithoutATrustedMatchingCertificate) {
    Options o = FastOptions();
    o.reconnection = false;
    if (GetParam().withCa)
        o.caFile = (dir_ / "ca.pem").string();
    Manager manager(Url(port_, "wss", GetParam().host), o);
    Recorder rec;
    rec.Listen(manager.DefaultSocket(), kStateEvents);
    manager.Open();
    ASSERT_TRUE(PumpUntil(manager, [&] { return rec.Count("error") == 1; }));
    std::string message = (*rec.Last("error"))[1]["message"];
    // The text ties the failure to TLS; a refused connection or a timeout would also raise one
    // "error".
    EXPECT_NE(message.find("TLS handshake failed"), std::string::npos) << message;
    EXPECT_EQ(rec.Count("connect"), 0u);
    // The refusal came before the WebSocket handshake, so the server has no socket to report.
    EXPECT_FALSE(peer_->WaitForType("connection", 0ms));
}

// Each row breaks one condition and keeps the other: the right name with an unknown CA, then a
// known CA with a name that isn't in the certificate.
INSTANTIATE_TEST_SUITE_P(Cases, SocketIoTlsRefused,
                         ::testing::Values(TlsRefusal{"UntrustedChain", false, "localhost"},
                                           TlsRefusal{"HostNameMismatch", true, "127.0.0.1"}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace sio_test
