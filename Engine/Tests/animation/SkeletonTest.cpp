/*
 * Checks what a skeleton works out about its joints in memory, without a stream. BuildSkeleton
 * turns a small table into a skeleton, and the tests then derive rest transforms, close and cut
 * out joint sets, look joints up and validate their indices. Joints refer to one another by their
 * place in the table, so a row inserted into kBody shifts the parent and mirror indices behind it
 * and the indices the tests expect.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "animation/Skeleton.h"
#include "support/engine/ConsoleCapture.h"

namespace skeleton_test {

namespace {

struct JointSpec {
    const char* name;
    int32_t parent;
    int32_t mirror;
    Vector3 pos;
};

// A hand-built skeleton: root, spine, two arms and hands mirroring each other, a tail.
Skeleton BuildSkeleton(const std::vector<JointSpec>& joints) {
    // Only the indices link the joints here: parent and mirror names are left unset, so the tests
    // using this helper depend on the indices alone.
    Skeleton skeleton;
    for (const JointSpec& spec : joints) {
        Skeleton::Entry* entry = skeleton.mEntries.AddElement();
        entry->mJointName = Symbol(spec.name);
        entry->mParentIndex = spec.parent;
        entry->mMirrorBoneIndex = spec.mirror;
        entry->mLocalPos = spec.pos;
    }
    return skeleton;
}

// Parents stand before their children, as CheckIndices demands, and mirrors name each other in
// pairs, 2 with 4 and 3 with 5. -1 means no parent or no mirror.
const std::vector<JointSpec> kBody = {
    {"Root", -1, -1, {0, 1, 0}},      // 0
    {"spine", 0, -1, {0, 2, 0}},      // 1
    {"arm_l", 1, 4, {1, 0, 0}},       // 2
    {"hand_l", 2, 5, {1, 0, 0}},      // 3
    {"arm_r", 1, 2, {-1, 0, 0}},      // 4
    {"hand_r", 4, 3, {-1, 0, 0}},     // 5
    {"tail", 0, -1, {0, 0, 0}},       // 6
};

}  // namespace

TEST(SkeletonRestData, GlobalTransformsLengthsAndCorrections) {
    Skeleton skeleton = BuildSkeleton(kBody);
    // These changes have to be made before DeriveRestData, which works from them. The root is at
    // (0, 1, 0) and the spine 2 above it, hence at (0, 3, 0).
    skeleton.mEntries[1].mLocalQuat = Quaternion(Vector3(0, 0, 1), 1.5707964f);  // spine turns +x onto +y
    skeleton.mEntries[3].mAnimTranslationScale = Vector3(1, 2, 1);
    skeleton.mEntries[2].mAnimTranslationScale = Vector3(2, 1, 1);
    skeleton.mEntries[2].mLocalPos = Vector3(1, 1, 0);
    skeleton.DeriveRestData();
    ASSERT_TRUE(skeleton.mbRestDataDerived);

    const Skeleton::Entry& arm = skeleton.mEntries[2];
    // arm_l at spine (0, 3, 0) plus the spine's turn applied to (1, 1, 0): (-1, 1, 0).
    EXPECT_NEAR(arm.mRestXform.mTrans.x, -1.0f, 1e-5f);
    EXPECT_NEAR(arm.mRestXform.mTrans.y, 4.0f, 1e-5f);
    // The length is that of the local offset (1, 1, 0); the translation scale (2, 1, 1) does not
    // enter into it.
    EXPECT_NEAR(arm.mBoneLength, std::sqrt(2.0f), 1e-6f);
    // v = normalise(u / (2, 1, 1)) is turned onto u = (1, 1, 0)/sqrt2.
    const Vector3 u = Vector3(1, 1, 0) * (1.0f / std::sqrt(2.0f));
    // u / (2, 1, 1) is (0.5, 1, 0) times 1/sqrt2, and normalising removes that common factor.
    const Vector3 v = Vector3(0.5f, 1, 0).Normalized();
    // The correction is judged by where it turns v, so either sign of the quaternion would pass.
    const Vector3 turned = arm.mTranslationCorrection * v;
    EXPECT_NEAR(turned.x, u.x, 1e-5f);
    EXPECT_NEAR(turned.y, u.y, 1e-5f);
    // A scale across the offset changes nothing: (1,0,0)/(1,2,1) keeps its direction.
    EXPECT_EQ(skeleton.mEntries[3].mTranslationCorrection, Quaternion());
    // A joint at its parent's origin: length 0, zero offset, identity correction.
    EXPECT_EQ(skeleton.mEntries[6].mBoneLength, 0.0f);
    EXPECT_EQ(skeleton.mEntries[6].mBoneOffset, Vector3());
    EXPECT_EQ(skeleton.mEntries[6].mTranslationCorrection, Quaternion());

    // Once per object.
    skeleton.mEntries[1].mLocalPos = Vector3(0, 9, 0);
    // Deriving again would put the spine at 1 + 9 = 10. It stays at 3, because later edits to a
    // joint do not reach rest data already derived.
    skeleton.DeriveRestData();
    EXPECT_NEAR(skeleton.mEntries[1].mRestXform.mTrans.y, 3.0f, 1e-6f);
}

TEST(SkeletonSubsets, ClosedOverAncestorsAndMirrors) {
    const Skeleton skeleton = BuildSkeleton(kBody);
    { // A hand brings its arm, the spine, the root and the other side's hand and arm.
        Set<Symbol> names;
        names.insert(Symbol("hand_l"));
        // Parents add arm_l, spine and Root; mirrors add hand_r and arm_r. The tail stays out
        // because closing goes up to parents and across to mirrors, not down to children.
        skeleton.CloseJointSet(names);
        EXPECT_EQ(names.size(), 6u);
        EXPECT_FALSE(names.contains(Symbol("tail")));
        // The subset belongs to the caller, who deletes it. mSourceIndices maps a joint's index in
        // the subset to its index in the source.
        Skeleton* subset = Skeleton::CreateSubset(skeleton, names);
        ASSERT_EQ(subset->mEntries.GetSize(), 6);
        EXPECT_EQ(subset->mSourceIndices, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
        EXPECT_EQ(subset->mpSourceSkeleton, &skeleton);
        EXPECT_NE(subset->GetSerialNumber(), skeleton.GetSerialNumber());
        delete subset;
    }
    { // Renumbered parents and mirrors; joints outside the subset become -1.
        Set<Symbol> names;
        for (const char* name : {"Root", "tail", "arm_r", "hand_r"})
            names.insert(Symbol(name));
        // CreateSubset takes the names as they are and does not close them first, so the spine and
        // the left side stay out. The joints keep the order of the source, not that of insertion.
        Skeleton* subset = Skeleton::CreateSubset(skeleton, names);
        ASSERT_EQ(subset->mEntries.GetSize(), 4);
        EXPECT_EQ(subset->mSourceIndices, (std::vector<int32_t>{0, 4, 5, 6}));
        // hand_r's parent 4 becomes 1, the new place of arm_r. The spine is absent, so arm_r gets
        // -1, and both mirrors are lost with the left side.
        const int32_t parents[] = {-1, -1, 1, 0};
        const int32_t mirrors[] = {-1, -1, -1, -1};
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(subset->mEntries[i].mParentIndex, parents[i]) << i;
            EXPECT_EQ(subset->mEntries[i].mMirrorBoneIndex, mirrors[i]) << i;
        }
        EXPECT_TRUE(subset->mGroupJoints.empty());
        delete subset;
    }
    { // A name of no joint is left as it is.
        Set<Symbol> names;
        names.insert(Symbol("nose"));
        skeleton.CloseJointSet(names);
        EXPECT_EQ(names.size(), 1u);
    }
}

TEST(SkeletonSubsets, ClosingEndsOnCycles) {
    // Bad data that slipped past loading: a parent cycle and a mirror loop.
    Skeleton skeleton = BuildSkeleton({{"a", 1, 1, {}}, {"b", 0, 0, {}}});
    Set<Symbol> names;
    names.insert(Symbol("a"));
    // Each joint names the other as parent and as mirror, so a walk that did not stop at names
    // already in the set would never return.
    skeleton.CloseJointSet(names);
    EXPECT_EQ(names.size(), 2u);
}

TEST(SkeletonLookups, ParentsGroupsAndSerials) {
    Skeleton skeleton = BuildSkeleton(kBody);
    EXPECT_EQ(skeleton.GetParentIndex(3), 2);
    EXPECT_EQ(skeleton.GetParentIndex(0), -1);
    // 7 is one past the last joint. Indices out of range give -1, the same answer as for the root.
    EXPECT_EQ(skeleton.GetParentIndex(7), -1);
    EXPECT_EQ(skeleton.GetParentIndex(-2), -1);
    // Symbols ignore case, so the upper-case name finds hand_r.
    EXPECT_EQ(skeleton.FindEntryIndex(Symbol("HAND_R")), 5);

    skeleton.mEntries[2].mResourceGroupMembership[String("arms")] = 1.0f;
    skeleton.mEntries[3].mResourceGroupMembership[String("arms")] = 0.25f;
    // Has to follow the assignments above, since it gathers the memberships present when it runs.
    // A group lists its joints in skeleton order, which puts joint 3 at position 1.
    skeleton.BuildGroupJoints();
    ASSERT_EQ(skeleton.mGroupJoints.size(), 1u);
    const auto& arms = skeleton.mGroupJoints.at(Symbol("arms"));
    ASSERT_EQ(arms.size(), 2u);
    EXPECT_EQ(arms[1].mJointIndex, 3);
    EXPECT_EQ(arms[1].mMembership, 0.25f);

    for (int i = 0; i < 64; ++i)
        EXPECT_NE(Skeleton().GetSerialNumber(), 0);
    EXPECT_EQ(Skeleton::Entry().mBoneLength, 1.0f);
}

TEST(SkeletonLookups, BadIndicesAreRefused) {
    struct Case {
        std::vector<JointSpec> joints;
        const char* message;
    };
    // A parent must have a smaller index than its child, which also rules out cycles: parent 1
    // fails for joint 1 itself and for joint 0, although joint 1 exists. A mirror is -1 or an
    // existing joint, so 2 of 2 and -3 are refused.
    const Case cases[] = {
        {{{"a", -1, -1, {}}, {"b", 1, -1, {}}}, "joint 1 names parent 1, which does not come before it"},
        {{{"a", 1, -1, {}}, {"b", -1, -1, {}}}, "joint 0 names parent 1, which does not come before it"},
        {{{"a", -1, 2, {}}, {"b", 0, -1, {}}}, "joint 0 names mirror joint 2 of 2"},
        {{{"a", -1, -3, {}}}, "joint 0 names mirror joint -3 of 1"},
    };
    for (const Case& c : cases) {
        // A capture for each case, opened before the check so that it sees the message.
        ConsoleCapture console;
        EXPECT_FALSE(BuildSkeleton(c.joints).CheckIndices());
        EXPECT_TRUE(console.Contains(c.message)) << c.message;
    }
    { // More joints than the weight tables hold.
        Skeleton big;
        for (int i = 0; i < Skeleton::kMaxJoints + 1; ++i)
            big.mEntries.AddElement();
        ConsoleCapture console;
        EXPECT_FALSE(big.CheckIndices());
        EXPECT_TRUE(console.Contains("513 joints, more than 512"));
    }
    // The counterpart to the refusals: an ordered table with paired mirrors passes.
    EXPECT_TRUE(BuildSkeleton(kBody).CheckIndices());
}

}  // namespace skeleton_test
