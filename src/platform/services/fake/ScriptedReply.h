// How a scripted fake answers its next call: at once, after some frames, with a failure, as
// cancelled, when the test releases it, or never. Tests queue replies per call; once the queue is
// empty the default reply is used.
#pragma once

#include <deque>

namespace services::fake {

struct Reply {
    enum class Kind { Answer, Fail, Cancel, Never, Held };
    Kind kind = Kind::Answer;
    // Frames the answer waits in the main-thread queue beyond the next drain.
    int delayFrames = 0;

    static Reply Now() { return {}; }
    static Reply After(int frames) { return {Kind::Answer, frames}; }
    static Reply Failure(int frames = 0) { return {Kind::Fail, frames}; }
    // A service whose answers have no cancelled form treats this as a failure.
    static Reply Cancelled(int frames = 0) { return {Kind::Cancel, frames}; }
    static Reply Silence() { return {Kind::Never, 0}; }
    // Kept until the test releases it, so an answer can be made to arrive after some event.
    static Reply Held() { return {Kind::Held, 0}; }
};

class ReplyScript {
  public:
    void Queue(Reply reply) { queued_.push_back(reply); }
    void SetDefault(Reply reply) { default_ = reply; }
    // The reply for the next call, counting the call.
    Reply Next() {
        ++calls_;
        if (queued_.empty())
            return default_;
        Reply r = queued_.front();
        queued_.pop_front();
        return r;
    }
    int calls() const { return calls_; }

  private:
    std::deque<Reply> queued_;
    Reply default_;
    int calls_ = 0;
};

}  // namespace services::fake
