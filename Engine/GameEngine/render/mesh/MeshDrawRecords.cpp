/*
 * Supplies the arithmetic behind a mesh's per-frame draw: camera-facing matrices, one-group
 * parameter sets, level and camera choice, the motion-blur hold and 64-bit sort keys. The
 * functions keep no state of their own; the hold counter and the camera chosen so far live with
 * the caller and come in by pointer. For a level of detail, TakeCameraView picks the view behind a
 * MeshLODProjection, ProjectedSize turns a radius into pixels, and ChooseLOD turns pixels into a
 * level. Flattened sets are built on the caller's heap, and the result is null when it refuses.
 */
#include "render/mesh/MeshDrawRecords.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "core/math/transforms/Matrix4.h"
#include "core/math/transforms/Transform.h"
#include "core/memory/LinearHeap.h"
#include "render/effects/K3EffectParameterGroup.h"

#include "render/core/RenderFrame.h"
#include "render/material/MaterialSystemTables.h"
#include "render/mesh/data/K3MeshRecords.h"

GFXFrameResourceList* MeshFrameLists(const MeshDrawContext& context) {
    return context.mpFrame != nullptr ? context.mpFrame->GetParameterLists() : nullptr;
}

namespace meshdraw {

namespace {

constexpr float kSortDepthRange = 200.0f;

float ClampSortDepth(float depth) {
    if (!(depth > 0.0f))
        return 0.0f;  // NaN and negative depths sort as 0
    return std::min(depth, kSortDepthRange);
}

// Shifts a signed layer into 16 unsigned bits so that negative layers compare below positive ones:
// -32768 gives 0, 0 gives 32768 and 32767 gives 65535. Clamping keeps a larger value from spilling
// into the class bits above.
uint64_t LayerValue(int32_t value) { return uint64_t(std::clamp(value, -32768, 32767) + 32768); }

// Returns an empty set, not a copy; the caller fills it. The memory belongs to the heap, so it
// must not be deleted.
K3EffectParameters* FlatHeapCopy(LinearHeap& heap) {
    void* block = heap.Alloc(int32_t(sizeof(K3EffectParameters)), uint32_t(alignof(K3EffectParameters)));
    return block != nullptr ? new (block) K3EffectParameters() : nullptr;
}

}  // namespace

Matrix4 CameraFacingRotation(const Matrix4& cameraWorld, int32_t facingType, const Quaternion& rotation) {
    Matrix4 facing;
    if (facingType == 1)
        facing.SetBillboardUpright(cameraWorld);
    else if (facingType == 2)
        facing.SetBillboardAxis(cameraWorld, rotation);
    else
        facing.SetBillboardFacing(cameraWorld);
    facing.m[3][0] = facing.m[3][1] = facing.m[3][2] = 0.0f;  // the rotation only
    return facing;
}

Matrix4 CameraFacingWorld(const Matrix4& cameraWorld, int32_t facingType, const Transform& world, const Vector3& scale) {
    Matrix4 placed;
    placed.SetScaleTranslation(scale, world.mTrans);
    // The left factor applies first: the vertex is turned towards the camera, then scaled along
    // the fixed axes, then moved.
    return CameraFacingRotation(cameraWorld, facingType, world.mRot) * placed;
}

Matrix4 FacingPaletteTransform(const Matrix4& cameraWorld, const K3MeshLocalTransformEntry& entry,
                               const Transform& world, const Vector3& scale) {
    Matrix4 own;
    own.SetRotationTranslation(entry.mTransform.mRot, entry.mTransform.mTrans);
    const int32_t type = entry.mCameraFacingType;
    // Palette types run one higher than the facingType of CameraFacingRotation, hence the type - 1
    // below; 0 here means no facing.
    if (type < 1 || type > 3)
        return own;
    // A vertex v of the transform lands at v S F + p S W in the world (F the facing rotation,
    // p the transform's position); the object block applies S W after this matrix, so the
    // matrix is S F R^-1 S^-1 at p, R the object's rotation.
    const Matrix4 facing = CameraFacingRotation(cameraWorld, type - 1, world.mRot);
    Matrix4 unturn;
    unturn.SetRotationTranslation(world.mRot.Conjugate(), Vector3(0.0f, 0.0f, 0.0f));
    Matrix4 scaled, unscaled;
    scaled.SetScale(scale.x, scale.y, scale.z);
    // A zero scale has no inverse; 0 keeps infinities out of the matrix, and the object block
    // flattens that axis anyway.
    const auto inverse = [](float s) { return s != 0.0f ? 1.0f / s : 0.0f; };
    // The position goes in with the last factor, after the inverse scale, so it is left for the
    // object block alone to scale and turn.
    unscaled.SetScaleTranslation(Vector3(inverse(scale.x), inverse(scale.y), inverse(scale.z)), entry.mTransform.mTrans);
    return scaled * facing * unturn * unscaled;
}

// The set as one group: every id takes the entry of the newest group that lists it. The
// bind cache stops walking a set at the first group that gives a program nothing it still
// needs, so a draw whose layers are not all read by every program (lightmaps, lights,
// material inputs) keeps its bindings in one group. Null when the heap refuses.
K3EffectParameters* FlattenParameters(LinearHeap& heap, const K3EffectParameters& set) {
    return FlattenParameters(heap, set, nullptr);
}

// Works in two passes: the first records which group and index own an id, the second copies the
// owners' entries into a single new group sized from the mask.
K3EffectParameters* FlattenParameters(LinearHeap& heap, const K3EffectParameters& set,
                                      const K3EffectParameterEntry* newest) {
    // An id's bit in the mask says that it has its owner: only those slots are written and read.
    // A null owner is `newest`.
    const K3EffectParameterGroup* owner[kK3EffectParameterCount];
    int32_t index[kK3EffectParameterCount];
    // Four words cover ids 0 to 127, so kK3EffectParameterCount must not exceed 128.
    uint32_t mask[4] = {};
    // Claiming the bit before the walk is what makes this entry win over every group of the set.
    if (newest != nullptr && newest->mId < kK3EffectParameterCount && newest->mKind != eK3Parameter_None) {
        owner[newest->mId] = nullptr;
        index[newest->mId] = 0;
        mask[newest->mId >> 5] |= 1u << (newest->mId & 31);
    }
    // The first group to list an id keeps it, so the walk relies on the chain running from newest
    // to oldest.
    for (const K3EffectParameters* node = &set; node != nullptr && node->mpHead != nullptr; node = node->mpNext) {
        const K3EffectParameterGroup* group = node->mpHead;
        for (int32_t i = 0; i < group->mEntryCount; ++i) {
            const int32_t id = group->GetParameterId(i);
            // Id 37 is tested as bit 5 of word 1. An entry of kind none does not claim its id, so
            // an older group can still supply it.
            if (id >= kK3EffectParameterCount || ((mask[id >> 5] >> (id & 31)) & 1u) != 0 ||
                group->GetKind(i) == eK3Parameter_None)
                continue;
            owner[id] = group;
            index[id] = i;
            mask[id >> 5] |= 1u << (id & 31);
        }
    }
    auto* flat = FlatHeapCopy(heap);
    K3EffectParameterGroup* group = flat != nullptr ? flat->AddGroupFromMask(heap, mask) : nullptr;
    if (group == nullptr)
        return nullptr;
    for (int32_t word = 0; word < 4; ++word) {
        // Clearing the lowest set bit on each turn visits just the owned ids: bits 1010 in binary
        // give 1, then 3.
        for (uint32_t bits = mask[word]; bits != 0; bits &= bits - 1) {
            const int32_t id = word * 32 + std::countr_zero(bits);  // below the count: only such ids were set
            const K3EffectParameterEntry entry = owner[id] != nullptr ? owner[id]->GetEntry(index[id]) : *newest;
            switch (entry.mKind) {
            case eK3Parameter_Buffer: group->SetBuffer(id, entry.mpObject, entry.mValue); break;
            case eK3Parameter_Data: group->SetData(id, entry.mpObject, entry.mValue); break;
            case eK3Parameter_Unordered: group->SetResource(id, entry.mpObject); break;
            case eK3Parameter_Texture: group->SetTexture(id, entry.mpObject, entry.mSampler); break;
            case eK3Parameter_RenderTarget:
            case eK3Parameter_RenderTargetFlip:
                group->SetRenderTarget(id, entry.mValue, entry.mKind == eK3Parameter_RenderTargetFlip, entry.mSampler);
                break;
            default: break;
            }
        }
    }
    return flat;
}


// With radius 1, depth 2, a half-angle tangent of 1 and a height of 720, x is 0.5, the angle 30
// degrees and the size about 416 pixels. An all-zero projection gives 0.
float ProjectedSize(float radius, const MeshLODProjection& projection) {
    const float x = radius * projection.mInvDepth;
    if (x >= 0.999f)
        return projection.mViewHeight;
    const float angle = std::asin(std::max(x, 0.0f));
    return std::tan(angle) * projection.mInvTanHalfAngle * projection.mViewHeight;
}

int32_t ChooseLOD(const float* pixelSizes, int32_t count, float size, int32_t bias) {
    if (count <= 0)
        return 0;
    // The last level stands unless a successor's size falls below `size`. With sizes 800, 400, 100
    // and a size of 250, level 1 is chosen because 100 is below 250; a bias of 5 then clamps to 2.
    // A size of 0 keeps the last level when the pixel sizes are not negative.
    int32_t lod = count - 1;
    for (int32_t i = 0; i + 1 < count; ++i)
        if (pixelSizes[i + 1] < size) {
            lod = i;
            break;
        }
    return std::clamp(lod + bias, 0, count - 1);
}

bool TakeCameraView(int32_t kind, float depth, float* pChosenDepth, bool* pChosenMain) {
    const bool main = kind == 0;
    // Depth no longer counts once a main view is held, so of several main views the last one wins.
    // Before that, equal depths keep the earlier view.
    const bool take = *pChosenMain ? main : (main || depth < *pChosenDepth);
    if (take) {
        *pChosenDepth = depth;
        *pChosenMain = main;
    }
    return take;
}

// A cut sets the counter and the same call already uses one up: with holdFrames 3, the cut's draw
// and the next two answer false and the fourth true. The caller has to record the new camera
// itself, or the hold restarts on each call. The early return leaves the counter untouched.
bool AllowMotionBlur(bool viewAllows, bool objectAllows, const MotionBlurCamera& camera, const void* lastCamera,
                     int32_t* pHoldFrames, int32_t holdFrames) {
    if (!viewAllows || !objectAllows || !camera.mbEnabled)
        return false;
    if (camera.mpIdentity != lastCamera)
        *pHoldFrames = holdFrames;
    if (camera.mbCheckDistance && camera.mMovedDistance > camera.mDistanceThreshold)
        *pHoldFrames = holdFrames;
    if (camera.mbCheckAngle) {
        const float degrees = std::min(std::fabs(camera.mAngleThresholdDegrees), 180.0f);
        if (!(std::fabs(camera.mForwardDot) >= degrees * 3.1415927f / 180.0f))
            *pHoldFrames = holdFrames;
    }
    if (*pHoldFrames > 0) {
        --*pHoldFrames;
        return false;
    }
    return true;
}

uint64_t SortKeyBlended(int32_t sortClass, int32_t value, int32_t order, float depth) {
    const float d = ClampSortDepth(depth);
    // In the finished key the class starts at bit 62, the layer at 46, the depth at 36 and the
    // order at 26. Depth is inverted so that farther draws get smaller keys: 0 gives 1023, 50
    // gives 767 and 200 or more gives 0.
    const uint64_t head = (LayerValue(value) | uint64_t(sortClass & 0xF) << 16) << 10 |
                          uint64_t(int32_t((1.0f - d / kSortDepthRange) * 1023.0f));
    return (head << 10 | uint64_t(std::clamp(order, 0, 1023))) << 26;
}

uint64_t SortKeyDepth(float depth) {
    // Uses the same bits as the blended key's depth but is not inverted, so nearer draws get
    // smaller keys; 100 gives 511.
    return uint64_t(int32_t(ClampSortDepth(depth) / kSortDepthRange * 1023.0f)) << 36;
}

uint64_t SortKeyOpaque(int32_t sortClass, int32_t value, float distance, uint64_t program) {
    const uint64_t d = uint64_t(int32_t(ClampSortDepth(distance) / kSortDepthRange * 4095.0f));
    // Class at bit 62, layer at 46, 12 bits of depth at 34, and bits 8 to 25 of the program at the
    // bottom. The program therefore only orders draws whose class, layer and depth step are equal.
    return uint64_t(sortClass & 0x3) << 62 | LayerValue(value) << 46 | d << 34 | ((program >> 8) & 0x3FFFF);
}

uint64_t SortKeyPreZ(bool flag, int32_t value, bool maskWrite, float depth, uint64_t program) {
    // Dropping the low two bits groups depth steps in fours, so 1023 becomes 1020 and draws at
    // nearly the same depth fall into program order.
    const uint64_t d = uint64_t(int32_t(ClampSortDepth(depth) / kSortDepthRange * 4095.0f)) & ~uint64_t(3);
    uint64_t key = ((LayerValue(value) * 4096u | d) << 34) & ~(uint64_t(3) << 62);
    key |= (program >> 8) & 0x3FFFF;
    if (flag)
        key |= uint64_t(1) << 63;
    // Bit 62 ranks above layer and depth, so under the same flag the mask-writing draws get the
    // smaller keys.
    if (!maskWrite)
        key |= uint64_t(1) << 62;
    return key;
}

int32_t SortClassOfBlendMode(int32_t blendMode) {
    switch (blendMode) {
    case 1: case 5: case 6: case 7: case 8: case 9:
        return 2;
    case 2: case 3: case 4: case 10: case 11: case 12: case 13: case 14:
        return 1;
    default:
        return 0;
    }
}

uint32_t PassClassFlags(int32_t blendMode) {
    const int32_t blendClass = MaterialSystemTables::GetBlendModeClass(blendMode);
    return blendClass == 2 || blendClass == 3 ? 0x8000u : 0x4000u;
}

}  // namespace meshdraw
