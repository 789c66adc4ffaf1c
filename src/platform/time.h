// Frame time: delta, scale, time since start, real time since start.
#pragma once

#include "platform/engine/Time.h"
