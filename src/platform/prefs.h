// The preference store as game code sees it.
#pragma once

#include "platform/engine/PreferenceStore.h"
