#pragma once
// The scene-graph node: a named transform in a tree, with the agent that owns it, the objects
// attached to it (agent modules, as object data) and listeners told when it moves. A node
// keeps its transform relative to its parent (local) and caches its transform in the world
// (global), recomputed on demand: moving a node only marks the global transforms of it and
// of everything below it stale and tells the listeners. Main thread only; held through
// Ptr<Node>, deleted with its last reference.
#include <cstdint>

#include "core/memory/ClassPool.h"
#include "core/base/ObjOwner.h"
#include "core/base/Ptr.h"
#include "core/text/Symbol.h"
#include "containers/List.h"
#include "core/math/transforms/Transform.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class Agent;
class Node;

// Told when its node is invalidated or attached, detached or moved to another parent. A
// static listener (flag bit 0) makes its node static: ordinary moves, re-parenting and
// FacePos leave a static node alone.
class NodeListener {
public:
    static constexpr uint32_t kStatic = 0x1;

    NodeListener() = default;
    // Unlinks the listener from its node.
    virtual ~NodeListener();
    NodeListener(const NodeListener&) = delete;
    NodeListener& operator=(const NodeListener&) = delete;

    // The node's global transform went stale; `source` is the node reported as the origin
    // (flag kReportsSource on the way down), or null.
    virtual void NodeInvalidated(Node* /*source*/) {}
    // The node was attached to, detached from or moved to another parent (its descendants'
    // listeners are not told).
    virtual void NodeAttachmentChanged() {}

    // Unlinks the listener from its node and clears the node pointer.
    void DetachFromNode();
    // Sets or clears kStatic; a linked listener moves its node's static count with it and
    // keeps its place in the node's list.
    void SetStatic(bool on);
    Node* GetNode() const { return mpNode; }

    Node* mpNode = nullptr;
    NodeListener* mpNext = nullptr;
    uint32_t mFlags = 0;
};

class Node : public ObjOwner {
    KV_POOLED_CLASS(Node, "Node")
public:
    // Bits of mFlags.
    static constexpr uint16_t kGlobalValid = 0x1;
    static constexpr uint16_t kReportsSource = 0x2;
    // Placed by a pose pass that writes parents before children (a skeleton's joints): a
    // posed parent leaves such children to that pass instead of invalidating them.
    static constexpr uint16_t kPosedJoint = 0x4;

    Node() = default;
    // Detaches the children keeping their world transforms, unlinks from the parent (static
    // or not, telling the listeners), unhooks the listeners and deletes the object data.
    ~Node() override;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // A new node with one reference.
    static Ptr<Node> Create();

    // Brings the global transform up to date (parents first).
    void CalcGlobalTransform();
    // Marks this node and everything below it stale and tells the listeners (see Node.cpp).
    void Invalidate(Node* source, bool force);

    const Transform& GetLocalTransform() const { return mLocalTransform; }
    // Replaces the local transform (unless static and not forced) and invalidates.
    void SetLocalTransform(const Transform& transform, bool force = false);
    void SetLocalPosition(const Vector3& position, bool force = false);
    void SetLocalRotation(const Quaternion& rotation, bool force = false);
    // Inline: every joint of every posed skeleton reads its parent's, and skinning every joint's.
    const Transform& GetWorldTransform() {
        if (!IsGlobalValid())
            CalcGlobalTransform();
        return mGlobalTransform;
    }
    // For pose passes that go parents first: the local transform (unless static) and the world
    // transform under the parent's, both at once. Listeners hear of it as of an invalidation;
    // children are invalidated, except kPosedJoint ones, which the pass places next.
    void SetPosedLocalTransform(const Transform& transform);
    Vector3 GetWorldPosition() { return GetWorldTransform().mTrans; }
    Quaternion GetWorldRot() { return GetWorldTransform().mRot; }
    // Set the local transform so that the world transform becomes the value.
    void SetWorldPosition(const Vector3& position, bool force);
    void SetWorldRotation(const Quaternion& rotation, bool force);
    void SetWorldTransform(const Transform& transform, bool force);

    // Hierarchy. AttachTo leaves the node alone under its current parent and (without force)
    // when it is static; otherwise it detaches it, and attaches it unless the new parent is
    // null, the node itself or below it. With keepWorld the world transform stays where it
    // was; without it the local transform does.
    void AttachTo(Node* parent, bool keepWorld, bool force);
    void Detach(bool keepWorld, bool force);
    // Re-links under `parent` (null: no parent) without keeping the world transform and
    // without looking at the static count; the listeners hear of the unlinking and of the
    // linking each.
    void SetParent(Node* parent);
    // Detaches every child keeping its world transform; with `reattach` the children owned
    // by another agent move to this node's parent instead.
    void DetachChildren(bool reattach);
    // Depth-first from this node: itself, its children, then its following siblings.
    Node* FindNode(const Symbol& name);
    // The same walk as FindNode: true when it meets `node`.
    bool ContainsNode(const Node* node) const;
    bool IsAncestorOf(const Node* node) const;
    // Turns the node's +Z toward the world point `target` (no turn for a target at the node's
    // own position); a static node keeps its rotation.
    void FacePos(const Vector3& target);

    // Listeners: a listener moves from its old node to the head of this node's list.
    void AddListener(NodeListener* listener);
    void RemoveListener(NodeListener* listener);

    Agent* GetAgent() const { return mpAgent; }
    void SetAgent(Agent* agent) { mpAgent = agent; }
    const Symbol& GetName() const { return mName; }
    void SetName(const Symbol& name) { mName = name; }
    Node* GetParent() const { return mpParent; }
    Node* GetFirstChild() const { return mpFirstChild; }
    Node* GetNextSibling() const { return mpNextSibling; }
    // Appends the children, first child then each next sibling, to the end of `out`.
    void AppendChildren(List<Node*>& out) const;
    bool IsGlobalValid() const { return (mFlags & kGlobalValid) != 0; }
    uint16_t GetStaticListenerCount() const { return mStaticListenerCount; }
    void SetFlags(uint16_t flags) { mFlags |= flags; }
    void ClearFlags(uint16_t flags) { mFlags &= uint16_t(~flags); }
    uint16_t GetFlags() const { return mFlags; }

    void ModifyRefCount(int32_t delta);
    int32_t GetRefCount() const { return mRefCount; }
    friend void PtrModifyRefCount(Node* node, int delta) { node->ModifyRefCount(delta); }
    // The description lists the private members.
    friend struct MetaTypeDescriptor<Node>;
    friend class NodeListener;  // keeps the static count with its bit

private:
    void LinkUnder(Node* parent);
    void Unlink();
    void NotifyAttachmentChanged();
    // The part of the world transform `transform` relative to the parent's global transform.
    Transform ToLocal(const Transform& world);
    bool IsStaticFor(bool force) const { return !force && mStaticListenerCount != 0; }
    // Invalidate's step on one node: clears kGlobalValid and tells the listeners; answers the
    // source its children are invalidated with.
    Node* MarkStale(Node* source);

    // What an invalidation walk reads of each node (flags, static count, links, listeners)
    // comes first, in one run of 40 bytes, and the transforms a pose pass writes follow it:
    // walks over many nodes are bound by the cache lines they touch.
    uint16_t mFlags = 0;
    uint16_t mStaticListenerCount = 0;
    int32_t mRefCount = 0;
    Node* mpParent = nullptr;
    Node* mpFirstChild = nullptr;
    Node* mpNextSibling = nullptr;
    NodeListener* mpListeners = nullptr;
    Transform mLocalTransform;
    Transform mGlobalTransform;
    Node* mpPrevSibling = nullptr;
    Agent* mpAgent = nullptr;
    Symbol mName;
};

KV_META_CLASS_NAME(Node)
KV_META_DECLARE_TYPE(Node)
// Plain, non-owning pointers as the elements of working lists (List<Node*>): no members,
// operations or lifecycle of their own.
KV_META_DECLARE_TYPE(Node*)
