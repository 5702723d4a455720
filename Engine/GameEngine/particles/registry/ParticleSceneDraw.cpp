#include "particles/registry/ParticleSceneDraw.h"

#include "particles/registry/SceneEffectsData.h"
#include "render/frame/sceneview/SceneRenderContext.h"

ParticleSceneDraw::ParticleSceneDraw(Scene* scene, SceneEffectsData* registry)
    : RenderObjectInterface(scene, kCategoryParticles, 0), mpRegistry(registry) {
    mName = Symbol("Particles");
}

void ParticleSceneDraw::Render(const RenderObjectViewList& views, uint64_t viewMask, void* drawContext) {
    // The frame hands its scene objects what they submit with: the scene's lights among it.
    const auto* submit = static_cast<const SceneRenderSubmit*>(drawContext);
    mpRegistry->DrawFrame(views, viewMask, submit != nullptr ? submit->mpFrameLighting : nullptr,
                          submit != nullptr ? submit->mpUses : nullptr);
}
