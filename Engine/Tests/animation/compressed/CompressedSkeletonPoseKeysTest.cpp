/*
 * Decodes hand-made blocks of full and delta samples with the first-generation skeleton pose keys
 * and compares the joints with a plain reference calculation. FirstGenerationBlock writes the
 * bytes, Sample1 and Blend work out what a time should give, and ExpectJoint compares the rows.
 * Other tests cover mirrored and additive output, refused blocks and records, and the stored form
 * of both generations. The last fixture sends the same block through the skeleton pose mixer.
 * Tests of one fixture object reuse its keys and controller, so flags set in one part of a test
 * are taken back before the next.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "animation/Skeleton.h"
#include "animation/compressed/CompressedSkeletonPoseKeys.h"
#include "animation/compressed/CompressedSkeletonPoseKeys2.h"
#include "animation/compressed/StoredKeys.h"  // test helper
#include "animation/compressed/PoseBlockBuilder.h"  // test helper
#include "animation/compressed/PoseRecord.h"  // test helper
#include "animation/mixers/AnimationMixerSkeletonPose.h"
#include "animation/mixers/MixerTestSupport.h"  // test helper
#include "script/runtime/PlaybackController.h"
#include "support/engine/ConsoleCapture.h"

namespace compressed_skeleton_pose_keys_test {

namespace {

struct Joint {
    float t[3];
    float r[4];
};

// With two components at sqrt(0.5) a rotation is a quarter turn: (0, 0, kH, kH) turns about z,
// (kH, 0, 0, kH) about x.
const float kH = std::sqrt(0.5f);
// Tracks "root", "arm_l", "arm_r", "tail" (no such joint). Samples at 0, 1 and 2 s: a full
// sample, a delta of (+0.5, -0.5, 0) with a turn of 0.05 about x, another full sample.
const Joint kSample0[4] = {{{1, 2, 3}, {0, 0, 0, 1}}, {{-1, 0, 0.5f}, {0, 0, kH, kH}},
                           {{0, 0, 0}, {0, 0, 0, 1}}, {{4, 4, 4}, {0, 0, 0, 1}}};
const Joint kSample2[4] = {{{2, 2, 2}, {0, 0, 0, 1}}, {{1, 1, 1}, {kH, 0, 0, kH}},
                           {{3, 0, -3}, {0, 1, 0, 0}}, {{0, 0, 0}, {0, 0, 0, 1}}};
const float kDeltaT[3] = {0.5f, -0.5f, 0.0f};
const float kDeltaR[3] = {0.05f, 0.0f, 0.0f};

// Writes four vectors of four words: translation low, translation high, rotation low, rotation
// high, with one lane for each track. A translation x of 1 becomes (1 + 10) / (20 / 1048575),
// about 576716. Only x, y and z of a rotation are stored, so w has to be rebuilt as a root and the
// samples need w of at least 0, which the tables above keep to.
void PutFullSample(PoseBytes& block, const Joint* joints) {
    uint32_t w[4][4];
    for (int lane = 0; lane < 4; ++lane) {
        const Joint& j = joints[lane];
        PackWide(Quantize(j.t[0], -10, 20 * 9.536752e-7f, 20), Quantize(j.t[1], -10, 20 * 2.3841864e-7f, 22),
                 Quantize(j.t[2], -10, 20 * 2.3841864e-7f, 22), w[0][lane], w[1][lane]);
        PackWide(Quantize(j.r[0], -1, 1.9073505e-6f, 20), Quantize(j.r[1], -1, 4.768373e-7f, 22),
                 Quantize(j.r[2], -1, 4.768373e-7f, 22), w[2][lane], w[3][lane]);
    }
    for (auto& vector : w)
        for (uint32_t word : vector)
            block.Put(word);
}

// The block, with the header fields given (so damaged ones can be made).
PoseBytes FirstGenerationBlock(int32_t tracks = 4, int32_t samples = 3, int32_t full = 2,
                               std::vector<int32_t> schedule = {0, 1}) {
    // The order is fixed: ranges, counts, names, full samples, delta translations, delta
    // rotations, sample times, schedule. The arguments change the counts and the schedule only;
    // names, samples and the three times stay the same, which is how a header comes to claim more
    // or less than the block holds.
    PoseBytes block;
    block.PutVector(-0.5f, -1, -1).PutVector(1.023f, 2.047f, 2.047f);  // delta translation: steps of 0.001
    block.PutVector(-0.5f, -1, -1).PutVector(1.023f, 2.047f, 2.047f);  // delta rotation
    block.PutVector(-10, -10, -10).PutVector(20, 20, 20);              // full translation
    block.Put(tracks).Put(samples).Put(full).Put(static_cast<int32_t>(schedule.size())).Zeros(16);
    block.PutName("root").PutName("arm_l").PutName("arm_r").PutName("tail");
    PutFullSample(block, kSample0);
    PutFullSample(block, kSample2);
    for (int lane = 0; lane < 4; ++lane)
        block.Put(PackWord(Quantize(kDeltaT[0], -0.5f, 1.023f * 9.775171e-4f, 10),
                           Quantize(kDeltaT[1], -1, 2.047f * 4.885198e-4f, 11),
                           Quantize(kDeltaT[2], -1, 2.047f * 4.885198e-4f, 11)));
    for (int lane = 0; lane < 4; ++lane)
        block.Put(PackWord(Quantize(kDeltaR[0], -0.5f, 1.023f * 9.775171e-4f, 10),
                           Quantize(kDeltaR[1], -1, 2.047f * 4.885198e-4f, 11),
                           Quantize(kDeltaR[2], -1, 2.047f * 4.885198e-4f, 11)));
    block.Put(0.0f).Put(1.0f).Put(2.0f);
    // Entry i is the number of deltas that come before full sample i. {0, 1} gives full, delta,
    // full, and {1, 0} gives delta, full, full.
    for (int32_t entry : schedule)
        block.Put(entry);
    return block;
}

// A skeleton "root", "arm_l", "arm_r" (arms mirror each other), with `extra` more joints.
Skeleton MakeSkeleton(int extra = 0) {
    Skeleton skeleton;
    const char* names[3] = {"root", "arm_l", "arm_r"};
    const int32_t mirrors[3] = {0, 2, 1};
    for (int i = 0; i < 3 + extra; ++i) {
        Skeleton::Entry* entry = skeleton.mEntries.AddElement();
        entry->mJointName = Symbol(i < 3 ? names[i] : "extra");
        entry->mMirrorBoneIndex = i < 3 ? mirrors[i] : -1;
    }
    return skeleton;
}

// The sample-1 value of a joint: sample 0 plus the delta, turned by the delta rotation.
Joint Sample1(int lane) {
    // The delta adds to the translation and multiplies the rotation from the right. For arm_l, (0,
    // 0, 0.7071, 0.7071) turned by 0.05 about x gives about (0.0354, 0.0354, 0.7062, 0.7062); with
    // the factors swapped, y would be negative.
    Joint j = kSample0[lane];
    for (int c = 0; c < 3; ++c)
        j.t[c] += kDeltaT[c];
    const Quaternion p(j.r[0], j.r[1], j.r[2], j.r[3]);
    const float dw = std::sqrt(1.0f - kDeltaR[0] * kDeltaR[0]);
    const Quaternion d(kDeltaR[0], 0, 0, dw);
    j.r[0] = p.w * d.x + p.x * d.w + p.y * d.z - p.z * d.y;
    j.r[1] = p.w * d.y - p.x * d.z + p.y * d.w + p.z * d.x;
    j.r[2] = p.w * d.z + p.x * d.y - p.y * d.x + p.z * d.w;
    j.r[3] = p.w * d.w - p.x * d.x - p.y * d.y - p.z * d.z;
    return j;
}

// lo + u (hi - lo), and the normalised rotation blend on the shorter side.
Joint Blend(const Joint& lo, const Joint& hi, float u) {
    Joint out;
    float dot = 0, length2 = 0;
    for (int c = 0; c < 4; ++c)
        dot += lo.r[c] * hi.r[c];
    for (int c = 0; c < 3; ++c)
        out.t[c] = lo.t[c] + u * (hi.t[c] - lo.t[c]);
    for (int c = 0; c < 4; ++c) {
        // A rotation and its negative are the same turn, so a negative dot product flips the sign
        // of `hi` to blend the short way. Outside 0 to 1 the weights extrapolate: u = 1.5 gives
        // -0.5 and 1.5, and the normalisation below restores unit length.
        out.r[c] = lo.r[c] * (1 - u) + hi.r[c] * (dot >= 0 ? u : -u);
        length2 += out.r[c] * out.r[c];
    }
    for (float& c : out.r)
        c /= std::sqrt(length2);
    return out;
}

// The rows are read from `pose`, not from the record, so that one helper can check both mPose and
// mAdditivePose. A tolerance of 0 asks for rows that are exactly as expected.
void ExpectJoint(const PoseRecord& out, int32_t joint, const Joint& expected, const std::vector<float>& pose,
                 float tolerance = 2e-4f) {
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(pose[PoseRecord::Index(joint, r)], expected.t[r], tolerance) << "joint " << joint << " row " << r;
    for (int r = 0; r < 4; ++r)
        EXPECT_NEAR(pose[PoseRecord::Index(joint, 3 + r)], expected.r[r], tolerance)
            << "joint " << joint << " row " << 3 + r;
    static_cast<void>(out);
}

class CompressedSkeletonPoseKeysTest : public ::testing::Test {
protected:
    void TearDown() override {
        mController = nullptr;
        PlaybackController::StopAll();
    }
    // The bytes are copied into mBlock first, so they last as long as the fixture whatever
    // temporary the caller passes. A test may attach again to give the same keys another block.
    void Attach(const PoseBytes& block) {
        mBlock = block;
        ASSERT_TRUE(mKeys.Attach(mBlock.bytes.data(), static_cast<uint32_t>(mBlock.bytes.size())));
    }
    PoseRecord Evaluate(float time, const Skeleton& skeleton) {
        PoseRecord out;
        out.Reset(&skeleton);
        const std::vector<float> weights(static_cast<size_t>(out.mBuffer.mBoneSlotCount), 1.0f);
        mKeys.ComputeValue(out.Get(), mController.Get(), time, weights.data());
        return out;
    }

    PoseBytes mBlock;
    CompressedSkeletonPoseKeys mKeys;
    Ptr<PlaybackController> mController{new PlaybackController()};
};

}  // namespace

TEST_F(CompressedSkeletonPoseKeysTest, DecodesFullAndDeltaSamplesAtAnyTime) {
    Attach(FirstGenerationBlock());
    const Skeleton skeleton = MakeSkeleton();
    struct Case {
        float time;
        int lo;  // the samples around the time and the fraction between them
        int hi;
        float u;
    };
    // A time on a sample starts the segment there, as 1.0 does with samples 1 and 2 at u = 0; the
    // last sample has no segment after it, so 2.0 ends one at u = 1. At 1.25 the root's x goes
    // from 1.5 to 2 and is 1.5 + 0.25 * 0.5 = 1.625.
    const Case cases[] = {
        {0.0f, 0, 1, 0.0f},  {0.5f, 0, 1, 0.5f}, {1.0f, 1, 2, 0.0f},  {1.25f, 1, 2, 0.25f},
        {2.0f, 1, 2, 1.0f},  {2.5f, 1, 2, 1.5f},  // after the last sample: extrapolated
        {0.25f, 0, 1, 0.25f},                     // back in time: a restart
        {-1.0f, 0, 1, -1.0f},                     // before the first sample: extrapolated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        const PoseRecord out = Evaluate(c.time, skeleton);
        for (int lane = 0; lane < 3; ++lane) {
            const Joint samples[3] = {kSample0[lane], Sample1(lane), kSample2[lane]};
            ExpectJoint(out, lane, Blend(samples[c.lo], samples[c.hi], c.u), out.mPose);
            EXPECT_EQ(out.mContributions[lane], 1.0f);
        }
        // Three of four padded joints written: a partial pose.
        EXPECT_EQ(out.mBuffer.mCoverage, ePoseCoverage_Partial);
    }
    // However many times were asked for, going forward and back, the controller holds a single
    // data object for these keys.
    EXPECT_EQ(mController->GetObjDataCount(), 1);
}

TEST_F(CompressedSkeletonPoseKeysTest, VectorAndScalarDecodingAgree) {
    Attach(FirstGenerationBlock());
    const Skeleton skeleton = MakeSkeleton();
    CompressedSkeletonPoseKeys scalarKeys;
    ASSERT_TRUE(scalarKeys.Attach(mBlock.bytes.data(), static_cast<uint32_t>(mBlock.bytes.size())));
    // The times include one past the last sample and a final step back, and the two decoders have
    // to agree without a tolerance.
    for (float time : {0.0f, 0.3f, 1.7f, 2.0f, 3.5f, 0.1f}) {
        PoseRecord vector, scalar;
        vector.Reset(&skeleton);
        scalar.Reset(&skeleton);
        const float weights[4] = {1, 1, 1, 1};
        mKeys.ComputePose<Sse2Float4>(vector.mBuffer, nullptr, time, weights);
        scalarKeys.ComputePose<ScalarFloat4>(scalar.mBuffer, nullptr, time, weights);
        EXPECT_EQ(vector.mPose, scalar.mPose) << time;
    }
}

TEST_F(CompressedSkeletonPoseKeysTest, MirroredAdditiveAndCompletePoses) {
    Attach(FirstGenerationBlock());
    { // Mirrored: each track drives its joint's mirror, with x, rotation y and z negated.
      const Skeleton skeleton = MakeSkeleton();
      // This evaluation comes first so that the controller has already been used unmirrored when
      // the flag changes; the next one has to follow the flag all the same.
      Evaluate(0.5f, skeleton);
      mController->mFlags.Set(ePlaybackMirrored);
      const PoseRecord out = Evaluate(0.0f, skeleton);
      Joint armL = kSample0[1];
      armL.t[0] = -armL.t[0];
      armL.r[1] = -armL.r[1];
      armL.r[2] = -armL.r[2];
      ExpectJoint(out, 2, armL, out.mPose);
      mController->mFlags.Clear(ePlaybackMirrored); }
    { // Additive: only the additive rows, weighted; the result becomes 0.
      mKeys.mFlags |= eAdditive;
      const Skeleton skeleton = MakeSkeleton();
      PoseRecord out;
      out.Reset(&skeleton);
      // Set to full beforehand, so that finding none afterwards shows the additive evaluation
      // changed it.
      out.mBuffer.mCoverage = ePoseCoverage_Full;
      // Joint 0 gets weight 0 and is expected to come out as no movement and no turn, although its
      // sample is (1, 2, 3).
      const float weights[4] = {0.0f, 1.0f, 1.0f, 1.0f};
      mKeys.ComputeValue(out.Get(), mController.Get(), 0.0f, weights);
      ExpectJoint(out, 0, Joint{{0, 0, 0}, {0, 0, 0, 1}}, out.mAdditivePose);  // weight 0
      ExpectJoint(out, 1, kSample0[1], out.mAdditivePose);
      ExpectJoint(out, 1, Joint{{0, 0, 0}, {0, 0, 0, 1}}, out.mPose, 0.0f);  // untouched
      EXPECT_EQ(out.mContributions[1], 0.0f);
      EXPECT_EQ(out.mBuffer.mCoverage, ePoseCoverage_None);
      mKeys.mFlags &= ~eAdditive; }
    { // Four joints of which only three have tracks: still partial. A skeleton whose padded
      // count the written weights reach: complete.
      const Skeleton four = MakeSkeleton(1);
      EXPECT_EQ(Evaluate(0.0f, four).mBuffer.mCoverage, ePoseCoverage_Partial);
      const Skeleton three = MakeSkeleton();
      PoseRecord out;
      out.Reset(&three);
      // Only three joints are written, but their weights add up to 2 + 1 + 1 = 4, the padded slot
      // count, and that is enough for full coverage. With weights of 1 the sum is 3 and the pose
      // is partial.
      const float weights[4] = {2.0f, 1.0f, 1.0f, 0.0f};
      mKeys.ComputeValue(out.Get(), mController.Get(), 0.0f, weights);
      EXPECT_EQ(out.mBuffer.mCoverage, ePoseCoverage_Full); }
    { // No joint matches: nothing is written.
      Skeleton strangers;
      strangers.mEntries.AddElement()->mJointName = Symbol("wheel");
      PoseRecord out;
      out.Reset(&strangers);
      // A marker: reading 7 again shows that the evaluation left the coverage alone instead of
      // setting it to none.
      out.mBuffer.mCoverage = 7;
      const float weight = 1.0f;
      mKeys.ComputeValue(out.Get(), mController.Get(), 0.0f, &weight);
      EXPECT_EQ(out.mBuffer.mCoverage, 7);
      EXPECT_EQ(out.mContributions[0], 0.0f); }
}

TEST_F(CompressedSkeletonPoseKeysTest, OneSampleAndDeltasFirst) {
    { // One sample: sample 0 at every time.
      PoseBytes block = FirstGenerationBlock(4, 1, 1, {});
      Attach(block);
      const Skeleton skeleton = MakeSkeleton();
      for (float time : {-1.0f, 0.0f, 5.0f})
          ExpectJoint(Evaluate(time, skeleton), 1, kSample0[1], Evaluate(time, skeleton).mPose); }
    { // Schedule entry 0 above 0: the first sample is a delta on the identity.
      // With a delta first there is no full sample to build on, so it applies to zero translation
      // and the identity: (0.5, -0.5, 0) and a w of sqrt(1 - 0.0025). The controller was last used
      // with the one-sample block, so this also shows that a new Attach isn't answered from the
      // earlier decode state.
      Attach(FirstGenerationBlock(4, 3, 2, {1, 0}));
      const Skeleton skeleton = MakeSkeleton();
      const PoseRecord out = Evaluate(0.0f, skeleton);
      ExpectJoint(out, 0, Joint{{0.5f, -0.5f, 0}, {0.05f, 0, 0, std::sqrt(1.0f - 0.0025f)}}, out.mPose); }
}

TEST(CompressedSkeletonPoseKeys, DamagedBlocksAreRefused) {
    struct Case {
        const char* what;
        PoseBytes block;
    };
    PoseBytes cut = FirstGenerationBlock();
    cut.bytes.erase(cut.bytes.end() - 4, cut.bytes.end());
    // Each case breaks one relation between header and data. The cut removes the last schedule
    // entry, 4 bytes. Three samples of which two are full leave one delta, while the schedule {1,
    // 1} asks for two.
    const Case cases[] = {
        {"cut short", cut},
        {"tracks not a multiple of four", FirstGenerationBlock(3)},
        {"more full samples than samples", FirstGenerationBlock(4, 1, 2, {})},
        {"a negative schedule entry", FirstGenerationBlock(4, 3, 2, {0, -1})},
        {"more deltas than the block holds", FirstGenerationBlock(4, 3, 2, {1, 1})},
        {"too small for a header", PoseBytes{std::vector<uint8_t>(64, 0)}},
    };
    for (const Case& c : cases) {
        CompressedSkeletonPoseKeys keys;
        ConsoleCapture console;
        EXPECT_FALSE(keys.Attach(c.block.bytes.data(), static_cast<uint32_t>(c.block.bytes.size()))) << c.what;
        EXPECT_TRUE(console.Contains("is damaged")) << c.what;
        const Skeleton skeleton = MakeSkeleton();
        PoseRecord out;
        // Keys that refused their block can still be evaluated; the record then ends with no
        // coverage.
        out.Reset(&skeleton);
        const float weights[4] = {1, 1, 1, 1};
        keys.ComputeValue(out.Get(), nullptr, 0.5f, weights);
        EXPECT_EQ(out.mBuffer.mCoverage, ePoseCoverage_None) << c.what;
    }
}

TEST(CompressedSkeletonPoseKeys, ReadsTheStoredFormOfBothGenerations) {
    const PoseBytes block = FirstGenerationBlock();
    StoredKeys stored;
    // The stored form is a 32-bit byte count followed by the block itself.
    stored.Put(static_cast<uint32_t>(block.bytes.size())).Append(block.bytes);
    std::vector<uint8_t> keyData(2048);
    int32_t used = 0;
    CompressedSkeletonPoseKeys first;
    ASSERT_EQ(ReadStoredKeys(first, stored.bytes, keyData, &used), 1);
    EXPECT_TRUE(first.IsValid());
    EXPECT_EQ(first.GetDataSize(), block.bytes.size());
    EXPECT_EQ(used, static_cast<int32_t>((block.bytes.size() + 31) & ~size_t{31}));  // rounded to 32

    // The second generation reserves the size itself (the key data rounds it to 4).
    CompressedSkeletonPoseKeys2 second;
    StoredKeys odd;
    // A 96-byte header of zeros and one byte more, too little for a 4-byte record. 97 is rounded
    // up to 100 here, where the first generation's rounding would give 128.
    odd.Put(uint32_t{97}).Append(std::vector<uint8_t>(97, 0));
    ASSERT_EQ(ReadStoredKeys(second, odd.bytes, keyData, &used), 1);
    EXPECT_EQ(used, 100);
    EXPECT_TRUE(second.IsValid());  // no tracks, no values, no records

    { // A block larger than the key data: refused.
      std::vector<uint8_t> small(64);
      CompressedSkeletonPoseKeys keys;
      ConsoleCapture console;
      EXPECT_EQ(ReadStoredKeys(keys, stored.bytes, small), 0);
      EXPECT_TRUE(console.Contains("does not fit")); }
}

TEST(CompressedSkeletonPoseKeys, SecondGenerationWritesItsStoredForm) {
    // 98 bytes: no tracks, no values, no whole record; the unused bytes 88-95 and the two
    // bytes after them marked.
    PoseBytes block;
    // The marked bytes carry no meaning for the decoder, so they come back from writing only if
    // the block is copied whole and not put together again from its fields.
    block.Zeros(88).Put(uint64_t{0xA5A5A5A5A5A5A5A5ull}).Put(uint16_t{0x0102});
    StoredKeys stored;
    stored.Put(uint32_t{98}).Append(block.bytes);
    std::vector<uint8_t> keyData(128);
    CompressedSkeletonPoseKeys2 keys;
    ASSERT_EQ(ReadStoredKeys(keys, stored.bytes, keyData), 1);

    // `storage` holds the reference, and this plain pointer is kept beside it to reach the written
    // bytes after the writer is closed.
    auto* written = new metatest::MemoryStorage();
    Ptr<MetaStreamStorage> storage(written);
    MetaStream writer;
    ASSERT_TRUE(writer.OpenOnStorage(storage, eMetaStream_Write, MetaStreamOpenParams{}));
    EXPECT_EQ(keys.SerializeData(writer), 1);
    writer.Close();
    MetaStream reader;
    ASSERT_TRUE(reader.OpenOnStorage(metatest::MakeStorage(written->mBytes), eMetaStream_Read, MetaStreamOpenParams{}));
    // 4 bytes of size and 98 of block, so the comparison covers the size prefix too.
    std::vector<uint8_t> bytes(stored.bytes.size());
    EXPECT_TRUE(reader.SerializeBytes(bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_EQ(bytes, stored.bytes);

    // A stream that reads would write into the animation's key data: refused, nothing read.
    ConsoleCapture console;
    EXPECT_EQ(keys.SerializeData(reader), 0);
    EXPECT_TRUE(console.Contains("read only with its animation"));
    EXPECT_EQ(std::vector<uint8_t>(keyData.begin(), keyData.begin() + 98), block.bytes);
}

TEST_F(CompressedSkeletonPoseKeysTest, RecordsOfAnotherSizeAreLeftAlone) {
    Attach(FirstGenerationBlock());
    const Skeleton skeleton = MakeSkeleton();
    const Skeleton larger = MakeSkeleton(5);
    const float weights[4] = {1, 1, 1, 1};
    // Each pass damages one field of a new record and expects the rows unchanged and no coverage.
    // In the first, the larger skeleton has 3 + 5 = 8 joints against the record's 4 slots, so
    // writing by its joint count would run past the rows.
    for (int damage = 0; damage < 4; ++damage) {
        PoseRecord out;
        out.Reset(&skeleton);
        if (damage == 0)
            out.mBuffer.mpSkeleton = &larger;  // more joints than the record has slots
        else if (damage == 1)
            out.mBuffer.mpBoneContributions = nullptr;
        else if (damage == 2)
            out.mBuffer.mValue.mpData = nullptr;
        else
            out.mBuffer.mpSkeleton = nullptr;
        const std::vector<float> before = out.mPose;
        mKeys.ComputePose<Sse2Float4>(out.mBuffer, nullptr, 0.0f, weights);
        EXPECT_EQ(out.mPose, before) << damage;
        EXPECT_EQ(out.Coverage(), ePoseCoverage_None) << damage;
    }
    { // An additive value with no additive part in the record writes nothing.
      mKeys.mFlags |= eAdditive;
      PoseRecord out;
      out.Reset(&skeleton);
      out.mBuffer.mAdditiveValue.mpData = nullptr;
      const std::vector<float> before = out.mAdditivePose;
      mKeys.ComputePose<Sse2Float4>(out.mBuffer, nullptr, 0.0f, weights);
      EXPECT_EQ(out.mAdditivePose, before);
      mKeys.mFlags &= ~eAdditive; }
    { // Joints whose bone weight is 0 are not written; the others are.
      PoseRecord out;
      out.Reset(&skeleton);
      // This weight belongs to the record's bone and is separate from the weights passed to
      // ComputeValue, which are all 1 here.
      out.SetBoneWeights({1.0f, 0.0f, 1.0f, 1.0f});
      mKeys.ComputeValue(out.Get(), nullptr, 0.0f, weights);
      ExpectJoint(out, 0, kSample0[0], out.mPose);
      ExpectJoint(out, 1, Joint{{0, 0, 0}, {0, 0, 0, 1}}, out.mPose, 0.0f);
      EXPECT_EQ(out.mContributions[1], 0.0f);
      ExpectJoint(out, 2, kSample0[2], out.mPose); }
}

// Compressed poses played through the skeleton-pose mixer, the way a skeleton instance mixes
// them: alone (the mixer hands them its own record) and beside another controller (each
// entry gets a record of the mixer's).
class CompressedPoseMixingTest : public MixerFixture {
protected:
    void SetUp() override {
        MixerFixture::SetUp();
        EnsureTestScratch();
    }
    template <class Keys>
    void AddKeys(AnimationMixer<SkeletonPose>& mixer, PlaybackController* controller, const PoseBytes& block) {
        // The flag lets the mixer take the keys over: AddValue empties `handed`, which the last
        // check confirms, and nothing here deletes them.
        auto* keys = new Keys();
        ASSERT_TRUE(keys->Attach(block.bytes.data(), static_cast<uint32_t>(block.bytes.size())));
        keys->mFlags |= eOwnedByHolder;
        Ptr<AnimationValueInterfaceBase> handed(keys);
        mixer.AddValue(controller, handed, HandleBase(), kFullContributionScale);
        ASSERT_EQ(handed, nullptr);
    }
    struct Mixed {
        std::vector<Transform> joints;
        std::vector<float> contributions;
        int32_t coverage = 0;
    };
    // The pose buffer is allocated against `mark`, so the mark is declared first and outlives it.
    // Joints, contributions and coverage are copied into Mixed because both are gone when the
    // method returns.
    Mixed Mix(AnimationMixer<SkeletonPose>& mixer) {
        ScratchMark mark;
        SkeletonPoseBuffer out;
        out.Init(&mSkeleton);
        EXPECT_TRUE(out.AllocateAll(mark));
        mixer.ComputeValue(&out, nullptr, 0.0f, kFullContributionScale);
        Mixed mixed;
        for (int32_t j = 0; j < 3; ++j) {
            mixed.joints.push_back(out.GetBone(j));
            mixed.contributions.push_back(out.mpBoneContributions[j]);
        }
        mixed.coverage = out.mCoverage;
        return mixed;
    }
    static void ExpectSample0(const Mixed& mixed) {
        for (int32_t j = 0; j < 3; ++j) {
            SCOPED_TRACE(j);
            const Joint& expected = kSample0[j];
            EXPECT_NEAR(mixed.joints[j].mTrans.x, expected.t[0], 2e-4f);
            EXPECT_NEAR(mixed.joints[j].mTrans.y, expected.t[1], 2e-4f);
            EXPECT_NEAR(mixed.joints[j].mTrans.z, expected.t[2], 2e-4f);
            // The size of the dot product is compared instead of the components, because a mixer
            // may answer a rotation or its negative and both are the same turn.
            EXPECT_NEAR(std::fabs(mixed.joints[j].mRot.x * expected.r[0] + mixed.joints[j].mRot.y * expected.r[1] +
                                  mixed.joints[j].mRot.z * expected.r[2] + mixed.joints[j].mRot.w * expected.r[3]),
                        1.0f, 2e-4f);
            EXPECT_FLOAT_EQ(mixed.contributions[j], 1.0f);
        }
        EXPECT_EQ(mixed.coverage, ePoseCoverage_Partial);  // three of four slots
    }
    Skeleton mSkeleton = MakeSkeleton();
    PoseBytes mBlock = FirstGenerationBlock();
};

TEST_F(CompressedPoseMixingTest, AloneAndBesideAnotherController) {
    { AnimationMixer<SkeletonPose> mixer;
      AddKeys<CompressedSkeletonPoseKeys>(mixer, Controller(0), mBlock);
      ExpectSample0(Mix(mixer)); }
    { AnimationMixer<SkeletonPose> mixer;
      AddKeys<CompressedSkeletonPoseKeys>(mixer, Controller(0), mBlock);
      // The second controller plays the same block, and a blend of two equal poses is that pose
      // again. So the expected joints stay those of sample 0, and the contributions must still
      // come to 1.
      AddKeys<CompressedSkeletonPoseKeys>(mixer, Controller(0, 0.5f), mBlock);
      ExpectSample0(Mix(mixer)); }
}

}  // namespace compressed_skeleton_pose_keys_test
