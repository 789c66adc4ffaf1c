// Animation as game code sees it: controllers from content, the Animator component and the
// events it sends to bound methods.
#pragma once

#include "platform/animation/Animator.h"
#include "platform/animation/AnimatorController.h"
