// Serialized fields, asset references and component registration as game code sees them.
#pragma once

#include "platform/engine/Asset.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Fields.h"
