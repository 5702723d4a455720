/*
 * Builds small pose blocks by hand, decodes them with the second-generation keys and compares the
 * poses with numbers that can be worked out on paper. The helpers quantise and pack values in
 * batches of four lanes, and SecondGenerationBlock joins header, value batches, joint names and
 * time records into one run of bytes. A test attaches such a block, evaluates it at chosen times
 * into a fresh PoseRecord and checks the rows. Evaluations through the fixture share one
 * controller, so the order of times in a test matters: a smaller time after a larger one exercises
 * the step back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "animation/Skeleton.h"
#include "animation/compressed/CompressedSkeletonPoseKeys2.h"
#include "animation/compressed/PoseBlockBuilder.h"  // test helper
#include "animation/compressed/PoseRecord.h"  // test helper
#include "script/runtime/PlaybackController.h"
#include "support/engine/ConsoleCapture.h"

namespace compressed_skeleton_pose_keys2_test {

namespace {

struct Key {
    float t[3];
    float r[4];
};

// Three stored rotation components lie within 1/sqrt(2) of 0, so each step times its largest code
// spans 1.41421: 1.3487004e-6 * (2^20 - 1) for the 20-bit field, 3.3717487e-7 * (2^22 - 1) for the
// 22-bit ones.
constexpr float kRotStepX = 1.3487004e-6f, kRotStepYZ = 3.3717487e-7f, kRotOffset = 0.70710677f;

// A record: quantised time, track, rotation component placement, rotation, delta.
uint32_t Record(uint32_t q, uint32_t track, bool rotation, bool delta, uint32_t f = 0) {
    // The track has bits 16 to 27, so 4095 is the largest index that leaves the other fields
    // alone. Record(32768, 1, true, false, 3) is 0x70018000.
    return q | (track << 16) | (f << 28) | (rotation ? 1u << 30 : 0u) | (delta ? 1u << 31 : 0u);
}

void PutAbsoluteTranslations(PoseBytes& block, const float (*t)[3]) {
    // A value takes 20 + 22 + 22 = 64 bits, split over two words. The four low words go first and
    // the four high words after them, 32 bytes a batch.
    uint32_t low[4], high[4];
    for (int lane = 0; lane < 4; ++lane)
        PackWide(Quantize(t[lane][0], -10, 20 * 9.536752e-7f, 20), Quantize(t[lane][1], -10, 20 * 2.3841864e-7f, 22),
                 Quantize(t[lane][2], -10, 20 * 2.3841864e-7f, 22), low[lane], high[lane]);
    for (uint32_t w : low)
        block.Put(w);
    for (uint32_t w : high)
        block.Put(w);
}

// Stored components c0, c1, c2 (c3 is rebuilt).
void PutAbsoluteRotations(PoseBytes& block, const float (*c)[3]) {
    uint32_t low[4], high[4];
    for (int lane = 0; lane < 4; ++lane)
        PackWide(Quantize(c[lane][0], -kRotOffset, kRotStepX, 20), Quantize(c[lane][1], -kRotOffset, kRotStepYZ, 22),
                 Quantize(c[lane][2], -kRotOffset, kRotStepYZ, 22), low[lane], high[lane]);
    for (uint32_t w : low)
        block.Put(w);
    for (uint32_t w : high)
        block.Put(w);
}

// Packs 10 + 11 + 11 bits into one word a lane, in steps of 0.001: with the offsets -0.5, -1 and
// -1, (0.5, -0.5, 0) gets codes of about 1000, 500 and 1000.
void PutDeltas(PoseBytes& block, const float (*d)[3]) {
    for (int lane = 0; lane < 4; ++lane)
        block.Put(PackWord(Quantize(d[lane][0], -0.5f, 1.023f * 9.775171e-4f, 10),
                           Quantize(d[lane][1], -1, 2.047f * 4.885198e-4f, 11),
                           Quantize(d[lane][2], -1, 2.047f * 4.885198e-4f, 11)));
}

// Tracks "root" (0) and "arm_l" (1) over a span of 2 s:
//   root translation (1, 2, 3) at 0, + (0.5, -0.5, 0) at 2; rotation identity at 0, turned
//   by 0.05 about x at 2.
//   arm translation (-1, 0, 0.5) at 0, (1, 1, 1) at 2; rotation (0, 0.8, 0, 0.6) at 0 (F = 2:
//   the rebuilt component is y), (0.8, 0, 0, 0.6) at 1 (F = 3: x), turned by 0.05 about z at 2.
PoseBytes SecondGenerationBlock(uint16_t tracks = 2, uint64_t valueBytes = 96) {
    // The header takes 96 bytes and the values 32 + 32 + 16 + 16 = 96. Both arguments change
    // header fields only, so a header can be made to disagree with the data behind it.
    PoseBytes block;
    block.Put(-0.5f).Put(-1.0f).Put(-1.0f).Put(1.023f).Put(2.047f).Put(2.047f);  // delta translation
    block.Put(-0.5f).Put(-1.0f).Put(-1.0f).Put(1.023f).Put(2.047f).Put(2.047f);  // delta rotation
    block.Put(-10.0f).Put(-10.0f).Put(-10.0f).Put(20.0f).Put(20.0f).Put(20.0f);  // absolute translation
    block.Put(2.0f).Put(tracks).Put(uint16_t{0}).Put(valueBytes).Zeros(8);
    const float absT[4][3] = {{1, 2, 3}, {-1, 0, 0.5f}, {1, 1, 1}, {0, 0, 0}};
    // 0.8 is beyond the stored range of 0.7071, so it is the component left out: the stored 0.6
    // gives it back as sqrt(1 - 0.36).
    const float absR[4][3] = {{0, 0, 0}, {0, 0.6f, 0}, {0.6f, 0, 0}, {0, 0, 0}};
    const float deltaT[4][3] = {{0.5f, -0.5f, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    const float deltaR[4][3] = {{0.05f, 0, 0}, {0, 0, 0.05f}, {0, 0, 0}, {0, 0, 0}};
    PutAbsoluteTranslations(block, absT);
    PutAbsoluteRotations(block, absR);
    PutDeltas(block, deltaT);
    PutDeltas(block, deltaR);
    block.PutName("root").PutName("arm_l");
    // Records take values of their kind in order of arrival: the third absolute translation
    // record, the arm's at 65535, gets lane 2 of absT, (1, 1, 1). Reordering records of one kind
    // would hand values to other keys. Times need not rise across tracks: the root's 65535 stands
    // before the arm's 32768.
    block.Put(Record(0, 0, false, false)).Put(Record(0, 0, true, false, 0));
    block.Put(Record(0, 1, false, false)).Put(Record(0, 1, true, false, 2));
    block.Put(Record(65535, 0, false, true)).Put(Record(32768, 1, true, false, 3));
    block.Put(Record(65535, 0, true, true)).Put(Record(65535, 1, false, false));
    block.Put(Record(65535, 1, true, true));
    return block;
}

Skeleton MakeSkeleton() {
    Skeleton skeleton;
    const char* names[3] = {"root", "arm_l", "arm_r"};
    const int32_t mirrors[3] = {0, 2, 1};
    for (int i = 0; i < 3; ++i) {
        Skeleton::Entry* entry = skeleton.mEntries.AddElement();
        entry->mJointName = Symbol(names[i]);
        entry->mMirrorBoneIndex = mirrors[i];
    }
    return skeleton;
}

// The product p * d, with the delta on the right and its w rebuilt from unit length: for 0.05 it
// is sqrt(1 - 0.0025) = 0.99875.
Quaternion Turn(const Quaternion& p, float dx, float dy, float dz) {
    const Quaternion d(dx, dy, dz, std::sqrt(1.0f - dx * dx - dy * dy - dz * dz));
    return Quaternion(p.w * d.x + p.x * d.w + p.y * d.z - p.z * d.y, p.w * d.y - p.x * d.z + p.y * d.w + p.z * d.x,
                      p.w * d.z + p.x * d.y - p.y * d.x + p.z * d.w, p.w * d.w - p.x * d.x - p.y * d.y - p.z * d.z);
}

// No shorter side is chosen, so the two rotations should have a positive dot product, as armAt0
// and armAt1 have with 0.36. A `u` above 1 extrapolates: at 2 the weights are -1 and 2.
Quaternion Nlerp(const Quaternion& a, const Quaternion& b, float u) {
    Quaternion q(a.x * (1 - u) + b.x * u, a.y * (1 - u) + b.y * u, a.z * (1 - u) + b.z * u, a.w * (1 - u) + b.w * u);
    q.Normalize();
    return q;
}

void ExpectJoint(const std::vector<float>& pose, int32_t joint, Vector3 t, Quaternion r, float tolerance = 3e-4f) {
    const float expected[7] = {t.x, t.y, t.z, r.x, r.y, r.z, r.w};
    for (int row = 0; row < 7; ++row)
        EXPECT_NEAR(pose[PoseRecord::Index(joint, row)], expected[row], tolerance) << "joint " << joint << " row " << row;
}

class CompressedSkeletonPoseKeys2Test : public ::testing::Test {
protected:
    void TearDown() override {
        mController = nullptr;
        PlaybackController::StopAll();
    }
    // The record is new for each call while the controller stays, so decode state can carry over
    // between times but written rows can't. Three joints are padded to four slots, hence four
    // weights.
    PoseRecord Evaluate(float time) {
        PoseRecord out;
        out.Reset(&mSkeleton);
        const float weights[4] = {1, 1, 1, 1};
        mKeys.ComputeValue(out.Get(), mController.Get(), time, weights);
        return out;
    }

    PoseBytes mBlock = SecondGenerationBlock();
    CompressedSkeletonPoseKeys2 mKeys;
    Skeleton mSkeleton = MakeSkeleton();
    Ptr<PlaybackController> mController{new PlaybackController()};
};

}  // namespace

TEST_F(CompressedSkeletonPoseKeys2Test, RecordsDecodeIntoPerTrackKeys) {
    ASSERT_TRUE(mKeys.Attach(mBlock.bytes.data(), static_cast<uint32_t>(mBlock.bytes.size())));
    EXPECT_EQ(mKeys.mName, Symbol("SkeletonPose"));
    EXPECT_EQ(mKeys.GetType(), eValueKind_SkeletonPose);
    const Quaternion identity(0, 0, 0, 1);
    const Quaternion armAt0(0, 0.8f, 0, 0.6f), armAt1(0.8f, 0, 0, 0.6f);
    const Quaternion armAt2 = Turn(armAt1, 0, 0, 0.05f);
    const Quaternion rootAt2 = Turn(identity, 0.05f, 0, 0);
    struct Case {
        float time;
        Vector3 rootT, armT;
        Quaternion rootR, armR;
    };
    // Times before the first key hold it, but times past the last one extrapolate: at 3 s the root
    // is at u = 3 / 2, so its x is 1 + 1.5 * 0.5 = 1.75. The arm's rotation has an extra key near
    // 1 s, so at 1.5 s it is halfway through its second segment while the arm's translation is at
    // 0.75 of its only one.
    const Case cases[] = {
        {-0.5f, {1, 2, 3}, {-1, 0, 0.5f}, identity, armAt0},  // before the first key: held
        {0.0f, {1, 2, 3}, {-1, 0, 0.5f}, identity, armAt0},
        {0.5f, {1.125f, 1.875f, 3}, {-0.5f, 0.25f, 0.625f}, Nlerp(identity, rootAt2, 0.25f), Nlerp(armAt0, armAt1, 0.5f)},
        {1.5f, {1.375f, 1.625f, 3}, {0.5f, 0.75f, 0.875f}, Nlerp(identity, rootAt2, 0.75f), Nlerp(armAt1, armAt2, 0.5f)},
        {3.0f, {1.75f, 1.25f, 3}, {2, 1.5f, 1.25f}, Nlerp(identity, rootAt2, 1.5f), Nlerp(armAt1, armAt2, 2.0f)},
        {0.25f, {1.0625f, 1.9375f, 3}, {-0.75f, 0.125f, 0.5625f}, Nlerp(identity, rootAt2, 0.125f),
         Nlerp(armAt0, armAt1, 0.25f)},  // back in time: a restart
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        const PoseRecord out = Evaluate(c.time);
        ExpectJoint(out.mPose, 0, c.rootT, c.rootR);
        ExpectJoint(out.mPose, 1, c.armT, c.armR);
        EXPECT_EQ(out.mContributions[2], 0.0f);
        EXPECT_EQ(out.mBuffer.mCoverage, ePoseCoverage_Partial);
    }

    // Mirrored: the arm track drives the other arm, with x and rotation y, z negated.
    mController->mFlags.Set(ePlaybackMirrored);
    // The arm's output moves from joint 1 to its mirror, joint 2: (-1, 0, 0.5) becomes (1, 0,
    // 0.5), and joint 1 is left without a contribution.
    const PoseRecord mirrored = Evaluate(0.0f);
    ExpectJoint(mirrored.mPose, 2, {1, 0, 0.5f}, Quaternion(0, -0.8f, 0, 0.6f));
    EXPECT_EQ(mirrored.mContributions[1], 0.0f);
}

TEST_F(CompressedSkeletonPoseKeys2Test, FractionsTakeTheReciprocalOfTheGap) {
    // One track, three absolute translation keys at 0, q = 21845 (2/3 s) and 2 s.
    PoseBytes block;
    block.Zeros(48).Put(-10.0f).Put(-10.0f).Put(-10.0f).Put(20.0f).Put(20.0f).Put(20.0f);
    block.Put(2.0f).Put(uint16_t{1}).Put(uint16_t{0}).Put(uint64_t{32}).Zeros(8);
    // The third key gives a segment that starts at the second. Without it the second key would be
    // reached at u = 1, through a + 1 * (b - a), which can round differently from b.
    const float absT[4][3] = {{1, 2, 3}, {2.3f, -1.7f, 0.1f}, {4, 4, 4}, {0, 0, 0}};
    PutAbsoluteTranslations(block, absT);
    block.PutName("root");
    block.Put(Record(0, 0, false, false)).Put(Record(21845, 0, false, false)).Put(Record(65535, 0, false, false));
    ASSERT_TRUE(mKeys.Attach(block.bytes.data(), static_cast<uint32_t>(block.bytes.size())));
    // About 0.66667 s. It has to match the decoder's key time to the bit, because the comparison
    // in the loop has no tolerance.
    const float timeB = (21845.0f * 1.5259022e-5f) * 2.0f;
    const float recip = 1.0f / timeB;
    // At a key's time its segment starts there (u = 0): the decoded keys as they are.
    const PoseRecord atB = Evaluate(timeB);
    const PoseRecord atA = Evaluate(0.0f);
    for (float time : {0.1f, 0.2f, 0.4f}) {  // times where t / gap and t * (1 / gap) differ
        SCOPED_TRACE(time);
        const PoseRecord out = Evaluate(time);
        const float u = (time - 0.0f) * recip;
        for (int row = 0; row < 3; ++row) {
            const float a = atA.mPose[PoseRecord::Index(0, row)];
            const float b = atB.mPose[PoseRecord::Index(0, row)];
            EXPECT_EQ(out.mPose[PoseRecord::Index(0, row)], a + u * (b - a)) << row;
        }
    }
}

TEST_F(CompressedSkeletonPoseKeys2Test, VectorAndScalarDecodingAgree) {
    ASSERT_TRUE(mKeys.Attach(mBlock.bytes.data(), static_cast<uint32_t>(mBlock.bytes.size())));
    CompressedSkeletonPoseKeys2 scalarKeys;
    ASSERT_TRUE(scalarKeys.Attach(mBlock.bytes.data(), static_cast<uint32_t>(mBlock.bytes.size())));
    for (float time : {0.0f, 0.7f, 1.2f, 2.5f, 0.1f}) {
        PoseRecord vector, scalar;
        vector.Reset(&mSkeleton);
        scalar.Reset(&mSkeleton);
        const float weights[4] = {1, 1, 1, 1};
        mKeys.ComputePose<Sse2Float4>(vector.mBuffer, nullptr, time, weights);
        scalarKeys.ComputePose<ScalarFloat4>(scalar.mBuffer, nullptr, time, weights);
        EXPECT_EQ(vector.mPose, scalar.mPose) << time;
    }
}

TEST_F(CompressedSkeletonPoseKeys2Test, KeysAtOneTimeAndDamagedBlocks) {
    { // Two keys of one track at the same time: the newer one, never a division by zero.
      // The arguments announce one track and 32 value bytes to match the cut that follows; the cut
      // also drops the old names and records, so new ones are appended.
      PoseBytes block = SecondGenerationBlock(1, 32);
      block.bytes.resize(96 + 32);  // the header and one absolute translation batch
      block.PutName("root").Put(Record(0, 0, false, false)).Put(Record(0, 0, false, false));
      CompressedSkeletonPoseKeys2 keys;
      ASSERT_TRUE(keys.Attach(block.bytes.data(), static_cast<uint32_t>(block.bytes.size())));
      // The two records take lanes 0 and 1 of the batch, (1, 2, 3) and then (-1, 0, 0.5), so the
      // second value is expected at the shared time and after it.
      for (float time : {0.0f, 0.5f}) {
          PoseRecord out;
          out.Reset(&mSkeleton);
          const float weights[4] = {1, 1, 1, 1};
          keys.ComputeValue(out.Get(), nullptr, time, weights);
          ExpectJoint(out.mPose, 0, {-1, 0, 0.5f}, Quaternion(0, 0, 0, 1));
      } }
    struct Case {
        const char* what;
        PoseBytes block;
    };
    PoseBytes badTrack = SecondGenerationBlock();
    badTrack.Put(Record(0, 4095, false, false));
    // 88 is not a multiple of 16, 4096 is more than the block has left, and 60000 tracks need far
    // more names than the two present.
    const Case cases[] = {
        {"a track index past the tracks", badTrack},
        {"a value area of part vectors", SecondGenerationBlock(2, 88)},
        {"a value area past the block", SecondGenerationBlock(2, 4096)},
        {"names past the block", SecondGenerationBlock(60000)},
        {"too small for a header", PoseBytes{std::vector<uint8_t>(40, 0)}},
    };
    for (const Case& c : cases) {
        CompressedSkeletonPoseKeys2 keys;
        ConsoleCapture console;
        EXPECT_FALSE(keys.Attach(c.block.bytes.data(), static_cast<uint32_t>(c.block.bytes.size()))) << c.what;
        EXPECT_TRUE(console.Contains("is damaged")) << c.what;
        PoseRecord out;
        out.Reset(&mSkeleton);
        const float weights[4] = {1, 1, 1, 1};
        keys.ComputeValue(out.Get(), nullptr, 0.5f, weights);
        EXPECT_EQ(out.mBuffer.mCoverage, ePoseCoverage_None) << c.what;
    }
}

}  // namespace compressed_skeleton_pose_keys2_test
