// The Socket.IO client's I/O side: Beast WebSocket over TCP or TLS on one background thread and
// one strand, the Engine.IO / Socket.IO session with heartbeat and reconnection, and the queues
// between that thread and the frame loop.
#include "platform/log.h"
#include "platform/socketio.h"
#include "platform/socketio/Protocol.h"

#include <netdb.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

namespace socketio {
namespace detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = boost::asio::ssl;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;
using Strand = asio::strand<asio::io_context::executor_type>;
using Json = nlohmann::json;
using std::chrono::milliseconds;

namespace {

// How long a client-side close may wait for the server's close frame before the socket is cut.
constexpr milliseconds kCloseGrace{2000};
// How often Poll() asks the I/O thread to compare the liveness deadline with the wall clock.
constexpr milliseconds kWallCheckInterval{1000};

// Server text goes into our log: keep it short and printable.
std::string Printable(std::string_view text, std::size_t max = 200) {
    std::string out;
    for (char c : text.substr(0, max)) {
        // Without the cast, a byte such as 0xC3 is negative where char is signed and would count
        // as a control character. Bytes from 0x80 up pass unchanged, so UTF-8 text survives. A
        // 500-byte text with max 200 comes out as 203 bytes, dots included.
        auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7f) ? '?' : c;
    }
    if (text.size() > max)
        out += "...";
    return out;
}

// The reasons after which LoseConnection() schedules a reconnection. They are matched as literal
// strings, so a new reason has to be added here as well, or the client stays idle after it even
// with mayReconnect true. "io server disconnect" is not listed, so that reason ends the session.
bool IsReconnectReason(std::string_view reason) {
    return reason == "ping timeout" || reason == "transport close" || reason == "transport error" ||
           reason == "parse error" || reason == "timeout";
}

}  // namespace

// One callback on its way to Poll(). `packet` is a JSON array with the event name first, such as
// ["disconnect","ping timeout"]. State events like "error" or "reconnecting" travel as
// Kind::Event, because Poll() changes the socket's own state just for Connected and Disconnected.
// `sid` is filled for Connected.
struct Delivery {
    enum class Kind { Event, Connected, Disconnected };
    Kind kind = Kind::Event;
    std::string name;
    Json packet;
    std::string sid;
};

class Client;

// One WebSocket connection attempt and, once it is up, the connection itself. Lives on the strand;
// its completion handlers hold it alive and check `closed_` first.
class Connection {
  public:
    virtual ~Connection() = default;
    // The outcome comes back through OnAttemptFailed() or OnTransportOpen(), tagged with the
    // generation the connection was built with.
    virtual void Start(std::vector<tcp::endpoint> endpoints) = 0;
    // urgent: ahead of everything not yet on the wire (the heartbeat answer).
    virtual void Send(std::string text, bool urgent) = 0;
    // Sends what is queued, then the WebSocket close; Abort() if not yet open.
    virtual void CloseGracefully() = 0;
    // Cuts the socket at once; repeated calls do nothing. Afterwards the connection reports
    // nothing more to the client, so the caller has to make its own phase change.
    virtual void Abort() = 0;
};

// Frame-loop calls reach the strand by a post or through a mutex-guarded queue, so the "strand
// only" members need no lock and must not be touched from elsewhere. Each attempt gets a
// generation number, and a callback that brings an old one is dropped.
class Client {
  public:
    Client(std::string url, Options options);
    ~Client();

    // Frame-loop side.
    void Open() {
        // The raw `this` stays valid: the destructor posts Shutdown() behind such work and joins
        // the I/O thread before the members go.
        asio::post(strand_, [this] { DoOpen(); });
    }
    void Close() {
        asio::post(strand_, [this] { DoClose(); });
    }
    void Emit(std::string frame);
    // Swaps the queued callbacks into `out` (emptied first), keeping both buffers' capacity.
    void TakeDeliveries(std::vector<Delivery>& out);
    bool WaitForDeliveries(milliseconds timeout);
    void Tick();
    void SetQueryParameter(const std::string& key, const std::string& value);
    void RemoveQueryParameter(const std::string& key);
    Query QueryParameters() const;

    // Strand side, called by the connection.
    void OnAttemptFailed(std::uint64_t gen, const std::string& why);
    void OnTransportOpen(std::uint64_t gen);
    void OnText(std::uint64_t gen, std::string_view text);
    void OnBinary(std::uint64_t gen);
    void OnTransportLost(std::uint64_t gen, const std::string& reason, const std::string& detail);

  private:
    // Idle has no current connection, though a reconnect wait may be running. Connecting lasts
    // from the name lookup to the Engine.IO open packet. Opened means CONNECT was sent and its
    // answer is due. In Connected, events flow both ways.
    enum class Phase { Idle, Connecting, Opened, Connected };
    // Shared with the detached lookup threads, which hold it by shared_ptr and can therefore still
    // read `cancelled` after the Client is gone.
    struct ResolveBox {
        std::mutex mutex;
        bool cancelled = false;
    };

    void DoOpen();
    void DoClose();
    void Shutdown();
    void StartAttempt(bool isReconnect);
    void Resolve(std::uint64_t gen);
    void OnResolved(std::uint64_t gen, std::vector<tcp::endpoint> endpoints,
                    const std::string& error);
    void OnEngineOpen(const protocol::OpenInfo& info);
    void OnSocketConnected(const std::string& sid);
    void HandleFrame(protocol::Frame& frame);
    void LoseConnection(const std::string& reason, const std::string& detail, bool mayReconnect);
    void Reconnect();
    void ArmPing();
    bool WallDeadlinePassed() const;
    void DrainOutbox();
    void SendOrBuffer(std::string frame);
    void Buffer(std::string frame);
    void AbortConnection();
    std::size_t SendLimit() const;

    void Deliver(Delivery delivery);
    void DeliverServerEvent(Delivery delivery);
    void DeliverState(const char* name);
    void DeliverState(const char* name, Json arg);
    void DeliverError(const std::string& message, Json data = nullptr);

    // Declared first so it outlives every socket and timer below.
    asio::io_context ioc_;
    Strand strand_;
    // Keeps run() from returning while no operation is pending, for example between construction
    // and the first Open().
    asio::executor_work_guard<asio::io_context::executor_type> work_;

    const std::string url_;
    const Options options_;
    std::optional<protocol::Endpoint> endpoint_;
    std::string urlError_;
    std::string auth_;
    std::optional<ssl::context> tls_;

    // Frame-loop to strand.
    std::mutex outboxMutex_;
    // Non-empty means a DrainOutbox() is already posted; Emit() and DrainOutbox() both depend on
    // this.
    std::vector<std::string> outbox_;
    mutable std::mutex queryMutex_;
    Query query_;
    // Holds steady-clock milliseconds of the last posted check, not a wall-clock time.
    std::atomic<std::int64_t> lastWallCheck_{0};

    // Strand to frame loop.
    std::mutex inboxMutex_;
    std::condition_variable inboxCv_;
    std::vector<Delivery> inbox_;
    // Counts the server events in inbox_. State callbacks are not counted, so inbox_ can be longer
    // than this.
    std::size_t queuedEvents_ = 0;
    bool overflowLogged_ = false;

    // Strand only.
    Phase phase_ = Phase::Idle;
    bool shutdown_ = false;
    // Starts true, so nothing reconnects before the first Open(). DoOpen() clears it; a close, a
    // shutdown or a loss with mayReconnect false sets it again.
    bool skipReconnect_ = true;
    // True from the moment a reconnection is scheduled until its attempt fails or receives the
    // open packet, or DoClose() gives up on it. Meanwhile it blocks a second schedule and a second
    // DoOpen().
    bool reconnecting_ = false;
    bool attemptIsReconnect_ = false;
    bool bufferOverflowLogged_ = false;
    // Reconnections scheduled in the current series; 0 during a first connect.
    std::size_t attempts_ = 0;
    // Advanced when an attempt starts and when a connection is closed or lost, which makes
    // callbacks still under way for the earlier one stale.
    std::uint64_t gen_ = 0;
    // The reconnect wait lies between two connections, so it has a counter of its own, advanced by
    // each schedule and by DoClose().
    std::uint64_t reconnectGen_ = 0;
    std::shared_ptr<Connection> conn_;
    // Connections that are closing gracefully and are no longer conn_. They are kept here so that
    // the close timer or Shutdown() can still abort them.
    std::vector<std::shared_ptr<Connection>> closing_;
    protocol::FrameReader reader_;
    protocol::OpenInfo open_;
    // The same deadline as pingTimer_, by the system clock. A steady clock can stand still while
    // the device sleeps, and the timer then fires late; this one shows the lost time.
    std::chrono::system_clock::time_point wallDeadline_{};
    // Encoded frames emitted while not connected. Neither a lost connection nor DoClose() empties
    // it, so they go out after the next successful connect.
    std::deque<std::string> sendBuffer_;
    std::mt19937 rng_{std::random_device{}()};
    asio::steady_timer connectTimer_;
    asio::steady_timer pingTimer_;
    asio::steady_timer reconnectTimer_;
    asio::steady_timer closeTimer_;
    std::shared_ptr<ResolveBox> resolveBox_ = std::make_shared<ResolveBox>();

    std::thread thread_;
};

namespace {

// The handlers form a chain: TCP connect, TLS handshake if kTls, WebSocket handshake, then a read
// loop next to at most one write. Each pending handler holds a shared_ptr to the object, so the
// client may drop conn_ while operations are still finishing.
template <bool kTls>
class WsConnection final : public Connection,
                           public std::enable_shared_from_this<WsConnection<kTls>> {
    using Layer = std::conditional_t<kTls, ssl::stream<tcp::socket>, tcp::socket>;

  public:
    WsConnection(Client& client, std::uint64_t gen, Strand strand, ssl::context* tls,
                 const protocol::Endpoint& endpoint, std::string target, std::size_t readMax)
        : client_(client),
          gen_(gen),
          ws_(MakeStream(strand, tls)),
          endpoint_(endpoint),
          target_(std::move(target)) {
        // A longer message makes the read fail with message_too_big, which OnRead() reports as a
        // transport error.
        ws_.read_message_max(readMax);
        ws_.auto_fragment(false);
        // Beast's own timeouts and keep-alive pings are off. The client's connectTimer_ bounds the
        // handshakes, pingTimer_ bounds silence on an open session, and closeTimer_ bounds the
        // close.
        websocket::stream_base::timeout t{websocket::stream_base::none(),
                                          websocket::stream_base::none(), false};
        ws_.set_option(t);
        ws_.set_option(websocket::stream_base::decorator([](websocket::request_type& req) {
            req.set(beast::http::field::user_agent, "rhythm-game-socketio");
        }));
    }

    void Start(std::vector<tcp::endpoint> endpoints) override {
        // The endpoints are tried in order until one accepts; the handler sees an error once none
        // has.
        asio::async_connect(
            Lowest(), endpoints,
            [self = this->shared_from_this()](beast::error_code ec, const tcp::endpoint&) {
                self->OnTcpConnected(ec);
            });
    }

    void Send(std::string text, bool urgent) override {
        // Text that arrives after a close has begun is dropped, so nothing can follow the
        // DISCONNECT packet that was queued last.
        if (closed_ || closing_)
            return;
        if (urgent) {
            // The message being written has already left the queue for inFlight_, so the front is
            // the next to go. With A in flight and B, C queued, a pong gives the order A, pong, B,
            // C.
            writes_.push_front(std::move(text));
        } else {
            writes_.push_back(std::move(text));
        }
        // Before the WebSocket handshake is done the text just waits; OnWebSocketHandshake()
        // starts the first write.
        if (!writing_ && open_)
            DoWrite();
    }

    void CloseGracefully() override {
        if (closed_)
            return;
        if (!open_) {
            Abort();
            return;
        }
        // Set before the queue is empty: Send() refuses new text from here on, while OnWrite()
        // works off what is queued and then calls DoClose().
        closing_ = true;
        if (!writing_)
            DoClose();
    }

    void Abort() override {
        if (closed_)
            return;
        // The flag goes up before the socket closes. Closing makes the pending operations complete
        // with an error, and their handlers must see closed_ and return instead of reporting a
        // loss.
        closed_ = true;
        beast::error_code ec;
        Lowest().close(ec);
    }

  private:
    static websocket::stream<Layer> MakeStream(Strand strand, ssl::context* tls) {
        if constexpr (kTls) {
            return websocket::stream<Layer>(strand, *tls);
        } else {
            (void)tls;
            return websocket::stream<Layer>(strand);
        }
    }

    // Under TLS the WebSocket stream wraps the SSL stream, which wraps the socket, hence two steps
    // down instead of one.
    tcp::socket& Lowest() {
        if constexpr (kTls) {
            return ws_.next_layer().next_layer();
        } else {
            return ws_.next_layer();
        }
    }

    void OnTcpConnected(beast::error_code ec) {
        if (closed_)
            return;
        if (ec) {
            client_.OnAttemptFailed(gen_, "cannot connect: " + ec.message());
            return;
        }
        beast::error_code ignored;
        // Small frames in both directions: waiting to fill segments only adds latency.
        Lowest().set_option(tcp::no_delay(true), ignored);
        if constexpr (kTls) {
            auto& stream = ws_.next_layer();
            beast::error_code addrError;
            asio::ip::make_address(endpoint_.host, addrError);
            // SNI carries host names only, never address literals.
            if (addrError &&
                !SSL_set_tlsext_host_name(stream.native_handle(), endpoint_.host.c_str())) {
                client_.OnAttemptFailed(gen_, "cannot set the TLS server name");
                return;
            }
            // The chain has to lead to a trusted root and the certificate has to match the URL's
            // host; if either check fails, the handshake fails and OnTlsHandshake() reports it.
            stream.set_verify_mode(ssl::verify_peer);
            stream.set_verify_callback(ssl::host_name_verification(endpoint_.host));
            stream.async_handshake(ssl::stream_base::client,
                                   [self = this->shared_from_this()](beast::error_code e) {
                                       self->OnTlsHandshake(e);
                                   });
        } else {
            DoWebSocketHandshake();
        }
    }

    void OnTlsHandshake(beast::error_code ec) {
        if (closed_)
            return;
        if (ec) {
            std::string why = "TLS handshake failed: " + ec.message();
            // This function is compiled for plain TCP too, where next_layer() has no native SSL
            // handle, so the lookup must be discarded at compile time.
            if constexpr (kTls) {
                // The handshake error alone says little more than "certificate verify failed"; the
                // verify result adds the cause, such as an expired or self-signed certificate.
                long verify = SSL_get_verify_result(ws_.next_layer().native_handle());
                if (verify != X509_V_OK) {
                    why += std::string(" (") + X509_verify_cert_error_string(verify) + ")";
                }
            }
            client_.OnAttemptFailed(gen_, why);
            return;
        }
        DoWebSocketHandshake();
    }

    void DoWebSocketHandshake() {
        // response_ is a member because it must outlive this call, and because it keeps the
        // server's HTTP answer for the refusal message.
        ws_.async_handshake(response_, endpoint_.hostHeader, target_,
                            [self = this->shared_from_this()](beast::error_code ec) {
                                self->OnWebSocketHandshake(ec);
                            });
    }

    void OnWebSocketHandshake(beast::error_code ec) {
        if (closed_)
            return;
        if (ec) {
            if (ec == websocket::error::upgrade_declined) {
                client_.OnAttemptFailed(gen_, "handshake refused: HTTP " +
                                                  std::to_string(response_.result_int()) + " " +
                                                  Printable(response_.body()));
            } else {
                client_.OnAttemptFailed(gen_, "WebSocket handshake failed: " + ec.message());
            }
            return;
        }
        open_ = true;
        client_.OnTransportOpen(gen_);
        if (closed_)
            return;
        if (!writing_ && !writes_.empty())
            DoWrite();
        // Starts the read loop: each OnRead() that ends without an error or an abort issues the
        // next read, so at most one read is pending.
        DoRead();
    }

    void DoRead() {
        ws_.async_read(buffer_, [self = this->shared_from_this()](
                                    beast::error_code ec, std::size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        if (closed_)
            return;
        if (ec) {
            std::string detail = ec.message();
            if (ec == websocket::error::message_too_big) {
                client_.OnTransportLost(gen_, "transport error",
                                        "the server sent a message over the limit of " +
                                            std::to_string(ws_.read_message_max()) + " bytes");
            } else if (ec == websocket::error::closed || ec == asio::error::eof ||
                       ec == asio::error::connection_reset || ec == ssl::error::stream_truncated) {
                // A close frame carries a code. An end of stream, a reset or a TLS stream cut
                // short carries none, and the system's error text stays as the detail.
                if (ec == websocket::error::closed) {
                    detail = "close code " + std::to_string(ws_.reason().code);
                }
                client_.OnTransportLost(gen_, "transport close", detail);
            } else {
                client_.OnTransportLost(gen_, "transport error", detail);
            }
            return;
        }
        bool text = ws_.got_text();
        if (text) {
            // The text is copied out before the buffer is emptied, because async_read appends:
            // leftover bytes would become the start of the next message. The client gets a view
            // that lasts for the call.
            std::string message = beast::buffers_to_string(buffer_.data());
            buffer_.consume(buffer_.size());
            client_.OnText(gen_, message);
        } else {
            // The bytes are thrown away. The client just needs to know that a binary frame came,
            // so its reader can match it to an announced packet.
            buffer_.consume(buffer_.size());
            client_.OnBinary(gen_);
        }
        // The client may have aborted this connection during the call above, for example on a
        // close packet or a parse error.
        if (!closed_)
            DoRead();
    }

    void DoWrite() {
        // Needs a non-empty queue and no write under way, since a WebSocket stream allows one
        // write at a time. The text moves to inFlight_ because Asio does not copy it and it must
        // stay put until OnWrite() runs.
        writing_ = true;
        inFlight_ = std::move(writes_.front());
        writes_.pop_front();
        ws_.text(true);
        ws_.async_write(asio::buffer(inFlight_),
                        [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                            self->OnWrite(ec);
                        });
    }

    void OnWrite(beast::error_code ec) {
        writing_ = false;
        if (closed_)
            return;
        if (ec) {
            client_.OnTransportLost(gen_, "transport error", "write failed: " + ec.message());
            return;
        }
        // The queue comes before the close, so text accepted before CloseGracefully() is still
        // written.
        if (!writes_.empty()) {
            DoWrite();
        } else if (closing_) {
            DoClose();
        }
    }

    void DoClose() {
        // Completes when the close handshake ends or fails, and both lead to Abort(). If the
        // server does not answer, the client's close timer aborts instead.
        ws_.async_close(websocket::close_code::normal,
                        [self = this->shared_from_this()](beast::error_code) { self->Abort(); });
    }

    Client& client_;
    const std::uint64_t gen_;
    websocket::stream<Layer> ws_;
    const protocol::Endpoint endpoint_;
    const std::string target_;
    websocket::response_type response_;
    beast::flat_buffer buffer_;
    std::deque<std::string> writes_;
    std::string inFlight_;
    bool open_ = false;
    bool writing_ = false;
    bool closing_ = false;
    bool closed_ = false;
};

}  // namespace

Client::Client(std::string url, Options options)
    : strand_(asio::make_strand(ioc_)),
      work_(asio::make_work_guard(ioc_)),
      url_(std::move(url)),
      options_(std::move(options)),
      connectTimer_(strand_),
      pingTimer_(strand_),
      reconnectTimer_(strand_),
      closeTimer_(strand_) {
    // A bad URL does not make construction fail; DoOpen() later reports it to the frame loop as an
    // "error" event.
    endpoint_ = protocol::ParseUrl(url_, urlError_);
    if (!endpoint_) {
        engine::Log::Error("Socket.IO: unusable server URL '{}': {}", Printable(url_), urlError_);
    }
    for (const auto& [key, value] : options_.query) {
        if (protocol::IsReservedQueryKey(key)) {
            engine::Log::Error("Socket.IO: handshake parameter '{}' is reserved and left out", key);
        } else {
            query_.emplace_back(key, value);
        }
    }
    if (!options_.auth.empty()) {
        // With exceptions switched off, malformed text gives a discarded value, which is not an
        // object and so takes the same path as a number or an array.
        Json auth = Json::parse(options_.auth, nullptr, false);
        if (auth.is_object()) {
            // Sent as we serialise it, so no stray whitespace or trailing text reaches the wire.
            auth_ = auth.dump();
        } else {
            engine::Log::Error(
                "Socket.IO: the auth setting is not a JSON object; CONNECT goes without it");
        }
    }
    if (endpoint_ && endpoint_->tls) {
        tls_.emplace(ssl::context::tls_client);
        SSL_CTX_set_min_proto_version(tls_->native_handle(), TLS1_2_VERSION);
        beast::error_code ec;
        tls_->set_default_verify_paths(ec);
        // Certificate loading problems are logged and construction goes on. Peer verification
        // stays required, so without a usable root the TLS handshakes fail. The CA file adds to
        // the system store and does not replace it.
        if (ec)
            engine::Log::Warning("Socket.IO: no system certificate store: {}", ec.message());
        if (!options_.caFile.empty()) {
            tls_->load_verify_file(options_.caFile, ec);
            if (ec) {
                engine::Log::Error("Socket.IO: cannot load CA file '{}': {}", options_.caFile,
                                   ec.message());
            }
        }
        tls_->set_verify_mode(ssl::verify_peer);
    }
    // Started last, once the members its handlers use are set up.
    thread_ = std::thread([this] {
        for (;;) {
            // An exception thrown by a handler leaves run(), and calling run() again carries on
            // with the remaining work. A normal return means the work guard is released and
            // nothing is pending, which ends the thread.
            try {
                ioc_.run();
                return;
            } catch (const std::exception& e) {
                engine::Log::Error("Socket.IO: I/O handler failed: {}", e.what());
            }
        }
    });
}

Client::~Client() {
    {
        // After this no resolver thread posts into the io_context that is about to go.
        std::lock_guard lock(resolveBox_->mutex);
        // Taking the mutex also waits for a lookup thread that is just posting its result; that
        // post still finds a live io_context and is run before the join below.
        resolveBox_->cancelled = true;
    }
    // Shutdown() is posted before the guard is released, so run() still has this work and cannot
    // return early. Shutdown() then cancels timers and sockets, which lets run() finish and the
    // join return.
    asio::post(strand_, [this] { Shutdown(); });
    work_.reset();
    thread_.join();
}

void Client::Emit(std::string frame) {
    bool first = false;
    {
        std::lock_guard lock(outboxMutex_);
        first = outbox_.empty();
        outbox_.push_back(std::move(frame));
    }
    // One drain per batch: a burst of emits costs one hand-off, not one per event.
    if (first)
        asio::post(strand_, [this] { DrainOutbox(); });
}

void Client::TakeDeliveries(std::vector<Delivery>& out) {
    out.clear();
    std::lock_guard lock(inboxMutex_);
    out.swap(inbox_);
    // The batch has left the queue, so the limit starts afresh and the next overflow is logged
    // again.
    queuedEvents_ = 0;
    overflowLogged_ = false;
}

bool Client::WaitForDeliveries(milliseconds timeout) {
    std::unique_lock lock(inboxMutex_);
    // Returns at once if something is queued, and false if the time runs out first. Nothing is
    // removed, so Poll() still has to follow. The predicate also absorbs spurious wake-ups.
    return inboxCv_.wait_for(lock, timeout, [this] { return !inbox_.empty(); });
}

void Client::Tick() {
    auto now = std::chrono::duration_cast<milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count();
    auto last = lastWallCheck_.load(std::memory_order_relaxed);
    // Called from each Poll(), but posts at most once per interval: after a check at 5000 ms, a
    // call at 5999 returns and one at 6000 posts.
    if (now - last < kWallCheckInterval.count())
        return;
    lastWallCheck_.store(now, std::memory_order_relaxed);
    asio::post(strand_, [this] {
        if (WallDeadlinePassed()) {
            LoseConnection("ping timeout", "the liveness deadline passed on the wall clock", true);
        }
    });
}

void Client::SetQueryParameter(const std::string& key, const std::string& value) {
    if (protocol::IsReservedQueryKey(key)) {
        engine::Log::Error("Socket.IO: handshake parameter '{}' is reserved and refused", key);
        return;
    }
    std::lock_guard lock(queryMutex_);
    // A known key keeps its place in the list. The change reaches the server with the next
    // attempt, since StartAttempt() builds the request target from a copy of this list.
    for (auto& [k, v] : query_) {
        if (k == key) {
            v = value;
            return;
        }
    }
    query_.emplace_back(key, value);
}

void Client::RemoveQueryParameter(const std::string& key) {
    std::lock_guard lock(queryMutex_);
    std::erase_if(query_, [&](const auto& kv) { return kv.first == key; });
}

Query Client::QueryParameters() const {
    std::lock_guard lock(queryMutex_);
    return query_;
}

// Has no limit, unlike DeliverServerEvent(): Socket's connected flag and id depend on these
// callbacks, so a lost one would leave them wrong.
void Client::Deliver(Delivery delivery) {
    {
        std::lock_guard lock(inboxMutex_);
        inbox_.push_back(std::move(delivery));
    }
    inboxCv_.notify_one();
}

void Client::DeliverServerEvent(Delivery delivery) {
    {
        std::lock_guard lock(inboxMutex_);
        // At the limit the newest event is dropped and the queued ones keep their order. With a
        // limit of 2 and A, B waiting, C is discarded until Poll() takes the batch.
        if (queuedEvents_ >= options_.maxQueuedEvents) {
            if (!overflowLogged_) {
                overflowLogged_ = true;
                engine::Log::Warning(
                    "Socket.IO: more than {} server events wait for the frame loop; dropping new "
                    "ones",
                    options_.maxQueuedEvents);
            }
            return;
        }
        ++queuedEvents_;
        inbox_.push_back(std::move(delivery));
    }
    inboxCv_.notify_one();
}

void Client::DeliverState(const char* name) {
    Delivery d;
    d.name = name;
    d.packet = Json::array({name});
    Deliver(std::move(d));
}

void Client::DeliverState(const char* name, Json arg) {
    Delivery d;
    d.name = name;
    d.packet = Json::array({name, std::move(arg)});
    Deliver(std::move(d));
}

// The packet becomes ["error",{"message":"timeout"}]; "data" is added when the caller has some, as
// with a refused CONNECT.
void Client::DeliverError(const std::string& message, Json data) {
    Json error = {{"message", message}};
    if (!data.is_null())
        error["data"] = std::move(data);
    DeliverState("error", std::move(error));
}

void Client::DoOpen() {
    if (shutdown_)
        return;
    if (!endpoint_) {
        DeliverError("unusable server URL: " + urlError_);
        return;
    }
    // Opening twice has no effect. A pending reconnection also counts as open, and its timer goes
    // on undisturbed.
    if (phase_ != Phase::Idle || reconnecting_)
        return;
    skipReconnect_ = false;
    StartAttempt(false);
}

void Client::DoClose() {
    if (shutdown_)
        return;
    // The reconnect state is cleared even when Idle, because a close may come during the wait
    // between two attempts. Cancelling cannot recall a timer handler that is already queued, so
    // the generation is advanced too.
    skipReconnect_ = true;
    reconnecting_ = false;
    attempts_ = 0;
    ++reconnectGen_;
    reconnectTimer_.cancel();
    if (phase_ == Phase::Idle)
        return;
    bool wasConnected = phase_ == Phase::Connected;
    connectTimer_.cancel();
    pingTimer_.cancel();
    if (wasConnected && conn_) {
        // Queued emits go out first, then the namespace DISCONNECT, then the WebSocket close.
        conn_->Send(std::string(protocol::kDisconnectPacket), false);
        // Has to come after the Send() above, which would be refused once the connection is
        // closing.
        conn_->CloseGracefully();
        closing_.push_back(conn_);
        // Setting the expiry again cancels an earlier wait. If a second close follows within the
        // grace period, the new timer aborts the connections of both.
        closeTimer_.expires_after(kCloseGrace);
        closeTimer_.async_wait([this](beast::error_code ec) {
            if (ec)
                return;
            for (auto& c : closing_)
                c->Abort();
            closing_.clear();
        });
        conn_.reset();
    } else {
        AbortConnection();
    }
    // From here the closing connection's callbacks are stale, so the end of its socket is not
    // taken for a lost connection.
    ++gen_;
    phase_ = Phase::Idle;
    engine::Log::Info("Socket.IO: closed the connection to {}", Printable(url_));
    if (wasConnected) {
        Delivery d;
        d.kind = Delivery::Kind::Disconnected;
        d.name = "disconnect";
        d.packet = Json::array({"disconnect", "io client disconnect"});
        Deliver(std::move(d));
    }
}

void Client::Shutdown() {
    // Work already queued on the strand still runs after this, and the flag is what makes it
    // return early.
    shutdown_ = true;
    skipReconnect_ = true;
    connectTimer_.cancel();
    pingTimer_.cancel();
    reconnectTimer_.cancel();
    closeTimer_.cancel();
    AbortConnection();
    for (auto& c : closing_)
        c->Abort();
    closing_.clear();
}

void Client::AbortConnection() {
    if (conn_) {
        conn_->Abort();
        conn_.reset();
    }
}

// Begins one attempt; the caller makes sure no other is under way. The generation goes up first
// because the connection, the timer and the lookup all take the new number with them.
void Client::StartAttempt(bool isReconnect) {
    ++gen_;
    phase_ = Phase::Connecting;
    attemptIsReconnect_ = isReconnect;
    // Starts clean, so a half-collected binary packet or the payload limit of the previous session
    // does not carry over.
    reader_ = protocol::FrameReader{};
    open_ = protocol::OpenInfo{};
    // The query is read anew for each attempt, so parameters changed since the last one take
    // effect on a reconnection.
    std::string target = protocol::HandshakeTarget(*endpoint_, QueryParameters());
    if (endpoint_->tls) {
        // tls_ is set whenever the endpoint uses TLS; the constructor creates it under the same
        // condition.
        conn_ = std::make_shared<WsConnection<true>>(*this, gen_, strand_, &*tls_, *endpoint_,
                                                     std::move(target), options_.maxMessageSize);
    } else {
        conn_ = std::make_shared<WsConnection<false>>(*this, gen_, strand_, nullptr, *endpoint_,
                                                      std::move(target), options_.maxMessageSize);
    }
    // One timer spans the lookup, the handshakes and the wait for the CONNECT answer. It is
    // stopped in OnSocketConnected(), not when the open packet arrives.
    connectTimer_.expires_after(options_.timeout);
    connectTimer_.async_wait([this, gen = gen_](beast::error_code ec) {
        if (ec || shutdown_ || gen != gen_)
            return;
        if (phase_ == Phase::Connecting) {
            OnAttemptFailed(gen, "timeout");
        } else if (phase_ == Phase::Opened) {
            LoseConnection("timeout", "the server did not accept the socket in time", true);
        }
    });
    Resolve(gen_);
}

void Client::Resolve(std::uint64_t gen) {
    beast::error_code ec;
    auto address = asio::ip::make_address(endpoint_->host, ec);
    // A literal address needs no lookup and connects directly; a host name goes to a thread.
    if (!ec) {
        conn_->Start({tcp::endpoint(address, endpoint_->port)});
        return;
    }
    // getaddrinfo cannot be cancelled: it runs on a thread of its own that may outlive us, so
    // closing never waits for a slow name server.
    auto box = resolveBox_;
    std::string host = endpoint_->host;
    std::string port = std::to_string(endpoint_->port);
    // The thread gets copies of everything it uses. `this` is captured as well, but it is used
    // just in the handler posted under the lock, when the client is known to be alive.
    Strand strand = strand_;
    try {
        std::thread([box, host, port, gen, strand, this] {
            addrinfo hints{};
            hints.ai_socktype = SOCK_STREAM;
            hints.ai_family = AF_UNSPEC;
            addrinfo* result = nullptr;
            int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &result);
            std::vector<tcp::endpoint> endpoints;
            std::string error;
            if (rc != 0) {
                error = gai_strerror(rc);
            } else {
                // The resolver's order is kept, and it is also the order in which the addresses
                // are tried. IPv4 and IPv6 structures are copied whole into the endpoint, whose
                // size is then set to match.
                for (addrinfo* p = result; p != nullptr; p = p->ai_next) {
                    if (p->ai_family != AF_INET && p->ai_family != AF_INET6)
                        continue;
                    tcp::endpoint e;
                    std::memcpy(e.data(), p->ai_addr, p->ai_addrlen);
                    e.resize(p->ai_addrlen);
                    endpoints.push_back(e);
                }
                freeaddrinfo(result);
            }
            // The lock is held across the post, so the destructor cannot get past its own lock
            // between the check and the post.
            std::lock_guard lock(box->mutex);
            if (box->cancelled)
                return;
            asio::post(strand, [this, gen, endpoints = std::move(endpoints),
                                error = std::move(error)]() mutable {
                OnResolved(gen, std::move(endpoints), error);
            });
        }).detach();
    } catch (const std::system_error& e) {
        OnAttemptFailed(gen, std::string("cannot start the name lookup: ") + e.what());
    }
}

void Client::OnResolved(std::uint64_t gen, std::vector<tcp::endpoint> endpoints,
                        const std::string& error) {
    // A slow lookup may answer after its attempt timed out or was closed; conn_ may then be null
    // or belong to a newer attempt.
    if (shutdown_ || gen != gen_ || phase_ != Phase::Connecting)
        return;
    if (endpoints.empty()) {
        OnAttemptFailed(gen, "cannot resolve " + endpoint_->host + ": " +
                                 (error.empty() ? "no address" : error));
        return;
    }
    conn_->Start(std::move(endpoints));
}

void Client::OnAttemptFailed(std::uint64_t gen, const std::string& why) {
    // Several sources can report the same failure, such as the timer and a handshake. The first
    // one leaves Connecting, and later ones stop here.
    if (shutdown_ || gen != gen_ || phase_ != Phase::Connecting)
        return;
    AbortConnection();
    connectTimer_.cancel();
    phase_ = Phase::Idle;
    // While offline every backoff period fails again: warn once per series, then keep it quiet.
    if (attempts_ <= 1) {
        engine::Log::Warning("Socket.IO: connecting to {} failed: {}", Printable(url_), why);
    } else {
        engine::Log::Info("Socket.IO: reconnection attempt {} to {} failed: {}", attempts_,
                          Printable(url_), why);
    }
    DeliverError(why);
    // Must happen before Reconnect(), which returns at once while reconnecting_ is set.
    if (attemptIsReconnect_)
        reconnecting_ = false;
    Reconnect();
}

void Client::OnTransportOpen(std::uint64_t) {
    // Nothing to do until the server's open packet arrives.
}

void Client::OnText(std::uint64_t gen, std::string_view text) {
    if (shutdown_ || gen != gen_)
        return;
    // After a sleep, buffered data may arrive before the late ping timer fires. The session is
    // past its deadline by then, so the text is not processed.
    if (phase_ != Phase::Connecting && WallDeadlinePassed()) {
        LoseConnection("ping timeout", "the liveness deadline passed on the wall clock", true);
        return;
    }
    protocol::Frame frame = reader_.OnText(text);
    // The first packet has to be the Engine.IO open packet. Anything else fails the attempt, so it
    // counts towards the retry limit.
    if (phase_ == Phase::Connecting) {
        if (frame.kind == protocol::FrameKind::Open) {
            OnEngineOpen(frame.open);
        } else if (frame.kind == protocol::FrameKind::Error) {
            OnAttemptFailed(gen, "parse error: " + frame.text);
        } else {
            OnAttemptFailed(gen, "parse error: the first packet is not the open packet");
        }
        return;
    }
    HandleFrame(frame);
}

void Client::OnBinary(std::uint64_t gen) {
    if (shutdown_ || gen != gen_)
        return;
    if (phase_ == Phase::Connecting) {
        OnAttemptFailed(gen, "parse error: a binary frame before the open packet");
        return;
    }
    protocol::Frame frame = reader_.OnBinary();
    HandleFrame(frame);
}

// Runs in Opened or Connected, so conn_ is set on entry. LoseConnection() resets it, so no branch
// may use conn_ after that call.
void Client::HandleFrame(protocol::Frame& frame) {
    using protocol::FrameKind;
    switch (frame.kind) {
        case FrameKind::Ping:
            // Sent as urgent so that a long queue of events cannot hold the answer back past the
            // server's timeout. The ping also restarts our own deadline.
            conn_->Send(std::string(protocol::kPongPacket), true);
            ArmPing();
            break;
        case FrameKind::Open:
            engine::Log::Warning("Socket.IO: ignored a second open packet from {}",
                                 Printable(url_));
            break;
        case FrameKind::Pong:
        case FrameKind::Ignored:
        case FrameKind::AttachmentSkipped:
        case FrameKind::Ack:
            break;
        case FrameKind::Close:
            LoseConnection("transport close", "the server closed the session", true);
            break;
        case FrameKind::Connect:
            // A further CONNECT answer in Connected is ignored; it would otherwise deliver
            // "connect" twice.
            if (phase_ == Phase::Opened)
                OnSocketConnected(frame.text);
            break;
        case FrameKind::ConnectWithoutId:
            engine::Log::Error("Socket.IO: {} answered CONNECT without a socket id (a v2 server?)",
                               Printable(url_));
            DeliverError("the server answered CONNECT without a socket id");
            LoseConnection("io server disconnect", "CONNECT answer without sid", false);
            break;
        case FrameKind::Disconnect:
            LoseConnection("io server disconnect", "the server disconnected the socket", false);
            break;
        case FrameKind::ConnectError: {
            Json data = nullptr;
            std::string message;
            // The refusal may be a plain string or an object with "message" and "data". For
            // {"message":"denied","data":7} the error event carries both; a missing or non-string
            // message becomes "connection refused".
            if (frame.data.is_string()) {
                message = frame.data.get<std::string>();
            } else {
                auto m = frame.data.find("message");
                message = (m != frame.data.end() && m->is_string()) ? m->get<std::string>()
                                                                    : "connection refused";
                auto dataIt = frame.data.find("data");
                if (dataIt != frame.data.end())
                    data = *dataIt;
            }
            engine::Log::Warning("Socket.IO: {} refused the socket: {}", Printable(url_),
                                 Printable(message));
            // Reported here because LoseConnection() stays silent when it is told not to
            // reconnect, so the application gets one error, not two.
            DeliverError(message, std::move(data));
            LoseConnection("io server disconnect", "CONNECT_ERROR", false);
            break;
        }
        case FrameKind::Event: {
            // Events before the CONNECT answer are dropped.
            if (phase_ != Phase::Connected)
                break;
            // Relies on the reader handing over a non-empty array that starts with a string. The
            // reference points into frame.data, so the name has to be copied into the delivery
            // before the array is moved.
            const auto& name = frame.data[0].get_ref<const std::string&>();
            // Handlers are looked up by name alone, so a server event called like a state event
            // would run the application's handlers for a state change that did not happen.
            if (protocol::IsStateEventName(name)) {
                engine::Log::Warning(
                    "Socket.IO: ignored a server event named like a state event: {}",
                    Printable(name));
                break;
            }
            Delivery d;
            d.name = name;
            d.packet = std::move(frame.data);
            DeliverServerEvent(std::move(d));
            break;
        }
        case FrameKind::BinaryStarted:
            engine::Log::Info("Socket.IO: skipping binary packet '{}' with {} attachments",
                              Printable(frame.text), frame.attachments);
            break;
        case FrameKind::BinaryDone:
            engine::Log::Info("Socket.IO: ignored binary packet '{}'", Printable(frame.text));
            break;
        case FrameKind::StrayBinary:
            engine::Log::Warning("Socket.IO: ignored a binary frame that no packet announced");
            break;
        case FrameKind::Error:
            engine::Log::Warning("Socket.IO: malformed packet from {}: {}", Printable(url_),
                                 frame.text);
            LoseConnection("parse error", frame.text, true);
            break;
    }
}

void Client::OnEngineOpen(const protocol::OpenInfo& info) {
    phase_ = Phase::Opened;
    open_ = info;
    if (attemptIsReconnect_) {
        // Saved before the reset, because "reconnect" reports how many attempts it took. The reset
        // gives the next loss a full series of attempts.
        std::size_t attempt = attempts_;
        attempts_ = 0;
        reconnecting_ = false;
        DeliverState("reconnect", attempt);
    }
    // The deadline runs from the open packet, so a server that falls silent before its first ping
    // is noticed too.
    ArmPing();
    conn_->Send(protocol::EncodeConnect(auth_), false);
}

void Client::OnSocketConnected(const std::string& sid) {
    // Set before the buffer is flushed, since SendOrBuffer() would otherwise put each frame
    // straight back.
    phase_ = Phase::Connected;
    connectTimer_.cancel();
    engine::Log::Info("Socket.IO: connected to {}", Printable(url_));
    Delivery d;
    d.kind = Delivery::Kind::Connected;
    d.name = "connect";
    d.packet = Json::array({"connect"});
    d.sid = sid;
    Deliver(std::move(d));
    bufferOverflowLogged_ = false;
    // Moved out first so that the loop does not walk a queue that SendOrBuffer() may append to.
    // Older frames go first, ahead of emits still waiting in outbox_.
    auto buffered = std::move(sendBuffer_);
    sendBuffer_.clear();
    for (auto& frame : buffered)
        SendOrBuffer(std::move(frame));
}

void Client::OnTransportLost(std::uint64_t gen, const std::string& reason,
                             const std::string& detail) {
    if (shutdown_ || gen != gen_)
        return;
    // Before the open packet a lost transport is a failed attempt, which keeps the attempt count
    // going. LoseConnection() would start a new series.
    if (phase_ == Phase::Connecting) {
        OnAttemptFailed(gen, reason + ": " + detail);
        return;
    }
    LoseConnection(reason, detail, true);
}

// Ends a session that got its open packet; in other phases it does nothing, so a second report of
// the same loss is harmless. A connected socket gets "disconnect", one still waiting for its
// CONNECT answer gets "error" if a reconnection may follow.
void Client::LoseConnection(const std::string& reason, const std::string& detail,
                            bool mayReconnect) {
    if (phase_ == Phase::Idle || phase_ == Phase::Connecting)
        return;
    bool wasConnected = phase_ == Phase::Connected;
    AbortConnection();
    ++gen_;
    connectTimer_.cancel();
    pingTimer_.cancel();
    phase_ = Phase::Idle;
    engine::Log::Warning("Socket.IO: connection to {} lost: {} ({})", Printable(url_), reason,
                         Printable(detail));
    if (wasConnected) {
        Delivery d;
        d.kind = Delivery::Kind::Disconnected;
        d.name = "disconnect";
        d.packet = Json::array({"disconnect", reason});
        Deliver(std::move(d));
    } else if (mayReconnect) {
        DeliverError(reason + ": " + detail);
    }
    attempts_ = 0;
    // Stays set until the next Open(), so a refused or server-closed socket does not come back by
    // itself.
    if (!mayReconnect)
        skipReconnect_ = true;
    if (IsReconnectReason(reason))
        Reconnect();
}

void Client::Reconnect() {
    if (!options_.reconnection || reconnecting_ || skipReconnect_ || shutdown_)
        return;
    // With a limit of 3, counts 0, 1 and 2 each schedule an attempt. When the third fails the
    // count is 3, "reconnect_failed" is delivered and the client stays idle until Open() is
    // called.
    if (attempts_ >= options_.reconnectionAttempts) {
        attempts_ = 0;
        engine::Log::Warning("Socket.IO: gave up reconnecting to {}", Printable(url_));
        DeliverState("reconnect_failed");
        return;
    }
    std::uniform_real_distribution<double> draw(0.0, 1.0);
    // Uses the count before it is raised, so the first wait of a series is computed from 0. The
    // random draw spreads out clients that lost the same server together.
    milliseconds delay =
        protocol::BackoffDelay(attempts_, options_.reconnectionDelay, options_.reconnectionDelayMax,
                               options_.randomizationFactor, draw(rng_));
    ++attempts_;
    reconnecting_ = true;
    reconnectTimer_.expires_after(delay);
    reconnectTimer_.async_wait([this, gen = ++reconnectGen_](beast::error_code ec) {
        if (ec || shutdown_ || skipReconnect_ || gen != reconnectGen_)
            return;
        // Both names carry the same attempt number, so a handler registered for either one is
        // called.
        DeliverState("reconnecting", attempts_);
        DeliverState("reconnect_attempt", attempts_);
        StartAttempt(true);
    });
}

void Client::ArmPing() {
    // The server pings every interval, and the timeout is its allowance for delay. With 25000 and
    // 20000 ms, the session counts as lost after 45000 ms without a ping.
    milliseconds deadline = open_.pingInterval + open_.pingTimeout;
    wallDeadline_ = std::chrono::system_clock::now() + deadline;
    // Changing the expiry cancels the previous wait, whose handler then gets an error and returns,
    // so one deadline is active at a time.
    pingTimer_.expires_after(deadline);
    pingTimer_.async_wait([this, gen = gen_](beast::error_code ec) {
        if (ec || shutdown_ || gen != gen_)
            return;
        LoseConnection("ping timeout", "no ping from the server in time", true);
    });
}

bool Client::WallDeadlinePassed() const {
    // The phase test is needed because the deadline starts at the epoch and keeps an old value
    // after a loss; in other phases it would look long past.
    return (phase_ == Phase::Opened || phase_ == Phase::Connected) &&
           std::chrono::system_clock::now() > wallDeadline_;
}

// The smaller of our own limit and the one the server announced, if it did. With 1000 and 600, a
// frame of 700 bytes is dropped.
std::size_t Client::SendLimit() const {
    std::size_t limit = options_.maxMessageSize;
    if (open_.maxPayload)
        limit = std::min(limit, *open_.maxPayload);
    return limit;
}

void Client::DrainOutbox() {
    std::vector<std::string> batch;
    {
        std::lock_guard lock(outboxMutex_);
        // The swap leaves outbox_ empty under the lock, so the next Emit() posts a new drain.
        batch.swap(outbox_);
    }
    if (shutdown_)
        return;
    // Checked before sending: after a sleep the socket may be dead, and frames written to it would
    // be lost. Once the connection is given up, the batch goes to the buffer and waits for the
    // next one.
    if (phase_ == Phase::Connected && WallDeadlinePassed()) {
        LoseConnection("ping timeout", "the liveness deadline passed on the wall clock", true);
    }
    for (auto& frame : batch)
        SendOrBuffer(std::move(frame));
}

void Client::SendOrBuffer(std::string frame) {
    if (phase_ != Phase::Connected || !conn_) {
        Buffer(std::move(frame));
        return;
    }
    // Size is checked when sending, not when buffering, because the server's limit is not known
    // until its open packet arrives.
    if (frame.size() > SendLimit()) {
        engine::Log::Warning("Socket.IO: dropped an event of {} bytes, over the limit of {} bytes",
                             frame.size(), SendLimit());
        return;
    }
    conn_->Send(std::move(frame), false);
}

void Client::Buffer(std::string frame) {
    if (options_.maxBufferedEmits == 0)
        return;
    // Drops the oldest, so the latest emits survive: with a limit of 3 and A, B, C waiting, D
    // leaves B, C, D. A limit of 0 turns buffering off.
    if (sendBuffer_.size() >= options_.maxBufferedEmits) {
        sendBuffer_.pop_front();
        if (!bufferOverflowLogged_) {
            engine::Log::Warning(
                "Socket.IO: more than {} events wait for a connection; dropping the oldest",
                options_.maxBufferedEmits);
            bufferOverflowLogged_ = true;
        }
    }
    sendBuffer_.push_back(std::move(frame));
}

}  // namespace detail

// ---- The frame-loop facade ----

void Socket::On(std::string event, Handler handler) {
    // Handlers run in the order they were added, and adding the same one twice runs it twice.
    // handlers_ has no lock, so On(), Off() and Poll() belong on one thread.
    handlers_[std::move(event)].push_back(std::make_shared<const Handler>(std::move(handler)));
}

void Socket::Off(const std::string& event) {
    handlers_.erase(event);
}

void Socket::Emit(std::string_view event, const nlohmann::json& arg) {
    if (protocol::IsReservedEventName(event)) {
        engine::Log::Error("Socket.IO: cannot emit the reserved event name '{}'", event);
        return;
    }
    std::string frame;
    try {
        // Encoding runs on the caller's thread, so a failure, such as a string that is not valid
        // UTF-8, is logged here and the strand receives finished text.
        frame = protocol::EncodeEvent(event, &arg);
    } catch (const nlohmann::json::exception& e) {
        engine::Log::Error("Socket.IO: cannot encode event '{}': {}", event, e.what());
        return;
    }
    client_.Emit(std::move(frame));
}

void Socket::Emit(std::string_view event) {
    if (protocol::IsReservedEventName(event)) {
        engine::Log::Error("Socket.IO: cannot emit the reserved event name '{}'", event);
        return;
    }
    std::string frame;
    try {
        // A null pointer stands for "no argument", which differs from an argument whose value is
        // JSON null.
        frame = protocol::EncodeEvent(event, nullptr);
    } catch (const nlohmann::json::exception& e) {
        engine::Log::Error("Socket.IO: cannot encode event '{}': {}", event, e.what());
        return;
    }
    client_.Emit(std::move(frame));
}

void Socket::Dispatch(const std::string& event, const nlohmann::json& packet) {
    // A handler may add or remove handlers, so the list is looked up again for each call.
    for (std::size_t i = 0;; ++i) {
        auto it = handlers_.find(event);
        if (it == handlers_.end() || i >= it->second.size())
            return;
        // The copied pointer keeps the handler alive while it runs, even if it calls Off() for its
        // own event. After such an Off() the next lookup finds nothing and the loop ends.
        std::shared_ptr<const Handler> handler = it->second[i];
        try {
            (*handler)(packet);
        } catch (const std::exception& e) {
            engine::Log::Error("Socket.IO: handler for '{}' failed: {}", event, e.what());
        } catch (...) {
            engine::Log::Error("Socket.IO: handler for '{}' failed", event);
        }
    }
}

// url_ takes a copy because the parameter itself is moved on into the client.
Manager::Manager(std::string url, Options options)
    : url_(url),
      client_(std::make_unique<detail::Client>(std::move(url), std::move(options))),
      socket_(*client_) {}

// Defined here, where detail::Client is a complete type, as deleting it through the unique_ptr
// requires.
Manager::~Manager() = default;

void Manager::Open() {
    client_->Open();
}
void Manager::Close() {
    client_->Close();
}

std::size_t Manager::Poll() {
    // A handler that calls Poll() gets 0. Going on would swap deliveries_ while the loop below is
    // still walking it.
    if (polling_)
        return 0;
    polling_ = true;
    client_->Tick();
    client_->TakeDeliveries(deliveries_);
    for (auto& d : deliveries_) {
        if (d.kind == detail::Delivery::Kind::Connected) {
            // Updated just before the dispatch, not when the I/O thread saw the change, so a
            // handler for "connect" already finds the id and events queued before a disconnect
            // still see the socket as connected.
            socket_.connected_ = true;
            socket_.id_ = d.sid;
        } else if (d.kind == detail::Delivery::Kind::Disconnected) {
            socket_.connected_ = false;
            socket_.id_.clear();
        }
        socket_.Dispatch(d.name, d.packet);
    }
    // Counts the callbacks taken from the queue, including those with no handler registered.
    std::size_t count = deliveries_.size();
    deliveries_.clear();
    polling_ = false;
    return count;
}

bool Manager::WaitForCallbacks(std::chrono::milliseconds timeout) {
    return client_->WaitForDeliveries(timeout);
}

void Manager::SetQueryParameter(const std::string& key, const std::string& value) {
    client_->SetQueryParameter(key, value);
}

void Manager::RemoveQueryParameter(const std::string& key) {
    client_->RemoveQueryParameter(key);
}

Query Manager::QueryParameters() const {
    return client_->QueryParameters();
}

}  // namespace socketio
