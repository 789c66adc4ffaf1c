// The session: each engine starts from a clean one, its parts do not leak into another engine's,
// one reset puts the session and the run's statics back, and typed requests fill it.
#include "app/Game.h"

#include "catalogue/SongData.h"
#include "play/Calibration.h"
#include "play/NoteReader.h"
#include "play/NoteViewer.h"
#include "play/PlaySession.h"
#include "play/Practice.h"
#include "play/Replay.h"
#include "play/SceneProcess.h"
#include "play/ScreenRequests.h"

#include "platform/engine/Engine.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

play::Replay AReplay(const char* song) {
    play::Replay r;
    r.song = song;
    r.diff = 2;
    r.presses = {{480, 1, true}, {520, 1, false}};
    return r;
}

TEST(SessionTest, EachEngineHasItsOwnAndANewOneStartsClean) {
    engine::Engine first;
    EXPECT_TRUE(play::Practice::Choose(first, 0.9f));
    play::Replay::Choose(first, AReplay("tamberlo"));
    play::Calibration::SetReturnScreen(first, play::Screen::Settings);
    play::PlaySession::Of(first).replayUnderWay = true;

    engine::Engine second;
    EXPECT_FALSE(play::Practice::chosen(second));
    EXPECT_EQ(play::Practice::rate(second), 1.0f);
    EXPECT_FALSE(play::Replay::TakeChosen(second).has_value());
    EXPECT_FALSE(play::SceneProcess::ReplayUnderWay(second));
    EXPECT_EQ(play::PlaySession::Of(second).calibrationReturn, play::Screen::Menu);

    // The first keeps its own, and a replay is taken once.
    EXPECT_TRUE(play::Practice::chosen(first));
    EXPECT_EQ(play::Practice::rate(first), 0.9f);
    EXPECT_TRUE(play::SceneProcess::ReplayUnderWay(first));
    std::optional<play::Replay> taken = play::Replay::TakeChosen(first);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->song, "tamberlo");
    EXPECT_EQ(taken->presses.size(), 2u);
    EXPECT_FALSE(play::Replay::TakeChosen(first).has_value());
}

TEST(SessionTest, OneResetPutsTheSessionAndTheRunsStaticsBack) {
    engine::Engine e;
    EXPECT_TRUE(play::Practice::Choose(e, 0.75f));
    play::Replay::Choose(e, AReplay("gridlock"));
    play::Calibration::SetReturnScreen(e, play::Screen::Settings);
    auto song = std::make_shared<catalogue::MenuSong>();
    song->song = "gridlock";
    catalogue::SongData::SetSong(song);
    catalogue::SongData::SetUnplayable("songs/gridlock/Inst.ogg: missing");
    play::NoteReader::SongTime = 1234.5f;
    play::NoteViewer::topLod = 7;

    app::ResetSession(e);

    EXPECT_FALSE(play::Practice::chosen(e));
    EXPECT_EQ(play::Practice::rate(e), 1.0f);
    EXPECT_FALSE(play::Replay::TakeChosen(e).has_value());
    EXPECT_EQ(play::PlaySession::Of(e).calibrationReturn, play::Screen::Menu);
    EXPECT_EQ(catalogue::SongData::Song(), nullptr);
    EXPECT_EQ(catalogue::SongData::TakeUnplayable(), "");
    EXPECT_EQ(play::NoteReader::SongTime, 0.0f);
    EXPECT_EQ(play::NoteViewer::topLod, 0);
}

TEST(SessionTest, APlayRequestCarriesItsModeAndARefusedOneChangesNothing) {
    engine::Engine e;
    auto song = std::make_shared<catalogue::MenuSong>();
    song->song = "lantern";
    song->diff = 0;

    // Without a practice choice the menu's request is an ordinary run; with one, practice.
    EXPECT_EQ(play::PlayRequest::ForSong(e, song).mode, play::PlayRequest::Mode::Normal);
    EXPECT_TRUE(play::Practice::Choose(e, 0.9f));
    play::PlayRequest practice = play::PlayRequest::ForSong(e, song);
    EXPECT_EQ(practice.mode, play::PlayRequest::Mode::Practice);
    EXPECT_EQ(practice.rate, 0.9f);

    play::PlayRequest replay;
    replay.song = song;
    replay.mode = play::PlayRequest::Mode::Replay;
    replay.replay = AReplay("lantern");
    replay.returnTo = play::Screen::Settings;
    ASSERT_TRUE(play::Prepare(e, std::move(replay)));
    EXPECT_FALSE(play::Practice::chosen(e)) << "a replay brings its own rate";
    EXPECT_EQ(catalogue::SongData::Song(), song);
    EXPECT_EQ(play::PlaySession::Of(e).playReturn, play::Screen::Settings);
    std::optional<play::Replay> taken = play::Replay::TakeChosen(e);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->song, "lantern");

    play::PlayRequest refused;
    refused.song = nullptr;
    refused.mode = play::PlayRequest::Mode::Practice;
    refused.rate = 0.5f;
    EXPECT_FALSE(play::Prepare(e, std::move(refused)));
    EXPECT_EQ(catalogue::SongData::Song(), song);
    EXPECT_EQ(play::PlaySession::Of(e).playReturn, play::Screen::Settings);

    // The calibration's request says where Keep and Discard go.
    e.RegisterScene(play::SceneName(play::Screen::Calibration), [](engine::Engine&) {});
    play::Open(e, play::CalibrationRequest{play::Screen::Settings});
    EXPECT_EQ(play::PlaySession::Of(e).calibrationReturn, play::Screen::Settings);
    catalogue::SongData::SetSong(nullptr);
}

}  // namespace
