// The soak: songs back to back from the menu, with the process's figures every ten songs.
#include "automation/Soak.h"

#include "automation/MenuFlow.h"

#include "catalogue/MenuLoadSong.h"
#include "play/LanePlayers.h"
#include "telemetry/CSRecords.h"
#include "telemetry/NetManager.h"

#include "platform/engine/Engine.h"
#include "platform/json.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <system_error>

namespace automation {

namespace {

// Frames on the menu between two songs, as a player looks before tapping; the figures are
// read at the end of them, when what the last song left behind has gone.
constexpr int kDwellFrames = 30;
// A song that has neither ended nor been lost after this many frames of its pick has hung (the
// longest song is under two minutes; its video and the panels add seconds).
constexpr int64_t kPickFrameLimit = 60 * 60 * 20;

}  // namespace

ProcessFigures ReadProcessFigures() {
    ProcessFigures f;
    // statm: sizes in pages; the second is the resident set.
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0, resident = 0;
    if (statm >> size >> resident)
        f.residentKiB = resident * (sysconf(_SC_PAGESIZE) / 1024);
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end;
         it.increment(ec)) {
        ++f.openFiles;
        // Standard input and output may be sockets of whoever started the game.
        const std::string name = it->path().filename().string();
        if (name == "0" || name == "1" || name == "2")
            continue;
        std::error_code linkError;
        const std::string target = std::filesystem::read_symlink(it->path(), linkError).string();
        if (target.rfind("socket:", 0) == 0)
            ++f.openSockets;
    }
    // The listing's own descriptor is not the game's.
    if (f.openFiles > 0)
        --f.openFiles;
    return f;
}

namespace {

telemetry::NetManager::SendCounts LevelRecordCounts() {
    const telemetry::NetManager* net = telemetry::NetManager::Existing();
    return net ? net->Counts(telemetry::CSLevelLog::kEvent) : telemetry::NetManager::SendCounts{};
}

}  // namespace

Soak::Soak(engine::Engine& engine, int64_t songs, std::ostream& out)
    : engine_(engine), target_(songs), out_(out), levelAtStart_(LevelRecordCounts()) {}

Soak::~Soak() {
    flow_.reset();
}

void Soak::UsePresser(Presser presser) {
    // A new object for each, as a new finger would be; the old one goes at the end of the frame.
    if (presser_)
        engine_.Destroy(presser_);
    presser_ = engine_.CreateObject(presser == Presser::Autoplay ? "Autoplay" : "No presses");
    engine_.DontDestroyOnLoad(presser_);
    if (presser == Presser::Autoplay)
        presser_->AddComponent<play::Autoplay>();
    else
        presser_->AddComponent<play::ScriptedLanes>();  // an empty touch file: nothing pressed
}

void Soak::SongStarted() {
    if (flow_)
        flow_->SongStarted();
}

void Soak::ResultShown(bool won) {
    ++songs_;
    ++(won ? wins_ : losses_);
    if (flow_)
        flow_->ResultShown(won);
}

void Soak::StartNext() {
    if (entries_.empty()) {
        // Every song of every tab, once each, in the catalogue's order.
        for (const catalogue::MenuTab& tab : catalogue::MenuLoadSong::allTabs.tabs) {
            for (const auto& s : tab.items) {
                std::pair<std::string, int> entry{s->song, s->diff};
                if (std::find(entries_.begin(), entries_.end(), entry) == entries_.end())
                    entries_.push_back(std::move(entry));
            }
        }
        if (entries_.empty()) {
            // The menu reads the catalogue as it wakes; one that lists nothing stays empty.
            if (engine_.time().frameCount > kDwellFrames)
                error_ = "The soak found no song in the catalogue";
            return;
        }
    }
    const auto& [song, diff] = entries_[static_cast<size_t>(picks_) % entries_.size()];
    // Of four picks two are won and two lost, the second loss retried and won: three wins and
    // two losses in five songs. A retry is a song of its own, so the last pick never needs one
    // past the count.
    Plan plan = picks_ % 4 == 1 ? Plan::Loss : picks_ % 4 == 3 ? Plan::LossThenRetry : Plan::Win;
    if (plan == Plan::LossThenRetry && songs_ + 2 > target_)
        plan = Plan::Loss;
    ++picks_;
    UsePresser(plan == Plan::Win ? Presser::Autoplay : Presser::NoPresses);
    MenuFlow::Options o;
    o.song = song;
    o.diff = diff;
    o.play = true;
    o.backToMenu = true;
    o.retries = plan == Plan::LossThenRetry ? 1 : 0;
    o.beforeRetry = [this] {
        ++retries_;
        UsePresser(Presser::Autoplay);
    };
    flow_ = std::make_unique<MenuFlow>(engine_, std::move(o), nullptr);
    pickFrame_ = engine_.time().frameCount;
    dwell_ = 0;
}

void Soak::Report() {
    const ProcessFigures p = ReadProcessFigures();
    size_t components = 0;
    for (const auto& o : engine_.objects())
        components += o->components().size();
    const telemetry::NetManager* net = telemetry::NetManager::Existing();
    nlohmann::ordered_json line = {{"event", "soak"},
                                   {"songs", songs_},
                                   {"frame", engine_.time().frameCount},
                                   {"residentKiB", p.residentKiB},
                                   {"objects", engine_.objects().size()},
                                   {"components", components},
                                   {"openFiles", p.openFiles},
                                   {"sockets", p.openSockets},
                                   {"routines", engine_.routines().Count()},
                                   {"online", net && net->IsOnline()}};
    out_ << line.dump() << '\n';
    out_.flush();
    reported_ = songs_;
}

void Soak::Finish() {
    const telemetry::NetManager::SendCounts level = LevelRecordCounts();
    nlohmann::ordered_json line = {{"event", "soak-end"},
                                   {"songs", songs_},
                                   {"picks", picks_},
                                   {"wins", wins_},
                                   {"losses", losses_},
                                   {"retries", retries_},
                                   {"frames", engine_.time().frameCount},
                                   {"levelRecords",
                                    {{"emitted", level.emitted - levelAtStart_.emitted},
                                     {"queued", level.queued - levelAtStart_.queued},
                                     {"dropped", level.dropped - levelAtStart_.dropped}}}};
    out_ << line.dump() << '\n';
    out_.flush();
    done_ = true;
}

void Soak::AfterFrame() {
    if (done_ || failed())
        return;
    if (flow_ && flow_->failed()) {
        error_ = flow_->error();
        return;
    }
    if (flow_ && !flow_->done()) {
        if (engine_.time().frameCount - pickFrame_ > kPickFrameLimit)
            error_ = fmt::format("The soak's song {} neither ended nor was lost within {} frames",
                                 songs_ + 1, kPickFrameLimit);
        return;
    }
    // Back on the menu (or not yet started): a moment there, then the figures when due and the
    // next song.
    if (flow_ && ++dwell_ < kDwellFrames)
        return;
    if (songs_ > 0 && songs_ / kReportEvery > reported_ / kReportEvery)
        Report();
    if (songs_ >= target_) {
        if (reported_ != songs_)
            Report();
        flow_.reset();
        Finish();
        return;
    }
    StartNext();
}

}  // namespace automation
