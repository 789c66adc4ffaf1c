// A component base with one process-wide instance: each new component replaces the recorded
// one, duplicates stay, nothing survives a scene load.
#pragma once

#include "vsdk/SingletonInstance.h"

namespace vsdk {

template <class T>
class VSDK_Singleton : public engine::Component {
  public:
    static T* Instance() {
        return detail::SingletonInstance<T>::Find([](engine::GameObject&) {});
    }

  protected:
    // Derived classes that override it call this first.
    void Awake() override { detail::SingletonInstance<T>::Record(static_cast<T*>(this)); }
};

}  // namespace vsdk
