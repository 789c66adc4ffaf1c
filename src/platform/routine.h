// Routines and their waits.
#pragma once

#include "platform/engine/Routine.h"
