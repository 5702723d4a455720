#pragma once
// ParticleSceneDraw: the render object through which a scene's particle buckets reach the
// frame. Its registry makes it with the scene and lists it there (category particles), so the
// frame hands it the scene's views; its submit runs every bucket's draw frame over those views
// (SceneEffectsData::DrawFrame) and returns once the buckets' jobs are done and their draw
// items have their primitives. Main thread.
#include "render/core/RenderObjectInterface.h"

class SceneEffectsData;

class ParticleSceneDraw : public RenderObjectInterface {
public:
    ParticleSceneDraw(Scene* scene, SceneEffectsData* registry);
    void Render(const RenderObjectViewList& views, uint64_t viewMask, void* drawContext) override;

private:
    SceneEffectsData* mpRegistry;  // owns this object
};
