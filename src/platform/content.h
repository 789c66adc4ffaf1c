// The pack's files that arrive only once they are wanted (a song's, in the browser), as game
// code sees them: ask for a part, read how far along it is.
#pragma once

#include "platform/engine/ContentOnDemand.h"
