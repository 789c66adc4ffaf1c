// Settings as game code sees them: the typed handles of the one table (engine::settings::...),
// read with Get(), and the mechanism that programs load their command line into.
#pragma once

#include "platform/engine/Settings.h"
