/*
 * Splits the viewer's depth range, fits a camera round each part and draws the casters that camera
 * sees into a cache slice of its own. All slices are claimed before anything is drawn, so a light
 * has either its full set or none. The shadow record is first filled with the regions and with
 * negative far distances; a cascade gets its matrix and real far distance only once its view has
 * been made. The cascade state keeps the slots and a copy of the matrices.
 */
#include "render/lighting/cascade/EnvLightCascadeShadows.h"

#include <cmath>

#include "core/memory/LinearHeap.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/LightEnvParams.h"
#include "render/lighting/ShadowProjectionHelpers.h"
#include "render/lighting/cache/EnvLightShadowCache.h"
#include "render/lighting/cascade/EnvLightCascades.h"
#include "render/lighting/modules/CascadeShadowState.h"
#include "render/lighting/packing/LightEnvBlock.h"
#include "render/lighting/shadow/ShadowCameras.h"
#include "render/lighting/shadow/ShadowCasterLists.h"
#include "scene/world/Camera.h"

namespace {

constexpr float kCascadeEyeDistance = 0.7f;  // of the scene's diagonal, back along the light
constexpr float kCascadeDepthBiasScale = 0.01f;

// Slots `count` to 3 are freed, then slot i takes the whole slice i; false, every slot freed,
// when one is in use this frame.
bool PlaceCascadeSlices(CascadeShadowState& state, int32_t count) {
    state.ReleaseRegions(count);
    EnvLightShadowCache& cache = EnvLightShadowCache::Get();
    for (int32_t i = 0; i < count; ++i) {
        if (!cache.AllocateLayer(state.mCascades[i], i)) {
            state.ReleaseRegions(0);
            return false;
        }
    }
    return true;
}

// The cascade's casters into one shadow view on the cascade's slice.
int32_t DrawCascade(const EnvLightCascadeFrame& frame, const LightEnvParams& light, Camera* camera,
                    const ShadowCacheEntry& slot, const char* name) {
    ShadowCasterLists lists;
    Camera* const cameras[1] = {camera};
    // A failed collection returns 0 views, which the caller treats like a cascade with nothing to
    // draw. The casters to draw come back in the new dynamic list, the one passed on below.
    if (!CollectShadowCasters(*frame.mpRecord, *frame.mpHeap, lists, eShadowCasters_Moveable, light, 0, nullptr,
                              cameras, 1, true))
        return 0;
    ShadowViewSetup setup;
    setup.mViewType = 1;
    setup.mGroupMask = light.mGroups;
    // The slot's corner and edge place the view inside the shared cache target, and its layer
    // picks the slice.
    setup.mOffset[0] = slot.mU;
    setup.mOffset[1] = slot.mV;
    setup.mScale = slot.mEdge;
    setup.mResolution = kEnvLightCascadeResolution;
    setup.mTarget = frame.mpRecord->mShadowCacheTarget;
    setup.mSlice = slot.mLayer;
    setup.mbSeparateDepth = frame.mbSeparateDepth;
    setup.mpLabel = "EnvLight Shadow View";
    setup.mpLightName = name;
    RenderView* views[1] = {};
    const int32_t made = CreateShadowViews(views, *frame.mpTargets, *frame.mpParent, setup, cameras, 1);
    if (made > 0)
        AddCastersToShadowViews(*frame.mpHeap, frame.mpObjects, frame.mObjectCount, views, uint32_t(made), nullptr,
                                lists.mpNewDynamic, lists.mNewDynamicCount, false);
    return made;
}

}  // namespace

EnvLightCascadeResult RenderEnvLightCascades(const EnvLightCascadeFrame& frame, const LightEnvParams& light,
                                             const Vector3& direction, CascadeShadowState& state,
                                             EnvLightShadowData& out, const char* name) {
    EnvLightCascadeResult result;
    // Cleared before the tests, so every early return leaves a record with count 0.
    out = EnvLightShadowData();
    int32_t count = 0;
    float blend = 0.0f;
    const int32_t level = frame.mpRecord != nullptr ? frame.mpRecord->GetTechniqueLevel() : -1;
    // The tests run left to right and depend on it: a null record gives level -1 and stops before
    // it is dereferenced, the quality test fills count, and the slices are claimed last because
    // that changes the cache.
    if ((level != 1 && level != 2) || frame.mpViewer == nullptr || frame.mpParent == nullptr ||
        frame.mpRecord->mShadowCacheTarget < 0 || !GetEnvLightCascadeQuality(light.mShadowQuality, &count, &blend) ||
        !PlaceCascadeSlices(state, count))
        return result;
    result.mbShadowed = true;
    Camera& viewer = *frame.mpViewer;
    float nearClip = 0.0f, farClip = 0.0f;
    GetEnvLightCascadeRange(viewer.GetNearClip(), viewer.GetFarClip(), level, frame.mMinDistance,
                            frame.mMaxDistance, &nearClip, &farClip);
    const EnvLightCascadeSplits splits = ComputeEnvLightCascadeSplits(light.mShadowQuality, nearClip, farClip);
    const Vector3 centre = (frame.mSceneMin + frame.mSceneMax) * 0.5f;
    const Vector3 diagonal = frame.mSceneMax - frame.mSceneMin;
    const float size = std::sqrt(diagonal.x * diagonal.x + diagonal.y * diagonal.y + diagonal.z * diagonal.z);
    // Steps back from the box's centre against the light. A 30 x 40 x 0 box has a diagonal of 50,
    // so with a direction of unit length the eye is 35 from the centre, beyond the 25 that the
    // corners reach.
    const Vector3 eye = centre - direction * (size * kCascadeEyeDistance);
    out.mCount = uint32_t(count);
    // Runs over every slot, not just the first count, so unused cascades also hold defined values.
    // The negative far distance stands until a cascade is drawn.
    for (int32_t i = 0; i < CascadeShadowState::kCascadeCount; ++i) {
        out.mCascadeFar[i] = -viewer.GetFarClip();
        const ShadowCacheEntry& slot = state.mCascades[i];
        out.mRegions[i].mOffsetX = slot.mU;
        out.mRegions[i].mOffsetY = slot.mV;
        out.mRegions[i].mScale = slot.mEdge;
        out.mRegions[i].mSlice = slot.mLayer;
    }
    // The splits are empty when the depth range is not positive and increasing, even though count
    // is not 0; the first bound then skips the loop.
    for (int32_t i = 0; i < splits.mCount && i < count; ++i) {
        Camera* camera = CreateSliceShadowCamera(*frame.mpHeap, viewer, eye, centre, frame.mSceneMin, frame.mSceneMax,
                                                 splits.mNear[i], splits.mFar[i]);
        if (camera == nullptr)
            continue;  // an empty cascade: its far distance stays -(camera far)
        if (DrawCascade(frame, light, camera, state.mCascades[i], name) == 0)
            continue;
        // The light's bias is scaled down by 100: a bias of 0.5 enters the matrix as 0.005.
        ShadowTextureMatrix_FromCameraNoBorder(out.mMatrices[i], *camera, light.mShadowDepthBias * kCascadeDepthBiasScale);
        state.mMatrices[i] = out.mMatrices[i];
        // Set only after the view was made, so a cascade without a map keeps its negative
        // distance.
        out.mCascadeFar[i] = splits.mFar[i];
        ++result.mViews;
    }
    return result;
}
