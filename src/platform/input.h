// Pointer events and their handler interfaces.
#pragma once

#include "platform/engine/PointerInput.h"
