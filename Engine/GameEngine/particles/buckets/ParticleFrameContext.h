#pragma once
// What a particle bucket's frame call is handed: the frame's heap for the records of the
// frame's jobs, the counter the frame waits on before it touches the buckets again, the frame
// time, the level of detail the scene's particles spawn at now, and the views of the frame,
// each with its frustum, its view matrix and the passes it draws. Main thread.
#include <cstdint>

#include "core/math/transforms/Matrix4.h"
#include "core/math/vectors/Vector4.h"

class FrameJobGroup;
class FrameLightingData;
class JobCompletionCounter;
class LinearHeap;
class RenderFrame;
class RenderView;
struct VertexJobContext;

struct ParticleFrameView {
    // Six world-space planes (x, y, z, w): a point p is inside when x p.x + y p.y + z p.z + w
    // is not below 0. Null: the view sees everything.
    const Vector4* mpFrustumPlanes = nullptr;
    Matrix4 mViewMatrix;      // world to view space
    uint64_t mPassMask = ~uint64_t(0);  // bit p: the view draws render pass p
    // The render view the bucket's draws go into (null: the jobs write the frame heap's
    // memory and nothing is drawn), its draw flags, and whether its scene or camera asks for
    // linear depth.
    RenderView* mpRenderView = nullptr;
    uint32_t mDrawFlags = 0;
    bool mbLinearDepth = false;
    // A copy of the view's depth buffer, made before its blended pass, that soft-depth
    // particles read (-1: none; they then draw without the soft depth test, since the depth
    // target itself is bound for testing while they draw).
    int32_t mDepthCopyTarget = -1;
    // The same for low-resolution particles: the quarter-size depth filled before pass 9.
    int32_t mQuarterDepthTarget = -1;
};

struct ParticleFrameContext {
    LinearHeap* mpHeap = nullptr;                  // the frame's: records live until its reset
    JobCompletionCounter* mpJobCounter = nullptr;  // the frame's; may be null
    float mFrameTime = 0.0f;
    int32_t mLODLevel = 0;
    const ParticleFrameView* mpViews = nullptr;
    int32_t mViewCount = 0;
    // The frame's job group: its counter is the frame's (in place of mpJobCounter) and its
    // callbacks give each view's draw items their primitives once the jobs are done. Views
    // with a render view are drawn only with a group.
    FrameJobGroup* mpJobGroup = nullptr;
    RenderFrame* mpRenderFrame = nullptr;  // the dynamic vertex buffers' frame (null: none)
    const FrameLightingData* mpLighting = nullptr;  // the scene's lights this frame, when lit
    // The frame only writes the views' vertices: its step is 0 (the scene's update has moved
    // the particles already) and an empty bucket's idle time does not grow.
    bool mbDrawOnly = false;
};

// The views of one bucket's frame that see it, as its dispatch left them: one vertex job
// context per visible view in view-list order (null where the view's vertex memory could not
// be had), and the view index of each. Lives on the frame's heap.
struct ParticleFrameViewJobs {
    int32_t mViewCount = 0;
    VertexJobContext** mpVertexJobs = nullptr;
    int32_t* mpViewIndices = nullptr;
};
