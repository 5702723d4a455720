#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/math/shapes/BoundingBox.h"
#include "resource/handles/HandleObjectCache.h"
#include "scene/world/Agent.h"
#include "scene/world/Camera.h"
#include "scene/base/Node.h"
#include "scene/world/Scene.h"
#include "scene/world/contents/SceneUtilities.h"
#include "script/runtime/ScriptManager.h"

namespace {

// One scene whose agents are made from records over an empty class set.
class SceneUtilities : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(HandleObjectCache::Create());
        ScriptManager::Initialize(false, false);
        mTown = std::make_unique<Scene>(String("Town"), 10);
    }
    void TearDown() override {
        mTown->Remove();
        for (Agent* agent = Agent::GetFirst(); agent != nullptr; agent = Agent::GetFirst()) {
            Ptr<Agent> doomed = agent;
            Agent::DestroyNow(doomed);
        }
        mTown.reset();
        ScriptManager::Shutdown();
        HandleObjectCache::Destroy();
    }

    Ptr<Agent> Make(const char* name, const Vector3& position = Vector3()) {
        Scene::AgentInfo* info = mTown->CreateAgentInfo(String(name), mClass.GetHandle(), position, Quaternion(), false,
                                                        false, Map<String, String>());
        mTown->CreateAgent(info, false);
        return info->mpAgent;
    }

    PropertySet mClass;
    std::unique_ptr<Scene> mTown;
};

}  // namespace

TEST_F(SceneUtilities, UniqueAgentNamesCountUpFromThePrefixedName) {
    const struct {
        const char* mBase;
        const char* mPrefix;
        std::initializer_list<const char*> mAlive;
        const char* mExpected;
    } cases[] = {
        {"Bob", "Room", {}, "Room_Bob"},
        {"Bob", "Room", {"Room_Bob", "Room_Bob1"}, "Room_Bob2"},
        {"Bob", "Room", {"room_bob"}, "Room_Bob1"},  // the case of A-Z does not tell names apart
        {"Bob", "", {}, "_Bob"},
        {"Bob", "", {"Bob"}, "_Bob"},  // the bare name being taken does not matter
        {"Bob", "Room", {"Room_Bob", "Room_Bob2"}, "Room_Bob1"},
    };
    for (const auto& c : cases) {
        for (const char* name : c.mAlive)
            ASSERT_TRUE(Make(name)) << name;
        EXPECT_EQ(MakeUniqueAgentName(String(c.mBase), String(c.mPrefix)), String(c.mExpected)) << c.mExpected;
        for (const char* name : c.mAlive) {
            Ptr<Agent> doomed = Agent::FindAgent(Symbol(name));
            Agent::DestroyNow(doomed);
        }
    }
}

TEST_F(SceneUtilities, CamerasOrderByTheirAgentsDistance) {
    Ptr<Agent> player = Make("player", Vector3(0, 0, 0));
    Ptr<Agent> nearEye = Make("near", Vector3(0, 0, 3));
    Ptr<Agent> farEye = Make("far", Vector3(4, 0, 0));
    Ptr<Agent> sameEye = Make("same", Vector3(0, -3, 0));
    Camera nearCamera, farCamera, sameCamera, detached;
    nearCamera.AttachToAgent(nearEye.Get());
    farCamera.AttachToAgent(farEye.Get());
    sameCamera.AttachToAgent(sameEye.Get());

    EXPECT_TRUE(CameraNearerToAgent(player.Get(), &nearCamera, &farCamera));
    EXPECT_FALSE(CameraNearerToAgent(player.Get(), &farCamera, &nearCamera));
    // Equal distances compare false both ways.
    EXPECT_FALSE(CameraNearerToAgent(player.Get(), &nearCamera, &sameCamera));
    EXPECT_FALSE(CameraNearerToAgent(player.Get(), &sameCamera, &nearCamera));
    // A camera without an agent is the farthest.
    EXPECT_EQ(detached.GetAgent(), nullptr);
    EXPECT_TRUE(CameraNearerToAgent(player.Get(), &farCamera, &detached));
    EXPECT_FALSE(CameraNearerToAgent(player.Get(), &detached, &farCamera));
    EXPECT_FALSE(CameraNearerToAgent(nullptr, &nearCamera, &farCamera));

    // A move marks the node stale; the next comparison reads the new place.
    farEye->GetNode()->SetLocalPosition(Vector3(1, 0, 0));
    EXPECT_TRUE(CameraNearerToAgent(player.Get(), &farCamera, &nearCamera));
}

TEST_F(SceneUtilities, BoxesGrowByNodesInTheFrameNodesAxes) {
    // The frame stands at (10, 0, 0) turned a quarter around +Y: its local +X is world -Z.
    Ptr<Node> frame = Node::Create();
    frame->SetLocalTransform(Transform(Quaternion(0.0f, 0.70710678f, 0.0f, 0.70710678f), Vector3(10, 0, 0)));
    Ptr<Node> parent = Node::Create();
    Ptr<Node> node = Node::Create();
    Ptr<Node> sibling = Node::Create();
    Ptr<Node> child = Node::Create();
    Ptr<Node> grandchild = Node::Create();
    // Children are linked at the head: the sibling attached first follows the node.
    sibling->AttachTo(parent.Get(), false, true);
    node->AttachTo(parent.Get(), false, true);
    child->AttachTo(node.Get(), false, true);
    grandchild->AttachTo(child.Get(), false, true);
    node->SetLocalPosition(Vector3(10, 0, -2));     // frame local (2, 0, 0)
    sibling->SetLocalPosition(Vector3(10, 5, 0));   // frame local (0, 5, 0)
    child->SetLocalPosition(Vector3(0, -1, 0));     // world (10, -1, -2): frame local (2, -1, 0)
    grandchild->SetLocalPosition(Vector3(0, -50, 0));  // one level too deep: never added

    auto near = [](const Vector3& a, const Vector3& b) {
        return std::abs(a.x - b.x) < 1e-4f && std::abs(a.y - b.y) < 1e-4f && std::abs(a.z - b.z) < 1e-4f;
    };
    BoundingBox one;
    ExtendByNode(one, frame, node, false);
    EXPECT_TRUE(near(one.mMin, Vector3(0, 0, 0)));
    EXPECT_TRUE(near(one.mMax, Vector3(2, 0, 0)));

    BoundingBox three;
    ExtendByNode(three, frame, node, true);
    ASSERT_EQ(node->GetNextSibling(), sibling.Get());
    EXPECT_TRUE(near(three.mMin, Vector3(0, -1, 0)));
    EXPECT_TRUE(near(three.mMax, Vector3(2, 5, 0)));
    // The references taken by the call are given back.
    EXPECT_EQ(node->GetRefCount(), 1);
    EXPECT_EQ(frame->GetRefCount(), 1);
}
