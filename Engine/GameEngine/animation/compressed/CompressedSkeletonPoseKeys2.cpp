/*
 * Plays a skeleton pose block stored as one stream of key records, where a record gives one track
 * its next translation or rotation key and the quantised values sit apart in batches of four.
 * ReadLayout checks the block and finds its areas. ComputePose then brings the controller's decode
 * state to the requested time: it maps tracks to joints when needed, rewinds or jumps with Seek or
 * Restart, and lets ConsumeRecords take records forward. Each track keeps just its two newest
 * keys, which are interpolated four tracks at a time and written to the output. The seek table is
 * built once under a lock and read without it afterwards.
 */
#include "animation/compressed/CompressedSkeletonPoseKeys2.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "animation/Skeleton.h"
#include "animation/compressed/CompressedDecodeContext.h"
#include "animation/compressed/CompressedKeys.h"
#include "core/console/ConsoleBase.h"
#include "core/text/SymbolTable.h"
#include "meta/reflection/values/MetaStream.h"
#include "os/sync/CriticalSection.h"

namespace {

// The header as ReadLayout reads it: six vectors of three floats at 0 to 71, the time span at 72,
// the track count (16 bits) at 76 and the byte size of the value area at 80. The value area starts
// right after it.
constexpr uint64_t kPoseKeys2HeaderSize = 96;
constexpr float kQuantisedTimeStep = 1.5259022e-5f;  // 1 / 65535
// The values index mBatches and mBatchPositions, so each kind has its own queue of decoded values.
enum BatchKind : int { eAbsoluteTranslation = 0, eDeltaTranslation = 1, eAbsoluteRotation = 2, eDeltaRotation = 3 };

// Copies the bytes because a field in the block need not be aligned for T. It checks no bounds;
// the caller must know that the field lies inside the block.
template <class T>
T ReadField(const uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Held while a block's seek points are made (rarely, and briefly).
CriticalSection sSeekTableLock;

// Rows are stored by group of four tracks, one lane per track, so that four tracks load as one
// vector. Track 6, row 2 is lane 2 of that row in group 1: (1 * kTrackRows + 2) * 4 + 2.
float& TrackRow(CSPK2Context& context, uint32_t track, int32_t row) {
    return context.mTracks[((track / 4) * CSPK2Context::kTrackRows + static_cast<uint32_t>(row)) * 4 + track % 4];
}

}  // namespace

CompressedSkeletonPoseKeys2::CompressedSkeletonPoseKeys2() : CompressedSkeletonPoseBlock(false) {
    mName = Symbol("SkeletonPose");
    SetType(eValueKind_SkeletonPose);
}

// Checks here are what lets the decoder read names, values and records without testing them again.
bool CompressedSkeletonPoseKeys2::ReadLayout() {
    if (mDataSize < kPoseKeys2HeaderSize)
        return false;
    mTimeSpan = ReadField<float>(mpData + 72);
    mTrackCount = ReadField<uint16_t>(mpData + 76);
    const uint64_t valueBytes = ReadField<uint64_t>(mpData + 80);
    // The value area is compared first so that the subtraction in the last test cannot wrap. With
    // 1000 bytes, 904 follow the header; 800 bytes of values leave 104, room for the names of at
    // most 13 tracks.
    if (valueBytes % 16 != 0 || valueBytes > mDataSize - kPoseKeys2HeaderSize ||
        8 * static_cast<uint64_t>(mTrackCount) > mDataSize - kPoseKeys2HeaderSize - valueBytes)
        return false;
    mValuesStart = kPoseKeys2HeaderSize;
    mValuesEnd = kPoseKeys2HeaderSize + valueBytes;
    mNamesStart = mValuesEnd;
    mRecordsStart = mNamesStart + 8 * static_cast<uint64_t>(mTrackCount);
    // Records fill the rest of the block in whole 4-byte steps; one to three bytes left over are
    // ignored.
    mRecordsEnd = mRecordsStart + (mDataSize - mRecordsStart) / 4 * 4;
    // ConsumeRecords indexes the track rows straight from a record, so one record naming a track
    // outside the block refuses the whole block. With no tracks, any record does.
    for (uint64_t at = mRecordsStart; at < mRecordsEnd; at += 4) {
        if (((ReadField<uint32_t>(mpData + at) >> 16) & 0xFFFu) >= mTrackCount)
            return false;
    }
    // The minimum comes first and the range 12 bytes after it. Absolute rotations have no entry
    // here, as LoadBatch scales them with fixed constants.
    mDeltaTranslation = ReadPoseQuantity(mpData, 0, 12, kPoseNarrowX, kPoseNarrowYZ);
    mDeltaRotation = ReadPoseQuantity(mpData, 24, 36, kPoseNarrowX, kPoseNarrowYZ);
    mAbsoluteTranslation = ReadPoseQuantity(mpData, 48, 60, kPoseWideX, kPoseWideYZ);
    // A new table for each layout read, so states decoded from an earlier block are not used with
    // this one.
    mpSeekTable = std::make_shared<CSPK2SeekTable>();
    return true;
}

// Moves the context to the latest saved state at or before `time`. On false the context is
// unchanged, and a caller that needed a restart must call Restart itself. Each kind of four-wide
// operations has its own table, so a pose continues from values decoded with the same operations.
template <class Ops>
bool CompressedSkeletonPoseKeys2::Seek(CSPK2Context& context, float time, bool restart) const {
    CSPK2SeekTable* table = mpSeekTable.get();
    if (table == nullptr)
        return false;
    const int kind = std::is_same_v<Ops, Sse2Float4> ? 0 : 1;
    std::vector<CSPK2SeekTable::Point>& points = table->mPoints[kind];
    // The acquire load pairs with the release store below: whoever sees the flag set also sees the
    // finished points, which do not change afterwards. The second test under the lock keeps two
    // threads from both filling the list.
    if (!table->mbMade[kind].load(std::memory_order_acquire)) {
        CriticalSectionGuard guard(sSeekTableLock);
        if (!table->mbMade[kind].load(std::memory_order_relaxed)) {
            // A point every 4 records per track (at least 256), at even times over the span
            // from its start: a jump then takes about as many records as a few frames of
            // forward play. The point at time 0 (the first keys of every track taken) serves
            // the jumps back to the start that every loop makes.
            const uint64_t records = (mRecordsEnd - mRecordsStart) / 4;
            const uint64_t spacing = std::max<uint64_t>(256, 4 * static_cast<uint64_t>(mTrackCount));
            // With 100 tracks the spacing is 400 records, so 10000 records give 25 points; over 5
            // seconds that is one every 0.2 seconds. A block too short for two points gets an
            // empty table that still counts as made, and Seek then answers false.
            const uint64_t count = records / spacing;
            if (count > 1 && mTimeSpan > 0.0f) {
                CSPK2Context state;
                state.mGroupCount = (mTrackCount + 3u) / 4u;
                state.mTracks.assign(state.mGroupCount * CSPK2Context::kTrackRows * 4, 0.0f);
                Restart(state);
                // One state runs forward through all the points and is copied at each, so the
                // block is decoded once and the points come out in ascending time, as the binary
                // search below needs.
                for (uint64_t i = 0; i < count; ++i) {
                    const float at = mTimeSpan * static_cast<float>(i) / static_cast<float>(count);
                    ConsumeRecords<Ops>(state, at);
                    points.push_back({at, state});
                }
            }
            table->mbMade[kind].store(true, std::memory_order_release);
        }
    }
    auto after = std::upper_bound(points.begin(), points.end(), time,
                                  [](float t, const CSPK2SeekTable::Point& point) { return t < point.mTime; });
    // Without a restart, a point helps only if it lies beyond what the context has already
    // decoded. With points at 0, 0.2 and 0.4 and a last time of 0.05, a move to 0.3 starts at 0.2,
    // while a move to 0.15 finds only 0 and decodes on from where it is.
    if (after == points.begin() || (!restart && (after - 1)->mTime <= context.mLastTime))
        return false;
    const CSPK2Context& state = (after - 1)->mState;
    if (state.mTracks.size() != context.mTracks.size())
        return false;
    // Only decode state is copied; joint targets, skeleton serial and mirroring stay the context's
    // own. Keys are kept unmirrored, so one point serves both ways of playing. The batches must
    // come along because mValuesPos already lies past them, even when some of their values are
    // still unused.
    context.mStreamPos = state.mStreamPos;
    context.mValuesPos = state.mValuesPos;
    std::copy(state.mTracks.begin(), state.mTracks.end(), context.mTracks.begin());
    std::memcpy(context.mBatchPositions, state.mBatchPositions, sizeof context.mBatchPositions);
    std::memcpy(context.mBatches, state.mBatches, sizeof context.mBatches);
    return true;
}

// Ties the context to one skeleton and one mirror setting. It also clears the keys to zero, which
// is not a valid start, so Seek or Restart has to follow.
void CompressedSkeletonPoseKeys2::Map(CSPK2Context& context, const SkeletonPoseBuffer& out, bool mirrored) const {
    context.mGroupCount = (mTrackCount + 3u) / 4u;
    context.mTracks.assign(context.mGroupCount * CSPK2Context::kTrackRows * 4, 0.0f);
    // Lanes that fill up the last group keep -1 and drive no joint: 6 tracks make 2 groups, and
    // lanes 6 and 7 stay unused.
    context.mTargetJoints.assign(context.mGroupCount * 4, -1);
    for (uint32_t track = 0; track < mTrackCount; ++track) {
        const uint64_t name = ReadField<uint64_t>(mpData + mNamesStart + 8 * static_cast<uint64_t>(track));
        context.mTargetJoints[track] = static_cast<int16_t>(FindPoseTarget(out, name, mirrored));
    }
    context.mSkeletonSerial = out.mpSkeleton != nullptr ? out.mpSkeleton->GetSerialNumber() : -1;
    context.mbMirrored = mirrored;
    context.mbBuilt = true;
}

// Puts the context before the first record. A key time of -1 means that the track has no key yet;
// a track that never gets one plays zero translation and the identity rotation set here.
void CompressedSkeletonPoseKeys2::Restart(CSPK2Context& context) const {
    context.mStreamPos = mRecordsStart;
    context.mValuesPos = mValuesStart;
    for (uint32_t lane = 0; lane < 4 * context.mGroupCount; ++lane) {
        for (int32_t key : {CSPK2Context::eTransA, CSPK2Context::eTransB}) {
            TrackRow(context, lane, key) = -1.0f;
            for (int c = 1; c <= 3; ++c)
                TrackRow(context, lane, key + c) = 0.0f;
        }
        for (int32_t key : {CSPK2Context::eRotA, CSPK2Context::eRotB}) {
            TrackRow(context, lane, key) = -1.0f;
            for (int c = 1; c <= 3; ++c)
                TrackRow(context, lane, key + c) = 0.0f;
            TrackRow(context, lane, key + 4) = 1.0f;
        }
    }
    // Position 4 marks a batch as used up, so the first record of each kind loads one.
    for (uint64_t& position : context.mBatchPositions)
        position = 4;
}

// Decodes the next batch of `kind` from the value area; false when the area is used up.
template <class Ops>
bool CompressedSkeletonPoseKeys2::LoadBatch(CSPK2Context& context, int kind) const {
    using Kernels = PoseKernels<Ops>;
    using F = typename Ops::F;
    using U = typename Ops::U;
    const bool absolute = kind == eAbsoluteTranslation || kind == eAbsoluteRotation;
    const uint64_t bytes = absolute ? 32 : 16;
    // Tested before the position moves, so a failed load changes nothing and fails again next
    // time. Four absolute values take 32 bytes, four deltas 16.
    if (context.mValuesPos + bytes > mValuesEnd)
        return false;
    const uint8_t* p = mpData + context.mValuesPos;
    context.mValuesPos += bytes;
    U n[3];
    F values[4];
    if (absolute)
        Kernels::WideFields(Ops::LoadU(p), Ops::LoadU(p + 16), n);
    else
        Kernels::NarrowFields(Ops::LoadU(p), n);
    switch (kind) {
    case eAbsoluteTranslation: Kernels::Dequantize(n, mAbsoluteTranslation, values); break;
    case eDeltaTranslation: Kernels::Dequantize(n, mDeltaTranslation, values); break;
    case eAbsoluteRotation:
        Kernels::DequantizeRotation(n, kPoseRotation2X, kPoseRotation2YZ, kPoseRotation2Offset, values);
        values[3] = Kernels::MissingComponent(values[0], values[1], values[2]);
        break;
    default:
        Kernels::Dequantize(n, mDeltaRotation, values);
        values[3] = Kernels::MissingComponent(values[0], values[1], values[2]);
        break;
    }
    // Translations fill three rows. The fourth keeps whatever it held, and ConsumeRecords does not
    // read it for them.
    const int components = kind == eAbsoluteRotation || kind == eDeltaRotation ? 4 : 3;
    for (int c = 0; c < components; ++c)
        Ops::Store(context.mBatches[kind][c], values[c]);
    context.mBatchPositions[kind] = 0;
    return true;
}

// Takes records until the next one belongs to a track whose newer key is already later than
// `time`. For keys at 0, 0.5 and 1 and time 0.3, the first two are taken and the third waits,
// leaving 0 and 0.5 to interpolate. A waiting record holds up all those behind it, so the stream
// has to be ordered by when a key is needed, not by the key's own time.
template <class Ops>
void CompressedSkeletonPoseKeys2::ConsumeRecords(CSPK2Context& context, float time) const {
    // One track's rows lie four floats apart from its lane of the first row.
    auto update = [](float* lane, int32_t keyA, int32_t keyB, int components, const float* next, float oldTime) {
        // A first key is copied into key A too, so the pose holds that value until the key's time
        // instead of blending from the start values.
        for (int c = 0; c < components; ++c) {
            lane[4 * (keyB + 1 + c)] = next[c];
            if (oldTime == -1.0f)
                lane[4 * (keyA + 1 + c)] = next[c];  // a track's first key
        }
    };
    while (context.mStreamPos + 4 <= mRecordsEnd) {
        const uint32_t record = ReadField<uint32_t>(mpData + context.mStreamPos);
        // Bits 0 to 15 hold the time, 16 to 27 the track, 28 and 29 the component order of an
        // absolute rotation, 30 rotation and 31 delta. For example 0xC0058000 is a delta rotation
        // for track 5 at about half the time span.
        const uint32_t track = (record >> 16) & 0xFFFu;
        const bool rotation = (record >> 30) & 1u;
        const bool delta = (record >> 31) & 1u;
        const int32_t keyA = rotation ? CSPK2Context::eRotA : CSPK2Context::eTransA;
        const int32_t keyB = rotation ? CSPK2Context::eRotB : CSPK2Context::eTransB;
        float* const lane = &TrackRow(context, track, 0);
        const float oldTime = lane[4 * keyB];
        if (oldTime > time)
            return;
        const int kind = rotation ? (delta ? eDeltaRotation : eAbsoluteRotation)
                                  : (delta ? eDeltaTranslation : eAbsoluteTranslation);
        if (context.mBatchPositions[kind] >= 4 && !LoadBatch<Ops>(context, kind))
            return;  // the value area ends early: every track keeps its last two keys
        // The record counts as taken only once its value is at hand. Values go to records of the
        // same kind in stream order, whatever their track, so no record can be skipped.
        context.mStreamPos += 4;
        const uint64_t slot = context.mBatchPositions[kind]++;
        const float (&batch)[4][4] = context.mBatches[kind];
        lane[4 * keyA] = oldTime;
        // The time is a fraction of the span in 65535 steps, so a 10 second span resolves about
        // 0.15 milliseconds.
        lane[4 * keyB] = (static_cast<float>(record & 0xFFFFu) * kQuantisedTimeStep) * mTimeSpan;
        float next[4];
        if (rotation) {
            float old[4];
            for (int c = 0; c < 4; ++c) {
                old[c] = lane[4 * (keyB + 1 + c)];
                lane[4 * (keyA + 1 + c)] = old[c];
            }
            const float value[4] = {batch[0][slot], batch[1][slot], batch[2][slot], batch[3][slot]};
            if (!delta) {
                // The rebuilt component is value[3], and the two bits say where it belongs: 0
                // leaves it in w, 1 puts it in z, 2 in y and 3 in x. The exclusive or moves the
                // others along in pairs, so 3 reverses the order.
                const uint32_t f = (record >> 28) & 3u;
                for (uint32_t c = 0; c < 4; ++c)
                    next[c] = value[f ^ c];
            } else {
                // Quaternion product of the track's previous newest rotation and the delta, in
                // that order; swapping the factors would turn about the wrong axes. For a first
                // key the previous rotation is the identity, which gives the delta itself.
                next[0] = old[3] * value[0] + old[0] * value[3] + old[1] * value[2] - old[2] * value[1];
                next[1] = old[3] * value[1] - old[0] * value[2] + old[1] * value[3] + old[2] * value[0];
                next[2] = old[3] * value[2] + old[0] * value[1] - old[1] * value[0] + old[2] * value[3];
                next[3] = old[3] * value[3] - old[0] * value[0] - old[1] * value[1] - old[2] * value[2];
            }
            update(lane, keyA, keyB, 4, next, oldTime);
        } else {
            for (int c = 0; c < 3; ++c) {
                const float old = lane[4 * (keyB + 1 + c)];
                lane[4 * (keyA + 1 + c)] = old;
                // A delta builds on the newest key, not on key A, so every earlier record of the
                // track back to its last absolute one matters.
                next[c] = delta ? old + batch[c][slot] : batch[c][slot];
            }
            update(lane, keyA, keyB, 3, next, oldTime);
        }
    }
}

int CompressedSkeletonPoseKeys2::SerializeData(MetaStream& stream) {
    if (!stream.IsWriting()) {
        // Reading into the borrowed block would overwrite the animation's key data, and past
        // its end for a larger size.
        ConsolePrintf("Compressed skeleton pose '%s': a block is read only with its animation\n",
                      SymbolTable::NameOf(mName).c_str());
        return 0;
    }
    // The size goes before the block, the order in which Serialize reads them back.
    uint32_t size = mDataSize;
    if (!stream.SerializeUInt32(&size))
        return 0;
    // A stream that writes only reads the bytes it is handed.
    return stream.SerializeBytes(const_cast<uint8_t*>(mpData), mDataSize) ? 1 : 0;
}

void CompressedSkeletonPoseKeys2::ComputeValue(void* pOut, PlaybackController* controller, float time,
                                               const float* contribution) {
    ComputePose<Sse2Float4>(*static_cast<SkeletonPoseBuffer*>(pOut), controller, time, contribution);
}

// Leaves the output as it is when the block was refused or the record does not fit. The four-wide
// operations are a parameter so that the same steps run with either kind.
template <class Ops>
void CompressedSkeletonPoseKeys2::ComputePose(SkeletonPoseBuffer& out, PlaybackController* controller, float time,
                                              const float* weights) {
    using Kernels = PoseKernels<Ops>;
    using F = typename Ops::F;
    const bool additive = (mFlags & eAdditive) != 0;
    if (!mbValid || !SkeletonPoseRecordFits(out, additive))
        return;
    // Comparisons with such a time are false, so ConsumeRecords would not stop at a later key and
    // would run through the whole stream.
    if (!(time == time))
        time = 0.0f;  // a time that is not a number plays the start
    const bool mirrored = controller != nullptr && controller->mFlags.Test(ePlaybackMirrored);
    CSPK2Context local;
    CSPK2Context& context = FindDecodeState(controller, this, mSerial, CSPK2Context(), local);
    const int32_t serial = out.mpSkeleton != nullptr ? out.mpSkeleton->GetSerialNumber() : -1;
    // Older keys are overwritten as decoding moves on, so going back needs an earlier state.
    bool restart = time < context.mLastTime;
    // Targets depend on both the skeleton and the mirroring. Map comes before Seek because it
    // sizes the rows that Seek compares and fills.
    if (!context.mbBuilt || context.mSkeletonSerial != serial || context.mbMirrored != mirrored) {
        Map(context, out, mirrored);
        restart = true;
    }
    if (restart) {
        if (!Seek<Ops>(context, time, true))
            Restart(context);
    } else if (time > context.mLastTime) {
        Seek<Ops>(context, time, false);  // a jump forward past a kept state starts there
    }
    // Set after Seek, which compares its points with the previous time.
    context.mLastTime = time;
    ConsumeRecords<Ops>(context, time);

    if ((mFlags & eNeedsRefresh) != 0)
        Refresh();
    const F now = Ops::Set1(time);
    const F one = Ops::Set1(1.0f);
    const F tiny = Ops::Set1(1e-30f);
    float weightSum = 0.0f;
    for (uint64_t group = 0; group < context.mGroupCount; ++group) {
        const float* rows = context.mTracks.data() + group * CSPK2Context::kTrackRows * 4;
        // Rows are loaded where they are used: a copy of all of them first went through memory.
        auto track = [rows](int32_t r) { return Ops::Load(rows + 4 * r); };
        // Each lane's own fraction, the time since key A times the reciprocal of the gap (not a
        // division: the two differ in the last bit); keys at one time give the newer key.
        auto fraction = [&](F timeA, F timeB) {
            // A gap near zero is replaced by one before the division, and the result is then
            // dropped for 1. Otherwise, keys at 1.0 and 1.5 with time 1.2 give 0.2 * (1 / 0.5) =
            // 0.4.
            const F gap = Ops::Sub(timeB, timeA);
            const F u = Ops::Mul(Ops::Sub(now, timeA), Ops::Div(one, Ops::SelectGe(gap, tiny, gap, one)));
            return Ops::SelectGe(gap, tiny, u, one);
        };
        const F uT = fraction(track(CSPK2Context::eTransA), track(CSPK2Context::eTransB));
        const F uR = fraction(track(CSPK2Context::eRotA), track(CSPK2Context::eRotB));
        // Entries 0 to 2 are the translation and 3 to 6 the rotation.
        F result[7];
        for (int c = 0; c < 3; ++c)
            result[c] = Kernels::Lerp(track(CSPK2Context::eTransA + 1 + c), track(CSPK2Context::eTransB + 1 + c), uT);
        const F rotationA[4] = {track(CSPK2Context::eRotA + 1), track(CSPK2Context::eRotA + 2),
                                track(CSPK2Context::eRotA + 3), track(CSPK2Context::eRotA + 4)};
        const F rotationB[4] = {track(CSPK2Context::eRotB + 1), track(CSPK2Context::eRotB + 2),
                                track(CSPK2Context::eRotB + 3), track(CSPK2Context::eRotB + 4)};
        Kernels::BlendRotation(rotationA, rotationB, uR, result + 3);
        // Mirrors the blended values; Map has already sent the tracks to the mirror joints, and a
        // mirrored pose needs both.
        if (mirrored)
            Kernels::Mirror(result);
        float groupRows[SkeletonPose::kGroupFloats];
        Kernels::StoreRows(groupRows, result);
        WriteSkeletonPoseGroup(out, groupRows, context.mTargetJoints.data() + 4 * group, additive, weights, &weightSum);
    }
    // Coverage depends on the weights of all groups together, so it is set after the last one.
    FinishSkeletonPoseResult(out, additive, weightSum);
}

// The template bodies are in this source file, so both versions are instantiated here for callers
// elsewhere to link against; ComputeValue itself uses only the first.
template void CompressedSkeletonPoseKeys2::ComputePose<Sse2Float4>(SkeletonPoseBuffer&, PlaybackController*, float,
                                                                  const float*);
template void CompressedSkeletonPoseKeys2::ComputePose<ScalarFloat4>(SkeletonPoseBuffer&, PlaybackController*, float,
                                                                    const float*);
