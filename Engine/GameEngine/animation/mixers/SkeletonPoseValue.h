#pragma once
// SkeletonPoseValue: a keyed pose of several joints at once. It lists its bones by joint name
// and holds keys of one Transform and one tangent mode per bone. Evaluated into a pose record
// (ComputedValue<SkeletonPose>) of one Skeleton, it writes each bone to the joint of the same
// name, or, under a mirrored controller, to that joint's mirror joint with the transform
// reflected in the plane x = 0.
//
// The bone-to-joint map is built once per (value, controller) and kept on the controller as
// object data (SkeletonPoseValueContext, keyed by the value's address); it is rebuilt when the
// skeleton, the mirroring or the value's bone count changes. A plain pose writes the
// transforms and the per-joint weights; an additive one writes weighted offsets.
//
// Stored form, in member order: mName, mFlags, mBones (mName, mFlags each), mSamples (mTime,
// mRecipTimeToNextSample, mValues, mTangents each). A value read must hold one transform and
// one tangent mode per bone in every key; its reciprocal times are used as stored.
#include <cstdint>

#include "animation/SkeletonPose.h"
#include "animation/values/interface/AnimationValueInterfaceBase.h"
#include "containers/DCArray.h"
#include "core/text/Symbol.h"
#include "core/math/transforms/Transform.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class Skeleton;

// The bone map of one value under one controller.
struct SkeletonPoseValueContext {
    SkeletonPoseValueContext() = default;
    ~SkeletonPoseValueContext() { delete[] mpBoneMap; }
    SkeletonPoseValueContext(const SkeletonPoseValueContext&) = delete;
    SkeletonPoseValueContext& operator=(const SkeletonPoseValueContext&) = delete;

    int32_t mSkeletonSerial = 0;
    bool mbMirrored = false;
    int32_t mBoneCount = 0;       // slots of mpBoneMap
    int32_t* mpBoneMap = nullptr; // per bone: the joint written, or -1
};

class SkeletonPoseValue : public AnimationValueInterfaceBase {
public:
    struct BoneEntry {
        Symbol mName;
        uint32_t mFlags = 0;  // kBoneHidden: not reported by CollectValueNames
    };
    struct Sample {
        float mTime = 0.0f;
        float mRecipTimeToNextSample = 0.0f;  // set with the time by whoever fills the key
        DCArray<Transform> mValues;
        DCArray<int> mTangents;
    };
    static constexpr uint32_t kBoneHidden = 0x200;

    SkeletonPoseValue() = default;
    SkeletonPoseValue(const SkeletonPoseValue& other) = default;

    MetaClassDescription* GetValueDescription() const override;
    MetaClassDescription* GetDescription() const override;
    // Inserts the name of every bone not flagged kBoneHidden.
    void CollectValueNames(Set<Symbol>& names) override;
    // Writes the pose at `time` into the ComputedValue<SkeletonPose> at `pOut` (which names its
    // skeleton); `weights` holds one weight per joint slot. Nothing without keys or skeleton.
    void ComputeValue(void* pOut, PlaybackController* controller, float time, const float* weights) override;

    // Maps each bone to its joint of `skeleton` (the mirror joint when `mirrored`).
    void BuildBoneMap(SkeletonPoseValueContext& context, const Skeleton& skeleton, bool mirrored) const;
    // Writes `transforms` (one per bone, in bone order) through the map into `out`.
    void ApplyPose(const SkeletonPoseValueContext& context, ComputedValue<SkeletonPose>& out, const Transform* transforms,
                   const float* weights, bool mirrored);
    // Whether every key holds one transform and one tangent mode per bone; reports the first
    // key that does not.
    bool KeysMatchBones() const;
    // Sets each key's reciprocal time from the key times, for keys made in code (the tools);
    // a value read uses the reciprocals it was stored with.
    void SetRecipTimes();

    DCArray<BoneEntry> mBones;
    DCArray<Sample> mSamples;

private:
    // The transform of bone `bone` between keys hi - 1 and hi at fraction f when they are not
    // knots on both sides (those blend four at a time): stepped or a spline.
    Transform InterpolateBone(int32_t bone, int32_t hi, float f) const;
    // Normalises, mirrors and writes the mapped bones four at a time, each group's rows made
    // by group(first bone, bones in the group (1 to 4), rows), for a plain or additive pose;
    // whole groups may instead come from wide(first bone, bones left in the batch, mirroring
    // sign, rows of groups), normalised and mirrored already: it answers how many it made.
    template <class Wide, class Group>
    void WriteGroups(const SkeletonPoseValueContext& context, ComputedValue<SkeletonPose>& out, const float* weights,
                     bool mirrored, Wide&& wide, Group&& group);
};

KV_META_CLASS_NAME(SkeletonPoseValue)
KV_META_STRUCT_NAME(SkeletonPoseValueContext)
KV_META_STRUCT_NAME(SkeletonPoseValue::BoneEntry)
KV_META_STRUCT_NAME(SkeletonPoseValue::Sample)
KV_META_DECLARE_TYPE(SkeletonPoseValue)
KV_META_DECLARE_TYPE(SkeletonPoseValue::BoneEntry)
KV_META_DECLARE_TYPE(SkeletonPoseValue::Sample)
// No members and no operations: the controller's object data deletes a context through it.
KV_META_DECLARE_TYPE(SkeletonPoseValueContext)
