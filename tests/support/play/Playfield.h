// The code-built play field tests and benchmarks play songs on: the chart runner's
// (tools/chart-run/Playfield.h), under the tests' own names.
#pragma once

#include "chart-run/Playfield.h"

namespace play::testing {

using chartrun::BuildPlayfield;
using chartrun::Playfield;
using chartrun::PlayfieldSettings;
using chartrun::SilentClip;

}  // namespace play::testing
