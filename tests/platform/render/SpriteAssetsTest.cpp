// The sprite and atlas rules every backend shares, with a scripted picture decoder: side-file
// settings, atlas rects and pivots, entries skipped or refused.
#include "platform/render/SpriteAssets.h"
#include "platform/render/Texture.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <fstream>

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Any bytes starting "PIC" are a 256 × 128 picture; anything else is not one.
int decodes = 0;
std::shared_ptr<Texture> FakeDecode(std::span<const uint8_t> bytes, const std::string& name) {
    ++decodes;
    if (bytes.size() < 3 || bytes[0] != 'P' || bytes[1] != 'I' || bytes[2] != 'C')
        return nullptr;
    return std::make_shared<Texture>(256, 128, std::vector<uint8_t>(256 * 128 * 4, 255), name);
}

class SpriteAssetsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("sprite-assets-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        decodes = 0;
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path Write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return dir_ / name;
    }
    fs::path dir_;
};

TEST_F(SpriteAssetsTest, PictureTakesPivotAndScaleFromItsSideFile) {
    auto plain = Write("plain.png", "PIC");
    auto set = Write("set.png", "PIC");
    Write("set.sprite.json", R"({"pivot": [0.25, 0], "pixelsPerUnit": 64})");
    auto bad = Write("bad.png", "PIC");
    Write("bad.sprite.json", R"({"pivot": [1], "pixelsPerUnit": -3})");

    auto a = SpriteAssets::LoadSprite(plain, &FakeDecode);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->pivot().x, 0.5f);
    EXPECT_EQ(a->pivot().y, 0.5f);
    EXPECT_EQ(a->pixelsPerUnit(), 100.0f);
    EXPECT_EQ(a->rect().width, 256.0f);

    auto b = SpriteAssets::LoadSprite(set, &FakeDecode);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->pivot().x, 0.25f);
    EXPECT_EQ(b->pivot().y, 0.0f);
    EXPECT_EQ(b->pixelsPerUnit(), 64.0f);

    // A malformed pivot and a negative scale fall back to the defaults.
    auto c = SpriteAssets::LoadSprite(bad, &FakeDecode);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->pivot().x, 0.5f);
    EXPECT_EQ(c->pixelsPerUnit(), 100.0f);

    EXPECT_FALSE(SpriteAssets::LoadSprite(Write("junk.png", "JPG"), &FakeDecode));
}

TEST_F(SpriteAssetsTest, AtlasCutsNamedSpritesFromOnePicture) {
    Write("dancer.png", "PIC");
    auto atlas = Write("dancer.atlas.json", R"({
        "image": "dancer.png", "pixelsPerUnit": 50, "pivot": [0.5, 0],
        "sprites": [
            {"name": "idle", "rect": [0, 0, 128, 128]},
            {"name": "jump", "rect": [128, 0, 128, 64], "pivot": [0, 1]},
            {"name": "short", "rect": [0, 0, 1]},
            {"rect": [0, 0, 1, 1]},
            {"name": "words", "rect": [0, "a", 1, 1]}
        ]})");
    auto sprites = SpriteAssets::LoadAtlas(atlas, &FakeDecode);
    EXPECT_EQ(decodes, 1);
    ASSERT_EQ(sprites.size(), 2u);
    const auto& idle = sprites.at("idle");
    const auto& jump = sprites.at("jump");
    EXPECT_EQ(idle->texture(), jump->texture());
    EXPECT_EQ(idle->pivot().y, 0.0f);
    EXPECT_EQ(idle->pixelsPerUnit(), 50.0f);
    EXPECT_EQ(jump->rect().x, 128.0f);
    EXPECT_EQ(jump->rect().height, 64.0f);
    EXPECT_EQ(jump->pivot().x, 0.0f);
    EXPECT_EQ(jump->pivot().y, 1.0f);
}

TEST_F(SpriteAssetsTest, AtlasRefusesAPictureAwayFromIt) {
    fs::create_directories(dir_ / "sub");
    Write("sub/p.png", "PIC");
    const char* atlases[] = {
        R"({"image": "sub/p.png", "sprites": [{"name": "a", "rect": [0, 0, 1, 1]}]})",
        R"({"image": "../p.png", "sprites": [{"name": "a", "rect": [0, 0, 1, 1]}]})",
        R"({"image": "/etc/p.png", "sprites": [{"name": "a", "rect": [0, 0, 1, 1]}]})",
        R"({"sprites": [{"name": "a", "rect": [0, 0, 1, 1]}]})",
        R"(not json)",
    };
    for (const char* text : atlases) {
        EXPECT_TRUE(SpriteAssets::LoadAtlas(Write("x.atlas.json", text), &FakeDecode).empty())
            << text;
    }
    EXPECT_EQ(decodes, 0);
}

}  // namespace
