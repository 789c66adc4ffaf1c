// The WebSocket transport on Boost.Beast: one templated connection for plain TCP and for TLS,
// and the dialer that holds the TLS trust store. The only file that includes Beast, which is slow
// to compile.
#include "platform/log.h"
#include "platform/socketio/Transport.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <deque>
#include <optional>
#include <type_traits>

namespace socketio::detail {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = boost::asio::ssl;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;
using protocol::Printable;

// Lives on the strand; its completion handlers hold it alive and check `closed_` first.
template <bool kTls>
class WsConnection final : public Transport,
                           public std::enable_shared_from_this<WsConnection<kTls>> {
    using Layer = std::conditional_t<kTls, ssl::stream<tcp::socket>, tcp::socket>;

  public:
    // `tls` must point to a context when `kTls` is true, as MakeStream dereferences it; the plain
    // variant ignores it. The stream is built on the strand, so its completion handlers run there.
    WsConnection(TransportEvents& events, std::uint64_t gen, Strand strand, ssl::context* tls,
                 const protocol::Endpoint& endpoint, std::string target, std::size_t readMax)
        : events_(events),
          gen_(gen),
          ws_(MakeStream(strand, tls)),
          endpoint_(endpoint),
          target_(std::move(target)) {
        ws_.read_message_max(readMax);
        // Each message leaves as a single WebSocket frame, however long it is.
        ws_.auto_fragment(false);
        // Beast's own handshake and idle timeouts and its keep-alive pings are all off. Liveness
        // is the session's matter, and a connect or handshake that stalls ends here only through
        // Abort().
        websocket::stream_base::timeout t{websocket::stream_base::none(),
                                          websocket::stream_base::none(), false};
        ws_.set_option(t);
        ws_.set_option(websocket::stream_base::decorator([](websocket::request_type& req) {
            req.set(beast::http::field::user_agent, "rhythm-game-socketio");
        }));
    }

    // Tries the endpoints in order until one accepts; an empty list completes with an error and so
    // ends as a failed attempt. The handler's `self` keeps the object alive if the session lets go
    // of it meanwhile.
    void Start(Endpoints endpoints) override {
        asio::async_connect(
            Lowest(), endpoints,
            [self = this->shared_from_this()](beast::error_code ec, const tcp::endpoint&) {
                self->OnTcpConnected(ec);
            });
    }

    // Text sent before the handshake is done waits in the queue, and OnWebSocketHandshake starts
    // it. After closing has begun, text is dropped silently.
    void Send(std::string text, bool urgent) override {
        if (closed_ || closing_)
            return;
        if (urgent) {
            // Ahead of the queue but behind the write in progress: with a on the wire and b, c
            // queued, an urgent p gives the order a, p, b, c.
            writes_.push_front(std::move(text));
        } else {
            writes_.push_back(std::move(text));
        }
        if (!writing_ && open_)
            DoWrite();
    }

    void CloseGracefully(std::function<void()> closed) override {
        if (closed_) {
            if (closed)
                closed();
            return;
        }
        // Stored before the Abort() below, which is what calls it.
        whenClosed_ = std::move(closed);
        if (!open_) {
            Abort();
            return;
        }
        // From here Send accepts nothing new. If a write is running, OnWrite drains the queue and
        // then starts the close.
        closing_ = true;
        if (!writing_)
            DoClose();
    }

    // Closes the socket at once, with no close frame, and reports nothing to `events_`. `closed_`
    // is set first: pending operations still complete, with an error, and their handlers must see
    // the flag and return. It also makes a second call harmless, so the callback runs once.
    void Abort() override {
        if (closed_)
            return;
        closed_ = true;
        beast::error_code ec;
        Lowest().close(ec);
        if (auto closed = std::move(whenClosed_))
            closed();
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

    // The TCP socket sits one layer below the WebSocket stream, or two when TLS lies between them.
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
            events_.OnAttemptFailed(gen_, "cannot connect: " + ec.message());
            return;
        }
        beast::error_code ignored;
        // Small frames in both directions: waiting to fill segments only adds latency.
        Lowest().set_option(tcp::no_delay(true), ignored);
        if constexpr (kTls) {
            auto& stream = ws_.next_layer();
            beast::error_code addrError;
            // Parsed only to learn whether the host is an address literal; the result is not used.
            // An error means it is a name.
            asio::ip::make_address(endpoint_.host, addrError);
            // SNI carries host names only, never address literals.
            if (addrError &&
                !SSL_set_tlsext_host_name(stream.native_handle(), endpoint_.host.c_str())) {
                events_.OnAttemptFailed(gen_, "cannot set the TLS server name");
                return;
            }
            stream.set_verify_mode(ssl::verify_peer);
            // A valid certificate chain alone would also admit a certificate issued for another
            // host, so the name is checked too. Both settings must be in place before the
            // handshake starts.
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
            if constexpr (kTls) {
                // The handshake error itself is generic; OpenSSL's verify result adds the cause,
                // such as an expired certificate.
                long verify = SSL_get_verify_result(ws_.next_layer().native_handle());
                if (verify != X509_V_OK) {
                    why += std::string(" (") + X509_verify_cert_error_string(verify) + ")";
                }
            }
            events_.OnAttemptFailed(gen_, why);
            return;
        }
        DoWebSocketHandshake();
    }

    void DoWebSocketHandshake() {
        // `response_`, the host header and the target are members because they have to outlive the
        // asynchronous operation.
        ws_.async_handshake(response_, endpoint_.hostHeader, target_,
                            [self = this->shared_from_this()](beast::error_code ec) {
                                self->OnWebSocketHandshake(ec);
                            });
    }

    void OnWebSocketHandshake(beast::error_code ec) {
        if (closed_)
            return;
        if (ec) {
            // The server answered with a status other than 101. `response_` holds that answer, so
            // status and body go into the reason; the body is server text and passes through
            // Printable.
            if (ec == websocket::error::upgrade_declined) {
                events_.OnAttemptFailed(gen_, "handshake refused: HTTP " +
                                                  std::to_string(response_.result_int()) + " " +
                                                  Printable(response_.body()));
            } else {
                events_.OnAttemptFailed(gen_, "WebSocket handshake failed: " + ec.message());
            }
            return;
        }
        // Set before the report, so a Send made inside OnTransportOpen can start writing at once.
        // That callback may also abort the transport, hence the second look at `closed_`.
        open_ = true;
        events_.OnTransportOpen(gen_);
        if (closed_)
            return;
        // Starts what was queued during the handshake, unless a Send inside the callback has
        // already begun a write; two writes must not overlap.
        if (!writing_ && !writes_.empty())
            DoWrite();
        DoRead();
    }

    void DoRead() {
        ws_.async_read(buffer_, [self = this->shared_from_this()](
                                    beast::error_code ec, std::size_t) { self->OnRead(ec); });
    }

    // Handles one finished read and starts the next, so one read is pending at a time. An error
    // ends the loop after a single report; the socket is left open until the session calls
    // Abort().
    void OnRead(beast::error_code ec) {
        if (closed_)
            return;
        if (ec) {
            std::string detail = ec.message();
            if (ec == websocket::error::message_too_big) {
                events_.OnTransportLost(gen_, "transport error",
                                        "the server sent a message over the limit of " +
                                            std::to_string(ws_.read_message_max()) + " bytes");
            } else if (ec == websocket::error::closed || ec == asio::error::eof ||
                       ec == asio::error::connection_reset || ec == ssl::error::stream_truncated) {
                if (ec == websocket::error::closed) {
                    detail = "close code " + std::to_string(ws_.reason().code);
                }
                events_.OnTransportLost(gen_, "transport close", detail);
            } else {
                events_.OnTransportLost(gen_, "transport error", detail);
            }
            return;
        }
        bool text = ws_.got_text();
        if (text) {
            // Copied out and consumed before the report, so the next message starts in an empty
            // buffer. The session's view of the text is valid only during the call.
            std::string message = beast::buffers_to_string(buffer_.data());
            buffer_.consume(buffer_.size());
            events_.OnText(gen_, message);
        } else {
            buffer_.consume(buffer_.size());
            events_.OnBinary(gen_);
        }
        // The session may have aborted the transport while handling the message.
        if (!closed_)
            DoRead();
    }

    // Needs a non-empty queue and no write under way. The text moves to `inFlight_` because the
    // write refers to its bytes without copying them, and an urgent push may reorder the queue
    // meanwhile.
    void DoWrite() {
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
            events_.OnTransportLost(gen_, "transport error", "write failed: " + ec.message());
            return;
        }
        // The queue goes first, so everything accepted before CloseGracefully is written ahead of
        // the close frame.
        if (!writes_.empty()) {
            DoWrite();
        } else if (closing_) {
            DoClose();
        }
    }

    // Completes once the closing handshake is over or has failed. Either way Abort() closes the
    // socket and runs the stored callback.
    void DoClose() {
        ws_.async_close(websocket::close_code::normal,
                        [self = this->shared_from_this()](beast::error_code) { self->Abort(); });
    }

    // Held by reference, so the receiver must outlive the transport's reports; after Abort() no
    // more are made.
    TransportEvents& events_;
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
    std::function<void()> whenClosed_;
};

class WebSocketDialer final : public Dialer {
  public:
    // The TLS context is built once and shared by all attempts; for a plain endpoint it stays
    // empty, and Dial chooses the connection type by that.
    WebSocketDialer(Strand strand, const protocol::Endpoint& endpoint, const Options& options)
        : strand_(std::move(strand)), endpoint_(endpoint), readMax_(options.maxMessageSize) {
        if (!endpoint_.tls)
            return;
        tls_.emplace(ssl::context::tls_client);
        SSL_CTX_set_min_proto_version(tls_->native_handle(), TLS1_2_VERSION);
        beast::error_code ec;
        // A failure to load certificates is logged, not fatal. Verification stays on, so without a
        // matching root the handshake fails later. The CA file adds to the system store and does
        // not replace it.
        tls_->set_default_verify_paths(ec);
        if (ec)
            engine::Log::Warning("Socket.IO: no system certificate store: {}", ec.message());
        if (!options.caFile.empty()) {
            tls_->load_verify_file(options.caFile, ec);
            if (ec) {
                engine::Log::Error("Socket.IO: cannot load CA file '{}': {}", options.caFile,
                                   ec.message());
            }
        }
        tls_->set_verify_mode(ssl::verify_peer);
    }

    // Each call makes a fresh connection, since a WsConnection serves one attempt and is not
    // restarted. It borrows the dialer's context by pointer and copies the endpoint.
    std::shared_ptr<Transport> Dial(TransportEvents& events, std::uint64_t gen,
                                    std::string target) override {
        if (tls_) {
            return std::make_shared<WsConnection<true>>(events, gen, strand_, &*tls_, endpoint_,
                                                        std::move(target), readMax_);
        }
        return std::make_shared<WsConnection<false>>(events, gen, strand_, nullptr, endpoint_,
                                                     std::move(target), readMax_);
    }

  private:
    const Strand strand_;
    const protocol::Endpoint endpoint_;
    const std::size_t readMax_;
    std::optional<ssl::context> tls_;
};

}  // namespace

std::unique_ptr<Dialer> MakeWebSocketDialer(Strand strand, const protocol::Endpoint& endpoint,
                                            const Options& options) {
    return std::make_unique<WebSocketDialer>(std::move(strand), endpoint, options);
}

}  // namespace socketio::detail
