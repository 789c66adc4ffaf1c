// The persistent component that starts the telemetry when the app starts: it opens the
// connection, refreshes the device id from the advertising-id query, delivers the connection's
// callbacks every frame, and on an orderly quit lets what was already sent reach the server.
#pragma once

#include "platform/scene.h"
#include "vsdk/VSDK_PersistentSingleton.h"

#include <chrono>
#include <string>

namespace telemetry {

class NetMonobehavior : public vsdk::VSDK_PersistentSingleton<NetMonobehavior> {
  public:
    // The telemetry server URL: the telemetryUrl setting unless scene content sets another.
    std::string uri;

    // How long an orderly quit waits for records already handed to the socket.
    static constexpr std::chrono::milliseconds kQuitFlushLimit{1000};

    NetMonobehavior();

    template <class V>
    void fields(V& v) {
        v("uri", uri);
    }

  protected:
    void Start() override;
    void OnDestroy() override;

  private:
    engine::Engine::HookId pollHook_ = 0;
};

}  // namespace telemetry
