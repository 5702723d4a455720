#pragma once
// What the light set-up hands every shadow-drawing step of a frame: the frame's record, heap,
// render frame and targets, the view the step's views go under and the scene's objects.
#include "core/memory/LinearHeap.h"
#include "render/frame/sceneview/SceneRenderContext.h"
#include "render/lighting/FrameLightingData.h"

// Fills those members of `frame` (a step's input: RigShadowFrame, LocalShadowMapFrame), its
// views going under `parent`.
template <class ShadowFrame>
void FillShadowFrame(ShadowFrame& frame, FrameLightingData& record, const SceneRenderContext& scene, LinearHeap& heap,
                     RenderView* parent) {
    frame.mpRecord = &record;
    frame.mpHeap = &heap;
    frame.mpFrame = scene.GetMainViewFrame();
    frame.mpTargets = record.mpTargets;
    frame.mpParent = parent;
    frame.mpObjects = scene.mpEntries;
    frame.mObjectCount = scene.mEntryCount;
}
