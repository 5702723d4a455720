#pragma once
// What a particle bucket's frame call is handed: the frame's heap for the records of the
// frame's jobs, the counter the frame waits on before it touches the buckets again, the frame
// time, the level of detail the scene's particles spawn at now, and the views of the frame,
// each with its frustum, its view matrix and the passes it draws. Main thread.
#include <cstdint>

#include "core/math/transforms/Matrix4.h"
#include "core/math/vectors/Vector3.h"
#include "core/math/vectors/Vector4.h"

class JobCompletionCounter;
class LinearHeap;
struct VertexJobContext;

struct ParticleFrameView {
    // Six world-space planes (x, y, z, w): a point p is inside when x p.x + y p.y + z p.z + w
    // is not below 0. Null: the view sees everything.
    const Vector4* mpFrustumPlanes = nullptr;
    Matrix4 mViewMatrix;      // world to view space
    Vector3 mCameraPosition;  // world space
    uint64_t mPassMask = ~uint64_t(0);  // bit p: the view draws render pass p
};

struct ParticleFrameContext {
    LinearHeap* mpHeap = nullptr;                  // the frame's: records live until its reset
    JobCompletionCounter* mpJobCounter = nullptr;  // the frame's; may be null
    float mFrameTime = 0.0f;
    int32_t mLODLevel = 0;
    const ParticleFrameView* mpViews = nullptr;
    int32_t mViewCount = 0;
};

// The views of one bucket's frame that see it, as its dispatch left them: one vertex job
// context per visible view in view-list order (null where the view's vertex memory could not
// be had), and the view index of each. Lives on the frame's heap.
struct ParticleFrameViewJobs {
    int32_t mViewCount = 0;
    VertexJobContext** mpVertexJobs = nullptr;
    int32_t* mpViewIndices = nullptr;
};
