// A component base with one process-wide instance that survives scene loads: the first one is
// kept, every later copy has its whole object destroyed at the end of the frame.
#pragma once

#include "vsdk/SingletonInstance.h"

namespace vsdk {

template <class T>
class VSDK_PersistentSingleton : public engine::Component {
  public:
    static T* Instance() {
        return detail::SingletonInstance<T>::Find([](engine::GameObject&) {});
    }

  protected:
    // Derived classes that override it call this first; their own step still runs on a copy
    // that is about to go, since the destruction waits for the end of the frame.
    void Awake() override {
        using Slot = detail::SingletonInstance<T>;
        T* self = static_cast<T*>(this);
        T* recorded = Slot::Recorded();
        if (!recorded || recorded == self) {
            // Also when `Instance` recorded it before its Awake ran: it must survive loads too.
            Slot::Record(self);
            engine::DontDestroyOnLoad(gameObject());
        } else {
            engine::Destroy(gameObject());
        }
    }

    // True for the recorded instance, false for a copy on its way out.
    bool IsInstance() const { return detail::SingletonInstance<T>::Recorded() == this; }
};

}  // namespace vsdk
