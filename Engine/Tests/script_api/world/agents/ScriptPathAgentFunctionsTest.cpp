#include <gtest/gtest.h>

#include <string>

#include "animation/mover/PathMover.h"
#include "animation/mover/PhysicsMotion.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "scene/walk/WalkBoxes.h"
#include "scene/world/Mover.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "animation/BeachSceneTest.h"  // test helper
#include "support/engine/ConsoleCapture.h"

namespace path_agent_functions_test {

// The crab at (1, 0, 1) and the lobster at (5, 0, 5) on the beach, whose walk boxes
// ("shore.wbox") are the square 0..10 by 0..10: triangle 0 the half toward the origin.
class ScriptPathAgentFunctions : public BeachSceneTest {
protected:
    void SetUp() override {
        ScriptApi_Register();
        BeachSceneTest::SetUp();
        OpenBeach([](Scene& beach) {
            AddRecord(beach, "crab", {});
            AddRecord(beach, "lobster", {});
        });
        ASSERT_NE(Find("crab"), nullptr);
        Find("crab")->GetNode()->SetLocalTransform(Transform(Quaternion(), Vector3(1, 0, 1)));
        Find("lobster")->GetNode()->SetLocalTransform(Transform(Quaternion(), Vector3(5, 0, 5)));
        mpBoxes = new WalkBoxes();
        mpBoxes->AddTri(Vector3(0, 0, 0), Vector3(0, 0, 10), Vector3(10, 0, 0), false);
        mpBoxes->AddTri(Vector3(10, 0, 0), Vector3(0, 0, 10), Vector3(10, 0, 10), false);
        HandleBase cached = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("shore.wbox")), mpBoxes,
                                                                      GetTypeDescription<WalkBoxes>());
        cached.GetHandleObjectInfo()->SetNonPurgable(true);
        Find("crab")->GetScene()->mhWalkBoxes = cached;
        RunChunk("function V(v) return string.format('%.2f %.2f %.2f', v.x, v.y, v.z) end");
    }
    void TearDown() override {
        Physics::StopAllMovingAgents(false);
        Physics::PhysicsManager::Get().Update();
        BeachSceneTest::TearDown();
        PlaybackController::StopAll();
    }
    // A frame of `ms` milliseconds, the per-frame objects, then the threads.
    void Step(uint32_t ms = 100) {
        Frame(ms);
        Periodic::UpdateAll();
        Mover::UpdateAll(float(ms) / 1000.0f);
        ScriptManager::UpdateThreads(ScriptManager::GetState());
    }

    WalkBoxes* mpBoxes = nullptr;
};

TEST_F(ScriptPathAgentFunctions, WithoutAnAgentEveryFunctionAnswersNothing) {
    struct Case {
        const char* mpCall;
        const char* mpAnswer;
    };
    const Case cases[] = {
        {"return tostring(PathAgentTo('nobody', Vector(2, 0, 2)))", "nil"},
        {"return tostring(PathAgentIsPathing('nobody'))", "false"},
        {"return tostring(PathAgentGetSpeedScale('nobody'))", "0"},
        {"return tostring(PathAgentGetPathDistanceRemaining(nil))", "0"},
        {"return V(PathAgentSamplePath('nobody', 1))", "0.00 0.00 0.00"},
        {"return tostring(PathAgentDoesPathReachDestination('nobody'))", "false"},
        {"return tostring(PathAgentIsBlocked('nobody'))", "false"},
        {"return tostring(PathAgentGetWalkBoxes('nobody'))", "nil"},
        {"return V(PathAgentGetUsePosition('crab', 'nobody'))", "0.00 0.00 0.00"},
        {"return select('#', PathAgentToAndWait('nobody', Vector(2, 0, 2)))", "0"},
        {"return select('#', PathAgentWait('nobody'))", "0"},
        {"return V(PhysicsGetMovingAgentPos('nobody'))", "0.00 0.00 0.00"},
        {"return select('#', PhysicsMoveAgentToByTime('nobody', Vector(1, 0, 0), 1, true, true))", "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunChunk(c.mpCall), c.mpAnswer) << c.mpCall;
    EXPECT_EQ(Physics::GetMovingAgents().GetSize(), 0);
}

TEST_F(ScriptPathAgentFunctions, SpeedScaleQueriesLeaveAMoverAndZeroKeepsTheScale) {
    EXPECT_EQ(PathMover::Find(Find("crab")), nullptr);
    EXPECT_EQ(RunChunk("return tostring(PathAgentGetSpeedScale('crab'))"), "1");
    EXPECT_NE(PathMover::Find(Find("crab")), nullptr);
    RunChunk("PathAgentSetSpeedScale('crab', 2)");
    RunChunk("PathAgentSetSpeedScale('crab', 0)");
    EXPECT_EQ(RunChunk("return tostring(PathAgentGetSpeedScale('crab'))"), "2");
}

TEST_F(ScriptPathAgentFunctions, ToAndWaitReturnsOnArrivalAndStopWakesIt) {
    RunChunk("ThreadStart(function() PathAgentToAndWait('crab', Vector(3, 0, 1)) arrived = true end)");
    EXPECT_EQ(RunChunk("return tostring(PathAgentIsPathing('crab'))"), "true");
    EXPECT_EQ(RunChunk("return string.format('%.2f', PathAgentGetPathDistanceRemaining('crab'))"), "2.00");
    int frames = 0;
    while (RunChunk("return tostring(arrived)") != "true" && frames < 40) {
        Step();
        ++frames;
    }
    EXPECT_EQ(frames, 21);  // 20 frames of 0.1 at speed 1, then the frame that ends it and wakes
    // The agent's mover placed the crab through the absolute-node value.
    EXPECT_NEAR(Find("crab")->GetWorldPos().x, 3.0f, 0.01f);
    EXPECT_NEAR(Find("crab")->GetWorldPos().z, 1.0f, 0.01f);
    EXPECT_EQ(RunChunk("return tostring(PathAgentGetPathDistanceRemaining('crab'))"), "0");
    EXPECT_EQ(RunChunk("return V(PathAgentSamplePath('crab', 1))"), "0.00 0.00 0.00");
    EXPECT_EQ(RunChunk("return tostring(PathAgentIsPathing('crab'))"), "false");

    // A stop from another thread wakes the waiting one.
    RunChunk("ThreadStart(function() PathAgentToAndWait('crab', Vector(8, 0, 8)) woken = true end)");
    Step();
    EXPECT_EQ(RunChunk("return tostring(woken)"), "nil");
    RunChunk("ThreadStart(function() PathAgentStop('crab') end)");
    Step();
    Step();
    EXPECT_EQ(RunChunk("return tostring(woken)"), "true");

    {  // The main state is no script thread: the walk starts, nothing waits, the script goes on.
        ConsoleCapture console;
        EXPECT_EQ(RunChunk("PathAgentToAndWait('crab', Vector(2, 0, 2)) return 'on'"), "on");
        EXPECT_TRUE(console.Contains("PathAgentToAndWait outside a script thread does not wait"));
        EXPECT_EQ(RunChunk("return tostring(PathAgentIsPathing('crab'))"), "true");
    }
    // A walk to where the crab stands starts nothing; PathAgentWait then returns at once.
    RunChunk("PathAgentStop('crab')");
    EXPECT_EQ(RunChunk("return select('#', PathAgentWait('crab'))"), "0");
}

TEST_F(ScriptPathAgentFunctions, UsePositionsBlockedPathsAndFacing) {
    // No PathTo modules: radius 0, the target's own position.
    EXPECT_EQ(RunChunk("return V(PathAgentGetUsePosition('crab', 'lobster'))"), "5.00 0.00 5.00");

    // A path across a disabled triangle is blocked.
    RunChunk("PathAgentTo('crab', Vector(2, 0, 1))");
    EXPECT_EQ(RunChunk("return tostring(PathAgentIsBlocked('crab'))"), "false");
    EXPECT_EQ(RunChunk("return tostring(PathAgentDoesPathReachDestination('crab'))"), "true");
    mpBoxes->mTris[0].mFlags.Set(WalkBoxes::kTriDisabled);
    EXPECT_EQ(RunChunk("return tostring(PathAgentIsBlocked('crab'))"), "true");
    mpBoxes->mTris[0].mFlags.Clear(WalkBoxes::kTriDisabled);
    EXPECT_NE(RunChunk("return tostring(PathAgentGetWalkBoxes('crab'))"), "nil");
    RunChunk("PathAgentStop('crab')");

    // Facing turns about the up axis only: a point above and to the right gives a level turn.
    RunChunk("PathAgentFacePos('crab', Vector(2, 5, 1))");
    const Quaternion rotation = Find("crab")->GetNode()->GetWorldRot();
    const Vector3 forward = rotation * Vector3(0, 0, 1);
    EXPECT_NEAR(forward.x, 1.0f, 1e-4f);
    EXPECT_NEAR(forward.y, 0.0f, 1e-4f);
    // No active camera: nothing changes.
    RunChunk("PathAgentFaceCamera('crab')");
    const Vector3 still = Find("crab")->GetNode()->GetWorldRot() * Vector3(0, 0, 1);
    EXPECT_NEAR(still.x, 1.0f, 1e-4f);
    RunChunk("PathAgentMatchAgent('crab', 'lobster')");
    EXPECT_EQ(Find("crab")->GetWorldPos(), Vector3(5, 0, 5));
}

// The agent's own "Max Path Length" takes the length; facing an agent turns toward its
// position about the up axis, and names that give no agent change nothing.
TEST_F(ScriptPathAgentFunctions, MaxPathLengthAndFacingAnAgent) {
    RunChunk("PathAgentSetMaxPathLength('crab', 7.5)");
    const float* length = Find("crab")->GetAgentProperties()->GetKeyValue<float>(Symbol("Max Path Length"), true);
    ASSERT_NE(length, nullptr);
    EXPECT_FLOAT_EQ(*length, 7.5f);
    EXPECT_EQ(RunChunk("return PropertyGet(AgentGetProperties('crab'), 'Max Path Length')"), "7.5");

    // The lobster stands at (5, 0, 5), the crab at (1, 0, 1): it turns to face (1, 0, 1).
    Find("lobster")->GetNode()->SetLocalTransform(Transform(Quaternion(), Vector3(5, 3, 5)));
    RunChunk("PathAgentFaceAgent('crab', 'lobster')");
    const Vector3 forward = Find("crab")->GetNode()->GetWorldRot() * Vector3(0, 0, 1);
    EXPECT_NEAR(forward.x, 0.7071f, 1e-3f);
    EXPECT_NEAR(forward.y, 0.0f, 1e-4f);
    EXPECT_NEAR(forward.z, 0.7071f, 1e-3f);
    RunChunk("PathAgentFaceAgent('crab', 'nobody') PathAgentFaceAgent('nobody', 'lobster')");
    const Vector3 still = Find("crab")->GetNode()->GetWorldRot() * Vector3(0, 0, 1);
    EXPECT_NEAR(still.x, 0.7071f, 1e-3f);
}

// Under a parent rolled a quarter turn about +Z, facing a point ahead keeps the parent's roll:
// the turn is made in the parent's space, about the agent's own up axis.
TEST_F(ScriptPathAgentFunctions, FacingUnderATiltedParentKeepsTheTilt) {
    Node* lobster = Find("lobster")->GetNode();
    lobster->SetLocalTransform(Transform(Quaternion(Vector3(0, 0, 1), 1.5707964f), Vector3(5, 0, 5)));
    Node* crab = Find("crab")->GetNode();
    crab->AttachTo(lobster, false, true);
    crab->SetLocalTransform(Transform(Quaternion(), Vector3(0, 0, 0)));
    RunChunk("PathAgentFacePos('crab', Vector(5, 0, 10))");
    const Quaternion rotation = crab->GetWorldRot();
    const Vector3 forward = rotation * Vector3(0, 0, 1);
    const Vector3 up = rotation * Vector3(0, 1, 0);
    EXPECT_NEAR(forward.z, 1.0f, 1e-4f);
    EXPECT_NEAR(up.x, -1.0f, 1e-4f);
    EXPECT_NEAR(up.y, 0.0f, 1e-4f);
}

// Through a point by speed: the time is the distance over the speed, and a point the agent
// stands on starts nothing. A free move follows its velocity until its end mode stops it.
TEST_F(ScriptPathAgentFunctions, ThroughBySpeedAndFreePhysicsMoves) {
    RunChunk("PhysicsMoveAgentThroughBySpeed('crab', Vector(1, 0, 1), 2, false, false, 'time', 0)");
    EXPECT_EQ(Physics::FindState(Find("crab")), nullptr);
    RunChunk("PhysicsMoveAgentThroughBySpeed('crab', Vector(1, 0, 5), 2, false, false, 'time', 0)");
    ASSERT_NE(Physics::FindState(Find("crab")), nullptr);
    for (int i = 0; i < 5; ++i)
        Step();
    EXPECT_EQ(RunChunk("return V(PhysicsGetMovingAgentPos('crab'))"), "1.00 0.00 2.00");
    RunChunk("PhysicsStopMovingAgent('crab')");

    RunChunk("PhysicsMoveAgent('crab', Vector(2, 0, 0), Vector(0, 0, 0), true, 'time', 0.3)");
    Physics::State* state = Physics::FindState(Find("crab"));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->mStopMode, Physics::eStopOnTime);
    Step();
    EXPECT_EQ(RunChunk("return V(PhysicsGetMovingAgentPos('crab'))"), "1.20 0.00 1.00");
    for (int i = 0; i < 5; ++i)
        Step();
    Physics::PhysicsManager::Get().Update();
    EXPECT_EQ(Physics::FindState(Find("crab")), nullptr) << "the time is up";
    EXPECT_NEAR(Find("crab")->GetWorldPos().x, 1.6f, 0.25f);
}

TEST_F(ScriptPathAgentFunctions, PhysicsEndModesCallbacksAndStops) {
    RunChunk("count = 0 names = '' function Landed(name) count = count + 1 names = names .. name end");
    RunChunk("PhysicsSetDoneMovingCallback('Landed') PhysicsSetDoneMovingCallback('Landed')");
    // "TIME" in capitals ends on time; "whatever" rests.
    RunChunk("PhysicsMoveAgentThroughByTime('crab', Vector(1, 0, 3), 1, true, false, 'TIME', 0)");
    EXPECT_EQ(Physics::FindState(Find("crab"))->mStopMode, Physics::eStopOnTime);
    RunChunk("PhysicsMoveAgentThroughByTime('crab', Vector(1, 0, 3), 1, true, true, 'whatever', 0, true, 0.25)");
    Physics::State* state = Physics::FindState(Find("crab"));
    EXPECT_EQ(state->mStopMode, Physics::eStopAtRest);
    EXPECT_TRUE(state->mbBounce);
    EXPECT_FLOAT_EQ(state->mRestitution, 0.25f);
    // Replacing a motion calls nothing; a stop with true calls each entry once.
    EXPECT_EQ(RunChunk("return tostring(count)"), "0");
    RunChunk("PhysicsStopMovingAgent('crab', true)");
    ScriptManager::UpdateThreads(ScriptManager::GetState());
    EXPECT_EQ(RunChunk("return tostring(count)"), "2");
    EXPECT_EQ(RunChunk("return names"), "crabcrab");
    RunChunk("PhysicsMoveAgentToByTime('crab', Vector(1, 0, 3), 1, true, false) PhysicsStopMovingAgent('crab')");
    ScriptManager::UpdateThreads(ScriptManager::GetState());
    EXPECT_EQ(RunChunk("return tostring(count)"), "2");

    // By speed toward its own position: nothing, not even a stop.
    RunChunk("PhysicsMoveAgentToByTime('crab', Vector(1, 0, 3), 1, false, false)");
    RunChunk("PhysicsMoveAgentToBySpeed('crab', Vector(1, 0, 1), 2, true, false)");
    ASSERT_NE(Physics::FindState(Find("crab")), nullptr);
    // Simulated only: the position follows the motion while the node stays.
    for (int i = 0; i < 5; ++i)
        Step();
    EXPECT_EQ(RunChunk("return V(PhysicsGetMovingAgentPos('crab'))"), "1.00 0.00 2.00");
    EXPECT_EQ(Find("crab")->GetWorldPos(), Vector3(1, 0, 1));
    RunChunk("PhysicsStopAllMovingAgents()");
    EXPECT_EQ(Physics::GetMovingAgents().GetSize(), 0);
    Physics::GetDoneMovingCallbacks().Clear();
}

}  // namespace path_agent_functions_test
