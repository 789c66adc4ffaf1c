// The server's switches for each kind of telemetry log: in memory only, all on at every start
// until the server's client configuration arrives.
#pragma once

namespace telemetry {

struct LogConfig {
    static inline bool LogAds = true;
    static inline bool LogLevel = true;
    static inline bool LogInApp = true;
    static inline bool LogResource = true;
    static inline bool LogTimeLoadGame = true;
    static inline bool LogSessionMode = true;
    // Nothing reads it yet; the server sends it with the others.
    static inline bool UpdateAccount = true;

    // Back to all on, as a new process starts (tests restarting the app).
    static void Reset() {
        LogAds = LogLevel = LogInApp = LogResource = LogTimeLoadGame = LogSessionMode =
            UpdateAccount = true;
    }
};

}  // namespace telemetry
