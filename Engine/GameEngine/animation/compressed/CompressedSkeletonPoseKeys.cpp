/*
 * Plays a whole skeleton pose from one block of samples, in which full samples stand alone and
 * delta samples add to the sample before them. Loading checks the block's layout and lists the
 * full samples as restart points. Each evaluation maps tracks to joints when the skeleton or
 * mirroring changed, finds the two samples around the time, moves the decode state to a good
 * starting point, decodes forward into a ring of four samples and blends two of them into the
 * output. Tracks are handled in groups of four, one per vector lane. The block itself is only
 * read; what changes sits in the decode context and the checkpoint table.
 */
#include "animation/compressed/CompressedSkeletonPoseKeys.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "animation/Skeleton.h"
#include "animation/compressed/CompressedDecodeContext.h"
#include "animation/compressed/CompressedKeys.h"
#include "animation/mixers/AnimationMixerBase.h"
#include "core/console/ConsoleBase.h"
#include "core/math/vectors/Quaternion.h"
#include "core/threads/ThreadScratch.h"
#include "meta/reflection/values/MetaStream.h"
#include "os/sync/CriticalSection.h"
#include "core/text/SymbolTable.h"

namespace {

// The joint names, 8 bytes per track, start right after these bytes.
constexpr uint32_t kHeaderSize = 128;
// Seven rows of four lanes: translation x, y, z, then rotation x, y, z, w, with one track in each
// lane.
constexpr int32_t kGroupFloats = 28;

// Held while a block's checkpoints are made (once per block and kind of operations).
CriticalSection sCheckpointLock;

// Copied byte by byte because the block's address need not be aligned for an int32_t.
int32_t ReadInt32(const uint8_t* p) {
    int32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

}  // namespace

// ---- Shared by both generations -----------------------------------------------------------

const uint8_t* ReadSkeletonPoseBlock(AnimationValueSerializeContext& context, uint32_t& outSize, bool roundTo32) {
    if (context.mpStream == nullptr) {
        ConsolePrintf("Compressed skeleton pose: read without a stream\n");
        return nullptr;
    }
    if (context.mpStream->IsWriting()) {
        ConsolePrintf("Compressed skeleton pose: read-only, it is not written\n");
        return nullptr;
    }
    // The limit is the largest size that still fits an int32_t after rounding up to 32: 0x7FFFFFE1
    // would round to 0x80000000 and turn negative in the Allocate call.
    if (!context.mpStream->SerializeUInt32(&outSize) || outSize > 0x7FFFFFE0u) {
        ConsolePrintf("Compressed skeleton pose: the block size is cut short or too large\n");
        return nullptr;
    }
    // Only the reservation is rounded, not the read: a block of 100 bytes reserves 128 and still
    // takes 100 from the stream.
    const uint32_t reserve = roundTo32 ? (outSize + 31u) & ~31u : outSize;
    uint8_t* pBytes = context.Allocate(static_cast<int32_t>(reserve));
    if (pBytes == nullptr || !context.mpStream->SerializeBytes(pBytes, outSize)) {
        ConsolePrintf("Compressed skeleton pose: a block of %u bytes is cut short or does not fit the animation's "
                      "key data\n",
                      outSize);
        return nullptr;
    }
    return pBytes;
}

// Turns a stored minimum and range into a minimum and a size per quantisation step, so that
// decoding needs no division. The x component has a step of its own, since it is stored with a
// different precision from y and z.
PoseQuantity ReadPoseQuantity(const uint8_t* pBlock, uint32_t minimumAt, uint32_t rangeAt, float stepX, float stepYZ) {
    PoseQuantity q{};
    float minimum[3], range[3];
    std::memcpy(minimum, pBlock + minimumAt, sizeof minimum);
    std::memcpy(range, pBlock + rangeAt, sizeof range);
    for (int c = 0; c < 3; ++c) {
        q.mMinimum[c] = minimum[c];
        q.mScale[c] = range[c] * (c == 0 ? stepX : stepYZ);
    }
    return q;
}

int32_t FindPoseTarget(const SkeletonPoseBuffer& out, uint64_t jointName, bool mirrored) {
    if (out.mpSkeleton == nullptr)
        return -1;
    // The name is looked up first and swapped for its mirror partner afterwards. A joint that is
    // not found, or whose mirror index is negative, ends in the -1 below.
    int32_t joint = out.mpSkeleton->FindEntryIndex(Symbol(jointName));
    if (mirrored && joint >= 0)
        joint = out.mpSkeleton->mEntries[joint].mMirrorBoneIndex;
    // The INT16_MAX bound is needed because Map narrows the result to int16_t; a larger index
    // would come out as another joint.
    if (joint < 0 || joint >= out.mpSkeleton->mEntries.GetSize() || joint >= out.mBoneSlotCount || joint > INT16_MAX)
        return -1;
    return joint;
}

// An additive pose needs only its own value array, while a plain pose also needs the contribution
// array, as WriteSkeletonPoseGroup writes one weight per joint there.
bool SkeletonPoseRecordFits(const SkeletonPoseBuffer& out, bool additive) {
    if (out.mpSkeleton == nullptr || out.mBoneSlotCount != SkeletonPose::SlotCount(out.mpSkeleton->mEntries.GetSize()))
        return false;
    if (additive)
        return out.mAdditiveValue.mpData != nullptr;
    return out.mValue.mpData != nullptr && out.mpBoneContributions != nullptr;
}

// Takes one joint out of each lane: lane 2 has its translation in rows[2], rows[6], rows[10] and
// its rotation in rows[14], rows[18], rows[22], rows[26]. The output's own mpBoneWeights decides
// whether a joint is written at all; `weights` decides how strongly.
void WriteSkeletonPoseGroup(SkeletonPoseBuffer& out, const float* rows, const int16_t* targets, bool additive,
                            const float* weights, float* pWeightSum) {
    for (int lane = 0; lane < 4; ++lane) {
        const int32_t joint = targets[lane];
        // Written as a negated comparison so that a weight that is not a number skips the joint
        // too. A negative target marks a lane without a joint in this skeleton.
        if (joint < 0 || joint >= out.mBoneSlotCount || !(JointWeight(out.mpBoneWeights, joint) > 0.0f))
            continue;
        Transform value(Quaternion(rows[12 + lane], rows[16 + lane], rows[20 + lane], rows[24 + lane]),
                        Vector3(rows[lane], rows[4 + lane], rows[8 + lane]));
        const float weight = JointWeight(weights, joint);
        if (additive) {
            // An additive value carries its weight inside itself, as no contribution is stored for
            // it: at weight 0.25 a translation of (4, 0, 0) becomes (1, 0, 0), and the rotation
            // goes a quarter of the way from identity.
            value.mTrans = value.mTrans * weight;
            // The source rotation is passed as a copy because the result is written to the same
            // mRot.
            Quaternion::Slerp(value.mRot, Quaternion::kIdentity, Quaternion(value.mRot), weight);
            SkeletonPose::SetBoneTransform(out.mAdditiveValue.mpData, joint, value);
        } else {
            SkeletonPose::SetBoneTransform(out.mValue.mpData, joint, value);
            out.mpBoneContributions[joint] = weight;
            *pWeightSum += weight;
        }
    }
}

// Derives the coverage from the summed weights: with 4 slots, four joints at weight 1 give full
// coverage and three give partial. A sum of 1e-6 or less leaves mCoverage as the caller set it.
void FinishSkeletonPoseResult(SkeletonPoseBuffer& out, bool additive, float weightSum) {
    if (additive)
        out.mCoverage = ePoseCoverage_None;
    else if (weightSum >= static_cast<float>(out.mBoneSlotCount) - 1e-6f)
        out.mCoverage = ePoseCoverage_Full;
    else if (weightSum > 1e-6f)
        out.mCoverage = ePoseCoverage_Partial;
}

int CompressedSkeletonPoseBlock::Serialize(AnimationValueSerializeContext& context, uint16_t) {
    uint32_t size = 0;
    const uint8_t* pBlock = ReadSkeletonPoseBlock(context, size, mbRoundReserveTo32);
    if (pBlock == nullptr)
        return 0;
    // A block that was read but has a bad layout still counts as read, so loading goes on; mbValid
    // then keeps ComputePose from playing it.
    Attach(pBlock, size);
    return 1;
}

// Keeps the pointer without copying, so the bytes must outlive this object. A null pointer is
// given size 0, which ReadLayout refuses as shorter than the header.
bool CompressedSkeletonPoseBlock::Attach(const uint8_t* pData, uint32_t size) {
    mpData = pData;
    mDataSize = pData != nullptr ? size : 0;
    // ComputePose looks up its decode state with this serial, so each attached block gets a number
    // of its own.
    mSerial = NextCompressedKeysSerial();
    mbValid = ReadLayout();
    if (!mbValid) {
        ConsolePrintf("Compressed skeleton pose '%s': the block of %u bytes is damaged and is not played\n",
                      SymbolTable::NameOf(mName).c_str(), mDataSize);
    }
    return mbValid;
}

// ---- First generation ---------------------------------------------------------------------

bool CompressedSkeletonPoseKeys::ReadLayout() {
    mLayout = Layout();
    mpCheckpoints = nullptr;
    if (mDataSize < kHeaderSize)
        return false;
    Layout layout;
    layout.mTracks = ReadInt32(mpData + 96);
    layout.mSamples = ReadInt32(mpData + 100);
    layout.mFullSamples = ReadInt32(mpData + 104);
    layout.mScheduleLength = ReadInt32(mpData + 108);
    // Tracks must come in whole groups of four, because decoding handles four at once.
    if (layout.mTracks < 0 || layout.mTracks % 4 != 0 || layout.mSamples < 0 || layout.mFullSamples < 0 ||
        layout.mFullSamples > layout.mSamples || layout.mScheduleLength < 0)
        return false;
    const uint64_t b = static_cast<uint64_t>(layout.mTracks);
    // The sections follow one another: names, full samples (16 bytes per track), deltas (8 bytes
    // per track), times, schedule. With 4 tracks, 10 samples of which 2 are full and 2 schedule
    // entries, they start at 128, 160, 288, 544 and 584, and the block needs 592 bytes.
    layout.mFullOffset = kHeaderSize + 8 * b;
    layout.mDeltaOffset = layout.mFullOffset + 16 * b * static_cast<uint64_t>(layout.mFullSamples);
    layout.mTimesOffset =
        layout.mDeltaOffset + 8 * b * static_cast<uint64_t>(layout.mSamples - layout.mFullSamples);
    layout.mScheduleOffset = layout.mTimesOffset + 4 * static_cast<uint64_t>(layout.mSamples);
    if (layout.mScheduleOffset + 4 * static_cast<uint64_t>(layout.mScheduleLength) > mDataSize)
        return false;
    // Stored before the schedule is checked because Schedule() finds its entries through mLayout;
    // a bad entry puts the empty layout back.
    mLayout = layout;
    // Every schedule entry counts deltas the block holds.
    int64_t deltas = 0;
    for (int32_t i = 0; i < layout.mScheduleLength; ++i) {
        const int32_t entry = Schedule(i);
        deltas += entry;
        if (entry < 0 || deltas > layout.mSamples - layout.mFullSamples) {
            mLayout = Layout();
            return false;
        }
    }
    mDeltaTranslation = ReadPoseQuantity(mpData, 0, 16, kPoseNarrowX, kPoseNarrowYZ);
    mDeltaRotation = ReadPoseQuantity(mpData, 32, 48, kPoseNarrowX, kPoseNarrowYZ);
    mFullTranslation = ReadPoseQuantity(mpData, 64, 80, kPoseWideX, kPoseWideYZ);
    FindSeekPoints();
    // The table starts empty and is filled by MakeCheckpoints the first time a seek can gain from
    // it, so a block played straight from its start may never pay for it.
    mpCheckpoints = std::make_shared<Checkpoints>();
    return true;
}

void CompressedSkeletonPoseKeys::FindSeekPoints() {
    // The decode counters of a restart, stepped through every sample as DecodeSample steps
    // them; a sample decoded from the block's full samples is a seek point.
    mSeekPoints.clear();
    SeekPoint at;
    // A schedule entry is the number of deltas before the next full sample. With entries 0 and 3,
    // sample 0 is full, samples 1 to 3 are deltas and sample 4 is full; once the entries run out,
    // the rest count as full.
    at.mDeltasLeft = mLayout.mScheduleLength > 0 ? Schedule(0) : 0;
    for (at.mSample = 0; at.mSample < mLayout.mSamples; ++at.mSample) {
        if (at.mDeltasLeft != 0) {
            at.mDeltaSamplesRead += 1;
            at.mDeltasLeft -= 1;
            continue;
        }
        // Recorded before the counters move, so a seek point holds the state needed to decode this
        // very sample. A full sample the block does not hold is left out, because DecodeSample
        // would repeat the sample before it and so needs that one's rows.
        if (at.mFullSamplesRead < mLayout.mFullSamples)
            mSeekPoints.push_back(at);
        at.mFullSamplesRead += 1;
        at.mScheduleIndex += 1;
        if (at.mScheduleIndex < mLayout.mScheduleLength)
            at.mDeltasLeft = Schedule(at.mScheduleIndex);
    }
}

// Decodes the whole track once and keeps the rows and counters after every kCheckpointSpacing
// samples, so a later seek decodes a short stretch only. SSE2 and scalar operations have separate
// tables, so that decoding resumes from rows made by the same operations.
template <class Ops>
const CompressedSkeletonPoseKeys::Checkpoints* CompressedSkeletonPoseKeys::MakeCheckpoints() const {
    Checkpoints* table = mpCheckpoints.get();
    if (table == nullptr)
        return nullptr;
    const int kind = std::is_same_v<Ops, Sse2Float4> ? 0 : 1;
    // The acquire load pairs with the release store at the end: a thread that sees the flag set
    // also sees the finished rows and points, and takes no lock.
    if (table->mbMade[kind].load(std::memory_order_acquire))
        return table;
    CriticalSectionGuard guard(sCheckpointLock);
    // Tested again under the lock, since another thread may have built the table while this one
    // waited.
    if (table->mbMade[kind].load(std::memory_order_relaxed))
        return table;
    // Every group active, decoded as ComputePose decodes them (a group's rows depend only on
    // its own earlier rows); a block too large for a table of a few megabytes keeps none.
    const int32_t groupCount = mLayout.mTracks / 4;
    const uint64_t floats = static_cast<uint64_t>(mLayout.mSamples / kCheckpointSpacing) *
                            static_cast<uint64_t>(groupCount) * kGroupFloats;
    // Allows at most 16 MiB, or 4,194,304 floats. With 100 tracks a checkpoint takes 25 * 28 = 700
    // floats. The track bound keeps the group numbers within int16_t.
    if (mLayout.mTracks <= INT16_MAX && floats <= (uint64_t{16} << 20) / sizeof(float)) {
        CompressedSkeletonPoseContext all;
        for (int32_t group = 0; group < groupCount; ++group)
            all.mActiveGroupTracks.push_back(static_cast<int16_t>(4 * group));
        all.mRing.assign(4 * static_cast<size_t>(groupCount) * kGroupFloats, 0.0f);
        Restart(all);
        std::vector<SeekPoint>& points = table->mPoints[kind];
        std::vector<float>& rows = table->mRows[kind];
        rows.reserve(floats);
        const size_t slotFloats = static_cast<size_t>(groupCount) * kGroupFloats;
        for (int32_t sample = 0; sample < mLayout.mSamples; ++sample) {
            const int32_t previous = all.mRingPos;
            all.mRingPos = (previous + 1) & 3;
            DecodeSample<Ops>(all, sample, all.mRingPos, previous);
            // Saved only after the last sample of each stretch is decoded. The rows are those of
            // `sample`, while the counters and mSample already point at the next one.
            if ((sample + 1) % kCheckpointSpacing != 0)
                continue;
            SeekPoint point;
            point.mSample = sample + 1;
            point.mScheduleIndex = all.mScheduleIndex;
            point.mDeltasLeft = all.mDeltasLeft;
            point.mFullSamplesRead = all.mFullSamplesRead;
            point.mDeltaSamplesRead = all.mDeltaSamplesRead;
            points.push_back(point);
            const float* slot = all.mRing.data() + all.mRingPos * slotFloats;
            rows.insert(rows.end(), slot, slot + slotFloats);
        }
    }
    // Set even when the block was too large for a table, so the size is not worked out under the
    // lock each time; Seek recognises that case by the empty point list.
    table->mbMade[kind].store(true, std::memory_order_release);
    return table;
}

// Moves the context to the latest starting point that still lets `sample` and everything after it
// be decoded. The candidates are the context's current position, the last full sample and the last
// checkpoint; a jump is made only if it skips samples. The decoding itself is left to the loop in
// ComputePose.
template <class Ops>
void CompressedSkeletonPoseKeys::Seek(CompressedSkeletonPoseContext& context, int32_t sample, bool restart) const {
    // Decoding goes on after `last`: the context's last sample, or before the first.
    int32_t last = restart ? -1 : context.mLastSample;
    // upper_bound gives the first seek point after `sample`, so the one before it is the last at
    // or before `sample`.
    auto after = std::upper_bound(mSeekPoints.begin(), mSeekPoints.end(), sample,
                                  [](int32_t s, const SeekPoint& point) { return s < point.mSample; });
    const SeekPoint* pFull = nullptr;
    if (after != mSeekPoints.begin() && (after - 1)->mSample > 0 && (after - 1)->mSample - 1 > last) {
        pFull = &*(after - 1);
        // The sample before the full one counts as decoded, although its rows are absent: a full
        // sample does not read them.
        last = pFull->mSample - 1;
    }
    // The latest checkpoint at or before `sample`, when it starts later still.
    const int32_t next = (sample + 1) / kCheckpointSpacing * kCheckpointSpacing;
    if (next > 0 && next - 1 > last) {
        const Checkpoints* table = MakeCheckpoints<Ops>();
        const int kind = std::is_same_v<Ops, Sse2Float4> ? 0 : 1;
        if (table != nullptr && !table->mPoints[kind].empty()) {
            const std::vector<SeekPoint>& points = table->mPoints[kind];
            // Entry 0 belongs to the first multiple of the spacing, so the quotient is one higher
            // than the index.
            const size_t index = std::min(static_cast<size_t>(next / kCheckpointSpacing), points.size()) - 1;
            const SeekPoint& point = points[index];
            if (point.mSample - 1 > last) {
                const size_t slotFloats = static_cast<size_t>(mLayout.mTracks / 4) * kGroupFloats;
                const float* rows = table->mRows[kind].data() + index * slotFloats;
                const size_t groups = context.mActiveGroupTracks.size();
                // The rows go into the ring's current slot, because the next DecodeSample takes
                // that slot as its previous sample and adds deltas to it.
                float* slot = context.mRing.data() + context.mRingPos * groups * kGroupFloats;
                for (size_t a = 0; a < groups; ++a) {
                    // The table holds all groups but the ring only the active ones packed
                    // together, so each is picked out by its group number.
                    const size_t group = static_cast<size_t>(context.mActiveGroupTracks[a]) / 4;
                    std::memcpy(slot + a * kGroupFloats, rows + group * kGroupFloats, kGroupFloats * sizeof(float));
                }
                pFull = nullptr;
                context.mLastSample = point.mSample - 1;
                context.mScheduleIndex = point.mScheduleIndex;
                context.mDeltasLeft = point.mDeltasLeft;
                context.mFullSamplesRead = point.mFullSamplesRead;
                context.mDeltaSamplesRead = point.mDeltaSamplesRead;
                return;
            }
        }
    }
    if (pFull != nullptr) {
        // The ring's other slots keep what they held: only samples from here on are read.
        context.mLastSample = pFull->mSample - 1;
        context.mScheduleIndex = pFull->mScheduleIndex;
        context.mDeltasLeft = pFull->mDeltasLeft;
        context.mFullSamplesRead = pFull->mFullSamplesRead;
        context.mDeltaSamplesRead = pFull->mDeltaSamplesRead;
        return;
    }
    // Reached when no jump was possible: the context either decodes on from where it is or starts
    // again before sample 0.
    if (restart)
        Restart(context);
}

int32_t CompressedSkeletonPoseKeys::Schedule(int32_t index) const {
    return ReadInt32(mpData + mLayout.mScheduleOffset + 4 * static_cast<uint64_t>(index));
}

float CompressedSkeletonPoseKeys::SampleTime(int32_t index) const {
    float time;
    std::memcpy(&time, mpData + mLayout.mTimesOffset + 4 * static_cast<uint64_t>(index), sizeof time);
    return time;
}

// Works out which joint each track drives and sizes the ring to the groups in use. A group is kept
// if at least one of its four tracks has a joint, since the lanes are decoded together; the other
// lanes keep -1 and are skipped on writing.
void CompressedSkeletonPoseKeys::Map(CompressedSkeletonPoseContext& context, const SkeletonPoseBuffer& out,
                                     bool mirrored) const {
    context.mTargetJoints.clear();
    context.mActiveGroupTracks.clear();
    for (int32_t group = 0; group < mLayout.mTracks / 4; ++group) {
        int16_t targets[4];
        bool active = false;
        for (int lane = 0; lane < 4; ++lane) {
            uint64_t name;
            std::memcpy(&name, mpData + kHeaderSize + 8 * static_cast<uint64_t>(4 * group + lane), sizeof name);
            const int32_t joint = FindPoseTarget(out, name, mirrored);
            targets[lane] = static_cast<int16_t>(joint);
            active = active || joint >= 0;
        }
        if (!active)
            continue;
        context.mActiveGroupTracks.push_back(static_cast<int16_t>(4 * group));
        context.mTargetJoints.insert(context.mTargetJoints.end(), targets, targets + 4);
    }
    context.mActiveTrackCount = 4 * static_cast<int32_t>(context.mActiveGroupTracks.size());
    // Four slots of packed groups: 10 active groups take 4 * 10 * 28 = 1120 floats. The old
    // contents are dropped, since the groups may have changed place.
    context.mRing.assign(4 * context.mActiveGroupTracks.size() * kGroupFloats, 0.0f);
    context.mSkeletonSerial = out.mpSkeleton != nullptr ? out.mpSkeleton->GetSerialNumber() : -1;
    context.mbMirrored = mirrored;
    context.mbMapped = true;
    // A last sample this large puts ComputePose's target behind it, which makes the next Seek
    // start afresh instead of going on from the cleared ring.
    context.mLastSample = 0xFFFFFF;
}

// Puts zero translation and identity rotation into slot 0 as the sample before the first, so that
// a track beginning with deltas has something to add them to. The ring must already be sized by
// Map or by the checkpoint builder.
void CompressedSkeletonPoseKeys::Restart(CompressedSkeletonPoseContext& context) const {
    context.mLastSample = -1;
    context.mRingPos = 0;
    context.mScheduleIndex = 0;
    context.mDeltasLeft = mLayout.mScheduleLength > 0 ? Schedule(0) : 0;
    context.mFullSamplesRead = 0;
    context.mDeltaSamplesRead = 0;
    const size_t groups = context.mActiveGroupTracks.size();
    for (size_t a = 0; a < groups; ++a) {
        float* rows = context.mRing.data() + a * kGroupFloats;
        std::fill(rows, rows + kGroupFloats, 0.0f);
        std::fill(rows + 24, rows + 28, 1.0f);  // rotation w
    }
}

// Decodes the next sample in stream order into `slot`. The context's counters, not the unnamed
// sample number, decide which stored sample is read, so calls must follow one another without gaps
// unless Seek has set the counters.
template <class Ops>
void CompressedSkeletonPoseKeys::DecodeSample(CompressedSkeletonPoseContext& context, int32_t, int32_t slot,
                                              int32_t previousSlot) const {
    using Kernels = PoseKernels<Ops>;
    using F = typename Ops::F;
    using U = typename Ops::U;
    const size_t groups = context.mActiveGroupTracks.size();
    float* ring = context.mRing.data();
    const uint64_t b = static_cast<uint64_t>(mLayout.mTracks);
    const bool delta = context.mDeltasLeft != 0;
    const int32_t index = delta ? context.mDeltaSamplesRead : context.mFullSamplesRead;
    const int32_t available = delta ? mLayout.mSamples - mLayout.mFullSamples : mLayout.mFullSamples;
    if (index >= available) {
        // More samples than the block holds: hold the last one.
        std::memcpy(ring + slot * groups * kGroupFloats, ring + previousSlot * groups * kGroupFloats,
                    groups * kGroupFloats * sizeof(float));
    } else {
        for (size_t a = 0; a < groups; ++a) {
            const uint64_t group = static_cast<uint64_t>(context.mActiveGroupTracks[a]) / 4;
            float* rows = ring + (slot * groups + a) * kGroupFloats;
            F out[7];
            U n[3];
            if (delta) {
                // A delta takes 32 bytes per group, 16 for translation and 16 for rotation. With 8
                // tracks, index 3 and group 1 the offset into the deltas is 8 * 8 * 3 + 32 = 224.
                const uint8_t* p = mpData + mLayout.mDeltaOffset + 8 * b * static_cast<uint64_t>(index) + 32 * group;
                F previous[7], d[4], t[3];
                Kernels::LoadRows(ring + (previousSlot * groups + a) * kGroupFloats, previous);
                Kernels::NarrowFields(Ops::LoadU(p), n);
                Kernels::Dequantize(n, mDeltaTranslation, t);
                for (int c = 0; c < 3; ++c)
                    out[c] = Ops::Add(previous[c], t[c]);
                Kernels::NarrowFields(Ops::LoadU(p + 16), n);
                Kernels::Dequantize(n, mDeltaRotation, d);
                // Only three rotation components are stored; the fourth is computed from them,
                // here and for full samples.
                d[3] = Kernels::MissingComponent(d[0], d[1], d[2]);
                Kernels::Compose(previous + 3, d, out + 3);
            } else {
                // A full sample takes 64 bytes per group, twice a delta's, and leaves the previous
                // slot unread. That is why decoding can start at one.
                const uint8_t* p = mpData + mLayout.mFullOffset + 16 * b * static_cast<uint64_t>(index) + 64 * group;
                Kernels::WideFields(Ops::LoadU(p), Ops::LoadU(p + 16), n);
                Kernels::Dequantize(n, mFullTranslation, out);
                Kernels::WideFields(Ops::LoadU(p + 32), Ops::LoadU(p + 48), n);
                Kernels::DequantizeRotation(n, kPoseRotation1X, kPoseRotation1YZ, 1.0f, out + 3);
                out[6] = Kernels::MissingComponent(out[3], out[4], out[5]);
            }
            Kernels::StoreRows(rows, out);
        }
    }
    // The counters also move when the sample was only held, which keeps them in step with the walk
    // in FindSeekPoints.
    if (delta) {
        context.mDeltaSamplesRead += 1;
        context.mDeltasLeft -= 1;
    } else {
        context.mFullSamplesRead += 1;
        context.mScheduleIndex += 1;
        // Past the schedule's end mDeltasLeft stays 0, so the remaining samples are taken as full
        // ones.
        if (context.mScheduleIndex < mLayout.mScheduleLength)
            context.mDeltasLeft = Schedule(context.mScheduleIndex);
    }
}

void CompressedSkeletonPoseKeys::ComputeValue(void* pOut, PlaybackController* controller, float time,
                                              const float* contribution) {
    ComputePose<Sse2Float4>(*static_cast<SkeletonPoseBuffer*>(pOut), controller, time, contribution);
}

template <class Ops>
void CompressedSkeletonPoseKeys::ComputePose(SkeletonPoseBuffer& out, PlaybackController* controller, float time,
                                             const float* weights) {
    using Kernels = PoseKernels<Ops>;
    using F = typename Ops::F;
    const int32_t sampleCount = mLayout.mSamples;
    const bool additive = (mFlags & eAdditive) != 0;
    // This and the other early returns leave the output untouched.
    if (!mbValid || sampleCount == 0 || !SkeletonPoseRecordFits(out, additive))
        return;
    if (!(time == time))
        time = 0.0f;  // a time that is not a number plays the start
    const bool mirrored = controller != nullptr && controller->mFlags.Test(ePlaybackMirrored);
    CompressedSkeletonPoseContext local;
    CompressedSkeletonPoseContext& context =
        FindDecodeState(controller, this, mSerial, CompressedSkeletonPoseContext(), local);
    const int32_t serial = out.mpSkeleton != nullptr ? out.mpSkeleton->GetSerialNumber() : -1;
    // The joint targets depend on both the skeleton and the mirroring, so a change in either one
    // calls for a new mapping and a new decode.
    if (!context.mbMapped || context.mSkeletonSerial != serial || context.mbMirrored != mirrored)
        Map(context, out, mirrored);
    if (context.mActiveTrackCount == 0)
        return;

    // Leaves lo and hi on neighbouring samples: with times 0, 1, 2, 3 and time 1.5 it ends at 1
    // and 2. Both stay 0 for a single sample, or for two samples with a time before the first.
    int32_t lo = 0, hi = sampleCount - 1;
    do {
        const int32_t mid = (lo + hi) / 2;
        if (time < SampleTime(mid))
            hi = mid;
        else
            lo = mid;
    } while (hi - lo > 1);
    // Decoding runs one sample past hi. If hi is the last of 10 samples, the target is 10, which
    // the loop fills with a copy of sample 9.
    const int32_t target = hi + 1 < sampleCount ? hi + 1 : sampleCount;
    // Decoding may start at the last full sample at or before the older of the two samples
    // interpolated.
    Seek<Ops>(context, lo, target < context.mLastSample);
    const size_t groups = context.mActiveGroupTracks.size();
    float* ring = context.mRing.data();
    while (context.mLastSample < target) {
        const int32_t previous = context.mRingPos;
        context.mRingPos = (previous + 1) & 3;
        context.mLastSample += 1;
        float* slot = ring + context.mRingPos * groups * kGroupFloats;
        if (context.mLastSample < sampleCount)
            DecodeSample<Ops>(context, context.mLastSample, context.mRingPos, previous);
        else
            std::memcpy(slot, ring + previous * groups * kGroupFloats, groups * kGroupFloats * sizeof(float));
        // Sample 0 is copied to every slot so that the slot before it is valid too. With a single
        // sample lo and hi are both 0, and loSlot below then points at that earlier slot.
        if (context.mLastSample == 0) {
            for (int s = 0; s < 4; ++s) {
                if (s != context.mRingPos)
                    std::memcpy(ring + s * groups * kGroupFloats, slot, groups * kGroupFloats * sizeof(float));
            }
        }
    }

    const float gap = SampleTime(hi) - SampleTime(lo);
    // Samples less than about 1e-6 s apart are not blended, which also avoids dividing by zero.
    // Samples at 1.0 and 1.5 with time 1.25 give u = 0.5.
    const float u = gap - 1e-6f >= 0.0f ? (time - SampleTime(lo)) / gap : 0.0f;
    // Counts back from the newest slot. The newest sample is hi + 1, so with mRingPos 0 hi is in
    // slot 3 and lo in slot 2; the mask wraps the negative values.
    const int32_t hiSlot = (context.mRingPos + hi - context.mLastSample) & 3;
    const int32_t loSlot = (hiSlot - 1) & 3;

    ScratchMark mark;
    std::vector<float> heapRows;
    auto* rows = static_cast<float*>(ThreadScratch::Alloc(groups * kGroupFloats * sizeof(float), 16));
    // The heap takes over when the thread's scratch memory cannot supply the rows.
    if (rows == nullptr) {
        heapRows.resize(groups * kGroupFloats);
        rows = heapRows.data();
    }
    if ((mFlags & eNeedsRefresh) != 0)
        Refresh();
    float weightSum = 0.0f;
    for (size_t a = 0; a < groups; ++a) {
        F loRows[7], hiRows[7], result[7];
        Kernels::LoadRows(ring + (loSlot * groups + a) * kGroupFloats, loRows);
        Kernels::LoadRows(ring + (hiSlot * groups + a) * kGroupFloats, hiRows);
        const F uu = Ops::Set1(u);
        for (int c = 0; c < 3; ++c)
            result[c] = Kernels::Lerp(loRows[c], hiRows[c], uu);
        Kernels::BlendRotation(loRows + 3, hiRows + 3, uu, result + 3);
        // Mirrors the blended values only; Map has already sent each track to its partner joint,
        // and both halves are needed for a mirrored pose.
        if (mirrored)
            Kernels::Mirror(result);
        float* groupRows = rows + a * kGroupFloats;
        Kernels::StoreRows(groupRows, result);
        WriteSkeletonPoseGroup(out, groupRows, context.mTargetJoints.data() + 4 * a, additive, weights, &weightSum);
    }
    FinishSkeletonPoseResult(out, additive, weightSum);
}

// The template bodies are in this .cpp, so both versions are instantiated here for callers in
// other files to link against. ComputeValue itself uses the SSE2 one.
template void CompressedSkeletonPoseKeys::ComputePose<Sse2Float4>(SkeletonPoseBuffer&, PlaybackController*, float,
                                                                 const float*);
template void CompressedSkeletonPoseKeys::ComputePose<ScalarFloat4>(SkeletonPoseBuffer&, PlaybackController*, float,
                                                                   const float*);
