// A component base with one process-wide instance that survives scene loads and gives way to
// newer copies: each new one destroys the objects of the older ones.
#pragma once

#include "platform/time.h"
#include "vsdk/SingletonInstance.h"

#include <vector>

namespace vsdk {

template <class T>
class VSDK_PersistentHumbleSingleton : public engine::Component {
  public:
    // Scaled game time since start, in seconds, when the component was created.
    float InitializationTime = 0;

    // Our engine has no hidden or unsaved objects; an object made here is an ordinary one.
    static T* Instance() {
        return detail::SingletonInstance<T>::Find([](engine::GameObject&) {});
    }

  protected:
    // Derived classes that override it call this first.
    void Awake() override {
        InitializationTime = engine::Time::time();
        engine::DontDestroyOnLoad(gameObject());
        std::vector<T*> all = engine().template FindObjectsOfType<T>();
        for (T* other : all) {
            if (other != this && other->InitializationTime < InitializationTime)
                engine::Destroy(other->gameObject());
        }
        if (!detail::SingletonInstance<T>::Recorded())
            detail::SingletonInstance<T>::Record(static_cast<T*>(this));
    }
};

}  // namespace vsdk
