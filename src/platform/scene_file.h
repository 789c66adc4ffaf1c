// Scene and prefab files as the game's start-up code sees them: registering scene files by name.
#pragma once

#include "platform/engine/SceneFile.h"
