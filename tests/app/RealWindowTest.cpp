// The game program in a real X11 window: a private Xvfb, SDL's x11 video driver, keys and clicks
// sent through the X server (XTest) and screenshots read back from the X server itself. It checks
// what a player sees (the menu, the play screen with its lanes and targets, notes moving, the
// pause and loss panels), that clicks pick a song on the menu, that the lane keys play (presses
// on time count as correct), and that Ctrl+Q quits with status 0, leaving no process behind on
// any path.
//
// XTest is linked rather than driven through xdotool: one connection both sends the input and
// reads the screen, XSync tells when the server has taken each event, and no helper process is
// started per key (fewer processes to end, less to wait for on a loaded machine).
#include "app/PlayRun.h"
#include "menu/MenuCell.h"
#include "menu/Tabs.h"
#include "menu/TabsManager.h"
#include "catalogue/SongData.h"
#include "play/NoteReader.h"
#include "play/NoteViewer.h"
#include "play/SceneProcess.h"

#include "platform/audio.h"
#include "platform/engine/DataPath.h"
#include "platform/engine/Resources.h"
#include "platform/input.h"
#include "platform/json.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/sdl/SdlApp.h"
#include "platform/services.h"
#include "platform/services/fake/FakeServices.h"
#include "platform/ui.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would otherwise rename what the headers above declare.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef None
#undef Bool
#undef Status
#undef Always

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The X screen, and the game's window centred on it (no window manager places it).
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 640;
constexpr int kWindowWidth = 960;
constexpr int kWindowHeight = 540;
// Every wait polls for its condition until this long has passed: a sanitized build on a loaded
// two-core machine starts slowly, but a condition that holds comes far sooner.
constexpr auto kStartWait = 40s;
constexpr auto kWait = 20s;
const fs::path kShots = fs::path(GAME_SCREENSHOT_DIR);

// A rectangle in window pixels, origin top left.
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    Box Shrunk(float keep) const {
        const int nw = std::max(1, static_cast<int>(static_cast<float>(w) * keep));
        const int nh = std::max(1, static_cast<int>(static_cast<float>(h) * keep));
        return {x + (w - nw) / 2, y + (h - nh) / 2, nw, nh};
    }
};

// ---------------------------------------------------------------------------------------------
// Where things are on the screen, from the scenes' own layout: the menu and the play scene are
// built in this process, offscreen at the window's size, and their elements' rectangles are read
// and drawn once as the reference pictures the real window is held against.

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // rows from the top

    std::array<double, 3> Mean(const Box& b) const {
        std::array<double, 3> sum{0, 0, 0};
        int n = 0;
        for (int y = std::max(0, b.y); y < std::min(height, b.y + b.h); ++y) {
            for (int x = std::max(0, b.x); x < std::min(width, b.x + b.w); ++x) {
                const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
                for (int c = 0; c < 3; ++c)
                    sum[c] += p[c];
                ++n;
            }
        }
        for (double& s : sum)
            s /= std::max(n, 1);
        return sum;
    }
    // The largest difference of a channel's mean over the box.
    double MeanDistance(const Picture& other, const Box& b) const {
        const auto a = Mean(b), o = other.Mean(b);
        double d = 0;
        for (int c = 0; c < 3; ++c)
            d = std::max(d, std::abs(a[c] - o[c]));
        return d;
    }
    // How many distinct colours (in 4-bit steps) the box holds: a drawn scene has many.
    size_t Colours(const Box& b) const {
        std::set<int> seen;
        for (int y = std::max(0, b.y); y < std::min(height, b.y + b.h); y += 2) {
            for (int x = std::max(0, b.x); x < std::min(width, b.x + b.w); x += 2) {
                const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
                seen.insert((p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4));
            }
        }
        return seen.size();
    }
    bool Save(const fs::path& file) const {
        engine::FrameCapture c;
        c.width = width;
        c.height = height;
        c.rgba = rgba;
        return c.WritePng(file);
    }
};

Picture FromCapture(const engine::FrameCapture& c) {
    return {c.width, c.height, c.rgba};
}

// A lane's colour, as its pad's arrow shows it: the mean of the pad's most saturated pixels.
std::array<int, 3> LaneColour(const Picture& p, const Box& pad) {
    auto sat = [&](const uint8_t* px) {
        return std::max({px[0], px[1], px[2]}) - std::min({px[0], px[1], px[2]});
    };
    int most = 0;
    for (int y = pad.y; y < pad.y + pad.h; ++y)
        for (int x = pad.x; x < pad.x + pad.w; ++x)
            most = std::max(most, sat(&p.rgba[(static_cast<size_t>(y) * p.width + x) * 4]));
    std::array<double, 3> sum{0, 0, 0};
    int n = 0;
    for (int y = pad.y; y < pad.y + pad.h; ++y) {
        for (int x = pad.x; x < pad.x + pad.w; ++x) {
            const uint8_t* px = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
            if (sat(px) * 10 >= most * 8) {
                for (int c = 0; c < 3; ++c)
                    sum[c] += px[c];
                ++n;
            }
        }
    }
    return {int(sum[0] / std::max(n, 1)), int(sum[1] / std::max(n, 1)),
            int(sum[2] / std::max(n, 1))};
}

// The lowest row of the note nearest each lane's target (window pixels), or -1 for a lane
// without one: rows a good part of whose width is the lane's colour, between `top` and the
// target, and not the stage as it stands without notes (`empty`). The stage's glow and the
// intro's words are other colours.
std::array<int, 4> NoteHeads(const Picture& shot, const Picture& empty,
                             const std::array<std::array<int, 3>, 4>& colours,
                             const std::array<Box, 4>& targets, int top) {
    std::array<int, 4> heads{-1, -1, -1, -1};
    for (int lane = 0; lane < 4; ++lane) {
        const Box& t = targets[lane];
        int solidRows = 0;
        for (int y = std::max(0, top); y < std::min(t.y, shot.height); ++y) {
            int n = 0;
            for (int x = std::max(0, t.x); x < std::min(t.x + t.w, shot.width); ++x) {
                const size_t i = (static_cast<size_t>(y) * shot.width + x) * 4;
                int d = 0, fromStage = 0;
                for (int c = 0; c < 3; ++c) {
                    d = std::max(d, std::abs(int(shot.rgba[i + c]) - colours[lane][c]));
                    fromStage = std::max(fromStage,
                                         std::abs(int(shot.rgba[i + c]) - int(empty.rgba[i + c])));
                }
                n += d < 60 && fromStage > 60;
            }
            if (n * 4 >= t.w) {
                ++solidRows;
                heads[lane] = y;
            }
        }
        // An arrow is tens of rows tall; a few rows are a passing speck.
        if (solidRows < 6)
            heads[lane] = -1;
    }
    return heads;
}

struct PlayLayout {
    std::array<Box, 4> lanes;    // the lane pads (left, down, up, right)
    std::array<Box, 4> targets;  // the targets the notes fly to
    Box notes;  // where the player's notes travel: above the targets, below the status
    std::array<std::array<int, 3>, 4> colours;  // each lane's colour
    Box pause;                                  // the pause button
    Box pauseCard, resume;                      // the pause panel's card and its resume button
    Box lossCard, lossRetry;                    // the loss panel's card and its retry button
    Picture playing, paused, lost;              // the reference pictures
};

struct MenuLayout {
    // As the menu opens: its tab row and first cell.
    Box tabs, firstCell;
    Picture opened;
    // The tab that lists the song, and with it open the song's cell and the cell's picture.
    Box tab, cell, thumbnail;
    Picture listed;
};

class LayoutReader {
  public:
    // `data`: a fresh data folder, as the game's, so the menu shows a first start's progress.
    LayoutReader(int width, int height, const fs::path& data) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        engine::Resources::SetRoot(GAME_CONTENT_PACK_DIR);
        engine::SetDataPath(data);
        engine::PreferenceStore::Reload();
        engine::SdlAppOptions o;
        o.hidden = true;
        o.vsync = false;
        o.windowWidth = width;
        o.windowHeight = height;
        o.fillWindow = true;
        window_ = std::make_unique<engine::SdlApp>(engine_, o);
        ok_ = window_->ok();
        if (!ok_)
            return;
        window_->SetDrawing(false);
        audio_ = engine::AudioSystem::CreateVirtual();
        audio_->AttachTo(engine_);
        services::AttachTo(engine_);
        app::RegisterGamePlayScene(engine_);
        app::RegisterMenuScene(engine_);
    }
    ~LayoutReader() {
        catalogue::SongData::SetSong(nullptr);
        if (audio_)
            audio_->Detach();
        window_.reset();
        audio_.reset();
        engine::Screen::SetDesignSize(1280, 720);
        engine::Resources::SetRoot({});
        engine::SetDataPath({});
        engine::PreferenceStore::Reload();
    }
    bool ok() const { return ok_; }

    // The menu as the game opens on it; the tab that lists the song at `diff` and where, with
    // that tab open, the song's cell is.
    bool ReadMenu(const std::string& song, int diff, MenuLayout& out) {
        if (!engine_.LoadSceneImmediately(app::kMenuScene) || !app::MenuSceneLoaded(engine_)) {
            ADD_FAILURE() << app::MenuSceneError(engine_);
            return false;
        }
        auto* manager = engine_.FindObjectOfType<menu::TabsManager>();
        if (!manager)
            return false;
        for (int i = 0; i < 300 && (manager->cells().empty() || !manager->cells()[0]); ++i)
            Frame();
        // Long enough for anything that eases in to stand still.
        Settle();
        if (manager->cells().empty() || manager->tabButtons().empty())
            return false;
        out.opened = Draw();
        out.tabs = Ui("Tab row");
        out.firstCell = Of(manager->cells()[0]->gameObject());

        auto find = [&]() -> menu::MenuCell* {
            for (const auto& ref : manager->cells()) {
                menu::MenuCell* c = ref.get();
                if (c && c->gameObject()->activeInHierarchy() && c->song && c->song->song == song &&
                    c->song->diff == diff)
                    return c;
            }
            return nullptr;
        };
        menu::MenuCell* cell = find();
        for (size_t t = 0; !cell && t < manager->tabButtons().size(); ++t) {
            menu::Tabs* tab = manager->tabButtons()[t].get();
            if (!tab)
                continue;
            Draw();
            out.tab = Of(tab->gameObject());
            Tap(tab->gameObject());
            Settle();
            cell = find();
        }
        if (!cell) {
            ADD_FAILURE() << "no tab of the menu lists " << song << " at " << diff;
            return false;
        }
        out.listed = Draw();
        out.cell = Of(cell->gameObject());
        out.thumbnail = cell->thumnail ? Of(cell->thumnail->gameObject()) : Box{};
        return out.cell.w > 0 && out.thumbnail.w > 0 && out.tab.w > 0;
    }

    bool ReadPlay(const std::string& song, int diff, PlayLayout& out) {
        app::PlayOptions options;
        options.song = song;
        options.diff = diff;
        app::SelectSong(engine_, options);
        if (!engine_.LoadSceneImmediately(app::kGamePlayScene) || !app::GamePlaySceneLoaded(engine_))
            return false;
        auto* screen = engine_.FindObjectOfType<play::SceneProcess>();
        if (!screen)
            return false;
        for (int i = 0; i < 600 && !play::NoteReader::use->startGame(); ++i)
            Frame();
        // The stage as it stands between the intro and the first note: the reference the lanes
        // are held against, and that a note stands out from.
        auto notesShown = [] {
            for (const auto& v : play::NoteReader::use->listNoteViewers()) {
                if (v && v->gameObject()->activeInHierarchy())
                    return true;
            }
            return false;
        };
        const engine::Camera* camera = engine::Camera::MainOf(engine_);
        if (!camera)
            return false;
        // The camera comes in from a close-up at the start and then swings on the beat between
        // two sizes; the lanes are read at the middle of that swing.
        const float beatSize = (play::PlayRules::kBeatZoomOut + play::PlayRules::kBeatZoomIn) / 2;
        auto settled = [&] {
            return play::NoteReader::SongTime >= 0 && !notesShown() &&
                   !(screen->intro && screen->intro->activeInHierarchy()) &&
                   std::abs(camera->orthographicSize - beatSize) < 0.03f;
        };
        for (int i = 0; i < 600 && !settled(); ++i)
            Frame();
        if (!settled()) {
            ADD_FAILURE() << "the stage did not settle before the first note";
            return false;
        }
        out.playing = Draw();
        const char* lanes[] = {"Lane left", "Lane down", "Lane up", "Lane right"};
        const char* targets[] = {"Target left", "Target down", "Target up", "Target right"};
        int top = kWindowHeight, left = kWindowWidth, right = 0;
        for (int i = 0; i < 4; ++i) {
            out.lanes[i] = Ui(lanes[i]);
            engine::GameObject* t = Named(targets[i]);
            auto* sprite = t ? t->GetComponent<engine::SpriteRenderer>() : nullptr;
            if (!sprite || !sprite->sprite)
                return false;
            const engine::Vector3 at = t->transform()->position();
            const engine::Vector3 scale = t->transform()->lossyScale();
            const engine::Vector2 size = sprite->sprite->size();
            out.targets[i] = World(*camera, at, {size.x * scale.x, size.y * scale.y});
            top = std::min(top, out.targets[i].y);
            left = std::min(left, out.targets[i].x);
            right = std::max(right, out.targets[i].x + out.targets[i].w);
        }
        // Below the status line, which changes with the counts.
        const Box status = Ui("Status");
        out.notes = {left, status.y + status.h, right - left, top - status.y - status.h};
        out.pause = Ui("Pause");
        for (int i = 0; i < 4; ++i)
            out.colours[i] = LaneColour(out.playing, out.lanes[i]);

        screen->TogglePause();
        Frame();
        out.paused = Draw();
        out.pauseCard = Ui("Card");
        out.resume = Ui("Resume");
        screen->TogglePause();

        screen->GameState(play::GAMESTATE::FAIL);
        for (int i = 0; i < 90; ++i)
            Frame();
        out.lost = Draw();
        out.lossCard = Ui("Card");
        out.lossRetry = Ui("Retry");
        return out.pauseCard.w > 0 && out.lossCard.w > 0 && out.resume.w > 0;
    }

  private:
    void Frame() { window_->RunFrame(1.0 / 30); }
    void Settle() {
        for (int i = 0; i < 60; ++i)
            Frame();
    }
    // A finger down and up at the centre of an element, as the window would deliver it.
    void Tap(engine::GameObject* o) {
        const engine::Vector2 at = o->GetComponent<engine::RectTransform>()->screenRect().center();
        for (engine::PointerPhase phase : {engine::PointerPhase::Down, engine::PointerPhase::Up}) {
            engine::PointerEvent e;
            e.pointerId = 5;
            e.phase = phase;
            e.position = at;
            engine_.input().Queue(e);
            Frame();
        }
    }
    Picture Draw() {
        window_->RequestCapture();
        Frame();
        return FromCapture(window_->capture());
    }
    engine::GameObject* Named(const std::string& name) {
        engine::GameObject* found = nullptr;
        for (const auto& obj : engine_.objects()) {
            if (obj->name == name && obj->activeInHierarchy())
                found = obj.get();
        }
        return found;
    }
    // Design rectangles have their origin at the lower left; the window's at the top left.
    Box FromDesign(engine::Vector2 lowerLeft, engine::Vector2 upperRight) const {
        const engine::Letterbox& box = window_->letterbox();
        const engine::Vector2 a = box.DesignToWindow(lowerLeft);
        const engine::Vector2 b = box.DesignToWindow(upperRight);
        const int x0 = static_cast<int>(std::lround(std::min(a.x, b.x)));
        const int y0 = static_cast<int>(std::lround(std::min(a.y, b.y)));
        const int x1 = static_cast<int>(std::lround(std::max(a.x, b.x)));
        const int y1 = static_cast<int>(std::lround(std::max(a.y, b.y)));
        return {x0, y0, x1 - x0, y1 - y0};
    }
    Box Ui(const std::string& name) {
        engine::GameObject* o = Named(name);
        if (!o)
            ADD_FAILURE() << "no element " << name << " in the layout";
        return o ? Of(o) : Box{};
    }
    Box Of(engine::GameObject* o) const {
        auto* rt = o->GetComponent<engine::RectTransform>();
        if (!rt) {
            ADD_FAILURE() << o->name << " is not an interface element";
            return {};
        }
        const engine::Rect r = rt->screenRect();
        return FromDesign({r.x, r.y}, {r.xMax(), r.yMax()});
    }
    Box World(const engine::Camera& camera, engine::Vector3 centre, engine::Vector2 size) const {
        const engine::Vector2 a =
            camera.WorldToScreenPoint({centre.x - size.x / 2, centre.y - size.y / 2, centre.z});
        const engine::Vector2 b =
            camera.WorldToScreenPoint({centre.x + size.x / 2, centre.y + size.y / 2, centre.z});
        return FromDesign(a, b);
    }

    services::fake::ScopedFakeServices fakes_;
    engine::Engine engine_;
    std::unique_ptr<engine::SdlApp> window_;
    std::unique_ptr<engine::AudioSystem> audio_;
    bool ok_ = false;
};

// ---------------------------------------------------------------------------------------------
// Processes: each in its own process group, killed with its parent, so neither a failed check nor
// a killed test run leaves an X server or a game behind.

std::vector<std::string> LiveProcessesIn(const std::vector<pid_t>& groups);

class Child {
  public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { Kill(); }

    // Starts `args` with `env`; `stdoutFd` (or -1: /dev/null) becomes its standard output and
    // `stderrFile` its standard error. Descriptors in `keep` stay open in the child.
    bool Start(const std::vector<std::string>& args, const std::vector<std::string>& env,
               int stdoutFd, const fs::path& stderrFile, std::vector<int> keep = {}) {
        std::vector<std::string> a = args, e = env;
        std::vector<char*> argv, envp;
        for (std::string& s : a)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        for (std::string& s : e)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        const int errFd = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int nullFd = open("/dev/null", O_RDWR | O_CLOEXEC);
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls between fork and exec.
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
            dup2(nullFd, 0);
            dup2(stdoutFd >= 0 ? stdoutFd : nullFd, 1);
            dup2(errFd >= 0 ? errFd : nullFd, 2);
            for (int fd : keep) {
                const int flags = fcntl(fd, F_GETFD);
                fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
            }
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        if (errFd >= 0)
            close(errFd);
        if (nullFd >= 0)
            close(nullFd);
        if (pid_ < 0) {
            pid_ = 0;
            return false;
        }
        // Also from this side, so the group exists before anything is sent to it.
        setpgid(pid_, pid_);
        groups_.push_back(pid_);
        return true;
    }

    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0 && !status_; }

    // The exit status once it has ended (128 + signal when killed), polled without waiting.
    std::optional<int> Poll() {
        if (pid_ > 0 && !status_) {
            int s = 0;
            if (waitpid(pid_, &s, WNOHANG) == pid_)
                status_ = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
        }
        return status_;
    }
    std::optional<int> WaitExit(Clock::duration limit) {
        const auto deadline = Clock::now() + limit;
        while (!Poll() && Clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        return status_;
    }

    // Asks the group to end (SIGTERM), then kills what is left of it after `grace`.
    void Stop(Clock::duration grace) {
        if (pid_ <= 0)
            return;
        if (!Poll()) {
            kill(-pid_, SIGTERM);
            WaitExit(grace);
        }
        Kill();
    }
    void Kill() {
        if (pid_ <= 0)
            return;
        // Once the leader is reaped its number may be taken again, but not while any process of
        // its group lives: the group is killed only when it has been seen alive.
        if (!status_ || !LiveProcessesIn({pid_}).empty())
            kill(-pid_, SIGKILL);
        if (!status_) {
            int s = 0;
            if (waitpid(pid_, &s, 0) == pid_)
                status_ = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
        }
    }

    // Every process group this test has started.
    static const std::vector<pid_t>& groups() { return groups_; }

  private:
    pid_t pid_ = 0;
    std::optional<int> status_;
    static inline std::vector<pid_t> groups_;
};

// The live processes (not zombies) in any of the groups.
std::vector<std::string> LiveProcessesIn(const std::vector<pid_t>& groups) {
    std::vector<std::string> live;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(), ::isdigit))
            continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        // pid (comm) state ppid pgrp ...: the command may hold spaces, so read after its ')'.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        long ppid = 0, pgrp = 0;
        rest >> state >> ppid >> pgrp;
        if (state == 'Z' || state == 'X')
            continue;
        if (std::find(groups.begin(), groups.end(), pgrp) != groups.end())
            live.push_back(pid + " " + stat.substr(stat.find('('), close - stat.find('(') + 1));
    }
    return live;
}

std::string ReadAll(const fs::path& file, size_t limit = 64 * 1024) {
    std::ifstream in(file, std::ios::binary);
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

// ---------------------------------------------------------------------------------------------
// The X server and what the test does through it.

class XServer {
  public:
    ~XServer() {
        if (display_)
            XCloseDisplay(display_);
        // SIGTERM first: the server removes its lock file and socket on the way out.
        server_.Stop(5s);
    }

    // Starts Xvfb on a free display number, which it reports on a pipe once it listens.
    bool Start(const fs::path& dir, std::string& problem) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            problem = "no pipe";
            return false;
        }
        const std::string screen =
            std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        log_ = dir / "xvfb.log";
        const bool started = server_.Start({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]),
                                            "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                                           env, -1, log_, {fds[1]});
        close(fds[1]);
        if (!started) {
            close(fds[0]);
            problem = "Xvfb cannot start";
            return false;
        }
        std::string number;
        const auto deadline = Clock::now() + kStartWait;
        while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char buf[32];
                const ssize_t n = read(fds[0], buf, sizeof buf);
                if (n <= 0)
                    break;
                number.append(buf, static_cast<size_t>(n));
            }
            if (server_.Poll())
                break;
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            problem = "Xvfb reported no display number: " + ReadAll(log_);
            return false;
        }
        name_ = ":" + number.substr(0, number.find('\n'));
        // A window that goes away between listing and asking about it is an answer, not a reason
        // to end the test process (Xlib's default).
        XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
        while (!display_ && Clock::now() < deadline) {
            display_ = XOpenDisplay(name_.c_str());
            if (!display_)
                std::this_thread::sleep_for(50ms);
        }
        if (!display_) {
            problem = "cannot connect to Xvfb on " + name_;
            return false;
        }
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
            problem = "Xvfb has no XTest extension";
            return false;
        }
        return true;
    }

    const std::string& name() const { return name_; }
    Child& process() { return server_; }

    // The mapped window whose _NET_WM_PID is `pid`, and where it is on the screen.
    std::optional<Box> FindWindow(pid_t pid, Window& found) {
        Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, root, &root, &parent, &children, &count))
            return std::nullopt;
        const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
        std::optional<Box> box;
        for (unsigned i = 0; i < count && !box; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display_, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                                   &format, &items, &after, &data) == Success &&
                data && items == 1 && format == 32 &&
                static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
                XWindowAttributes a{};
                if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable) {
                    int x = 0, y = 0;
                    Window child = 0;
                    XTranslateCoordinates(display_, children[i], root, 0, 0, &x, &y, &child);
                    box = Box{x, y, a.width, a.height};
                    found = children[i];
                }
            }
            if (data)
                XFree(data);
        }
        if (children)
            XFree(children);
        return box;
    }

    // The whole X screen as the server holds it.
    Picture Screenshot() {
        Picture p;
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), 0, 0, kScreenWidth,
                                  kScreenHeight, AllPlanes, ZPixmap);
        if (!image)
            return p;
        p.width = kScreenWidth;
        p.height = kScreenHeight;
        p.rgba.resize(static_cast<size_t>(p.width) * p.height * 4);
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                const unsigned long px = XGetPixel(image, x, y);
                uint8_t* o = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
                o[0] = static_cast<uint8_t>((px & image->red_mask) >> Shift(image->red_mask));
                o[1] = static_cast<uint8_t>((px & image->green_mask) >> Shift(image->green_mask));
                o[2] = static_cast<uint8_t>((px & image->blue_mask) >> Shift(image->blue_mask));
                o[3] = 255;
            }
        }
        XDestroyImage(image);
        return p;
    }

    void Focus(Window w) {
        XSetInputFocus(display_, w, RevertToPointerRoot, CurrentTime);
        XSync(display_, False);
    }
    void Key(KeySym sym, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), down ? True : False,
                          CurrentTime);
        XSync(display_, False);
    }
    // A key held long enough for the game to see it in a frame of its own, then let go.
    void Tap(KeySym sym, Clock::duration hold = 90ms) {
        Key(sym, true);
        std::this_thread::sleep_for(hold);
        Key(sym, false);
    }
    void Chord(KeySym modifier, KeySym sym) {
        Key(modifier, true);
        Tap(sym);
        Key(modifier, false);
    }
    void Click(int x, int y) {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(30ms);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(90ms);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
    }

  private:
    static int Shift(unsigned long mask) {
        int s = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++s;
        }
        return s;
    }

    Child server_;
    fs::path log_;
    std::string name_;
    Display* display_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// The game in the window, with its JSON lines on a pipe.

class WindowGame {
  public:
    ~WindowGame() {
        if (out_ >= 0)
            close(out_);
    }

    bool Start(const std::string& display, const fs::path& dataDir,
               const std::vector<std::string>& args) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return false;
        out_ = fds[0];
        fcntl(out_, F_SETFL, O_NONBLOCK);
        // The test's environment, without what would point the game at another display, sound
        // card or data folder.
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "SDL_VIDEODRIVER" &&
                name != "SDL_AUDIODRIVER" && name != "GAME_DATA_DIR" && name != "ASAN_OPTIONS" &&
                name.rfind("GAME_", 0) != 0)
                env.push_back(entry);
        }
        env.push_back("DISPLAY=" + display);
        // The real X11 driver, asked for by name so that no fallback can stand in for it; the
        // sound goes to SDL's silent device, which still plays at the speed of real time.
        env.push_back("SDL_VIDEODRIVER=x11");
        env.push_back("SDL_AUDIODRIVER=dummy");
        // The X client libraries and the GL stack keep memory for the process's life and
        // unload at exit, which LeakSanitizer reports without a library to blame; the game's
        // own leaks are checked by its headless runs in the other tests.
        env.push_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1");
        stderr_ = dataDir / "game-stderr.txt";
        std::vector<std::string> argv{GAME_PROGRAM, "--data-dir", dataDir.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        const bool ok = game_.Start(argv, env, fds[1], stderr_);
        close(fds[1]);
        return ok;
    }

    Child& process() { return game_; }
    std::string errors() const { return ReadAll(stderr_); }

    // The next JSON line for which `match` holds, read as the game writes them; nullopt when the
    // game ends or the wait runs out first.
    std::optional<nlohmann::json> WaitLine(const std::function<bool(const nlohmann::json&)>& match,
                                           Clock::duration limit = kWait) {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            for (size_t nl; (nl = pending_.find('\n')) != std::string::npos;) {
                const std::string line = pending_.substr(0, nl);
                pending_.erase(0, nl + 1);
                nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
                if (j.is_discarded())
                    continue;
                lines_.push_back(j);
                if (match(j))
                    return j;
            }
            if (Clock::now() > deadline || (game_.Poll() && !Drain()))
                return std::nullopt;
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 50) > 0)
                Drain();
        }
    }
    std::optional<nlohmann::json> WaitState(const std::string& state,
                                            Clock::duration limit = kWait) {
        return WaitLine(
            [&](const nlohmann::json& j) {
                return j.value("event", "") == "state" && j.value("state", "") == state;
            },
            limit);
    }
    const std::vector<nlohmann::json>& lines() const { return lines_; }

  private:
    // Reads what is there; false when nothing was.
    bool Drain() {
        char buf[4096];
        bool any = false;
        for (ssize_t n; (n = read(out_, buf, sizeof buf)) > 0;) {
            pending_.append(buf, static_cast<size_t>(n));
            any = true;
        }
        return any;
    }

    Child game_;
    int out_ = -1;
    fs::path stderr_;
    std::string pending_;
    std::vector<nlohmann::json> lines_;
};

// The player's notes of a chart: start and length in ms, and lane.
struct ChartNote {
    float start, length;
    int lane;
};

std::vector<ChartNote> PlayerNotes(const fs::path& chart) {
    std::vector<ChartNote> notes;
    const nlohmann::json j = nlohmann::json::parse(ReadAll(chart, 16 << 20), nullptr, false);
    if (!j.is_object())
        return notes;
    for (const auto& section : j["song"]["notes"]) {
        const bool mustHit = section.value("mustHitSection", false);
        for (const auto& entry : section["sectionNotes"]) {
            // [start, direction, length], on its own or as the entry's "note".
            const nlohmann::json& n = entry.is_object() ? entry["note"] : entry;
            const int dir = n[1].get<int>();
            // A section's own lanes are 0-3; 4-7 are the other side's.
            if ((mustHit && dir <= 3) || (!mustHit && dir > 3 && dir <= 7))
                notes.push_back({n[0].get<float>(), n[2].get<float>(), dir % 4});
        }
    }
    std::sort(notes.begin(), notes.end(),
              [](const ChartNote& a, const ChartNote& b) { return a.start < b.start; });
    return notes;
}

// ---------------------------------------------------------------------------------------------

// Colour means within this many levels of 255: the x11 renderer and the offscreen one filter
// and blend a little differently, a wrong or missing element is far off.
constexpr double kSameLook = 24;

class RealWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* data = std::getenv("GAME_DATA_DIR");
        dir = fs::path(data ? data : fs::temp_directory_path().string()) / "real-window" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        fs::create_directories(kShots);
        // Only this run's pictures stay in the folder.
        for (const auto& f : fs::directory_iterator(kShots)) {
            if (f.path().filename().string().rfind("real-window-", 0) == 0)
                fs::remove(f.path());
        }
        x = std::make_unique<XServer>();
    }

    // On every path, passed or failed: the game and the X server are ended (killed when they
    // do not end by themselves), and nothing of what the test started is left running.
    void TearDown() override {
        game.reset();
        x.reset();
        std::vector<std::string> live;
        for (auto deadline = Clock::now() + 10s; Clock::now() < deadline;) {
            live = LiveProcessesIn(Child::groups());
            if (live.empty())
                break;
            std::this_thread::sleep_for(50ms);
        }
        std::string text;
        for (const std::string& p : live)
            text += p + "\n";
        EXPECT_TRUE(live.empty()) << "left running:\n" << text;
    }

    // Takes screenshots until `done` holds for one (each saved over the last under `name`);
    // the last one either way.
    Picture ShotUntil(const std::string& name, const std::function<bool(const Picture&)>& done,
                      bool& held, Clock::duration limit = kWait) {
        const auto deadline = Clock::now() + limit;
        Picture shot;
        held = false;
        do {
            shot = CutWindow(x->Screenshot());
            if (done(shot)) {
                held = true;
                break;
            }
            std::this_thread::sleep_for(50ms);
        } while (Clock::now() < deadline);
        Save(name);
        return shot;
    }
    // The game's window cut out of the last screenshot of the X screen.
    Picture CutWindow(const Picture& screen) {
        lastScreen = screen;
        Picture p;
        p.width = window.w;
        p.height = window.h;
        p.rgba.assign(static_cast<size_t>(p.width) * p.height * 4, 0);
        for (int y = 0; y < p.height && y + window.y < screen.height; ++y) {
            if (y + window.y < 0)
                continue;
            for (int x0 = 0; x0 < p.width && x0 + window.x < screen.width; ++x0) {
                if (x0 + window.x < 0)
                    continue;
                std::memcpy(
                    &p.rgba[(static_cast<size_t>(y) * p.width + x0) * 4],
                    &screen
                         .rgba[(static_cast<size_t>(y + window.y) * screen.width + x0 + window.x) *
                               4],
                    4);
            }
        }
        return p;
    }
    // The last screenshot of the whole X screen, into the build folder.
    void Save(const std::string& name) {
        EXPECT_TRUE(lastScreen.Save(kShots / ("real-window-" + name + ".png"))) << name;
    }
    void Click(const Box& b) { x->Click(window.x + b.x + b.w / 2, window.y + b.y + b.h / 2); }

    // The layout of the menu, if the game is to start on it, and of the play scene on the song,
    // and the player's notes of its chart.
    void ReadLayout(const std::string& song, int diff, bool fromMenu) {
        {
            LayoutReader reader(kWindowWidth, kWindowHeight, dir / "layout-data");
            ASSERT_TRUE(reader.ok());
            if (fromMenu) {
                ASSERT_TRUE(reader.ReadMenu(song, diff, menuLayout));
            }
            ASSERT_TRUE(reader.ReadPlay(song, diff, layout));
        }
        const char* suffix[] = {"-easy", "", "-hard"};
        notes = PlayerNotes(fs::path(GAME_CONTENT_PACK_DIR) / "songs" / song /
                            (song + suffix[diff] + "_output.json"));
        ASSERT_GE(notes.size(), 8u);
    }

    // The X server, then the game in its window with `args`, until the window shows.
    void StartGame(std::vector<std::string> args) {
        std::string problem;
        ASSERT_TRUE(x->Start(dir, problem)) << problem;
        game = std::make_unique<WindowGame>();
        // Telemetry to a port where nothing listens, and no house ad over the panels.
        const std::vector<std::string> common{
            "--run-lines",
            "--window",
            std::to_string(kWindowWidth) + "x" + std::to_string(kWindowHeight),
            "--house-ad-fill",
            "never",
            "--telemetry-url",
            "http://127.0.0.1:9/publish/"};
        args.insert(args.end(), common.begin(), common.end());
        ASSERT_TRUE(game->Start(x->name(), dir / "data", args));

        // The window opens on the X server, at its size, on the x11 driver.
        std::optional<Box> found;
        for (auto deadline = Clock::now() + kStartWait;
             !found && Clock::now() < deadline && !game->process().Poll();) {
            found = x->FindWindow(game->process().pid(), xwindow);
            if (!found)
                std::this_thread::sleep_for(50ms);
        }
        ASSERT_TRUE(found) << "no window of the game on " << x->name() << "; " << Failure();
        window = *found;
        EXPECT_EQ(window.w, kWindowWidth);
        EXPECT_EQ(window.h, kWindowHeight);
        const fs::path log = dir / "data" / "game.log";
        bool x11 = false;
        for (auto deadline = Clock::now() + kStartWait; !x11 && Clock::now() < deadline;) {
            x11 = ReadAll(log).find("on the x11 video driver") != std::string::npos;
            if (!x11)
                std::this_thread::sleep_for(50ms);
        }
        EXPECT_TRUE(x11) << ReadAll(log);
        // No window manager gives it the keyboard: the test does, as a click on it would.
        x->Focus(xwindow);
    }

    // The menu the game opens on, drawn as laid out; a click on the tab that lists the song
    // shows its cell, and a click on the cell starts it.
    void PickTheSongOnTheMenu() {
        const MenuLayout& m = menuLayout;
        auto mismatch =
            [](const Picture& p, const Picture& ref,
               std::initializer_list<std::pair<const char*, Box>> parts) -> std::string {
            for (const auto& [what, box] : parts) {
                if (p.MeanDistance(ref, box) > kSameLook)
                    return what;
            }
            if (p.Colours({0, 0, p.width, p.height}) < 60)
                return "a picture of few colours";
            return {};
        };
        bool held = false;
        Picture menu = ShotUntil(
            "menu",
            [&](const Picture& p) {
                return mismatch(p, m.opened,
                                {{"the tab row", m.tabs}, {"the first cell", m.firstCell}})
                    .empty();
            },
            held, kStartWait);
        ASSERT_TRUE(held) << "the menu is not drawn as laid out: "
                          << mismatch(menu, m.opened,
                                      {{"the tab row", m.tabs}, {"the first cell", m.firstCell}})
                          << "; " << Failure();
        Click(m.tab);
        Picture listed = ShotUntil(
            "menu-tab",
            [&](const Picture& p) {
                return mismatch(p, m.listed,
                                {{"the tab row", m.tabs},
                                 {"the song's cell", m.cell},
                                 {"the cell's picture", m.thumbnail.Shrunk(0.8f)}})
                    .empty();
            },
            held);
        ASSERT_TRUE(held) << "the song's tab is not drawn as laid out: "
                          << mismatch(listed, m.listed,
                                      {{"the tab row", m.tabs},
                                       {"the song's cell", m.cell},
                                       {"the cell's picture", m.thumbnail.Shrunk(0.8f)}});
        Click(m.cell);
    }

    // The song under way: the lane pads and targets where the layout puts them, looking as the
    // game draws them, and notes coming down the lanes.
    void SeeThePlayScreen() {
        ASSERT_TRUE(game->WaitState("PLAYING", kStartWait)) << Failure();
        bool held = false;
        auto mismatch = [&](const Picture& p) -> std::string {
            for (int i = 0; i < 4; ++i) {
                if (p.MeanDistance(layout.playing, layout.lanes[i].Shrunk(0.8f)) > kSameLook)
                    return "lane pad " + std::to_string(i);
                if (p.MeanDistance(layout.playing, layout.targets[i].Shrunk(0.5f)) > kSameLook)
                    return "target " + std::to_string(i);
            }
            if (p.Colours({0, 0, p.width, p.height}) < 200)
                return "a picture of few colours";
            return {};
        };
        // The camera comes in from a close-up first: polled until it stands where the layout
        // was read.
        Picture play = ShotUntil(
            "play", [&](const Picture& p) { return mismatch(p).empty(); }, held);
        EXPECT_TRUE(held) << "the play screen is not drawn as laid out: " << mismatch(play);

        // A note in a shot, and further down in a later one (or the next one come in after it).
        std::array<int, 4> before{}, after{};
        ShotUntil(
            "notes",
            [&](const Picture& p) {
                before =
                    NoteHeads(p, layout.playing, layout.colours, layout.targets, layout.notes.y);
                return std::any_of(before.begin(), before.end(), [](int h) { return h >= 0; });
            },
            held, 30s);
        ASSERT_TRUE(held) << "no note came down the lanes";
        ShotUntil(
            "notes-later",
            [&](const Picture& p) {
                after =
                    NoteHeads(p, layout.playing, layout.colours, layout.targets, layout.notes.y);
                for (int lane = 0; lane < 4; ++lane) {
                    if (before[lane] >= 0 && after[lane] >= 0 &&
                        std::abs(after[lane] - before[lane]) > 8)
                        return true;
                }
                return false;
            },
            held);
        EXPECT_TRUE(held) << "the notes did not move: lowest rows "
                          << ::testing::PrintToString(before) << " then "
                          << ::testing::PrintToString(after);
    }

    // Escape pauses and the pause panel shows; a click on its Resume button plays on. The song
    // clock's time at the pause, and the moment play went on, tell the test the song's time.
    void PauseAndResume() {
        x->Tap(XK_Escape);
        std::optional<nlohmann::json> paused = game->WaitState("PAUSE");
        ASSERT_TRUE(paused) << Failure();
        bool held = false;
        ShotUntil(
            "pause",
            [&](const Picture& p) {
                return p.MeanDistance(layout.paused, layout.pauseCard) <= kSameLook &&
                       p.MeanDistance(layout.paused, layout.resume) <= kSameLook;
            },
            held);
        EXPECT_TRUE(held) << "no pause panel";
        Click(layout.resume);
        std::optional<nlohmann::json> resumed = game->WaitState("PLAYING");
        ASSERT_TRUE(resumed) << Failure();
        resumedAt = Clock::now();
        songAtResume = (*paused)["songTime"].get<float>();
        // The clock stood still while paused.
        EXPECT_NEAR((*resumed)["songTime"].get<float>(), songAtResume, 50) << resumed->dump();
    }
    float SongNow() const {
        return songAtResume +
               std::chrono::duration<float, std::milli>(Clock::now() - resumedAt).count();
    }

    // The next `count` player notes, each pressed at its time with its lane's key and held to
    // its end.
    void PressTheNextNotes(int count) {
        const KeySym keys[] = {XK_d, XK_f, XK_j, XK_k};
        int pressed = 0;
        for (const ChartNote& n : notes) {
            if (pressed == count)
                break;
            // The first with time to spare; then each in turn, unless it is already too late.
            if (n.start < SongNow() + (pressed == 0 ? 400 : -100))
                continue;
            while (SongNow() < n.start)
                std::this_thread::sleep_for(2ms);
            x->Tap(keys[n.lane], std::chrono::milliseconds(static_cast<int>(n.length) + 90));
            ++pressed;
        }
        ASSERT_EQ(pressed, count) << "the chart ran out of notes";
    }

    // No more presses: the notes go by, the health runs out, and the loss panel shows. Each of
    // the `pressed` notes counted.
    void LoseAndSeeTheLossPanel(int pressed) {
        std::optional<nlohmann::json> lost = game->WaitState("FAIL", 60s);
        ASSERT_TRUE(lost) << Failure();
        std::cout << "the loss: " << lost->dump() << '\n';
        EXPECT_GE((*lost)["correct"].get<int>(), pressed) << lost->dump();
        bool held = false;
        ShotUntil(
            "loss",
            [&](const Picture& p) {
                return p.MeanDistance(layout.lost, layout.lossCard) <= kSameLook &&
                       p.MeanDistance(layout.lost, layout.lossRetry) <= kSameLook;
            },
            held);
        EXPECT_TRUE(held) << "no loss panel";
    }

    // Ctrl+Q quits with status 0.
    void QuitWithCtrlQ() {
        x->Chord(XK_Control_L, XK_q);
        std::optional<int> status = game->process().WaitExit(kWait);
        ASSERT_TRUE(status) << "the game did not quit; " << Failure();
        EXPECT_EQ(*status, 0) << Failure();
    }

    std::string Failure() const { return "game's standard error:\n" + game->errors(); }

    fs::path dir;
    std::unique_ptr<XServer> x;
    std::unique_ptr<WindowGame> game;
    MenuLayout menuLayout;
    PlayLayout layout;
    std::vector<ChartNote> notes;
    ::Window xwindow = 0;
    Clock::time_point resumedAt;
    float songAtResume = 0;
    Box window;
    Picture lastScreen;
};

TEST_F(RealWindowTest, FromTheMenuASongPlaysWithTheKeysShowsItsPanelsAndQuitsWithCtrlQ) {
    // The tutorial, the first tab's first song: unlocked on a first start.
    ASSERT_NO_FATAL_FAILURE(ReadLayout("tutorial", 0, true));
    ASSERT_NO_FATAL_FAILURE(StartGame({}));
    ASSERT_NO_FATAL_FAILURE(PickTheSongOnTheMenu());
    ASSERT_NO_FATAL_FAILURE(SeeThePlayScreen());
    ASSERT_NO_FATAL_FAILURE(PauseAndResume());
    ASSERT_NO_FATAL_FAILURE(PressTheNextNotes(3));
    ASSERT_NO_FATAL_FAILURE(LoseAndSeeTheLossPanel(3));
    ASSERT_NO_FATAL_FAILURE(QuitWithCtrlQ());
}

}  // namespace
