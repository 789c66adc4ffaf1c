// Sprite-digit text laid out from pooled glyphs.
#include "presentation/Custom2DText.h"

#include "presentation/ObjectPool.h"

#include "platform/log.h"

namespace presentation {

// Draws a string as a row of sprite objects borrowed from the shared ObjectPool. Start fills the
// map that findSprite searches, so it has to run before SetText can find a sprite. Each SetText
// returns the glyphs in `list` and then refills it with those of the new text.
GAME_REGISTER_COMPONENT(Custom2DText);

Custom2DText::~Custom2DText() = default;

void Custom2DText::Start() {
    // Resolved once, so rewriting the text on every hit loads nothing.
    for (auto& sprite : sprites)
        sprite.Resolve();
    for (size_t i = 0; i < chars.size(); ++i) {
        // The first of two equal entries keeps the text.
        if (!mapData.emplace(chars[i], i).second)
            engine::Log::Warning("Custom2DText on {}: \"{}\" is listed twice", gameObject()->name,
                                 chars[i]);
    }
}

// An index past the end of `sprites` gives null just like an unknown text: with ten sprites, "9"
// is found but "10", at index 10, is not.
std::shared_ptr<engine::Sprite> Custom2DText::findSprite(std::string_view str) const {
    auto it = mapData.find(std::string(str));
    if (it == mapData.end() || it->second >= sprites.size())
        return nullptr;
    return sprites[it->second].shared();
}

void Custom2DText::SetText(std::string_view text) {
    engine::GameObject* templObject = templ ? templ->gameObject() : nullptr;
    ObjectPool* pool = ObjectPool::use.get();
    // Returned before new glyphs are taken, so the same objects can serve again; going from "99"
    // to "100" needs only one more.
    for (auto& glyph : list) {
        if (engine::GameObject* g = glyph.get()) {
            if (pool)
                pool->DestroyNow(g, templObject);
            else
                g->SetActive(false);
        }
    }
    list.clear();
    if (!templObject || !pool) {
        if (!text.empty())
            engine::Log::Warning("Custom2DText on {}: no {} to draw \"{}\" with",
                                 gameObject()->name, templObject ? "pool" : "template", text);
        return;
    }

    // With a world scale of 0.5 and a margin of 0.001 the step is 0.5005, which puts the third
    // glyph at x = 1.001.
    engine::Transform* t = templObject->transform();
    const float w = t->lossyScale().x;
    const float advance = w + w * margin;
    const engine::Vector3 scale = t->localScale();
    for (size_t i = 0; i < text.size(); ++i) {
        // Looked up one character at a time, so "10" is drawn as "1" and "0", not through its own
        // entry.
        std::shared_ptr<engine::Sprite> sprite = findSprite(text.substr(i, 1));
        engine::GameObject* glyph = pool->Instance(templObject);
        if (!glyph)
            continue;
        // Assigned even when null, because a reused glyph may still hold an earlier sprite; the
        // place in the row then stays blank.
        if (auto* r = glyph->GetComponent<engine::SpriteRenderer>())
            r->sprite = std::move(sprite);
        engine::Transform* gt = glyph->transform();
        // Parent first, as the local scale and position are relative to it; activation comes last,
        // once the glyph is in place.
        gt->SetParent(transform(), false);
        gt->SetLocalScale(scale);
        gt->SetLocalPosition({advance * static_cast<float>(i), 0, 0});
        glyph->SetActive(true);
        list.emplace_back(glyph);
    }
}

}  // namespace presentation
