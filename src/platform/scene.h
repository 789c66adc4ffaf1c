// Scenes, objects, components and transforms as game code sees them.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/engine/Registered.h"
#include "platform/engine/Transform.h"
