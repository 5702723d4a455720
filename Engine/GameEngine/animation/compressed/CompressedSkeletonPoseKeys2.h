#pragma once
// CompressedSkeletonPoseKeys2: the second generation of compressed skeleton poses. Every
// joint has a translation track and a rotation track with their own key times; the keys of
// all tracks are interleaved in one record stream ordered by when the decoder needs them,
// and decoding keeps, per track, the two keys around the current time (key A older, key B
// newer). A jump back in time (or forward past one) starts from the latest of a few decode
// states kept for the block (CSPK2SeekTable) instead of the stream's start (or its state). What it shares with the first generation (mapping by joint name, mirroring, the
// packed words, writing into the SkeletonPoseBuffer, per-controller state) is in
// CompressedSkeletonPoseKeys.h.
//
// Block (little-endian, B tracks, V bytes of values):
//   0   delta translation minimum, range; delta rotation minimum, range; absolute
//       translation minimum, range (three floats each)
//   72  time span (float: the time of quantised time 65535); 76: B (uint16); 80: V (uint64)
//   96  value area: 16-byte vectors, taken in batches of four values (two vectors for
//       absolute values, 20/22/22 bits; one for deltas, 10/11/11 bits)
//   96 + V        joint name of each track (8 bytes)
//   96 + V + 8 B  records (uint32) to the end of the block: bits 0-15 quantised time,
//                 16-27 track, 28-29 which decoded rotation component goes where, 30
//                 rotation key, 31 delta key
// A block whose value area or names do not fit, whose value area is not whole vectors or
// whose records name a track past B is refused when it is attached. Two keys of a track at
// the same time give the newer one.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "animation/compressed/CompressedSkeletonPoseKeys.h"

// The second generation's decode state of one controller. Copies duplicate the arrays.
struct CSPK2Context {
    static constexpr int32_t kTrackRows = 18;  // per group: see the key rows below
    enum : int32_t { eTransA = 0, eTransB = 4, eRotA = 8, eRotB = 13 };  // time rows; values follow

    int32_t mSkeletonSerial = -1;
    bool mbMirrored = false;
    bool mbBuilt = false;
    float mLastTime = 0.0f;
    uint64_t mGroupCount = 0;
    uint64_t mStreamPos = 0;  // byte offset of the next record
    uint64_t mValuesPos = 0;  // byte offset of the next value vector
    std::vector<float> mTracks;          // kTrackRows rows of four floats per group
    std::vector<int16_t> mTargetJoints;  // per lane of every group; -1 (0xFFFF): none
    uint64_t mBatchPositions[4] = {4, 4, 4, 4};  // next lane of each kind; 4: used up
    float mBatches[4][4][4] = {};                // [kind][component][lane]
};

// Decode states of a block at a few times, for a jump in time to start from (one set
// per kind of four-wide operations, made at the first jump that needs it). The state reached
// from a restart at time t, carried on to a later time, is the state a restart reaches at
// that time: records are taken in stream order up to the first one not yet due.
struct CSPK2SeekTable {
    struct Point {
        float mTime = 0.0f;
        CSPK2Context mState;
    };
    std::atomic<bool> mbMade[2] = {false, false};
    std::vector<Point> mPoints[2];
};

class CompressedSkeletonPoseKeys2 : public CompressedSkeletonPoseBlock {
public:
    // Named "SkeletonPose", of the skeleton-pose kind.
    CompressedSkeletonPoseKeys2();
    MetaClassDescription* GetDescription() const override;

    // pOut is a SkeletonPoseBuffer; contribution points at one weight per joint slot.
    void ComputeValue(void* pOut, PlaybackController* controller, float time, const float* contribution) override;
    template <class Ops>
    void ComputePose(SkeletonPoseBuffer& out, PlaybackController* controller, float time, const float* weights);
    // Writes the block in its stored form (the 4-byte size, then the bytes) to a stream that
    // writes, for a tool that stores an animation's poses; answers the result of the bytes'
    // write. A stream that reads is refused (0, a console message): the block is read by
    // Serialize, which reserves its storage in the animation's key data first.
    virtual int SerializeData(MetaStream& stream);

private:
    bool ReadLayout() override;
    void Map(CSPK2Context& context, const SkeletonPoseBuffer& out, bool mirrored) const;
    void Restart(CSPK2Context& context) const;
    template <class Ops>
    bool LoadBatch(CSPK2Context& context, int kind) const;
    template <class Ops>
    void ConsumeRecords(CSPK2Context& context, float time) const;
    // Sets the context to the latest kept state at or before `time` (unless `restart`, only
    // one after the context's last time); false when there is none (the context is left
    // alone).
    template <class Ops>
    bool Seek(CSPK2Context& context, float time, bool restart) const;

    uint32_t mTrackCount = 0;
    float mTimeSpan = 0.0f;
    uint64_t mValuesStart = 0, mValuesEnd = 0, mNamesStart = 0, mRecordsStart = 0, mRecordsEnd = 0;
    PoseQuantity mAbsoluteTranslation{}, mDeltaTranslation{}, mDeltaRotation{};
    std::shared_ptr<CSPK2SeekTable> mpSeekTable;  // shared by copies, which share the block
};

KV_META_CLASS_NAME(CompressedSkeletonPoseKeys2)
