#pragma once
// Where an agent hangs in the scene graph: the value of its key "Scene: Location Info". The
// attachment names an agent (empty for none) and optionally a joint of that agent's skeleton
// (empty, or a name that is no joint, stands for the agent's node); the transform is the
// agent's initial transform relative to what it hangs on.
//
// Stored layout, in member order: mAttachmentAgent (String), mAttachmentNode (Symbol),
// mInitialLocalTransform (Transform).
#include "core/text/MetaTypeName.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "core/math/transforms/Transform.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class Node;
class Scene;

struct LocationInfo {
    String mAttachmentAgent;           // empty: not attached
    Symbol mAttachmentNode;            // empty: the agent's own node
    Transform mInitialLocalTransform;  // relative to the attachment

    bool operator==(const LocationInfo& other) const {
        return mAttachmentAgent == other.mAttachmentAgent && mAttachmentNode == other.mAttachmentNode &&
               mInitialLocalTransform == other.mInitialLocalTransform;
    }

    // The node the location hangs on: the agent's joint of that name (posed for this frame)
    // when its skeleton has one, else the agent's node; null when not attached or when the
    // agent does not exist. With a scene, the agent is looked up in that scene only; without
    // one, among all agents.
    Ptr<Node> GetAttachNode(Scene* scene = nullptr) const;
    Ptr<Node> GetAttachedNode(Scene* scene = nullptr) const;
    // The attachment node's world transform composed with the local transform; the local
    // transform itself when not attached.
    Transform GetWorldTransform(Scene* scene = nullptr) const;
    void SetInitialLocalTransform(const Transform& transform) { mInitialLocalTransform = transform; }
    // Replace the translation only, or the rotation only.
    void SetInitialLocalPosition(const Vector3& position) { mInitialLocalTransform.mTrans = position; }
    void SetInitialLocalRotation(const Quaternion& rotation) { mInitialLocalTransform.mRot = rotation; }
    // `world` expressed in this location's attachment frame (unchanged when not attached).
    Transform ToAttachmentFrame(const Transform& world) const;
};

KV_META_STRUCT_NAME(LocationInfo)
KV_META_DECLARE_TYPE(LocationInfo)
