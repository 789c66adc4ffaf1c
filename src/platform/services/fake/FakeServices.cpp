// The scripted fakes' answers.
#include "platform/services/fake/FakeServices.h"

namespace services::fake {

bool FakeAdvertisingId::Request(Answer answer) {
    if (!supported)
        return false;
    Reply r = script.Next();
    switch (r.kind) {
        case Reply::Kind::Answer:
            mainThread().Post(
                [answer, id = id, tracking = trackingEnabled] {
                    if (answer)
                        answer(id, tracking, "");
                },
                r.delayFrames);
            break;
        case Reply::Kind::Fail:
            mainThread().Post(
                [answer, failure = failure] {
                    if (answer)
                        answer("", false, failure);
                },
                r.delayFrames);
            break;
        case Reply::Kind::Never:
            ++unanswered;
            break;
        case Reply::Kind::Held:
            held_.push_back(std::move(answer));
            break;
    }
    return true;
}

int FakeAdvertisingId::ReleaseHeld() {
    auto held = std::move(held_);
    held_.clear();
    for (auto& answer : held) {
        mainThread().Post([answer, id = id, tracking = trackingEnabled] {
            if (answer)
                answer(id, tracking, "");
        });
    }
    return static_cast<int>(held.size());
}

Uuid FakeUuids::NewV4() {
    Uuid u;
    u.bytes[6] = 0x40;
    u.bytes[8] = 0x80;
    auto n = static_cast<std::uint64_t>(++drawn);
    for (size_t i = 0; i < 6; ++i)
        u.bytes[15 - i] = static_cast<std::uint8_t>(n >> (8 * i));
    return u;
}

ScopedFakeServices::ScopedFakeServices() {
    mainThread().Clear();
    previous_ = Install({vibration, device, advertisingId, uuids});
}

ScopedFakeServices::~ScopedFakeServices() {
    mainThread().Clear();
    Install(std::move(previous_));
}

}  // namespace services::fake
