#include "render/lighting/shadow/rig/RigShadowMaps.h"

#include <algorithm>
#include <cmath>

#include "core/math/transforms/Matrix4.h"
#include "core/memory/LinearHeap.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/LightVolumeTests.h"
#include "render/lighting/ShadowProjectionHelpers.h"
#include "render/lighting/cascade/EVSMConversion.h"
#include "render/lighting/cached/LightShadowMaps.h"
#include "render/lighting/modules/CinematicLight.h"
#include "render/lighting/modules/CinematicLightRig.h"
#include "render/lighting/shadow/ShadowCasterLists.h"
#include "render/target/FrameRenderTargets.h"
#include "scene/world/Camera.h"

namespace {

constexpr uint64_t kRigCasterCameraBits = uint64_t(0xF) << kShadowCasterMaskShift;  // bits 58 to 61
constexpr uint64_t kRigCasterKeyMask = (uint64_t(1) << kShadowCasterMaskShift) - 1;
constexpr int32_t kRigShadowSlot = 17;
constexpr int32_t kRigShadowPassKind = 2;
constexpr float kRigShadowDepthBias = 0.002f;  // of the map's depth range

// The light-space box of the rig's objects: every corner of every object in the camera's view.
struct RigLightBox {
    Vector3 mLow{FLT_MAX, FLT_MAX, FLT_MAX};
    Vector3 mHigh{-FLT_MAX, -FLT_MAX, -FLT_MAX};

    void Add(const Vector3& p) {
        mLow = Vector3(std::min(mLow.x, p.x), std::min(mLow.y, p.y), std::min(mLow.z, p.z));
        mHigh = Vector3(std::max(mHigh.x, p.x), std::max(mHigh.y, p.y), std::max(mHigh.z, p.z));
    }
    float Area() const { return (mHigh.x - mLow.x) * (mHigh.y - mLow.y); }
};

// One entry per object of the rig, drawn by the single shadow camera; the box round them.
int32_t GatherRigCasters(const RigShadowFrame& frame, const FrameLightingData::RigRecord& rig, const Matrix4& view,
                         ShadowCasterEntry* out, RigLightBox& box) {
    const FrameLightingData& record = *frame.mpRecord;
    int32_t count = 0;
    for (int32_t at = rig.mFirstCaster; at >= 0 && at < record.mObjectCount && count < rig.mCount;
         at = record.mpObjects[at].mNextCaster) {
        const FrameLightingData::ObjectRecord& object = record.mpObjects[at];
        ShadowCasterEntry& entry = out[count++];
        entry.mKey = kRigCasterCameraBits | (object.mKeys[1] & kRigCasterKeyMask);
        entry.mFlags = object.mFlags;
        entry.mObject = object.mObjectIndex;
        for (const Vector3& corner : object.mCorners)
            box.Add(view.TransformPoint(corner));
    }
    return count;
}

// The map's target and the output pass the conversion writes it through.
bool DeclareRigShadowTarget(const RigShadowFrame& frame, RenderPassParams& output, int32_t& target) {
    RenderTargetDescription description;
    description.mType = 2;
    description.mWidth = description.mHeight = uint32_t(kRigShadowResolution);
    description.mUsage = GetShadowCacheFormat(0);
    target = frame.mpTargets->Declare(description);
    if (target < 0)
        return false;
    frame.mpTargets->SetDebugName(target, "Rig EVSM ShadowMap");
    output.mSlot = kRigShadowSlot;
    output.mKind = kRigShadowPassKind;
    output.mWidth = output.mHeight = kRigShadowResolution;
    K3EffectParameterGroup* bound = output.mParams.AddSingleParameter(*frame.mpHeap, kEVSMOutputParameter);
    return bound != nullptr && bound->SetRenderTarget(kEVSMOutputParameter, uint32_t(target), true);
}

// The rows that take a world position to the map's (u, v, depth, 1); the depth is drawn a
// little nearer the light, so that a lit surface does not shade itself between texels.
void RigWorldToShadowRows(Camera& camera, Vector4 (&rows)[4]) {
    Matrix4 texture;
    ShadowTextureMatrix_FromCamera(texture, camera, kRigShadowDepthBias, 0, 0);
    for (int32_t r = 0; r < 4; ++r)
        rows[r] = Vector4(texture[0][r], texture[1][r], texture[2][r], texture[3][r]);
}

}  // namespace

float RigNearestViewDistance(const FrameLightingData& record, const Vector3& centre, float radius) {
    float nearest = FLT_MAX;
    for (int32_t v = 0; v < record.mViewCount && record.mpViews != nullptr; ++v) {
        const FrameLightingData::View& view = record.mpViews[v];
        bool seen = true;
        for (const Vector4& p : view.mPlanes)
            seen = seen && p.x * centre.x + p.y * centre.y + p.z * centre.z + p.w >= -radius;
        if (seen)
            nearest = std::min(nearest, -view.mView.TransformPoint(centre).z - radius);
    }
    return nearest;
}

RigShadowResult RenderRigShadowMaps(const RigShadowFrame& frame, int32_t rigIndex) {
    RigShadowResult result;
    FrameLightingData* record = frame.mpRecord;
    if (record == nullptr || frame.mpHeap == nullptr || frame.mpTargets == nullptr || frame.mpParent == nullptr ||
        rigIndex < 0 || rigIndex >= record->mRigCount || record->mpRigs == nullptr)
        return result;
    FrameLightingData::RigRecord& rig = record->mpRigs[rigIndex];
    if (rig.mpRig == nullptr || rig.mpLight == nullptr || rig.mCount <= 0 ||
        rig.mBounds[0].mMax.x < rig.mBounds[0].mMin.x)
        return result;
    const Vector3 centre = (rig.mBounds[0].mMin + rig.mBounds[0].mMax) * 0.5f;
    const float radius = (rig.mBounds[0].mMax - rig.mBounds[0].mMin).Length() * 0.5f;
    result.mNearestDistance = RigNearestViewDistance(*record, centre, radius);
    rig.mNearestDistance = result.mNearestDistance;
    // A rig without a shadow distance casts nothing (its fade would divide by it).
    if (!(rig.mpRig->mShadowMaxDistance > 0.0f) || !(result.mNearestDistance < rig.mpRig->mShadowMaxDistance)) {
        result.mOutcome = RigShadowOutcome::eTooFar;
        return result;
    }

    LinearHeap& heap = *frame.mpHeap;
    Camera* camera = heap.New<Camera>();
    auto* casters = static_cast<ShadowCasterEntry*>(heap.Alloc(int32_t(sizeof(ShadowCasterEntry)) * rig.mCount, 16));
    if (camera == nullptr || casters == nullptr) {
        result.mOutcome = RigShadowOutcome::eNotDrawn;
        return result;
    }
    camera->SetPositionAndTarget(centre - rig.mpLight->mDirection * (2.0f * radius), centre);
    RigLightBox box;
    result.mCasterCount = GatherRigCasters(frame, rig, camera->GetViewMatrix(), casters, box);
    result.mArea = box.Area();
    // The blur is scaled by 1 / sqrt(area): a box of no area (one point, or objects seen edge
    // on) gets no map rather than an endless blur.
    if (!(result.mArea > 0.0f) || !std::isfinite(result.mArea)) {
        result.mOutcome = RigShadowOutcome::eNoArea;
        return result;
    }
    // A box of no depth (a flat object facing the light) is given a little, so that its
    // projection divides by something.
    const float depthPad = box.mHigh.z - box.mLow.z > 1e-5f ? 0.0f : std::max(radius, 1.0f) * 1e-3f;
    const float nearClip = -box.mHigh.z - depthPad, farClip = -box.mLow.z + depthPad;
    camera->SetOrthographic(box.mLow.x, box.mHigh.x, box.mHigh.y, box.mLow.y, nearClip, farClip);
    camera->SetNearClip(nearClip);
    camera->SetFarClip(farClip);
    result.mpCamera = camera;
    result.mBlurWidth = rig.mpRig->mShadowSoftness * 0.5f * float(kRigShadowResolution) / std::sqrt(result.mArea);

    RenderPassParams output;
    result.mOutcome = RigShadowOutcome::eNotDrawn;
    if (!DeclareRigShadowTarget(frame, output, result.mTarget))
        return result;
    ShadowCasterLists lists;
    lists.mpNewDynamic = casters;
    lists.mNewDynamicCount = uint32_t(result.mCasterCount);
    Camera* const cameras[1] = {camera};
    LightShadowMapInput input;
    input.mpHeap = &heap;
    input.mpFrame = frame.mpFrame;
    input.mpTargets = frame.mpTargets;
    input.mpParent = frame.mpParent;
    input.mpObjects = frame.mpObjects;
    input.mObjectCount = frame.mObjectCount;
    input.mTechniqueLevel = 0;
    input.mpLists = &lists;
    input.mpCameras = cameras;
    input.mCameraCount = 1;
    input.mResolution = kRigShadowResolution;
    input.mpEVSMOutput = &output;
    input.mBlurWidth = result.mBlurWidth;
    input.mShadowUsage = GetShadowCacheFormat(0);
    input.mpViewer = frame.mpViewer;
    const LightShadowMapResult drawn = RenderLightShadowMap(input);
    result.mDepthTarget = drawn.mDynamicTarget;
    result.mEVSMPasses = drawn.mConversionPasses;
    if (drawn.mDynamicViews <= 0 || drawn.mConversionPasses <= 0)
        return result;
    // The conversion lets its output go after its pass; the meshes of the scene's view read
    // it later, so the map is kept until that view is done.
    if (record->mpSceneView != nullptr)
        record->mpSceneView->AddReleaseTarget(*frame.mpTargets, result.mTarget);
    result.mOutcome = RigShadowOutcome::eDrawn;
    rig.mbShadow = true;
    rig.mShadowTarget = result.mTarget;
    RigWorldToShadowRows(*camera, rig.mWorldToShadow);
    ++record->mRigShadowCount;
    return result;
}
