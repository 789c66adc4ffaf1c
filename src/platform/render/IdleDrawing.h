// Asks the window to draw a scene that nobody is touching at a lower rate: once no input has
// come for `afterSeconds`, frames are drawn and shown at most `framesPerSecond` times a second
// (the game keeps running every frame; only the drawing, the costly part under software
// drawing, is thinned). Any input draws at the full rate again at once.
#pragma once

#include "platform/engine/Component.h"
#include "platform/render/InstanceList.h"

namespace engine {

class Engine;

class IdleDrawing : public Component {
  public:
    float framesPerSecond = 4;
    float afterSeconds = 1.5f;

    ~IdleDrawing() override;

    template <class V>
    void fields(V& v) {
        v("framesPerSecond", framesPerSecond);
        v("afterSeconds", afterSeconds);
    }

    // The active, enabled one of `engine`'s scene, or null (draw every frame).
    static const IdleDrawing* Of(const Engine& engine);
    // Whether a window leaves this frame of `engine` undrawn: its scene asks for idle drawing,
    // no input came for `afterSeconds` since `lastInput`, and the last drawing at `lastDraw`
    // (both in the engine's real seconds) is less than one idle beat ago.
    static bool SkipsDraw(const Engine& engine, double lastInput, double lastDraw);

  private:
    friend class InstanceList<IdleDrawing>;
    InstanceList<IdleDrawing> instances_{this};
};

}  // namespace engine
