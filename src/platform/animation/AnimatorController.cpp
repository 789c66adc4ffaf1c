// Reading animation controllers from content.
#include "platform/animation/AnimatorController.h"

#include "platform/engine/Log.h"

#include <nlohmann/json.hpp>

namespace engine {

// Turns the JSON of a controller into checked states and transitions, with names replaced by
// indexes so that playback need not search for them. Parse reads the triggers first, then each
// layer's states, then its default state and transitions, because the later parts refer to the
// earlier ones. FindState and FindTrigger serve both these checks and the animator's calls by
// name, and give -1 for an unknown name. One error rejects the whole controller, so a caller gets
// a complete one or null.
int AnimatorLayer::FindState(std::string_view n) const {
    for (size_t i = 0; i < states.size(); ++i) {
        if (states[i].name == n)
            return static_cast<int>(i);
    }
    return -1;
}

// Parse does not refuse a trigger listed twice; the first index is the one found, both for
// transitions and for SetTrigger, so they still agree.
int AnimatorController::FindTrigger(std::string_view t) const {
    for (size_t i = 0; i < triggers.size(); ++i) {
        if (triggers[i] == t)
            return static_cast<int>(i);
    }
    return -1;
}

std::shared_ptr<AnimatorController> AnimatorController::Parse(std::string_view text,
                                                              const SpriteResolver& resolve,
                                                              const std::string& name) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<AnimatorController> {
        Log::Error("Animation controller {}: {}", name, why);
        return nullptr;
    };
    // With exceptions off, a syntax error gives a discarded value, which is not an object either,
    // so the next test catches both cases.
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object())
        return fail("not a JSON object");
    auto c = std::make_shared<AnimatorController>();
    c->name = name;
    // at() throws on a missing key, and get() and value() throw on a wrong type; value() falls
    // back to its default only when the key is absent. "fps": "12" is therefore an error, not 12.
    try {
        for (const auto& t : j.value("triggers", nlohmann::json::array()))
            c->triggers.push_back(t.get<std::string>());
        const auto& layers = j.at("layers");
        if (!layers.is_array() || layers.empty())
            return fail("\"layers\" must be a non-empty list");
        for (const auto& jl : layers) {
            AnimatorLayer layer;
            layer.name = jl.value("name", "Layer " + std::to_string(c->layers.size()));
            layer.target = jl.value("target", "");
            for (const auto& js : jl.at("states")) {
                AnimationState s;
                s.name = js.at("name").get<std::string>();
                s.fps = js.value("fps", 12.0f);
                s.loop = js.value("loop", true);
                for (const auto& f : js.value("frames", nlohmann::json::array())) {
                    std::string path = f.get<std::string>();
                    // An empty or unresolved path still takes its slot, so the frame numbers used
                    // by events do not shift.
                    s.frames.push_back(resolve && !path.empty() ? resolve(path) : nullptr);
                }
                // Playback divides by the frame count, so it must not be 0.
                if (s.frames.empty())
                    return fail("state " + s.name + " has no frames");
                for (const auto& je : js.value("events", nlohmann::json::array())) {
                    AnimationEvent e;
                    e.frame = je.value("frame", 0);
                    e.functionName = je.at("function").get<std::string>();
                    e.intParameter = je.value("int", 0);
                    e.floatParameter = je.value("float", 0.0f);
                    e.stringParameter = je.value("string", "");
                    // With 4 frames, 0 to 3 are accepted; an event at 4 could never fire.
                    if (e.frame < 0 || e.frame >= static_cast<int>(s.frames.size()))
                        return fail("event " + e.functionName + " of state " + s.name +
                                    " is at a frame the state does not have");
                    s.events.push_back(std::move(e));
                }
                // Tested before the state is added, or it would find itself.
                if (layer.FindState(s.name) >= 0)
                    return fail("state " + s.name + " appears twice");
                layer.states.push_back(std::move(s));
            }
            if (layer.states.empty())
                return fail("layer " + layer.name + " has no states");
            std::string def = jl.value("defaultState", layer.states[0].name);
            layer.defaultState = layer.FindState(def);
            if (layer.defaultState < 0)
                return fail("default state " + def + " does not exist");
            for (const auto& jt : jl.value("transitions", nlohmann::json::array())) {
                AnimationTransition t;
                std::string from = jt.value("from", "*");
                std::string to = jt.at("to").get<std::string>();
                t.from = from == "*" ? -1 : layer.FindState(from);
                t.to = layer.FindState(to);
                // -1 stands for any state as well as for a name not found, so the name must be
                // looked at again to tell the two apart.
                if ((from != "*" && t.from < 0) || t.to < 0)
                    return fail("transition " + from + " -> " + to + " names a missing state");
                if (jt.contains("trigger")) {
                    t.trigger = c->FindTrigger(jt["trigger"].get<std::string>());
                    if (t.trigger < 0)
                        return fail("transition " + from + " -> " + to +
                                    " uses an undeclared trigger");
                }
                t.exitTime = jt.value("exitTime", -1.0f);
                // With neither condition, the transition would be taken on the first update in its
                // source state.
                if (t.trigger < 0 && t.exitTime < 0)
                    return fail("transition " + from + " -> " + to +
                                " needs a trigger or an exitTime");
                // The order is kept, because the animator takes the first transition that applies.
                layer.transitions.push_back(t);
            }
            c->layers.push_back(std::move(layer));
        }
    } catch (const nlohmann::json::exception& e) {
        return fail(e.what());
    }
    return c;
}

}  // namespace engine
