// The registry of the play screen's hand-offs.
#include "play/PlayHandoffs.h"

#include <algorithm>
#include <utility>

namespace play {

std::vector<PlayHandoff*>& PlayHandoffs::List() {
    static std::vector<PlayHandoff*> list;
    return list;
}

// The hand-offs of the rounds in progress (a hand-off may cause another round), one stretch per
// nesting level, kept between rounds so that calling them allocates nothing once warm.
std::vector<PlayHandoff*>& PlayHandoffs::Round() {
    static std::vector<PlayHandoff*> round;
    return round;
}

bool PlayHandoffs::Registered(const PlayHandoff* handoff) {
    const auto& list = List();
    return std::find(list.begin(), list.end(), handoff) != list.end();
}

void PlayHandoffs::Remove(PlayHandoff* handoff) {
    auto& list = List();
    list.erase(std::remove(list.begin(), list.end(), handoff), list.end());
}

PlayHandoffs::Registration PlayHandoffs::Add(PlayHandoff* handoff) {
    return Registration(handoff);
}

PlayHandoffs::Registration::Registration(PlayHandoff* handoff) : handoff_(handoff) {
    if (handoff_)
        List().push_back(handoff_);
}

PlayHandoffs::Registration::~Registration() {
    if (handoff_)
        Remove(handoff_);
}

PlayHandoffs::Registration::Registration(Registration&& other) noexcept
    : handoff_(std::exchange(other.handoff_, nullptr)) {}

PlayHandoffs::Registration& PlayHandoffs::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        if (handoff_)
            Remove(handoff_);
        handoff_ = std::exchange(other.handoff_, nullptr);
    }
    return *this;
}

}  // namespace play
