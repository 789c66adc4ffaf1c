// Drawing offscreen: sprites where the camera puts them, in sorting order, labels, buttons that
// answer to the pointer, letterboxing, and pictures loaded from the content pack.
#include "platform/render.h"
#include "platform/sdl/SdlAssets.h"
#include "platform/sdl/SdlFixture.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

using namespace engine;
using engine::testing::Near;
using engine::testing::SdlFixture;

namespace {

constexpr Color kRed{1, 0, 0};
constexpr Color kGreen{0, 1, 0};
constexpr Color kBlue{0, 0, 1};
constexpr Color kBackground{0.2f, 0.2f, 0.2f};

// A 100 × 100 white picture: one world unit at 100 pixels per unit, tinted by the renderer.
std::shared_ptr<Sprite> WhiteSquare() {
    static auto sprite = Sprite::Create(
        std::make_shared<Texture>(100, 100, std::vector<uint8_t>(100 * 100 * 4, 255), "white"));
    return sprite;
}

class OffscreenDrawTest : public SdlFixture {
  protected:
    void SetUp() override {
        SdlFixture::SetUp();
        // Size 3.6 shows 7.2 units over 720 design pixels: 100 pixels per unit, origin centred.
        auto* cam = engine.CreateObject("cam")->AddComponent<Camera>();
        cam->orthographicSize = 3.6f;
        cam->backgroundColor = kBackground;
    }

    SpriteRenderer* Square(const char* name, Vector3 at, Color color, int order = 0) {
        auto* r = engine.CreateObject(name)->AddComponent<SpriteRenderer>();
        r->sprite = WhiteSquare();
        r->color = color;
        r->sortingOrder = order;
        r->transform()->SetPosition(at);
        return r;
    }

    GameObject* Canvas() {
        if (!canvas_) {
            canvas_ = engine.CreateObject("canvas");
            canvas_->AddComponent<engine::Canvas>();
        }
        return canvas_;
    }

    GameObject* Element(const char* name, Vector2 lowerLeft, Vector2 size) {
        GameObject* o = engine.CreateObject(name, Canvas()->transform());
        auto* rt = o->AddComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
        rt->anchoredPosition = lowerLeft;
        rt->sizeDelta = size;
        return o;
    }

    GameObject* canvas_ = nullptr;
};

TEST_F(OffscreenDrawTest, SpriteLabelAndButtonAppearWhereTheyMustBe) {
    // World (-3, 0) is 300 px left of the centre: window (340, 360).
    Square("sprite", {-3, 0, 0}, kRed);
    Text* label = Element("label", {800, 560}, {400, 120})->AddComponent<Text>();
    label->text = "HELLO";
    label->fontSize = 96;
    label->color = Color::white();
    GameObject* pad = Element("button", {1000, 100}, {200, 100});
    pad->AddComponent<Image>()->color = kGreen;
    auto* button = pad->AddComponent<Button>();
    button->pressedTint = {0.5f, 0.5f, 0.5f, 1};

    const FrameCapture& shot = Frame();
    ASSERT_EQ(shot.width, 1280);
    ASSERT_EQ(shot.height, 720);
    EXPECT_TRUE(Near(shot.At(340, 360), kRed));
    EXPECT_TRUE(Near(shot.At(340 - 45, 360 + 45), kRed));  // still inside the unit square
    EXPECT_TRUE(Near(shot.At(340 - 55, 360), kBackground));
    EXPECT_TRUE(Near(shot.At(20, 20), kBackground));
    // The button's lower-left corner is at design (1000, 100): window rows 520 to 620.
    EXPECT_TRUE(Near(shot.At(1100, 570), kGreen));
    // The label's glyphs: some white pixels inside its rectangle (window rows 40 to 160), none
    // far outside.
    int white = 0;
    for (int y = 40; y < 160; ++y) {
        for (int x = 800; x < 1200; ++x)
            white += Near(shot.At(x, y), Color::white(), 0.1f) ? 1 : 0;
    }
    EXPECT_GT(white, 500);
    EXPECT_TRUE(Near(shot.At(780, 100), kBackground));

    // A press on the button (window coordinates, y down) darkens it while held.
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.x = 1100;
    down.button.y = 570;
    SDL_PushEvent(&down);
    const FrameCapture& pressed = Frame();
    EXPECT_TRUE(button->isPressed());
    EXPECT_TRUE(Near(pressed.At(1100, 570), {0, 0.5f, 0}));
    SDL_Event up = down;
    up.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&up);
    EXPECT_TRUE(Near(Frame().At(1100, 570), kGreen));
    EXPECT_FALSE(button->isPressed());
}

TEST_F(OffscreenDrawTest, LowerSortingOrderDrawsBelowAndGroupsDrawAsOneUnit) {
    SpriteRenderer* red = Square("red", {0, 0, 0}, kRed, 2);
    SpriteRenderer* green = Square("green", {0, 0, 0}, kGreen, 1);
    EXPECT_TRUE(Near(Frame().At(640, 360), kRed));
    red->sortingOrder = 0;
    EXPECT_TRUE(Near(Frame().At(640, 360), kGreen));

    // A group at order 5 lifts its members over the green square, whatever their own order.
    GameObject* group = engine.CreateObject("group");
    group->AddComponent<SortingGroup>()->sortingOrder = 5;
    SpriteRenderer* blue = Square("blue", {0, 0, 0}, kBlue, -100);
    blue->transform()->SetParent(group->transform());
    EXPECT_TRUE(Near(Frame().At(640, 360), kBlue));
    // Inside the group the members' own orders decide.
    red->transform()->SetParent(group->transform());
    red->sortingOrder = -50;
    EXPECT_TRUE(Near(Frame().At(640, 360), kRed));
    // A disabled renderer draws nothing; a renderer without a sprite draws nothing.
    red->SetEnabled(false);
    blue->sprite = nullptr;
    EXPECT_TRUE(Near(Frame().At(640, 360), kGreen));
    (void)green;
}

TEST_F(OffscreenDrawTest, CameraSizeAndPositionMoveTheWorld) {
    Square("a", {1, 1, 0}, kRed);
    auto* cam = Camera::MainOf(engine);
    cam->orthographicSize = 1.8f;  // zoomed in twice: 200 px per unit
    EXPECT_TRUE(Near(Frame().At(640 + 200, 360 - 200), kRed));
    cam->transform()->SetPosition({1, 1, 0});
    EXPECT_TRUE(Near(Frame().At(640, 360), kRed));
    EXPECT_TRUE(Near(Frame().At(640 + 150, 360), kBackground));
}

class LetterboxedDrawTest : public OffscreenDrawTest {
  protected:
    void SetUp() override {
        // Narrower than 16:9 in height terms: 1000 × 700 shows 1000 × 562.5 with bars above
        // and below.
        windowWidth = 1000;
        windowHeight = 700;
        OffscreenDrawTest::SetUp();
    }
};

TEST_F(LetterboxedDrawTest, BarsFrameThePictureAndTouchesMapIntoDesignSpace) {
    GameObject* pad = Element("button", {0, 0}, {640, 360});  // the design's lower-left quarter
    pad->AddComponent<Image>()->color = kGreen;
    auto* button = pad->AddComponent<Button>();
    const FrameCapture& shot = Frame();
    ASSERT_EQ(shot.width, 1000);
    EXPECT_TRUE(Near(shot.At(500, 30), Color::black()));   // top bar
    EXPECT_TRUE(Near(shot.At(500, 670), Color::black()));  // bottom bar
    EXPECT_TRUE(Near(shot.At(750, 200), kBackground));
    EXPECT_TRUE(Near(shot.At(250, 500), kGreen));

    // A finger just inside the picture's lower-left corner hits the button; one on the bar
    // hits nothing.
    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.fingerId = 7;
    finger.tfinger.x = 10.0f / 1000;
    finger.tfinger.y = 620.0f / 700;
    SDL_PushEvent(&finger);
    SDL_Event onBar = finger;
    onBar.tfinger.fingerId = 8;
    onBar.tfinger.y = 690.0f / 700;
    SDL_PushEvent(&onBar);
    Frame();
    EXPECT_EQ(button->pressedCount(), 1);
    finger.type = SDL_FINGERUP;
    SDL_PushEvent(&finger);
    Frame();
    EXPECT_FALSE(button->isPressed());
}

class FilledDrawTest : public OffscreenDrawTest {
  protected:
    void SetUp() override {
        // 1000 × 700 filled: the design keeps its 720 lines and becomes 1029 wide.
        windowWidth = 1000;
        windowHeight = 700;
        fillWindow = true;
        safeArea = {60, 20, 10, 30};  // left, right, top, bottom
        OffscreenDrawTest::SetUp();
    }
};

TEST_F(FilledDrawTest, TheWindowIsFilledTheCameraKeepsItsWidthAndPanelsKeepToTheSafeArea) {
    EXPECT_EQ(Screen::width(), 1029);
    EXPECT_EQ(Screen::height(), 720);
    // A camera kept 16:9 wide: its 12.8 units of width span the 1029 design pixels.
    Camera* cam = Camera::main();
    cam->minAspect = 16.0f / 9;
    EXPECT_NEAR(cam->pixelsPerUnit(), 1029.0f / 12.8f, 0.5f);
    Square("right edge", {5.9f, 0, 0}, kRed);  // 5.4 to 6.4 units: the right edge of the view
    GameObject* safe = Element("safe", {0, 0}, {0, 0});
    safe->AddComponent<SafeArea>();
    GameObject* corner = engine.CreateObject("corner", safe->transform());
    auto* rt = corner->AddComponent<RectTransform>();
    rt->AnchorAt({0, 0});
    rt->sizeDelta = {100, 100};
    corner->AddComponent<Image>()->color = kGreen;

    const FrameCapture& shot = Frame();
    ASSERT_EQ(shot.width, 1000);
    ASSERT_EQ(shot.height, 700);
    EXPECT_TRUE(Near(shot.At(2, 2), kBackground));  // no bars: the picture reaches every edge
    EXPECT_TRUE(Near(shot.At(997, 697), kBackground));
    EXPECT_TRUE(Near(shot.At(990, 350), kRed));
    // The corner element sits inside the insets: 60 from the left, 30 from the bottom (design
    // pixels, 0.972 window pixels each).
    const float k = 700.0f / 720;
    EXPECT_TRUE(Near(shot.At(static_cast<int>(55 * k), static_cast<int>(700 - 60 * k)), kBackground));
    EXPECT_TRUE(Near(shot.At(static_cast<int>(70 * k), static_cast<int>(700 - 40 * k)), kGreen));
    EXPECT_TRUE(Near(shot.At(static_cast<int>(70 * k), static_cast<int>(700 - 25 * k)), kBackground));
    EXPECT_EQ(rt->screenRect(), (Rect{60, 30, 100, 100}));
}

TEST_F(OffscreenDrawTest, WithDrawingOffOnlyCapturedFramesAreDrawn) {
    Square("red", {0, 0, 0}, kRed);
    app->SetDrawing(false);
    app->RunFrame(1.0 / 60.0);
    EXPECT_EQ(app->drawList().size(), 0u);  // nothing collected, nothing drawn
    const FrameCapture& shot = Frame();
    EXPECT_TRUE(Near(shot.At(640, 360), kRed));
    EXPECT_TRUE(Near(shot.At(100, 100), kBackground));
}

TEST_F(OffscreenDrawTest, ContentPicturesLoadWithTheirSpriteSettings) {
    auto stage = Resources::Load<Sprite>("sprites/demo/stage");
    ASSERT_TRUE(stage);
    EXPECT_EQ(stage->rect(), (Rect{0, 0, 320, 180}));
    EXPECT_FLOAT_EQ(stage->pixelsPerUnit(), 20);
    EXPECT_FLOAT_EQ(stage->size().x, 16);
    auto left = SdlAssets::FindSprite("sprites/demo/dancer#left");
    ASSERT_TRUE(left);
    EXPECT_EQ(left->rect(), (Rect{128, 0, 128, 128}));
    EXPECT_EQ(left->pivot(), (Vector2{0.5f, 0}));
    EXPECT_EQ(left->texture(), SdlAssets::FindSprite("sprites/demo/dancer#up")->texture());
    EXPECT_FALSE(SdlAssets::FindSprite("sprites/demo/dancer#nobody"));
    EXPECT_FALSE(SdlAssets::FindSprite("../outside#x"));
}

TEST_F(OffscreenDrawTest, ScreenshotIsAReadablePng) {
    Square("sprite", {0, 0, 0}, kRed);
    std::filesystem::path file =
        std::filesystem::path(GAME_CONTENT_PACK_DIR).parent_path() / "test-data" / "shot.png";
    std::filesystem::remove(file);
    app->RequestCapture(file);
    app->RunFrame(1.0 / 60);
    ASSERT_TRUE(std::filesystem::exists(file));
    auto back = SdlAssets::LoadTexture(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 1280);
    const uint8_t* p = &back->pixels()[(360u * 1280u + 640u) * 4u];
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 0);
}

}  // namespace
