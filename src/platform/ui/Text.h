// A user-interface text label: one line or wrapped lines of UTF-8 text in a font and size,
// aligned inside its rectangle.
#pragma once

#include "platform/render/AssetField.h"
#include "platform/ui/Font.h"
#include "platform/ui/Graphic.h"

#include <memory>
#include <string>
#include <string_view>

namespace engine {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

class Text : public Graphic {
  public:
    Text() { raycastTarget = false; }  // a label on a button must not take its touches
    ~Text() override;

    std::string text;
    AssetField<Font> font;  // none: the backend's default font of the content pack
    float fontSize = 32;    // design pixels
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool wrap = false;  // break lines at the rectangle's width

    void SetText(std::string_view t) { text.assign(t); }

    template <class V>
    void fields(V& v) {
        v("text", text);
        v("font", font.AsAsset());
        v("fontSize", fontSize);
        v("alignment", alignment);
        v("wrap", wrap);
        v("color", color);
        v("raycastTarget", raycastTarget);
    }
};

}  // namespace engine
