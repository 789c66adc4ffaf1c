// The two ways a component registers itself as the instance others reach without a reference.
#pragma once

#include "platform/engine/Object.h"

namespace engine {

// What both rules share: the registered instance, read as null once it is destroyed.
template <class T>
class RegisteredInstance {
public:
    T* get() const { return ref_.get(); }
    T* operator->() const { return ref_.get(); }
    explicit operator bool() const { return static_cast<bool>(ref_); }
    bool operator==(const T* other) const { return ref_.get() == other; }

protected:
    Ref<T> ref_;
};

// Each new instance simply overwrites the registration.
template <class T>
class LatestInstance : public RegisteredInstance<T> {
public:
    void Register(T* instance) { this->ref_.Reset(instance); }
};

// Keeps the first live instance and refuses later ones. An instance destroyed with its scene
// counts as absent, so the first instance of the next scene takes over.
template <class T>
class FirstLiveInstance : public RegisteredInstance<T> {
public:
    // True when `instance` is (now) the registered one.
    bool Register(T* instance) {
        if (this->ref_ && this->ref_.get() != instance)
            return false;
        this->ref_.Reset(instance);
        return true;
    }
};

}  // namespace engine
