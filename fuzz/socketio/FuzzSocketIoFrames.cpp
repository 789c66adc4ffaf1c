// Feeds arbitrary frame sequences to the Engine.IO / Socket.IO frame reader. Input layout: frames
// separated by NUL bytes; a frame starting with 0xFF stands for a binary WebSocket frame.
#include "platform/socketio/Protocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace socketio::protocol;

namespace {

// Splits the input at NUL bytes and feeds the pieces in order to one FrameReader, so an event that
// announces attachments and the binary frames after it share state. Before that, the whole input
// is tried as a URL and as an open packet. Check aborts on a broken promise, which libFuzzer
// reports as a crash.
void Check(bool condition) {
    if (!condition)
        std::abort();
}

// What the reader accepted must survive our own encoding unchanged.
void CheckRoundTrip(const Frame& f) {
    if (f.kind != FrameKind::Event)
        return;
    Check(f.data.is_array() && !f.data.empty() && f.data[0].is_string());
    FrameReader again;
    // The prefix is Engine.IO type 4 (message) and Socket.IO type 2 (event); a new reader has no
    // attachments pending.
    Frame g = again.OnText("42" + f.data.dump());
    Check(g.kind == FrameKind::Event);
    Check(g.data.dump() == f.data.dump());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);

    std::string error;
    auto endpoint = ParseUrl(input, error);
    if (endpoint) {
        Check(!endpoint->host.empty() && endpoint->port != 0);
        Check(endpoint->hostHeader.find_first_of("\r\n ") == std::string::npos);
        // The raw input serves as a query name, so a space or line break in it must come out
        // encoded or it would break the request line.
        Check(HandshakeTarget(*endpoint, {{std::string(input), "v"}}).find_first_of("\r\n ") ==
              std::string::npos);
    }
    ParseOpen(input, error);

    FrameReader reader;
    std::size_t start = 0;
    // With <=, an input ending in NUL still yields a last empty frame.
    while (start <= input.size()) {
        std::size_t end = input.find('\0', start);
        if (end == std::string_view::npos)
            end = input.size();
        std::string_view frame = input.substr(start, end - start);
        if (!frame.empty() && static_cast<unsigned char>(frame[0]) == 0xFF) {
            std::size_t before = reader.PendingAttachments();
            Frame f = reader.OnBinary();
            // With two attachments pending, one binary frame must leave one.
            Check(before == 0 ? f.kind == FrameKind::StrayBinary
                              : reader.PendingAttachments() == before - 1);
        } else {
            Frame f = reader.OnText(frame);
            if (f.kind == FrameKind::Error)
                Check(!f.text.empty());
            CheckRoundTrip(f);
        }
        start = end + 1;
    }
    return 0;
}
