// Keeps the song menu's tab row ending on a whole tab: its width is the largest whole number of
// tab pitches that fits the room its parent leaves it, so no tab is cut mid-word at the edge;
// the others are reached by swiping the row.
#pragma once

#include "platform/fields.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace menu {

class TabRowFit : public engine::Component, public engine::LayoutFit {
  public:
    // Scene settings: a tab's width and the room between two (the row's layout spacing), the
    // layout's padding at each end, and what the parent keeps beside the row.
    float tabWidth = 184;
    float spacing = 10;
    float padding = 10;
    float reserved = 384;

    template <class V>
    void fields(V& v) {
        v("tabWidth", tabWidth);
        v("spacing", spacing);
        v("padding", padding);
        v("reserved", reserved);
    }

    // The row's width in `room`: whole tabs and their padding, at least one tab.
    float WidthFor(float room) const;
    // The layout pass: the row, stretched across its parent, made whole tabs wide.
    bool Fit(engine::RectTransform& rt, const engine::Rect& parent,
             engine::Vector2 parentScale) override;
};

}  // namespace menu
