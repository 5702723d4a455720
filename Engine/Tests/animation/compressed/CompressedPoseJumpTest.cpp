// A jump in time in a compressed skeleton pose (back, or forward past full samples and kept
// decode states) gives, bit for bit, the pose forward play from the start gives at that time:
// both generations, with the SSE2 code and the scalar reference, on a skeleton that every
// track drives and on one that only some groups of tracks drive; and the SSE2 code's poses
// are the scalar reference's.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "animation/Skeleton.h"
#include "animation/compressed/CompressedSkeletonPoseKeys.h"
#include "animation/compressed/CompressedSkeletonPoseKeys2.h"
#include "animation/compressed/PoseRecord.h"      // test helper
#include "animation/compressed/RandomPoseBlocks.h"  // test helper
#include "script/runtime/PlaybackController.h"

namespace compressed_pose_jump_test {

namespace {

// Enough joints for the second generation to keep decode states to jump back to; its tracks
// not a multiple of four, so that a batch of values is left part used between times (the
// first generation's tracks come in fours).
constexpr int kJoints = 42;
constexpr float kStep = 1.0f / 60.0f;

// Every joint, or (`someGroups`) only the joints of every other group of four tracks, in
// reverse order, so that the decoder's groups are not the block's.
Skeleton MakeSkeleton(bool someGroups) {
    Skeleton skeleton;
    for (int i = kJoints - 1; i >= 0; --i) {
        if (someGroups && (i / 4) % 2 == 0)
            continue;
        Skeleton::Entry* entry = skeleton.mEntries.AddElement();
        entry->mJointName = randomposeblocks::JointName(i);
        entry->mMirrorBoneIndex = skeleton.mEntries.GetSize() - 1;
    }
    return skeleton;
}

template <class Keys, class Ops>
std::vector<float> Pose(Keys& keys, const Skeleton& skeleton, PlaybackController* controller, float time) {
    PoseRecord out;
    out.Reset(&skeleton);
    const std::vector<float> weights(static_cast<size_t>(out.mBuffer.mBoneSlotCount), 1.0f);
    keys.template ComputePose<Ops>(out.mBuffer, controller, time, weights.data());
    std::vector<float> pose = out.mPose;
    pose.insert(pose.end(), out.mContributions.begin(), out.mContributions.end());
    return pose;
}

// Forward play in steps of kStep from the start, the pose at each step; then jumps between
// random times (most back, some far forward) and evaluations without a controller, each
// against the forward pose of the same step.
// Answers the forward poses.
template <class Keys, class Ops>
std::vector<std::vector<float>> ExpectJumpsMatchForwardPlay(const std::vector<uint8_t>& block, bool someGroups) {
    SCOPED_TRACE(someGroups ? "some groups" : "every joint");
    Keys keys;
    EXPECT_TRUE(keys.Attach(block.data(), static_cast<uint32_t>(block.size())));
    const Skeleton skeleton = MakeSkeleton(someGroups);
    auto pose = [&](PlaybackController* controller, float time) {
        return Pose<Keys, Ops>(keys, skeleton, controller, time);
    };
    std::vector<std::vector<float>> forward;
    {
        Ptr<PlaybackController> player(new PlaybackController());
        for (int step = 0; step * kStep < 2.1f; ++step)
            forward.push_back(pose(player.Get(), step * kStep));
    }
    Ptr<PlaybackController> jumper(new PlaybackController());
    std::mt19937 random(5);
    std::uniform_int_distribution<size_t> pick(0, forward.size() - 1);
    for (int jump = 0; jump < 60; ++jump) {
        const size_t step = pick(random);
        SCOPED_TRACE(step);
        EXPECT_EQ(pose(jumper.Get(), step * kStep), forward[step]);
        if (step + 1 < forward.size()) {  // and the frame after, played on from the jump
            EXPECT_EQ(pose(jumper.Get(), (step + 1) * kStep), forward[step + 1]);
        }
        EXPECT_EQ(pose(nullptr, step * kStep), forward[step]);
    }
    PlaybackController::StopAll();
    return forward;
}

template <class Keys>
void ExpectJumpsMatchForwardPlay(const std::vector<uint8_t>& block) {
    for (bool someGroups : {false, true}) {
        const auto vector = ExpectJumpsMatchForwardPlay<Keys, Sse2Float4>(block, someGroups);
        const auto scalar = ExpectJumpsMatchForwardPlay<Keys, ScalarFloat4>(block, someGroups);
        EXPECT_TRUE(vector == scalar) << (someGroups ? "some groups" : "every joint");
    }
}

}  // namespace

TEST(CompressedPoseJump, FirstGenerationMatchesForwardPlay) {
    const std::vector<uint8_t> block = randomposeblocks::FirstGenerationBlock(kJoints - 2);
    ExpectJumpsMatchForwardPlay<CompressedSkeletonPoseKeys>(block);
}

TEST(CompressedPoseJump, SecondGenerationMatchesForwardPlay) {
    const std::vector<uint8_t> block = randomposeblocks::SecondGenerationBlock(kJoints);
    ExpectJumpsMatchForwardPlay<CompressedSkeletonPoseKeys2>(block);
}

}  // namespace compressed_pose_jump_test
