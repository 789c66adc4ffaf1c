// Host name lookups for connection attempts: getaddrinfo on the session's own lookup thread.
#include "platform/socketio/HostLookup.h"

#include <netdb.h>

#include <cstring>
#include <utility>

namespace socketio::detail {

namespace {

using tcp = boost::asio::ip::tcp;

Endpoints Resolve(const std::string& host, std::uint16_t port, std::string& error) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_family = AF_UNSPEC;
    addrinfo* result = nullptr;
    std::string service = std::to_string(port);
    int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &result);
    Endpoints endpoints;
    if (rc != 0) {
        error = gai_strerror(rc);
        return endpoints;
    }
    for (addrinfo* p = result; p != nullptr; p = p->ai_next) {
        if (p->ai_family != AF_INET && p->ai_family != AF_INET6)
            continue;
        tcp::endpoint e;
        std::memcpy(e.data(), p->ai_addr, p->ai_addrlen);
        e.resize(p->ai_addrlen);
        endpoints.push_back(e);
    }
    freeaddrinfo(result);
    return endpoints;
}

}  // namespace

HostLookup::~HostLookup() {
    Cancel();
    if (!thread_.joinable())
        return;
    bool resolving = false;
    {
        std::lock_guard lock(state_->mutex);
        resolving = state_->resolving;
    }
    // Not resolving: the thread is waiting for work or leaving, and it sees the cancel at once.
    if (resolving) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

void HostLookup::Start(std::string host, std::uint16_t port, Done done) {
    std::lock_guard lock(state_->mutex);
    if (state_->cancelled)
        return;
    if (!thread_.joinable())
        thread_ = std::thread([state = state_] { Run(state); });
    state_->pending = Request{std::move(host), port, std::move(done)};
    state_->wake.notify_one();
}

void HostLookup::Cancel() {
    {
        std::lock_guard lock(state_->mutex);
        state_->cancelled = true;
        state_->pending.reset();
    }
    state_->wake.notify_one();
}

void HostLookup::Run(const std::shared_ptr<State>& state) {
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->wake.wait(lock, [&] { return state->cancelled || state->pending.has_value(); });
        if (state->cancelled)
            return;
        Request request = std::move(*state->pending);
        state->pending.reset();
        state->resolving = true;
        lock.unlock();
        std::string error;
        Endpoints endpoints = Resolve(request.host, request.port, error);
        lock.lock();
        state->resolving = false;
        if (state->cancelled)
            return;
        // An attempt queued while this lookup ran asked for the same name: this answer is as
        // fresh as a second lookup would be, and it does not make that attempt wait for one.
        if (state->pending && state->pending->host == request.host &&
            state->pending->port == request.port) {
            request.done = std::move(state->pending->done);
            state->pending.reset();
        }
        // Called under the lock, so that Cancel() returning means no answer is on its way.
        request.done(std::move(endpoints), error);
    }
}

}  // namespace socketio::detail
