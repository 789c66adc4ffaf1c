// Cloning objects and instantiating prefabs as game code sees them.
#pragma once

#include "platform/engine/Instantiate.h"
#include "platform/engine/Prefab.h"
