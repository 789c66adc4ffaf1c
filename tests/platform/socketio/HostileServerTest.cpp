// The Socket.IO client against a scripted bare WebSocket server that sends broken, hostile or
// unusual frames: every case is logged, the connection closes or goes on cleanly, and the frame
// loop keeps running.
#include "SocketIoTestSupport.h"
#include "platform/log.h"

namespace sio_test {
namespace {

using socketio::Manager;
using socketio::Options;

// Pings every 25000 ms with a 20000 ms grace let an Engine.IO v4 client sit through 45 seconds of
// silence, so the heartbeat stays out of the way unless a case passes its own open packet.
const std::string kOpen =
    R"(0{"sid":"eio1","upgrades":[],"pingInterval":25000,"pingTimeout":20000,"maxPayload":1000000})";
// The leading "4" marks an Engine.IO message and the "0" after it a Socket.IO CONNECT. The
// client's own CONNECT starts with the same two digits.
const std::string kConnected = R"(40{"sid":"sock1"})";

struct Step {
    // Send uses text as the payload to send, while ExpectFrame uses it as the prefix a client
    // frame must start with; the other operations ignore it.
    enum Op { Send, Binary, ExpectFrame, Close, Terminate } op;
    std::string text;
    int repeat = 0;
};

Step Send(std::string text, int repeat = 0) {
    return {Step::Send, std::move(text), repeat};
}
Step Expect(std::string prefix) {
    return {Step::ExpectFrame, std::move(prefix)};
}
Step BinaryFrame() {
    return {Step::Binary, ""};
}
Step Terminate() {
    return {Step::Terminate, ""};
}

// The usual start: open packet, the client's CONNECT, our answer.
std::vector<Step> Handshake(std::vector<Step> then, const std::string& open = kOpen) {
    // The wait for "40" holds back our answer until the client has asked to connect. With an empty
    // list of further steps the script ends right after the handshake, as ServerStopsPinging
    // needs.
    std::vector<Step> steps = {Send(open), Expect("40"), Send(kConnected)};
    steps.insert(steps.end(), then.begin(), then.end());
    return steps;
}

// The expectations are checked independently, and a nullptr skips its check. A case with errorText
// must leave connects false, because the error check also requires that no "connect" was recorded.
struct HostileCase {
    const char* name;
    std::vector<Step> steps;
    bool connects;                 // the socket connects before the trouble
    const char* disconnectReason;  // the reason the socket disconnects with, or nullptr
    const char* errorText;         // text in an "error" callback, or nullptr
    const char* logText;           // text in a warning or error log line, or nullptr
    const char* deliveredEvent;    // a later event that must arrive, or nullptr
    // Matches the maxPayload in kOpen. OversizedFrame lowers it to 65536 so that its send with a
    // repeat of 70000 goes over the limit.
    std::size_t maxMessageSize = 1'000'000;
};

// GoogleTest finds this through argument-dependent lookup and prints the name instead of the raw
// bytes of the struct.
void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

// Nested(2) gives 42["deep",[[]]]. The brackets balance, so the text is valid JSON and can be
// rejected for its depth alone; at 5000 levels it is still only about 10 kB, far below the message
// limit.
std::string Nested(int depth) {
    return R"(42["deep",)" + std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']') + "]";
}

std::vector<HostileCase> Cases() {
    // Sent after the unusual frame in a case; its arrival proves that the client went on parsing
    // the same connection.
    const std::string after = R"(42["after",1])";
    // Reading the prefixes: "451-" is message 4, binary event 5, one attachment to follow; "4221["
    // is message 4, event 2, ack id 21; "431[" is message 4, ack 3, id 1. The bare "6", "5" and
    // "3" are the Engine.IO noop, upgrade and pong packets.
    return {
        {"OpenPacketNotJson",
         {Send("0{oops")},
         false,
         nullptr,
         "parse error",
         "open packet",
         nullptr},
        {"OpenPacketWithoutSid",
         {Send(R"(0{"pingInterval":25000,"pingTimeout":20000})")},
         false,
         nullptr,
         "parse error",
         "no sid",
         nullptr},
        {"OpenPacketWithWrongTypes",
         {Send(R"(0{"sid":"a","pingInterval":"soon","pingTimeout":1})")},
         false,
         nullptr,
         "parse error",
         "pingInterval",
         nullptr},
        {"FirstPacketIsNotOpen",
         {Send(kConnected)},
         false,
         nullptr,
         "not the open packet",
         "not the open packet",
         nullptr},
        {"BinaryBeforeOpen",
         {BinaryFrame()},
         false,
         nullptr,
         "binary frame before",
         "binary frame before",
         nullptr},
        {"ConnectAnswerWithoutSid",
         {Send(kOpen), Expect("40"), Send("40{}")},
         false,
         nullptr,
         "without a socket id",
         "without a socket id",
         nullptr},
        {"UnknownEngineIoType", Handshake({Send("9hello")}), true, "parse error", nullptr,
         "unknown Engine.IO packet type", nullptr},
        {"UnknownSocketIoType", Handshake({Send("49[]")}), true, "parse error", nullptr,
         "unknown Socket.IO packet type", nullptr},
        {"InvalidJsonInEvent", Handshake({Send(R"(42["sc_config",{"a":)")}), true, "parse error",
         nullptr, "invalid JSON", nullptr},
        {"EventNameNotAString", Handshake({Send("42[1,2]")}), true, "parse error", nullptr,
         "event name is not a string", nullptr},
        {"EmptyEventArray", Handshake({Send("42[]")}), true, "parse error", nullptr,
         "non-empty array", nullptr},
        {"DeeplyNestedJson", Handshake({Send(Nested(5000))}), true, "parse error", nullptr,
         "nested too deeply", nullptr},
        {"OversizedFrame", Handshake({Send("x", 70000)}), true, "transport error", nullptr,
         "over the limit", nullptr, 65536},
        {"CloseInsideABinaryAttachment",
         Handshake({Send(R"(451-["file",{"_placeholder":true,"num":0}])"), Terminate()}), true,
         nullptr, nullptr, nullptr, nullptr},
        {"TextInsideABinaryAttachment",
         Handshake({Send(R"(451-["file",{"_placeholder":true,"num":0}])"), Send(after)}), true,
         "parse error", nullptr, "inside a binary packet", nullptr},
        {"BinaryAttachmentsAreSkipped",
         Handshake(
             {Send(R"(452-["file",{"_placeholder":true,"num":0},{"_placeholder":true,"num":1}])"),
              BinaryFrame(), BinaryFrame(), Send(after)}),
         true, nullptr, nullptr, nullptr, "after"},
        {"StrayBinaryFrameIsIgnored", Handshake({BinaryFrame(), Send(after)}), true, nullptr,
         nullptr, "no packet announced", "after"},
        {"OtherNamespaceAndNoopAreIgnored",
         Handshake({Send(R"(42/admin,["x"])"), Send("6"), Send("5"), Send("3"), Send(after)}), true,
         nullptr, nullptr, nullptr, "after"},
        {"AckRequestsAndAcksAreParsed",
         Handshake({Send(R"(431["late"])"), Send(R"(4221["after",1])")}), true, nullptr, nullptr,
         nullptr, "after"},
        {"StateEventNamesFromTheServerAreIgnored",
         Handshake({Send(R"(42["reconnect",1])"), Send(after)}), true, nullptr, nullptr,
         "named like a state event", "after"},
        {"PingIsAnsweredAtOnce", Handshake({Send("2"), Expect("3"), Send(after)}), true, nullptr,
         nullptr, nullptr, "after"},
        {"EngineIoClosePacket", Handshake({Send("1")}), true, "transport close", nullptr, nullptr,
         nullptr},
        {"ServerStopsPinging",
         Handshake({}, R"(0{"sid":"e","upgrades":[],"pingInterval":600,"pingTimeout":600})"), true,
         "ping timeout", nullptr, "ping timeout", nullptr},
    };
}

class SocketIoHostileServer : public ::testing::TestWithParam<HostileCase> {};

TEST_P(SocketIoHostileServer, IsLoggedAndHandledCleanly) {
    const HostileCase& c = GetParam();
    int port = 0;
    auto peer = StartPeer({"--mode", "raw"}, port);
    ASSERT_TRUE(peer);
    // Created before the manager, so it catches the manager's first log lines and outlives it.
    engine::LogCapture log;
    Options o;
    // With one attempt per case, a failure gives one outcome to check instead of a series of
    // retries.
    o.reconnection = false;
    o.timeout = 10s;
    o.maxMessageSize = c.maxMessageSize;
    Manager manager(Url(port), o);
    Recorder rec;
    rec.Listen(manager.DefaultSocket(), kStateEvents);
    // Some of these events must not arrive. They are listened to all the same, since a count of
    // zero proves nothing without a handler.
    rec.Listen(manager.DefaultSocket(), {"after", "file", "deep", "sc_config", "x", "late"});
    manager.Open();
    // The script's frames need a connected client to go to, so no step runs before the peer
    // reports one.
    ASSERT_TRUE(peer->WaitForType("connection", kWait));

    // Index of the first report line that the next ExpectFrame may match.
    std::size_t seen = 0;
    for (const auto& step : c.steps) {
        switch (step.op) {
            case Step::Send:
                peer->Send({{"cmd", "send"}, {"text", step.text}, {"repeat", step.repeat}});
                break;
            case Step::Binary:
                peer->Send({{"cmd", "send_binary"}, {"size", 16}});
                break;
            case Step::ExpectFrame: {
                auto frame = peer->WaitFor(
                    [&](const Json& j) {
                        // The type is tested first because other report lines may have no "text".
                        // rfind with position 0 is a prefix test: "40" accepts both "40" and
                        // "40{...}".
                        return j.value("type", "") == "frame" &&
                               j["text"].get<std::string>().rfind(step.text, 0) == 0;
                    },
                    kWait, seen);
                ASSERT_TRUE(frame) << "no client frame starting with " << step.text;
                // Skips the lines reported so far, so that a later expectation can't be met by an
                // earlier frame.
                seen = peer->LineCount();
                break;
            }
            case Step::Close:
                peer->Send({{"cmd", "close"}});
                break;
            case Step::Terminate:
                peer->Send({{"cmd", "terminate"}});
                break;
        }
        // Handlers get their turn between steps, as they would in a running frame loop.
        manager.Poll();
    }

    if (c.connects) {
        ASSERT_TRUE(PumpUntil(manager, [&] { return rec.Count("connect") == 1; }));
    }
    if (c.deliveredEvent != nullptr) {
        ASSERT_TRUE(PumpUntil(manager, [&] { return rec.Count(c.deliveredEvent) == 1; }));
        // Checked after the delivery, so it shows that the connection survived the odd frame
        // before it.
        EXPECT_TRUE(manager.DefaultSocket().Connected());
    }
    if (c.disconnectReason != nullptr) {
        ASSERT_TRUE(PumpUntil(manager, [&] { return rec.Count("disconnect") == 1; }));
        // A recorded packet is an array with the event name at 0 and the first argument at 1,
        // which is the reason here.
        EXPECT_EQ((*rec.Last("disconnect"))[1], c.disconnectReason);
        EXPECT_FALSE(manager.DefaultSocket().Connected());
    }
    if (c.errorText != nullptr) {
        ASSERT_TRUE(PumpUntil(manager, [&] { return rec.Count("error") >= 1; }));
        std::string message = (*rec.Last("error"))[1]["message"];
        EXPECT_NE(message.find(c.errorText), std::string::npos) << message;
        EXPECT_EQ(rec.Count("connect"), 0u);
    }
    // This row leaves disconnectReason at nullptr because a terminated connection may show up as
    // either of two reasons, and the table can hold one.
    if (std::string(c.name) == "CloseInsideABinaryAttachment") {
        ASSERT_TRUE(PumpUntil(manager, [&] { return rec.Count("disconnect") == 1; }));
        std::string reason = (*rec.Last("disconnect"))[1];
        EXPECT_TRUE(reason == "transport close" || reason == "transport error") << reason;
    }
    if (c.logText != nullptr) {
        // Pumped rather than checked once, since the line may be logged after the steps are done.
        ASSERT_TRUE(PumpUntil(manager, [&] {
            return log.Contains(engine::LogLevel::Warning, c.logText) ||
                   log.Contains(engine::LogLevel::Error, c.logText);
        })) << c.logText;
    }
    // Binary packets never reach a handler, nor does anything from a broken packet.
    EXPECT_EQ(rec.Count("file"), 0u);
    EXPECT_EQ(rec.Count("deep"), 0u);
    EXPECT_EQ(rec.Count("sc_config"), 0u);
    // This event was addressed to the /admin namespace, while the recorder listens on the default
    // one.
    EXPECT_EQ(rec.Count("x"), 0u);
    // An Engine.IO v4 client never pings the server.
    for (const auto& line : peer->Lines()) {
        if (line.value("type", "") == "frame") {
            // The whole text is compared, because a lone "2" is the Engine.IO ping packet.
            EXPECT_NE(line["text"], "2");
        }
    }
    // With reconnection off, nothing further happens, and the frame loop goes on.
    PumpFor(manager, 200ms);
    EXPECT_EQ(rec.Count("reconnect_attempt"), 0u);
}

// The case names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, SocketIoHostileServer, ::testing::ValuesIn(Cases()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace sio_test
