#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "meta/containers/ContainerDescriptions.h"
#include "scene/world/Agent.h"
#include "scene/base/Node.h"

namespace {

constexpr float kHalfSqrt2 = 0.70710678f;

// 90 degrees about Y: x goes to -z.
Quaternion Yaw90() {
    return Quaternion{0, kHalfSqrt2, 0, kHalfSqrt2};
}

void ExpectNear(const Vector3& a, const Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

class CountingListener : public NodeListener {
public:
    void NodeInvalidated(Node* source) override {
        ++mInvalidations;
        mpLastSource = source;
    }
    void NodeAttachmentChanged() override { ++mAttachmentChanges; }
    int mInvalidations = 0;
    int mAttachmentChanges = 0;
    Node* mpLastSource = nullptr;
};

// root -> a -> b, built fresh per test.
class NodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        mB->AttachTo(mA.Get(), false, false);
        mA->AttachTo(mRoot.Get(), false, false);
    }
    Ptr<Node> mRoot = Node::Create();
    Ptr<Node> mA = Node::Create();
    Ptr<Node> mB = Node::Create();
};

}  // namespace

TEST_F(NodeTest, GlobalTransformsMatchValuesWorkedOutByHand) {
    mRoot->SetLocalTransform(Transform(Yaw90(), Vector3(10, 0, 0)));
    mA->SetLocalPosition(Vector3(1, 0, 0));
    mB->SetLocalPosition(Vector3(0, 2, 0));
    // a: (1,0,0) turned 90 about Y is (0,0,-1), plus (10,0,0). b: (0,2,0) is unchanged by yaw.
    ExpectNear(mA->GetWorldPosition(), Vector3(10, 0, -1));
    ExpectNear(mB->GetWorldPosition(), Vector3(10, 2, -1));
    // Move the root: the children follow, read once.
    mRoot->SetLocalPosition(Vector3(0, 0, 5));
    EXPECT_FALSE(mB->IsGlobalValid());
    ExpectNear(mB->GetWorldPosition(), Vector3(0, 2, 4));
    // A node without a parent has global = local.
    Ptr<Node> lone = Node::Create();
    lone->SetLocalPosition(Vector3(3, 4, 5));
    ExpectNear(lone->GetWorldPosition(), Vector3(3, 4, 5));
}

TEST_F(NodeTest, WorldSettersWorkInTheParentsFrame) {
    mRoot->SetLocalTransform(Transform(Yaw90(), Vector3(0, 0, 0)));
    mA->SetWorldPosition(Vector3(0, 0, -3), false);
    // Rotated back by -90 degrees: (0,0,-3) becomes (3,0,0).
    ExpectNear(mA->GetLocalTransform().mTrans, Vector3(3, 0, 0));
    ExpectNear(mA->GetWorldPosition(), Vector3(0, 0, -3));
    mA->SetWorldRotation(Quaternion(), false);
    EXPECT_NEAR(mA->GetLocalTransform().mRot.y, -kHalfSqrt2, 1e-6f);
    mB->SetWorldTransform(Transform(Quaternion(), Vector3(1, 1, 1)), false);
    ExpectNear(mB->GetWorldPosition(), Vector3(1, 1, 1));

    // A locked node moves only when forced.
    NodeListener lock;
    lock.mFlags = NodeListener::kStatic;
    mA->AddListener(&lock);
    EXPECT_EQ(mA->GetStaticListenerCount(), 1);
    mA->SetWorldPosition(Vector3(9, 9, 9), false);
    ExpectNear(mA->GetWorldPosition(), Vector3(0, 0, -3));
    mA->SetWorldPosition(Vector3(9, 9, 9), true);
    ExpectNear(mA->GetWorldPosition(), Vector3(9, 9, 9));
    lock.DetachFromNode();
    EXPECT_EQ(mA->GetStaticListenerCount(), 0);
}

TEST_F(NodeTest, InvalidationWalksOnceAndSparesLockedChildren) {
    CountingListener onB;
    mB->AddListener(&onB);
    mB->GetWorldTransform();
    mRoot->SetLocalPosition(Vector3(1, 0, 0));
    mRoot->SetLocalPosition(Vector3(2, 0, 0));  // b is stale already: not told again
    EXPECT_EQ(onB.mInvalidations, 1);

    CountingListener locker;
    locker.mFlags = NodeListener::kStatic;
    mA->AddListener(&locker);
    mB->GetWorldTransform();
    mRoot->Invalidate(nullptr, false);
    EXPECT_TRUE(mA->IsGlobalValid());  // locked: kept
    EXPECT_EQ(locker.mInvalidations, 0);
    mRoot->GetWorldTransform();
    mRoot->Invalidate(nullptr, true);
    EXPECT_FALSE(mA->IsGlobalValid());
    EXPECT_EQ(locker.mInvalidations, 1);
    // Below a node that reports itself as the source, locked children go stale too.
    mB->GetWorldTransform();
    mRoot->SetFlags(Node::kReportsSource);
    mRoot->Invalidate(nullptr, false);
    EXPECT_FALSE(mA->IsGlobalValid());
    EXPECT_EQ(onB.mpLastSource, mRoot.Get());
}

// A walk deeper than its own stack goes on the same way: every node of a 200-node chain with
// a side branch at each level goes stale once, in depth-first order (down the chain, then the
// side branches on the way back up); below a node that reports itself (120) the source is
// that node, so a locked branch there goes stale while one above it (100) is spared.
TEST_F(NodeTest, DeepInvalidationReachesEveryNodeInOrderWithItsSource) {
    constexpr int kDepth = 200;
    struct InvalidationOrderListener : NodeListener {
        void NodeInvalidated(Node* source) override {
            mpOrder->push_back(mIndex);
            mpSource = source;
        }
        std::vector<int>* mpOrder = nullptr;
        int mIndex = 0;
        Node* mpSource = nullptr;
    };
    std::vector<int> order;
    std::vector<Ptr<Node>> chain, sides;
    std::vector<InvalidationOrderListener> onChain(kDepth), onSide(kDepth);
    for (int i = 0; i < kDepth; ++i) {
        chain.push_back(Node::Create());
        sides.push_back(Node::Create());
        sides[i]->AttachTo(chain[i].Get(), false, true);
        if (i > 0)
            chain[i]->AttachTo(chain[i - 1].Get(), false, true);  // linked last: visited first
        onChain[i].mpOrder = onSide[i].mpOrder = &order;
        onChain[i].mIndex = i;
        onSide[i].mIndex = 1000 + i;
        chain[i]->AddListener(&onChain[i]);
        sides[i]->AddListener(&onSide[i]);
    }
    NodeListener above, below;
    above.mFlags = below.mFlags = NodeListener::kStatic;
    sides[100]->AddListener(&above);
    sides[150]->AddListener(&below);
    chain[120]->SetFlags(Node::kReportsSource);
    for (int i = 0; i < kDepth; ++i)
        sides[i]->GetWorldTransform();
    chain[0]->Invalidate(nullptr, false);
    std::vector<int> expected;
    for (int i = 0; i < kDepth; ++i)
        expected.push_back(i);
    for (int i = kDepth - 1; i >= 0; --i)
        if (i != 100)
            expected.push_back(1000 + i);
    EXPECT_EQ(order, expected);
    for (int i = 0; i < kDepth; ++i) {
        EXPECT_EQ(onChain[i].mpSource, i > 120 ? chain[120].Get() : nullptr) << "chain node " << i;
        EXPECT_EQ(onSide[i].mpSource, i >= 120 ? chain[120].Get() : nullptr) << "side node " << i;
        EXPECT_FALSE(chain[i]->IsGlobalValid()) << "chain node " << i;
        EXPECT_EQ(sides[i]->IsGlobalValid(), i == 100) << "side node " << i;
    }
    above.DetachFromNode();
    below.DetachFromNode();
}

// A pose pass going parents first: each posed node is placed under its parent's world
// transform at once and its listeners hear of it; a posed child is left to the pass (valid, in
// its old place, until placed), any other child goes stale; a locked node keeps its place.
TEST_F(NodeTest, PosedNodesArePlacedParentsFirstWithoutInvalidatingPosedChildren) {
    mRoot->SetLocalTransform(Transform(Yaw90(), Vector3(10, 0, 0)));
    mB->SetFlags(Node::kPosedJoint);
    Ptr<Node> held = Node::Create();
    held->AttachTo(mA.Get(), false, false);
    CountingListener onA;
    mA->AddListener(&onA);
    mB->GetWorldTransform();
    held->GetWorldTransform();
    mA->SetPosedLocalTransform(Transform(Quaternion(), Vector3(1, 0, 0)));
    EXPECT_TRUE(mA->IsGlobalValid());
    ExpectNear(mA->GetWorldPosition(), Vector3(10, 0, -1));
    EXPECT_EQ(onA.mInvalidations, 1);
    EXPECT_TRUE(mB->IsGlobalValid());
    ExpectNear(mB->GetWorldPosition(), Vector3(10, 0, 0));  // not placed yet
    EXPECT_FALSE(held->IsGlobalValid());
    ExpectNear(held->GetWorldPosition(), Vector3(10, 0, -1));
    mB->SetPosedLocalTransform(Transform(Quaternion(), Vector3(0, 2, 0)));
    ExpectNear(mB->GetWorldPosition(), Vector3(10, 2, -1));

    NodeListener lock;
    lock.mFlags = NodeListener::kStatic;
    mB->AddListener(&lock);
    mB->SetPosedLocalTransform(Transform(Quaternion(), Vector3(0, 7, 0)));
    ExpectNear(mB->GetLocalTransform().mTrans, Vector3(0, 2, 0));
    ExpectNear(mB->GetWorldPosition(), Vector3(10, 2, -1));
    lock.DetachFromNode();
}

// World transforms are the parent's times the local one to the bit, whether a read works them
// out or a pose pass places the node: the table mixes unit and unnormalised rotations, large,
// tiny and negative-zero parts, and both signs of w.
TEST_F(NodeTest, WorldTransformsAreTheProductOfParentAndLocalToTheBit) {
    const Transform table[] = {
        Transform(Yaw90(), Vector3(10, 0, 0)),
        Transform(Quaternion(0.1825742f, 0.3651484f, 0.5477226f, 0.7302967f), Vector3(-3.5f, 1e-7f, 2048.25f)),
        Transform(Quaternion(-0.5f, 0.5f, -0.5f, -0.5f), Vector3(-0.0f, 7.0f, -1e6f)),
        Transform(Quaternion(1.3f, -0.2f, 0.05f, 0.9f), Vector3(0.1f, 0.2f, 0.3f)),
        Transform(Quaternion(0.0f, -0.0f, 0.0f, -1.0f), Vector3(3e-38f, -5.5f, 1.0f / 3.0f)),
    };
    const auto same = [](const Transform& a, const Transform& b) {
        return std::memcmp(&a.mRot, &b.mRot, sizeof a.mRot) == 0 && std::memcmp(&a.mTrans, &b.mTrans, sizeof a.mTrans) == 0;
    };
    mB->SetFlags(Node::kPosedJoint);
    // root (first) -> a (second) -> b (first): a is worked out on reading, b both ways.
    for (const Transform& first : table) {
        for (const Transform& second : table) {
            mRoot->SetLocalTransform(first);
            mA->SetLocalTransform(second);
            mB->SetLocalTransform(first);
            EXPECT_TRUE(same(mA->GetWorldTransform(), first * second));
            const Transform expected = mA->GetWorldTransform() * first;
            EXPECT_TRUE(same(mB->GetWorldTransform(), expected));
            mB->SetPosedLocalTransform(first);
            EXPECT_TRUE(same(mB->GetWorldTransform(), expected));
        }
    }
}

TEST_F(NodeTest, AttachmentKeepsWorldTransformsAndRefusesCycles) {
    CountingListener onA;
    mA->AddListener(&onA);
    mRoot->SetLocalPosition(Vector3(5, 0, 0));
    mA->SetLocalPosition(Vector3(1, 0, 0));
    ExpectNear(mA->GetWorldPosition(), Vector3(6, 0, 0));
    mA->Detach(true, false);
    EXPECT_EQ(mA->GetParent(), nullptr);
    ExpectNear(mA->GetWorldPosition(), Vector3(6, 0, 0));
    EXPECT_EQ(onA.mAttachmentChanges, 1);
    mA->AttachTo(mRoot.Get(), true, false);
    ExpectNear(mA->GetLocalTransform().mTrans, Vector3(1, 0, 0));
    mA->AttachTo(mRoot.Get(), true, false);  // already the parent: nothing
    EXPECT_EQ(onA.mAttachmentChanges, 2);
    mRoot->AttachTo(mB.Get(), false, false);  // a cycle: refused
    EXPECT_EQ(mRoot->GetParent(), nullptr);
    // Without keeping the world transform the local one is kept: the node moves with its new
    // parent.
    mB->SetLocalPosition(Vector3(0, 1, 0));
    ExpectNear(mB->GetWorldPosition(), Vector3(6, 1, 0));
    mB->AttachTo(mRoot.Get(), false, false);
    ExpectNear(mB->GetLocalTransform().mTrans, Vector3(0, 1, 0));
    ExpectNear(mB->GetWorldPosition(), Vector3(5, 1, 0));
    EXPECT_EQ(mRoot->FindNode(Symbol()), mRoot.Get());
    mB->SetName(Symbol("hand"));
    EXPECT_EQ(mRoot->FindNode(Symbol("HAND")), mB.Get());
    // A node dies with its last reference and leaves its children where they were.
    mA->SetLocalPosition(Vector3(0, 0, 7));
    Ptr<Node> child = Node::Create();
    child->AttachTo(mA.Get(), false, false);
    mA = nullptr;
    EXPECT_EQ(child->GetParent(), nullptr);
    ExpectNear(child->GetWorldPosition(), Vector3(5, 0, 7));
}

// Static listeners and the attachment notifications: the static bit moves the node's count
// and nothing else; an attachment below the node itself leaves it detached; SetParent tells
// of the unlinking and of the linking; a dying static node still leaves its parent.
TEST_F(NodeTest, StaticListenersAndAttachmentNotifications) {
    CountingListener first, second;
    mA->AddListener(&first);
    mA->AddListener(&second);  // the list: second, first
    first.SetStatic(true);
    first.SetStatic(true);
    EXPECT_EQ(mA->GetStaticListenerCount(), 1);
    EXPECT_EQ(second.mpNext, &first);  // the listener kept its place
    mB->AddListener(&first);  // moved with its bit
    EXPECT_EQ(mA->GetStaticListenerCount(), 0);
    EXPECT_EQ(mB->GetStaticListenerCount(), 1);
    first.SetStatic(false);
    EXPECT_EQ(mB->GetStaticListenerCount(), 0);

    // Below itself: detached from its parent, told once, left without a parent.
    mA->AttachTo(mB.Get(), false, false);
    EXPECT_EQ(mA->GetParent(), nullptr);
    EXPECT_EQ(second.mAttachmentChanges, 1);
    mA->AttachTo(mRoot.Get(), false, false);
    EXPECT_EQ(second.mAttachmentChanges, 2);

    // Static: ordinary moves are refused, forced ones and SetParent are not.
    second.SetStatic(true);
    mA->Detach(false, false);
    mA->AttachTo(mB.Get(), false, false);
    EXPECT_EQ(mA->GetParent(), mRoot.Get());
    Ptr<Node> other = Node::Create();
    mA->SetParent(other.Get());  // unlinked and linked: told twice
    EXPECT_EQ(mA->GetParent(), other.Get());
    EXPECT_EQ(second.mAttachmentChanges, 4);
    mA->Detach(true, true);
    EXPECT_EQ(mA->GetParent(), nullptr);
    EXPECT_EQ(second.mAttachmentChanges, 5);

    // A static node that dies leaves its parent's children and tells its listeners.
    Ptr<Node> doomed = Node::Create();
    CountingListener onDoomed;
    onDoomed.SetStatic(true);
    doomed->AddListener(&onDoomed);
    doomed->AttachTo(mRoot.Get(), false, true);
    ASSERT_EQ(mRoot->GetFirstChild(), doomed.Get());
    onDoomed.mAttachmentChanges = 0;
    doomed = nullptr;
    EXPECT_EQ(onDoomed.mAttachmentChanges, 1);
    EXPECT_EQ(onDoomed.GetNode(), nullptr);
    for (Node* child = mRoot->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
        EXPECT_EQ(child->GetStaticListenerCount(), 0);  // only the others are left
}

// FacePos turns +Z toward a world point in the parent's frame; a target at the node's own
// position leaves the identity, and a static node keeps its rotation. ContainsNode walks as
// FindNode does: the node, its subtree, then its following siblings' subtrees.
TEST_F(NodeTest, FacePosAndContainsNode) {
    mRoot->SetLocalTransform(Transform(Yaw90(), Vector3(0, 0, 0)));
    mA->SetLocalPosition(Vector3(1, 0, 0));
    const Vector3 target = mRoot->GetWorldTransform().mRot * Vector3(1, 0, 5);  // (1, 0, 5) in the root's frame
    mA->FacePos(target);
    ExpectNear(mA->GetLocalTransform().mRot * Vector3(0, 0, 1), Vector3(0, 0, 1));
    ExpectNear(mA->GetLocalTransform().mTrans, Vector3(1, 0, 0));
    mA->FacePos(mRoot->GetWorldTransform().mRot * Vector3(6, 0, 0));  // straight along +x
    ExpectNear(mA->GetWorldTransform().mRot * Vector3(0, 0, 1), mRoot->GetWorldTransform().mRot * Vector3(1, 0, 0));
    NodeListener holder;
    holder.SetStatic(true);
    mA->AddListener(&holder);
    mA->FacePos(target);  // static: still turned along +x
    ExpectNear(mA->GetWorldTransform().mRot * Vector3(0, 0, 1), mRoot->GetWorldTransform().mRot * Vector3(1, 0, 0));
    holder.DetachFromNode();
    Ptr<Node> lone = Node::Create();
    lone->SetLocalTransform(Transform(Yaw90(), Vector3(2, 3, 4)));
    lone->FacePos(Vector3(2, 3, 4));  // at its own position: the identity
    EXPECT_EQ(lone->GetLocalTransform().mRot.w, 1.0f);
    ExpectNear(lone->GetLocalTransform().mTrans, Vector3(2, 3, 4));

    Ptr<Node> sibling = Node::Create();
    sibling->AttachTo(mRoot.Get(), false, false);  // the root's children: sibling, a
    EXPECT_TRUE(mRoot->ContainsNode(mB.Get()));
    EXPECT_TRUE(sibling->ContainsNode(mB.Get()));  // through the following sibling a
    EXPECT_FALSE(mA->ContainsNode(sibling.Get()));
    EXPECT_FALSE(mB->ContainsNode(mRoot.Get()));
}

TEST_F(NodeTest, ChildrenFillAWorkingListOfNodes) {
    Ptr<Node> c = Node::Create();
    Ptr<Node> d = Node::Create();
    c->AttachTo(mRoot.Get(), false, false);
    d->AttachTo(mRoot.Get(), false, false);
    List<Node*> list;
    mB->AppendChildren(list);  // no children: nothing appended
    EXPECT_TRUE(list.empty());
    mRoot->AppendChildren(list);
    std::vector<Node*> order(list.begin(), list.end());
    std::vector<Node*> siblings;
    for (Node* child = mRoot->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
        siblings.push_back(child);
    EXPECT_EQ(order, siblings);
    ASSERT_EQ(order.size(), 3u);

    // The container slots: a set keeps the place, an insert past the end appends, an insert
    // without a value stores a null pointer.
    ContainerInterface& slots = list;
    Node* replacement = mB.Get();
    slots.SetElement(1, nullptr, &replacement, GetTypeDescription<Node*>());
    EXPECT_EQ(slots.GetNumElements(), 3);
    EXPECT_EQ(*static_cast<Node**>(slots.GetElement(0)), order[0]);
    EXPECT_EQ(*static_cast<Node**>(slots.GetElement(1)), mB.Get());
    EXPECT_EQ(*static_cast<Node**>(slots.GetElement(2)), order[2]);
    slots.InsertElement(10, nullptr, &replacement, GetTypeDescription<Node*>());
    slots.InsertElement(0, nullptr, nullptr, GetTypeDescription<Node*>());
    EXPECT_EQ(slots.GetNumElements(), 5);
    EXPECT_EQ(*static_cast<Node**>(slots.GetElement(0)), nullptr);
    EXPECT_EQ(*static_cast<Node**>(slots.GetElement(4)), mB.Get());

    // Both lists carry a container description over their pointer element.
    for (MetaClassDescription* desc : {GetTypeDescription<List<Node*>>(), GetTypeDescription<List<Agent*>>()}) {
        ASSERT_NE(desc, nullptr);
        EXPECT_NE(desc->mFlags & kMetaClass_Container, 0u);
        EXPECT_EQ(desc->mClassSize, sizeof(List<Node*>));
    }
    EXPECT_EQ(slots.GetElementMetaClassDescription(), GetTypeDescription<Node*>());
    EXPECT_EQ(GetTypeDescription<Agent*>()->mClassSize, sizeof(void*));
}
