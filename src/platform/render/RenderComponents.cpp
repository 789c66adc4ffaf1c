// Registration of the drawing components. Their destructors live here, so that creating any of
// them links this file and its registration with it (a static library drops unreferenced files).
#include "platform/render/RenderComponents.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/render/Camera.h"
#include "platform/render/ParticleEffect.h"
#include "platform/render/SortingGroup.h"
#include "platform/render/SpriteRenderer.h"

namespace engine {

SpriteRenderer::~SpriteRenderer() = default;
SortingGroup::~SortingGroup() = default;
Camera::~Camera() = default;
ParticleEffect::~ParticleEffect() = default;

void RegisterRenderComponents() {
    static const bool registered = [] {
        ComponentRegistry::Register<SpriteRenderer>("SpriteRenderer");
        ComponentRegistry::Register<SortingGroup>("SortingGroup");
        ComponentRegistry::Register<Camera>("Camera");
        ComponentRegistry::Register<ParticleEffect>("ParticleEffect");
        return true;
    }();
    (void)registered;
}

namespace {
[[maybe_unused]] const bool registeredAtStart = (RegisterRenderComponents(), true);
}  // namespace

}  // namespace engine
