// The JSON record mapping and the field visitor as game code sees them.
#pragma once

#include "platform/engine/Fields.h"
#include "platform/engine/Json.h"
#include "platform/engine/JsonMapping.h"
