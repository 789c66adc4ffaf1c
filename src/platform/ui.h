// The user interface as game code sees it: canvases, rect transforms, images, text labels,
// buttons, scrolling lists, layouts, key bindings, the pause action, the safe area, the
// banner's clearance and components that size an element in the layout pass.
#pragma once

#include "platform/ui/BannerClearance.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventList.h"
#include "platform/ui/Font.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/HorizontalLayout.h"
#include "platform/ui/Image.h"
#include "platform/ui/KeyBinding.h"
#include "platform/ui/LayoutFit.h"
#include "platform/ui/PauseAction.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/SafeArea.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "platform/ui/VerticalLayout.h"
