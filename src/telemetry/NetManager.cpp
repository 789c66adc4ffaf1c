// The telemetry connection: handshake, listeners, the session rule and the send path.
#include "telemetry/NetManager.h"

#include "platform/log.h"
#include "platform/services.h"
#include "telemetry/AccountManager.h"
#include "telemetry/CSRecords.h"
#include "telemetry/ServerRecords.h"
#include "telemetry/WireLog.h"

#include <exception>
#include <limits>
#include <utility>

namespace telemetry {

namespace {

using Json = nlohmann::json;

// Server text in our log stays short and on one line.
std::string Printable(std::string_view text, size_t max = 64) {
    std::string out;
    for (char c : text.substr(0, max)) {
        auto u = static_cast<unsigned char>(c);
        // Without the cast, bytes of 0x80 and above, as in UTF-8 text, would be negative where
        // char is signed and would be replaced like control characters.
        out += (u < 0x20 || u == 0x7f) ? '?' : c;
    }
    if (text.size() > max)
        out += "...";
    return out;
}

}  // namespace

NetManager& NetManager::Instance() {
    if (!_instance)
        _instance.reset(new NetManager());
    return *_instance;
}

NetManager* NetManager::Existing() {
    return _instance.get();
}

void NetManager::Destroy() {
    if (!_instance)
        return;
    if (_instance->manager)
        _instance->manager->Close();
    _instance.reset();
}

// A callback that may outlive this object holds self_ weakly. It expires with the object, and the
// destructor also nulls the pointer inside for a callback that has already locked it.
NetManager::NetManager() : self_(std::make_shared<NetManager*>(this)) {}

NetManager::~NetManager() {
    *self_ = nullptr;
}

socketio::Options NetManager::DefaultConnectionOptions() {
    socketio::Options o;
    o.reconnection = true;
    o.reconnectionAttempts = std::numeric_limits<std::size_t>::max();
    o.reconnectionDelay = std::chrono::milliseconds(1000);
    o.reconnectionDelayMax = std::chrono::milliseconds(5000);
    o.randomizationFactor = 0.5;
    o.timeout = std::chrono::milliseconds(20000);
    return o;
}

socketio::Query NetManager::BuildQuery() const {
    const services::DeviceInfo& device = services::device();
    // Integer division truncates toward zero: +05:30 gives 5, -03:30 gives -3.
    int offsetHours = device.utcOffsetMinutes(device.now()) / 60;
    socketio::Query query;
    query.emplace_back("version", device.applicationVersion());
    query.emplace_back("platform", "android");
    query.emplace_back("timezone", std::to_string(offsetHours));
    query.emplace_back("language", std::string(services::DeviceLanguageName(device.language())));
    query.emplace_back("code", std::to_string(AccountManager::Instance().Code()));
    return query;
}

void NetManager::Start(const std::string& uri_) {
    uri = uri_;
    OnStartListening = [this](socketio::Manager& m) {
        socketio::Socket& socket = m.DefaultSocket();
        socket.On("connect", [this](const Json& p) { OnServerConnect(p); });
        socket.On("disconnect", [this](const Json& p) { OnServerDisconnect(p); });
        socket.On("error", [this](const Json& p) { OnError(p); });
        socket.On("reconnect", [this](const Json& p) { OnReconnect(p); });
        socket.On("reconnecting", [this](const Json& p) { OnReconnecting(p); });
        socket.On("reconnect_attempt", [this](const Json& p) { OnReconnectAttempt(p); });
        socket.On("reconnect_failed", [this](const Json& p) { OnReconnectFailed(p); });
    };
    socketio::Options options = connectionOptions;
    options.query = BuildQuery();
    // The connection it replaces is closed, not left running beside the new one; while its own
    // callbacks run it stays alive until they return.
    if (polling_ && manager)
        retired_.push_back(std::move(manager));
    manager = std::make_unique<socketio::Manager>(uri, std::move(options));
    // Listeners go on before Open so that no early event is missed, and after the assignment above
    // because LoadEvents reaches the socket through manager.
    OnStartListening(*manager);
    LoadEvents();
    manager->Open();

    // CSInitSession needs both an open connection and a device id, which can arrive in either
    // order. If the id comes last, the callback below sends the record through
    // SendInitSessionIfOpen; if the connection comes last, OnServerConnect does.
    if (AccountManager::Instance().DeviceId())
        return;
    std::weak_ptr<NetManager*> alive = self_;
    bool asked = services::advertisingId().Request(
        [alive](const std::string& advertisingId, bool, const std::string&) {
            auto self = alive.lock();
            if (!self || !*self)
                return;
            AccountManager::Instance().DeviceId(advertisingId);
            (*self)->SendInitSessionIfOpen();
        });
    // When the request is not accepted, a fixed id takes its place; with no id at all
    // OnServerConnect would hold CSInitSession back.
    if (!asked) {
        AccountManager::Instance().DeviceId("UnSupported");
        SendInitSessionIfOpen();
    }
}

void NetManager::Restart() {
    if (manager)
        manager->Close();
    // Start receives a reference to the very string it assigns to, a self-assignment that
    // std::string allows.
    Start(uri);
}

void NetManager::SendInitSessionIfOpen() {
    if (manager && manager->DefaultSocket().Connected())
        CSInitSession().Send(false);
}

void NetManager::LoadEvents() {
    socketio::Socket& socket = manager->DefaultSocket();
    for (const std::string& event : ServerRecords::EventNames())
        socket.On(event, [this](const Json& packet) { HandleServerEvent(packet); });
}

void NetManager::HandleServerEvent(const Json& packet) {
    std::string why;
    std::unique_ptr<SCMessage> record = ServerRecords::Decode(packet, why);
    if (!record) {
        std::string name = packet.is_array() && !packet.empty() && packet[0].is_string()
                               ? Printable(packet[0].get_ref<const std::string&>())
                               : std::string("?");
        engine::Log::Warning("Telemetry: dropped the server record '{}': {}", name,
                             Printable(why, 200));
        return;
    }
    WireLog::Record(WireLog::kReceivedColour, record->TypeName(), record->ToJson());
    try {
        // An exception from one record is logged here and does not reach the socket code that
        // called the handler.
        record->OnData();
    } catch (const std::exception& e) {
        engine::Log::Error("Telemetry: {} failed to apply: {}", record->TypeName(), e.what());
    }
}

// Online, a record is emitted. Offline, an important one is cached and any other is dropped,
// except CSInitSession, which is still emitted because the session it asks for cannot be running
// yet. Exceptions are logged and not passed on, so the caller gets no sign of a failure.
void NetManager::Send(const std::string& eventConst, const CSMessage& message, bool isImportant) {
    try {
        Json json = message.ToJson();
        WireLog::Record(WireLog::kSentColour, message.TypeName(), json);
        bool online = IsOnline();
        bool opensSession = dynamic_cast<const CSInitSession*>(&message) != nullptr;
        SendCounts& counts = counts_[eventConst];
        if (!online && !opensSession && !isImportant) {
            engine::Log::Write(engine::LogLevel::Warning,
                               WireLog::Coloured(WireLog::kSentColour, "VorvelSDK: Not online"));
            ++counts.dropped;
            return;
        }
        if (!online && isImportant) {
            // With nothing in memory the file may still hold records of an earlier run, and
            // WriteToFile replaces it whole. If it holds 3, reading first means 4 are written;
            // otherwise the new one alone would overwrite them.
            if (queueImportantMessage.empty())
                ReadFile();
            // The caller keeps its message, so the queue needs a copy that outlives this call.
            queueImportantMessage.push_back(message.Clone());
            WriteToFile();
            ++counts.queued;
            return;
        }
        if (manager) {
            manager->DefaultSocket().Emit(eventConst, json);
            ++counts.emitted;
        }
    } catch (const std::exception& e) {
        engine::Log::Write(engine::LogLevel::Info,
                           WireLog::Coloured(WireLog::kSentColour,
                                             std::string("Send --- Exception: ") + e.what()));
    }
}

NetManager::SendCounts NetManager::Counts(const std::string& eventConst) const {
    auto it = counts_.find(eventConst);
    return it == counts_.end() ? SendCounts{} : it->second;
}

bool NetManager::IsOnline() const {
    return _isSessionStarted && manager && manager->DefaultSocket().Connected();
}

void NetManager::StartSession() {
    // The flag goes up first: PushQueue sends its records as not important, and Send would drop
    // them while IsOnline() is false.
    _isSessionStarted = true;
    PushQueue();
}

void NetManager::PushQueue() {
    // The queue in memory mirrors the file; it only needs the file when it holds nothing (the
    // first session of a run). Reloading over a fuller queue would lose what a failed write
    // kept in memory.
    if (queueImportantMessage.empty())
        ReadFile();
    while (!queueImportantMessage.empty()) {
        std::unique_ptr<CSMessage> record = std::move(queueImportantMessage.front());
        queueImportantMessage.pop_front();
        // Passed as not important so that Send cannot put the record back into the queue this loop
        // is emptying.
        Send(record->GetEvent(), *record, false);
    }
    // The file is rewritten after the loop, now with an empty list. A process killed before this
    // point still has the records in the file for its next run.
    WriteToFile();
}

// A handler may call Start during the poll, which moves the running manager into retired_. polled
// stays valid because the move changes the owner, not the object; closing and destroying it waits
// until its Poll has returned. A nested Poll does nothing.
void NetManager::Poll() {
    if (!manager || polling_)
        return;
    polling_ = true;
    socketio::Manager* polled = manager.get();
    polled->Poll();
    polling_ = false;
    for (auto& old : retired_)
        old->Close();
    retired_.clear();
}

void NetManager::FlushAndClose(std::chrono::milliseconds limit) {
    if (!manager)
        return;
    if (!manager->CloseAndWait(limit)) {
        engine::Log::Warning("Telemetry: the server did not take the last records within {} ms",
                             limit.count());
    }
}

void NetManager::OnServerConnect(const Json&) {
    engine::Log::Info("Connected");
    socketio::Socket& socket = manager->DefaultSocket();
    engine::Log::Info("{}", socket.Connected() ? "True" : "False");
    // Every later handshake of this connection (a reconnection) names the socket it replaces.
    manager->RemoveQueryParameter("session");
    manager->SetQueryParameter("session", socket.Id());
    if (AccountManager::Instance().DeviceId())
        CSInitSession().Send(false);
}

// The session flag is left alone here: IsOnline() also asks the socket whether it is connected,
// and OnReconnecting lowers the flag.
void NetManager::OnServerDisconnect(const Json&) {
    engine::Log::Info("OnDisconnect");
}

void NetManager::OnError(const Json&) {
    engine::Log::Info("OnError");
}

void NetManager::OnReconnect(const Json&) {
    engine::Log::Info("Reconnected");
}

void NetManager::OnReconnecting(const Json&) {
    // Once reconnected, the socket counts as connected again although no new session has been
    // opened. Clearing the flag makes Send treat records as offline until StartSession is called.
    _isSessionStarted = false;
    engine::Log::Info("Reconnecting");
}

void NetManager::OnReconnectAttempt(const Json&) {
    engine::Log::Info("ReconnectAttempt");
}

void NetManager::OnReconnectFailed(const Json&) {
    engine::Log::Info("ReconnectFailed");
}

}  // namespace telemetry
