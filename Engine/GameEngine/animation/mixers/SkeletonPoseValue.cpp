#include "animation/mixers/SkeletonPoseValue.h"

#include <emmintrin.h>

#include <algorithm>
#include <memory>

#include "animation/PoseBlendAvx.h"
#include "animation/PoseSlerpKernels.h"
#include "animation/Skeleton.h"
#include "animation/mixers/AnimationMixerBase.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "containers/KeyframedSamples.h"
#include "containers/Set.h"
#include "core/console/ErrorMacros.h"
#include "core/math/transforms/TransformSpline.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "meta/types/MetaLifecycles.h"

namespace {

constexpr float kMinKeySpacing = 0.0001f;

Transform Reflected(const Transform& from, const Transform& away) {
    Transform out;
    QuatSlerp(away.mRot, from.mRot, 2.0f, out.mRot);
    out.mTrans = away.mTrans + (from.mTrans - away.mTrans) * 2.0f;
    return out;
}

using Kernels = PoseSlerpKernels<Sse2Float4>;
using Rows = Sse2Float4::F[7];

// The most groups of four bones made at once (by one call of the wide blend, or ahead of
// their normalisation and writing).
constexpr int32_t kWideGroups = 8;

// What lanes past the last bone of a group blend and write nowhere.
const Transform kUnusedLane;

// Whether joints j, j + 1, j + 2 and j + 3 of the bone map start a group of the pose.
bool MapsToWholeGroup(const int32_t* map, int32_t slots) {
    const int32_t j = map[0];
    return j >= 0 && (j & 3) == 0 && j + 3 < slots && map[1] == j + 1 && map[2] == j + 2 && map[3] == j + 3;
}

// The rows of bones first..first + 3 of `transforms` (count of them real).
inline void LoadBones(const Transform* transforms, int32_t first, int32_t count, Rows rows) {
    const Transform* at = transforms + first;
    if (count == 4) {
        const Transform* lanes[4] = {at, at + 1, at + 2, at + 3};
        Kernels::Load(lanes, rows);
        return;
    }
    const Transform* lanes[4];
    for (int32_t k = 0; k < 4; ++k)
        lanes[k] = k < count ? at + k : &kUnusedLane;
    Kernels::Load(lanes, rows);
}

// Whether four bones' tangent modes are knots in both keys.
inline bool FourKnots(const int* fromTangents, const int* toTangents) {
    const __m128i knot = _mm_set1_epi32(eTangentKnot);
    const __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fromTangents));
    const __m128i to = _mm_loadu_si128(reinterpret_cast<const __m128i*>(toTangents));
    return _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi32(from, knot), _mm_cmpeq_epi32(to, knot))) == 0xFFFF;
}

// Whether the processor runs the eight-wide blend (PoseBlendAvx), asked once here: that unit
// is compiled for AVX and cannot ask itself.
bool WideBlendAvailable() {
    static const bool sAvailable = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return sAvailable;
}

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

bool SkeletonPoseValue::KeysMatchBones() const {
    const int32_t bones = mBones.GetSize();
    for (int32_t k = 0; k < mSamples.GetSize(); ++k) {
        const Sample& key = mSamples[k];
        KV_FAIL_COND_V_MSG(key.mValues.GetSize() != bones || key.mTangents.GetSize() != bones, false,
                           "Skeleton pose key %d has %d transforms and %d tangents for %d bones\n", k,
                           key.mValues.GetSize(), key.mTangents.GetSize(), bones);
    }
    return true;
}

void SkeletonPoseValue::SetRecipTimes() {
    const int32_t keys = mSamples.GetSize();
    for (int32_t k = 0; k < keys; ++k) {
        Sample& key = mSamples[k];
        const float spacing = k + 1 < keys ? mSamples[k + 1].mTime - key.mTime : 0.0f;
        key.mRecipTimeToNextSample = k + 1 == keys ? 1.0f : (spacing > kMinKeySpacing ? 1.0f / spacing : 0.0f);
    }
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
        // The object data names the context by its description: built with the first one.
        static_cast<void>(GetTypeDescription<SkeletonPoseValueContext>());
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
    const Sample& from = mSamples[hi - 1];
    const Sample& to = mSamples[hi];
    const int* fromTangents = from.mTangents.GetData();
    const int* toTangents = to.mTangents.GetData();
    const auto isKnot = [&](int32_t bone) {
        return fromTangents[bone] == eTangentKnot && toTangents[bone] == eTangentKnot;
    };
    const Sse2Float4::F t = Sse2Float4::Set1(f);
    const bool wideBlend = WideBlendAvailable();
    // Runs of eight bones that are knots in both keys, blended, normalised and mirrored at once.
    const auto eightKnots = [&](int32_t bone) {
        return FourKnots(fromTangents + bone, toTangents + bone) &&
               FourKnots(fromTangents + bone + 4, toTangents + bone + 4);
    };
    const auto wide = [&](int32_t firstBone, int32_t available, float sign, float* const* targets) {
        if (!wideBlend)
            return 0;
        int32_t sets = 0;
        while (8 * (sets + 1) <= available && eightKnots(firstBone + 8 * sets))
            ++sets;
        if (sets > 0) {
            PoseBlendAvx(from.mValues.GetData() + firstBone, to.mValues.GetData() + firstBone, sets, f, sign, targets);
            return 2 * sets;
        }
        // The batch's last bones, fewer than eight, all knots: in a set whose other lanes are
        // dropped. A last whole group goes with the group before it (which is read, never
        // written); other ones are copied, with unused transforms in the other lanes.
        if (available >= 8)
            return 0;
        for (int32_t k = 0; k < available; ++k)
            if (!isKnot(firstBone + k))
                return 0;
        alignas(16) float unused[SkeletonPose::kGroupFloats];
        if (available == 4 && firstBone >= 4) {
            float* const behind[2] = {unused, targets[0]};
            PoseBlendAvx(from.mValues.GetData() + firstBone - 4, to.mValues.GetData() + firstBone - 4, 1, f, sign,
                         behind);
            return 1;
        }
        Transform a[8], b[8];
        std::copy_n(from.mValues.GetData() + firstBone, available, a);
        std::copy_n(to.mValues.GetData() + firstBone, available, b);
        float* const padded[2] = {targets[0], available > 4 ? targets[1] : unused};
        PoseBlendAvx(a, b, 1, f, sign, padded);
        return (available + 3) / 4;
    };
    WriteGroups(*context, out, weights, mirrored, wide, [&](int32_t firstBone, int32_t count, Rows rows) {
        Rows a, b;
        LoadBones(from.mValues.GetData(), firstBone, count, a);
        LoadBones(to.mValues.GetData(), firstBone, count, b);
        Kernels::Blend(a, b, t, rows);
        // Knots on both sides are the common case; any other bone is interpolated alone and
        // put in its lane.
        if (count == 4 && FourKnots(fromTangents + firstBone, toTangents + firstBone))
            return;
        Transform blended[4];
        Transform* lanes[4] = {&blended[0], &blended[1], &blended[2], &blended[3]};
        Kernels::Store(rows, lanes);
        for (int32_t k = 0; k < count; ++k)
            if (!isKnot(firstBone + k))
                blended[k] = InterpolateBone(firstBone + k, hi, f);
        LoadBones(blended, 0, 4, rows);
    });
}

void SkeletonPoseValue::ApplyPose(const SkeletonPoseValueContext& context, ComputedValue<SkeletonPose>& out,
                                  const Transform* transforms, const float* weights, bool mirrored) {
    const auto noWide = [](int32_t, int32_t, float, float* const*) { return 0; };
    WriteGroups(context, out, weights, mirrored, noWide, [&](int32_t first, int32_t count, Rows rows) {
        LoadBones(transforms, first, count, rows);
    });
}

template <class Wide, class Group>
void SkeletonPoseValue::WriteGroups(const SkeletonPoseValueContext& context, ComputedValue<SkeletonPose>& out,
                                    const float* weights, bool mirrored, Wide&& wide, Group&& group) {
    const float s = mirrored ? -1.0f : 1.0f;
    if ((mFlags & eNeedsRefresh) != 0)
        Refresh();
    const int32_t bones = std::min(context.mBoneCount, mBones.GetSize());
    const int32_t slots = out.mBoneSlotCount;
    const bool additive = (mFlags & eAdditive) != 0;
    const bool hasTarget = additive ? out.mAdditiveValue.mpData != nullptr
                                    : out.mValue.mpData != nullptr && out.mpBoneContributions != nullptr;
    if (!hasTarget)
        return;
    const int32_t* map = context.mpBoneMap;
    float* contributions = out.mpBoneContributions;
    const bool fullWeights = IsFullContribution(weights);
    // The contributions' sum, in bone order; with every weight 1 a count of the written joints
    // instead (the same number: see below).
    float sum = 0.0f;
    int32_t written = 0;
    const auto contribute = [&](int32_t j) {
        if (fullWeights) {
            contributions[j] = 1.0f;
            ++written;
        } else {
            contributions[j] = weights[j];
            sum += weights[j];
        }
    };
    // The contributions of a whole group of joints j to j + 3, in order.
    const auto contributeGroup = [&](int32_t j) {
        if (fullWeights) {
            Sse2Float4::Store(contributions + j, Sse2Float4::Set1(1.0f));
            written += 4;
        } else {
            for (int32_t k = 0; k < 4; ++k)
                contribute(j + k);
        }
    };
    // A batch of groups is made first and then normalised and written: the two stages'
    // long-latency steps (the blends, the square roots and divisions) then overlap.
    constexpr int32_t kBatchBones = 4 * kWideGroups;
    Rows batch[kBatchBones / 4];
    uint32_t ready = 0;  // bit g: batch[g] normalised and mirrored already (by `wide`)
    uint32_t done = 0;   // bit g: group g of the batch written already (by `wide`)
    for (int32_t first = 0; first < bones; first += 4) {
        const int32_t count = std::min(bones - first, 4);
        const int32_t inBatch = (first % kBatchBones) / 4;
        if (inBatch == 0) {
            ready = done = 0;
            const int32_t end = std::min(bones, first + kBatchBones);
            for (int32_t next = first; next < end;) {
                const int32_t at = (next - first) / 4;
                // Groups that `wide` may make: straight into the pose while they are whole
                // groups of it and nothing made before them waits to be written (so the
                // writes keep bone order), else into the batch.
                float* targets[kWideGroups];
                int32_t direct = 0;
                if (!additive && at == 0)
                    while (next + 4 * direct + 4 <= end && MapsToWholeGroup(map + next + 4 * direct, slots))
                        ++direct;
                for (int32_t g = 0; g < kWideGroups - at; ++g)
                    targets[g] = g < direct
                                     ? out.mValue.mpData + (map[next + 4 * g] / 4) * SkeletonPose::kGroupFloats
                                     : reinterpret_cast<float*>(batch[at + g]);
                if (const int32_t groups = wide(next, end - next, s, targets); groups > 0) {
                    ready |= ((1u << groups) - 1) << at;
                    const int32_t straight = std::min(groups, direct);
                    done |= (1u << straight) - 1;
                    for (int32_t g = 0; g < straight; ++g)
                        contributeGroup(map[next + 4 * g]);
                    next += 4 * groups;
                    continue;
                }
                group(next, std::min(bones - next, 4), batch[at]);
                next += 4;
            }
        }
        if ((done >> inBatch & 1) != 0)
            continue;
        Sse2Float4::F* rows = batch[inBatch];
        if ((ready >> inBatch & 1) == 0)
            Kernels::NormalizeAndMirror(rows, s);
        if (!additive && count == 4 && MapsToWholeGroup(map + first, slots)) {
            float* pose = out.mValue.mpData + (map[first] / 4) * SkeletonPose::kGroupFloats;
            for (int r = 0; r < 7; ++r)
                Sse2Float4::Store(pose + 4 * r, rows[r]);
            contributeGroup(map[first]);
            continue;
        }
        Transform lanes[4];
        Transform* lanePointers[4] = {&lanes[0], &lanes[1], &lanes[2], &lanes[3]};
        Kernels::Store(rows, lanePointers);
        for (int32_t k = 0; k < count; ++k) {
            const int32_t j = map[first + k];
            if (j < 0 || j >= slots)
                continue;
            Transform& x = lanes[k];
            if (additive) {
                // Scaled by the weight: the rotation from the identity, the translation directly.
                const float c = JointWeight(weights, j);
                Quaternion::Slerp(x.mRot, Quaternion::kIdentity, x.mRot, c);
                x.mTrans = x.mTrans * c;
                SkeletonPose::SetBoneTransform(out.mAdditiveValue.mpData, j, x);
            } else {
                SkeletonPose::SetBoneTransform(out.mValue.mpData, j, x);
                contribute(j);
            }
        }
    }
    if (additive) {
        out.mCoverage = ePoseCoverage_None;
        return;
    }
    // A running float sum of n ones is n up to 2^24 (every whole number to there is exact) and
    // stays 2^24 after it (2^24 + 1 rounds back to even).
    if (fullWeights)
        sum = static_cast<float>(std::min(written, 1 << 24));
    if (sum >= static_cast<float>(slots) - 0.000001f)
        out.mCoverage = ePoseCoverage_Full;
    else if (sum > 0.000001f)
        out.mCoverage = ePoseCoverage_Partial;
}

// ---- Type descriptions --------------------------------------------------------------------------

namespace {

// 74: the member pass; a value read must be consistent with its bone list, since evaluation
// reads one transform and one tangent mode per bone from every key.
int SerializeSkeletonPoseValue(void* pObj, MetaClassDescription* desc, MetaMemberRecord* member, void* pUserData) {
    const int result = MetaOperation_Serialize(pObj, desc, member, pUserData);
    if (result != eMetaOp_Succeed)
        return result;
    if (static_cast<MetaStream*>(pUserData)->IsReading() && !static_cast<SkeletonPoseValue*>(pObj)->KeysMatchBones())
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

// A copy through the description starts with no map: a context owns its map.
void DescribeContext(MetaClassDescription* desc) {
    desc->mpLifecycle = &MetaUncopiedLifecycle<SkeletonPoseValueContext>::kTable;
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<SkeletonPoseValueContext>::Get() {
    return MetaBuildDescription<SkeletonPoseValueContext>(&DescribeContext);
}

MetaClassDescription* MetaTypeDescriptor<SkeletonPoseValue::BoneEntry>::Get() {
    return MetaBuildDescription<SkeletonPoseValue::BoneEntry>(&DescribeBoneEntry);
}
MetaClassDescription* MetaTypeDescriptor<SkeletonPoseValue::Sample>::Get() {
    return MetaBuildDescription<SkeletonPoseValue::Sample>(&DescribeSample);
}
MetaClassDescription* MetaTypeDescriptor<SkeletonPoseValue>::Get() {
    return MetaBuildDescription<SkeletonPoseValue>(&DescribeValue);
}
