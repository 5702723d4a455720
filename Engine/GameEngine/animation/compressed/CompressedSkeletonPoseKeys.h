#pragma once
// CompressedSkeletonPoseKeys: the translations and rotations of every joint of a character
// over time, as one compressed block (first generation: samples at times shared by all
// joints, each a full sample or a small delta against the one before). Evaluation maps the
// block's tracks to the joints of the output's skeleton by name (through the mirror joints
// when the controller plays mirrored), decodes forward keeping the four newest samples,
// interpolates four joints at a time and writes into the pose record the skeleton-pose mixer
// hands it (SkeletonPoseBuffer). Decode state is kept per playback controller. A jump (back
// in time, or forward past a full sample) starts decoding at the last full sample before the
// two samples it interpolates: a full sample does not depend on the ones before it, so the
// pose is the one decoding from the start gives. Where a kept decoded sample lies later than
// that full sample, the jump starts there instead (Checkpoints: every few samples, decoded
// from the start once per block, at the first jump that can use them).
//
// Block (little-endian, B tracks, S samples, K full samples, N schedule entries):
//   0    six 16-byte vectors: delta translation min, range; delta rotation min, range; full
//        translation min, range (x, y, z, unused)
//   96   B, S, K, N (int32 each); 112: 16 unused bytes
//   128  joint name of each track (8 bytes, the Symbol value)
//   then K full samples of 16 B bytes (per group of four tracks W0..W3: translation from W0
//        low / W1 high, rotation x, y, z from W2 low / W3 high, w the missing component),
//        S - K delta samples of 8 B bytes (per group D0: translation delta 10/11/11, D1:
//        rotation delta x, y, z), S sample times (float32), N schedule entries (int32:
//        entry 0 deltas before the first full sample, entry i deltas after full sample i).
// A block whose counts do not fit its size, whose track count is not a multiple of 4 or
// whose schedule is negative or names more deltas than it holds is refused when it is
// attached (a console message; it then writes nothing).
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "animation/compressed/PoseKernels.h"
#include "animation/SkeletonPose.h"
#include "animation/values/interface/AnimationValueInterfaceBase.h"

class Skeleton;
class CompressedSkeletonPoseKeys;
template <class T>
struct MetaTypeDescriptor;

// Shared by both generations: reads the 4-byte size and the block into the key data
// (reserving the size, rounded up to 32 when asked); null with a console message when it
// cannot.
const uint8_t* ReadSkeletonPoseBlock(AnimationValueSerializeContext& context, uint32_t& outSize, bool roundTo32);
// Whether `out` is a record this value can write: a skeleton, slots for its joints and the
// arrays the value writes (the additive pose for an additive value). Values leave alone a
// record that is not.
bool SkeletonPoseRecordFits(const SkeletonPoseBuffer& out, bool additive);
// Writes one group's decoded rows into the output (lanes whose target is a joint with a bone
// weight above 0); adds the weights written to *pWeightSum. Additive values write the
// weighted additive rows.
void WriteSkeletonPoseGroup(SkeletonPoseBuffer& out, const float* rows, const int16_t* targets, bool additive,
                            const float* weights, float* pWeightSum);
// Sets the output's coverage: none for an additive value; else full when the weights written
// sum to the slot count (less 1e-6), partial when they sum to more than 1e-6, else unchanged.
void FinishSkeletonPoseResult(SkeletonPoseBuffer& out, bool additive, float weightSum);
// A scale and minimum from a block's range and minimum vectors at `rangeAt` / `minimumAt`.
PoseQuantity ReadPoseQuantity(const uint8_t* pBlock, uint32_t minimumAt, uint32_t rangeAt, float stepX, float stepYZ);
// The joint a track named `jointName` drives in `out` (through the mirror joint when
// mirrored); -1 when none, or when the joint lies outside the output.
int32_t FindPoseTarget(const SkeletonPoseBuffer& out, uint64_t jointName, bool mirrored);

// The first generation's decode state of one controller. Copies duplicate the arrays.
struct CompressedSkeletonPoseContext {
    std::vector<int16_t> mTargetJoints;       // per active group, four joint indices (-1: none)
    std::vector<int16_t> mActiveGroupTracks;  // per active group, its first track
    std::vector<float> mRing;                 // four slots of 28 floats per active group
    int32_t mActiveTrackCount = 0;
    int32_t mLastSample = 0xFFFFFF;
    int32_t mRingPos = 0;
    int32_t mScheduleIndex = 0;
    int32_t mDeltasLeft = 0;
    int32_t mFullSamplesRead = 0;
    int32_t mDeltaSamplesRead = 0;
    int32_t mSkeletonSerial = -1;
    bool mbMirrored = false;
    bool mbMapped = false;
};

// What both generations share: the block, borrowed from the animation's key data (or the
// caller's bytes: a copy of the keys shares it and nothing frees it), checked when it is
// attached.
class CompressedSkeletonPoseBlock : public AnimationValueInterfaceBase {
public:
    // Both generations produce whole skeleton poses.
    MetaClassDescription* GetValueDescription() const override { return GetTypeDescription<SkeletonPose>(); }
    // Reads the 4-byte size and the block into the animation's key data. A refused block is
    // kept and writes nothing, so the rest of the animation still loads (answers 1).
    int Serialize(AnimationValueSerializeContext& context, uint16_t typeGroupWord) override;
    // Borrows `size` bytes at pData (which must outlive the keys and not move); false, with
    // a console message, when the block is refused.
    bool Attach(const uint8_t* pData, uint32_t size);

    bool IsValid() const { return mbValid; }
    uint32_t GetDataSize() const { return mDataSize; }

protected:
    // Its description lists mDataSize.
    friend struct MetaTypeDescriptor<CompressedSkeletonPoseKeys>;

    // roundReserveTo32: the first generation reserves its size rounded up to 32 bytes.
    explicit CompressedSkeletonPoseBlock(bool roundReserveTo32) : mbRoundReserveTo32(roundReserveTo32) {}
    // Reads and checks the block's header; false when the block is damaged.
    virtual bool ReadLayout() = 0;

    const uint8_t* mpData = nullptr;
    uint32_t mDataSize = 0;
    bool mbValid = false;
    uint32_t mSerial = 0;

private:
    bool mbRoundReserveTo32;
};

class CompressedSkeletonPoseKeys : public CompressedSkeletonPoseBlock {
public:
    CompressedSkeletonPoseKeys() : CompressedSkeletonPoseBlock(true) {}
    MetaClassDescription* GetDescription() const override;

    // pOut is a SkeletonPoseBuffer; contribution points at one weight per joint slot.
    void ComputeValue(void* pOut, PlaybackController* controller, float time, const float* contribution) override;
    // ComputeValue with the given four-wide operations (Sse2Float4 or ScalarFloat4).
    template <class Ops>
    void ComputePose(SkeletonPoseBuffer& out, PlaybackController* controller, float time, const float* weights);

private:
    struct Layout {
        int32_t mTracks = 0, mSamples = 0, mFullSamples = 0, mScheduleLength = 0;
        uint64_t mFullOffset = 0, mDeltaOffset = 0, mTimesOffset = 0, mScheduleOffset = 0;
    };
    bool ReadLayout() override;
    int32_t Schedule(int32_t index) const;
    float SampleTime(int32_t index) const;
    void Map(CompressedSkeletonPoseContext& context, const SkeletonPoseBuffer& out, bool mirrored) const;
    void Restart(CompressedSkeletonPoseContext& context) const;
    template <class Ops>
    void DecodeSample(CompressedSkeletonPoseContext& context, int32_t sample, int32_t slot, int32_t previousSlot) const;
    // Where decoding can start without the samples before: a full sample the block holds,
    // with the decode counters as a restart reaches it.
    struct SeekPoint {
        int32_t mSample = 0;
        int32_t mScheduleIndex = 0;
        int32_t mDeltasLeft = 0;
        int32_t mFullSamplesRead = 0;
        int32_t mDeltaSamplesRead = 0;
    };
    void FindSeekPoints();
    // Samples decoded from the start as forward play decodes them: after every
    // kCheckpointSpacing-th sample, the decode counters (mSample: the next sample) and the
    // decoded rows of every group of the block (one set per kind of four-wide operations,
    // made at the first jump that can use them; shared by copies, which share the block).
    // Every third sample: a jump decodes at most four samples, for about 9 bytes per track
    // and sample, near what the block's deltas take (a table past 16 MB is not made).
    struct Checkpoints {
        std::atomic<bool> mbMade[2] = {false, false};
        std::vector<SeekPoint> mPoints[2];
        std::vector<float> mRows[2];  // per point, 28 floats per group
    };
    static constexpr int32_t kCheckpointSpacing = 3;
    template <class Ops>
    const Checkpoints* MakeCheckpoints() const;
    // Moves the context to the latest place at or before `sample` where decoding can start
    // (a seek point, decoded next, or a checkpoint, its rows put in the ring) when that lies
    // after the context's last sample or `restart` is set; else restarts it when `restart`.
    template <class Ops>
    void Seek(CompressedSkeletonPoseContext& context, int32_t sample, bool restart) const;

    Layout mLayout;
    std::vector<SeekPoint> mSeekPoints;  // ascending
    std::shared_ptr<Checkpoints> mpCheckpoints;
    PoseQuantity mFullTranslation{}, mDeltaTranslation{}, mDeltaRotation{};
};

KV_META_CLASS_NAME(CompressedSkeletonPoseKeys)
