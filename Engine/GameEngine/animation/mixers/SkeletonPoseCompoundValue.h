#pragma once
// SkeletonPoseCompoundValue: single-joint Transform values (each named after its joint) held
// as one skeleton-pose value. Evaluated into a pose record, it evaluates each joint value and
// writes the result into that joint's slot, so an animation that keeps one track per joint
// reaches the skeleton-pose mixer as one entry. Only homogeneous values (eHomogeneousPose)
// are taken; absolute and additive joint values are kept apart.
//
// Ownership: a held value carrying eOwnedByHolder is destroyed with the compound; others are
// only referenced. A copy holds clones of the owned values (values that cannot clone
// themselves are left out of the copy) and references the rest.
#include <cstdint>

#include "animation/SkeletonPose.h"
#include "animation/values/interface/AnimationValueInterfaceBase.h"
#include "containers/DCArray.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class Skeleton;

class SkeletonPoseCompoundValue : public AnimationValueInterfaceBase {
public:
    struct Entry {
        AnimationValueInterfaceBase* mpValue = nullptr;
        float mContribution = 0.0f;
        int32_t mBoneIndex = -1;  // -1: unresolved, or no joint of that name
    };

    SkeletonPoseCompoundValue() = default;
    SkeletonPoseCompoundValue(const SkeletonPoseCompoundValue& other);
    SkeletonPoseCompoundValue& operator=(const SkeletonPoseCompoundValue&) = delete;
    ~SkeletonPoseCompoundValue() override;

    AnimationValueInterfaceBase* Clone() const override { return new SkeletonPoseCompoundValue(*this); }
    MetaClassDescription* GetValueDescription() const override;
    MetaClassDescription* GetDescription() const override;
    // The names of the held values (homogeneous joint values add none).
    void CollectValueNames(Set<Symbol>& names) override;
    // Writes every held joint whose slot weight is above 0.00001 into the pose record at `pOut`
    // (a ComputedValue<SkeletonPose> naming its skeleton); under a mirrored controller each
    // goes to its mirror joint with rotation y, z and translation x negated.
    void ComputeValue(void* pOut, PlaybackController* controller, float time, const float* weights) override;

    // Takes `value` (a homogeneous joint value) at `contribution`. Ignored: a null or
    // non-homogeneous value, a contribution of 0.00001 or less, a name already held, and any
    // value while the compound holds values without being homogeneous (with a console message).
    // Answers whether it was taken; an ignored value stays the caller's.
    bool AddValue(AnimationValueInterfaceBase* value, float contribution);
    using AnimationValueInterfaceBase::AddValue;
    // Finds each held value's joint in `skeleton` (its mirror joint when `mirrored`) unless that
    // was already done for this skeleton object and mirroring.
    void ResolveBones(const Skeleton& skeleton, bool mirrored);

    DCArray<Entry> mAbsoluteEntries;
    DCArray<Entry> mAdditiveEntries;
    int32_t mSkeletonSerial = 0;  // 0: not resolved
    bool mbMirrored = false;

private:
    void ComputeEntries(DCArray<Entry>& entries, SkeletonPoseBuffer& out, PlaybackController* controller, float time,
                        const float* weights, bool additive, float& sum);
};

KV_META_CLASS_NAME(SkeletonPoseCompoundValue)
KV_META_STRUCT_NAME(SkeletonPoseCompoundValue::Entry)
KV_META_DECLARE_TYPE(SkeletonPoseCompoundValue)
// An entry is described by its lifecycle alone (a default entry is {null, 0, -1}); its array
// type is the engine's DCArray description. Both are described with the compound's.
KV_META_DECLARE_TYPE(SkeletonPoseCompoundValue::Entry)
