#include "scene/base/Node.h"

#include <cmath>

#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/types/MetaLifecycles.h"
#include "core/math/transforms/TransformLanes.h"

// ---- NodeListener ----

NodeListener::~NodeListener() {
    DetachFromNode();
}

void NodeListener::DetachFromNode() {
    if (mpNode != nullptr)
        mpNode->RemoveListener(this);
}

void NodeListener::SetStatic(bool on) {
    if (((mFlags & kStatic) != 0) == on)
        return;
    // The listener keeps its place in the node's list: only the node's count follows the bit.
    if (on)
        mFlags |= kStatic;
    else
        mFlags &= ~kStatic;
    if (mpNode != nullptr)
        mpNode->mStaticListenerCount = uint16_t(mpNode->mStaticListenerCount + (on ? 1 : -1));
}

// ---- Node ----

Ptr<Node> Node::Create() {
    return Ptr<Node>(new Node());
}

Node::~Node() {
    // Children first, while this node's world transform still holds for them: unlinked from
    // the parent first, the node would hand them a world transform without the parent's.
    DetachChildren(false);
    // Always unlinked, static or not: a parent must not keep a dead child.
    if (mpParent != nullptr) {
        Unlink();
        Invalidate(nullptr, false);
        NotifyAttachmentChanged();
    }
    while (mpListeners != nullptr)
        RemoveListener(mpListeners);
    mpAgent = nullptr;
    RemoveAllObjData();
}

void Node::ModifyRefCount(int32_t delta) {
    mRefCount += delta;
    if (mRefCount <= 0)
        delete this;
}

void Node::CalcGlobalTransform() {
    if (mpParent != nullptr) {
        if (!mpParent->IsGlobalValid())
            mpParent->CalcGlobalTransform();
        mGlobalTransform = ComposeTransformLanes(mpParent->mGlobalTransform, mLocalTransform);
    } else {
        mGlobalTransform = mLocalTransform;
    }
    mFlags |= kGlobalValid;
}

inline Node* Node::MarkStale(Node* source) {
    mFlags &= ~kGlobalValid;
    for (NodeListener* listener = mpListeners; listener != nullptr;) {
        NodeListener* next = listener->mpNext;  // the listener may unlink itself
        listener->NodeInvalidated(source);
        listener = next;
    }
    return (mFlags & kReportsSource) != 0 ? this : source;
}

// An invalidation stops at nodes that are stale already, so repeated moves without a read
// in between walk a subtree once. Without force and without a source, static children keep
// their transforms. The walk is depth-first with its own stack instead of a call per node
// (a moved agent takes every joint node of its skeleton with it): each node is marked and
// its listeners told before its first child is read, and a child's next sibling is read
// once the child's subtree is done, as a recursive walk reads them. Past the stack's depth
// it goes on by recursion.
void Node::Invalidate(Node* source, bool force) {
    if (!IsGlobalValid())
        return;
    constexpr int kStackDepth = 64;
    struct InvalidationStackLevel {
        Node* mpNode;    // the node whose children are walked below this level
        Node* mpSource;  // the source its own siblings are invalidated with
    };
    InvalidationStackLevel levels[kStackDepth];
    int depth = 0;
    Node* levelSource = MarkStale(source);
    Node* child = mpFirstChild;
    for (;;) {
        if (child == nullptr) {
            if (depth == 0)
                return;
            --depth;
            child = levels[depth].mpNode->mpNextSibling;
            levelSource = levels[depth].mpSource;
            continue;
        }
        if ((child->mStaticListenerCount != 0 && !force && levelSource == nullptr) || !child->IsGlobalValid()) {
            child = child->mpNextSibling;
            continue;
        }
        if (depth == kStackDepth) {
            child->Invalidate(levelSource, force);
            child = child->mpNextSibling;
            continue;
        }
        levels[depth++] = {child, levelSource};
        levelSource = child->MarkStale(levelSource);
        child = child->mpFirstChild;
    }
}

void Node::SetLocalTransform(const Transform& transform, bool force) {
    if (IsStaticFor(force))
        return;
    mLocalTransform = transform;
    Invalidate(nullptr, force);
}

void Node::SetPosedLocalTransform(const Transform& transform) {
    if (mStaticListenerCount != 0 && IsGlobalValid())
        return;  // a static node keeps its place, as SetLocalTransform and Invalidate leave it
    // Worked on a copy: read back from the members just written, the transform would wait
    // for those writes on every joint.
    Transform local = mStaticListenerCount == 0 ? transform : mLocalTransform;
    mLocalTransform = local;
    // In lanes, the same bits as the product: every joint of every posed skeleton comes here.
    mGlobalTransform = mpParent != nullptr ? ComposeTransformLanes(mpParent->GetWorldTransform(), local) : local;
    mFlags |= kGlobalValid;
    for (NodeListener* listener = mpListeners; listener != nullptr;) {
        NodeListener* next = listener->mpNext;  // the listener may unlink itself
        listener->NodeInvalidated(nullptr);
        listener = next;
    }
    Node* source = (mFlags & kReportsSource) != 0 ? this : nullptr;
    for (Node* child = mpFirstChild; child != nullptr; child = child->mpNextSibling) {
        if ((child->mFlags & kPosedJoint) != 0 || (child->mStaticListenerCount != 0 && source == nullptr))
            continue;
        child->Invalidate(source, false);
    }
}

void Node::SetLocalPosition(const Vector3& position, bool force) {
    SetLocalTransform(Transform(mLocalTransform.mRot, position), force);
}

void Node::SetLocalRotation(const Quaternion& rotation, bool force) {
    SetLocalTransform(Transform(rotation, mLocalTransform.mTrans), force);
}

Transform Node::ToLocal(const Transform& world) {
    if (mpParent == nullptr)
        return world;
    return world / mpParent->GetWorldTransform();
}

void Node::SetWorldPosition(const Vector3& position, bool force) {
    if (IsStaticFor(force))
        return;
    mLocalTransform.mTrans = ToLocal(Transform(Quaternion(), position)).mTrans;
    Invalidate(nullptr, force);
}

void Node::SetWorldRotation(const Quaternion& rotation, bool force) {
    if (IsStaticFor(force))
        return;
    mLocalTransform.mRot = mpParent != nullptr ? mpParent->GetWorldRot().Conjugate() * rotation : rotation;
    Invalidate(nullptr, force);
}

void Node::SetWorldTransform(const Transform& transform, bool force) {
    if (IsStaticFor(force))
        return;
    mLocalTransform = ToLocal(transform);
    Invalidate(nullptr, force);
}

bool Node::IsAncestorOf(const Node* node) const {
    for (const Node* up = node; up != nullptr; up = up->mpParent) {
        if (up == this)
            return true;
    }
    return false;
}

void Node::LinkUnder(Node* parent) {
    mpParent = parent;
    mpPrevSibling = nullptr;
    mpNextSibling = parent->mpFirstChild;
    if (parent->mpFirstChild != nullptr)
        parent->mpFirstChild->mpPrevSibling = this;
    parent->mpFirstChild = this;
}

void Node::Unlink() {
    if (mpParent == nullptr)
        return;
    if (mpPrevSibling != nullptr)
        mpPrevSibling->mpNextSibling = mpNextSibling;
    else
        mpParent->mpFirstChild = mpNextSibling;
    if (mpNextSibling != nullptr)
        mpNextSibling->mpPrevSibling = mpPrevSibling;
    mpParent = mpPrevSibling = mpNextSibling = nullptr;
}

void Node::NotifyAttachmentChanged() {
    for (NodeListener* listener = mpListeners; listener != nullptr;) {
        NodeListener* next = listener->mpNext;  // the listener may unlink itself
        listener->NodeAttachmentChanged();
        listener = next;
    }
}

void Node::AttachTo(Node* parent, bool keepWorld, bool force) {
    if (parent == mpParent || IsStaticFor(force))
        return;
    Detach(keepWorld, true);
    // Attached to nothing, to itself or below itself, the node stays detached.
    if (parent == nullptr || IsAncestorOf(parent))
        return;
    Transform world;
    if (keepWorld)
        world = GetWorldTransform();
    LinkUnder(parent);
    Invalidate(nullptr, keepWorld || force);
    if (keepWorld) {
        mLocalTransform = world / parent->GetWorldTransform();
        // A listener may have read the transform under the old local one meanwhile.
        Invalidate(nullptr, true);
    }
    NotifyAttachmentChanged();
}

void Node::Detach(bool keepWorld, bool force) {
    if (mpParent == nullptr || IsStaticFor(force))
        return;
    Transform world;
    if (keepWorld)
        world = GetWorldTransform();
    Unlink();
    if (keepWorld) {
        // The local transform first: a listener told of the invalidation may read the world
        // transform at once, and must find it where it was.
        mLocalTransform = world;
        Invalidate(nullptr, true);
    } else {
        Invalidate(nullptr, force);
    }
    NotifyAttachmentChanged();
}

void Node::SetParent(Node* parent) {
    if (parent == mpParent)
        return;
    if (mpParent != nullptr) {
        Unlink();
        Invalidate(nullptr, true);
        NotifyAttachmentChanged();
    }
    if (parent == nullptr || IsAncestorOf(parent))
        return;
    LinkUnder(parent);
    Invalidate(nullptr, true);
    NotifyAttachmentChanged();
}

void Node::DetachChildren(bool reattach) {
    while (Node* child = mpFirstChild) {
        const bool otherAgent = child->mpAgent != mpAgent;
        // Detached first, then attached: a refused attachment cannot keep the loop on one child.
        child->Detach(true, true);
        if (reattach && otherAgent && mpParent != nullptr)
            child->AttachTo(mpParent, true, true);
    }
}

void Node::FacePos(const Vector3& target) {
    Vector3 direction = target;
    if (mpParent != nullptr) {
        const Transform& parent = mpParent->GetWorldTransform();
        direction = parent.mRot.Conjugate() * (target - parent.mTrans);
    }
    direction = direction - mLocalTransform.mTrans;
    const float squared = direction.LengthSquared();
    direction = direction * (1.0f / (squared - kNormalizeMinLengthSquared < 0.0f ? 1.0f : std::sqrt(squared)));
    Quaternion rotation;
    rotation.SetDirection(direction);  // keeps the identity for a direction that is not unit length
    if (mStaticListenerCount != 0)
        return;
    mLocalTransform.mRot = rotation;
    Invalidate(nullptr, false);
}

bool Node::ContainsNode(const Node* node) const {
    if (node == this)
        return true;
    if (mpFirstChild != nullptr && mpFirstChild->ContainsNode(node))
        return true;
    return mpNextSibling != nullptr && mpNextSibling->ContainsNode(node);
}

Node* Node::FindNode(const Symbol& name) {
    if (mName == name)
        return this;
    if (mpFirstChild != nullptr) {
        if (Node* found = mpFirstChild->FindNode(name))
            return found;
    }
    return mpNextSibling != nullptr ? mpNextSibling->FindNode(name) : nullptr;
}

void Node::AddListener(NodeListener* listener) {
    if (listener == nullptr)
        return;
    listener->DetachFromNode();
    listener->mpNode = this;
    listener->mpNext = mpListeners;
    mpListeners = listener;
    if (listener->mFlags & NodeListener::kStatic)
        ++mStaticListenerCount;
}

void Node::RemoveListener(NodeListener* listener) {
    for (NodeListener** link = &mpListeners; *link != nullptr; link = &(*link)->mpNext) {
        if (*link == listener) {
            *link = listener->mpNext;
            if (listener->mFlags & NodeListener::kStatic)
                --mStaticListenerCount;
            listener->mpNode = nullptr;
            listener->mpNext = nullptr;
            return;
        }
    }
}

void Node::AppendChildren(List<Node*>& out) const {
    for (Node* child = mpFirstChild; child != nullptr; child = child->mpNextSibling) {
        const Ptr<Node> held(child);  // kept alive while it is handled
        out.push_back(child);
    }
}

MetaClassDescription* MetaTypeDescriptor<Node*>::Get() {
    return MetaBuildDescription<Node*>(nullptr);
}

MetaClassDescription* MetaTypeDescriptor<Node>::Get() {
    return MetaBuildDescription<Node>([](MetaClassDescription* desc) {
        static MetaMemberRecord m[4];
        desc->mpLifecycle = &MetaOwnerMadeLifecycle::kTable;  // nodes are made by their owners
        MetaMemberList l(desc);
        l.Add(m[0], "mName", KV_META_OFFSET_OF(Node, mName), GetTypeDescription<Symbol>());
        l.Add(m[1], "mFlags", KV_META_OFFSET_OF(Node, mFlags), GetTypeDescription<uint16_t>());
        l.Add(m[2], "mLocalXform", KV_META_OFFSET_OF(Node, mLocalTransform), GetTypeDescription<Transform>());
        l.Add(m[3], "mGlobalXform", KV_META_OFFSET_OF(Node, mGlobalTransform), GetTypeDescription<Transform>());
    });
}
