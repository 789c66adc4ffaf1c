// The two ways a component registers itself as the instance others reach without a reference.
#pragma once

#include "platform/engine/Object.h"

namespace engine {

// Each new instance simply overwrites the registration; reads as null once that instance is
// destroyed.
template <class T>
class LatestInstance {
  public:
    void Register(T* instance) { ref_.Reset(instance); }
    T* get() const { return ref_.get(); }
    T* operator->() const { return ref_.get(); }
    explicit operator bool() const { return static_cast<bool>(ref_); }
    bool operator==(const T* other) const { return ref_.get() == other; }

  private:
    Ref<T> ref_;
};

// Keeps the first live instance and refuses later ones. An instance destroyed with its scene
// counts as absent, so the first instance of the next scene takes over.
template <class T>
class FirstLiveInstance {
  public:
    // True when `instance` is (now) the registered one.
    bool Register(T* instance) {
        if (ref_ && ref_.get() != instance)
            return false;
        ref_.Reset(instance);
        return true;
    }
    T* get() const { return ref_.get(); }
    T* operator->() const { return ref_.get(); }
    explicit operator bool() const { return static_cast<bool>(ref_); }
    bool operator==(const T* other) const { return ref_.get() == other; }

  private:
    Ref<T> ref_;
};

}  // namespace engine
