// Registration of the play components.
#include "play/PlayComponents.h"

#include "play/ArrowInput.h"
#include "play/BeatZoom.h"
#include "play/Heath.h"
#include "play/InputButton.h"
#include "play/NoteReader.h"
#include "play/NoteViewer.h"
#include "play/PoolObjects.h"
#include "play/SceneProcess.h"
#include "presentation/PresentationComponents.h"

#include "platform/fields.h"

namespace play {

// Enters each component type of this folder in the component registry under its own class name,
// then has presentation enter its types. The lambda that initialises the static runs once for the
// whole program, even if several threads arrive together, so a later call skips straight to the
// presentation step.
void RegisterPlayComponents() {
    static const bool registered = [] {
        using engine::ComponentRegistry;
        ComponentRegistry::Register<ArrowInput>("ArrowInput");
        ComponentRegistry::Register<BeatZoom>("BeatZoom");
        ComponentRegistry::Register<Heath>("Heath");
        ComponentRegistry::Register<InputButton>("InputButton");
        ComponentRegistry::Register<NoteReader>("NoteReader");
        ComponentRegistry::Register<NoteViewer>("NoteViewer");
        ComponentRegistry::Register<PoolObjects>("PoolObjects");
        ComponentRegistry::Register<SceneProcess>("SceneProcess");
        return true;
    }();
    (void)registered;
    // Stands outside the one-time block, so every call reaches it.
    presentation::RegisterPresentationComponents();
}

}  // namespace play
