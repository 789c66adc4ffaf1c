// The play screen's controller: starts the selected song, turns the chart player's callbacks into
// score, combo, health, character states and effects, decides win and loss, shows the in-play,
// pause, win and loss panels, and pulses the camera on the beat. At the moments of a song that
// the rest of the game acts on it calls the registered hand-offs (play/PlayHandoffs.h); a win
// stores its stars, the song and the unlock through the scene's ScoreManager and asks the win
// panel's suggestion list (play/WinSuggestions.h) for the songs that follow.
#pragma once

#include "catalogue/MenuSong.h"
#include "play/Grades.h"
#include "play/Heath.h"
#include "play/MusicNote.h"
#include "play/NoteReader.h"
#include "play/PlayStats.h"
#include "play/Replay.h"
#include "presentation/CharacterControl.h"
#include "presentation/Custom2DText.h"
#include "presentation/LoadingBar.h"

#include "platform/audio.h"
#include "platform/fields.h"
#include "platform/render.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/ui.h"

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace play {

enum class GAMESTATE : int { IDLD = 0, PLAYING = 1, FAIL = 2, WIN = 3, MENU = 4, PAUSE = 5 };
const char* GameStateName(GAMESTATE state);

// The rules of play, named where they are read.
namespace PlayRules {
// Camera size when the screen is created, and the close-up of the death sequence.
inline constexpr float kCloseUpZoom = 3.62f;
// The status line is gone at this zoom and closer, back in full at the beat zoom.
inline constexpr float kStatusHiddenZoom = 4.9f;
// The camera's beat zoom alternates between these.
inline constexpr float kBeatZoomOut = 5.0f;
inline constexpr float kBeatZoomIn = 4.95f;
// The zoom routine stops within this distance of its target.
inline constexpr float kZoomSettle = 0.005f;
// Vibration on every scoring step, in ms.
inline constexpr int kStepVibrationMs = 50;
// How long a judgement pop-up shows, and how long the combo stays after its last increase.
inline constexpr float kPopUpSeconds = 0.3f;
inline constexpr float kComboSeconds = 1.0f;
// Song start: the intro shows, the counters reset kIntroResetSeconds in, the song's resources
// load then, and the intro hides kIntroHideSeconds later.
inline constexpr float kIntroResetSeconds = 0.5f;
inline constexpr float kIntroHideSeconds = 1.5f;
// Death: the close-up starts kDeathZoomSeconds after the miss, the loss panel kDeathPanelSeconds
// after that.
inline constexpr float kDeathZoomSeconds = 0.9f;
inline constexpr float kDeathPanelSeconds = 0.5f;
// Health lost on a miss.
inline constexpr float kMissHealth = 1.0f;

// What a step of each grade is worth and which pop-up it shows: the grade table, play/Grades.h.
// 1 to 3 stars from the counters of a won song.
int CalculateStars(int score, int loss, int correct);
}  // namespace PlayRules

class SceneProcess : public engine::Component {
  public:
    ~SceneProcess() override;

    // Scene settings.
    engine::Ref<engine::GameObject> gamePlayMenu;  // lane buttons, pause button
    engine::Ref<engine::GameObject> winMenu;
    engine::Ref<engine::GameObject> lossMenu;
    std::vector<engine::Ref<engine::Transform>> stars;  // the win panel's star icons, in order
    engine::Ref<engine::Text> scoreText;                // the score on the win panel
    engine::Ref<engine::GameObject> PauseMenu;
    engine::Ref<engine::Text> text;  // the status line
    engine::Ref<engine::GameObject> intro;
    // Shown on the intro while the song's files are still on their way (optional).
    engine::Ref<presentation::LoadingBar> loadingBar;
    engine::Ref<Heath> heath;
    // Its animator has the triggers "show" and "hide".
    engine::Ref<engine::GameObject> comboObject;
    engine::Ref<presentation::Custom2DText> comboText;
    // Each with an AutoHideSceneObject, one a grade (the grade table's `popUp`): Sick, Good,
    // Bad, anything else.
    std::array<engine::Ref<engine::GameObject>, kGradeCount> perfectEffects;
    engine::Ref<engine::Camera> cameraSceneObject;
    float zoomSpeed = 0.001f;
    engine::Ref<NoteReader> reader;
    std::vector<engine::Ref<engine::AudioSource>> dieAudioSource;
    engine::Ref<presentation::MukbangControl> mukbangControl;
    engine::Ref<presentation::CharacterControl> characterControl;
    // The win panel's "watch replay" button: shown when the song just played left a replay.
    engine::Ref<engine::GameObject> watchReplayButton;
    // The quick-restart key's binding (on a button bound to QuickRestart); a key that a lane
    // also presses is taken off it, so the lane keeps it.
    engine::Ref<engine::KeyBinding> restartKey;
    // "Practice ×0.9", on its plate (optional), shown through a practice run only.
    engine::Ref<engine::Text> practiceLabel;
    engine::Ref<engine::GameObject> practicePlate;

    template <class V>
    void fields(V& v) {
        v("gamePlayMenu", gamePlayMenu);
        v("winMenu", winMenu);
        v("lossMenu", lossMenu);
        v("stars", stars);
        v("scoreText", scoreText);
        v("PauseMenu", PauseMenu);
        v("text", text);
        v("intro", intro);
        v("loadingBar", loadingBar);
        v("heath", heath);
        v("comboObject", comboObject);
        v("comboText", comboText);
        v("perfectEffects", perfectEffects);
        v("cameraSceneObject", cameraSceneObject);
        v("zoomSpeed", zoomSpeed);
        v("reader", reader);
        v("dieAudioSource", dieAudioSource);
        v("mukbangControl", mukbangControl);
        v("characterControl", characterControl);
        v("watchReplayButton", watchReplayButton);
        v("restartKey", restartKey);
        v("practiceLabel", practiceLabel);
        v("practicePlate", practicePlate);
        v.Method("Play", &SceneProcess::PlaySelected);
        v.Method("PlaySong", &SceneProcess::PlaySong);
        v.Method("GameState", &SceneProcess::GameStateInt);
        v.Method("ClickMenu", &SceneProcess::ClickMenu);
        v.Method("ClickRetry", &SceneProcess::ClickRetry);
        v.Method("QuickRestart", &SceneProcess::QuickRestart);
        v.Method("PauseGame", &SceneProcess::PauseGame);
        v.Method("ResumeGame", &SceneProcess::ResumeGame);
        v.Method("TogglePause", &SceneProcess::TogglePause);
        v.Method("WatchReplay", &SceneProcess::WatchReplay);
    }

    // Plays the selected song (catalogue::SongData), with the song-start hand-off.
    void Play();
    // Plays a song folder at normal with the default opponent; no hand-off is made.
    void Play(const std::string& song);
    static SongDifficultMode ConvertToDiff(int i);
    // Shows the panels of a state; values outside 0-5 change nothing.
    void GameState(GAMESTATE state);
    void ClickMenu();
    void ClickRetry();
    // The restart key: the song from its start at once, while it plays, is paused, is being lost
    // or shows its result; nothing during the intro before a song or while a replay plays back.
    void QuickRestart();
    void PauseGame();
    void ResumeGame();
    // Plays the last attempt again from its replay (the win panel's "watch replay"): the same
    // song, its presses delivered to the lane buttons as a finger's, then its result again. A
    // replay stores nothing, reports nothing and shows no interstitial.
    void WatchReplay();
    // Plays `replay` back on the selected song (WatchReplay, and the command line's --replay).
    void PlayReplay(Replay replay);
    // The platform's pause request (Escape, Back): pauses a song in play, resumes a paused one,
    // and leaves the win and loss panels alone.
    void TogglePause();
    // The chart player's end of song.
    void FinishedMusic();

    // The chart player's callbacks.
    void Correct(const MusicNote& note, PressState grade);
    void Miss(const MusicNote& note, int score);
    void Dance(const MusicNote& note);
    void Beat(int half);

    int CalculateStars() const { return PlayRules::CalculateStars(score, loss, correct); }

    // State, read by hand-offs, tools and tests.
    GAMESTATE state() const { return state_; }
    int lossCount() const { return loss; }
    int correctCount() const { return correct; }
    int comboCount() const { return combo; }
    int scorePoints() const { return score; }
    // The death sequence runs (from the miss that emptied the bar until the next song start).
    bool dying() const { return dying_; }
    // The song the hand-offs are told about: the selected one, or none for a song by name.
    const catalogue::MenuSong* song() const { return song_.get(); }
    // A practice run (play/Practice.h): chosen when the song started; it makes no WinSteps
    // hand-off (no stars stored, nothing unlocked), and the hand-offs read it for the rest.
    bool practice() const { return practice_; }
    float practiceRate() const { return practiceRate_; }
    // What the practice label says for a rate: "Practice ×0.9".
    static std::string PracticeLabel(float rate);
    // An empty health bar does not end the song: a practice run, and a replay of one.
    bool keepsGoingEmpty() const { return practice_ || (replaying_ && replayPractice_); }
    // The song under way is a replay played back (its presses come from the file, not a player).
    bool replaying() const { return replaying_; }
    // Whether any play screen plays a replay now: lane pressers other than the replay's wait.
    static bool ReplayUnderWay(engine::Engine& engine);
    // The last attempt's replay (none before the first song has loaded), and its file.
    const std::optional<Replay>& lastReplay() const { return lastReplay_; }
    const std::filesystem::path& lastReplayFile() const { return lastReplayFile_; }
    // The song's tallies beyond the score: grades, misses, longest combo, tap errors.
    const PlayStats& stats() const { return stats_; }
    // The song start waits for the song's files (platform/content.h): true until they are here.
    bool waitingForFiles() const { return waitingForFiles_; }
    // What the last song start could not load; empty when it loaded.
    const std::string& unavailable() const { return unavailable_; }

  protected:
    void Awake() override;
    void Start() override;
    void OnApplicationPause(bool paused) override;
    void OnDestroy() override;

  private:
    void ShowPracticeLabel();
    void FadeStatusWithZoom();
    float statusAlpha_ = 1;
    void PlaySelected() { Play(); }
    void PlaySong(std::string song) { Play(song); }
    void GameStateInt(int state) { GameState(static_cast<GAMESTATE>(state)); }
    void Restart();
    void Preload();
    void UpdateUI();
    void ShowCombo();
    void ShowPefectEffect(PressState grade);
    void Zoom(float z);
    void PlayDieSound();
    void StopDieSound();
    void WinSteps();
    void Unavailable(std::string message);
    void BeginAttempt();
    // Ends the attempt being recorded (if any) and saves its replay.
    void FinishAttempt();
    void RecordPresses();
    // Back from a replay to the player's own presses and timing.
    void EndReplay();
    bool Playing() const;

    engine::Routine PlaySongEnum(std::string character, std::string song,
                                 SongDifficultMode modeDiff);
    engine::Routine CamZoom(float z);
    engine::Routine DieEnum();
    engine::Routine hideCombo();

    int loss = 0;
    int correct = 0;
    int combo = 0;
    int score = 0;
    const int minCombo = 0;
    bool abc = false;
    engine::RoutineHandle oldZoom;
    engine::RoutineHandle corCombo;

    GAMESTATE state_ = GAMESTATE::IDLD;
    bool stateShown_ = false;
    bool songLoaded_ = false;
    bool waitingForFiles_ = false;
    // A song start is under way (from Play, a retry or a replay until its song has loaded): its
    // PLAYING is told to the hand-offs once the song has loaded, with the new attempt's clock and
    // counters, not the last attempt's.
    bool songStarting_ = false;
    bool dying_ = false;
    bool handoffs_ = false;
    std::shared_ptr<const catalogue::MenuSong> song_;
    std::string unavailable_;
    std::string songName_;  // the folder of a song played by name alone
    // The status line, formatted without allocating once its text has grown.
    std::string statusLine_;
    // The selected song's resources, read while the scene loads and held, so the song starts
    // without reading files.
    std::vector<std::shared_ptr<void>> preloaded_;
    PlayStats stats_;
    bool practice_ = false;
    bool replayPractice_ = false;  // the replay played back was a practice run
    float practiceRate_ = 1;

    // The attempt's presses, as the lane input reports them and as the judge saw them.
    struct PendingTouch {
        int lane;
        bool down;
    };
    std::vector<PendingTouch> pending_;
    uint64_t drawHook_ = 0;
    bool recording_ = false;
    Replay attempt_;
    int64_t attemptFrame_ = 0;
    double attemptTime_ = 0;
    std::optional<Replay> lastReplay_;
    std::filesystem::path lastReplayFile_;
    bool replaying_ = false;
    engine::Ref<engine::GameObject> replayPresser_;
    // The chart player's own timing, put back once a replay (which brings its own) is over.
    bool savedTimingFromSettings_ = true;
    TimingOptions savedTiming_;
};

}  // namespace play
