// The preference store as game code sees it, and the host's line for the player that the menu
// says with the store's own notices.
#pragma once

#include "platform/engine/HostNotice.h"
#include "platform/engine/PreferenceStore.h"
