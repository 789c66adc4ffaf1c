// The telemetry connection: one Socket.IO connection with its handshake, the session rule that
// decides whether a record is emitted, queued or dropped, the offline cache of important
// records, and the listeners that turn server events into records.
#pragma once

#include "platform/socketio.h"
#include "telemetry/CSMessage.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace telemetry {

class NetManager {
  public:
    // Created on first use; lives until Destroy.
    static NetManager& Instance();
    // The instance if one exists, without making one.
    static NetManager* Existing();
    // Closes the connection and forgets the instance: the next Instance starts with an empty
    // queue and no session.
    static void Destroy();

    ~NetManager();
    NetManager(const NetManager&) = delete;
    NetManager& operator=(const NetManager&) = delete;

    // Opens a new connection to uri (a web URL whose path is the Socket.IO endpoint, such as
    // http://host:port/publish/), replacing the current one.
    void Start(const std::string& uri);
    // Closes the current connection and starts again with the last uri.
    void Restart();

    // Emits the record while online; queues it in the offline cache when it is important and the
    // client is offline; otherwise drops it with a warning. A session opening always goes out.
    // Never throws: failures are logged.
    void Send(const std::string& eventConst, const CSMessage& message, bool isImportant);

    // What Send did with the records of one event since this instance was made: handed to the
    // socket, kept in the offline cache, or dropped as "Not online". Long runs account for every
    // record with it.
    struct SendCounts {
        std::size_t emitted = 0;
        std::size_t queued = 0;
        std::size_t dropped = 0;
    };
    SendCounts Counts(const std::string& eventConst) const;

    // A session is established and the socket is open.
    bool IsOnline() const;
    // The server answered the session opening: online, and the cached queue goes out.
    void StartSession();

    // Delivers the connection's callbacks; the frame loop calls it once per frame.
    void Poll();
    // On an orderly quit: writes what was already emitted, then closes, waiting at most `limit`.
    void FlushAndClose(std::chrono::milliseconds limit);

    // The listener every server record kind is registered with: decodes the packet, logs the
    // record and runs its OnData. A record that cannot be decoded, is too large or too deeply
    // nested is dropped with one log line.
    void HandleServerEvent(const nlohmann::json& packet);

    // The options Start gives the Socket.IO client (the handshake query is added to them):
    // WebSocket only, reconnecting for ever after 1 to 5 s, 20 s to connect. Tests shorten them.
    static socketio::Options DefaultConnectionOptions();
    socketio::Options connectionOptions = DefaultConnectionOptions();

    // The cache file of important records in the app's data folder.
    static std::filesystem::path CacheFilePath();
    // Past this the cache keeps only its newest records, so that it always reads back.
    static constexpr std::size_t kMaxCacheBytes = 4 * 1024 * 1024;

    socketio::Manager* Connection() { return manager.get(); }
    const std::deque<std::unique_ptr<CSMessage>>& QueuedImportantMessages() const {
        return queueImportantMessage;
    }

  private:
    NetManager();

    socketio::Query BuildQuery() const;
    void LoadEvents();
    void PushQueue();
    void ReadFile();
    void WriteToFile();
    void SendInitSessionIfOpen();

    static std::string ObjectToByteArray(const std::deque<std::unique_ptr<CSMessage>>& queue);
    static std::deque<std::unique_ptr<CSMessage>> ByteArrayToObject(std::string_view bytes);
    static std::string FileToByteArray(const std::filesystem::path& fileName);
    static bool ByteArrayToFile(const std::filesystem::path& fileName, std::string_view byteArray);

    void OnServerConnect(const nlohmann::json& packet);
    void OnServerDisconnect(const nlohmann::json& packet);
    void OnError(const nlohmann::json& packet);
    void OnReconnect(const nlohmann::json& packet);
    void OnReconnecting(const nlohmann::json& packet);
    void OnReconnectAttempt(const nlohmann::json& packet);
    void OnReconnectFailed(const nlohmann::json& packet);

    std::deque<std::unique_ptr<CSMessage>> queueImportantMessage;
    std::map<std::string, SendCounts, std::less<>> counts_;
    std::unique_ptr<socketio::Manager> manager;
    std::function<void(socketio::Manager&)> OnStartListening;
    std::string uri;
    bool _isSessionStarted = false;
    bool polling_ = false;
    std::vector<std::unique_ptr<socketio::Manager>> retired_;
    // Answers of the advertising-id query may arrive after the instance is gone.
    std::shared_ptr<NetManager*> self_;

    static inline std::unique_ptr<NetManager> _instance;
};

}  // namespace telemetry
