// Reading whole files with a size cap, as game code sees it.
#pragma once

#include "platform/engine/FileRead.h"
