// On a character template: where the loaded clone sits under the play screen's character
// anchor, and how big it is drawn.
#pragma once

#include "platform/fields.h"
#include "platform/scene.h"

namespace presentation {

class CharacterLoadConfig : public engine::Component {
  public:
    ~CharacterLoadConfig() override;

    engine::Vector3 localScaleConfig{1, 1, 1};
    engine::Vector3 localPositionConfig{0, 0, 0};

    template <class V>
    void fields(V& v) {
        v("localScaleConfig", localScaleConfig);
        v("localPositionConfig", localPositionConfig);
    }
};

}  // namespace presentation
