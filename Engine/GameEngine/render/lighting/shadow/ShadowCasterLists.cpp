/*
 * Finds the objects that cast shadows for one light and connects them to the views that draw its
 * shadow maps. CollectShadowCasters tests each object against the light and its cameras and sorts
 * the survivors into new and cached, dynamic and static lists. CreateShadowViews makes one view
 * per camera, and AddCastersToShadowViews hangs those views on the objects of a list. The link
 * between them is the entry key, whose upper bits say which cameras see the caster, so cameras and
 * views must be passed in the same order throughout.
 */
#include "render/lighting/shadow/ShadowCasterLists.h"

#include <algorithm>
#include <cstring>

#include "core/console/ErrorMacros.h"
#include "core/math/shapes/BoundingBox.h"
#include "core/math/vectors/Vector4.h"
#include "core/memory/LinearHeap.h"
#include "render/core/RenderObjectInterface.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/sceneview/SceneRenderContext.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/LightEnvParams.h"
#include "render/lighting/LightShadowState.h"
#include "render/lighting/ShadowProjectionHelpers.h"
#include "render/target/FrameRenderTargets.h"
#include "render/target/K3RenderTargetConstantID.h"
#include "scene/world/Camera.h"

namespace shadowcasterlists {

// The low bits of a key that belong to the object; the bits from kShadowCasterMaskShift up hold
// the camera mask.
constexpr uint64_t kKeyMask = (uint64_t(1) << kShadowCasterMaskShift) - 1;
constexpr int32_t kShadowMapSlot = 12;
constexpr int32_t kMasterViewType = 8;
constexpr uint32_t kSeparateDepthFlag = 0x2000;

// The box lies wholly on the outer side of one of the six planes (inside: a x + b y + c z + d >= 0).
bool BoxOutsidePlanes(const Vector4* planes, const BoundingBox& box) {
    // One plane with the whole box behind it is enough to reject. For the plane (1, 0, 0, -5) and
    // a box from x = 0 to x = 3, the deciding corner gives 3 - 5 = -2, so the box is outside. A
    // false result does not prove an overlap: near a frustum edge a box can miss the volume
    // without lying behind any single plane.
    for (int p = 0; p < 6; ++p) {
        const Vector4& plane = planes[p];
        // The corner farthest along the plane's normal decides.
        const float x = plane.x >= 0.0f ? box.mMax.x : box.mMin.x;
        const float y = plane.y >= 0.0f ? box.mMax.y : box.mMin.y;
        const float z = plane.z >= 0.0f ? box.mMax.z : box.mMin.z;
        if (plane.x * x + plane.y * y + plane.z * z + plane.w < 0.0f)
            return true;
    }
    return false;
}

// Tests the sphere round the box, whose radius is half the diagonal: a 2 x 2 x 1 box has a
// diagonal of 3 and a radius of 1.5. The sphere encloses the box, so a box just out of reach may
// still pass. Types other than point and spot accept every box.
bool LightReaches(const LightEnvParams& light, const BoundingBox& box) {
    const Vector3 centre = (box.mMin + box.mMax) * 0.5f;
    const float radius = (box.mMax - box.mMin).Length() * 0.5f;
    switch (light.mType) {
        case LightEnvParams::ePoint: return light.TouchesSphere(centre, radius);
        case LightEnvParams::eSpot: return light.SpotTouchesSphere(centre, radius);
        default: return true;
    }
}

// The values index the scratch lists, the counts and the two pointer tables at the end of
// CollectShadowCasters, so the order must be the same in all of them.
enum List : int32_t { eNewDynamic = 0, eNewStatic = 1, eCachedDynamic = 2, eCachedStatic = 3, eListCount = 4 };

}  // namespace shadowcasterlists

// Chunks hold four views and new ones go to the front, so only the newest can be partly filled and
// mNewestCount describes that one alone. After five views the front chunk holds one and the next
// holds four.
bool AppendShadowViewToChain(LinearHeap& heap, RenderObjectViewList& list, RenderView* view) {
    if (list.mpNewest == nullptr || list.mNewestCount == 4) {
        RenderObjectViewChunk* chunk = heap.New<RenderObjectViewChunk>();
        KV_FAIL_COND_V_MSG(chunk == nullptr, false, "Shadow views: no room on the frame heap for a view chunk");
        chunk->mpNext = list.mpNewest;
        list.mpNewest = chunk;
        list.mNewestCount = 0;
    }
    list.mpNewest->mpViews[list.mNewestCount++] = view;
    return true;
}

// Returns false without touching out when there are no objects or cameras, when nothing casts a
// shadow here or when the heap is full, so out has meaning only after true.
bool CollectShadowCasters(const FrameLightingData& frame, LinearHeap& heap, ShadowCasterLists& out, int32_t mode,
                          const LightEnvParams& light, int32_t lightTile, const LightShadowState* state,
                          Camera* const* cameras, uint32_t count, bool includeStatic) {
    using namespace shadowcasterlists;
    const int32_t objects = frame.mpObjects != nullptr ? frame.mObjectCount : 0;
    // Cameras past kMaxShadowCameras are ignored; the planes array and the mask have one place for
    // each camera up to that limit.
    const uint32_t cameraCount = std::min<uint32_t>(count, kMaxShadowCameras);
    if (objects <= 0 || cameraCount == 0 || cameras == nullptr)
        return false;
    const Vector4* planes[kMaxShadowCameras] = {};
    for (uint32_t i = 0; i < cameraCount; ++i)
        planes[i] = cameras[i]->GetFrustumPlanes();
    // Scratch lists sized for every caster of the frame, then one block for the result.
    auto* scratch = static_cast<ShadowCasterEntry*>(
        heap.Alloc(int32_t(sizeof(ShadowCasterEntry)) * objects * eListCount, alignof(ShadowCasterEntry)));
    KV_FAIL_COND_V_MSG(scratch == nullptr, false, "Shadow casters: no room on the frame heap for the lists");
    uint32_t counts[eListCount] = {};
    const bool levelZero = frame.GetTechniqueLevel() == 0;
    for (int32_t i = 0; i < objects; ++i) {
        const FrameLightingData::ObjectRecord& caster = frame.mpObjects[i];
        if ((caster.mShadowCastGroups & light.mGroups) == 0)
            continue;
        const bool isStatic = (caster.mFlags & kShadowCasterStaticFlag) != 0;
        // A static caster needs includeStatic and, except in the moveable mode, must also belong
        // to the light's tile. Casters without the static flag skip this test.
        if (isStatic && !(includeStatic && (mode == eShadowCasters_Moveable || caster.mTileIndex == lightTile)))
            continue;
        if (!LightReaches(light, caster.mBounds))
            continue;
        // Bit c is set when camera c may see the box: cameras 0 and 2 give binary 101, which is 5.
        // A mask of 0 means that no camera needs the caster.
        uint64_t mask = 0;
        for (uint32_t c = 0; c < cameraCount; ++c)
            if (!BoxOutsidePlanes(planes[c], caster.mBounds))
                mask |= uint64_t(1) << c;
        if (mask == 0)
            continue;
        int32_t list = -1;
        uint64_t key = 0;
        // Static lists are used only with a shadow state, outside the moveable mode and at
        // technique level 0; their keys come from mKeys[0]. In any mode but the static one,
        // whatever fails this test is treated as dynamic with mKeys[1], static casters included.
        // In the static mode it gets no list and is dropped.
        if (state != nullptr && isStatic && mode != eShadowCasters_Moveable && levelZero) {
            key = mask << kShadowCasterMaskShift | (caster.mKeys[0] & kKeyMask);
            // The mask is part of the key, so a caster now seen by a different set of cameras does
            // not match its earlier key and counts as new.
            list = state->ContainsStaticKey(key) ? eCachedStatic : eNewStatic;
        } else if (mode != eShadowCasters_Static) {
            key = mask << kShadowCasterMaskShift | (caster.mKeys[1] & kKeyMask);
            list = state != nullptr && state->ContainsDynamicKey(key) ? eCachedDynamic : eNewDynamic;
        }
        if (list < 0)
            continue;
        // Each list owns a stretch of objects entries in the scratch block, starting at list x
        // objects. A caster enters at most one list, so no stretch can overflow.
        ShadowCasterEntry& entry = scratch[size_t(list) * size_t(objects) + counts[list]++];
        entry.mKey = key;
        entry.mFlags = caster.mFlags;
        entry.mObject = caster.mObjectIndex;
    }
    const uint32_t total = counts[0] + counts[1] + counts[2] + counts[3];
    if (total == 0)
        return false;
    auto* block = static_cast<ShadowCasterEntry*>(
        heap.Alloc(int32_t(sizeof(ShadowCasterEntry) * total), alignof(ShadowCasterEntry)));
    KV_FAIL_COND_V_MSG(block == nullptr, false, "Shadow casters: no room on the frame heap for the lists");
    ShadowCasterEntry* at = block;
    // Both tables follow the order of the List enum.
    ShadowCasterEntry** heads[eListCount] = {&out.mpNewDynamic, &out.mpNewStatic, &out.mpCachedDynamic,
                                             &out.mpCachedStatic};
    uint32_t* sizes[eListCount] = {&out.mNewDynamicCount, &out.mNewStaticCount, &out.mCachedDynamicCount,
                                   &out.mCachedStaticCount};
    // The lists are packed one after another into the single block. Counts of 3, 0, 2 and 1 put
    // new dynamic at 0, cached dynamic at 3 and cached static at 5, while new static is null.
    for (int32_t list = 0; list < eListCount; ++list) {
        *sizes[list] = counts[list];
        *heads[list] = counts[list] != 0 ? at : nullptr;
        std::copy_n(scratch + size_t(list) * size_t(objects), counts[list], at);
        at += counts[list];
    }
    return true;
}

// Records the entries in the light's state, if there is one, and adds views[j] to each object
// whose key has camera bit j set. Bits for views past viewCount are ignored, so a shorter array of
// views is accepted.
void AddCastersToShadowViews(LinearHeap& heap, SceneRenderObjectEntry* objects, int32_t objectCount,
                             RenderView* const* views, uint32_t viewCount, LightShadowState* state,
                             const ShadowCasterEntry* entries, uint32_t entryCount, bool isStatic) {
    const uint32_t usable = std::min<uint32_t>(viewCount, kMaxShadowCameras);
    for (uint32_t e = 0; e < entryCount; ++e) {
        const ShadowCasterEntry& entry = entries[e];
        if (state != nullptr) {
            (isStatic ? state->mStaticKeys : state->mDynamicKeys).AddElement(entry.mKey);
            (isStatic ? state->mStaticFlags : state->mDynamicFlags) |= entry.mFlags;
        }
        // The key and flags are recorded before this check, so an entry whose object index is out
        // of range still counts in the state but gets no views.
        if (objects == nullptr || entry.mObject < 0 || entry.mObject >= objectCount)
            continue;
        for (uint32_t j = 0; j < usable; ++j)
            if ((entry.mKey >> (kShadowCasterMaskShift + j)) & 1u)
                AppendShadowViewToChain(heap, objects[entry.mObject].mViews, views[j]);
    }
}

// Returns how many views were made, which is less than the number of cameras if a view or its pass
// fails part way. pOutViews needs room for count entries, up to kMaxShadowCameras, and only the
// first returned ones are written.
int32_t CreateShadowViews(RenderView** pOutViews, FrameRenderTargets& targets, RenderView& parent,
                          ShadowViewSetup& setup, Camera* const* cameras, uint32_t count) {
    using namespace shadowcasterlists;
    const uint32_t cameraCount = std::min<uint32_t>(count, kMaxShadowCameras);
    if (cameraCount == 0 || cameras == nullptr || cameras[0] == nullptr)
        return 0;
    const Matrix4& world = cameras[0]->GetWorldMatrix();
    // Row 3 of the world matrix holds the translation. Camera 0 stands for the whole set, so
    // cameras that get the tetrahedral setup below must share one position.
    const Vector3 position(world[3][0], world[3][1], world[3][2]);
    uint8_t childFlags[3] = {1, 1, 0};  // push, pop at end, no flip
    RenderView* owner = &parent;
    // Several cameras are grouped under a master view that uses the parent's camera, while a
    // single camera hangs directly on the parent.
    if (cameraCount > 1) {
        RenderViewParams master;
        master.mpCamera = parent.mParams.mpCamera;
        master.mViewType = kMasterViewType;
        owner = parent.CreateSubView(childFlags, master);
        KV_FAIL_COND_V_MSG(owner == nullptr, 0, "Shadow views: no master view for %s", setup.mpLightName);
        owner->SetName("Master %s %s", setup.mpLabel, setup.mpLightName);
        childFlags[0] = childFlags[1] = 0;  // the master pushes and pops for its children
    }
    int32_t depth = -1;
    // In this mode setup.mTarget is drawn to as colour, so a depth buffer has to be declared as
    // well. All the views share that one buffer. The flag is set in the caller's setup and is
    // still there after the return.
    if (setup.mbSeparateDepth) {
        RenderTargetDescription description;
        description.mWidth = description.mHeight = uint32_t(std::max(setup.mResolution, 1));
        description.mUsage = eRenderTargetUsage_Depth16;
        depth = targets.Declare(description);
        KV_FAIL_COND_V_MSG(depth < 0, 0, "Shadow views: no depth buffer for %s", setup.mpLightName);
        setup.mRenderFlags |= kSeparateDepthFlag;
    }
    int32_t made = 0;
    for (uint32_t i = 0; i < cameraCount; ++i) {
        RenderViewParams params;
        params.mpCamera = cameras[i];
        params.mWidthFraction = params.mHeightFraction = setup.mScale;
        params.mXFraction = setup.mOffset[0];
        params.mYFraction = setup.mOffset[1];
        params.mViewType = setup.mViewType;
        params.mFlags = setup.mRenderFlags;
        params.mEnvLightGroupMask = setup.mGroupMask;
        // A full set of kMaxShadowCameras is taken to be the faces of a point light; any smaller
        // number keeps the plain rectangle from the setup.
        if (cameraCount == kMaxShadowCameras)
            SetupTetrahedralFaceView(params, int32_t(i), position);
        RenderView* view = owner->CreateSubView(childFlags, params);
        if (view == nullptr)
            break;
        view->SetName("%s %s %d", setup.mpLabel, setup.mpLightName, int32_t(i));
        RenderPassParams pass;
        pass.mSlot = kShadowMapSlot;
        pass.mKind = 1;
        // The views draw into the same target, so only the first may clear it; a clear by a later
        // one would wipe what the earlier views had drawn. With mbKeepContents not even the first
        // clears.
        const bool first = i == 0 && !setup.mbKeepContents;
        pass.mClearOnChange = setup.mbKeepContents ? 0 : 1;
        pass.mClearDepthFlag = first ? 1 : 0;
        if (setup.mbSeparateDepth) {
            pass.mTargets.Init(setup.mTarget, 0, setup.mSlice);
            pass.mTargets.SetDepth(depth);
            pass.mOwnClearValues = 1;
            pass.mClearColorFlag = first ? 1 : 0;
            std::fill(pass.mClearColor, pass.mClearColor + 4, 1.0f);
        } else {
            // Without a separate depth buffer the shadow map is itself the depth target, and the
            // colour target is given as -1.
            pass.mTargets.Init(-1);
            pass.mTargets.SetDepth(setup.mTarget, 0, setup.mSlice);
        }
        if (view->AddPass(pass, targets) == nullptr)
            break;
        // A view is counted only once its pass exists, so the entries in pOutViews have no gaps
        // and entry i belongs to camera i.
        pOutViews[made++] = view;
    }
    return made;
}
