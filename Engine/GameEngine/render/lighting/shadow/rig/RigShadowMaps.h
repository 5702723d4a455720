#pragma once
// The shadow map of a cinematic light rig at technique level 0: the rig's own objects (the
// meshes that name it) cast onto each other along the rig's shadow light, through one
// orthographic camera fitted round them, into a 504² depth map that is turned into EVSM texels
// of a target of the frame's own. A rig is left without a map when no view sees its objects
// nearer than its "CinRig - Shadow Max Distance", or when its objects seen from the light
// cover no area (the blur is scaled by the box's size). What the map needs is written into the
// rig's entry of the frame's rig table, which the meshes' draws read: the target, the rows from
// world space into the map and the nearest distance. Main thread, while the frame is built.
#include <cfloat>
#include <cstdint>

#include "core/math/vectors/Vector3.h"

class Camera;
class FrameLightingData;
class FrameRenderTargets;
class LinearHeap;
class RenderFrame;
class RenderView;
struct SceneRenderObjectEntry;

constexpr int32_t kRigShadowResolution = 504;

struct RigShadowFrame {
    FrameLightingData* mpRecord = nullptr;  // the views, the object records and the rig table
    LinearHeap* mpHeap = nullptr;
    RenderFrame* mpFrame = nullptr;
    FrameRenderTargets* mpTargets = nullptr;
    RenderView* mpParent = nullptr;  // the shadow view and the conversion go under it
    SceneRenderObjectEntry* mpObjects = nullptr;
    int32_t mObjectCount = 0;
    Camera* mpViewer = nullptr;  // the scene's camera, for the conversion's shadow block
};

enum class RigShadowOutcome : int32_t {
    eDrawn,
    eNoRig,     // no such entry, no shadow light or no objects
    eTooFar,    // no view sees the objects nearer than the rig's shadow distance
    eNoArea,    // the objects seen from the light cover no area
    eNotDrawn,  // a target, a view or the conversion could not be had
};

struct RigShadowResult {
    RigShadowOutcome mOutcome = RigShadowOutcome::eNoRig;
    float mNearestDistance = FLT_MAX;
    float mArea = 0.0f;       // of the light's box, in world units squared
    float mBlurWidth = 0.0f;  // in texels
    Camera* mpCamera = nullptr;
    int32_t mCasterCount = 0;
    int32_t mTarget = -1;  // the EVSM texels
    int32_t mDepthTarget = -1;
    int32_t mEVSMPasses = 0;
};

// The smallest view-space depth of the sphere's near side over the record's views whose six
// planes all keep it inside or crossing them; FLT_MAX when no view sees it.
float RigNearestViewDistance(const FrameLightingData& record, const Vector3& centre, float radius);

// The map of rig entry `rigIndex` of the frame's rig table (technique level 0 only).
RigShadowResult RenderRigShadowMaps(const RigShadowFrame& frame, int32_t rigIndex);
