/*
 * Mixes the active entries of a skeleton-pose mixer into one pose buffer, doing the joint
 * arithmetic in groups of four. ComputeValue sorts the entries and hands them to a PoseMixRun,
 * which lives for one evaluation and works in scratch memory. A lone entry is evaluated straight
 * into the output; several are walked in descending priority, equal priorities being averaged into
 * a layer and the layers then laid over each other from the lowest up. Alongside runs an additive
 * track, in which offsets are composed and levels set how much of the lower ones still passes.
 * AddValue gathers single-joint transforms into compound values, so that the run evaluates whole
 * poses.
 */
#include "animation/mixers/AnimationMixerSkeletonPose.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "animation/Skeleton.h"
#include "animation/compressed/PoseKernels.h"
#include "animation/mixers/SkeletonPoseCompoundValue.h"
#include "core/threads/ThreadScratch.h"

namespace {

// A run reads this once, in its constructor, so a change through SetKernel takes effect with the
// next run and one run never mixes two kernels.
std::atomic<PoseMixKernel> gPoseMixKernel{PoseMixKernel::eSse2};

// Rows 0 to 2 of a group hold the translation and rows 3 to 6 the rotation quaternion with w last.
// Each row holds its component for four joints, which makes 7 * 4 = 28 floats.
constexpr int kPoseMixRows = 7;

// The four-joint arithmetic of the mixer over one group of the pose layout (28 floats).
template <class Ops>
struct PoseMixKernels {
    using F = typename Ops::F;
    using K = PoseKernels<Ops>;

    static F Dot4(const F a[4], const F b[4]) {
        F dot = Ops::Mul(a[0], b[0]);
        for (int c = 1; c < 4; ++c)
            dot = Ops::Add(dot, Ops::Mul(a[c], b[c]));
        return dot;
    }
    // q / sqrt(max(|q|^2, 1e-6)).
    static void Normalize(F q[4]) {
        // The floor avoids a division by zero: a zero quaternion stays zero instead of becoming
        // NaN. Below it the divisor is 0.001, so a very short quaternion comes out shorter than
        // unit length.
        const F length = Ops::Sqrt(Ops::Max(Dot4(q, q), Ops::Set1(1e-6f)));
        for (int c = 0; c < 4; ++c)
            q[c] = Ops::Div(q[c], length);
    }
    // The first entry of a level: its values times share (= contribution / level sum).
    static void LevelFirst(float* layer, const float* entry, const float* share) {
        const F s = Ops::Load(share);
        for (int r = 0; r < kPoseMixRows; ++r)
            Ops::Store(layer + 4 * r, Ops::Mul(Ops::Load(entry + 4 * r), s));
    }
    // A further entry: translations add, rotations add on the layer's side of the sphere.
    static void LevelAdd(float* layer, const float* entry, const float* share) {
        const F s = Ops::Load(share);
        F rows[7], add[7];
        K::LoadRows(layer, rows);
        K::LoadRows(entry, add);
        for (int r = 0; r < kPoseMixRows; ++r)
            add[r] = Ops::Mul(add[r], s);
        // q and -q are the same rotation, so an entry whose dot product with the layer is negative
        // is negated first; otherwise two nearly equal rotations could cancel out. A dot of
        // exactly 0 keeps its sign. The rotation sum is not normalized here.
        const F sign = Ops::SelectGe(Dot4(rows + 3, add + 3), Ops::Set1(0.0f), Ops::Set1(1.0f), Ops::Set1(-1.0f));
        for (int r = 0; r < 3; ++r)
            rows[r] = Ops::Add(rows[r], add[r]);
        for (int r = 3; r < 7; ++r)
            rows[r] = Ops::Add(rows[r], Ops::Mul(add[r], sign));
        K::StoreRows(layer, rows);
    }
    // Lays `layer` over `value` by factor f per slot.
    static void LayOver(float* value, const float* layer, const float* factor) {
        const F f = Ops::Load(factor);
        F v[7], l[7];
        K::LoadRows(value, v);
        K::LoadRows(layer, l);
        // A factor of 0 keeps the value and 1 gives the layer: a translation of 2 under a layer of
        // 6 at 0.25 becomes 2 + (6 - 2) * 0.25 = 3.
        for (int r = 0; r < 3; ++r)
            v[r] = Ops::Add(v[r], Ops::Mul(Ops::Sub(l[r], v[r]), f));
        const F sign = Ops::SelectGe(Dot4(v + 3, l + 3), Ops::Set1(0.0f), Ops::Set1(1.0f), Ops::Set1(-1.0f));
        F q[4];
        for (int c = 0; c < 4; ++c) {
            // Here the value is flipped to the layer's side, not the other way round, so that a
            // factor of 1 ends on the layer's own quaternion.
            const F sq = Ops::Mul(v[3 + c], sign);
            q[c] = Ops::Add(Ops::Mul(Ops::Sub(l[3 + c], sq), f), sq);
        }
        Normalize(q);
        for (int c = 0; c < 4; ++c)
            v[3 + c] = q[c];
        K::StoreRows(value, v);
    }
    // Composes the additive offset `add` onto `sum` (T += Q t, Q = Q q), first scaled towards
    // the identity by `pass` per slot when it is given.
    static void Compose(float* sum, const float* add, const float* pass) {
        F s[7], a[7];
        K::LoadRows(sum, s);
        K::LoadRows(add, a);
        if (pass != nullptr) {
            const F k = Ops::Load(pass);
            // Scaling the translation and the axis part by k pulls both towards zero, which is the
            // identity's share of these six rows; w needs its own blend below.
            for (int r = 0; r < 6; ++r)
                a[r] = Ops::Mul(a[r], k);
            // The blend starts from w = 1 or w = -1, whichever is on the offset's side, since both
            // are the identity. With w = -0.8 and k = 0.5 the result is -1 + 0.2 * 0.5 = -0.9;
            // blending from +1 would pass close to zero and turn the long way.
            const F side = Ops::SelectGe(a[6], Ops::Set1(0.0f), Ops::Set1(1.0f), Ops::Set1(-1.0f));
            a[6] = Ops::Add(side, Ops::Mul(Ops::Sub(a[6], side), k));
            Normalize(a + 3);
        }
        // Q rotate t: t + w (2 axis x t) + axis x (2 axis x t).
        const F* q = s + 3;
        const F two = Ops::Set1(2.0f);
        const F c0 = Ops::Mul(Ops::Sub(Ops::Mul(q[1], a[2]), Ops::Mul(q[2], a[1])), two);
        const F c1 = Ops::Mul(Ops::Sub(Ops::Mul(q[2], a[0]), Ops::Mul(q[0], a[2])), two);
        const F c2 = Ops::Mul(Ops::Sub(Ops::Mul(q[0], a[1]), Ops::Mul(q[1], a[0])), two);
        const F r0 = Ops::Add(Ops::Add(a[0], Ops::Mul(c0, q[3])), Ops::Sub(Ops::Mul(q[1], c2), Ops::Mul(q[2], c1)));
        const F r1 = Ops::Add(Ops::Add(a[1], Ops::Mul(c1, q[3])), Ops::Sub(Ops::Mul(q[2], c0), Ops::Mul(q[0], c2)));
        const F r2 = Ops::Add(Ops::Add(a[2], Ops::Mul(c2, q[3])), Ops::Sub(Ops::Mul(q[0], c1), Ops::Mul(q[1], c0)));
        s[0] = Ops::Add(s[0], r0);
        s[1] = Ops::Add(s[1], r1);
        s[2] = Ops::Add(s[2], r2);
        // The translation must be rotated before this point, because q points into s and the loop
        // below overwrites the old rotation. The product has its own array because s + 3 is also
        // an input of the multiplication.
        F product[4];
        K::Compose(s + 3, a + 3, product);
        for (int c = 0; c < 4; ++c)
            s[3 + c] = product[c];
        K::StoreRows(sum, s);
    }
};

// The kernel chosen for this evaluation, as plain function pointers.
struct PoseMixOps {
    void (*mpLevelFirst)(float*, const float*, const float*);
    void (*mpLevelAdd)(float*, const float*, const float*);
    void (*mpLayOver)(float*, const float*, const float*);
    void (*mpCompose)(float*, const float*, const float*);
};

template <class Ops>
constexpr PoseMixOps kPoseMixOps = {&PoseMixKernels<Ops>::LevelFirst, &PoseMixKernels<Ops>::LevelAdd,
                                    &PoseMixKernels<Ops>::LayOver, &PoseMixKernels<Ops>::Compose};

int32_t PoseMixCoverage(const float* values, int32_t count) { return ComputePoseCoverage(values, count); }

// One evaluation of a skeleton-pose mixer with two or more active entries, or one.
class PoseMixRun {
public:
    // The slot count must be a multiple of four, as slots after the last whole group would not be
    // blended. The scratch mark is held by reference and has to outlive the run.
    PoseMixRun(AnimationMixerBase& mixer, SkeletonPoseBuffer& out, const float* weights, const ScratchMark& mark)
        : mMixer(mixer), mOut(out), mpWeights(weights), mMark(mark), mSlots(out.mBoneSlotCount),
          mGroups(out.mBoneSlotCount / 4),
          mOps(AnimationMixer<SkeletonPose>::GetKernel() == PoseMixKernel::eSse2 ? kPoseMixOps<Sse2Float4>
                                                                               : kPoseMixOps<ScalarFloat4>) {}

    // Must succeed before Single or Layered is called. A lone entry needs just the three weight
    // arrays. For several, the first half of the buffers takes the entries of the level being read
    // and the second half the finished layers; entryCount of each is enough, since a layer is made
    // from at least one entry.
    bool Prepare(int32_t entryCount) {
        mpEntryWeights = Floats(mSlots);
        mpPlainWeights = Floats(mSlots);
        mpShare = Floats(mSlots);
        if (mpEntryWeights == nullptr || mpPlainWeights == nullptr || mpShare == nullptr)
            return false;
        if (entryCount > 1) {
            mpAccumulated = Floats(mSlots);
            mpRecords = static_cast<SkeletonPoseBuffer*>(FrameScratch::Alloc(mMark, sizeof(SkeletonPoseBuffer) * uint64_t(2 * entryCount), 16));
            mpRecordAdditive = static_cast<float**>(FrameScratch::Alloc(mMark, sizeof(float*) * uint64_t(2 * entryCount), 16));
            if (mpAccumulated == nullptr || mpRecords == nullptr || mpRecordAdditive == nullptr)
                return false;
            // The scratch block is raw memory, so the buffers are constructed in place. They get
            // their pose memory later, on first use, and a null mValue.mpData is what marks one as
            // not yet allocated.
            for (int32_t i = 0; i < 2 * entryCount; ++i) {
                new (&mpRecords[i]) SkeletonPoseBuffer();
                mpRecordAdditive[i] = nullptr;
            }
            mpLayers = mpRecords + entryCount;
        }
        return true;
    }

    void Single(AnimationMixerValueInfo& entry);
    void Layered();

private:
    float* Floats(int32_t count) { return static_cast<float*>(FrameScratch::Alloc(mMark, sizeof(float) * uint64_t(count), 16)); }
    bool SkipsPaused(PlaybackController& controller) const {
        return (mMixer.mFlags & eSkipPausedControllers) != 0 && IsRootPaused(controller);
    }
    // Fills mpEntryWeights (with the slot weights) and mpPlainWeights (without); answers the
    // remapped bone weights of the entry.
    const float* EntryWeights(AnimationMixerValueInfo& entry);
    // Fills mpGroupContribution: per bone, the controller contribution `c` shaped by the curve
    // of the map group that decides for the bone; false when scratch memory ran out.
    bool GroupContributions(void* map, float c, const Skeleton& skeleton);
    // Record `index` over the skeleton, reset; with its additive part when `additive`.
    SkeletonPoseBuffer* Record(int32_t index, bool additive);
    // Evaluates the entry with the weights now in mpEntryWeights, so EntryWeights has to run for
    // the same entry first.
    void EvaluateInto(AnimationMixerValueInfo& entry, SkeletonPoseBuffer& record, const float* remapped, bool wantAdditive);
    void BlendLevel(SkeletonPoseBuffer& layer);
    // Folds the finished level into a layer and the output's contributions; answers whether
    // the layer covers everything.
    bool FinishLevel();
    void AdditiveStep(AnimationMixerValueInfo& entry, const SkeletonPoseBuffer& record);
    void FoldLevelPass();
    void CombineLayers();

    AnimationMixerBase& mMixer;
    SkeletonPoseBuffer& mOut;
    const float* mpWeights;
    const ScratchMark& mMark;
    const int32_t mSlots;
    const int32_t mGroups;
    const PoseMixOps mOps;
    // This array and mpPlainWeights are refilled for each entry, so whatever depends on an entry's
    // weights, AdditiveStep included, must run before the next EntryWeights call.
    float* mpEntryWeights = nullptr;
    float* mpPlainWeights = nullptr;
    float* mpShare = nullptr;
    float* mpGroupContribution = nullptr;
    // Has three uses in turn: the sum of the level's contributions per slot, the reciprocal of
    // that sum inside BlendLevel, and the running weight inside CombineLayers. It must be zeroed
    // before a new level starts.
    float* mpAccumulated = nullptr;
    // The share of lower additive parts that gets past the levels folded so far. It starts at 1
    // and is multiplied by the pass of a level once that level is complete.
    float* mpRemaining = nullptr;   // R
    // The pass of the level being read, 1 where nothing holds back the levels below. It is kept
    // apart from R so that entries of one priority do not damp each other.
    float* mpLevelPass = nullptr;   // H
    SkeletonPoseBuffer* mpRecords = nullptr;
    float** mpRecordAdditive = nullptr;
    SkeletonPoseBuffer* mpLayers = nullptr;
    int32_t mLayerCount = 0;
    // Number of records in use by the current level, and also the index of the next one. An entry
    // that covered nothing does not raise it, so its record is reused.
    int32_t mKept = 0;
    int32_t mPassState = ePoseCoverage_Full;   // P
    int32_t mLevelState = ePoseCoverage_Full;  // K
    // False until the first AdditiveStep, which copies its offset and pass as they are; later
    // steps compose the offset and take the smaller pass.
    bool mbAdditiveBaseCopied = false;
    bool mbLevelAllFull = true;
};

// The plain weights leave out the caller's slot weights, because the additive pass is shaped by
// the entry alone. With a contribution of 0.5, a bone scale of 0.8 and a slot weight of 0.5, the
// plain weight is 0.4 and the entry weight 0.2.
const float* PoseMixRun::EntryWeights(AnimationMixerValueInfo& entry) {
    PlaybackController& controller = *entry.mpController;
    const float c = GetActiveContribution(controller);
    const Skeleton& skeleton = *mOut.mpSkeleton;
    const bool subset = !skeleton.mSourceIndices.empty();
    const float* remapped = entry.GetRemappedScale(subset ? skeleton.mSourceIndices.data() : nullptr,
                                                   skeleton.mEntries.GetSize(), skeleton.GetSerialNumber());
    if (remapped == nullptr)
        remapped = kFullContributionScale;
    // When there is no usable map, or scratch runs out for its groups, the entry falls through to
    // the same contribution c on every slot.
    if (void* map = GetTransitionMapObject(entry); map != nullptr && GroupContributions(map, c, skeleton)) {
        for (int32_t slot = 0; slot < mSlots; ++slot) {
            mpPlainWeights[slot] = mpGroupContribution[slot] * remapped[slot];
            mpEntryWeights[slot] = mpPlainWeights[slot] * mpWeights[slot];
        }
        return remapped;
    }
    for (int32_t slot = 0; slot < mSlots; ++slot) {
        mpPlainWeights[slot] = c * remapped[slot];
        mpEntryWeights[slot] = mpPlainWeights[slot] * mpWeights[slot];
    }
    return remapped;
}

// One group of a transition map as the pose mixer weighs it.
struct PoseMixGroup {
    const String* mpName;
    int32_t mPriority;
    float mRemapped;
};

// Serves both walks over a map: with no array it just counts, and with one the count doubles as
// the write index, so it must be set back to 0 in between.
struct PoseMixGroupList {
    PoseMixGroup* mpGroups = nullptr;  // null while counting
    int32_t mCount = 0;
};

// Keeps a pointer to the group's name, not a copy, so the map must stay unchanged until
// GroupContributions has finished with the list.
void CollectPoseMixGroup(const String& group, int32_t priority, float remapped, void* context) {
    auto& list = *static_cast<PoseMixGroupList*>(context);
    if (list.mpGroups != nullptr)
        list.mpGroups[list.mCount] = {&group, priority, remapped};
    ++list.mCount;
}

bool PoseMixRun::GroupContributions(void* map, float c, const Skeleton& skeleton) {
    PoseMixGroupList list;
    ForEachTransitionGroupRemap(map, c, &CollectPoseMixGroup, &list);
    const int32_t count = list.mCount;
    if (mpGroupContribution == nullptr)
        mpGroupContribution = Floats(mSlots);
    list.mpGroups = count > 0 ? static_cast<PoseMixGroup*>(FrameScratch::Alloc(mMark, sizeof(PoseMixGroup) * uint64_t(count), 16))
                              : nullptr;
    if (mpGroupContribution == nullptr || (count > 0 && list.mpGroups == nullptr))
        return false;
    list.mCount = 0;
    ForEachTransitionGroupRemap(map, c, &CollectPoseMixGroup, &list);
    const int32_t bones = std::min(skeleton.mEntries.GetSize(), mSlots);
    // Bones without a group membership, bones that no group wins and slots past the skeleton's
    // entries keep the plain contribution.
    for (int32_t slot = 0; slot < mSlots; ++slot)
        mpGroupContribution[slot] = c;
    // Each bone follows the curve of the highest-priority group it belongs to by at least half
    // (equal priorities keep the earlier group).
    for (int32_t bone = 0; bone < bones; ++bone) {
        const Map<String, float>& membership = skeleton.mEntries[bone].mResourceGroupMembership;
        if (membership.empty())
            continue;
        // Starting at -1 means a group with a negative priority never decides. Example: a bone
        // belongs by 0.3 to a group of priority 5 and by 0.7 to one of priority 2; the first falls
        // below one half, so the bone follows the curve of the second.
        int32_t best = -1;
        for (int32_t i = 0; i < std::min(count, list.mCount); ++i) {
            const PoseMixGroup& group = list.mpGroups[i];
            if (group.mPriority <= best)
                continue;
            const auto found = membership.find(*group.mpName);
            if (found == membership.end() || found->second < 0.5f)
                continue;
            best = group.mPriority;
            mpGroupContribution[bone] = group.mRemapped;
        }
    }
    return true;
}

// Pose memory is allocated the first time an index is used, so the number of allocated records
// follows the largest level, not the number of entries. Null means that scratch ran out.
SkeletonPoseBuffer* PoseMixRun::Record(int32_t index, bool additive) {
    SkeletonPoseBuffer& record = mpRecords[index];
    if (record.mValue.mpData == nullptr) {
        record.Init(mOut.mpSkeleton);
        if (!record.AllocateAll(mMark))
            return nullptr;
        mpRecordAdditive[index] = record.mAdditiveValue.mpData;
        // Fresh from AllocateAll, the record is reset already: a second reset would only
        // write the same zeros again.
        if (!additive) {
            record.mAdditiveValue.mpData = nullptr;
            record.mpAdditiveContributions = nullptr;
        }
        return &record;
    }
    // The additive pointers may have been cleared, so they are restored from the saved address.
    // The contributions lie directly behind the additive values of all groups, in the same block.
    if (additive) {
        record.mAdditiveValue.mpData = mpRecordAdditive[index];
        record.mpAdditiveContributions = mpRecordAdditive[index] + SkeletonPose::kGroupFloats * mGroups;
    }
    // The record still holds the pose of an entry from an earlier level, or of one that covered
    // nothing, and must be cleared before the next value writes to it.
    record.Reset(additive);
    return &record;
}

void PoseMixRun::EvaluateInto(AnimationMixerValueInfo& entry, SkeletonPoseBuffer& record, const float* remapped,
                              bool wantAdditive) {
    PlaybackController& controller = *entry.mpController;
    record.mpBoneWeights = remapped;
    // The flag belongs to the controller, which other users share, so its old state is put back
    // after the evaluation. It tells the value whether additive output is wanted this time.
    const bool had = controller.mFlags.Test(ePlaybackAdditiveOutput);
    wantAdditive ? controller.mFlags.Set(ePlaybackAdditiveOutput) : controller.mFlags.Clear(ePlaybackAdditiveOutput);
    entry.mpValue->ComputeValue(&record, &controller, controller.GetTime(), mpEntryWeights);
    had ? controller.mFlags.Set(ePlaybackAdditiveOutput) : controller.mFlags.Clear(ePlaybackAdditiveOutput);
}

void PoseMixRun::Single(AnimationMixerValueInfo& entry) {
    PlaybackController& controller = *entry.mpController;
    if (SkipsPaused(controller))
        return;
    const float* remapped = EntryWeights(entry);
    mOut.mpBoneWeights = remapped;
    EvaluateInto(entry, mOut, remapped, true);
    // Set again because the evaluation had the buffer in hand; the output must leave with this
    // entry's bone weights.
    mOut.mpBoneWeights = remapped;
    const float mix = controller.GetAdditiveMix();
    // With full coverage and a mix of 1 the formula below would give 1 again for each slot, so the
    // pass can be skipped.
    if (mOut.mpAdditiveContributions == nullptr || (mOut.mAdditiveCoverage == ePoseCoverage_Full && mix == 1.0f))
        return;
    for (int32_t slot = 0; slot < mSlots; ++slot) {
        float& additive = mOut.mpAdditiveContributions[slot];
        // Fades the pass towards 1 as the entry's weight falls: a contribution of 1 at a mix of
        // 0.5 and a weight of 0.5 gives (0.5 - 1) * 0.5 + 1 = 0.75, and a weight of 0 gives 1.
        additive = (additive * mix - 1.0f) * mpPlainWeights[slot] + 1.0f;
    }
    mOut.mAdditiveCoverage = PoseMixCoverage(mOut.mpAdditiveContributions, mSlots);
}

void PoseMixRun::BlendLevel(SkeletonPoseBuffer& layer) {
    // Turns the sums into reciprocals in place. The floor keeps slots that no entry contributed to
    // from dividing by zero; their shares become 0.
    for (int32_t slot = 0; slot < mSlots; ++slot)
        mpAccumulated[slot] = 1.0f / std::max(mpAccumulated[slot], kMixWeightFloor);
    for (int32_t k = 0; k < mKept; ++k) {
        const SkeletonPoseBuffer& entry = mpRecords[k];
        for (int32_t slot = 0; slot < mSlots; ++slot) {
            // Shares are relative while the layer's own contribution is the largest of its
            // entries. Contributions of 0.6 and 0.2 give shares of 0.75 and 0.25 and a layer
            // contribution of 0.6.
            mpShare[slot] = entry.mpBoneContributions[slot] * mpAccumulated[slot];
            layer.mpBoneContributions[slot] =
                k == 0 ? entry.mpBoneContributions[slot] : std::max(layer.mpBoneContributions[slot], entry.mpBoneContributions[slot]);
        }
        for (int32_t g = 0; g < mGroups; ++g) {
            float* rows = layer.mValue.mpData + g * SkeletonPose::kGroupFloats;
            const float* from = entry.mValue.mpData + g * SkeletonPose::kGroupFloats;
            (k == 0 ? mOps.mpLevelFirst : mOps.mpLevelAdd)(rows, from, mpShare + 4 * g);
        }
    }
    layer.mCoverage = mbLevelAllFull ? ePoseCoverage_Full : ePoseCoverage_Partial;
}

bool PoseMixRun::FinishLevel() {
    // A level whose entries were all skipped or covered nothing leaves no layer behind.
    if (mKept == 0)
        return false;
    SkeletonPoseBuffer& layer = mpLayers[mLayerCount];
    if (layer.mValue.mpData == nullptr) {
        layer.Init(mOut.mpSkeleton);
        if (!layer.AllocateValues(mMark, false))  // BlendLevel writes every value and contribution
            return true;  // no scratch: stop with what is mixed
    }
    // Counted only after the allocation succeeded, so that CombineLayers never reads a layer
    // without memory.
    ++mLayerCount;
    BlendLevel(layer);
    const bool full = layer.mCoverage == ePoseCoverage_Full;
    for (int32_t slot = 0; slot < mSlots; ++slot) {
        float& contribution = mOut.mpBoneContributions[slot];
        contribution = full ? layer.mpBoneContributions[slot] : std::max(contribution, layer.mpBoneContributions[slot]);
    }
    mOut.mCoverage = full ? ePoseCoverage_Full : ePoseCoverage_Partial;
    return full;
}

void PoseMixRun::FoldLevelPass() {
    // Once a level lets nothing through, the remainder is set to exactly 0, and the None state
    // lets Layered stop early and skip additive output for the levels below.
    if (mLevelState == ePoseCoverage_None) {
        std::fill(mpRemaining, mpRemaining + mSlots, 0.0f);
        mPassState = ePoseCoverage_None;
    } else if (mLevelState == ePoseCoverage_Partial) {
        for (int32_t slot = 0; slot < mSlots; ++slot)
            mpRemaining[slot] *= mpLevelPass[slot];
        mPassState = PoseMixCoverage(mpRemaining, mSlots);
    } else {
        return;
    }
    // The pass starts again at 1 for the next level. Layered also relies on this at its end, where
    // it multiplies both arrays even if the last level was already folded.
    std::fill(mpLevelPass, mpLevelPass + mSlots, 1.0f);
    mLevelState = ePoseCoverage_Full;
}

void PoseMixRun::AdditiveStep(AnimationMixerValueInfo& entry, const SkeletonPoseBuffer& record) {
    const float mix = entry.mpController->GetAdditiveMix();
    const float* recordAdditive = record.mpAdditiveContributions;
    const bool first = !mbAdditiveBaseCopied;
    for (int32_t slot = 0; slot < mSlots; ++slot) {
        const float h = (mix * (recordAdditive != nullptr ? recordAdditive[slot] : 1.0f) - 1.0f) * mpPlainWeights[slot] + 1.0f;
        // Within a level the entry that holds back most decides for each slot; the passes are not
        // multiplied together.
        mpLevelPass[slot] = first ? h : std::min(mpLevelPass[slot], h);
    }
    if (record.mAdditiveValue.mpData != nullptr && mOut.mAdditiveValue.mpData != nullptr) {
        if (first) {
            std::copy(record.mAdditiveValue.mpData, record.mAdditiveValue.mpData + SkeletonPose::kGroupFloats * mGroups,
                      mOut.mAdditiveValue.mpData);
        } else {
            // The offset is damped by R, which covers the higher levels only, and goes in undamped
            // while these still let everything through.
            const bool scaled = mPassState != ePoseCoverage_Full;
            for (int32_t g = 0; g < mGroups; ++g)
                mOps.mpCompose(mOut.mAdditiveValue.mpData + g * SkeletonPose::kGroupFloats,
                               record.mAdditiveValue.mpData + g * SkeletonPose::kGroupFloats,
                               scaled ? mpRemaining + 4 * g : nullptr);
        }
    }
    mbAdditiveBaseCopied = true;
    mLevelState = PoseMixCoverage(mpLevelPass, mSlots);
}

// Works from the last layer, which has the lowest priority, up to the first, so that higher
// priorities are laid on top.
void PoseMixRun::CombineLayers() {
    if (mLayerCount == 0)
        return;
    const SkeletonPoseBuffer& lowest = mpLayers[mLayerCount - 1];
    std::copy(lowest.mValue.mpData, lowest.mValue.mpData + SkeletonPose::kGroupFloats * mGroups, mOut.mValue.mpData);
    float* running = mpAccumulated;  // W
    std::copy(lowest.mpBoneContributions, lowest.mpBoneContributions + mSlots, running);
    const bool average = (mMixer.mFlags & eMixerSumLayers) != 0;
    for (int32_t i = mLayerCount - 2; i >= 0; --i) {
        const SkeletonPoseBuffer& layer = mpLayers[i];
        for (int32_t slot = 0; slot < mSlots; ++slot) {
            const float a = layer.mpBoneContributions[slot];
            if (average) {
                // In the summing mode a layer counts by its part of the total so far: 0.3 over a
                // lower 0.6 gives a factor of 0.3 / 0.9, about 0.33.
                running[slot] = std::max(running[slot] + a, kMixWeightFloor);
                mpShare[slot] = a / running[slot];
            } else {
                // Here the output's contributions still hold the largest layer value that
                // FinishLevel left, so they must not be overwritten before the loop ends. A layer
                // of 0.3 over one of 0.6 gets a factor of 0.5, and the strongest layer gets 1 and
                // replaces what lies below.
                mpShare[slot] = a / std::max(mOut.mpBoneContributions[slot], kMixWeightFloor);
                running[slot] = std::max(running[slot], a);
            }
        }
        for (int32_t g = 0; g < mGroups; ++g)
            mOps.mpLayOver(mOut.mValue.mpData + g * SkeletonPose::kGroupFloats,
                           layer.mValue.mpData + g * SkeletonPose::kGroupFloats, mpShare + 4 * g);
    }
    std::copy(running, running + mSlots, mOut.mpBoneContributions);
}

// Needs a non-empty active list in descending priority, as a change of priority is what ends a
// level.
void PoseMixRun::Layered() {
    const int32_t lowestAdditive = mMixer.mLowestAdditivePriority;
    AnimationMixerValueInfo* entry = mMixer.mActiveValues.mpHead;
    int32_t priority = entry->mpController->GetPriority();
    // Additive tracking is needed only down to the lowest additive priority; levels below it take
    // the cheaper path without it. With no additive entry that priority is 9999999, which ordinary
    // priorities do not reach.
    bool layered = priority >= lowestAdditive;
    const bool ranLayered = layered;
    if (layered) {
        mpRemaining = Floats(mSlots);
        mpLevelPass = Floats(mSlots);
        if (mpRemaining == nullptr || mpLevelPass == nullptr)
            return;
        std::fill(mpRemaining, mpRemaining + mSlots, 1.0f);
        std::fill(mpLevelPass, mpLevelPass + mSlots, 1.0f);
    }
    std::fill(mpAccumulated, mpAccumulated + mSlots, 0.0f);
    bool stopped = false;
    for (; entry != nullptr; entry = entry->mpNext) {
        PlaybackController& controller = *entry->mpController;
        if (controller.GetPriority() != priority) {
            // Folding comes before FinishLevel because the stop test below needs a pass state that
            // includes the level just ended.
            if (layered)
                FoldLevelPass();
            const bool full = FinishLevel();
            // A full layer hides the poses below it but not their additive offsets, so while
            // additive entries may follow, the walk goes on until nothing passes any more.
            if (full && (!layered || mPassState == ePoseCoverage_None)) {
                mKept = 0;
                stopped = true;
                break;
            }
            priority = controller.GetPriority();
            mKept = 0;
            mbLevelAllFull = true;
            std::fill(mpAccumulated, mpAccumulated + mSlots, 0.0f);
            if (layered && priority < lowestAdditive)
                layered = false;
        }
        if (SkipsPaused(controller))
            continue;
        SkeletonPoseBuffer* record = Record(mKept, layered);
        // When scratch runs out, the entries already collected for this level are still blended
        // after the loop.
        if (record == nullptr)
            break;
        const float* remapped = EntryWeights(*entry);
        if (layered)
            EvaluateInto(*entry, *record, remapped, mPassState != ePoseCoverage_None);
        else {
            record->mpBoneWeights = remapped;  // a value skips the joints its entry weighs 0
            entry->mpValue->ComputeValue(record, &controller, controller.GetTime(), mpEntryWeights);
        }
        if (record->mCoverage != ePoseCoverage_None) {
            for (int32_t slot = 0; slot < mSlots; ++slot)
                mpAccumulated[slot] += record->mpBoneContributions[slot];
            mbLevelAllFull = mbLevelAllFull && record->mCoverage == ePoseCoverage_Full;
            ++mKept;
        }
        // This also runs for an entry that covered nothing, as its offset or its mix can still
        // affect the result.
        if (layered && (entry->mpValue->IsAdditive() || controller.GetAdditiveMix() != 1.0f))
            AdditiveStep(*entry, *record);
    }
    if (!stopped)
        FinishLevel();
    CombineLayers();
    if (ranLayered && mOut.mpAdditiveContributions != nullptr) {
        // The last level read may not have been folded yet, so its pass is multiplied in here.
        for (int32_t slot = 0; slot < mSlots; ++slot)
            mOut.mpAdditiveContributions[slot] = mpLevelPass[slot] * mpRemaining[slot];
        mOut.mAdditiveCoverage = PoseMixCoverage(mOut.mpAdditiveContributions, mSlots);
    }
}

}  // namespace

void AnimationMixer<SkeletonPose>::SetKernel(PoseMixKernel kernel) { gPoseMixKernel.store(kernel); }
PoseMixKernel AnimationMixer<SkeletonPose>::GetKernel() { return gPoseMixKernel.load(); }

// Inactive entries are included, so the names do not depend on which controllers are contributing
// at the moment.
void AnimationMixer<SkeletonPose>::CollectValueNames(Set<Symbol>& names) {
    for (const AnimationMixerValueList* list : {&mActiveValues, &mInactiveValues})
        for (const AnimationMixerValueInfo* entry = list->mpHead; entry != nullptr; entry = entry->mpNext)
            entry->mpValue->CollectValueNames(names);
}

// The controller and time arguments are ignored, since each entry is evaluated with its own
// controller and that controller's time. On an early return the mixer writes nothing to the
// output, which keeps what the caller put there.
void AnimationMixer<SkeletonPose>::ComputeValue(void* pOut, PlaybackController*, float, const float* weights) {
    auto& out = *static_cast<SkeletonPoseBuffer*>(pOut);
    const int32_t count = SortForMixing(*this);
    if (count == 0 || out.mpSkeleton == nullptr || out.mBoneSlotCount == 0 || out.mValue.mpData == nullptr ||
        out.mpBoneContributions == nullptr)
        return;
    ScratchMark mark;
    PoseMixRun run(*this, out, weights != nullptr ? weights : kFullContributionScale, mark);
    if (!run.Prepare(count))
        return;
    if (count == 1)
        run.Single(*mActiveValues.mpHead);
    else
        run.Layered();
}

// Only a Transform is treated specially. It joins the compound that the same controller already
// has with equal additive and eBehaviour2 bits, or starts a new one; anything else, null included,
// goes to the base class.
void AnimationMixer<SkeletonPose>::AddValue(PlaybackController* controller, Ptr<AnimationValueInterfaceBase>& value,
                                            const HandleBase& transitionMap, const float* scale) {
    AnimationValueInterfaceBase* incoming = value.Get();
    if (incoming == nullptr || incoming->GetValueDescription() != GetTypeDescription<Transform>()) {
        AnimationMixerBase::AddValue(controller, value, transitionMap, scale);
        return;
    }
    const bool additive = incoming->IsAdditive();
    const float contribution = scale != nullptr ? scale[0] : 1.0f;
    const bool behaviour = (incoming->mFlags & eBehaviour2) != 0;
    if (AnimationMixerValueInfo* info = FindValueInfo(controller, additive, behaviour)) {
        // The entry found may hold something other than a compound, such as a whole pose. That
        // cannot take single joints, so a new compound is made below.
        if (auto* compound = dynamic_cast<SkeletonPoseCompoundValue*>(info->mpValue)) {
            value = nullptr;
            // The caller's pointer is already cleared, so a value the compound refuses has to be
            // released here or it would leak if owned.
            if (!compound->AddValue(incoming, contribution))
                ReleaseOwnedValue(incoming);
            // The entry lists did not change, but the value did, so the mixer and its ancestors
            // still have to be refreshed.
            MarkSelfDirty();
            return;
        }
    }
    auto* compound = new SkeletonPoseCompoundValue();
    compound->mName = mName;
    compound->SetType(eValueKind_SkeletonPose);
    // The copied bits let FindValueInfo match later joints to this compound, and eOwnedByHolder
    // makes the entry destroy it on release.
    compound->mFlags |= (incoming->mFlags & (eAdditive | eBehaviour1 | eBehaviour2)) | eOwnedByHolder;
    value = nullptr;
    if (!compound->AddValue(incoming, contribution))
        ReleaseOwnedValue(incoming);
    Ptr<AnimationValueInterfaceBase> holder(compound);
    // The joint's scale has already gone into the compound as its contribution, so the entry takes
    // the full scale; passing it again would weigh the joint twice.
    AnimationMixerBase::AddValue(controller, holder, transitionMap, kFullContributionScale);
    if (holder != nullptr)
        delete compound;
}

void Meta_RegisterSkeletonPoseMixer() {
    RegisterMixerCreation<SkeletonPose>();
}
