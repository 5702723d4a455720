#include "particles/registry/ParticleSceneDraw.h"

#include "particles/registry/SceneEffectsData.h"

ParticleSceneDraw::ParticleSceneDraw(Scene* scene, SceneEffectsData* registry)
    : RenderObjectInterface(scene, kCategoryParticles, 0), mpRegistry(registry) {
    mName = Symbol("Particles");
}

void ParticleSceneDraw::Render(const RenderObjectViewList& views, uint64_t viewMask, void* drawContext) {
    (void)drawContext;
    mpRegistry->DrawFrame(views, viewMask);
}
