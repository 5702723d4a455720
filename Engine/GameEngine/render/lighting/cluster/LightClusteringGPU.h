#pragma once
// Technique level 0 builds each view's light clusters on the GPU: a compute pass in the view's
// light-assignment view fills a cluster volume (the same cells and bits as the CPU build)
// from the frame's light array, before the view's lit passes read it. A view that reduced its
// depth this frame first turns the scene's depth range into its depth slicing (effect 103:
// the slices end at the farthest surface); any other view slices from 5 units to its far clip
// as the CPU build does. The view's light group gets the volume (parameter 71), the slicing
// buffer (36), the cascade buffer (39) and a first float of 1 in parameter 20, which tells the
// lit programs that the view has clusters.
#include <cstdint>

#include "render/lighting/cluster/LightClusters.h"

class FrameRenderTargets;
struct K3EffectParameters;
class RenderFrame;
class RenderView;
struct GFXPlatformBuffer;

struct LightClusterGPUResult {
    int32_t mViews = 0;           // views given a volume and its compute pass
    int32_t mVolumeTarget = -1;   // the last view's volume (a declared render target)
    GFXPlatformBuffer* mpDepthParameters = nullptr;  // the last view's slicing buffer
    RenderView* mpComputeView = nullptr;             // the last view's light-assignment view
};

// Light clusters for every camera view of `record` (technique level 0 only). `lightParameters`
// carries the frame's light-environment block (6) and light array (15); `cascades`, when not
// null, the key light's cascade buffer. A nested view with its parent's camera shares its
// parent's volume.
LightClusterGPUResult BuildLightClustersGPU(FrameLightingData& record, RenderFrame& frame, FrameRenderTargets& uses,
                                            const K3EffectParameters& lightParameters, void* cascades);

// The view's light-assignment view for its compute work (clusters, GPU-placed cascades): the
// one it has, else a new one placed after its depth reduction (which that work reads) or at
// its start, before every pass that draws.
RenderView* GetLightAssignmentComputeView(RenderView& view);

// The slicing buffers are kept while frames use them; released with the renderer.
void ReleaseLightClusterDepthBuffers();
int32_t GetLightClusterDepthBufferCount();
