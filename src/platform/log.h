// The debug log as game code sees it.
#pragma once

#include "platform/engine/Log.h"
