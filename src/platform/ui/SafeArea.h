// Keeps its element's rectangle on the screen's safe area, so the buttons and panels inside it
// stay clear of a phone's rounded corners, cut-outs and system bars while the backgrounds
// outside it reach the edges. The element's parent is expected to cover the whole screen.
#pragma once

#include "platform/engine/Component.h"

namespace engine {

class SafeArea : public Component {
  public:
    ~SafeArea() override;

    // Fits the element now; also done before every frame's drawing.
    void Fit();

    template <class V>
    void fields(V&) {}

  protected:
    void Awake() override { Fit(); }
    void LateUpdate() override { Fit(); }
};

}  // namespace engine
