// Sprite-digit text laid out from pooled glyphs, and pop-ups that hide a set time after their
// last showing.
#include "play/PoolObjects.h"
#include "presentation/AutoHideSceneObject.h"
#include "presentation/Custom2DText.h"

#include "platform/headless/HeadlessRunner.h"

#include <gtest/gtest.h>

#include <string>

using namespace presentation;

namespace {

std::shared_ptr<engine::Sprite> Glyph(const std::string& name) {
    auto texture = std::make_shared<engine::Texture>(2, 2, std::vector<uint8_t>(16, 255), name);
    return engine::Sprite::Create(std::move(texture), {0.5f, 0.5f}, 2, name);
}

class DigitsTest : public ::testing::Test {
  protected:
    DigitsTest() {
        {
            engine::Engine::ConstructionScope scope(engine);
            pool = engine.CreateObject("Pool")->AddComponent<play::PoolObjects>();
            engine::GameObject* combo = engine.CreateObject("Combo");
            combo->transform()->SetPosition({2, 3, 0});
            text = combo->AddComponent<Custom2DText>();
            engine::GameObject* glyph = engine.CreateObject("Glyph");
            glyph->transform()->SetLocalScale({0.5f, 0.5f, 1});
            text->templ.Reset(glyph->AddComponent<engine::SpriteRenderer>());
            glyph->SetActive(false);
            for (int d = 0; d <= 10; ++d)
                text->sprites.emplace_back("", Glyph("digit " + std::to_string(d)));
        }
        runner.RunFrame();  // the text's map is built before its first frame
    }
    std::string SpriteOf(size_t i) const {
        auto* r = text->glyphs()[i]->GetComponent<engine::SpriteRenderer>();
        return r->sprite ? r->sprite->name() : "none";
    }
    size_t ActiveGlyphs() const {
        size_t n = 0;
        for (const auto& o : engine.objects())
            n += o->name.rfind("Glyph", 0) == 0 && o->activeSelf() &&
                 o->transform()->parent() == text->transform();
        return n;
    }

    engine::Engine engine;
    engine::HeadlessRunner runner{engine, 1.0 / 60};
    play::PoolObjects* pool = nullptr;
    Custom2DText* text = nullptr;
};

TEST_F(DigitsTest, TextIsARowOfGlyphsOneAdvanceApart) {
    text->SetText("105");
    ASSERT_EQ(text->glyphs().size(), 3u);
    const float advance = 0.5f + 0.5f * 0.001f;  // world width 0.5, default margin
    for (size_t i = 0; i < 3; ++i) {
        engine::Transform* t = text->glyphs()[i]->transform();
        EXPECT_EQ(t->parent(), text->transform());
        EXPECT_NEAR(t->localPosition().x, advance * static_cast<float>(i), 1e-6f);
        EXPECT_EQ(t->localPosition().y, 0);
        EXPECT_EQ(t->localScale(), (engine::Vector3{0.5f, 0.5f, 1}));
        EXPECT_TRUE(text->glyphs()[i]->activeSelf());
    }
    EXPECT_EQ(SpriteOf(0), "digit 1");
    EXPECT_EQ(SpriteOf(1), "digit 0");
    EXPECT_EQ(SpriteOf(2), "digit 5");
    EXPECT_FLOAT_EQ(advance, 0.5005f);

    // A shorter text hands the glyphs it no longer needs back; a longer one reuses them.
    std::vector<engine::GameObject*> first;
    for (auto& g : text->glyphs())
        first.push_back(g.get());
    text->SetText("7");
    EXPECT_EQ(ActiveGlyphs(), 1u);
    EXPECT_EQ(pool->FreeCount(text->templ->gameObject()), 2u);
    text->SetText("123");
    EXPECT_EQ(ActiveGlyphs(), 3u);
    EXPECT_EQ(pool->FreeCount(text->templ->gameObject()), 0u);
    for (auto& g : text->glyphs())
        EXPECT_NE(std::find(first.begin(), first.end(), g.get()), first.end());

    // A character without a glyph keeps its slot and draws nothing.
    text->SetText("1x");
    ASSERT_EQ(text->glyphs().size(), 2u);
    EXPECT_EQ(SpriteOf(1), "none");
    EXPECT_NEAR(text->glyphs()[1]->transform()->localPosition().x, advance, 1e-6f);
    // "10" is one entry of the defaults, but text is read a character at a time.
    EXPECT_NE(text->findSprite("10"), nullptr);
    text->SetText("10");
    EXPECT_EQ(SpriteOf(0), "digit 1");

    text->SetText("");
    EXPECT_TRUE(text->glyphs().empty());
    EXPECT_EQ(ActiveGlyphs(), 0u);
}

TEST(AutoHideTest, HidesTheSetTimeAfterTheLastShowing) {
    engine::Engine engine;
    engine::HeadlessRunner runner(engine, 1.0 / 60);
    engine::GameObject* popUp = engine.CreateObject("Sick");
    auto* hide = popUp->AddComponent<AutoHideSceneObject>();
    popUp->SetActive(false);
    runner.RunFrame();
    hide->ActiveObject(0.3f);  // an inactive object can be shown
    EXPECT_TRUE(popUp->activeSelf());
    runner.RunFrames(12);  // 0.2 s
    hide->ActiveObject(0.3f);
    runner.RunFrames(12);  // 0.4 s: past the first hide time
    EXPECT_TRUE(popUp->activeSelf());
    runner.RunFrames(7);  // 0.5 s and a frame
    EXPECT_FALSE(popUp->activeSelf());
}

}  // namespace
