#include "animation/mixers/SkeletonPoseValue.h"

#include <emmintrin.h>

#include <cmath>
#include <cstddef>
#include <memory>

#include "animation/Skeleton.h"
#include "animation/mixers/AnimationMixerBase.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "containers/KeyframedSamples.h"
#include "containers/Set.h"
#include "core/console/ErrorMacros.h"
#include "core/threads/ThreadScratch.h"
#include "core/math/TransformSpline.h"
#include "meta/ContainerDescriptions.h"
#include "meta/CoreValueTypes.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaOperation.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"

namespace {

constexpr float kMinKeySpacing = 0.0001f;

Transform Reflected(const Transform& from, const Transform& away) {
    Transform out;
    QuatSlerp(away.mRot, from.mRot, 2.0f, out.mRot);
    out.mTrans = away.mTrans + (from.mTrans - away.mTrans) * 2.0f;
    return out;
}

// Quaternion::Normalize with its four divisions by the length as one vector division, which
// gives the same quotients.
static_assert(sizeof(Quaternion) == 4 * sizeof(float) && offsetof(Quaternion, w) == 3 * sizeof(float),
              "a rotation is four packed floats");
inline void NormalizeRotation(Quaternion& q) {
    const float lengthSquared = q.LengthSquared();
    if (!(lengthSquared >= kNormalizeMinLengthSquared)) {
        q = Quaternion::kIdentity;
        return;
    }
    const float length = std::sqrt(lengthSquared);
    _mm_storeu_ps(&q.x, _mm_div_ps(_mm_loadu_ps(&q.x), _mm_set1_ps(length)));
}

// Per-bone transforms in scratch when it has room, else on the heap.
class BoneTransforms {
public:
    BoneTransforms(const ScratchMark& mark, int32_t count) {
        mpTransforms = static_cast<Transform*>(FrameScratch::Alloc(mark, sizeof(Transform) * uint64_t(count), alignof(Transform)));
        if (mpTransforms == nullptr) {
            mpHeap.reset(new Transform[count]);
            mpTransforms = mpHeap.get();
        }
    }
    Transform* Get() { return mpTransforms; }

private:
    Transform* mpTransforms = nullptr;
    std::unique_ptr<Transform[]> mpHeap;
};

}  // namespace

MetaClassDescription* SkeletonPoseValue::GetValueDescription() const {
    return GetTypeDescription<SkeletonPose>();
}

MetaClassDescription* SkeletonPoseValue::GetDescription() const {
    return GetTypeDescription<SkeletonPoseValue>();
}

void SkeletonPoseValue::CollectValueNames(Set<Symbol>& names) {
    for (int32_t i = 0; i < mBones.GetSize(); ++i)
        if ((mBones[i].mFlags & kBoneHidden) == 0)
            names.insert(mBones[i].mName);
}

bool SkeletonPoseValue::PrepareLoadedKeys() {
    const int32_t bones = mBones.GetSize();
    const int32_t keys = mSamples.GetSize();
    for (int32_t k = 0; k < keys; ++k) {
        Sample& key = mSamples[k];
        KV_FAIL_COND_V_MSG(key.mValues.GetSize() != bones || key.mTangents.GetSize() != bones, false,
                           "Skeleton pose key %d has %d transforms and %d tangents for %d bones\n", k,
                           key.mValues.GetSize(), key.mTangents.GetSize(), bones);
        const float spacing = k + 1 < keys ? mSamples[k + 1].mTime - key.mTime : 0.0f;
        key.mRecipTimeToNextSample = k + 1 == keys ? 1.0f : (spacing > kMinKeySpacing ? 1.0f / spacing : 0.0f);
    }
    return true;
}

void SkeletonPoseValue::BuildBoneMap(SkeletonPoseValueContext& context, const Skeleton& skeleton, bool mirrored) const {
    const int32_t bones = mBones.GetSize();
    if (context.mBoneCount != bones) {
        delete[] context.mpBoneMap;
        context.mpBoneMap = new int32_t[static_cast<size_t>(bones)];
        context.mBoneCount = bones;
    }
    for (int32_t i = 0; i < bones; ++i) {
        int32_t joint = skeleton.FindEntryIndex(mBones[i].mName);
        if (mirrored && joint > -1)
            joint = skeleton.mEntries[joint].mMirrorBoneIndex;
        context.mpBoneMap[i] = joint < skeleton.mEntries.GetSize() ? joint : -1;
    }
    context.mSkeletonSerial = skeleton.GetSerialNumber();
    context.mbMirrored = mirrored;
}

Transform SkeletonPoseValue::InterpolateBone(int32_t bone, int32_t hi, float f) const {
    const Sample& prev = mSamples[hi - 1];
    const Sample& next = mSamples[hi];
    const Transform& a = prev.mValues[bone];
    const Transform& b = next.mValues[bone];
    const int pm = prev.mTangents[bone];
    const int nm = next.mTangents[bone];
    if (pm == eTangentKnot && nm == eTangentKnot) {
        Transform out;
        QuatSlerp(a.mRot, b.mRot, f, out.mRot);
        out.mTrans = a.mTrans + (b.mTrans - a.mTrans) * f;
        return out;
    }
    if (pm == eTangentStepped)
        return a;
    Transform c0, c3;
    if (pm == eTangentFlat)
        c0 = b;
    else if (pm == eTangentSmooth)
        c0 = hi >= 2 ? mSamples[hi - 2].mValues[bone] : a;
    else
        c0 = Reflected(a, b);
    if (nm == eTangentFlat)
        c3 = a;
    else if (nm == eTangentSmooth)
        c3 = hi + 1 < mSamples.GetSize() ? mSamples[hi + 1].mValues[bone] : b;
    else
        c3 = Reflected(b, a);
    return TransformSpline(c0, a, b, c3).Evaluate(f);
}

void SkeletonPoseValue::ComputeValue(void* pOut, PlaybackController* controller, float time, const float* weights) {
    auto& out = *static_cast<ComputedValue<SkeletonPose>*>(pOut);
    const int32_t keys = mSamples.GetSize();
    if (keys == 0 || out.mpSkeleton == nullptr)
        return;
    const bool mirrored = controller != nullptr && controller->mFlags.Test(ePlaybackMirrored);

    // The bone map: cached on the controller, rebuilt when what it was built for changed.
    SkeletonPoseValueContext* context = nullptr;
    std::unique_ptr<SkeletonPoseValueContext> local;
    const Symbol key(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)));
    if (controller != nullptr)
        context = controller->GetObjData<SkeletonPoseValueContext>(key);
    if (context == nullptr) {
        local = std::make_unique<SkeletonPoseValueContext>();
        BuildBoneMap(*local, *out.mpSkeleton, mirrored);
        context = local.get();
        if (controller != nullptr && controller->AddObjData(context, key) != nullptr)
            local.release();
    } else if (context->mbMirrored != mirrored || context->mSkeletonSerial != out.mpSkeleton->GetSerialNumber() ||
               context->mBoneCount != mBones.GetSize()) {
        BuildBoneMap(*context, *out.mpSkeleton, mirrored);
    }

    const Sample& first = mSamples[0];
    const Sample& last = mSamples[keys - 1];
    if (time < first.mTime || keys == 1) {
        ApplyPose(*context, out, first.mValues.GetData(), weights, mirrored);
        return;
    }
    if (time >= last.mTime) {
        ApplyPose(*context, out, last.mValues.GetData(), weights, mirrored);
        return;
    }
    int32_t lo = 0, hi = keys - 1;
    while (hi - lo > 1) {
        const int32_t mid = (lo + hi) / 2;
        (time >= mSamples[mid].mTime ? lo : hi) = mid;
    }
    const float f = (time - mSamples[lo].mTime) * mSamples[lo].mRecipTimeToNextSample;
    ScratchMark mark;
    BoneTransforms transforms(mark, mBones.GetSize());
    // Knots on both sides (the common case) blend here as InterpolateBone blends them.
    const Transform* from = mSamples[hi - 1].mValues.GetData();
    const Transform* to = mSamples[hi].mValues.GetData();
    const int* fromTangents = mSamples[hi - 1].mTangents.GetData();
    const int* toTangents = mSamples[hi].mTangents.GetData();
    Transform* blended = transforms.Get();
    for (int32_t i = 0; i < mBones.GetSize(); ++i) {
        if (fromTangents[i] == eTangentKnot && toTangents[i] == eTangentKnot) {
            QuatSlerp(from[i].mRot, to[i].mRot, f, blended[i].mRot);
            blended[i].mTrans = from[i].mTrans + (to[i].mTrans - from[i].mTrans) * f;
        } else {
            blended[i] = InterpolateBone(i, hi, f);
        }
    }
    ApplyPose(*context, out, transforms.Get(), weights, mirrored);
}

void SkeletonPoseValue::ApplyPose(const SkeletonPoseValueContext& context, ComputedValue<SkeletonPose>& out,
                                  const Transform* transforms, const float* weights, bool mirrored) {
    const float s = mirrored ? -1.0f : 1.0f;
    if ((mFlags & eNeedsRefresh) != 0)
        Refresh();
    const int32_t bones = std::min(context.mBoneCount, mBones.GetSize());
    // Each mapped bone's transform, normalised and mirrored, with its joint and weight.
    const auto forEachBone = [&](auto&& write) {
        for (int32_t i = 0; i < bones; ++i) {
            const int32_t j = context.mpBoneMap[i];
            if (j < 0 || j >= out.mBoneSlotCount)
                continue;
            Transform x = transforms[i];
            NormalizeRotation(x.mRot);
            x.mTrans.x *= s;
            x.mRot.y *= s;
            x.mRot.z *= s;
            write(j, x, JointWeight(weights, j));
        }
    };
    if ((mFlags & eAdditive) != 0) {
        if (out.mAdditiveValue.mpData == nullptr)
            return;
        // Scaled by the weight: the rotation from the identity, the translation directly.
        forEachBone([&](int32_t j, Transform& x, float c) {
            Quaternion::Slerp(x.mRot, Quaternion::kIdentity, x.mRot, c);
            x.mTrans = x.mTrans * c;
            SkeletonPose::SetBoneTransform(out.mAdditiveValue.mpData, j, x);
        });
        out.mCoverage = ePoseCoverage_None;
        return;
    }
    if (out.mValue.mpData == nullptr || out.mpBoneContributions == nullptr)
        return;
    float sum = 0.0f;
    forEachBone([&](int32_t j, const Transform& x, float c) {
        SkeletonPose::SetBoneTransform(out.mValue.mpData, j, x);
        out.mpBoneContributions[j] = c;
        sum += c;
    });
    if (sum >= static_cast<float>(out.mBoneSlotCount) - 0.000001f)
        out.mCoverage = ePoseCoverage_Full;
    else if (sum > 0.000001f)
        out.mCoverage = ePoseCoverage_Partial;
}

// ---- Type descriptions --------------------------------------------------------------------------

namespace {

// 74: the member pass; a value read must be consistent with its bone list.
int SerializeSkeletonPoseValue(void* pObj, MetaClassDescription* desc, MetaMemberRecord* member, void* pUserData) {
    const int result = MetaOperation_Serialize(pObj, desc, member, pUserData);
    if (result != eMetaOp_Succeed)
        return result;
    if (static_cast<MetaStream*>(pUserData)->IsReading() && !static_cast<SkeletonPoseValue*>(pObj)->PrepareLoadedKeys())
        return eMetaOp_Fail;
    return eMetaOp_Succeed;
}

void DescribeBoneEntry(MetaClassDescription* desc) {
    using Entry = SkeletonPoseValue::BoneEntry;
    static MetaMemberRecord sMembers[2];
    desc->mpLifecycle = &MetaStandardLifecycle<Entry>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mName", KV_META_OFFSET_OF(Entry, mName), GetTypeDescription<Symbol>());
    members.Add(sMembers[1], "mFlags", KV_META_OFFSET_OF(Entry, mFlags), GetTypeDescription<uint32_t>());
}

void DescribeSample(MetaClassDescription* desc) {
    using Sample = SkeletonPoseValue::Sample;
    static MetaMemberRecord sMembers[4];
    desc->mpLifecycle = &MetaStandardLifecycle<Sample>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mTime", KV_META_OFFSET_OF(Sample, mTime), GetTypeDescription<float>());
    members.Add(sMembers[1], "mRecipTimeToNextSample", KV_META_OFFSET_OF(Sample, mRecipTimeToNextSample),
                GetTypeDescription<float>());
    members.Add(sMembers[2], "mValues", KV_META_OFFSET_OF(Sample, mValues), GetTypeDescription<DCArray<Transform>>());
    members.Add(sMembers[3], "mTangents", KV_META_OFFSET_OF(Sample, mTangents), GetTypeDescription<DCArray<int>>());
}

void DescribeValue(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[3];
    static MetaOperationEntry sOperations[1];
    desc->mpLifecycle = &MetaResolvingLifecycle<SkeletonPoseValue, &ResolveAnimationValue>::kTable;
    MetaAddOperation(desc, sOperations[0], eMetaOperation_Serialize, &SerializeSkeletonPoseValue);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_AnimationValueInterfaceBase",
                MetaBaseClassOffset<SkeletonPoseValue, AnimationValueInterfaceBase>(),
                GetTypeDescription<AnimationValueInterfaceBase>(), kMetaMember_BaseClass);
    members.Add(sMembers[1], "mBones", KV_META_OFFSET_OF(SkeletonPoseValue, mBones),
                GetTypeDescription<DCArray<SkeletonPoseValue::BoneEntry>>());
    members.Add(sMembers[2], "mSamples", KV_META_OFFSET_OF(SkeletonPoseValue, mSamples),
                GetTypeDescription<DCArray<SkeletonPoseValue::Sample>>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<SkeletonPoseValue::BoneEntry>::Get() {
    return MetaBuildDescription<SkeletonPoseValue::BoneEntry>(&DescribeBoneEntry);
}
MetaClassDescription* MetaTypeDescriptor<SkeletonPoseValue::Sample>::Get() {
    return MetaBuildDescription<SkeletonPoseValue::Sample>(&DescribeSample);
}
MetaClassDescription* MetaTypeDescriptor<SkeletonPoseValue>::Get() {
    return MetaBuildDescription<SkeletonPoseValue>(&DescribeValue);
}
