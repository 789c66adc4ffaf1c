// The game's entry point. Until the window backend exists, it plays a short demo scene on the
// headless backend and prints what happened.
#include "platform/headless/HeadlessRunner.h"
#include "platform/log.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/time.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace engine;

// Four lane markers pulse in turn on a half-beat routine, as the play screen's targets will.
class DemoPulse : public Component {
public:
    int beats = 0;

protected:
    void Start() override { StartRoutine(Beat()); }

private:
    Routine Beat() {
        for (;;) {
            co_await WaitSeconds(0.25f);
            ++beats;
            Transform* lane = transform()->GetChild(beats % transform()->childCount());
            lane->SetLocalScale({1.2f, 1.2f, 1});
            co_await NextFrame();
            lane->SetLocalScale({1, 1, 1});
        }
    }
};

int Usage() {
    std::printf("usage: game [--frames N] [--fps F]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    long frames = 300;
    double fps = 60;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
            frames = std::strtol(argv[++i], nullptr, 10);
        } else if (!std::strcmp(argv[i], "--fps") && i + 1 < argc) {
            fps = std::strtod(argv[++i], nullptr);
        } else {
            return Usage();
        }
    }
    if (frames <= 0 || fps <= 0) return Usage();

    Log::OpenFile();
    Log::Info("No window backend in this build yet: running the headless demo scene");
    Engine engine;
    engine.RegisterScene("Demo", [](Engine& e) {
        GameObject* lanes = e.CreateObject("Lanes");
        for (int i = 0; i < 4; ++i) {
            e.CreateObject("Lane" + std::to_string(i), lanes->transform())
                ->transform()
                ->SetLocalPosition({-3.0f + 2.0f * static_cast<float>(i), -2, 0});
        }
        lanes->AddComponent<DemoPulse>();
    });
    engine.LoadSceneImmediately("Demo");
    HeadlessRunner runner(engine, 1.0 / fps);
    runner.RunFrames(frames);
    auto* pulse = engine.FindObjectOfType<DemoPulse>();
    Log::Info("Demo scene ran {} frames ({:.2f} s of game time): {} half-beats", frames,
              Time::timeAsDouble(), pulse ? pulse->beats : 0);
    return 0;
}
