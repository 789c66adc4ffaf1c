// The menu music: the stems of the last song won ("tamberlo" before any win), both restarted
// together each time the instrumental's length has passed in scaled game time, and quiet for
// good when the instrumental is missing. Each stem is a constant level, so the source's output
// tells which stems sound: instrumental 0.25, vocals 0.5, both 0.75.
#include "menu/MenuLoadMusic.h"
#include "catalogue/ScoreManager.h"
#include "support/ScriptedContent.h"

#include "platform/audio.h"
#include "platform/audio/AudioEncode.h"
#include "platform/headless/HeadlessRunner.h"
#include "platform/prefs.h"
#include "platform/resources.h"
#include "platform/time.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace menu {
namespace {

namespace fs = std::filesystem;
using catalogue::ScoreManager;

constexpr double kStemSeconds = 0.5;

class MenuLoadMusicTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* data = std::getenv("GAME_DATA_DIR");
        root = fs::path(data ? data : "/tmp") / fmt::format("menu-music-{}", getpid());
        fs::remove_all(root);
        Stem("tamberlo", "Inst", 0.25f);
        Stem("tamberlo", "Voices", 0.5f);
        Stem("lantern", "Inst", 0.1f);
        Stem("lantern", "Voices", 0.2f);
        Stem("quiet", "Voices", 0.5f);  // no instrumental
        engine::Resources::SetRoot(root);
        engine::PreferenceStore::DeleteAll();
        e.MakeCurrent();
        audio = engine::AudioSystem::CreateVirtual();
        audio->AttachTo(e);
        e.RegisterScene("Menu", [this](engine::Engine& en) {
            en.CreateObject("Progress")->AddComponent<ScoreManager>();
            engine::GameObject* o = en.CreateObject("Music");
            source = o->AddComponent<engine::AudioSource>();
            music = o->AddComponent<MenuLoadMusic>();
            music->audioSource = engine::Ref<engine::AudioSource>(source);
        });
    }
    void TearDown() override {
        runner.reset();
        audio->Detach();
        engine::Resources::SetRoot({});
        engine::PreferenceStore::DeleteAll();
        fs::remove_all(root);
    }

    void Stem(const std::string& song, const std::string& stem, float level) {
        const int rate = engine::AudioOutputSampleRate();
        std::vector<float> samples(static_cast<size_t>(rate * kStemSeconds) * 2, level);
        std::vector<uint8_t> wav = engine::EncodeWav16(samples, 2, rate);
        fs::create_directories(root / "songs" / song);
        std::ofstream(root / "songs" / song / (stem + ".wav"), std::ios::binary)
            .write(reinterpret_cast<const char*>(wav.data()),
                   static_cast<std::streamsize>(wav.size()));
    }
    void OpenMenu() {
        ASSERT_TRUE(e.LoadSceneImmediately("Menu"));
        runner = std::make_unique<engine::HeadlessRunner>(e, 1.0 / 60);
    }
    // What the source plays now: the mean of its latest output.
    float Level() {
        std::vector<float> out(64);
        source->GetOutputData(out, 0);
        float sum = 0;
        for (float v : out)
            sum += v;
        return sum / static_cast<float>(out.size());
    }

    fs::path root;
    engine::Engine e;
    std::unique_ptr<engine::AudioSystem> audio;
    std::unique_ptr<engine::HeadlessRunner> runner;
    engine::AudioSource* source = nullptr;
    MenuLoadMusic* music = nullptr;
};

TEST_F(MenuLoadMusicTest, PlaysBothStemsOfTheLastSongWonTamberloBeforeAnyWin) {
    struct Case {
        const char* name;
        const char* justPlayed;  // none: nothing won yet
        float level;
    };
    const std::vector<Case> cases = {
        {"first launch", nullptr, 0.75f},
        {"after a win of lantern", "lantern", 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::PreferenceStore::DeleteAll();
        if (c.justPlayed)
            engine::PreferenceStore::SetString("justPlayed", c.justPlayed);
        OpenMenu();
        runner->RunFrames(5);
        EXPECT_NEAR(Level(), c.level, 0.01f);
        ASSERT_TRUE(music->clips()[0] && music->clips()[1]);
        EXPECT_TRUE(music->isPlaying());
    }
}

TEST_F(MenuLoadMusicTest, BothStemsRestartTogetherEachTimeTheInstrumentalsLengthHasPassed) {
    OpenMenu();
    runner->RunFrames(2);
    // Three loops: both stems sound in every frame, never one alone, never silence.
    for (int frame = 0; frame < 3 * 30; ++frame) {
        runner->RunFrame();
        ASSERT_NEAR(Level(), 0.75f, 0.01f) << "frame " << frame;
    }
}

TEST_F(MenuLoadMusicTest, TheLoopFollowsScaledGameTime) {
    OpenMenu();
    engine::Time::SetTimeScale(0.5f);
    runner->RunFrames(5);
    EXPECT_NEAR(Level(), 0.75f, 0.01f);
    // The stems end after half a second of sound; at half speed the loop's half second of game
    // time takes a whole second, so they start again only then.
    runner->RunFrames(40);  // 0.75 s
    EXPECT_NEAR(Level(), 0.0f, 0.01f);
    EXPECT_TRUE(music->isPlaying());
    runner->RunFrames(20);  // 1.08 s
    EXPECT_NEAR(Level(), 0.75f, 0.01f);
    engine::Time::SetTimeScale(1.0f);
}

TEST_F(MenuLoadMusicTest, WithoutItsInstrumentalTheSongPlaysItsVocalsOnceAndThenStaysQuiet) {
    engine::PreferenceStore::SetString("justPlayed", "quiet");
    OpenMenu();
    runner->RunFrames(5);
    EXPECT_EQ(music->clips()[0], nullptr);
    EXPECT_NEAR(Level(), 0.5f, 0.01f);
    runner->RunFrames(120);
    EXPECT_NEAR(Level(), 0.0f, 0.01f);
    EXPECT_FALSE(music->isPlaying());
}

// Where the pack's files come on demand: the menu is quiet until the song's files are here, then
// plays both stems; a fetch that fails leaves it quiet.
TEST_F(MenuLoadMusicTest, TheMusicStartsOnceTheSongsFilesAreHere) {
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the fetch fails" : "the files come");
        testing_support::ScopedScriptedContent content;
        content->Missing("songs/tamberlo", 1000);
        OpenMenu();
        runner->RunFrames(5);
        EXPECT_EQ(content->fetches("songs/tamberlo"), 1);
        EXPECT_FALSE(music->clips()[0]);
        EXPECT_NEAR(Level(), 0.0f, 0.01f);
        if (fails)
            content->Fail("songs/tamberlo", "content/songs/tamberlo/Inst.ogg: 404 Not Found");
        else
            content->Here("songs/tamberlo");
        runner->RunFrames(5);
        EXPECT_EQ(static_cast<bool>(music->clips()[0]), !fails);
        EXPECT_NEAR(Level(), fails ? 0.0f : 0.75f, 0.01f);
    }
}

}  // namespace
}  // namespace menu
