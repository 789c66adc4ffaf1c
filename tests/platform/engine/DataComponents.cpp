// Registration of the test components and the tests' asset resolver.
#include "platform/engine/DataComponents.h"

namespace enginetest {

// Registered the way game components are, by the macro in its source file.
class Spinner : public engine::Component {
  public:
    float turnsPerSecond = 1;
    template <class V>
    void fields(V& v) {
        v("turnsPerSecond", turnsPerSecond);
    }
};
GAME_REGISTER_COMPONENT(Spinner);
GAME_REGISTER_COMPONENT(enginetest::Label);

void RegisterDataComponents() {
    engine::ComponentRegistry::Register<Label>("Label");
    engine::ComponentRegistry::Register<NoteMover>("enginetest::NoteMover");
    engine::ComponentRegistry::Register<MenuCell>("MenuCell");
    engine::ComponentRegistry::Register<Clicker>("Clicker");
}

}  // namespace enginetest
