// The registered song clock.
#include "presentation/SongClock.h"

namespace presentation {

engine::LatestInstance<SongClock> SongClock::use;

}  // namespace presentation
