// Registration of the test components and the tests' asset resolver.
#include "platform/engine/DataComponents.h"

namespace enginetest {

void RegisterDataComponents() {
    engine::ComponentRegistry::Register<Label>("Label");
    engine::ComponentRegistry::Register<NoteMover>("enginetest::NoteMover");
    engine::ComponentRegistry::Register<MenuCell>("MenuCell");
    engine::ComponentRegistry::Register<Clicker>("Clicker");
}

}  // namespace enginetest
