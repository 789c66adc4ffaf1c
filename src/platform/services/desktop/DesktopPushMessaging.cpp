// The desktop push service: the token file, the topics file and the inbox watch.
#include "platform/services/desktop/DesktopPushMessaging.h"

#include "platform/engine/DataFile.h"
#include "platform/engine/DataFolderCopy.h"
#include "platform/engine/DataPath.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/services/Services.h"
#include "platform/services/desktop/PushMessageFile.h"
#include "platform/services/desktop/PushToast.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#include <emscripten/eventloop.h>

// A page in the background looks at nothing: a message left in the inbox meanwhile is seen once
// the page is shown again.
EM_JS(int, game_push_page_hidden, (), { return document.hidden ? 1 : 0; });
#endif

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <map>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace services::desktop {

namespace fs = std::filesystem;
using engine::Log;

namespace {

constexpr size_t kTokenHexDigits = 64;
// A kept token takes 65 bytes, its digits and a newline; the rest is room for trailing blanks,
// which are trimmed on reading.
constexpr size_t kMaxTokenFileBytes = 1024;
// kMaxTopics names of kMaxTopicLength with their quotes and indentation, and room to spare.
constexpr size_t kMaxTopicsFileBytes = 4 * 1024 * 1024;
// One look at the inbox takes at most this many files; the rest wait for the next look.
constexpr size_t kMaxFilesPerScan = 64;
// Names already reported as left alone, so a stray file is one line per run, not per look.
constexpr size_t kMaxRememberedNames = 1000;

// File names and topics go into log lines: one line, no control characters, bounded.
std::string Printable(std::string_view text, size_t max = 200) {
    // Counts bytes, not characters. Bytes from 0x80 up pass unchanged, so UTF-8 names stay
    // readable. A cut text ends in three dots, which come on top of max.
    std::string out;
    for (char c : text.substr(0, max)) {
        auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7f) ? '?' : c;
    }
    if (text.size() > max)
        out += "...";
    return out;
}

std::string Shown(const fs::path& path) {
    return Printable(path.string());
}

// Lower case only, as NewToken writes it: a file with upper-case digits counts as holding no token
// and is replaced.
bool IsHexToken(std::string_view text) {
    return text.size() == kTokenHexDigits &&
           std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string NewToken() {
    std::random_device entropy;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    token.reserve(kTokenHexDigits);
    while (token.size() < kTokenHexDigits) {
        // One draw of 32 bits gives 8 digits, lowest four bits first, so 8 draws fill the 64. The
        // size test in the inner loop keeps the length exact if kTokenHexDigits stops being a
        // multiple of 8.
        unsigned int bits = entropy();
        for (int i = 0; i < 8 && token.size() < kTokenHexDigits; ++i, bits >>= 4)
            token += kHex[bits & 0xF];
    }
    return token;
}

bool EndsWithJson(std::string_view name) {
    // Keeps the subtraction below from wrapping and turns away a bare ".json". Case is ignored, so
    // "A.JSON" passes.
    if (name.size() <= 5)
        return false;
    std::string tail(name.substr(name.size() - 5));
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".json";
}

}  // namespace

// A missing file is the normal first run and sets no problem. A file that was refused or held
// something else is reported and then overwritten, and a failed write is added after a semicolon,
// so `problem` can carry two reasons at once.
std::string LoadOrMakePushToken(const fs::path& file, std::string& problem) {
    problem.clear();
    engine::DataFileRead read = engine::ReadDataFile(file, kMaxTokenFileBytes);
    if (read.status == engine::DataFileRead::Status::Read) {
        std::string text = read.data;
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
            text.pop_back();
        if (IsHexToken(text))
            return text;
        problem = fmt::format("the push token file {} held no token; a new token replaces it",
                              Shown(file));
    } else if (read.status == engine::DataFileRead::Status::Refused) {
        problem = fmt::format("the push token file {} was refused ({}); a new token replaces it",
                              Shown(file), read.problem);
    }
    std::string token = NewToken();
    std::string error;
    if (!engine::ReplaceDataFile(file, token + "\n", "push token file", error)) {
        if (!problem.empty())
            problem += "; ";
        problem += fmt::format("could not keep the push token in {}: {}; it lasts this run only",
                               Shown(file), error);
    }
    return token;
}

// What the main thread and the inbox watch share. Posted calls hold it weakly: once the
// service is gone they do nothing.
struct DesktopPushMessaging::Core {
    // Frame-loop thread only.
    std::shared_ptr<PushEvents> events = PushEvents::Create();
    // Set by the constructor before any call is posted, and not changed afterwards.
    bool toasts = true;
    // Empty until Topics first loads the file. From then on this set is what counts, and edits to
    // the file during the run are not picked up.
    std::optional<std::set<std::string>> topics;

    // The inbox watch (its thread, or a test's ScanInboxNow).
    std::mutex scanMutex;
    // Size and write time of each candidate at the last look, by file name. A file is taken when
    // the next look finds the same pair.
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> seen;
    // Besides keeping the log quiet, this makes Scan skip a file that could be neither removed nor
    // moved, so it is not handled again at the next look.
    std::set<std::string> leftAlone;
    bool inboxProblemLogged = false;

    // Listeners hear of the message before the toast is made. Without a running engine there is no
    // toast, but the listeners are still told.
    void Deliver(const PushMessage& message) {
        events->RaiseMessage(message);
        if (toasts) {
            if (engine::Engine* e = engine::Engine::Current())
                ShowPushToast(*e, message);
        }
    }

    // Under scanMutex.
    void LeaveAlone(const fs::path& file, std::string_view why) {
        std::string name = file.filename().string();
        if (leftAlone.count(name) || leftAlone.size() >= kMaxRememberedNames)
            return;
        leftAlone.insert(name);
        Log::Warning("Push inbox: left {} alone: {}", Shown(file), why);
    }

    void Reject(const fs::path& file, const fs::path& rejected, std::string_view why) {
        std::error_code ec;
        // Never into a link: the rejected files stay in the inbox's own folder.
        std::string folderError;
        if (!engine::MakeDataFolder(rejected, false, folderError)) {
            LeaveAlone(file, fmt::format("{}, and it cannot be moved aside: {}", why,
                                         Printable(folderError)));
            return;
        }
        fs::path target = rejected / file.filename();
        for (int n = 2; n <= 1000 && fs::symlink_status(target, ec).type() != fs::file_type::not_found;
             ++n) {
            target = rejected /
                     (file.stem().string() + "-" + std::to_string(n) + file.extension().string());
        }
        ec.clear();
        fs::rename(file, target, ec);
        if (ec) {
            LeaveAlone(file, fmt::format("{}, and it could not be moved to {} ({})", why,
                                         Shown(rejected), ec.message()));
            return;
        }
        engine::NoteDataFolderChange("message moved aside to", target.string());
        Log::Warning("Push inbox: rejected {}: {}; moved to {}", Shown(file), why, Shown(target));
    }

    // One look at the inbox: delivers every message file that has stopped changing.
    void Scan(const fs::path& inbox, const std::weak_ptr<Core>& self) {
        std::lock_guard lock(scanMutex);
        std::error_code ec;
        // A link in the inbox's place is never followed: its target's files are not messages.
        if (std::string error; !engine::MakeDataFolder(inbox, false, error)) {
            if (!inboxProblemLogged)
                Log::Error("Push inbox: cannot use the folder: {}; no messages arrive",
                           Printable(error));
            inboxProblemLogged = true;
            return;
        }
        const fs::path rejected = inbox / kRejectedFolderName;
        struct Ready {
            fs::file_time_type time;
            fs::path file;
        };
        std::vector<Ready> ready;
        std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> now;
        for (fs::directory_iterator it(inbox, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path file = it->path();
            const std::string name = file.filename().string();
            // Editors' and copy tools' temporary files.
            if (name.empty() || name.front() == '.')
                continue;
            std::error_code statError;
            fs::file_status status = fs::symlink_status(file, statError);
            if (statError)
                continue;
            if (fs::is_directory(status)) {
                if (name != kRejectedFolderName)
                    LeaveAlone(file, "it is a folder");
                continue;
            }
            if (!EndsWithJson(name)) {
                LeaveAlone(file, "only .json files are messages");
                continue;
            }
            // A link could point anywhere; a FIFO would block a reader.
            if (!fs::is_regular_file(status)) {
                Reject(file, rejected, "it is not a regular file");
                continue;
            }
            std::uintmax_t size = fs::file_size(file, statError);
            fs::file_time_type time = fs::last_write_time(file, statError);
            if (statError)
                continue;
            now[name] = {size, time};
            auto before = seen.find(name);
            if (before != seen.end() && before->second == now[name])
                ready.push_back({time, file});
        }
        if (ec && !inboxProblemLogged) {
            Log::Error("Push inbox: cannot read the folder {}: {}", Shown(inbox), ec.message());
            inboxProblemLogged = true;
        }
        seen = std::move(now);
        std::sort(ready.begin(), ready.end(), [](const Ready& a, const Ready& b) {
            return a.time != b.time ? a.time < b.time : a.file < b.file;
        });
        if (ready.size() > kMaxFilesPerScan)
            ready.resize(kMaxFilesPerScan);
        for (const Ready& r : ready) {
            const std::string name = r.file.filename().string();
            if (leftAlone.count(name))
                continue;
            seen.erase(name);
            engine::DataFileRead read = engine::ReadDataFile(r.file, kMaxPushMessageFileBytes);
            if (read.status == engine::DataFileRead::Status::Missing)
                continue;
            if (read.status == engine::DataFileRead::Status::Refused) {
                Reject(r.file, rejected, read.problem);
                continue;
            }
            std::string why;
            std::optional<PushMessage> message = ReadPushMessage(read.data, why);
            if (!message) {
                Reject(r.file, rejected, why);
                continue;
            }
            std::error_code removeError;
            fs::remove(r.file, removeError);
            if (removeError) {
                // Delivering it again at every look would be worse than not at all.
                LeaveAlone(r.file, fmt::format("it could not be taken out of the inbox ({})",
                                               removeError.message()));
                continue;
            }
            engine::NoteDataFolderChange("message taken out of the inbox", r.file.string());
            Log::Info("Push inbox: {} arrived as message {}", Shown(r.file),
                      Printable(message->messageId));
            mainThread().Post([self, message = std::move(*message)] {
                if (auto core = self.lock())
                    core->Deliver(message);
            });
        }
    }

    // Frame-loop thread.
    std::set<std::string>& Topics(const fs::path& file) {
        if (topics)
            return *topics;
        topics.emplace();
        engine::DataFileRead read = engine::ReadDataFile(file, kMaxTopicsFileBytes);
        if (read.status == engine::DataFileRead::Status::Missing)
            return *topics;
        if (read.status == engine::DataFileRead::Status::Refused && !read.contentsAtFault) {
            // Not ours to move (a folder under its name, say): the writes will fail and say so.
            Log::Error("Push: the topics file {} was refused ({}); starting with no topics",
                       Shown(file), read.problem);
            return *topics;
        }
        std::string why;
        {
            nlohmann::json json = nlohmann::json::parse(read.data, nullptr, false);
            const nlohmann::json* list =
                json.is_object() && json.contains("topics") ? &json["topics"] : nullptr;
            if (!list || !list->is_array()) {
                why = "it is not an object with a \"topics\" list";
            } else {
                for (const auto& item : *list) {
                    if (!item.is_string() || !IsValidTopic(item.get<std::string>()) ||
                        topics->size() >= kMaxTopics) {
                        why = "it lists something that is not a topic";
                        break;
                    }
                    topics->insert(item.get<std::string>());
                }
            }
        }
        if (why.empty())
            return *topics;
        topics->clear();
        std::string error;
        std::optional<fs::path> aside = engine::MoveDataFileAside(file, error);
        Log::Error("Push: the topics file {} was refused ({}); {}; starting with no topics",
                   Shown(file), why,
                   aside ? "moved aside as " + Shown(*aside) : "could not move it aside: " + error);
        return *topics;
    }
};

DesktopPushMessaging::DesktopPushMessaging(DesktopPushOptions options)
    : core_(std::make_shared<Core>()),
      scanInterval_(options.scanInterval),
      dependencyStatus_(options.dependencyStatus) {
    // An inbox given in the options is used as it stands, not placed under the data folder. No
    // file is read or made here; that waits for the first listener or topic change.
    fs::path data = options.dataFolder.empty() ? engine::DataPath() : options.dataFolder;
    tokenFile_ = data / kTokenFileName;
    topicsFile_ = data / kTopicsFileName;
    inbox_ = options.inbox.empty() ? data / kInboxFolderName : options.inbox;
    core_->toasts = options.toasts;
}

DesktopPushMessaging::~DesktopPushMessaging() {
#if defined(__EMSCRIPTEN__)
    if (browserWatch_)
        emscripten_clear_interval(browserWatch_);
#endif
    {
        std::lock_guard lock(watchMutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (watcher_.joinable())
        watcher_.join();
}

bool DesktopPushMessaging::IsValidTopic(const std::string& topic) {
    if (topic.empty() || topic.size() > kMaxTopicLength)
        return false;
    return std::all_of(topic.begin(), topic.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ||
               c == '~' || c == '%';
    });
}

// The answer comes from a posted call, not from inside this one. The status is copied in, so the
// call needs nothing from the service and answers even after it is gone.
void DesktopPushMessaging::CheckAndFixDependencies(DependencyAnswer answer) {
    mainThread().Post([answer = std::move(answer), status = dependencyStatus_] {
        if (answer)
            answer(status);
    });
}

PushMessaging::ListenerId DesktopPushMessaging::AddTokenListener(TokenListener listener) {
    ListenerId id = core_->events->AddTokenListener(std::move(listener));
    // The token is loaded and raised once per service, whatever the number of listeners. The
    // listener is added before the call is posted, so the first one is in place when the token
    // comes.
    if (!tokenAsked_) {
        tokenAsked_ = true;
        // Captures a weak core and a copy of the path instead of this, as the service may be
        // destroyed before the call runs.
        mainThread().Post([weak = std::weak_ptr<Core>(core_), file = tokenFile_] {
            auto core = weak.lock();
            if (!core)
                return;
            std::string problem;
            std::string token = LoadOrMakePushToken(file, problem);
            if (!problem.empty())
                Log::Warning("Push: {}", problem);
            core->events->RaiseToken(token);
        });
    }
    return id;
}

PushMessaging::ListenerId DesktopPushMessaging::AddMessageListener(MessageListener listener) {
    ListenerId id = core_->events->AddMessageListener(std::move(listener));
#if defined(__EMSCRIPTEN__)
    // The page has one thread: the browser looks at the inbox between frames (the page drops a
    // message file there to stand in for a push).
    if (!browserWatch_)
        browserWatch_ = emscripten_set_interval(
            [](void* self) {
                if (!game_push_page_hidden())
                    static_cast<DesktopPushMessaging*>(self)->ScanInboxNow();
            },
            static_cast<double>(scanInterval_.count()), this);
    return id;
#endif
    std::lock_guard lock(watchMutex_);
    if (!watcher_.joinable() && !stopping_)
        watcher_ = std::thread([this] { WatchInbox(); });
    return id;
}

// Does not stop the watch: once started it runs until the service is destroyed, and files are
// still taken from the inbox with no listener left.
void DesktopPushMessaging::RemoveListener(ListenerId id) {
    core_->events->RemoveListener(id);
}

void DesktopPushMessaging::WatchInbox() {
    std::weak_ptr<Core> weak = core_;
    std::unique_lock lock(watchMutex_);
    while (!stopping_) {
        // Released during the look, so the destructor and AddMessageListener do not wait for file
        // work just to get the mutex.
        lock.unlock();
        try {
            core_->Scan(inbox_, weak);
        } catch (const std::exception& e) {
            // A look that went wrong must not take the game down; the next one tries again.
            Log::Error("Push inbox: looking at {} failed: {}", Shown(inbox_), e.what());
        }
        lock.lock();
        // Sleeps one interval, but wakes at once when stopping_ is set; the predicate also sees
        // off spurious wake-ups. The first look therefore comes without a delay.
        wake_.wait_for(lock, scanInterval_, [this] { return stopping_; });
    }
}

// Follows the same two-look rule: a new file is noted by one call and taken by the next if
// unchanged. Delivery is still posted, so listeners hear of it when the main thread runs its
// calls.
void DesktopPushMessaging::ScanInboxNow() {
    core_->Scan(inbox_, core_);
}

void DesktopPushMessaging::Subscribe(const std::string& topic, TaskAnswer answer) {
    ChangeTopic(topic, true, std::move(answer));
}

void DesktopPushMessaging::Unsubscribe(const std::string& topic, TaskAnswer answer) {
    ChangeTopic(topic, false, std::move(answer));
}

void DesktopPushMessaging::ChangeTopic(const std::string& topic, bool subscribe,
                                       TaskAnswer answer) {
    // All the work happens in the posted call, which keeps the topic set on the frame loop without
    // a lock. The topic is copied, as the caller's string may be gone by then.
    mainThread().Post([weak = std::weak_ptr<Core>(core_), file = topicsFile_, topic, subscribe,
                       answer = std::move(answer)] {
        auto reply = [&](const TaskResult& result) {
            if (answer)
                answer(result);
        };
        // With the service gone nothing is changed, but the caller still gets an answer, as on
        // each path below.
        auto core = weak.lock();
        if (!core) {
            reply(TaskResult::Cancelled());
            return;
        }
        if (!IsValidTopic(topic)) {
            reply(TaskResult::Failed({TaskError::Service(
                PushErrorCode::InvalidTopic,
                fmt::format("\"{}\" is not a topic: 1 to {} letters, digits and -_.~%",
                            Printable(topic, 100), kMaxTopicLength))}));
            return;
        }
        std::set<std::string>& topics = core->Topics(file);
        bool had = topics.count(topic) != 0;
        // Already as asked, so nothing is written. This comes before the limit test, so
        // subscribing again to a held topic completes even when the set is full.
        if (subscribe == had) {
            reply(TaskResult::Completed());
            return;
        }
        if (subscribe && topics.size() >= kMaxTopics) {
            reply(TaskResult::Failed({TaskError::Service(
                PushErrorCode::TooManyTopics,
                fmt::format("already subscribed to {} topics", kMaxTopics))}));
            return;
        }
        // The set is changed first because the file is written from it as a whole. That is why a
        // failed write has to undo the change below.
        if (subscribe)
            topics.insert(topic);
        else
            topics.erase(topic);
        // Gives an object such as {"topics": ["news", "sale"]}, in sorted order because the set is
        // sorted. This is the layout Topics reads back.
        nlohmann::json json = {{"topics", topics}};
        std::string error;
        if (!engine::ReplaceDataFile(file, json.dump(2) + "\n", "topics file", error)) {
            // What the file says is what the device is subscribed to.
            if (subscribe)
                topics.erase(topic);
            else
                topics.insert(topic);
            reply(TaskResult::Failed({TaskError::Other(
                fmt::format("could not record the topics in {}: {}", Shown(file), error))}));
            return;
        }
        reply(TaskResult::Completed());
    });
}

// Posted like the other answers, so a caller can rely on its callback not running inside the
// request.
void DesktopPushMessaging::RequestPermission(TaskAnswer answer) {
    mainThread().Post([answer = std::move(answer)] {
        if (answer)
            answer(TaskResult::Completed());
    });
}

}  // namespace services::desktop
