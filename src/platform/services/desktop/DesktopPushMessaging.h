// The push service on a desktop: a random token kept in the data folder, topic subscriptions
// recorded in a file there, and an inbox folder whose JSON files arrive as push messages (shown
// as a toast over the game while it runs).
#pragma once

#include "platform/services/PushMessaging.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace services::desktop {

struct DesktopPushOptions {
    // Where the token and topics files live; empty: the app's data folder.
    std::filesystem::path dataFolder;
    // The folder watched for message files; empty: "push-inbox" in the data folder.
    std::filesystem::path inbox;
    // What the dependency check reports (a developer can try the game without push).
    DependencyStatus dependencyStatus = DependencyStatus::Available;
    // Show each message as a toast over the running game.
    bool toasts = true;
    // How often the inbox is looked at; a file is taken once two looks in a row saw it
    // unchanged, so a file still being written waits.
    std::chrono::milliseconds scanInterval{250};
};

class DesktopPushMessaging final : public PushMessaging {
  public:
    static constexpr const char* kTokenFileName = "push-token";
    static constexpr const char* kTopicsFileName = "push-topics.json";
    static constexpr const char* kInboxFolderName = "push-inbox";
    static constexpr const char* kRejectedFolderName = "rejected";
    // Phones cap the topics of one app on one device; so do we, which also bounds the file.
    static constexpr size_t kMaxTopics = 2000;
    static constexpr size_t kMaxTopicLength = 900;

    explicit DesktopPushMessaging(DesktopPushOptions options = {});
    ~DesktopPushMessaging() override;
    DesktopPushMessaging(const DesktopPushMessaging&) = delete;
    DesktopPushMessaging& operator=(const DesktopPushMessaging&) = delete;

    void CheckAndFixDependencies(DependencyAnswer answer) override;
    ListenerId AddTokenListener(TokenListener listener) override;
    // The first message listener starts the inbox watch: until the game listens, files wait.
    ListenerId AddMessageListener(MessageListener listener) override;
    void RemoveListener(ListenerId id) override;
    // Topics are names of 1 to 900 letters, digits and "-_.~%"; others fail as InvalidTopic.
    void Subscribe(const std::string& topic, TaskAnswer answer) override;
    void Unsubscribe(const std::string& topic, TaskAnswer answer) override;
    // A desktop shows its toasts without asking: always granted.
    void RequestPermission(TaskAnswer answer) override;

    const std::filesystem::path& tokenFile() const { return tokenFile_; }
    const std::filesystem::path& topicsFile() const { return topicsFile_; }
    const std::filesystem::path& inbox() const { return inbox_; }
    std::filesystem::path rejectedFolder() const { return inbox_ / kRejectedFolderName; }

    // Looks at the inbox once now instead of waiting for the watch (tests).
    void ScanInboxNow();

    static bool IsValidTopic(const std::string& topic);

  private:
    struct Core;
    void WatchInbox();
    void ChangeTopic(const std::string& topic, bool subscribe, TaskAnswer answer);

    std::shared_ptr<Core> core_;
    std::filesystem::path tokenFile_;
    std::filesystem::path topicsFile_;
    std::filesystem::path inbox_;
    std::chrono::milliseconds scanInterval_;
    DependencyStatus dependencyStatus_;
    bool tokenAsked_ = false;

    std::mutex watchMutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread watcher_;
    long browserWatch_ = 0;  // the browser build's interval in place of the watcher thread
};

// Reads the token kept in `file`, or makes and keeps a new random one (64 hex digits). A file
// that holds anything else is replaced. `problem` says what went wrong keeping it, if anything;
// the token is good for this run either way.
std::string LoadOrMakePushToken(const std::filesystem::path& file, std::string& problem);

}  // namespace services::desktop
