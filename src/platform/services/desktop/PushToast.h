// The desktop's stand-in for a phone's notification banner: a small panel at the top of the
// window, above the game, showing the latest push message for a few seconds.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Object.h"
#include "platform/services/PushMessaging.h"
#include "platform/ui/Text.h"

#include <string>

namespace engine {
class Engine;
}  // namespace engine

namespace services::desktop {

class PushToast : public engine::Component {
  public:
    static constexpr float kShownSeconds = 4.0f;
    static constexpr int kSortingOrder = 30000;

    // Shows the message, replacing whatever the toast showed, for kShownSeconds of real time.
    void Show(const PushMessage& message);
    bool showing() const;
    std::string title() const;
    std::string body() const;

  protected:
    void Awake() override;
    void Update() override;

  private:
    void Build();

    engine::Ref<engine::GameObject> panel_;
    engine::Ref<engine::Text> title_;
    engine::Ref<engine::Text> body_;
    float hideAt_ = 0;
};

// The toast of `engine`, made on first use; it survives scene loads and takes no pointers.
PushToast& ShowPushToast(engine::Engine& engine, const PushMessage& message);

}  // namespace services::desktop
