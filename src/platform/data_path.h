// The app's per-user data folder, and the capped reads, atomic replacement and set-aside of the
// app's own files in it.
#pragma once

#include "platform/engine/DataFile.h"
#include "platform/engine/DataPath.h"
