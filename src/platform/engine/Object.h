// The base of everything that lives in a scene, and the weak reference that reads as absent once
// its object has been destroyed.
#pragma once

#include <memory>
#include <type_traits>

namespace engine {

class Object;

// Shared by an object and every reference to it; cleared when the object is destroyed.
struct Lifeline {
    Object* object = nullptr;
};

class Object {
  public:
    Object() : lifeline_(std::make_shared<Lifeline>(Lifeline{this})) {}
    virtual ~Object() { lifeline_->object = nullptr; }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::shared_ptr<Lifeline>& lifeline() const { return lifeline_; }

  private:
    std::shared_ptr<Lifeline> lifeline_;
};

// A weak reference to a GameObject, a Component or a Transform. It never keeps its target alive
// and reads as null once the target is destroyed (destruction takes effect at the end of a frame).
template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { Reset(target); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) {
        Reset(other.get());
    }

    T* get() const { return life_ && life_->object ? target_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }

    void Reset(T* target = nullptr) {
        target_ = target;
        if (target) {
            life_ = static_cast<const Object*>(target)->lifeline();
        } else {
            life_.reset();
        }
    }

    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }

  private:
    std::shared_ptr<Lifeline> life_;
    T* target_ = nullptr;
};

}  // namespace engine
