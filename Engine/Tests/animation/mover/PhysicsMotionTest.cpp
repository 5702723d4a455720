/*
 * Throws agents with the Physics functions and compares the states that result with motion worked
 * out by hand. Most tests take the agent's state from FindState and pass UpdateAt a game time
 * counted from mT0, so step sizes are exact and no real frame runs; the last two let Frame and
 * Periodic::UpdateAll drive the motion instead. Finished moves report through a callback list
 * shared by the whole program, which the fixture fills with RecordDone and empties again, and the
 * names gather in gDoneNames. A state that has ended stays findable until the manager's update or
 * a new move removes it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "animation/mover/PhysicsMotion.h"
#include "core/callbacks/FunctionImpl.h"
#include "scene/base/Node.h"
#include "animation/BeachSceneTest.h"  // test helper

namespace physics_motion_test {

// The names the done callbacks were called with, and what a callback does next.
std::vector<std::string> gDoneNames;
// One-shot: RecordDone clears it before throwing, so the chained throw's own end does not start a
// third.
bool gChainThrow = false;

void RecordDone(const String& name) {
    gDoneNames.emplace_back(name.c_str());
    if (gChainThrow) {
        gChainThrow = false;
        Physics::MoveAgentToByTime(Agent::FindAgent(Symbol(name.c_str())).Get(), Vector3(0, 0, 5), 1.0f, true, false);
    }
}

// The flag alone locks the node; no notification is overridden.
class PhysicsLock : public NodeListener {
public:
    PhysicsLock() { mFlags = kStatic; }
};

// The crab and the lobster at the origin of the beach; a done callback that records names.
class PhysicsMotionTest : public BeachSceneTest {
protected:
    void SetUp() override {
        BeachSceneTest::SetUp();
        OpenBeach([](Scene& beach) {
            AddRecord(beach, "crab", {});
            AddRecord(beach, "lobster", {});
        });
        mpCrab = Find("crab");
        mpLobster = Find("lobster");
        ASSERT_NE(mpCrab, nullptr);
        ASSERT_NE(mpLobster, nullptr);
        mpCrab->GetNode()->SetLocalTransform(Transform());
        mpLobster->GetNode()->SetLocalTransform(Transform());
        gDoneNames.clear();
        gChainThrow = false;
        // The list outlives a single test, so the callback goes in only when the list is empty; a
        // second copy would record each name twice.
        if (Physics::GetDoneMovingCallbacks().IsEmpty())
            Physics::GetDoneMovingCallbacks().AddCallback(new FunctionImpl<void (*)(const String&)>(&RecordDone));
        mT0 = ScriptManager::GetFrameTimer().GetGameTime();
    }
    void TearDown() override {
        // Stopped without callbacks, and the manager updated, while the agents still exist; the
        // base class takes the scene down afterwards.
        Physics::StopAllMovingAgents(false);
        Physics::PhysicsManager::Get().Update();
        Physics::GetDoneMovingCallbacks().Clear();
        BeachSceneTest::TearDown();
    }
    Physics::State* CrabState() const { return Physics::FindState(mpCrab); }
    Vector3 CrabPos() const { return mpCrab->GetNode()->GetLocalTransform().mTrans; }
    // A null ground plane is what switches bouncing off. The plane is static because the options
    // keep only a pointer to it. The duration is copied into the first stop parameter bit for bit,
    // not converted to that slot's type.
    static Physics::MoveOptions Options(int32_t mode, float duration, bool bounce, float restitution = 0.5f) {
        static const Physics::GroundPlane sGround;
        Physics::MoveOptions options;
        options.mStopMode = mode;
        std::memcpy(&options.mStopParams[0], &duration, sizeof(float));
        options.mpGroundPlane = bounce ? &sGround : nullptr;
        options.mRestitution = restitution;
        return options;
    }

    Agent* mpCrab = nullptr;
    Agent* mpLobster = nullptr;
    float mT0 = 0.0f;
};

TEST_F(PhysicsMotionTest, AThrowFollowsTheClosedFormAndEndsOnTime) {
    const Vector3 target(3, 1, -2);
    Physics::MoveAgentToByTime(mpCrab, target, 1.0f, true, true);
    Physics::State* state = CrabState();
    ASSERT_NE(state, nullptr);
    // Rising 1 in 1 s under gravity takes 1 / 1 + 9.8 / 2 x 1 = 5.9 upwards. With no bounce asked
    // for, the contact time stays at -1.
    EXPECT_NEAR(state->mVelocity.y, 1.0f + 4.9f, 1e-5f);
    EXPECT_FLOAT_EQ(state->mTimeToContact, -1.0f);
    ASSERT_EQ(Physics::GetMovingAgents().GetSize(), 1);
    for (int frame = 1; frame <= 9; ++frame) {
        const float t = 0.1f * float(frame);
        state->UpdateAt(mT0 + t);
        const Vector3 expected(3 * t, (1.0f + 4.9f) * t - 4.9f * t * t, -2 * t);
        EXPECT_NEAR(CrabPos().x, expected.x, 1e-4f) << frame;
        EXPECT_NEAR(CrabPos().y, expected.y, 1e-4f) << frame;
        EXPECT_NEAR(CrabPos().z, expected.z, 1e-4f) << frame;
        EXPECT_FALSE(state->mbDone);
    }
    const Vector3 before = CrabPos();
    state->UpdateAt(mT0 + 1.0f);
    EXPECT_TRUE(state->mbDone);
    EXPECT_EQ(CrabPos(), before);  // the frame that ends it keeps the previous position
    EXPECT_EQ(gDoneNames, std::vector<std::string>{"crab"});
    // The position at the end time itself is the target.
    state->PositionAt(1.0f);
    // PositionAt takes seconds since the throw began, unlike UpdateAt, which takes game time.
    // Height at 1 s: 5.9 - 4.9 = 1, the target's y.
    EXPECT_NEAR((state->mCurrentPos - target).Length(), 0.0f, 1e-4f);
    Physics::PhysicsManager::Get().Update();
    EXPECT_EQ(CrabState(), nullptr);
    EXPECT_EQ(Physics::GetMovingAgents().GetSize(), 0);
}

TEST_F(PhysicsMotionTest, BouncesReflectHalfTheSpeedAndRestModeEnds) {
    mpCrab->GetNode()->SetLocalPosition(Vector3(0, 1, 0));
    Physics::MoveAgent(mpCrab, Vector3(0, -2, 0), Vector3(0, Physics::kGravity, 0),
                       Options(Physics::eStopAtRest, 0, true));
    Physics::State* state = CrabState();
    ASSERT_NE(state, nullptr);
    // The positive root of 1 - 2t - 4.9t^2 = 0: (4.858 - 2) / 9.8, about 0.292 s.
    const float firstContact = (std::sqrt(4.0f + 2.0f * 9.8f) - 2.0f) / 9.8f;
    EXPECT_NEAR(state->mTimeToContact, firstContact, 1e-5f);
    // Frames of 0.1 s: with shorter ones a frame at the top of an arc already counts as rest.
    float t = 0.0f;
    // Ends with the frame at 0.3 s, the first one past the contact. The crab lands at 2 + 9.8 x
    // 0.292 = 4.858 and leaves at 2.429; mVelocity holds that speed at the start of the new arc,
    // not the speed at 0.3 s.
    while (t < firstContact + 0.005f) {
        t += 0.1f;
        state->UpdateAt(mT0 + t);
    }
    // After the first contact: the vertical speed reflected and halved.
    EXPECT_NEAR(state->mVelocity.y, 0.5f * (2.0f + 9.8f * firstContact), 1e-3f);
    EXPECT_GE(CrabPos().y, 0.0f);
    int frames = 0;
    // The frame limit keeps a motion that never comes to rest from hanging the test.
    while (!state->mbDone && frames < 1000) {
        t += 0.1f;
        state->UpdateAt(mT0 + t);
        ++frames;
        EXPECT_FALSE(std::isnan(CrabPos().y));
        EXPECT_GT(CrabPos().y, -0.05f);
    }
    EXPECT_TRUE(state->mbDone);
    EXPECT_FLOAT_EQ(state->mRestitution, 1.0f);  // short arcs stopped losing speed
    EXPECT_EQ(gDoneNames.size(), 1u);
}

TEST_F(PhysicsMotionTest, ContactRootsWithoutVerticalAccelerationOrGround) {
    // Inputs where the plain quadratic formula breaks down: no vertical acceleration divides by
    // zero, and 1 + t + t^2 has no real root. Hence the NaN check on each contact time.
    struct Case {
        float y0;
        Vector3 velocity;
        Vector3 acceleration;
        float contact;  // -1: none, and bouncing switched off
    };
    const Case cases[] = {
        {1.0f, Vector3(0, -1, 0), Vector3(), 1.0f},                 // a line down to the ground
        {1.0f, Vector3(1, 0, 0), Vector3(), -1.0f},                 // level flight
        {1.0f, Vector3(0, 1, 0), Vector3(0, 2, 0), -1.0f},          // away from the ground
        {1.0f, Vector3(0, 0, 0), Vector3(0, -9.8f, 0), std::sqrt(2.0f / 9.8f)},
    };
    for (const Case& c : cases) {
        mpCrab->GetNode()->SetLocalPosition(Vector3(0, c.y0, 0));
        // Each move replaces the state left by the case before, so the loop needs no stop in
        // between.
        Physics::MoveAgent(mpCrab, c.velocity, c.acceleration, Options(Physics::eStopOnTime, 5.0f, true));
        Physics::State* state = CrabState();
        ASSERT_NE(state, nullptr);
        EXPECT_FALSE(std::isnan(state->mTimeToContact));
        if (c.contact < 0.0f) {
            EXPECT_FALSE(state->mbBounce);
        } else {
            EXPECT_TRUE(state->mbBounce);
            EXPECT_NEAR(state->mTimeToContact, c.contact, 1e-5f);
        }
    }
    // A line bounces once and flies off upwards, never through the ground.
    mpCrab->GetNode()->SetLocalPosition(Vector3(0, 1, 0));
    Physics::MoveAgent(mpCrab, Vector3(0, -1, 0), Vector3(), Options(Physics::eStopOnTime, 5.0f, true));
    Physics::State* state = CrabState();
    state->UpdateAt(mT0 + 1.5f);
    // Down at speed 1, the line meets the ground at 1 s and leaves at 0.5; half a second later it
    // is at 0.25.
    EXPECT_NEAR(CrabPos().y, 0.25f, 1e-4f);
}

TEST_F(PhysicsMotionTest, SceneTimeScaleLockedNodesAndZeroDistances) {
    Scene* scene = mpCrab->GetScene();
    Physics::MoveAgentToByTime(mpCrab, Vector3(0, 0, 10), 10.0f, true, false);
    Physics::State* state = CrabState();
    scene->mTimeScale = 0.5f;
    state->UpdateAt(mT0 + 1.0f);
    // Speed 1 for 1 s at half time scale gives 0.5. The inactive second that follows adds nothing
    // and is not caught up later.
    EXPECT_NEAR(CrabPos().z, 0.5f, 1e-5f);
    scene->mbActive = false;
    state->UpdateAt(mT0 + 2.0f);
    EXPECT_NEAR(CrabPos().z, 0.5f, 1e-5f);
    scene->mbActive = true;
    scene->mTimeScale = 1.0f;

    // A locked node stays, but the motion goes on and ends.
    PhysicsLock lock;
    mpCrab->GetNode()->AddListener(&lock);
    state->UpdateAt(mT0 + 5.0f);
    EXPECT_NEAR(CrabPos().z, 0.5f, 1e-5f);
    // 3 s more at full scale: 0.5 + 3 = 3.5 in the state, while the node keeps 0.5.
    EXPECT_NEAR(Physics::GetMovingAgentPos(mpCrab).z, 3.5f, 1e-4f);
    state->UpdateAt(mT0 + 20.0f);
    EXPECT_TRUE(state->mbDone);
    mpCrab->GetNode()->RemoveListener(&lock);

    // By speed to where the agent stands: nothing, not even a stop.
    Physics::MoveAgentToBySpeed(mpCrab, CrabPos(), 2.0f, true, false);
    // The finished state is still listed because the manager has not run, which shows that this
    // call left it alone.
    EXPECT_EQ(CrabState(), state);
    // By time to there: only the stop.
    Physics::MoveAgentToByTime(mpCrab, CrabPos(), 1.0f, true, false);
    EXPECT_EQ(CrabState(), nullptr);
    EXPECT_EQ(Physics::GetMovingAgents().GetSize(), 0);
}

TEST_F(PhysicsMotionTest, StopsCallbacksAndSimulatedMoves) {
    // The fourth argument, false here, keeps the motion in the state and off the node.
    Physics::MoveAgentToByTime(mpCrab, Vector3(0, 0, 2), 1.0f, false, false);
    Physics::MoveAgentToByTime(mpLobster, Vector3(2, 0, 0), 1.0f, true, false);
    CrabState()->UpdateAt(mT0 + 0.5f);
    EXPECT_NEAR(Physics::GetMovingAgentPos(mpCrab).z, 1.0f, 1e-5f);
    EXPECT_EQ(CrabPos(), Vector3());  // simulated only
    Physics::StopMovingAgent(mpCrab, false);
    EXPECT_TRUE(gDoneNames.empty());
    // With its state gone, the crab reports the origin, where its node stood all along.
    EXPECT_EQ(Physics::GetMovingAgentPos(mpCrab), Vector3());
    Physics::StopMovingAgent(mpLobster, true);
    EXPECT_EQ(gDoneNames, std::vector<std::string>{"lobster"});
    EXPECT_EQ(Physics::GetMovingAgents().GetSize(), 0);

    Physics::MoveAgentToByTime(mpCrab, Vector3(0, 0, 2), 1.0f, true, false);
    Physics::MoveAgentToByTime(mpLobster, Vector3(2, 0, 0), 1.0f, true, false);
    Physics::StopAllMovingAgents(true);
    // The lobster's earlier stop and these two make three.
    EXPECT_EQ(gDoneNames.size(), 3u);
    EXPECT_EQ(CrabState(), nullptr);
}

TEST_F(PhysicsMotionTest, AChainedThrowAndTheManagerAfterEveryState) {
    Physics::MoveAgentToByTime(mpCrab, Vector3(0, 0, 1), 0.05f, true, false);
    Physics::MoveAgentToByTime(mpLobster, Vector3(0, 0, 1), 10.0f, true, false);
    gChainThrow = true;  // the crab's done callback throws it again
    // This frame passes the crab's 0.05 s but not the lobster's 10 s, so just one throw ends.
    Frame(100);
    Periodic::UpdateAll();
    EXPECT_EQ(gDoneNames, std::vector<std::string>{"crab"});
    // The first state went in the frame it ended; the chained one is in place.
    Physics::State* chained = CrabState();
    ASSERT_NE(chained, nullptr);
    EXPECT_FALSE(chained->mbDone);
    EXPECT_NE(Physics::FindState(mpLobster), nullptr);
    EXPECT_EQ(Physics::GetMovingAgents().GetSize(), 2);
}

TEST_F(PhysicsMotionTest, ADestroyedAgentLeavesTheMovingList) {
    Physics::MoveAgentToByTime(mpCrab, Vector3(0, 0, 1), 1.0f, true, false);
    Physics::MoveAgentToByTime(mpLobster, Vector3(0, 0, 1), 1.0f, true, false);
    ASSERT_EQ(Physics::GetMovingAgents().GetSize(), 2);
    Ptr<Agent> crab(mpCrab);
    Agent::DestroyNow(crab);
    mpCrab = nullptr;
    // The crab's entry goes with the agent itself, before any manager update.
    ASSERT_EQ(Physics::GetMovingAgents().GetSize(), 1);
    EXPECT_EQ(Physics::GetMovingAgents()[0].Get(), mpLobster);
    // Nothing is expected of this frame beyond running the update over the list after the removal.
    Frame(100);
    Periodic::UpdateAll();
}

}  // namespace physics_motion_test
