// The game's runs, in the window or headless: the scenes registered (menu, play screen, settings,
// calibration), the song and touches or replay the command line names, and both frame loops.
#include "app/PlayRun.h"


#include "ads/AdMediationManager.h"
#include "catalogue/MenuLoadSong.h"
#include "catalogue/SongData.h"
#include "play/LanePlayers.h"
#include "play/PlayerChoices.h"
#include "play/Replay.h"
#include "play/Practice.h"
#include "play/SceneProcess.h"
#include "play/ScreenRequests.h"
#include "play/SongPaths.h"
#include "play/TouchFile.h"

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/data_path.h"
#include "platform/engine/FileRead.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SceneFile.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/prefab.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/time.h"
#include "platform/ui.h"

#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace app {

namespace {

bool ReadTouches(const std::string& path, std::vector<play::ScriptedLanes::Action>& actions,
                 std::ostream& err) {
    engine::FileText file = play::ReadTouchFile(path);
    if (!file.ok()) {
        err << file.error << '\n';
        return false;
    }
    std::vector<play::TouchAction> parsed;
    std::string error;
    if (!play::ParseTouches(file.text, path, parsed, error)) {
        err << error << '\n';
        return false;
    }
    for (const play::TouchAction& t : parsed) {
        play::ScriptedLanes::Action a;
        using K = play::TouchAction::Kind;
        using P = play::ScriptedLanes::Action::Kind;
        a.kind = t.kind == K::Down    ? P::Down
                 : t.kind == K::Up    ? P::Up
                 : t.kind == K::Pause ? P::Pause
                                      : P::Resume;
        a.byFrame = t.byFrame;
        a.frame = t.frame;
        a.ms = t.ms;
        a.lane = t.lane;
        actions.push_back(a);
    }
    return true;
}

}  // namespace

void RegisterProblemScene(engine::Engine& engine) {
    if (!engine.HasScene(kProblemScene))
        engine.RegisterScene(kProblemScene, [](engine::Engine&) {});
}

void RegisterMenuStandIn(engine::Engine& engine, bool& requested) {
    if (engine.HasScene(kMenuScene))
        return;
    engine.RegisterScene(kMenuScene, [&requested](engine::Engine&) { requested = true; });
}

bool AddPresser(engine::Engine& engine, const PlayOptions& o, std::ostream& err) {
    if (!o.autoplay && o.touchesFile.empty())
        return true;
    std::vector<play::ScriptedLanes::Action> actions;
    if (!o.autoplay && !ReadTouches(o.touchesFile, actions, err))
        return false;
    engine::GameObject* presser = engine.CreateObject(o.autoplay ? "Autoplay" : "Touch file");
    engine::DontDestroyOnLoad(presser);
    if (o.autoplay)
        presser->AddComponent<play::Autoplay>();
    else
        presser->AddComponent<play::ScriptedLanes>()->actions = std::move(actions);
    return true;
}

namespace {

// A scene built from its file at each load, so GAME_CONTENT_DIR and the app's pack folder both
// apply; the session remembers whether the last load of each built it and why not.
struct SceneFileState {
    bool loaded = false;
    std::string error;
};
struct SceneFiles {
    std::map<play::Screen, SceneFileState> states;
};

SceneFileState& StateOf(engine::Engine& engine, play::Screen screen) {
    return engine.session().Get<SceneFiles>().states[screen];
}

void RegisterSceneFromFile(engine::Engine& engine, play::Screen screen, bool playerChoices) {
    engine.RegisterScene(play::SceneName(screen), [screen, playerChoices](engine::Engine& e) {
        SceneFileState& state = StateOf(e, screen);
        state.error.clear();
        // The play screen takes the player's lane keys and colours as it is built.
        engine::SceneDocument::Edit edit;
        if (playerChoices)
            edit = [choices = play::PlayerChoices::FromSettings()](nlohmann::json& doc) {
                choices.Apply(doc);
            };
        auto doc = engine::SceneDocument::LoadFile(
            engine::Resources::Root() / play::SceneFile(screen), &state.error, edit);
        state.loaded = doc != nullptr;
        if (!doc) {
            engine::Log::Error("{}", state.error);
            return;
        }
        doc->Build(e);
    });
}

}  // namespace

void RegisterScreenFromFile(engine::Engine& engine, play::Screen screen) {
    RegisterSceneFromFile(engine, screen, false);
}

bool SceneLoaded(engine::Engine& engine, play::Screen screen) {
    return StateOf(engine, screen).loaded;
}

const std::string& SceneError(engine::Engine& engine, play::Screen screen) {
    return StateOf(engine, screen).error;
}

void RegisterCalibrationScene(engine::Engine& engine) {
    RegisterSceneFromFile(engine, play::Screen::Calibration, false);
}

bool CalibrationSceneLoaded(engine::Engine& engine) {
    return SceneLoaded(engine, play::Screen::Calibration);
}

const std::string& CalibrationSceneError(engine::Engine& engine) {
    return SceneError(engine, play::Screen::Calibration);
}

void RegisterSettingsScene(engine::Engine& engine) {
    RegisterSceneFromFile(engine, play::Screen::Settings, false);
}

bool SettingsSceneLoaded(engine::Engine& engine) {
    return SceneLoaded(engine, play::Screen::Settings);
}

void RegisterGamePlayScene(engine::Engine& engine) {
    RegisterSceneFromFile(engine, play::Screen::GamePlay, true);
}

bool GamePlaySceneLoaded(engine::Engine& engine) {
    return SceneLoaded(engine, play::Screen::GamePlay);
}

const std::string& GamePlaySceneError(engine::Engine& engine) {
    return SceneError(engine, play::Screen::GamePlay);
}

void RegisterMenuScene(engine::Engine& engine) {
    RegisterSceneFromFile(engine, play::Screen::Menu, false);
}

bool MenuSceneLoaded(engine::Engine& engine) {
    return SceneLoaded(engine, play::Screen::Menu);
}

const std::string& MenuSceneError(engine::Engine& engine) {
    return SceneError(engine, play::Screen::Menu);
}

namespace {

// The catalogue's entry for the folder: at that difficulty if it lists one (the catalogue's own
// record, so the win panel finds the songs after it), else a copy of its first listing (the
// folder's number, name and opponent) at the asked difficulty. Loads the catalogue as the menu
// does, so the win panel has suggestions on a song started from the command line too.
std::shared_ptr<const catalogue::MenuSong> CatalogueEntry(const std::string& song, int diff) {
    engine::Asset<engine::TextAsset> file("catalogue");
    file.Resolve();
    catalogue::MenuLoadSong::LoadSong(file);
    std::shared_ptr<const catalogue::MenuSong> first;
    for (const catalogue::MenuTab& tab : catalogue::MenuLoadSong::allTabs.tabs) {
        for (const std::shared_ptr<const catalogue::MenuSong>& s : tab.items) {
            if (s->song != song)
                continue;
            if (s->diff == diff)
                return s;
            if (!first)
                first = s;
        }
    }
    if (!first)
        return nullptr;
    auto other = std::make_shared<catalogue::MenuSong>(*first);
    other->diff = diff;
    return other;
}

// The opponent the chart names, when the pack has its template.
std::optional<std::string> ChartOpponent(const std::string& song, int diff) {
    auto chart = engine::Resources::Load<engine::TextAsset>(
        play::SongPaths::Chart(song, play::SongPaths::ModeFromDiff(diff)));
    if (!chart)
        return std::nullopt;
    nlohmann::json j = nlohmann::json::parse(chart->text(), nullptr, false);
    if (!j.is_object() || !j.contains("song") || !j["song"].is_object() ||
        !j["song"].contains("player2") || !j["song"]["player2"].is_string())
        return std::nullopt;
    std::string p2 = j["song"]["player2"].get<std::string>();
    if (!engine::Resources::Exists<engine::Prefab>(play::SongPaths::Character(p2)))
        return std::nullopt;
    return p2;
}

}  // namespace

void SelectSong(engine::Engine& engine, const PlayOptions& o, std::optional<play::Replay> replay) {
    std::shared_ptr<const catalogue::MenuSong> entry = CatalogueEntry(o.song, o.diff);
    if (!entry) {
        auto song = std::make_shared<catalogue::MenuSong>();
        song->song = o.song;
        song->name = o.song;
        song->diff = o.diff;
        song->unlock = true;
        song->character =
            ChartOpponent(o.song, o.diff).value_or(std::string(play::SongPaths::kDefaultCharacter));
        entry = std::move(song);
    }
    play::PlayRequest request;
    request.song = std::move(entry);
    if (replay) {
        request.mode = play::PlayRequest::Mode::Replay;
        request.replay = std::move(replay);
    } else if (o.practiceRate > 0) {
        request.mode = play::PlayRequest::Mode::Practice;
        request.rate = o.practiceRate;
    }
    // (A rate the game does not offer was refused with the command line.)
    play::Prepare(engine, std::move(request));
}

bool LoadFirstScene(engine::Engine& engine, const PlayOptions& o, std::ostream& err,
                    std::optional<play::Replay> replay) {
    // From the menu as well: with --from-menu --practice every song it starts is practised.
    if (o.practiceRate > 0)
        play::Practice::Choose(engine, o.practiceRate);
    else
        play::Practice::Clear(engine);
    if (o.fromMenu) {
        // The menu's ad hooks ask for a banner as the scene wakes: the ad manager, which starts
        // the ad service, must be there first.
        ads::AdMediationManager::Instance();
        if (!engine.LoadSceneImmediately(kMenuScene) || !MenuSceneLoaded(engine)) {
            err << MenuSceneError(engine) << '\n';
            return false;
        }
        return true;
    }
    SelectSong(engine, o, std::move(replay));
    if (!engine.LoadSceneImmediately(kGamePlayScene) || !GamePlaySceneLoaded(engine)) {
        err << GamePlaySceneError(engine) << '\n';
        return false;
    }
    return true;
}

bool ReadReplay(PlayOptions& o, play::Replay& chosen, std::ostream& err) {
    engine::FileText file = engine::ReadFileCapped(o.replayFile, play::Replay::kMaxBytes, "a replay");
    if (!file.ok()) {
        err << file.error << '\n';
        return false;
    }
    play::Replay replay;
    std::string error;
    if (!play::Replay::ReadHeader(file.text, o.replayFile, replay, error)) {
        err << error << '\n';
        return false;
    }
    std::vector<play::TouchAction> actions;
    if (!play::ParseTouches(file.text, o.replayFile, actions, error)) {
        err << error << '\n';
        return false;
    }
    for (const play::TouchAction& a : actions) {
        using K = play::TouchAction::Kind;
        if (a.byFrame || (a.kind != K::Down && a.kind != K::Up)) {
            err << o.replayFile << ":" << a.line
                << ": a replay holds presses at song-clock times only (\"TIME LANE down|up\")\n";
            return false;
        }
        if (replay.presses.size() >= play::Replay::kMaxPresses) {
            err << o.replayFile << ": more than " << play::Replay::kMaxPresses
                << " presses, refused\n";
            return false;
        }
        replay.presses.push_back({a.ms, a.lane, a.kind == K::Down});
    }
    o.song = replay.song;
    o.diff = replay.diff;
    o.practiceRate = 0;
    o.fromMenu = false;
    chosen = std::move(replay);
    return true;
}

}  // namespace app
