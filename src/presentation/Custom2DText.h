// A short text (the combo counter) drawn as a row of sprite glyphs, one pooled object per
// character, left-aligned from the component's origin.
#pragma once

#include "platform/fields.h"
#include "platform/render.h"
#include "platform/scene.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace presentation {

class Custom2DText : public engine::Component {
  public:
    ~Custom2DText() override;

    // Entry i of `sprites` draws the text of entry i of `chars`.
    std::vector<engine::Asset<engine::Sprite>> sprites;
    std::vector<std::string> chars{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    // Extra gap between glyphs, as a fraction of the template's world width.
    float margin = 0.001f;
    // Cloned through the pool for every glyph; its world scale x sets the advance.
    engine::Ref<engine::SpriteRenderer> templ;

    template <class V>
    void fields(V& v) {
        v("sprites", sprites);
        v("chars", chars);
        v("margin", margin);
        v("template", templ);
    }

    // None when the text has no glyph.
    std::shared_ptr<engine::Sprite> findSprite(std::string_view str) const;
    void SetText(std::string_view text);

    // The glyph objects shown now, in text order.
    const std::vector<engine::Ref<engine::GameObject>>& glyphs() const { return list; }

  protected:
    void Start() override;

  private:
    std::unordered_map<std::string, size_t> mapData;
    std::vector<engine::Ref<engine::GameObject>> list;
};

}  // namespace presentation
