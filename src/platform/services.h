// The outside services game code may call: vibration, device facts, the advertising id, ad
// mediation, attribution, the Java bridge, push messaging, analytics, and the queue that brings
// their answers to the frame-loop thread.
#pragma once

#include "platform/services/Services.h"
