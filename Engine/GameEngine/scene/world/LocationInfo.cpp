/*
 * Resolves a stored attachment to a node and converts transforms between that node's frame and the
 * world. The conversions go through GetAttachNode, which leaves the lookup to Agent, and a null
 * node makes them return their input transform unchanged.
 */
#include "scene/world/LocationInfo.h"

#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "scene/world/Agent.h"
#include "scene/base/Node.h"

// The node the agent hangs on is this one too: a name that is no joint stands for the agent's
// node, never for another node of that name near it.
Ptr<Node> LocationInfo::GetAttachNode(Scene* scene) const {
    return Ptr<Node>(Agent::GetAttachNode(*this, scene));
}

Transform LocationInfo::GetWorldTransform(Scene* scene) const {
    const Ptr<Node> node = GetAttachNode(scene);
    if (node == nullptr)
        return mInitialLocalTransform;
    // The node's transform stays on the left, as the parent of the local one. With no rotation, a
    // node at (1,0,0) and a local offset of (0,2,0) give (1,2,0).
    return node->GetWorldTransform() * mInitialLocalTransform;
}

Transform LocationInfo::ToAttachmentFrame(const Transform& world) const {
    const Ptr<Node> node = GetAttachNode();
    if (node == nullptr)
        return world;
    // Undoes the composition in GetWorldTransform, so the stored local transform plays no part. No
    // scene is passed, so the agent is looked up among all agents.
    return world / node->GetWorldTransform();
}

MetaClassDescription* MetaTypeDescriptor<LocationInfo>::Get() {
    return MetaBuildDescription<LocationInfo>([](MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[3];
        desc->mpLifecycle = &MetaStandardLifecycle<LocationInfo>::kTable;
        MetaMemberList members(desc);
        // Keep these in the header's stored order.
        members.Add(sMembers[0], "mAttachmentAgent", KV_META_OFFSET_OF(LocationInfo, mAttachmentAgent),
                    GetTypeDescription<String>(), kMetaMember_Marker1000);
        members.Add(sMembers[1], "mAttachmentNode", KV_META_OFFSET_OF(LocationInfo, mAttachmentNode),
                    GetTypeDescription<Symbol>());
        members.Add(sMembers[2], "mInitialLocalTransform", KV_META_OFFSET_OF(LocationInfo, mInitialLocalTransform),
                    GetTypeDescription<Transform>());
    });
}

Ptr<Node> LocationInfo::GetAttachedNode(Scene* scene) const { return GetAttachNode(scene); }
