// A shared trace that test components append to, to assert the order things happened in.
#pragma once

#include "platform/scene.h"

#include <string>
#include <vector>

namespace enginetest {

inline std::vector<std::string>& Trace() {
    static std::vector<std::string> t;
    return t;
}

// Records every lifecycle hook as "<name>.<Hook>".
class Recorder : public engine::Component {
  public:
    explicit Recorder(std::string n, int order = 0) : name(std::move(n)), order_(order) {}
    std::string name;
    int ExecutionOrder() const override { return order_; }

  protected:
    void Awake() override { Trace().push_back(name + ".Awake"); }
    void OnEnable() override { Trace().push_back(name + ".OnEnable"); }
    void Start() override { Trace().push_back(name + ".Start"); }
    void Update() override { Trace().push_back(name + ".Update"); }
    void LateUpdate() override { Trace().push_back(name + ".LateUpdate"); }
    void OnDisable() override { Trace().push_back(name + ".OnDisable"); }
    void OnDestroy() override { Trace().push_back(name + ".OnDestroy"); }

  private:
    int order_;
};

// A component with no hooks of its own, to start routines on.
class Host : public engine::Component {};

}  // namespace enginetest
