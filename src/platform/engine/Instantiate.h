// Cloning: Instantiate copies an object tree with every serialized field. References into the
// copied tree point to the copy, references outside it stay; state that is not a field starts at
// its defaults. The clone wakes as a new object does: at once when active, else when first
// activated; the whole tree is built before the first Awake.
#pragma once

#include "platform/engine/GameObject.h"
#include "platform/engine/Math.h"

#include <type_traits>

namespace engine {

class Prefab;

// Under `parent` the clone keeps the original's local position, rotation and scale; without one
// it takes the original's world position and rotation. Null (logged) for a null original.
GameObject* Instantiate(GameObject* original, Transform* parent = nullptr);
// Placed at a world position and rotation.
GameObject* Instantiate(GameObject* original, Vector3 position, Quaternion rotation,
                        Transform* parent = nullptr);
// Clones the component's whole object and returns the clone's counterpart of the component.
Component* InstantiateComponent(Component* original, Transform* parent = nullptr);

template <class T>
requires(std::is_base_of_v<Component, T>) T* Instantiate(T* original, Transform* parent = nullptr) {
    return static_cast<T*>(InstantiateComponent(original, parent));
}

}  // namespace engine
