#include <gtest/gtest.h>

#include "animation/Animation.h"
#include "animation/chores/AnimationManager.h"
#include "animation/mover/MoverLayers.h"
#include "animation/values/interface/SingleValue.h"
#include "scene/world/Mover.h"
#include "animation/BeachSceneTest.h"  // test helper

namespace mover_test {

// Locks the node it listens to.
class MoverTestLock : public NodeListener {
public:
    MoverTestLock() { mFlags = kStatic; }
};

// A crab at the origin of the scene "beach", with a mover fed constant transforms.
class MoverTest : public BeachSceneTest {
protected:
    void SetUp() override {
        BeachSceneTest::SetUp();
        OpenBeach([](Scene& beach) {
            AddRecord(beach, "crab", {});
            AddRecord(beach, "lobster", {});
        });
        mpCrab = Find("crab");
        ASSERT_NE(mpCrab, nullptr);
        mpNode = mpCrab->GetNode();
        mpNode->SetLocalTransform(Transform());
        mpMover = new Mover();
        ASSERT_NE(mpNode->AddObjData(mpMover, Symbol()), nullptr);
        mpMover->SetAgent(Ptr<Agent>(mpCrab));
        mpController = new PlaybackController();
        mpController->SetLength(10.0f);
        mpController->Play();
        mpMover->AddController(mpController.Get());
    }
    void TearDown() override {
        mpController = nullptr;
        BeachSceneTest::TearDown();
        PlaybackController::StopAll();
        for (AnimationValueInterfaceBase* value : mValues)
            delete value;
    }
    // A constant Transform named `name` (kind 4), kept until the test ends.
    AnimationValueInterfaceBase* Value(const char* name, const Vector3& translation, int32_t flags = 0) {
        auto* value = new SingleValue<Transform>(Transform(Quaternion(), translation));
        value->mName = Symbol(name);
        value->mFlags |= flags;
        value->SetType(eValueKind_PathMover);
        mValues.push_back(value);
        return value;
    }
    Vector3 Position() const { return mpNode->GetLocalTransform().mTrans; }

    Agent* mpCrab = nullptr;
    Node* mpNode = nullptr;
    Mover* mpMover = nullptr;
    Ptr<PlaybackController> mpController;
    std::vector<AnimationValueInterfaceBase*> mValues;
};

TEST_F(MoverTest, RelativeMotionIsIntegratedAndScriptPlacementsAdopted) {
    mpMover->AddValue(mpController.Get(), Value("relativeNode", Vector3(0, 0, 2)));
    ASSERT_NE(mpMover->mpRelativeMixer, nullptr);
    mpMover->Update(0.1f);
    EXPECT_NEAR(Position().z, 0.2f, 1e-5f);
    mpMover->Update(0.1f);
    EXPECT_NEAR(Position().z, 0.4f, 1e-5f);
    // Placed by a script: adopted, that step's motion dropped; motion goes on from there.
    mpNode->SetLocalTransform(Transform(Quaternion(), Vector3(5, 0, 0)));
    mpMover->Update(0.1f);
    EXPECT_EQ(Position(), Vector3(5, 0, 0));
    mpMover->Update(0.1f);
    EXPECT_NEAR(Position().z, 0.2f, 1e-5f);
    EXPECT_NEAR(Position().x, 5.0f, 1e-5f);
    EXPECT_EQ(mpMover->GetPlacement().mTrans, Position());

    // A scene time scale of 0 moves nothing.
    mpCrab->GetScene()->mTimeScale = 0.0f;
    mpMover->Update(0.1f);
    EXPECT_NEAR(Position().z, 0.2f, 1e-5f);
    mpCrab->GetScene()->mTimeScale = 1.0f;

    // A locked node is not written; the mover still advances what it would have written.
    MoverTestLock lock;
    mpNode->AddListener(&lock);
    mpMover->Update(0.1f);
    EXPECT_NEAR(Position().z, 0.2f, 1e-5f);
    EXPECT_NEAR(mpMover->mLastNodeTransform.mTrans.z, 0.4f, 1e-5f);
    mpNode->RemoveListener(&lock);
}

TEST_F(MoverTest, ValuesAreRoutedByNameControllerAndType) {
    mpMover->AddValue(mpController.Get(), Value("somethingElse", Vector3(1, 0, 0)));
    EXPECT_EQ(mpMover->mpAbsoluteMixer, nullptr);
    EXPECT_EQ(mpMover->mpRelativeMixer, nullptr);
    auto* notATransform = new SingleValue<float>(1.0f);
    notATransform->mName = Symbol("relativeNode");
    mValues.push_back(notATransform);
    mpMover->AddValue(mpController.Get(), notATransform);
    EXPECT_EQ(mpMover->mpRelativeMixer, nullptr);

    // "absoluteNode" sets the node outright.
    mpMover->AddValue(mpController.Get(), Value("absoluteNode", Vector3(3, 0, 0)));
    ASSERT_NE(mpMover->mpAbsoluteMixer, nullptr);
    ASSERT_NE(mpMover->mpOverlayMixer, nullptr);
    mpMover->Update(0.1f);
    EXPECT_EQ(Position(), Vector3(3, 0, 0));
    // Under a controller flagged 0x10000000 it is relative.
    Ptr<PlaybackController> relative(new PlaybackController());
    relative->mFlags.Set(0x10000000);
    mpMover->AddController(relative.Get());
    mpMover->AddValue(relative.Get(), Value("absoluteNode", Vector3(0, 1, 0)));
    EXPECT_NE(mpMover->mpRelativeMixer, nullptr);
    // A stopped controller's values leave the mixers, and its callback goes.
    mpController->Stop();
    EXPECT_EQ(mpMover->mControllers.size(), 1u);
    EXPECT_EQ(mpController->mStopCallbacks.GetCount(), 0);
    relative->Stop();
}

TEST_F(MoverTest, TheAnimationManagerMakesMoversOnlyWithTheMoverBit) {
    Agent* crab = mpCrab;
    mpNode->RemoveAllObjData();  // the fixture's mover goes
    EXPECT_EQ(Mover::Find(mpNode), nullptr);
    AnimationManager* manager = AnimationManager::GetOrCreate(mpNode);
    manager->SetAgent(Ptr<Agent>(crab));
    Animation walk;
    auto* step = new SingleValue<Transform>(Transform(Quaternion(), Vector3(0, 0, 1)));
    step->mName = Symbol("relativeNode");
    step->SetType(eValueKind_PathMover);
    walk.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(step));
    Ptr<PlaybackController> controller(new PlaybackController());
    controller->Play();
    manager->ApplyAnimation(controller, &walk, 0xFFFFFFFDu, HandleBase());
    EXPECT_EQ(Mover::Find(mpNode), nullptr);
    manager->ApplyAnimation(controller, &walk, eApplyAll, HandleBase());
    Mover* mover = Mover::Find(mpNode);
    ASSERT_NE(mover, nullptr);
    EXPECT_NE(mover->mpRelativeMixer, nullptr);
    Mover::UpdateAll(0.5f);
    EXPECT_NEAR(Position().z, 0.5f, 1e-5f);
    controller->Stop();
}

// Destroys its agent the first time the node it listens to moves.
class MoverTestDestroyer : public NodeListener {
public:
    void NodeInvalidated(Node*) override {
        if (mpVictim != nullptr)
            Agent::DestroyNow(mpVictim);
    }
    Ptr<Agent> mpVictim;
};

// The crab's move destroys the lobster, whose mover comes later in the walk: the walk skips
// the dead mover and goes on.
TEST_F(MoverTest, TheWalkSurvivesMovesThatDestroyAgents) {
    Ptr<Agent> lobster(Find("lobster"));
    ASSERT_NE(lobster, nullptr);
    auto* second = new Mover();
    ASSERT_NE(lobster->GetNode()->AddObjData(second, Symbol()), nullptr);
    second->SetAgent(lobster);
    second->AddController(mpController.Get());
    second->AddValue(mpController.Get(), Value("relativeNode", Vector3(0, 0, 1)));
    mpMover->AddValue(mpController.Get(), Value("relativeNode", Vector3(0, 0, 2)));
    const int32_t movers = Mover::GetCount();
    MoverTestDestroyer destroyer;
    destroyer.mpVictim = lobster;
    mpNode->AddListener(&destroyer);
    mpNode->GetWorldPosition();  // an up-to-date node tells its listeners when it goes stale
    Mover::UpdateAll(0.1f);
    mpNode->RemoveListener(&destroyer);
    EXPECT_EQ(destroyer.mpVictim, nullptr);
    EXPECT_EQ(Mover::GetCount(), movers - 1);
    EXPECT_FALSE(Agent::FindAgent(Symbol("lobster")));
    EXPECT_NEAR(Position().z, 0.2f, 1e-5f);
    Mover::UpdateAll(0.1f);
    EXPECT_NEAR(Position().z, 0.4f, 1e-5f);
}

}  // namespace mover_test
