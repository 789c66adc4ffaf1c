// The wire codec on its own: URLs and the handshake target, backoff delays, and the frame reader.
#include "platform/socketio/Protocol.h"

#include <gtest/gtest.h>

#include <limits>

namespace socketio::protocol {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Everything after ok is compared only when ok is true, so rejected rows fill those fields with
// empty strings and a zero port that no check reads.
struct UrlCase {
    const char* url;
    bool ok;
    bool tls;
    const char* host;
    int port;
    const char* path;
    const char* hostHeader;
};

TEST(SocketIoProtocol, ParsesServerUrls) {
    // Accepted rows cover the derived parts. With no port, https gives 443; with no path, the
    // result is /socket.io/. The scheme matches in any letter case, and /publish gets no trailing
    // slash. The Host header leaves out a port that is the scheme's default, so an explicit :80 on
    // http disappears. An IPv6 host loses its brackets for connecting but keeps them in the
    // header. Rejected rows include credentials, ports 0 and 70000, an empty port, whitespace,
    // line breaks, a query string and an unclosed bracket.
    const UrlCase cases[] = {
        {"ws://127.0.0.1:3000/publish/", true, false, "127.0.0.1", 3000, "/publish/",
         "127.0.0.1:3000"},
        {"https://logs.example.com/publish/", true, true, "logs.example.com", 443, "/publish/",
         "logs.example.com"},
        {"http://example.com:80", true, false, "example.com", 80, "/socket.io/", "example.com"},
        {"WSS://[::1]:8443/x/", true, true, "::1", 8443, "/x/", "[::1]:8443"},
        {"wss://example.com:8443/publish", true, true, "example.com", 8443, "/publish",
         "example.com:8443"},
        {"ftp://example.com/", false, false, "", 0, "", ""},
        {"example.com:3000", false, false, "", 0, "", ""},
        {"ws://user:pw@example.com/", false, false, "", 0, "", ""},
        {"ws://example.com:0/", false, false, "", 0, "", ""},
        {"ws://example.com:70000/", false, false, "", 0, "", ""},
        {"ws://example.com:/", false, false, "", 0, "", ""},
        {"ws://exa mple.com/", false, false, "", 0, "", ""},
        {"ws://example.com\r\nX: y/", false, false, "", 0, "", ""},
        {"ws://example.com/pa th/", false, false, "", 0, "", ""},
        {"ws://example.com/publish/?a=b", false, false, "", 0, "", ""},
        {"ws://[::1/", false, false, "", 0, "", ""},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that a message left by an earlier row cannot satisfy the
        // non-empty check for a later one.
        std::string error;
        auto e = ParseUrl(c.url, error);
        // This must be an ASSERT because the code below dereferences e. It also ends the test at
        // the first mismatch, so later rows do not run.
        ASSERT_EQ(e.has_value(), c.ok) << c.url << " " << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.url;
            continue;
        }
        EXPECT_EQ(e->tls, c.tls) << c.url;
        EXPECT_EQ(e->host, c.host) << c.url;
        EXPECT_EQ(e->port, c.port) << c.url;
        EXPECT_EQ(e->path, c.path) << c.url;
        EXPECT_EQ(e->hostHeader, c.hostHeader) << c.url;
    }
}

TEST(SocketIoProtocol, HandshakeTargetEncodesLikeEncodeUriComponentAndSkipsReservedNames) {
    std::string error;
    auto e = ParseUrl("ws://h:1/publish/", error);
    ASSERT_TRUE(e);
    // EIO and transport are supplied with values that differ from the ones the codec adds, so the
    // expected string shows that the caller's pairs are dropped rather than sent twice. The
    // remaining pairs keep the order given here.
    Query q = {{"language", "English"}, {"EIO", "3"},          {"a b", "c&d=e/f?g"},
               {"uni", "é日"},          {"safe", "-_.!~*'()"}, {"transport", "polling"}};
    // Non-ASCII text is escaped byte by byte from its UTF-8 form: é becomes %C3%A9 and 日 becomes
    // %E6%97%A5. A space becomes %20, not a plus sign, and the characters in the safe value pass
    // through untouched.
    EXPECT_EQ(HandshakeTarget(*e, q),
              "/publish/?language=English&a%20b=c%26d%3De%2Ff%3Fg&uni=%C3%A9%E6%97%A5&"
              "safe=-_.!~*'()&EIO=4&transport=websocket");
    EXPECT_EQ(HandshakeTarget(*e, {}), "/publish/?EIO=4&transport=websocket");
}

TEST(SocketIoProtocol, BackoffStaysInItsBandsAndNeverCollapses) {
    struct Band {
        std::size_t attempt;
        long low;
        long high;
    };
    // Each band is the doubled base plus or minus half, cut at 5000. Attempt 2 gives 4000, so 2000
    // to 6000, and the top is cut to 5000. Attempt 3 gives 8000, whose lower edge is 4000. For
    // huge attempts the floor is half the cap, so a doubling that overflows to zero or a negative
    // delay fails here.
    const Band bands[] = {{0, 500, 1500},
                          {1, 1000, 3000},
                          {2, 2000, 5000},
                          {3, 4000, 5000},
                          {40, 2500, 5000},
                          {100000, 2500, 5000},
                          {std::numeric_limits<std::size_t>::max(), 2500, 5000}};
    for (const auto& b : bands) {
        // These samples reach both signs: floor(10r) is 0 for the first two, which subtract, and
        // odd for the rest, which add. For example, 0.77 on a base of 1000 adds 385 and gives
        // 1385.
        for (double r : {0.0, 0.05, 0.1, 0.35, 0.5, 0.77, 0.95, 0.999}) {
            auto d = BackoffDelay(b.attempt, 1000ms, 5000ms, 0.5, r).count();
            EXPECT_GE(d, b.low) << b.attempt << " r=" << r;
            EXPECT_LE(d, b.high) << b.attempt << " r=" << r;
        }
    }
    // Without randomisation it is the plain doubling, clamped.
    EXPECT_EQ(BackoffDelay(0, 1000ms, 5000ms, 0, 0.3).count(), 1000);
    EXPECT_EQ(BackoffDelay(2, 1000ms, 5000ms, 0, 0.3).count(), 4000);
    // 1000 doubled three times is 8000, which the cap reduces to 5000.
    EXPECT_EQ(BackoffDelay(3, 1000ms, 5000ms, 0, 0.3).count(), 5000);
    // Even floor(10r) subtracts the deviation, odd adds it.
    EXPECT_EQ(BackoffDelay(0, 1000ms, 5000ms, 0.5, 0.0).count(), 1000);
    // floor(2.5) is 2, which is even, so the deviation 0.25 * 0.5 * 1000 = 125 is taken off 1000.
    EXPECT_EQ(BackoffDelay(0, 1000ms, 5000ms, 0.5, 0.25).count(), 875);
    // floor(1.5) is 1, which is odd, so 0.15 * 0.5 * 1000 = 75 is added.
    EXPECT_EQ(BackoffDelay(0, 1000ms, 5000ms, 0.5, 0.15).count(), 1075);
}

TEST(SocketIoProtocol, EncodesEventsAndConnect) {
    Json arg = {{"a", 1}};
    EXPECT_EQ(EncodeEvent("cs_log", &arg), R"(42["cs_log",{"a":1}])");
    // A null argument leaves a one-element array rather than a JSON null, and the quote in the
    // event name is escaped as JSON requires.
    EXPECT_EQ(EncodeEvent("x\"y", nullptr), R"(42["x\"y"])");
    EXPECT_EQ(EncodeConnect(""), "40");
    // The auth payload is appended to the packet as it stands; an empty one leaves the bare 40.
    EXPECT_EQ(EncodeConnect(R"({"token":"t"})"), R"(40{"token":"t"})");
}

struct FrameCase {
    const char* text;
    FrameKind kind;
};

TEST(SocketIoProtocol, ReadsEachFrameKind) {
    // The first digit is the Engine.IO packet type. After a 4 comes the Socket.IO type, then an
    // attachment count ending in a dash for binary packets, an optional namespace ending in a
    // comma, an optional ack id, and the JSON. So 4212["ev"] is an event with ack id 12. An event
    // needs an array that starts with a string, and that string may not be a reserved name such as
    // connect. Overlong digit runs are errors, not wrapped numbers. 450- announces no attachments,
    // so it is done at once.
    const FrameCase cases[] = {
        {R"(0{"sid":"a","upgrades":[],"pingInterval":25000,"pingTimeout":20000,"maxPayload":1000000})",
         FrameKind::Open},
        {R"(0{"sid":"a","pingInterval":25000,"pingTimeout":20000})", FrameKind::Open},
        {"0", FrameKind::Error},
        {"0{oops", FrameKind::Error},
        {"0[]", FrameKind::Error},
        {R"(0{"pingInterval":1,"pingTimeout":1})", FrameKind::Error},
        {R"(0{"sid":"","pingInterval":1,"pingTimeout":1})", FrameKind::Error},
        {R"(0{"sid":"a","pingInterval":"1","pingTimeout":1})", FrameKind::Error},
        {R"(0{"sid":"a","pingInterval":-5,"pingTimeout":1})", FrameKind::Error},
        {R"(0{"sid":"a","pingInterval":1e300,"pingTimeout":1})", FrameKind::Error},
        {"1", FrameKind::Close},
        {"2", FrameKind::Ping},
        {"3", FrameKind::Pong},
        {"5", FrameKind::Ignored},
        {"6", FrameKind::Ignored},
        {"9", FrameKind::Error},
        {"b4AAA", FrameKind::Error},
        {"", FrameKind::Error},
        {"4", FrameKind::Error},
        {R"(40{"sid":"s"})", FrameKind::Connect},
        {"40", FrameKind::ConnectWithoutId},
        {"40{}", FrameKind::ConnectWithoutId},
        {"40[]", FrameKind::Error},
        {"41", FrameKind::Disconnect},
        {R"(42["ev",{"a":1},2])", FrameKind::Event},
        {R"(4212["ev"])", FrameKind::Event},
        {R"(42["ev",{bad})", FrameKind::Error},
        {"42[]", FrameKind::Error},
        {"42[1,2]", FrameKind::Error},
        {R"(42{"a":1})", FrameKind::Error},
        {R"(42["connect"])", FrameKind::Error},
        {R"(42["disconnecting"])", FrameKind::Error},
        {"42", FrameKind::Error},
        {"431[1]", FrameKind::Ack},
        {R"(431{"a":1})", FrameKind::Error},
        {R"(44{"message":"no"})", FrameKind::ConnectError},
        {R"(44"no")", FrameKind::ConnectError},
        {"44", FrameKind::Error},
        {R"(42/admin,["x"])", FrameKind::Ignored},
        {R"(40/admin,{"sid":"s"})", FrameKind::Ignored},
        {"47", FrameKind::Error},
        {"4x", FrameKind::Error},
        {R"(451["x"])", FrameKind::Error},
        {R"(45-["x"])", FrameKind::Error},
        {R"(45a-["x"])", FrameKind::Error},
        {R"(451-["x",{"_placeholder":true,"num":0}])", FrameKind::BinaryStarted},
        {R"(450-["x"])", FrameKind::BinaryDone},
        {R"(4612345678901234567890-[])", FrameKind::Error},
        {R"(421234567890123456789["ev"])", FrameKind::Error},
    };
    for (const auto& c : cases) {
        // A new reader for each row, because a BinaryStarted row leaves an attachment due and the
        // next text frame on the same reader would then be an Error.
        FrameReader reader;
        Frame f = reader.OnText(c.text);
        EXPECT_EQ(static_cast<int>(f.kind), static_cast<int>(c.kind)) << c.text << " -> " << f.text;
    }
}

TEST(SocketIoProtocol, FrameContentsAreKept) {
    FrameReader reader;
    Frame open = reader.OnText(
        R"(0{"sid":"eio","upgrades":[],"pingInterval":300,"pingTimeout":200,"maxPayload":4096})");
    ASSERT_EQ(open.kind, FrameKind::Open);
    EXPECT_EQ(open.open.sid, "eio");
    EXPECT_EQ(open.open.pingInterval, 300ms);
    EXPECT_EQ(open.open.pingTimeout, 200ms);
    EXPECT_EQ(open.open.maxPayload, 4096u);
    // maxPayload is optional in the handshake; when the server leaves it out the field stays empty
    // instead of taking a default number.
    EXPECT_FALSE(reader.OnText(R"(0{"sid":"a","pingInterval":1,"pingTimeout":1})").open.maxPayload);

    Frame connect = reader.OnText(R"(40{"sid":"sock"})");
    EXPECT_EQ(connect.text, "sock");
    // 4217 splits into message 4, event 2 and ack id 17. The data keeps the whole array, event
    // name included.
    Frame ev = reader.OnText(R"(4217["sc_x",{"a":[1,2]},"t"])");
    EXPECT_EQ(ev.data, Json::parse(R"(["sc_x",{"a":[1,2]},"t"])"));
    EXPECT_EQ(ev.ackId, 17u);
    Frame err = reader.OnText(R"(44{"message":"no","data":{"c":1}})");
    EXPECT_EQ(err.data["data"]["c"], 1);
}

TEST(SocketIoProtocol, SkipsExactlyTheAnnouncedAttachments) {
    FrameReader reader;
    Frame start = reader.OnText(
        R"(452-["file",{"_placeholder":true,"num":0},{"_placeholder":true,"num":1}])");
    ASSERT_EQ(start.kind, FrameKind::BinaryStarted);
    EXPECT_EQ(start.attachments, 2u);
    EXPECT_EQ(start.text, "file");
    // Two attachments were announced, so the first binary frame only lowers the count and the
    // second completes the packet. A third has nothing to belong to and is reported as stray, yet
    // the reader still accepts the text frame that follows.
    EXPECT_EQ(reader.OnBinary().kind, FrameKind::AttachmentSkipped);
    EXPECT_EQ(reader.OnBinary().kind, FrameKind::BinaryDone);
    EXPECT_EQ(reader.OnBinary().kind, FrameKind::StrayBinary);
    EXPECT_EQ(reader.OnText(R"(42["after"])").kind, FrameKind::Event);

    // A text frame while attachments are due is a broken stream.
    reader.OnText(R"(461-[{"_placeholder":true,"num":0}])");
    EXPECT_EQ(reader.OnText(R"(42["after"])").kind, FrameKind::Error);

    // Attachments of another namespace's packet are skipped too.
    FrameReader other;
    // A text event for /admin is simply Ignored, but a binary one must still be counted, or its
    // attachment would arrive as a stray frame.
    EXPECT_EQ(other.OnText(R"(451-/admin,["f",{"_placeholder":true,"num":0}])").kind,
              FrameKind::BinaryStarted);
    EXPECT_EQ(other.OnBinary().kind, FrameKind::BinaryDone);
}

TEST(SocketIoProtocol, RefusesDeeplyNestedJson) {
    // The JSON is well formed, with every bracket closed, so depth is the only reason to refuse
    // it: 1000 arrays inside the outer one.
    std::string deep = R"(42["ev",)" + std::string(1000, '[') + std::string(1000, ']') + "]";
    FrameReader reader;
    Frame f = reader.OnText(deep);
    EXPECT_EQ(f.kind, FrameKind::Error);
    // Checking the message separates the depth refusal from an ordinary parse error, which has the
    // same kind.
    EXPECT_NE(f.text.find("nested"), std::string::npos);
    // Brackets inside strings do not count.
    std::string flat = R"(42["ev",")" + std::string(1000, '[') + R"("])";
    EXPECT_EQ(reader.OnText(flat).kind, FrameKind::Event);
    // The escaped quote does not end the string, so the four brackets after it are still text. The
    // real nesting is four levels: the outer array, the object and two inner arrays.
    std::string escaped = R"(42["ev","\"[[[[",{"a":[[1]]}])";
    EXPECT_EQ(reader.OnText(escaped).kind, FrameKind::Event);
}

}  // namespace
}  // namespace socketio::protocol
