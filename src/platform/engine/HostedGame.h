// What a host drives: a game that starts, runs one frame at a time when the host calls it, goes
// quiet while the host is in the background, and shuts down when the host goes away. The
// desktop window, the headless loop and a browser's animation frame are hosts.
#pragma once

namespace engine {

class HostedGame {
  public:
    virtual ~HostedGame() = default;
    // Once, before the first frame: false when there is nothing to run (the game says why).
    virtual bool Start() = 0;
    // One frame, `realDelta` seconds after the last. Never waits, sleeps or loops: pacing is the
    // host's. False once the game is over; the host then calls Shutdown.
    virtual bool Frame(double realDelta) = 0;
    // The host went to the background (a tab hidden, a phone app paused), and came back.
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // Once, last: saves what must survive, stops cleanly, returns the process's exit status.
    virtual int Shutdown() = 0;
};

}  // namespace engine
