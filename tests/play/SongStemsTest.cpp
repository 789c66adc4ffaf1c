// The demo song as the game ships it: its chart and synthesised stems from the built content
// pack, loaded by the song path rules and played through the chart player to the end.
#include "PlayHarness.h"

#include "play/SongPaths.h"

#include "platform/audio.h"
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

using namespace playtest;

namespace {

double LastNoteEndSeconds(std::string_view chart) {
    const nlohmann::json root = nlohmann::json::parse(chart);
    double end = 0;
    for (const auto& section : root["song"]["notes"])
        for (const auto& note : section["sectionNotes"])
            end = std::max(end, note["note"][0].get<double>() + note["note"][2].get<double>());
    return end / 1000;
}

float Rms(const std::vector<float>& samples) {
    double sum = 0;
    for (float s : samples)
        sum += double(s) * s;
    return float(std::sqrt(sum / double(samples.size())));
}

class TutorialSong : public ::testing::Test {
  protected:
    void SetUp() override { engine::Resources::SetRoot(GAME_CONTENT_PACK_DIR); }
    void TearDown() override { engine::Resources::SetRoot({}); }
};

TEST_F(TutorialSong, StemsLoadByPathAndSoundThroughTheWholeChart) {
    PlayHarness h;  // its audio system makes clips loadable through the resource loader
    auto chart = engine::Resources::Load<engine::TextAsset>(
        play::SongPaths::Chart("tutorial", play::SongDifficultMode::Normal));
    auto inst = engine::Resources::Load<engine::AudioClip>(play::SongPaths::Inst("tutorial"));
    auto voices = engine::Resources::Load<engine::AudioClip>(play::SongPaths::Voices("tutorial"));
    ASSERT_TRUE(chart && inst && voices);
    EXPECT_TRUE(inst->streamed() && voices->streamed());

    // The stems cover the chart's last note and a short tail, and end together.
    const double lastEnd = LastNoteEndSeconds(chart->text());
    EXPECT_GE(inst->length(), lastEnd + 1.9);
    EXPECT_LE(inst->length(), lastEnd + 4.0);
    EXPECT_NEAR(voices->length(), inst->length(), 0.05);

    // As the play screen does it: the instrumental drives the clock on source 0.
    ASSERT_TRUE(h.field.reader->LoadAndPlaySong(*chart, voices, inst));
    std::vector<float> out(256);
    float loudestInst = 0, loudestVoices = 0;
    const int64_t lastFrame = kMusicFrame + static_cast<int64_t>((inst->length() + 2) * kFps);
    while (!h.finished && h.runner.nextFrame() <= lastFrame) {
        h.runner.RunFrame();
        if (h.runner.nextFrame() % 8 != 0)
            continue;
        h.field.inst().GetOutputData(out, 0);
        loudestInst = std::max(loudestInst, Rms(out));
        h.field.voices().GetOutputData(out, 0);
        loudestVoices = std::max(loudestVoices, Rms(out));
    }
    ASSERT_TRUE(h.finished);
    EXPECT_GE(h.Of("finished")[0].songTime, lastEnd * 1000);
    EXPECT_GT(loudestInst, 0.05f);
    EXPECT_GT(loudestVoices, 0.02f);
    EXPECT_EQ(h.field.audio->underruns(), 0u);
}

}  // namespace
