// The server's tuning values, kept across runs by the remote configuration store.
#pragma once

namespace telemetry {

struct RemoteConfigData {
    float coinUpdateLevelBase = 0;

    template <class V>
    void fields(V& v) {
        v("coinUpdateLevelBase", coinUpdateLevelBase);
    }
};

}  // namespace telemetry
