#include <gtest/gtest.h>

#include "animation/mover/PathMover.h"
#include "animation/values/interface/SingleValue.h"
#include "core/base/LastResultStatus.h"
#include "core/callbacks/MethodImpl.h"
#include "app/prefs/ModulePropertySets.h"
#include "scene/modules/PathTo.h"
#include "scene/walk/WalkBoxes.h"
#include "scene/walk/WalkPath.h"
#include "animation/BeachSceneTest.h"  // test helper

namespace path_mover_test {

// The crab at (1, 0, 1) facing +z on the beach, whose walk boxes are the square 0..10 by
// 0..10 at height 0 ("sand.wbox").
class PathMoverTest : public BeachSceneTest {
protected:
    void SetUp() override {
        BeachSceneTest::SetUp();
        if (mbPathModule) {
            AgentModuleAttach::SetRoutine(PathTo::kModuleFile, 0, &PathTo::CreateForAgent);
            PathTo::CreateModuleProps(CachedSet(PathTo::kModuleFile));
            OpenBeach([](Scene& beach) { AddRecord(beach, "crab", {PathTo::kModuleFile}); });
        } else {
            OpenBeach([](Scene& beach) { AddRecord(beach, "crab", {}); });
        }
        mpCrab = Find("crab");
        ASSERT_NE(mpCrab, nullptr);
        mpCrab->GetNode()->SetLocalTransform(Transform(Quaternion(), Vector3(1, 0, 1)));
        auto* boxes = new WalkBoxes();
        boxes->AddTri(Vector3(0, 0, 0), Vector3(0, 0, 10), Vector3(10, 0, 0), false);
        boxes->AddTri(Vector3(10, 0, 0), Vector3(0, 0, 10), Vector3(10, 0, 10), false);
        HandleBase cached = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("sand.wbox")), boxes,
                                                                      GetTypeDescription<WalkBoxes>());
        cached.GetHandleObjectInfo()->SetNonPurgable(true);
        mpCrab->GetScene()->mhWalkBoxes = cached;
        mpMover = PathMover::FindOrCreate(mpCrab);
        ASSERT_NE(mpMover, nullptr);
    }
    void TearDown() override {
        mpMover = nullptr;
        BeachSceneTest::TearDown();
        PlaybackController::StopAll();
        if (mbPathModule)
            AgentModuleAttach::SetRoutine(PathTo::kModuleFile, 0, nullptr);
    }
    Vector3 Placed() const { return mpMover->GetTransformValue()->mValue.mTrans; }
    // Frames of `seconds` until the walk ends (at most `limit`); the number run.
    int WalkToEnd(float seconds, int limit = 1000) {
        int frames = 0;
        while (mpMover->IsPathing() && frames < limit) {
            mpMover->UpdateWith(seconds);
            ++frames;
        }
        return frames;
    }

    Agent* mpCrab = nullptr;
    PathMover* mpMover = nullptr;
    bool mbPathModule = false;  // the crab inherits "module_path_to.prop"
};

// The same crab with a PathTo module: its "Distance Traveled" key adds up the walks.
class PathMoverWithModuleTest : public PathMoverTest {
protected:
    PathMoverWithModuleTest() { mbPathModule = true; }
    float Traveled() const {
        const float* value = mpCrab->GetAgentProperties()->GetKeyValue<float>(Symbol("Distance Traveled"), true);
        return value != nullptr ? *value : -1.0f;
    }
};

TEST_F(PathMoverWithModuleTest, DistanceTraveledAddsUpTheWalks) {
    ASSERT_NE(PathTo::FindForAgent(mpCrab), nullptr);
    EXPECT_FLOAT_EQ(Traveled(), 0.0f);
    ASSERT_TRUE(mpMover->MoveTo(Vector3(4, 0, 1)));
    WalkToEnd(0.5f);
    PropertySet::FlushPendingCallbacks();
    EXPECT_NEAR(Traveled(), 3.0f, 1e-4f);
    // A walk cut short by a new one counts the part walked.
    ASSERT_TRUE(mpMover->MoveTo(Vector3(4, 0, 5)));
    mpMover->UpdateWith(0.5f);
    ASSERT_TRUE(mpMover->MoveTo(Vector3(8, 0, 5)));
    PropertySet::FlushPendingCallbacks();
    EXPECT_NEAR(Traveled(), 3.5f, 1e-4f);  // 3 and the 0.5 walked toward (4, 0, 5)
    WalkToEnd(0.5f);
    PropertySet::FlushPendingCallbacks();
    const float total = Traveled();
    EXPECT_GT(total, 3.5f);
    // A walk that never starts adds nothing.
    EXPECT_FALSE(mpMover->MoveTo(mpCrab->GetNode()->GetWorldPosition()));
    PropertySet::FlushPendingCallbacks();
    EXPECT_FLOAT_EQ(Traveled(), total);
}

TEST_F(PathMoverTest, WithoutAPathModuleNoDistanceIsKept) {
    ASSERT_TRUE(mpMover->MoveTo(Vector3(4, 0, 1)));
    WalkToEnd(0.5f);
    EXPECT_FALSE(mpCrab->GetAgentProperties()->HasKey(Symbol("Distance Traveled"), true));
}

TEST_F(PathMoverTest, OneMoverPerAgentWithItsValueAndDefaults) {
    EXPECT_EQ(PathMover::FindOrCreate(mpCrab), mpMover);
    EXPECT_EQ(PathMover::Find(mpCrab), mpMover);
    EXPECT_FLOAT_EQ(mpMover->mScale, 1.0f);
    EXPECT_FLOAT_EQ(mpMover->mSpeed, 5.0f);
    EXPECT_FLOAT_EQ(mpMover->mMaxDistanceToTravel, 100000.0f);
    ASSERT_EQ(mpMover->mValues.GetSize(), 1);
    SingleValue<Transform>* value = mpMover->GetTransformValue();
    EXPECT_EQ(value->mName, Symbol("absoluteNode"));
    EXPECT_EQ(value->GetType(), eValueKind_PathMover);
    EXPECT_NE(value->mFlags & PathMover::kValueFlag, 0);
    EXPECT_FALSE(mpMover->IsPathing());
    EXPECT_FLOAT_EQ(mpMover->GetRemainingDistance(), 0.0f);
    EXPECT_STREQ(GetTypeDescription<PathMover>()->mpTypeInfoName, "class PathMover");
}

TEST_F(PathMoverTest, WalksThePathAtUnitSpeedWithoutAWalkAnimatorAndArrives) {
    Ptr<PlaybackController> controller = mpMover->MoveTo(Vector3(6, 0, 1));
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->GetName(), Symbol("crab - Path mover controller"));
    EXPECT_TRUE(controller->mFlags.Test(PathMover::kControllerFlag));
    EXPECT_TRUE(controller->mFlags.Test(ePlaybackLooping));
    EXPECT_FLOAT_EQ(controller->GetLength(), 1.0f);
    EXPECT_TRUE(mpMover->IsPathing());
    EXPECT_NEAR(mpMover->GetRemainingDistance(), 5.0f, 1e-4f);
    mpMover->UpdateWith(0.5f);
    EXPECT_FLOAT_EQ(mpMover->mSpeed, 1.0f);
    EXPECT_NEAR(Placed().x, 1.5f, 1e-4f);
    EXPECT_NEAR(Placed().z, 1.0f, 1e-4f);
    // Facing +x: +z turned by a quarter turn about y.
    const Vector3 forward = mpMover->GetFacing() * Vector3(0, 0, 1);
    EXPECT_NEAR(forward.x, 1.0f, 1e-4f);
    EXPECT_EQ(WalkToEnd(0.5f), 10);  // 9 more frames reach the end, the 10th ends the walk
    EXPECT_FALSE(mpMover->IsPathing());
    EXPECT_FALSE(controller->IsActive());
    EXPECT_EQ(mpMover->GetPath(), nullptr);
    EXPECT_FLOAT_EQ(mpMover->GetRemainingDistance(), 0.0f);
    EXPECT_NEAR(Placed().x, 6.0f, 1e-4f);
}

TEST_F(PathMoverTest, NoWalkStartsWithoutAPathOrWalkBoxes) {
    LastResultStatus::Set(LastResultStatus::kSucceeded);
    EXPECT_FALSE(mpMover->MoveTo(Vector3(1, 0, 1)));  // a path of length 0
    EXPECT_EQ(LastResultStatus::Get(), LastResultStatus::kFailed);
    EXPECT_FALSE(mpMover->IsPathing());
    mpCrab->GetScene()->mhWalkBoxes = HandleBase();
    EXPECT_FALSE(mpMover->MoveTo(Vector3(5, 0, 5)));
}

TEST_F(PathMoverTest, SpeedScaleMaxDistanceAndInactiveScene) {
    // Scale 0: no advance, still pathing.
    mpMover->mScale = 0.0f;
    ASSERT_TRUE(mpMover->MoveTo(Vector3(6, 0, 1)));
    for (int i = 0; i < 5; ++i)
        mpMover->UpdateWith(0.5f);
    EXPECT_TRUE(mpMover->IsPathing());
    EXPECT_FLOAT_EQ(mpMover->mDistanceAlongPath, 0.0f);
    // Scale 2: twice as fast.
    mpMover->mScale = 2.0f;
    mpMover->UpdateWith(0.5f);
    EXPECT_NEAR(mpMover->mDistanceAlongPath, 1.0f, 1e-5f);

    // A shorter maximum stops the walk there, and the walk ends on the next frame.
    mpMover->mScale = 1.0f;
    mpMover->mMaxDistanceToTravel = 1.2f;
    mpMover->UpdateWith(0.5f);
    EXPECT_NEAR(mpMover->mDistanceAlongPath, 1.2f, 1e-5f);
    EXPECT_TRUE(mpMover->IsPathing());
    mpMover->UpdateWith(0.5f);
    EXPECT_FALSE(mpMover->IsPathing());

    // An inactive scene: no advance, but the facing turns with the unscaled frame time.
    mpMover->mMaxDistanceToTravel = 100000.0f;
    ASSERT_TRUE(mpMover->MoveTo(Vector3(6, 0, 1)));
    mpCrab->GetScene()->mbActive = false;
    mpMover->GetTransformValue()->mValue = Transform();
    mpMover->UpdateWith(0.04f);
    EXPECT_FLOAT_EQ(mpMover->mDistanceAlongPath, 0.0f);
    // min(0.04 x 12.5, 1) = half way from facing +z to facing +x.
    const Vector3 forward = mpMover->GetTransformValue()->mValue.mRot * Vector3(0, 0, 1);
    EXPECT_NEAR(forward.x, std::sqrt(0.5f), 1e-3f);
    mpCrab->GetScene()->mbActive = true;
}

TEST_F(PathMoverTest, ASecondMoveRestartsAndStepsAtOnce) {
    ASSERT_TRUE(mpMover->MoveTo(Vector3(6, 0, 1)));
    mpMover->UpdateWith(1.0f);
    Ptr<PlaybackController> first = mpMover->GetController();
    Frame();  // the frame timer's frame time becomes 33 ms
    const float frameTime = ScriptManager::GetFrameTimer().GetFrameTime();
    ASSERT_GT(frameTime, 0.0f);
    Ptr<PlaybackController> second = mpMover->MoveTo(Vector3(2, 0, 6));
    ASSERT_TRUE(second);
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_FALSE(first->IsActive());  // the first walk's controller finished
    EXPECT_NEAR(mpMover->mDistanceAlongPath, frameTime, 1e-5f);
}

TEST_F(PathMoverTest, TheWalkCycleSetsTheSpeedAndAZeroTimeScaleStops) {
    Animation cycle;  // a loaded animation is held by its handle; Ptr counts nothing here
    cycle.mLength = 1.0f;
    auto* relative = new SingleValue<Transform>(Transform(Quaternion(), Vector3(0, 0, 1.2f)));
    relative->mName = Symbol("relativeNode");
    cycle.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(relative));
    mpMover->SetForwardAnimation(Ptr<Animation>(&cycle));
    ASSERT_TRUE(mpMover->MoveTo(Vector3(6, 0, 1)));
    mpMover->UpdateWith(0.5f);
    EXPECT_NEAR(mpMover->mSpeed, 1.2f, 1e-5f);
    EXPECT_NEAR(mpMover->mDistanceAlongPath, 0.6f, 1e-5f);
    mpMover->GetController()->SetTimeScale(0.0f);
    mpMover->UpdateWith(0.5f);
    EXPECT_FLOAT_EQ(mpMover->mSpeed, 0.0f);
    EXPECT_NEAR(mpMover->mDistanceAlongPath, 0.6f, 1e-5f);
    mpMover->SetForwardAnimation(Ptr<Animation>());
}

// Arrival's finish callbacks may start a new walk or destroy the mover: the update touches
// nothing after them (the sanitizers watch).
class PathMoverFinishProbe {
public:
    void Restart(PlaybackController*) {
        ++mCalls;
        if (mCalls == 1)
            mpMover->MoveTo(Vector3(1, 0, 1.5f));
    }
    void Destroy(PlaybackController*) { mpNode->RemoveObjData<PathMover>(Symbol()); }
    PathMover* mpMover = nullptr;
    Node* mpNode = nullptr;
    int mCalls = 0;
};

TEST_F(PathMoverTest, ArrivalCallbacksMayRestartOrDestroyTheMover) {
    PathMoverFinishProbe probe;
    probe.mpMover = mpMover;
    probe.mpNode = mpCrab->GetNode();
    Ptr<PlaybackController> walk = mpMover->MoveTo(Vector3(2, 0, 1));
    ASSERT_TRUE(walk);
    walk->mFinishCallbacks.AddCallback(MakeMethodCallback(&probe, &probe, &PathMoverFinishProbe::Restart));
    WalkToEnd(0.5f, 3);
    EXPECT_EQ(probe.mCalls, 1);
    ASSERT_TRUE(mpMover->IsPathing());  // the chained walk
    EXPECT_NE(mpMover->GetController().Get(), walk.Get());

    mpMover->GetController()->mFinishCallbacks.AddCallback(
        MakeMethodCallback(&probe, &probe, &PathMoverFinishProbe::Destroy));
    PathMover* mover = mpMover;
    mpMover = nullptr;
    for (int i = 0; i < 3 && PathMover::Find(mpCrab) != nullptr; ++i)
        mover->UpdateWith(0.5f);
    EXPECT_EQ(PathMover::Find(mpCrab), nullptr);
}

}  // namespace path_mover_test
