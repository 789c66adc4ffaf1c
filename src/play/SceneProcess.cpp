// The play screen's controller: song start, scoring, health, death, win, panels and camera.
#include "play/SceneProcess.h"
#include "play/PlaySession.h"
#include "play/Screens.h"

#include "catalogue/ScoreManager.h"
#include "catalogue/SongData.h"
#include "play/ArrowInput.h"
#include "play/Heath.h"
#include "play/LanePlayers.h"
#include "play/NoteReader.h"
#include "play/PlayHandoffs.h"
#include "play/PlayerChoices.h"
#include "play/Practice.h"
#include "play/SongPaths.h"
#include "play/WinSuggestions.h"
#include "presentation/AutoHideSceneObject.h"
#include "presentation/CharacterControl.h"
#include "presentation/Custom2DText.h"
#include "presentation/Intro.h"

#include "platform/animation.h"
#include "platform/content.h"
#include "platform/log.h"
#include "platform/prefab.h"
#include "platform/resources.h"
#include "platform/services.h"
#include "platform/time.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include <strings.h>

namespace play {

// Runs an attempt at a song from its start to its result. Play and PlayReplay clear the previous
// attempt with Restart, then start PlaySongEnum, which resets the tallies, loads the assets and
// hands them to the chart player. From then on the player's callbacks, wired in Awake, drive
// score, health, poses and camera. An emptied health bar leads through DieEnum to FAIL, the end of
// the music through FinishedMusic to WIN, and GameState switches the panels and tells the
// handoffs. Alongside this, touches queue in pending_ and a Draw-phase hook turns them into the
// presses of the attempt's replay.
GAME_REGISTER_COMPONENT(SceneProcess);

namespace PlayRules {

int CalculateStars(int score, int loss, int correct) {
    // In single precision on purpose: the thresholds were tuned on it. With nothing judged the
    // ratio is not a number and every comparison fails: one star.
    const float n = static_cast<float>(loss + correct);
    // 5 and 20 are the base points of a Bad and a Sick, so all Bad gives 0 and all Sick without
    // combo bonus gives 1; the bonus can lift it higher. Misses count in n but earn nothing. With
    // 100 notes, 1700 points give (1700 - 500) / 1500 = 0.8 and three stars, and 1400 points give
    // 0.6 and two.
    const float ratio = (static_cast<float>(score) - 5 * n) / (15 * n);
    if (ratio >= 0.8f)
        return 3;
    if (ratio >= 0.6f)
        return 2;
    return 1;
}

}  // namespace PlayRules

using namespace PlayRules;

const char* GameStateName(GAMESTATE state) {
    switch (state) {
        case GAMESTATE::IDLD:
            return "IDLD";
        case GAMESTATE::PLAYING:
            return "PLAYING";
        case GAMESTATE::FAIL:
            return "FAIL";
        case GAMESTATE::WIN:
            return "WIN";
        case GAMESTATE::MENU:
            return "MENU";
        case GAMESTATE::PAUSE:
            return "PAUSE";
    }
    // Reached by a value cast from outside the enum.
    return "?";
}

namespace {

void SetActive(const engine::Ref<engine::GameObject>& object, bool active) {
    if (engine::GameObject* o = object.get())
        o->SetActive(active);
}

// Writes the digits straight into the caller's string, so a string with enough room reserved is
// not reallocated. The longest 32-bit int, "-2147483648", takes 11 of the 16 characters.
void Append(std::string& out, int value) {
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

}  // namespace

SceneProcess::~SceneProcess() = default;

void SceneProcess::Awake() {
    if (NoteReader* r = reader.get()) {
        // The chart player may outlive this screen by a frame when the scene goes.
        engine::Ref<SceneProcess> self(this);
        r->callback_correct = [self](const MusicNote& n, PressState g) {
            if (self)
                self->Correct(n, g);
        };
        r->callback_loss = [self](const MusicNote& n, int s) {
            if (self)
                self->Miss(n, s);
        };
        r->callback_finished = [self] {
            if (self)
                self->FinishedMusic();
        };
        r->callback_hit = [self](const MusicNote& n) {
            if (self)
                self->Dance(n);
        };
        r->callback_beat = [self](int half) {
            if (self)
                self->Beat(half);
        };
        r->callback_tap = [self](const MusicNote&, float error) {
            if (self)
                self->stats_.Tap(error);
        };
    } else {
        engine::Log::Error("SceneProcess on {}: no chart player is set", gameObject()->name);
    }
    // Room for the longest status line and score, so scoring never grows them mid-song.
    statusLine_.reserve(64);
    if (engine::Text* t = text.get())
        t->text.reserve(64);
    if (engine::Text* t = scoreText.get())
        t->text.reserve(16);
    // Presses are turned into song-clock times once the frame's judging has run.
    pending_.reserve(16);
    engine::Ref<SceneProcess> self(this);
    drawHook_ = gameObject()->engine().AddFrameHook(engine::FramePhase::Draw, [self] {
        if (SceneProcess* s = self.get())
            s->RecordPresses();
    });
    GameState(GAMESTATE::IDLD);
    if (engine::Text* t = text.get())
        statusAlpha_ = t->color.a;
    if (engine::Camera* cam = cameraSceneObject.get())
        cam->orthographicSize = kCloseUpZoom;
    FadeStatusWithZoom();
    Preload();
}

void SceneProcess::Preload() {
    // What is missing is reported when the song starts.
    preloaded_.clear();
    const std::shared_ptr<const catalogue::MenuSong>& s = catalogue::SongData::Song();
    if (!s)
        return;
    // Files still on their way are read once they are here, by the song start that waits for
    // them; asking now sets them on their way while the scene builds.
    if (!engine::ContentOnDemand::Current().Want({SongPaths::Folder(s->song)}).here())
        return;
    const SongDifficultMode mode = ConvertToDiff(s->diff);
    preloaded_.push_back(
        engine::Resources::Load<engine::Prefab>(SongPaths::Character(s->character)));
    preloaded_.push_back(
        engine::Resources::Load<engine::Sprite>(SongPaths::CharacterIcon(s->character)));
    preloaded_.push_back(engine::Resources::Load<engine::AudioClip>(SongPaths::Inst(s->song)));
    preloaded_.push_back(engine::Resources::Load<engine::AudioClip>(SongPaths::Voices(s->song)));
    preloaded_.push_back(
        engine::Resources::Load<engine::TextAsset>(SongPaths::Chart(s->song, mode)));
}

void SceneProcess::Start() {
    // The lanes keep their keys: one the restart key shares with a lane is the lane's.
    if (engine::KeyBinding* binding = restartKey.get()) {
        const PlayerChoices choices = PlayerChoices::FromSettings();
        std::erase_if(binding->keys, [&](const std::string& key) {
            for (const auto& lane : choices.laneKeys) {
                for (const std::string& k : lane) {
                    if (!k.empty() && strcasecmp(k.c_str(), key.c_str()) == 0) {
                        engine::Log::Warning("{} presses a lane: it does not restart the song",
                                             key);
                        return true;
                    }
                }
            }
            return false;
        });
    }
    Play();
}

void SceneProcess::OnApplicationPause(bool paused) {
    // A call or the home button must not cost the player the song.
    if (paused && Playing())
        PauseGame();
}

void SceneProcess::OnDestroy() {
    // Left in the middle of a song: the attempt so far is saved too.
    FinishAttempt();
    services::screenWake().KeepScreenOn(false);
    gameObject()->engine().RemoveFrameHook(drawHook_);
    drawHook_ = 0;
    if (replaying_)
        PlaySession::Of(gameObject()->engine()).replayUnderWay = false;
    if (ArrowInput* input = ArrowInput::use.get())
        input->onTouch = nullptr;
}

// --- Replays ------------------------------------------------------------------------------------

void SceneProcess::BeginAttempt() {
    NoteReader* r = reader.get();
    attempt_ = Replay();
    if (replaying_ || !r)
        return;
    attempt_.song = song_ ? song_->song : std::string();
    attempt_.diff = song_ ? song_->diff : 1;
    attempt_.rate = practiceRate_;
    attempt_.practice = practice_ || replayPractice_;
    attempt_.timing = r->timing;
    attempt_.recorded = UtcNow();
    attempt_.presses.reserve(2048);
    attemptFrame_ = engine::Time::frameCount();
    attemptTime_ = engine::Time::realtimeAsDouble();
    // A song played by folder name alone is recorded under that name.
    recording_ = !attempt_.song.empty() || !songName_.empty();
    if (attempt_.song.empty())
        attempt_.song = songName_;
    pending_.clear();
    if (ArrowInput* input = ArrowInput::use.get()) {
        engine::Ref<SceneProcess> self(this);
        input->onTouch = [self](int lane, bool down) {
            SceneProcess* s = self.get();
            if (s && s->recording_ && s->pending_.size() < 64)
                s->pending_.push_back({lane, down});
        };
    }
}

// Called by the Draw hook every frame. The queue is emptied whether or not its touches are kept,
// so touches from before the music do not turn up later with a wrong time.
void SceneProcess::RecordPresses() {
    if (pending_.empty())
        return;
    NoteReader* r = reader.get();
    // Only what the judge sees counts: presses before the music starts judge nothing.
    if (recording_ && r && r->judging()) {
        for (const PendingTouch& t : pending_) {
            // At the limit the presses already stored stay, later ones are left out, and cut marks
            // the replay as incomplete.
            if (attempt_.presses.size() >= Replay::kMaxPresses) {
                attempt_.cut = true;
                break;
            }
            // The time stored has to be the one the judge used, or the replay would be graded
            // differently. A press has its own time if the timing option judges by it; a release,
            // or a press without that option, takes the frame's clock.
            const float at = t.down && r->timing.judgeAtPressTime ? r->PressSongTime(t.lane)
                                                                   : NoteReader::SongTime;
            attempt_.presses.push_back({static_cast<double>(at), t.lane, t.down});
        }
    }
    pending_.clear();
}

// Several paths end an attempt: a win or loss in GameState, another start in Restart, and the
// scene going in OnDestroy. recording_ lets the first of them through and turns the later calls
// into no-ops, so an attempt is saved once.
void SceneProcess::FinishAttempt() {
    if (!recording_)
        return;
    recording_ = false;
    RecordPresses();
    const int64_t frames = engine::Time::frameCount() - attemptFrame_;
    const double seconds = engine::Time::realtimeAsDouble() - attemptTime_;
    // The mean over the whole attempt: 3600 frames in 60 seconds give 60. If no frame or no time
    // has passed it is 0, which stands for not known.
    attempt_.fps = frames > 0 && seconds > 0 ? static_cast<double>(frames) / seconds : 0;
    // Save has to come before the move, which takes the contents of attempt_. The copy in
    // lastReplay_ lets WatchReplay start without reading the file, which may still be waiting to
    // be written.
    lastReplayFile_ = Replay::Save(attempt_);
    lastReplay_ = std::move(attempt_);
    attempt_ = Replay();
}

void SceneProcess::WatchReplay() {
    if (!lastReplay_)
        return;
    if (presentation::AudioSourceManger* click = presentation::AudioSourceManger::use.get())
        click->PlayButtonClip();
    songStarting_ = true;
    GameState(GAMESTATE::PLAYING);
    PlayReplay(*lastReplay_);
}

void SceneProcess::PlayReplay(Replay replay) {
    Restart();
    NoteReader* r = reader.get();
    if (r && !replaying_) {
        savedTimingFromSettings_ = r->timingFromSettings;
        savedTiming_ = r->timing;
    }
    replaying_ = true;
    PlaySession::Of(gameObject()->engine()).replayUnderWay = true;
    handoffs_ = true;
    practice_ = false;
    practiceRate_ = replay.rate;
    replayPractice_ = replay.practice;
    if (r) {
        // The attempt's own timing choices, so its presses are judged as they were; where the
        // notes are drawn stays the player's.
        const float visual = r->timingFromSettings ? TimingOptions::FromSettings().visualOffset
                                                   : r->timing.visualOffset;
        r->timingFromSettings = false;
        r->timing = replay.timing;
        r->timing.visualOffset = visual;
        // The attempt's frame in song time; at an unknown rate, a 60th of a second.
        r->presentedFrameMs = 1000 * replay.rate / static_cast<float>(replay.fps > 0 ? replay.fps : 60);
    }
    if (engine::GameObject* old = replayPresser_.get())
        gameObject()->engine().Destroy(old);
    engine::GameObject* presser = gameObject()->engine().CreateObject("Replay presses");
    // It starts pressing once the song has loaded: until then the clock is the last song's.
    presser->SetActive(false);
    auto* lanes = presser->AddComponent<ScriptedLanes>();
    lanes->forReplay = true;
    lanes->actions.reserve(replay.presses.size());
    for (const ReplayPress& p : replay.presses) {
        ScriptedLanes::Action a;
        a.kind = p.down ? ScriptedLanes::Action::Kind::Down : ScriptedLanes::Action::Kind::Up;
        a.ms = p.ms;
        a.lane = p.lane;
        lanes->actions.push_back(a);
    }
    replayPresser_.Reset(presser);
    PlayHandoffs::Each([this](PlayHandoff& h) { h.SongStart(*this); });
    song_ = catalogue::SongData::Song();
    if (!song_) {
        Unavailable("The play screen has no selected song to play the replay on");
        return;
    }
    StartRoutine(PlaySongEnum(song_->character, song_->song, ConvertToDiff(song_->diff)));
}

void SceneProcess::EndReplay() {
    if (!replaying_)
        return;
    replaying_ = false;
    replayPractice_ = false;
    PlaySession::Of(gameObject()->engine()).replayUnderWay = false;
    if (engine::GameObject* old = replayPresser_.get())
        gameObject()->engine().Destroy(old);
    replayPresser_.Reset(nullptr);
    if (NoteReader* r = reader.get()) {
        r->timingFromSettings = savedTimingFromSettings_;
        r->timing = savedTiming_;
        r->presentedFrameMs = 0;
    }
}

// --- Song start ---------------------------------------------------------------------------------

void SceneProcess::Restart() {
    // A song left for another start (a retry, a replay) is an attempt too.
    FinishAttempt();
    songName_.clear();
    const bool comboShown = corCombo.IsRunning();
    StopAllRoutines();
    oldZoom = {};
    corCombo = {};
    if (comboShown) {
        // Its hide was pending and is gone with the routines.
        if (auto* a = comboObject ? comboObject->GetComponent<engine::Animator>() : nullptr)
            a->SetTrigger("hide");
    }
    // The last song's notes leave the field at once rather than stand frozen through the intro.
    if (songLoaded_) {
        if (NoteReader* r = reader.get())
            r->Died();
    }
    songLoaded_ = false;
    songStarting_ = true;
    waitingForFiles_ = false;
    if (presentation::LoadingBar* bar = loadingBar.get())
        bar->Hide();
    dying_ = false;
    unavailable_.clear();
}

bool SceneProcess::ReplayUnderWay(engine::Engine& engine) {
    return PlaySession::Of(engine).replayUnderWay;
}

void SceneProcess::Play() {
    if (std::optional<Replay> chosen = Replay::TakeChosen(gameObject()->engine())) {
        PlayReplay(std::move(*chosen));
        return;
    }
    Restart();
    EndReplay();
    handoffs_ = true;
    practice_ = Practice::chosen(gameObject()->engine());
    practiceRate_ = Practice::rate(gameObject()->engine());
    PlayHandoffs::Each([this](PlayHandoff& h) { h.SongStart(*this); });
    song_ = catalogue::SongData::Song();
    if (!song_) {
        Unavailable("The play screen has no selected song to play");
        return;
    }
    StartRoutine(PlaySongEnum(song_->character, song_->song, ConvertToDiff(song_->diff)));
}

// Plays a song by its folder name, with the default character at Normal difficulty. With song_
// empty and handoffs_ off, a win is not stored and the handoffs hear nothing of its start, end,
// win or loss.
void SceneProcess::Play(const std::string& song) {
    Restart();
    EndReplay();
    songName_ = song;
    handoffs_ = false;
    practice_ = false;
    practiceRate_ = 1;
    song_.reset();
    StartRoutine(
        PlaySongEnum(std::string(SongPaths::kDefaultCharacter), song, SongDifficultMode::Normal));
}

SongDifficultMode SceneProcess::ConvertToDiff(int i) {
    return SongPaths::ModeFromDiff(i);
}

void SceneProcess::Unavailable(std::string message) {
    engine::Log::Error("{}", message);
    unavailable_ = std::move(message);
    songStarting_ = false;
    SetActive(intro, false);
    PlayHandoffs::Each([this](PlayHandoff& h) { h.SongUnavailable(*this, unavailable_); });
    engine::Engine& e = gameObject()->engine();
    if (HasScreen(e, Screen::Menu)) {
        catalogue::SongData::SetUnplayable(unavailable_);
        Open(e, Screen::Menu);
    }
}

engine::Routine SceneProcess::PlaySongEnum(std::string character, std::string song,
                                           SongDifficultMode modeDiff) {
    // Where the pack's files are fetched as they are wanted, the intro waits for the song's,
    // with its bar, and the song starts once they are all here. On the desktop they are.
    const std::string folder = SongPaths::Folder(song);
    engine::ContentOnDemand& content = engine::ContentOnDemand::Current();
    engine::ContentState files = content.Want({folder});
    if (!files.here()) {
        waitingForFiles_ = true;
        SetActive(intro, true);
        engine::Log::Info("Song {}: waiting for its files ({} of {} bytes here)", song,
                          files.bytesHere, files.bytesTotal);
        while (!files.here() && !files.failed()) {
            if (presentation::LoadingBar* bar = loadingBar.get())
                bar->Show(files);
            co_await engine::NextFrame();
            files = content.StateOf({folder});
        }
        waitingForFiles_ = false;
        if (presentation::LoadingBar* bar = loadingBar.get())
            bar->Hide();
        if (files.failed()) {
            Unavailable(fmt::format("Song {} cannot be played: its files could not be fetched: {}",
                                    song, files.problem));
            co_return;
        }
    }
    presentation::CharacterControl* opponent = characterControl.get();
    if (!opponent || !opponent->LoadCharacter(character)) {
        Unavailable(
            fmt::format("Song {} cannot be played: the character template {} is missing "
                        "or unreadable",
                        song, SongPaths::Character(character)));
        co_return;
    }
    StopDieSound();
    ShowPracticeLabel();
    if (Heath* bar = heath.get()) {
        // A missing icon leaves the opponent's icon empty; the song still plays.
        if (engine::SpriteRenderer* icon = bar->dad_spriteRenderer.get())
            icon->sprite =
                engine::Resources::Load<engine::Sprite>(SongPaths::CharacterIcon(character));
        bar->SetKeepsGoing(false);
        bar->SetHealth(0);
    }
    SetActive(intro, true);
    co_await engine::WaitSeconds(kIntroResetSeconds);

    loss = correct = combo = score = 0;
    stats_.Reset();
    UpdateUI();
    if (presentation::MukbangControl* player = mukbangControl.get()) {
        player->Idle();
        player->ResetDefault();
        player->LoadFoods();
    }

    const std::string chartPath = SongPaths::Chart(song, modeDiff);
    engine::Log::Info("Chart: {}", chartPath);
    const std::string instPath = SongPaths::Inst(song);
    const std::string voicesPath = SongPaths::Voices(song);
    auto inst = engine::Resources::Load<engine::AudioClip>(instPath);
    auto voices = engine::Resources::Load<engine::AudioClip>(voicesPath);
    auto chart = engine::Resources::Load<engine::TextAsset>(chartPath);
    std::string missing;
    for (auto [ok, path, kind] : {std::tuple{static_cast<bool>(inst), &instPath, "audio clip"},
                                  std::tuple{static_cast<bool>(voices), &voicesPath, "audio clip"},
                                  std::tuple{static_cast<bool>(chart), &chartPath, "chart"}}) {
        if (!ok)
            missing += fmt::format("{}{} ({})", missing.empty() ? "" : ", ", *path, kind);
    }
    if (!missing.empty()) {
        Unavailable(
            fmt::format("Song {} cannot be played: missing or unreadable: {}", song, missing));
        co_return;
    }
    NoteReader* player = reader.get();
    if (!player) {
        Unavailable(
            fmt::format("Song {} cannot be played: the play screen has no chart player", song));
        co_return;
    }
    player->SetPlayRate(practiceRate_);
    // The vocals go in as `music`, the instrumental as `voice`: the instrumental ends up on the
    // reference source of the clock and the song end.
    if (!player->LoadAndPlaySong(*chart, voices, inst)) {
        Unavailable(fmt::format("Song {} cannot be played: {}", song, player->lastError()));
        co_return;
    }
    songLoaded_ = true;
    songStarting_ = false;
    BeginAttempt();
    if (engine::GameObject* presser = replaying_ ? replayPresser_.get() : nullptr)
        presser->SetActive(true);
    if (state_ == GAMESTATE::PAUSE)
        player->PauseGame();  // paused during the intro: the song waits for the resume
    else
        GameState(GAMESTATE::PLAYING);

    co_await engine::WaitSeconds(kIntroHideSeconds);
    SetActive(intro, false);
}

// --- Panels -------------------------------------------------------------------------------------

void SceneProcess::GameState(GAMESTATE state) {
    const int value = static_cast<int>(state);
    if (value < 0 || value > 5)
        return;
    // The attempt ends with its result: its replay is there for the win panel.
    if (state == GAMESTATE::WIN || state == GAMESTATE::FAIL)
        FinishAttempt();
    if (state == GAMESTATE::WIN)
        WinSteps();
    const bool win = state == GAMESTATE::WIN;
    const bool lost = state == GAMESTATE::FAIL;
    const bool paused = state == GAMESTATE::PAUSE;
    SetActive(winMenu, win);
    SetActive(lossMenu, lost);
    SetActive(gamePlayMenu, !win && !lost && !paused);
    SetActive(PauseMenu, paused);

    // A phone stays lit while a song is under way (played or paused), not on its result.
    services::screenWake().KeepScreenOn(state == GAMESTATE::PLAYING || paused);
    const bool changed = state != state_ || !stateShown_;
    state_ = state;
    const bool deferred = state == GAMESTATE::PLAYING && songStarting_;
    stateShown_ = !deferred;
    if (changed && !deferred)
        PlayHandoffs::Each(
            [this](PlayHandoff& h) { h.StateChanged(*this, static_cast<int>(state_)); });
    if (lost && handoffs_)
        PlayHandoffs::Each([this](PlayHandoff& h) { h.Loss(*this, song_.get()); });
    if (win && handoffs_)
        PlayHandoffs::Each([this](PlayHandoff& h) { h.Win(*this, song_.get()); });
}

void SceneProcess::WinSteps() {
    if (engine::Text* t = scoreText.get()) {
        t->text.clear();
        Append(t->text, score);
    }
    const int won = CalculateStars();
    // A song played by folder name alone (a tool's bare chart) is nobody's progress, and a
    // practice run counts for nothing: its stars show, but nothing stores them.
    // A replay played back is the attempt's again, not a new one.
    const catalogue::MenuSong* s = handoffs_ ? song_.get() : nullptr;
    if (s && !practice_ && !replaying_) {
        if (catalogue::ScoreManager* store = catalogue::ScoreManager::manager.get()) {
            store->SetStar(*s, won);
            store->SetJustPlaySong(*s);
            if (won > 1)
                store->Unlock(*s);
        } else {
            engine::Log::Error("The play scene has no ScoreManager: the win of {} is not stored",
                               s->song);
        }
    }
    if (handoffs_ && !practice_ && !replaying_)
        PlayHandoffs::Each([this, won](PlayHandoff& h) { h.WinSteps(*this, song_.get(), won); });
    SetActive(watchReplayButton, lastReplay_.has_value());
    for (size_t i = 0; i < stars.size(); ++i) {
        if (engine::Transform* star = stars[i].get())
            star->gameObject()->SetActive(static_cast<int>(i) < won);
    }
    if (s) {
        engine::GameObject* panel = winMenu.get();
        if (WinSuggestions* next =
                panel ? panel->GetComponentInChildren<WinSuggestions>(true) : nullptr)
            next->GenerateNextCells(*s);
    }
}

// True during the intro as well, when the state may still be IDLD. It turns false as soon as the
// death sequence starts, though state_ stays PLAYING until the loss panel, so that sequence cannot
// be paused.
bool SceneProcess::Playing() const {
    return (state_ == GAMESTATE::IDLD || state_ == GAMESTATE::PLAYING) && !dying_ &&
           unavailable_.empty();
}

void SceneProcess::ClickMenu() {
    if (presentation::AudioSourceManger* click = presentation::AudioSourceManger::use.get())
        click->PlayButtonClip();
    engine::Engine& e = gameObject()->engine();
    Open(e, PlaySession::Of(e).playReturn);
}

void SceneProcess::ClickRetry() {
    if (presentation::AudioSourceManger* click = presentation::AudioSourceManger::use.get())
        click->PlayButtonClip();
    // The panels change at once; the hand-offs hear of PLAYING when the new attempt has loaded.
    songStarting_ = true;
    GameState(GAMESTATE::PLAYING);
    Play();
}

std::string SceneProcess::PracticeLabel(float rate) {
    return fmt::format("Practice \u00d7{}", rate == 1.0f   ? "1.0"
                                             : rate == 0.9f ? "0.9"
                                                            : fmt::format("{:g}", rate));
}

void SceneProcess::ShowPracticeLabel() {
    engine::Text* label = practiceLabel.get();
    if (!label)
        return;
    const bool shown = keepsGoingEmpty();
    if (shown)
        label->SetText(PracticeLabel(practiceRate_));
    engine::GameObject* plate = practicePlate.get();
    (plate ? plate : label->gameObject())->SetActive(shown);
}

void SceneProcess::QuickRestart() {
    if (replaying_ || !songLoaded_)
        return;
    if (state_ != GAMESTATE::PLAYING && state_ != GAMESTATE::PAUSE &&
        state_ != GAMESTATE::FAIL && state_ != GAMESTATE::WIN)
        return;
    ClickRetry();
}

void SceneProcess::PauseGame() {
    // Before the song has loaded there is nothing to pause yet; the song start pauses it.
    if (songLoaded_) {
        if (NoteReader* r = reader.get())
            r->PauseGame();
    }
    GameState(GAMESTATE::PAUSE);
}

// During the intro this changes the state alone; PlaySongEnum then finds no PAUSE and lets the
// song run.
void SceneProcess::ResumeGame() {
    if (songLoaded_) {
        if (NoteReader* r = reader.get())
            r->ResumeGame();
    }
    GameState(GAMESTATE::PLAYING);
}

// Does nothing on the win and loss panels, during the death sequence or after a failed start.
void SceneProcess::TogglePause() {
    if (state_ == GAMESTATE::PAUSE)
        ResumeGame();
    else if (Playing())
        PauseGame();
}

void SceneProcess::FinishedMusic() {
    if (engine::Text* t = text.get())
        t->text.clear();
    if (presentation::MukbangControl* player = mukbangControl.get())
        player->Eat();
    if (presentation::CharacterControl* opponent = characterControl.get())
        opponent->Die();
    // The handoffs hear SongEnd before GameState works out the win, so their order is SongEnd,
    // WinSteps, StateChanged, Win.
    if (handoffs_)
        PlayHandoffs::Each([this](PlayHandoff& h) { h.SongEnd(*this, song_.get()); });
    GameState(GAMESTATE::WIN);
}

// --- The chart player's callbacks ---------------------------------------------------------------

void SceneProcess::Correct(const MusicNote& /*note*/, PressState grade) {
    correct += 1;
    UpdateUI();  // before this step's points, as the status line has always shown it
    services::vibration().Vibrate(kStepVibrationMs);
    const Grade& rule = GradeOf(grade);
    if (rule.keepsCombo) {
        combo += 1;
        ShowCombo();
        score += rule.basePoints + 2 * combo;
    } else {
        combo = 0;
        score += rule.basePoints;
    }
    stats_.Step(grade, combo);
    if (Heath* bar = heath.get())
        bar->SetHealth(bar->Value() + rule.health);
    ShowPefectEffect(grade);
}

void SceneProcess::Miss(const MusicNote& /*note*/, int /*score*/) {
    combo = 0;
    loss += 1;
    stats_.Miss();
    UpdateUI();
    if (presentation::MukbangControl* player = mukbangControl.get())
        player->Miss();
    Heath* bar = heath.get();
    if (!bar)
        return;
    bar->SetHealth(bar->Value() - kMissHealth);
    // A practice run is for learning the song to its end: an empty bar only shows it.
    if (keepsGoingEmpty()) {
        bar->SetKeepsGoing(true);
        return;
    }
    // Several misses can reach an empty bar (a chord missed in one frame, a miss during the
    // death sequence): the loss is reported and the death run once.
    if (bar->IsEmpty() && !dying_) {
        dying_ = true;
        if (handoffs_)
            PlayHandoffs::Each([this](PlayHandoff& h) { h.HealthEmpty(*this, song_.get()); });
        StartRoutine(DieEnum());
    }
}

void SceneProcess::Dance(const MusicNote& note) {
    // Notes the player must hit move the player's character, the others the opponent.
    if (note.mustHit) {
        if (presentation::MukbangControl* player = mukbangControl.get())
            player->Dance(note.key);
    } else if (presentation::CharacterControl* opponent = characterControl.get()) {
        opponent->Dance(note.key);
    }
}

// Each call flips abc, so the camera goes back and forth between the two zoom targets. The
// characters return to idle when half is 0, and the health bar is told whether half is 1.
void SceneProcess::Beat(int half) {
    Zoom(abc ? kBeatZoomOut : kBeatZoomIn);
    if (half == 0) {
        if (presentation::MukbangControl* player = mukbangControl.get())
            player->Idle();
        if (presentation::CharacterControl* opponent = characterControl.get())
            opponent->Idle();
    }
    abc = !abc;
    if (Heath* bar = heath.get())
        bar->Beat(half == 1);
}

// --- Effects ------------------------------------------------------------------------------------

void SceneProcess::UpdateUI() {
    engine::Text* t = text.get();
    if (!t)
        return;
    // The line is built in a member that keeps its memory between steps, and reads like "loss: 2
    // correct: 40 score: 900".
    statusLine_.clear();
    statusLine_ += "loss: ";
    Append(statusLine_, loss);
    statusLine_ += " correct: ";
    Append(statusLine_, correct);
    statusLine_ += " score: ";
    Append(statusLine_, score);
    t->SetText(statusLine_);
}

void SceneProcess::ShowCombo() {
    // The combo stays hidden until it passes minCombo, and the number shown counts from there:
    // with minCombo 5, a combo of 8 shows 3.
    if (minCombo >= combo)
        return;
    if (presentation::Custom2DText* digits = comboText.get()) {
        char buffer[16];
        auto end = std::to_chars(buffer, buffer + sizeof buffer, combo - minCombo).ptr;
        digits->SetText(std::string_view(buffer, static_cast<size_t>(end - buffer)));
    }
    if (auto* a = comboObject ? comboObject->GetComponent<engine::Animator>() : nullptr)
        a->SetTrigger("show");
    // Each step starts the wait anew, so the number goes away kComboSeconds after the last step
    // that showed it. Without the stop, an earlier step's hide would cut it short.
    if (corCombo)
        StopRoutine(corCombo);
    corCombo = StartRoutine(hideCombo());
}

engine::Routine SceneProcess::hideCombo() {
    co_await engine::WaitSeconds(kComboSeconds);
    if (auto* a = comboObject ? comboObject->GetComponent<engine::Animator>() : nullptr)
        a->SetTrigger("hide");
}

void SceneProcess::ShowPefectEffect(PressState grade) {
    engine::GameObject* effect = perfectEffects[GradeOf(grade).popUp].get();
    if (!effect)
        return;
    if (auto* hide = effect->GetComponent<presentation::AutoHideSceneObject>())
        hide->ActiveObject(kPopUpSeconds);
}

// One zoom runs at a time; two would pull the camera toward different sizes.
void SceneProcess::Zoom(float z) {
    if (oldZoom)
        StopRoutine(oldZoom);
    oldZoom = StartRoutine(CamZoom(z));
}

engine::Routine SceneProcess::CamZoom(float z) {
    for (;;) {
        engine::Camera* cam = cameraSceneObject.get();
        if (!cam || std::fabs(cam->orthographicSize - z) < kZoomSettle)
            co_return;
        const float f = engine::Mathf::Clamp01(engine::Time::deltaTime() * zoomSpeed);
        cam->orthographicSize += (z - cam->orthographicSize) * f;
        FadeStatusWithZoom();
        co_await engine::NextFrame();
    }
}

void SceneProcess::FadeStatusWithZoom() {
    engine::Text* t = text.get();
    const engine::Camera* cam = cameraSceneObject.get();
    if (!t || !cam)
        return;
    // Closed in (the song's start, a death), the health bar and its icons reach the top edge,
    // where the status line is: the line fades out of their way and back as the view opens.
    const float open = engine::Mathf::Clamp01((cam->orthographicSize - kStatusHiddenZoom) /
                                              (kBeatZoomIn - kStatusHiddenZoom));
    t->color.a = statusAlpha_ * open;
}

void SceneProcess::PlayDieSound() {
    for (auto& s : dieAudioSource) {
        if (s)
            s->Play();
    }
}

void SceneProcess::StopDieSound() {
    for (auto& s : dieAudioSource) {
        if (s)
            s->Stop();
    }
}

// Started by Miss, which has already set dying_; that flag stays set until Restart. If the song is
// restarted during one of the waits, the routine is stopped and the loss panel does not come up.
engine::Routine SceneProcess::DieEnum() {
    if (presentation::MukbangControl* player = mukbangControl.get())
        player->Die();
    if (NoteReader* r = reader.get())
        r->Died();
    PlayDieSound();
    co_await engine::WaitSeconds(kDeathZoomSeconds);
    // The zoom is a routine of its own and runs alongside the next wait, so the loss panel appears
    // kDeathPanelSeconds after the zoom begins.
    Zoom(kCloseUpZoom);
    co_await engine::WaitSeconds(kDeathPanelSeconds);
    GameState(GAMESTATE::FAIL);
}

}  // namespace play
