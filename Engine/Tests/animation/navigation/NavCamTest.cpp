#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "animation/chores/AnimationManager.h"
#include "animation/navigation/NavCam.h"
#include "engine/GameEngine.h"
#include "app/prefs/GamePreferences.h"
#include "app/prefs/ModulePropertySets.h"
#include "app/window/DisplaySettings.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Camera.h"
#include "scene/world/Mover.h"
#include "scene/base/Node.h"
#include "animation/BeachSceneTest.h"  // test helper
#include "support/engine/LayoutTestSupport.h"

namespace navcam_test {

using layouttest::Bytes;
using layouttest::ByteWriter;

constexpr float kPi = std::numbers::pi_v<float>;

void GameView1280x720(Vector2* pOffset, Vector2* pSize) {
    *pOffset = Vector2(0.0f, 0.0f);
    *pSize = Vector2(1280.0f, 720.0f);
}

// A camera path: the camera stands at (t - 5, 0, 0) at time t, looking along +Z.
class SlidingPath : public AnimationValueInterfaceBase {
public:
    AnimationValueInterfaceBase* Clone() const override { return new SlidingPath(*this); }
    MetaClassDescription* GetValueDescription() const override { return GetTypeDescription<Transform>(); }
    void ComputeValue(void* pOut, PlaybackController*, float time, const float* contribution) override {
        ++sEvaluations;
        auto& out = *static_cast<ComputedValue<Transform>*>(pOut);
        out.mValue = Transform(Quaternion(), Vector3(time - 5.0f, 0.0f, 0.0f));
        out.mContribution = *contribution;
        out.mRotationContribution = *contribution;
    }
    static inline int sEvaluations = 0;
};

// "beach" with the camera agent "cam" (camera and navigation camera modules), the target "crab",
// the reference agent "lobster" and "lonely", which has only the navigation module.
class NavCamTest : public BeachSceneTest {
protected:
    void SetUp() override {
        BeachSceneTest::SetUp();
        DisplaySettings::SetGameViewSource(&GameView1280x720);
        CachedSet("module_camera.prop").SetKeyValue(Symbol("Field of View"), 60.0f);
        NavCam::CreateModuleProps(CachedSet("module_nav_cam.prop"));
        Animation_InstallNavCamModule();
        OpenBeach([](Scene& beach) {
            AddRecord(beach, "cam", {"module_camera.prop", "module_nav_cam.prop"});
            AddRecord(beach, "crab", {});
            AddRecord(beach, "lobster", {});
            AddRecord(beach, "lonely", {"module_nav_cam.prop"});
        });
        mpCamAgent = Find("cam");
        ASSERT_NE(mpCamAgent, nullptr);
        mpNavCam = NavCam::FindOnAgent(mpCamAgent);
        ASSERT_NE(mpNavCam, nullptr);
        mpCamera = mpCamAgent->GetNode()->GetObjData<Camera>(Symbol());
        ASSERT_NE(mpCamera, nullptr);
        mpCamera->SetNearClip(0.1f);
        mpCamera->SetFarClip(100.0f);
        mpCamAgent->GetScene()->ActivateCamera(mpCamera);
    }
    void TearDown() override {
        BeachSceneTest::TearDown();
        AgentModuleAttach::SetRoutine("module_nav_cam.prop", 0, nullptr);
        DisplaySettings::SetGameViewSource(nullptr);
        PlaybackController::StopAll();
    }
    template <class T>
    void Key(const char* key, const T& value) {
        mpCamAgent->GetAgentProperties()->SetKeyValue(Symbol(key), value);
        PropertySet::FlushPendingCallbacks();
    }
    static void Place(const char* agent, const Vector3& position) {
        Find(agent)->GetNode()->SetLocalTransform(Transform(Quaternion(), position));
    }
    Vector3 Output() const { return mpNavCam->mpTransformValue->mValue.mTrans; }

    Agent* mpCamAgent = nullptr;
    NavCam* mpNavCam = nullptr;
    Camera* mpCamera = nullptr;
};

// Only an agent inheriting both the camera and the navigation camera sets gets a camera; it
// takes the module's keys, its internal controller and its place in the list.
TEST_F(NavCamTest, SetUpBindsTheCameraAgentAndMirrorsTheModuleKeys) {
    EXPECT_EQ(NavCam::FindOnAgent(Find("lonely")), nullptr);
    EXPECT_EQ(NavCam::FindOnAgent(Find("crab")), nullptr);
    EXPECT_EQ(mpNavCam->mpAgent.Get(), mpCamAgent);
    EXPECT_EQ(mpNavCam->GetCamera(), mpCamera);
    ASSERT_NE(Mover::Find(mpCamAgent->GetNode()), nullptr);
    ASSERT_NE(AnimationManager::Find(mpCamAgent->GetNode()), nullptr);
    const PlaybackController& controller = *mpNavCam->mpController;
    EXPECT_EQ(controller.GetName(), Symbol("cam - Internal NavCam controller"));
    EXPECT_EQ(controller.GetPriority(), -1000);
    EXPECT_FLOAT_EQ(controller.GetLength(), 1.0f);
    ASSERT_EQ(mpNavCam->mValues.GetSize(), 2);
    EXPECT_EQ(mpNavCam->mValues[0]->mName, Symbol("absoluteNode"));
    EXPECT_EQ(mpNavCam->mValues[1]->mName, Symbol("Field of View"));

    // The module defaults reached the members.
    EXPECT_EQ(mpNavCam->mMode.mVal, NavCam::eLookAt);
    EXPECT_FLOAT_EQ(mpNavCam->mHorizontalTriggerPercentage, 0.4f);
    EXPECT_FLOAT_EQ(mpNavCam->mVerticalTriggerPercentage, 0.4f);
    EXPECT_EQ(mpNavCam->mTargetNodeName, String("LookHere"));
    EXPECT_EQ(mpNavCam->mTargetOffset, Vector3(0.0f, 0.0f, 0.5f));
    EXPECT_EQ(mpNavCam->mDynamicConversationAgent, String("cam_nav"));
    EXPECT_FLOAT_EQ(mpNavCam->mDynamicConversationDistance, 2.0f);
    EXPECT_FLOAT_EQ(mpNavCam->mAnimationMaxTime, 1000.0f);
    EXPECT_EQ(mpNavCam->mOrbitLimitFlags & 3, 3);

    // Orbit offsets are clamped into the limits (max of the minimum first, then min of the
    // maximum); one arriving before both limits waits for the next update.
    Key("NavCam - Orbit Offset", Polar(50.0f, 0.0f, 0.0f));
    EXPECT_EQ(mpNavCam->mOrbitPos, Polar(50.0f, 0.0f, 0.0f));
    Key("NavCam - Orbit Min", Polar(1.0f, 0.0f, 0.0f));
    Key("NavCam - Orbit Max", Polar(10.0f, 1.0f, 1.0f));
    Key("NavCam - Orbit Offset", Polar(50.0f, -2.0f, 0.5f));
    EXPECT_EQ(mpNavCam->mOrbitPos, Polar(10.0f, 0.0f, 0.5f));
    mpNavCam->mOrbitLimitFlags = 0;
    mpNavCam->SetOrbitOffset(Polar(3.0f, 0.25f, 0.0f));
    EXPECT_EQ(mpNavCam->mOrbitPos, Polar(10.0f, 0.0f, 0.5f));
    mpNavCam->SetOrbitMin(Polar(1.0f, 0.0f, 0.0f));
    mpNavCam->SetOrbitMax(Polar(10.0f, 1.0f, 1.0f));
    mpNavCam->UpdateActive(0.0f);
    EXPECT_EQ(mpNavCam->mOrbitPos, Polar(3.0f, 0.25f, 0.0f));

    // The path time is clamped to the controller's length.
    mpNavCam->mpController->SetLength(4.0f);
    for (const auto& [time, expected] : {std::pair{7.5f, 4.0f}, {-1.0f, 0.0f}, {2.5f, 2.5f}}) {
        Key("NavCam - Animation Time", time);
        EXPECT_FLOAT_EQ(mpNavCam->mAnimationTime, expected) << time;
    }
    mpNavCam->mbResetPending = false;
    Key("NavCam - Reset on Activate", true);
    EXPECT_TRUE(mpNavCam->mbResetPending);
    // The mode key holds the mode type, as the module file does; a script's number works too.
    Key("NavCam - Mode", NavCam::EnumMode(NavCam::eAnimation_Time));
    EXPECT_EQ(mpNavCam->mMode.mVal, NavCam::eAnimation_Time);
    Key("NavCam - Mode", static_cast<int32_t>(NavCam::eOrbit));
    EXPECT_EQ(mpNavCam->mMode.mVal, NavCam::eOrbit);
}

// "module_nav_cam.prop" as written into the game folder: the 22 keys with their defaults.
TEST_F(NavCamTest, TheModuleDefaultsFileHoldsEveryKey) {
    Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::Find(Symbol("<Game>/"));
    ASSERT_TRUE(location);
    NavCam::CreateModuleProperties(location);
    PropertySet set;
    ASSERT_TRUE(GameEngine::ReadPropertySetFile(*location, Symbol("module_nav_cam.prop"), &set));
    EXPECT_EQ(set.GetNumKeys(false), 22);
    ASSERT_NE(set.GetKeyValue<NavCam::EnumMode>(Symbol("NavCam - Mode")), nullptr);
    EXPECT_EQ(set.GetKeyValue<NavCam::EnumMode>(Symbol("NavCam - Mode"))->mVal, 2);
    EXPECT_EQ(*set.GetKeyValue<Polar>(Symbol("NavCam - Orbit Min")), Polar(0.0001f, -99999.0f, -99999.0f));
    EXPECT_EQ(*set.GetKeyValue<Polar>(Symbol("NavCam - Orbit Max")), Polar(9999.0f, 99999.0f, 99999.0f));
    EXPECT_EQ(*set.GetKeyValue<String>(Symbol("NavCam - Target Agent Node")), String("LookHere"));
    EXPECT_EQ(*set.GetKeyValue<float>(Symbol("NavCam - Animation Max Time")), 1000.0f);
    EXPECT_TRUE(*set.GetKeyValue<bool>(Symbol("NavCam - Reset on Activate")));
    EXPECT_NE(set.GetKeyValue<DCArray<String>>(Symbol("NavCam - Interesting Agents")), nullptr);
    EXPECT_NE(set.GetKeyValue<AnimOrChore>(Symbol("NavCam - Animation")), nullptr);
}

TEST_F(NavCamTest, PolarOffsetsTurnAboutMinusXThenUp) {
    struct Case {
        Polar polar;
        Vector3 expected;
    };
    const Case cases[] = {
        {{2.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f}},
        {{2.0f, kPi / 2.0f, 0.0f}, {2.0f, 0.0f, 0.0f}},
        {{2.0f, 0.0f, kPi / 2.0f}, {0.0f, 2.0f, 0.0f}},
        {{2.0f, kPi / 2.0f, kPi / 6.0f}, {std::sqrt(3.0f), 1.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        const Vector3 v = NavCam::PolarToCartesian(c.polar);
        EXPECT_NEAR(v.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(v.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(v.z, c.expected.z, 1e-5f);
    }
}

// The update eases towards the mode's goals by min(time scale x dt x dampen, 1), and the
// camera's mover places the node from the output value.
TEST_F(NavCamTest, TheUpdateEasesTowardsTheGoalsOfItsMode) {
    Key("NavCam - Reset on Activate", false);
    Key("NavCam - Target Agent", String("crab"));
    Key("NavCam - Target Agent Node", String());
    Key("NavCam - Target Offset", Vector3(0.0f, 0.0f, 0.0f));
    Place("crab", Vector3(0.0f, 0.0f, 10.0f));
    Place("lobster", Vector3(0.0f, 0.0f, 0.0f));
    Place("cam", Vector3(0.0f, 0.0f, 4.0f));

    // Conversation: 2 units from the look point towards the lobster, (0, 0, 8). Settling with
    // reset on activate off takes one eased step: halfway at dt 0.1 and dampen 5.
    Key("NavCam - Mode", static_cast<int32_t>(NavCam::eDynamicConversationCamera));
    Key("NavCam - Dynamic Conversation Reference Agent", String("lobster"));
    mpNavCam->Settle(false);
    mpNavCam->UpdateActive(0.1f);  // settled, the crab straight ahead: nothing moves
    EXPECT_FALSE(mpNavCam->mbMoving);
    mpNavCam->mbResetPending = true;
    mpNavCam->Update(0.1f);
    EXPECT_NEAR(Output().z, 6.0f, 1e-4f);
    EXPECT_TRUE(mpNavCam->mbMoving);
    // The reset brought the camera agent up to date at once: its node stands there now.
    EXPECT_NEAR(mpCamAgent->GetNode()->GetLocalTransform().mTrans.z, 6.0f, 1e-4f);
    mpNavCam->mbResetPending = false;
    mpNavCam->Update(0.1f);  // still moving: eased on from 6
    EXPECT_NEAR(Output().z, 7.0f, 1e-4f);
    Place("cam", Output());
    Key("NavCam - Dampen", 20.0f);  // weight capped at 1: the goal in one step
    mpNavCam->Update(0.1f);
    EXPECT_NEAR(Output().z, 8.0f, 1e-4f);
    EXPECT_FALSE(mpNavCam->mbMoving);

    // Orbit: the position is the orbit exactly, the rotation eased halfway from the identity
    // to facing the crab from its right (a yaw of -90 degrees): a yaw of -45 degrees.
    Place("cam", Vector3(0.0f, 0.0f, 4.0f));
    Key("NavCam - Dampen", 5.0f);
    Key("NavCam - Mode", static_cast<int32_t>(NavCam::eOrbit));
    Key("NavCam - Orbit Offset", Polar(2.0f, kPi / 2.0f, 0.0f));
    mpNavCam->mbMoving = true;
    mpNavCam->Update(0.1f);
    EXPECT_NEAR(Output().x, 2.0f, 1e-4f);
    EXPECT_NEAR(Output().z, 10.0f, 1e-4f);
    const Quaternion rotation = mpNavCam->mpTransformValue->mValue.mRot;
    EXPECT_NEAR(rotation.y, -std::sin(kPi / 8.0f), 1e-4f);
    EXPECT_NEAR(rotation.w, std::cos(kPi / 8.0f), 1e-4f);
    EXPECT_TRUE(mpNavCam->mbMoving);

    // A reset snaps: position and rotation at their goals, settled.
    Key("NavCam - Reset on Activate", true);
    mpNavCam->Update(0.1f);
    EXPECT_NEAR(mpNavCam->mpTransformValue->mValue.mRot.y, -std::sin(kPi / 4.0f), 1e-4f);
    EXPECT_FALSE(mpNavCam->mbMoving);

    // A locked camera and mode eNone do nothing.
    const Vector3 before = Output();
    Key("NavCam - Mode", static_cast<int32_t>(NavCam::eDynamicConversationCamera));
    Key("NavCam - Locked", true);
    mpNavCam->Settle(true);
    EXPECT_EQ(Output(), before);
    Key("NavCam - Locked", false);
    Key("NavCam - Mode", static_cast<int32_t>(NavCam::eNone));
    mpNavCam->Settle(true);
    EXPECT_EQ(Output(), before);
    EXPECT_FALSE(mpNavCam->mpController->IsActive());
}

// Cameras that are not the active one are skipped and, with reset on activate, snap when they
// become active again.
TEST_F(NavCamTest, AnInactiveCameraWaitsAndSnapsWhenActiveAgain) {
    Key("NavCam - Reset on Activate", true);
    mpNavCam->mbResetPending = false;
    mpNavCam->mpController->Play();
    mpCamAgent->GetScene()->ActivateCamera(nullptr);
    NavCam::UpdateAll(0.1f);
    EXPECT_TRUE(mpNavCam->mbResetPending);
    EXPECT_FALSE(mpNavCam->mpController->IsActive());
    mpCamAgent->GetScene()->ActivateCamera(mpCamera);
    Key("NavCam - Mode", static_cast<int32_t>(NavCam::eDynamicConversationCamera));
    Key("NavCam - Dynamic Conversation Reference Agent", String("lobster"));
    Key("NavCam - Target Agent", String("crab"));
    Key("NavCam - Target Agent Node", String());
    Key("NavCam - Target Offset", Vector3(0.0f, 0.0f, 0.0f));
    Place("crab", Vector3(0.0f, 0.0f, 10.0f));
    Place("lobster", Vector3(0.0f, 0.0f, 0.0f));
    NavCam::UpdateAll(0.1f);
    EXPECT_NEAR(Output().z, 8.0f, 1e-4f);  // snapped, not eased
    EXPECT_FALSE(mpNavCam->mbResetPending);
    EXPECT_TRUE(mpNavCam->mpController->IsActive());
}

// Facing the look point turns the camera node itself: under a parent the camera faces in the
// parent's frame (a parent rolled about the view axis rolls the goal), and a camera standing on
// the look point has no direction to face and takes the identity.
TEST_F(NavCamTest, FacingTurnsTheCameraNodeInItsParentsFrame) {
    Key("NavCam - Mode", static_cast<int32_t>(NavCam::eLookAt));
    Key("NavCam - Reset on Activate", true);
    Key("NavCam - Target Agent", String("crab"));
    Key("NavCam - Target Agent Node", String());
    Key("NavCam - Target Offset", Vector3(0.0f, 0.0f, 0.0f));
    Place("crab", Vector3(0.0f, 0.0f, 10.0f));
    const Quaternion roll(Vector3(0.0f, 0.0f, 1.0f), kPi / 2.0f);
    const Quaternion yaw(Vector3(0.0f, 1.0f, 0.0f), kPi / 2.0f);
    struct Case {
        const char* name;
        bool parented;
        Transform camera;
        Quaternion expected;
    };
    const Case cases[] = {
        {"under a rolled parent", true, Transform(Quaternion(), Vector3(0.0f, 0.0f, 4.0f)), roll},
        {"on the look point", false, Transform(yaw, Vector3(0.0f, 0.0f, 10.0f)), Quaternion()},
    };
    Node* camNode = mpCamAgent->GetNode();
    Node* parent = Find("lobster")->GetNode();
    for (const Case& c : cases) {
        parent->SetLocalTransform(Transform(c.parented ? roll : Quaternion(), Vector3()));
        camNode->SetLocalTransform(c.camera);
        if (c.parented)
            camNode->AttachTo(parent, true, true);
        const Transform before = camNode->GetLocalTransform();
        mpNavCam->mbResetPending = true;
        mpNavCam->Update(0.1f);
        const Quaternion goal = mpNavCam->mpTransformValue->mValue.mRot;
        EXPECT_NEAR(std::fabs(Quaternion::Dot(goal, c.expected)), 1.0f, 1e-4f) << c.name;
        // The node got its own place back before the mover placed it from the output.
        EXPECT_NEAR(mpNavCam->mpTransformValue->mValue.mTrans.z, before.mTrans.z, 1e-4f) << c.name;
        if (c.parented)
            camNode->Detach(true, true);
    }
}

// The track-time search finds the time at which the look point is most centred, to 0.0001,
// clamped into the path time bounds; a look point never in view gives the closest in front.
TEST_F(NavCamTest, TheTrackSearchFramesTheLookPointBest) {
    auto* path = new Animation();
    path->mLength = 10.0f;
    auto* value = new SlidingPath();
    value->mName = Symbol("absoluteNode");
    path->mValues.AddElement(Ptr<AnimationValueInterfaceBase>(value));
    HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("slide.anm")), path,
                                                                  GetTypeDescription<Animation>());
    handle.GetHandleObjectInfo()->SetNonPurgable(true);
    AnimOrChore animation;
    animation.SetAnimation(handle);
    Key("NavCam - Animation", animation);
    ASSERT_EQ(mpNavCam->mpNavAnimation.Get(), path);
    ASSERT_EQ(mpNavCam->mpAnimTransformValue, value);
    EXPECT_FLOAT_EQ(mpNavCam->mpController->GetLength(), 10.0f);
    EXPECT_EQ(mpNavCam->FindTrackTime(Vector3(-2.57f, 0.0f, 10.0f)), 0.0f);  // no target yet

    Key("NavCam - Target Agent", String("crab"));
    mpNavCam->Update(0.0f);  // resolves the target
    struct Case {
        Vector3 look;
        float min, max, expected;
    };
    const Case cases[] = {
        {{-2.57f, 0.0f, 10.0f}, 0.0f, 1000.0f, 2.43f},
        {{1.5f, 0.3f, 20.0f}, 0.0f, 1000.0f, 6.5f},
        {{-2.57f, 0.0f, 10.0f}, 1.0f, 2.0f, 2.0f},
        {{-2.57f, 50.0f, 10.0f}, 0.0f, 1000.0f, 2.4f},  // never in view: the first scan's closest
    };
    for (const Case& c : cases) {
        mpNavCam->mAnimationMinTime = c.min;
        mpNavCam->mAnimationMaxTime = c.max;
        EXPECT_NEAR(mpNavCam->FindTrackTime(c.look), c.expected, 1e-4f) << c.look.x << " " << c.look.z;
    }

    // The first scan steps 0.1 s whatever the path's length (a 1,000 s path takes 10,000
    // samples), and the three finer scans about 20 each.
    mpNavCam->mAnimationMinTime = 0.0f;
    mpNavCam->mAnimationMaxTime = 10000.0f;
    for (const float length : {10.0f, 100.0f, 1000.0f}) {
        path->mLength = length;
        SlidingPath::sEvaluations = 0;
        EXPECT_NEAR(mpNavCam->FindTrackTime(Vector3(-2.57f, 0.0f, 10.0f)), 2.43f, 1e-4f) << length;
        EXPECT_GE(SlidingPath::sEvaluations, int(length * 10.0f) - 1) << length;
        EXPECT_LE(SlidingPath::sEvaluations, int(length * 10.0f) + 1 + 3 * 21) << length;
    }
    // So far out that the finest step no longer moves a float time, the search still ends.
    path->mLength = 6000.0f;
    EXPECT_NEAR(mpNavCam->FindTrackTime(Vector3(4995.0f, 0.0f, 10.0f)), 5000.0f, 0.01f);
    path->mLength = 10.0f;

    // Mode 5 follows the path at the time set.
    mpNavCam->mAnimationMinTime = 0.0f;
    mpNavCam->mAnimationMaxTime = 1000.0f;
    Key("NavCam - Mode", static_cast<int32_t>(NavCam::eAnimation_Time));
    Key("NavCam - Reset on Activate", true);
    Key("NavCam - Animation Time", 3.0f);
    mpNavCam->Update(0.1f);
    EXPECT_NEAR(Output().x, -2.0f, 1e-4f);
    EXPECT_NEAR(mpNavCam->mpController->GetTime(), 3.0f, 1e-5f);
    Key("NavCam - Animation", AnimOrChore());
    EXPECT_EQ(mpNavCam->mpNavAnimation.Get(), nullptr);
}

// The description lists the stored members in their order; the two agent references are
// never stored; the mode is an enum wrapper naming its eight values.
TEST(NavCamDescription, MembersAndModeNames) {
    MetaClassDescription* type = GetTypeDescription<NavCam>();
    EXPECT_EQ(type->GetCleanTypeName(), "NavCam");
    EXPECT_EQ(layouttest::MemberNames(type),
              (std::vector<String>{"mpAgent", "mMode", "mHomePos", "mpTarget", "mTargetOffset", "mbMoving",
                                   "mhNavCamAnim", "mAnimationTime", "mHorizontalTriggerPercentage",
                                   "mVerticalTriggerPercentage", "mDampenValue", "mOrbitPos", "mOrbitMax",
                                   "mOrbitMin", "mMinMoveAmount", "mMinRotateAmount", "mbOrbitRelative"}));
    const MetaMemberRecord* agent = type->mpFirstMember;
    const MetaMemberRecord* target = agent->mpNextMember->mpNextMember->mpNextMember;
    for (const MetaMemberRecord* reference : {agent, target})
        EXPECT_NE(reference->mpMemberDesc->GetFlags() & kMetaClass_NotSerialized, 0u) << reference->mpName;
    EXPECT_EQ(target->mpMemberDesc->GetCleanTypeName(), "WeakPtr<Agent>");
    EXPECT_EQ(target->mOffset, int64_t(KV_META_OFFSET_OF(NavCam, mpTarget)));

    MetaClassDescription* mode = GetTypeDescription<NavCam::EnumMode>();
    EXPECT_EQ(mode->GetCleanTypeName(), "NavCam::EnumMode");
    EXPECT_EQ(agent->mpNextMember->mpMemberDesc, mode);
    EXPECT_EQ(sizeof(NavCam::EnumMode), 4u);
    const char* const names[] = {"eNone",           "eLookAt",         "eOrbit",
                                 "eAnimation_Track", "eAnimation_Time", "eAnimation_Pos_ProceduralLookAt",
                                 "eScenePosition",   "eDynamicConversationCamera"};
    for (int32_t value = 1; value <= 8; ++value) {
        NavCam::EnumMode held(value);
        String text;
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_ToString, &held, mode, nullptr, &text), eMetaOp_Succeed);
        EXPECT_EQ(text, names[value - 1]);
        NavCam::EnumMode parsed(0);
        String name(names[value - 1]);
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &parsed, mode, nullptr, &name), eMetaOp_Succeed);
        EXPECT_EQ(parsed.mVal, value);
    }
    NavCam::EnumMode unnamed(9);
    String text;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_ToString, &unnamed, mode, nullptr, &text), 0);
    // A new camera looks at its target.
    EXPECT_EQ(NavCam::EnumMode().mVal, NavCam::eLookAt);
}

class NavCamLayout : public layouttest::StoredLayoutTest {};

// The stored form, member by member: the agent and target references are left out; the mode
// and the three orbit values are blocked (their size first), as is the path, whose two handles
// are blocked in turn (an empty one is the name CRC 0); vectors and numbers are plain; bools
// are the characters '0' and '1'.
TEST_F(NavCamLayout, StoredMemberByMemberWithoutTheAgentReferences) {
    NavCam camera;
    camera.mMode = NavCam::EnumMode(NavCam::eOrbit);
    camera.mHomePos = Vector3(1.0f, 2.0f, 3.0f);
    camera.mTargetOffset = Vector3(0.0f, 0.5f, -1.0f);
    camera.mbMoving = true;
    camera.mAnimationTime = 2.0f;
    camera.mHorizontalTriggerPercentage = 0.25f;
    camera.mVerticalTriggerPercentage = 0.125f;
    camera.mDampenValue = 5.0f;
    camera.mOrbitPos = Polar(4.0f, 0.5f, -0.25f);
    camera.mOrbitMax = Polar(10.0f, 1.0f, 1.0f);
    camera.mOrbitMin = Polar(1.0f, -1.0f, -1.0f);
    camera.mMinMoveAmount = 0.5f;
    camera.mMinRotateAmount = 1.5f;
    camera.mbOrbitRelative = true;
    const auto polar = [](float r, float theta, float phi) {
        return ByteWriter().I32(16).F32(r).F32(theta).F32(phi).Get();
    };
    const Bytes emptyHandle = ByteWriter().I32(12).U64(0).Get();
    const Bytes main = ByteWriter()
                           .I32(8)
                           .I32(3)
                           .F32(1.0f).F32(2.0f).F32(3.0f)
                           .F32(0.0f).F32(0.5f).F32(-1.0f)
                           .U8('1')
                           .I32(28)
                           .Append(emptyHandle)
                           .Append(emptyHandle)
                           .F32(2.0f)
                           .F32(0.25f)
                           .F32(0.125f)
                           .F32(5.0f)
                           .Append(polar(4.0f, 0.5f, -0.25f))
                           .Append(polar(10.0f, 1.0f, 1.0f))
                           .Append(polar(1.0f, -1.0f, -1.0f))
                           .F32(0.5f)
                           .F32(1.5f)
                           .U8('1')
                           .Get();
    const layouttest::StreamImage image = layouttest::WriteImage(camera);
    EXPECT_EQ(image.mMain, main);

    NavCam read;
    ASSERT_EQ(layouttest::ReadBytes(read, image.With(main)), eMetaOp_Succeed);
    EXPECT_EQ(read.mMode.mVal, NavCam::eOrbit);
    EXPECT_EQ(read.mTargetOffset, Vector3(0.0f, 0.5f, -1.0f));
    EXPECT_TRUE(read.mbMoving);
    EXPECT_EQ(read.mOrbitPos, Polar(4.0f, 0.5f, -0.25f));
    EXPECT_EQ(read.mOrbitMin, Polar(1.0f, -1.0f, -1.0f));
    EXPECT_FLOAT_EQ(read.mVerticalTriggerPercentage, 0.125f);
    EXPECT_TRUE(read.mbOrbitRelative);
    EXPECT_EQ(read.mpAgent.Get(), nullptr);
    // Cut short inside the orbit values: a failure, not a crash.
    EXPECT_NE(layouttest::ReadBytes(read, image.Truncated(main.size() - 30)), eMetaOp_Succeed);
}

}  // namespace navcam_test
