// The app's per-user data folder.
#pragma once

#include "platform/engine/DataPath.h"
