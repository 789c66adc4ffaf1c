// The Socket.IO client's host name lookups against a scripted name server: names under
// "lookup.test" are answered here (slowly, or not at all), every other name by the system's.
#include "SocketIoTestSupport.h"

#include <dlfcn.h>
#include <netdb.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string_view>

namespace {

using namespace sio_test;
using socketio::Manager;
using socketio::Options;

// A name server that holds "hang.lookup.test" until released and knows no other name of its zone.
struct ScriptedNameServer {
    std::mutex mutex;
    std::condition_variable changed;
    int lookups = 0;
    bool hanging = false;
    bool released = false;
    bool returned = false;

    void Reset() {
        std::lock_guard lock(mutex);
        lookups = 0;
        hanging = released = returned = false;
    }
};

ScriptedNameServer& NameServer() {
    static ScriptedNameServer server;
    return server;
}

int ScriptedLookup(std::string_view name) {
    auto& ns = NameServer();
    std::unique_lock lock(ns.mutex);
    ++ns.lookups;
    if (name == "hang.lookup.test") {
        ns.hanging = true;
        ns.changed.notify_all();
        // Bounded, so that a client that waits for us fails its test instead of hanging it.
        ns.changed.wait_for(lock, 60s, [&] { return ns.released; });
        ns.returned = true;
        ns.changed.notify_all();
    }
    return EAI_NONAME;
}

}  // namespace

// Linked into the test program ahead of the C library, so the client's lookups come here.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** result) {
    std::string_view name = node != nullptr ? node : "";
    if (name.ends_with(".lookup.test"))
        return ScriptedLookup(name);
    using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(node, service, hints, result);
}

namespace {

TEST(SocketIoNameLookup, AnUnknownNameIsReportedAndLookedUpAgainOnEachAttempt) {
    NameServer().Reset();
    Options o = FastOptions();
    o.reconnectionAttempts = 2;
    Manager manager("ws://unknown.lookup.test:3000/publish/", o);
    Recorder rec;
    rec.Listen(manager.DefaultSocket(), kStateEvents);
    manager.Open();
    ASSERT_TRUE(PumpUntil(manager, [&] { return rec.Count("reconnect_failed") == 1; }));
    EXPECT_EQ(rec.Count("error"), 3u);
    const Json* error = rec.Last("error");
    ASSERT_NE(error, nullptr);
    std::string message = (*error)[1]["message"].get<std::string>();
    EXPECT_EQ(message.rfind("cannot resolve unknown.lookup.test: ", 0), 0u) << message;
    std::lock_guard lock(NameServer().mutex);
    EXPECT_EQ(NameServer().lookups, 3);
}

TEST(SocketIoNameLookup, DestroyReturnsPromptlyWhileTheNameServerHangs) {
    auto& ns = NameServer();
    ns.Reset();
    Options o;
    o.timeout = 60s;
    auto manager = std::make_unique<Manager>("ws://hang.lookup.test:3000/publish/", o);
    manager->Open();
    {
        std::unique_lock lock(ns.mutex);
        ASSERT_TRUE(ns.changed.wait_for(lock, kWait, [&] { return ns.hanging; }));
    }
    auto start = std::chrono::steady_clock::now();
    manager.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    // The answer that comes after the manager has gone must touch nothing of it.
    std::unique_lock lock(ns.mutex);
    ns.released = true;
    ns.changed.notify_all();
    EXPECT_TRUE(ns.changed.wait_for(lock, kWait, [&] { return ns.returned; }));
    lock.unlock();
    std::this_thread::sleep_for(100ms);
}

}  // namespace
