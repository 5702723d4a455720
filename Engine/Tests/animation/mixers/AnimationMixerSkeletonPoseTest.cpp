/*
 * Checks the skeleton pose mixer on a four-joint skeleton, using probe values whose translations
 * reveal which entries reached the result. The fixture adds probes under controllers of chosen
 * priority, evaluates into a scratch buffer and copies the pose, contributions and coverage out
 * before the scratch is released. The mixing kernel is a static setting shared by the mixers, so
 * it is put back after each test. Later tests cover the compound that gathers single-joint
 * transforms, and compare the coverage code with a plain sum.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "animation/Skeleton.h"
#include "animation/mixers/AnimationMixerSkeletonPose.h"
#include "animation/mixers/SkeletonPoseCompoundValue.h"
#include "core/math/numbers/RandomGenerator.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "animation/mixers/MixerTestSupport.h"
#include "support/engine/ConsoleCapture.h"

namespace animation_mixer_skeleton_pose_test {

namespace {

// A pose value: every joint at translation (x, joint, 0) and rotation `rot`, reported with
// contribution `contribution` per joint; additive values write (x, 0, 0) as their offset.
class PoseProbe : public AnimationValueInterfaceBase {
public:
    // The evaluations counter is optional and belongs to the caller; it must outlive the probe's
    // last evaluation.
    PoseProbe(float x, float contribution, Quaternion rot = Quaternion(), int* evaluations = nullptr)
        : mX(x), mContribution(contribution), mRot(rot), mpEvaluations(evaluations) {}
    MetaClassDescription* GetValueDescription() const override { return GetTypeDescription<SkeletonPose>(); }
    // Writes one transform per joint and scales the probe's own contribution by the weight passed
    // for that joint, so weights must hold at least as many elements as the skeleton has joints.
    void ComputeValue(void* pOut, PlaybackController*, float, const float* weights) override {
        if (mpEvaluations != nullptr)
            ++*mpEvaluations;
        auto& out = *static_cast<SkeletonPoseBuffer*>(pOut);
        const int32_t joints = out.mpSkeleton->mEntries.GetSize();
        for (int32_t j = 0; j < joints; ++j) {
            const float w = weights[j] * mContribution;
            // The additive part is used only when the probe is flagged additive and the buffer has
            // such a part. An additive probe given a buffer without one falls through and writes
            // an ordinary pose.
            if ((mFlags & eAdditive) != 0 && out.mAdditiveValue.mpData != nullptr) {
                SkeletonPose::SetBoneTransform(out.mAdditiveValue.mpData, j, Transform(mRot, Vector3(mX, 0, 0)));
                out.mpAdditiveContributions[j] = w;
                continue;
            }
            out.SetBone(j, Transform(mRot, Vector3(mX, float(j), 0)));
            out.mpBoneContributions[j] = w;
        }
        // Coverage is derived from the contributions, so it has to come after the loop. It runs
        // over the buffer's slot count, not the joint count.
        out.mCoverage = ComputePoseCoverage(out.mpBoneContributions, out.mBoneSlotCount);
    }
    float mX;
    float mContribution;
    Quaternion mRot;
    int* mpEvaluations;
};

// The order fixes the indices the tests rely on: Root is 0, a is 1, b is 2 and c is 3.
Skeleton FourJoints() {
    Skeleton skeleton;
    for (const char* name : {"Root", "a", "b", "c"})
        skeleton.mEntries.AddElement()->mJointName = Symbol(name);
    return skeleton;
}

class SkeletonPoseMixerTest : public MixerFixture {
protected:
    void SetUp() override {
        MixerFixture::SetUp();
        // Mix takes its buffers through a ScratchMark, so scratch has to be ready before a test
        // body runs.
        EnsureTestScratch();
    }
    void TearDown() override {
        // Tests that loop over the kernels end on eScalar. Without this reset the choice would
        // carry over to the tests that follow.
        AnimationMixer<SkeletonPose>::SetKernel(PoseMixKernel::eSse2);
        MixerFixture::TearDown();
    }
    // Replaces the probe's flags altogether, so flags set on it beforehand are lost; pass them in
    // instead. The mixer holds the probe afterwards, and the returned pointer is good only while
    // it does.
    PoseProbe* AddPose(AnimationMixer<SkeletonPose>& mixer, PlaybackController* controller, PoseProbe* probe,
                       int32_t flags = 0) {
        probe->mFlags = flags | eOwnedByHolder;
        Ptr<AnimationValueInterfaceBase> handed(probe);
        mixer.AddValue(controller, handed, HandleBase(), kFullContributionScale);
        return probe;
    }
    // Mixes into a fresh record with an additive part; copies the results out of scratch.
    struct Result {
        // Copies rather than pointers, because the pose buffers live in scratch that ends with
        // Mix.
        std::vector<Transform> values, additive;
        std::vector<float> contributions, additiveContributions;
        int32_t coverage = 0;
    };
    Result Mix(AnimationMixer<SkeletonPose>& mixer) {
        ScratchMark mark;
        SkeletonPoseBuffer out;
        out.Init(&mSkeleton);
        // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void.
        EXPECT_TRUE(out.AllocateAll(mark));
        mixer.ComputeValue(&out, nullptr, 0.0f, kFullContributionScale);
        Result r;
        // The bound is the joint count of mSkeleton; a skeleton of another size needs it changed.
        for (int32_t j = 0; j < 4; ++j) {
            r.values.push_back(out.GetBone(j));
            r.additive.push_back(SkeletonPose::GetBoneTransform(out.mAdditiveValue.mpData, j));
            r.contributions.push_back(out.mpBoneContributions[j]);
            r.additiveContributions.push_back(out.mpAdditiveContributions[j]);
        }
        r.coverage = out.mCoverage;
        return r;
    }
    Skeleton mSkeleton = FourJoints();
};

}  // namespace

// Contributions are varied through the probes while the controllers keep their default, so the
// expected numbers follow from c1 and c2 alone.
TEST_F(SkeletonPoseMixerTest, LevelsAndLayersMixToReferenceValues) {
    struct Case {
        const char* what;
        int32_t mixerFlags;
        int32_t priority2;
        float c1, c2;
        float expectX, expectContribution;
    };
    // On one level the poses are averaged by weight: (1.0 * 1 + 0.5 * 3) / 1.5 = 5/3, with the
    // total of 1.5 held at 1. Summed layers give (0.5 * 1 + 0.5 * 3) / 1 = 2. Without summing, the
    // higher layer keeps its x of 1 and its contribution of 0.5, and the lower one adds nothing.
    const Case cases[] = {
        {"one level, 1.0 and 0.5", 0, 5, 1.0f, 0.5f, (2 * 1.0f + 3.0f) / 3, 1.0f},
        {"two layers of 0.5, averaged", eMixerSumLayers, 4, 0.5f, 0.5f, 2.0f, 1.0f},
        {"two layers of 0.5, higher wins", 0, 4, 0.5f, 0.5f, 1.0f, 0.5f},
    };
    for (PoseMixKernel kernel : {PoseMixKernel::eSse2, PoseMixKernel::eScalar}) {
        AnimationMixer<SkeletonPose>::SetKernel(kernel);
        for (const Case& c : cases) {
            AnimationMixer<SkeletonPose> mixer;
            mixer.mFlags |= c.mixerFlags;
            AddPose(mixer, Controller(5), new PoseProbe(1.0f, c.c1));
            AddPose(mixer, Controller(c.priority2), new PoseProbe(3.0f, c.c2));
            const Result r = Mix(mixer);
            for (int32_t j = 0; j < 4; ++j) {
                EXPECT_NEAR(r.values[j].mTrans.x, c.expectX, 1e-6f) << c.what;
                // Both probes put joint j at y = j, so any proper average leaves it there; a shift
                // would mean joints were mixed up or weights not normalised.
                EXPECT_NEAR(r.values[j].mTrans.y, float(j), 1e-5f) << c.what;
                EXPECT_NEAR(r.contributions[j], c.expectContribution, 1e-6f) << c.what;
            }
        }
    }
}

TEST_F(SkeletonPoseMixerTest, FullHigherLayerHidesLowerEntries) {
    int lower = 0;
    AnimationMixer<SkeletonPose> mixer;
    AddPose(mixer, Controller(9), new PoseProbe(1.0f, 1.0f));
    AddPose(mixer, Controller(9), new PoseProbe(1.0f, 1.0f));
    AddPose(mixer, Controller(1), new PoseProbe(7.0f, 1.0f, Quaternion(), &lower));
    const Result r = Mix(mixer);
    // The counter shows that the hidden entry was not evaluated at all, which the pose alone could
    // not tell from being weighed by 0.
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(r.coverage, ePoseCoverage_Full);
    EXPECT_FLOAT_EQ(r.values[2].mTrans.x, 1.0f);
}

TEST_F(SkeletonPoseMixerTest, AdditiveMixHoldsBackAdditiveLayers) {
    { // A single entry with additive mix 0 at full weight: additive contributions 0.
        AnimationMixer<SkeletonPose> mixer;
        // The third argument is the controller's additive mix, here 0, while its contribution
        // stays full.
        AddPose(mixer, Controller(5, 1.0f, 0.0f), new PoseProbe(1.0f, 1.0f));
        const Result r = Mix(mixer);
        for (float a : r.additiveContributions)
            EXPECT_EQ(a, 0.0f);
    }
    { // Mix 1.0 leaves them untouched.
        AnimationMixer<SkeletonPose> mixer;
        AddPose(mixer, Controller(5), new PoseProbe(1.0f, 1.0f));
        EXPECT_EQ(Mix(mixer).additiveContributions[1], 1.0f);
    }
    { // Two additive offsets compose onto a base layer; a layer above with mix 0 blocks them.
        AnimationMixer<SkeletonPose> mixer;
        AddPose(mixer, Controller(5), new PoseProbe(2.0f, 1.0f), eAdditive);
        AddPose(mixer, Controller(4), new PoseProbe(3.0f, 1.0f), eAdditive);
        AddPose(mixer, Controller(1), new PoseProbe(1.0f, 1.0f));
        const Result r = Mix(mixer);
        // The offsets add up, 2 + 3 = 5, in the additive part. The base pose keeps its x of 1, as
        // the mixer reports the two parts separately and does not apply one to the other.
        EXPECT_FLOAT_EQ(r.additive[0].mTrans.x, 5.0f);
        EXPECT_FLOAT_EQ(r.values[0].mTrans.x, 1.0f);
        EXPECT_FLOAT_EQ(r.additiveContributions[0], 1.0f);

        // Priority 6 lies above the additive entry at 5. Its full weight also hides the base at 1,
        // so x is 9.
        AnimationMixer<SkeletonPose> blocked;
        AddPose(blocked, Controller(6, 1.0f, 0.0f), new PoseProbe(9.0f, 1.0f));
        AddPose(blocked, Controller(5), new PoseProbe(2.0f, 1.0f), eAdditive);
        AddPose(blocked, Controller(1), new PoseProbe(1.0f, 1.0f));
        const Result b = Mix(blocked);
        EXPECT_FLOAT_EQ(b.additiveContributions[0], 0.0f);
        EXPECT_FLOAT_EQ(b.values[0].mTrans.x, 9.0f);
    }
}

// The entries are chosen to reach many paths at once: two additive entries sharing a priority, a
// level of two with one additive mix of 0.5, and a lower layer, with rotations large enough to
// matter.
TEST_F(SkeletonPoseMixerTest, Sse2AgreesWithTheScalarReference) {
    const Quaternion turns[] = {Quaternion(Vector3(0, 1, 0), 0.7f), Quaternion(Vector3(1, 0, 0), -2.1f),
                                Quaternion(Vector3(0.6f, 0.8f, 0), 2.9f)};
    // Index 0 holds the SSE2 result and index 1 the scalar one, following the order of the loop.
    Result results[2];
    int k = 0;
    for (PoseMixKernel kernel : {PoseMixKernel::eSse2, PoseMixKernel::eScalar}) {
        AnimationMixer<SkeletonPose>::SetKernel(kernel);
        AnimationMixer<SkeletonPose> mixer;
        AddPose(mixer, Controller(7, 0.6f), new PoseProbe(0.5f, 0.7f, turns[0]), eAdditive);
        AddPose(mixer, Controller(7, 0.8f), new PoseProbe(1.5f, 0.9f, turns[1]), eAdditive);
        AddPose(mixer, Controller(5, 0.4f, 0.5f), new PoseProbe(2.5f, 0.8f, turns[2]));
        AddPose(mixer, Controller(5, 0.9f), new PoseProbe(-1.0f, 0.6f, turns[0]));
        AddPose(mixer, Controller(2, 1.0f), new PoseProbe(4.0f, 0.3f, turns[1]));
        results[k++] = Mix(mixer);
    }
    for (int32_t j = 0; j < 4; ++j) {
        EXPECT_EQ(results[0].values[j], results[1].values[j]) << j;
        EXPECT_EQ(results[0].additive[j], results[1].additive[j]) << j;
        // Floats are compared for equality, with no tolerance, so a change to the order of
        // arithmetic in one kernel has to be made in the other too.
        EXPECT_EQ(results[0].contributions[j], results[1].contributions[j]) << j;
    }
}

TEST_F(SkeletonPoseMixerTest, TransformValuesJoinOneCompoundPerController) {
    AnimationMixer<SkeletonPose> mixer;
    PlaybackController* controller = Controller(5);
    for (const char* joint : {"a", "b"}) {
        auto* probe = new ProbeValue<Transform>(Transform(Quaternion(), Vector3(1, 2, 3)));
        // The name ties the value to its joint, and the homogeneous pose flag lets it join a
        // compound.
        probe->mName = Symbol(joint);
        probe->mFlags = eHomogeneousPose | eOwnedByHolder;
        Ptr<AnimationValueInterfaceBase> handed(probe);
        mixer.AddValue(controller, handed, HandleBase(), nullptr);
        // The handle comes back empty: the mixer has taken the value over, and the caller must not
        // use the handle afterwards.
        EXPECT_EQ(handed, nullptr);
    }
    // The active list is read directly below, so the sort has to be asked for here instead of
    // being left to an evaluation.
    mixer.SortValues();
    // Two values were added under one controller, yet they form a single entry.
    ASSERT_EQ(mixer.mActiveValues.mCount, 1);
    auto* compound = dynamic_cast<SkeletonPoseCompoundValue*>(mixer.mActiveValues.mpHead->mpValue);
    ASSERT_NE(compound, nullptr);
    EXPECT_EQ(compound->GetType(), eValueKind_SkeletonPose);
    EXPECT_EQ(compound->mAbsoluteEntries.GetSize(), 2);
    const Result r = Mix(mixer);
    // Only a and b are driven, two joints of four, so the pose is partial and Root keeps a
    // contribution of 0.
    EXPECT_EQ(r.coverage, ePoseCoverage_Partial);
    EXPECT_EQ(r.values[1].mTrans, Vector3(1, 2, 3));
    EXPECT_EQ(r.contributions[0], 0.0f);
}

// A value below the additive priorities (the plain pass) is handed its entry's own bone
// weights, by which compressed poses skip the joints weighed 0.
TEST_F(SkeletonPoseMixerTest, PlainEntriesSeeTheirBoneWeights) {
    struct WeightProbe : PoseProbe {
        using PoseProbe::PoseProbe;
        void ComputeValue(void* pOut, PlaybackController* controller, float time, const float* weights) override {
            // Notes the pointer carried by the buffer, not the weights argument, since the
            // buffer's field is the one being tested.
            mpSeen = static_cast<SkeletonPoseBuffer*>(pOut)->mpBoneWeights;
            PoseProbe::ComputeValue(pOut, controller, time, weights);
        }
        const float* mpSeen = nullptr;
    };
    // One weight per joint. The test compares this array's address, so it has to be the very array
    // given to the mixer.
    alignas(16) static const float kHalfTheJoints[4] = {1.0f, 0.0f, 1.0f, 0.0f};
    AnimationMixer<SkeletonPose> mixer;
    // Half a contribution leaves room below. At full weight the lower probe would be skipped and
    // mpSeen would stay null.
    AddPose(mixer, Controller(5), new PoseProbe(1.0f, 0.5f));
    // Added by hand because AddPose always passes the full contribution scale.
    auto* lower = new WeightProbe(2.0f, 1.0f);
    lower->mFlags = eOwnedByHolder;
    Ptr<AnimationValueInterfaceBase> handed(lower);
    mixer.AddValue(Controller(1), handed, HandleBase(), kHalfTheJoints);
    Mix(mixer);
    EXPECT_EQ(lower->mpSeen, kHalfTheJoints);
}

TEST_F(SkeletonPoseMixerTest, CompoundSkipsMirrorsAndCovers) {
    Skeleton skeleton = FourJoints();
    // Joints 1 and 2 name each other, so a mirrored evaluation swaps a and b.
    skeleton.mEntries[1].mMirrorBoneIndex = 2;
    skeleton.mEntries[2].mMirrorBoneIndex = 1;
    skeleton.mEntries[3].mMirrorBoneIndex = 9;  // out of range: names no joint
    SkeletonPoseCompoundValue compound;
    std::vector<ProbeValue<Transform>*> probes;
    const char* names[] = {"Root", "a", "b", "c"};
    for (int i = 0; i < 4; ++i) {
        // The y of each translation equals the source joint's index, which shows where a value
        // came from once mirroring has moved it.
        auto* probe = new ProbeValue<Transform>(Transform(Quaternion(0.1f, 0.2f, 0.3f, 0.9f), Vector3(1, float(i), 0)));
        probe->mName = Symbol(names[i]);
        probe->mFlags = eHomogeneousPose | eOwnedByHolder;
        EXPECT_TRUE(compound.AddValue(probe, 1.0f));
    }
    { // Ignored: duplicates, weak contributions and non-homogeneous values.
        // This probe lives on the stack and lacks the ownership flag. Each AddValue below has to
        // refuse it, or the compound would keep a pointer to a dead object.
        ProbeValue<Transform> again{Transform()};
        again.mName = Symbol("a");
        again.mFlags = eHomogeneousPose;
        EXPECT_FALSE(compound.AddValue(&again, 1.0f));
        // The new name rules out the duplicate check, so only the weak contribution can cause the
        // refusal. The next case restores the contribution and clears the flag for the same
        // reason.
        again.mName = Symbol("z");
        EXPECT_FALSE(compound.AddValue(&again, 0.00001f));
        again.mFlags = 0;
        EXPECT_FALSE(compound.AddValue(&again, 1.0f));
    }
    ScratchMark mark;
    // The mark is declared outside the lambda so that each buffer stays readable after the call.
    // The lambda returns void, which ASSERT_TRUE requires.
    auto evaluate = [&](PlaybackController* controller, const float* weights, SkeletonPoseBuffer& out) {
        out.Init(&skeleton);
        ASSERT_TRUE(out.AllocateAll(mark));
        compound.ComputeValue(&out, controller, 0.0f, weights);
    };
    SkeletonPoseBuffer full;
    evaluate(Controller(1), kFullContributionScale, full);
    EXPECT_EQ(full.mCoverage, ePoseCoverage_Full);

    // Joint 1's weight is too small to count, so its slot stays at contribution 0 and zero
    // translation instead of receiving (1, 1, 0).
    const float weights[4] = {1.0f, 0.00001f, 1.0f, 1.0f};
    SkeletonPoseBuffer partial;
    evaluate(Controller(1), weights, partial);
    EXPECT_EQ(partial.mCoverage, ePoseCoverage_Partial);
    EXPECT_EQ(partial.mpBoneContributions[1], 0.0f);
    EXPECT_EQ(partial.GetBone(1).mTrans, Vector3());

    PlaybackController* mirrored = Controller(1);
    mirrored->mFlags.Set(ePlaybackMirrored);
    SkeletonPoseBuffer mirror;
    evaluate(mirrored, kFullContributionScale, mirror);
    // The source translation is (1, 1, 0): reflection negates x and keeps y, and y = 1 proves that
    // it came from a. The rotation likewise keeps x and w and negates y and z.
    EXPECT_EQ(mirror.GetBone(2).mTrans, Vector3(-1, 1, 0));  // "a" lands on "b", reflected
    EXPECT_EQ(mirror.GetBone(2).mRot, Quaternion(0.1f, -0.2f, -0.3f, 0.9f));
    EXPECT_EQ(mirror.mpBoneContributions[3], 0.0f);  // "c" mirrors out of range
    EXPECT_EQ(mirror.mpBoneContributions[0], 0.0f);  // "Root" has no mirror joint
}

}  // namespace animation_mixer_skeleton_pose_test

namespace animation_mixer_skeleton_pose_test {

// A pose's coverage is decided by the sum of its slot values in order: full at the count less
// 1e-6, partial above 1e-6, else none. Sums right at either limit, in both directions, and
// sums whose order matters, give the code of that sum; so do NaNs, infinities and magnitudes
// that overflow the sum.
TEST(PoseCoverage, IsTheCodeOfTheSumInOrder) {
    // The reference adds strictly left to right in float. A NaN sum fails both comparisons and
    // gives none; an empty pose gives full, as 0 is at least 0 - 1e-6.
    const auto inOrder = [](const std::vector<float>& values) {
        float sum = 0.0f;
        for (float v : values)
            sum += v;
        const float count = static_cast<float>(values.size());
        return sum >= count - 0.000001f ? ePoseCoverage_Full : sum > 0.000001f ? ePoseCoverage_Partial : ePoseCoverage_None;
    };
    std::vector<std::vector<float>> cases;
    // The sizes include exact multiples of 4 and 8 as well as sizes with a remainder, so a sum
    // taken in groups has its tail tested too.
    for (int count : {0, 3, 8, 9, 100, 101}) {
        cases.push_back(std::vector<float>(size_t(count), 1.0f));
        cases.push_back(std::vector<float>(size_t(count), 0.0f));
        cases.push_back(std::vector<float>(size_t(count), 0.5f));
        cases.push_back(std::vector<float>(size_t(count), 0.999999f));
        cases.push_back(std::vector<float>(size_t(count), 1.0000001f));
        // With 100 slots, 1e-8 sums to about the lower limit of 1e-6, while 1.1e-8 sums to about
        // 1.1e-6 and is partial.
        cases.push_back(std::vector<float>(size_t(count), 1e-8f));
        cases.push_back(std::vector<float>(size_t(count), 1.1e-8f));
        cases.push_back(std::vector<float>(size_t(count), -0.0f));
        std::vector<float> oneShort(size_t(count), 1.0f);
        if (count > 0)
            oneShort[0] = 0.99999994f;  // the largest float below 1
        cases.push_back(oneShort);
        // The only value that counts sits in the last slot, so a sum that missed the tail would
        // report none.
        std::vector<float> tiny(size_t(count), 0.0f);
        if (count > 0)
            tiny.back() = 0.0000011f;
        cases.push_back(tiny);
        // Added in order, each pair cancels before the next. With 3 slots the last one is a lone
        // 0.5, giving partial. With 8 it is -1e8, which absorbs the 0.5 in rounding, giving a sum
        // of 0 and none.
        std::vector<float> cancel(size_t(count), 0.0f);
        for (size_t i = 0; i + 1 < cancel.size(); i += 2) {
            cancel[i] = 1e8f;
            cancel[i + 1] = -1e8f;
        }
        if (count > 0)
            cancel.back() += 0.5f;
        cases.push_back(cancel);
        // The negative values come first. With 9 slots the third of them has already left the sum
        // at minus infinity, which the six positive ones cannot undo, so the code is none although
        // the exact total is positive.
        std::vector<float> overflow(size_t(count), 3.4e38f);
        for (size_t i = 0; i < overflow.size() / 3; ++i)
            overflow[i] = -3.4e38f;
        cases.push_back(overflow);
        // Following the reference, a NaN or minus infinity gives none and plus infinity gives
        // full.
        for (float odd : {std::nanf(""), INFINITY, -INFINITY}) {
            std::vector<float> with(size_t(count), 1.0f);
            if (count > 0)
                with[size_t(count) / 2] = odd;
            cases.push_back(with);
        }
    }
    // Sums that land within a rounding of the full limit: n - 1 ones and a last value near 1.
    for (float last = 0.99998f; last <= 1.00002f; last = std::nextafter(last, 2.0f)) {
        // Floats just below 100 are about 7.6e-6 apart, so the limit 100 - 1e-6 rounds to 100
        // itself. A last value of 0.99999 leaves the sum one step short and partial, while
        // 0.999998 rounds up to 100 and is full.
        std::vector<float> near(100, 1.0f);
        near[99] = last;
        cases.push_back(near);
        // The vector can be reused because push_back copied it. These sums lie near 1.99 and
        // gather a rounding at almost every step.
        near.assign(100, 0.01f);
        near[0] = last;
        cases.push_back(near);
    }
    RandomGenerator random(11, 2, 3, 4);
    for (int i = 0; i < 200; ++i) {
        // Sizes run from 8 to 127. In turn the values are spread over 0 to 1, sit just below 1
        // near the full limit, or are tiny with either sign near the lower limit.
        std::vector<float> values(size_t(8 + i % 120));
        for (float& v : values)
            v = i % 3 == 0 ? random.NextFloatRange(0.0f, 1.0f) : i % 3 == 1 ? 1.0f - random.NextFloatRange(0.0f, 1e-6f) : random.NextFloatRange(-1.0f, 1.0f) * 1e-7f;
        cases.push_back(values);
    }
    for (size_t c = 0; c < cases.size(); ++c)
        EXPECT_EQ(ComputePoseCoverage(cases[c].data(), int32_t(cases[c].size())), inOrder(cases[c]))
            << "case " << c << " of " << cases[c].size() << " values";
}

}  // namespace animation_mixer_skeleton_pose_test
