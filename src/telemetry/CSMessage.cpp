// The creation stamp of outgoing records and their hand-off to the connection manager.
#include "telemetry/CSMessage.h"

#include "platform/services.h"
#include "telemetry/NetManager.h"

#include <chrono>

namespace telemetry {

int64_t LocalClientTimeNow() {
    const services::DeviceInfo& device = services::device();
    auto now = device.now();
    auto utc = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
    // The local wall clock read as if it were UTC: the offset is added, not taken away.
    return utc.count() + int64_t{device.utcOffsetMinutes(now)} * 60'000;
}

CSMessage::CSMessage() : clientTime(LocalClientTimeNow()) {}

void CSMessage::Send(bool isImportant) {
    NetManager::Instance().Send(GetEvent(), *this, isImportant);
}

}  // namespace telemetry
