#include "scene/world/LocationInfo.h"

#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "scene/world/Agent.h"
#include "scene/base/Node.h"

Ptr<Node> LocationInfo::GetAttachNode(Scene* scene) const {
    Node* agentNode = Agent::GetAttachNode(*this, scene);
    if (agentNode == nullptr)
        return nullptr;
    if (mAttachmentNode != Symbol()) {
        // Agent::GetAttachNode answered the joint when the agent's skeleton has one.
        if (Node* node = agentNode->FindNode(mAttachmentNode))
            return Ptr<Node>(node);
    }
    return Ptr<Node>(agentNode);
}

Transform LocationInfo::GetWorldTransform(Scene* scene) const {
    const Ptr<Node> node = GetAttachNode(scene);
    if (node == nullptr)
        return mInitialLocalTransform;
    return node->GetWorldTransform() * mInitialLocalTransform;
}

Transform LocationInfo::ToAttachmentFrame(const Transform& world) const {
    const Ptr<Node> node = GetAttachNode();
    if (node == nullptr)
        return world;
    return world / node->GetWorldTransform();
}

MetaClassDescription* MetaTypeDescriptor<LocationInfo>::Get() {
    return MetaBuildDescription<LocationInfo>([](MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[3];
        desc->mpLifecycle = &MetaStandardLifecycle<LocationInfo>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], "mAttachmentAgent", KV_META_OFFSET_OF(LocationInfo, mAttachmentAgent),
                    GetTypeDescription<String>(), kMetaMember_Marker1000);
        members.Add(sMembers[1], "mAttachmentNode", KV_META_OFFSET_OF(LocationInfo, mAttachmentNode),
                    GetTypeDescription<Symbol>());
        members.Add(sMembers[2], "mInitialLocalTransform", KV_META_OFFSET_OF(LocationInfo, mInitialLocalTransform),
                    GetTypeDescription<Transform>());
    });
}

Ptr<Node> LocationInfo::GetAttachedNode(Scene* scene) const { return GetAttachNode(scene); }
