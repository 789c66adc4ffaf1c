// The resource loader and text assets as game code sees them.
#pragma once

#include "platform/engine/Resources.h"
#include "platform/engine/TextAsset.h"
