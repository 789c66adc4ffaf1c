// Registration of the presentation components.
#include "presentation/PresentationComponents.h"

#include "presentation/AnimatedGroup.h"
#include "presentation/AudioMeasureCS.h"
#include "presentation/AutoHideSceneObject.h"
#include "presentation/CharacterControl.h"
#include "presentation/CharacterLoadConfig.h"
#include "presentation/Custom2DText.h"
#include "presentation/Intro.h"
#include "presentation/MoveObject.h"
#include "presentation/SoundsAnimEvent.h"

#include "platform/fields.h"

namespace presentation {

// Here, so that creating any of them links this file and its registration with it (a static
// library drops files nothing refers to).
AnimatedGroup::~AnimatedGroup() = default;
AudioMeasureCS::~AudioMeasureCS() = default;
AudioMeasureCSUI::~AudioMeasureCSUI() = default;
AutoHideSceneObject::~AutoHideSceneObject() = default;
CharacterControl::~CharacterControl() = default;
MukbangControl::~MukbangControl() = default;
CharacterLoadConfig::~CharacterLoadConfig() = default;
Custom2DText::~Custom2DText() = default;
Intro::~Intro() = default;
DontDestroy::~DontDestroy() = default;
AudioSourceManger::~AudioSourceManger() = default;
SoundsAnimEvent::~SoundsAnimEvent() = default;

// All the registrations sit in the initialiser of a function-local static, which C++ runs exactly
// once, even when several threads arrive together. A second call finds the static already set and
// registers nothing again.
void RegisterPresentationComponents() {
    // The lambda exists only to give the static an initialiser. Its returned true carries no
    // information, and the cast to void below keeps the variable from being reported as unused.
    static const bool registered = [] {
        using engine::ComponentRegistry;
        ComponentRegistry::Register<AnimatedGroup>("AnimatedGroup");
        ComponentRegistry::Register<AudioMeasureCS>("AudioMeasureCS");
        ComponentRegistry::Register<AudioMeasureCSUI>("AudioMeasureCSUI");
        ComponentRegistry::Register<AutoHideSceneObject>("AutoHideSceneObject");
        ComponentRegistry::Register<CharacterControl>("CharacterControl");
        ComponentRegistry::Register<MukbangControl>("MukbangControl");
        ComponentRegistry::Register<CharacterLoadConfig>("CharacterLoadConfig");
        ComponentRegistry::Register<Custom2DText>("Custom2DText");
        ComponentRegistry::Register<Intro>("Intro");
        ComponentRegistry::Register<DontDestroy>("DontDestroy");
        // The string is the key that content uses, so it has to keep this exact spelling. Changing
        // it here alone would leave scene and prefab files naming a component that is no longer
        // registered under that name.
        ComponentRegistry::Register<AudioSourceManger>("AudioSourceManger");
        ComponentRegistry::Register<MoveObject>("MoveObject");
        ComponentRegistry::Register<SoundsAnimEvent>("SoundsAnimEvent");
        return true;
    }();
    (void)registered;
}

namespace {
// The comma operator turns the void call into a value that can initialise a namespace-scope
// constant, which is what makes the registration run during static initialisation.
[[maybe_unused]] const bool registeredAtStart = (RegisterPresentationComponents(), true);
}  // namespace

}  // namespace presentation
