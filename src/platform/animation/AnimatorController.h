// An animation controller as content defines it: layers, each a state machine of sprite-sheet
// states (frames, rate, looping, events at frames) and transitions taken on triggers or at the
// end of a state. Read from JSON:
//
//   {"triggers": ["show", "hide"],
//    "layers": [{"name": "Base", "target": "", "defaultState": "idle",
//      "states": [{"name": "idle", "fps": 12, "loop": true,
//                  "frames": ["sprites/demo/dancer#idle"],
//                  "events": [{"frame": 0, "function": "OrderLayer", "int": 2, "float": 5.9}]}],
//      "transitions": [{"from": "idle", "to": "left", "trigger": "show"},
//                      {"from": "*", "to": "idle", "trigger": "hide"},
//                      {"from": "left", "to": "idle", "exitTime": 1.0}]}]}
#pragma once

#include "platform/render/Sprite.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct AnimationEvent {
    std::string functionName;
    int intParameter = 0;
    float floatParameter = 0;
    std::string stringParameter;
    int frame = 0;
};

struct AnimationState {
    std::string name;
    std::vector<std::shared_ptr<Sprite>> frames;  // an unresolved frame stays empty (no sprite)
    float fps = 12;
    bool loop = true;
    std::vector<AnimationEvent> events;
    float length() const { return fps > 0 ? static_cast<float>(frames.size()) / fps : 0; }
};

struct AnimationTransition {
    int from = -1;  // state index; -1 from any state
    int to = 0;
    int trigger = -1;     // trigger index; -1 for none
    float exitTime = -1;  // normalised time of `from` after which it may fire; -1 for any time
};

struct AnimatorLayer {
    std::string name;
    std::string target;  // path of the child whose sprite renderer this layer drives; "" = own
    int defaultState = 0;
    std::vector<AnimationState> states;
    std::vector<AnimationTransition> transitions;
    int FindState(std::string_view name) const;
};

class AnimatorController {
  public:
    using SpriteResolver = std::function<std::shared_ptr<Sprite>(const std::string& path)>;

    // Null (with a log line saying where) when the text is not a valid controller.
    static std::shared_ptr<AnimatorController> Parse(std::string_view json,
                                                     const SpriteResolver& resolve,
                                                     const std::string& name = "controller");

    std::string name;
    std::vector<std::string> triggers;
    std::vector<AnimatorLayer> layers;
    int FindTrigger(std::string_view trigger) const;
};

}  // namespace engine
