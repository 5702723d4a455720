/*
 * Gathers single-joint values into two lists and evaluates them into one pose record. AddValue
 * screens each candidate and files it as absolute or additive; ComputeValue then has ResolveBones
 * turn joint names into slot indices and runs ComputeEntries over the absolute list first, the
 * additive list second. Both passes share one running sum of contributions, from which the pose's
 * coverage is decided. The slot indices are cached in the entries and stay valid for one skeleton
 * serial and mirroring state, so whatever changes the lists has to reset the serial.
 */
#include "animation/mixers/SkeletonPoseCompoundValue.h"

#include <algorithm>

#include "animation/Skeleton.h"
#include "animation/mixers/AnimationMixerBase.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "containers/ComputedValue.h"
#include "core/console/ConsoleBase.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "script/runtime/PlaybackController.h"

namespace {

// Serves both as the least contribution AddValue takes and as the least slot weight worth
// evaluating. Both tests are written as !(x > limit), so a NaN is turned away as well.
constexpr float kCompoundMinWeight = 0.00001f;

// With sign -1 this reflects the transform across the plane x = 0: translation (2, 3, 4) becomes
// (-2, 3, 4), while rotation x and w keep their signs.
void CompoundMirror(Transform& transform, float sign) {
    transform.mRot.y *= sign;
    transform.mRot.z *= sign;
    transform.mTrans.x *= sign;
}

bool CompoundHolds(const DCArray<SkeletonPoseCompoundValue::Entry>& entries, const Symbol& name) {
    for (int32_t i = 0; i < entries.GetSize(); ++i)
        if (entries[i].mpValue->mName == name)
            return true;
    return false;
}

// Entries are appended, so the target should start empty. Each clone belongs to the new holder;
// sharing the pointer of an owned value instead would have both compounds release it.
void CompoundCopyEntries(const DCArray<SkeletonPoseCompoundValue::Entry>& from,
                         DCArray<SkeletonPoseCompoundValue::Entry>& to) {
    for (int32_t i = 0; i < from.GetSize(); ++i) {
        SkeletonPoseCompoundValue::Entry entry = from[i];
        if ((entry.mpValue->mFlags & eOwnedByHolder) != 0) {
            entry.mpValue = entry.mpValue->Clone();
            if (entry.mpValue == nullptr)
                continue;
        }
        to.AddElement(entry);
    }
}

// Entries are cleared after the release so that no pointer to a destroyed value stays in the list.
void CompoundRelease(DCArray<SkeletonPoseCompoundValue::Entry>& entries) {
    for (int32_t i = 0; i < entries.GetSize(); ++i)
        ReleaseOwnedValue(entries[i].mpValue);
    entries.ClearElements();
}

}  // namespace

// The copied entries still carry the source's bone indices; a serial of 0 makes the copy look them
// up again.
SkeletonPoseCompoundValue::SkeletonPoseCompoundValue(const SkeletonPoseCompoundValue& other)
    : AnimationValueInterfaceBase(other), mSkeletonSerial(0), mbMirrored(other.mbMirrored) {
    CompoundCopyEntries(other.mAbsoluteEntries, mAbsoluteEntries);
    CompoundCopyEntries(other.mAdditiveEntries, mAdditiveEntries);
}

SkeletonPoseCompoundValue::~SkeletonPoseCompoundValue() {
    CompoundRelease(mAbsoluteEntries);
    CompoundRelease(mAdditiveEntries);
}

MetaClassDescription* SkeletonPoseCompoundValue::GetValueDescription() const {
    return GetTypeDescription<SkeletonPose>();
}

MetaClassDescription* SkeletonPoseCompoundValue::GetDescription() const {
    return GetTypeDescription<SkeletonPoseCompoundValue>();
}

void SkeletonPoseCompoundValue::CollectValueNames(Set<Symbol>& names) {
    for (int32_t i = 0; i < mAbsoluteEntries.GetSize(); ++i)
        mAbsoluteEntries[i].mpValue->CollectValueNames(names);
    for (int32_t i = 0; i < mAdditiveEntries.GetSize(); ++i)
        mAdditiveEntries[i].mpValue->CollectValueNames(names);
}

bool SkeletonPoseCompoundValue::AddValue(AnimationValueInterfaceBase* value, float contribution) {
    if (value == nullptr || (value->mFlags & eHomogeneousPose) == 0)
        return false;
    if (mAbsoluteEntries.GetSize() == 0 && mAdditiveEntries.GetSize() == 0) {
        mFlags |= eHomogeneousPose;
    } else if ((mFlags & eHomogeneousPose) == 0) {
        ConsolePrintf("Animation %s: Attempt to mix homogenous and non homogenous data in skeleton for bone %s\n", "",
                      value->mName.AsString().c_str());
        return false;
    }
    if (!(contribution > kCompoundMinWeight))
        return false;
    // Names are unique across both lists, so a joint cannot have an absolute and an additive value
    // in the same compound.
    if (CompoundHolds(mAbsoluteEntries, value->mName) || CompoundHolds(mAdditiveEntries, value->mName))
        return false;
    // The refresh comes before the additive test below, so the list is chosen by the flags as they
    // stand afterwards.
    if ((value->mFlags & eNeedsRefresh) != 0)
        value->Refresh();
    const Entry entry{value, contribution, -1};
    if ((value->mFlags & eAdditive) != 0) {
        mAdditiveEntries.AddElement(entry);
        // One additive value is enough to mark the whole compound additive, even if the absolute
        // list has entries.
        mFlags |= eAdditive;
    } else {
        mAbsoluteEntries.AddElement(entry);
    }
    // The new entry has bone index -1 and would be skipped in evaluation if the cached serial
    // still matched.
    mSkeletonSerial = 0;
    return true;
}

void SkeletonPoseCompoundValue::ResolveBones(const Skeleton& skeleton, bool mirrored) {
    if (skeleton.GetSerialNumber() == mSkeletonSerial && mirrored == mbMirrored)
        return;
    const int32_t count = skeleton.mEntries.GetSize();
    for (DCArray<Entry>* entries : {&mAbsoluteEntries, &mAdditiveEntries}) {
        for (int32_t i = 0; i < entries->GetSize(); ++i) {
            // When mirrored, the value named after joint 5 whose mirror index is 9 gets index 9,
            // so its result lands in slot 9.
            int32_t bone = skeleton.FindEntryIndex((*entries)[i].mpValue->mName);
            if (mirrored && bone >= 0)
                bone = skeleton.mEntries[bone].mMirrorBoneIndex;
            // Mirror indices come from data: one outside the skeleton names no joint.
            (*entries)[i].mBoneIndex = bone >= 0 && bone < count ? bone : -1;
        }
    }
    mSkeletonSerial = skeleton.GetSerialNumber();
    mbMirrored = mirrored;
}

void SkeletonPoseCompoundValue::ComputeEntries(DCArray<Entry>& entries, SkeletonPoseBuffer& out,
                                               PlaybackController* controller, float time, const float* weights,
                                               bool additive, float& sum) {
    const float sign = mbMirrored ? -1.0f : 1.0f;
    const int32_t slots = out.mBoneSlotCount;
    const int32_t count = entries.GetSize();
    for (int32_t i = 0; i < count; ++i) {
        const Entry& entry = entries[i];
        // Indices were checked against the skeleton's joint count; this checks them against the
        // slots the record really has.
        if (entry.mBoneIndex < 0 || entry.mBoneIndex >= slots)
            continue;
        const float slotWeight = JointWeight(weights, entry.mBoneIndex);
        if (!(slotWeight > kCompoundMinWeight))
            continue;
        ComputedValue<Transform> sample;
        // The held value covers one joint, so it is handed the address of this single weight, not
        // the pose's array: slot weight 0.5 and contribution 0.8 give it 0.4.
        const float weight = slotWeight * entry.mContribution;
        entry.mpValue->ComputeValue(&sample, controller, time, &weight);
        if (mbMirrored)  // a product with 1 changes no value: only mirrored poses need it
            CompoundMirror(additive ? sample.mAdditiveValue : sample.mValue, sign);
        // A pose slot keeps one contribution for the whole joint, so the larger of the sample's
        // two stands for both.
        const float contribution = std::max(sample.mContribution, sample.mRotationContribution);
        out.SetBone(entry.mBoneIndex, sample.mValue);
        if (additive && out.mAdditiveValue.mpData != nullptr)
            SkeletonPose::SetBoneTransform(out.mAdditiveValue.mpData, entry.mBoneIndex, sample.mAdditiveValue);
        out.mpBoneContributions[entry.mBoneIndex] = contribution;
        sum += contribution;
    }
}

void SkeletonPoseCompoundValue::ComputeValue(void* pOut, PlaybackController* controller, float time,
                                             const float* weights) {
    auto& out = *static_cast<SkeletonPoseBuffer*>(pOut);
    if (out.mpSkeleton == nullptr || out.mValue.mpData == nullptr || out.mpBoneContributions == nullptr)
        return;
    const bool mirrored = controller != nullptr && controller->mFlags.Test(ePlaybackMirrored);
    ResolveBones(*out.mpSkeleton, mirrored);
    float sum = 0.0f;
    ComputeEntries(mAbsoluteEntries, out, controller, time, weights, false, sum);
    ComputeEntries(mAdditiveEntries, out, controller, time, weights, true, sum);
    // The sum is compared with the slot count: with 50 slots, 50 joints at 1 give full coverage
    // and 30 joints at 1 give partial. With a sum of about 0 the record keeps the coverage it came
    // with.
    if (sum >= static_cast<float>(out.mBoneSlotCount) - 0.000001f)
        out.mCoverage = ePoseCoverage_Full;
    else if (sum > 0.000001f)
        out.mCoverage = ePoseCoverage_Partial;
}

MetaClassDescription* MetaTypeDescriptor<SkeletonPoseCompoundValue::Entry>::Get() {
    using E = SkeletonPoseCompoundValue::Entry;
    return MetaBuildDescription<E>([](MetaClassDescription* desc) { desc->mpLifecycle = &MetaStandardLifecycle<E>::kTable; });
}

MetaClassDescription* MetaTypeDescriptor<SkeletonPoseCompoundValue>::Get() {
    using T = SkeletonPoseCompoundValue;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        // Only the base class is registered as a member below; the entry and array types are
        // described here because no member record asks for them.
        GetTypeDescription<T::Entry>();
        GetTypeDescription<DCArray<T::Entry>>();
        static MetaMemberRecord sMembers[1];
        desc->mpLifecycle = &MetaResolvingLifecycle<T, &ResolveAnimationValue>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], "Baseclass_AnimationValueInterfaceBase", MetaBaseClassOffset<T, AnimationValueInterfaceBase>(),
                    GetTypeDescription<AnimationValueInterfaceBase>(), kMetaMember_BaseClass);
    });
}
