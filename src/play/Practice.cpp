// The practice choice, kept in the session's play part.
#include "play/Practice.h"

#include "play/PlaySession.h"

namespace play {

bool Practice::Choose(engine::Engine& engine, float rate) {
    for (float allowed : kRates) {
        if (rate == allowed) {
            PlaySession& s = PlaySession::Of(engine);
            s.practice = true;
            s.practiceRate = rate;
            return true;
        }
    }
    return false;
}

void Practice::Clear(engine::Engine& engine) {
    PlaySession& s = PlaySession::Of(engine);
    s.practice = false;
    s.practiceRate = 1.0f;
}

bool Practice::chosen(engine::Engine& engine) {
    return PlaySession::Of(engine).practice;
}

float Practice::rate(engine::Engine& engine) {
    const PlaySession& s = PlaySession::Of(engine);
    return s.practice ? s.practiceRate : 1.0f;
}

}  // namespace play
