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
    }
    return true;
}

ScopedFakeServices::ScopedFakeServices() {
    mainThread().Clear();
    previous_ = Install({vibration, device, advertisingId});
}

ScopedFakeServices::~ScopedFakeServices() {
    mainThread().Clear();
    Install(std::move(previous_));
}

}  // namespace services::fake
