// Fuzzes the push inbox's message reader: no input crashes it, a refusal always says why, and a
// message it accepts survives being written back and read again.
#include "platform/services/desktop/PushMessageFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string why;
    auto message = services::desktop::ReadPushMessage(text, why);
    if (!message) {
        if (why.empty() || why.find('\n') != std::string::npos)
            std::abort();
        return 0;
    }
    std::string written = services::desktop::PushMessageFileText(*message);
    // Written out with indentation, a message near the cap may grow past it.
    if (written.size() > services::desktop::kMaxPushMessageFileBytes)
        return 0;
    std::string again;
    auto reread = services::desktop::ReadPushMessage(written, again);
    if (!reread || !(*reread == *message))
        std::abort();
    return 0;
}
