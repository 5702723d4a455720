/*
 * Builds the meta descriptions through which links and chain heads are stored and given new
 * identifiers. The two types answer identifier regeneration differently: a chain head takes a new
 * identity, while the link inside it goes on naming the same node.
 */
#include "dialog/graph/DlgNodeLink.h"

#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"

MetaClassDescription* DlgNodeLink::GetMetaClassDescription() const { return GetTypeDescription<DlgNodeLink>(); }

DlgChainHead::DlgChainHead(bool assignNewID) {
    if (assignNewID)
        mDlgObjID = GenerateDlgObjID();
}

MetaClassDescription* DlgChainHead::GetMetaClassDescription() const { return GetTypeDescription<DlgChainHead>(); }

namespace {

// The operation registered last is what protects the target: without it the regenerating walk
// would reach the link's DlgObjIDOwner part, whose own operation writes a fresh identifier, and
// the link would lose its node.
void DlgLinkDescribeLink(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    static MetaOperationEntry sOperations[1];
    desc->mpLifecycle = &MetaStandardLifecycle<DlgNodeLink>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_DlgObjIDOwner", MetaBaseClassOffset<DlgNodeLink, DlgObjIDOwner>(),
                GetTypeDescription<DlgObjIDOwner>(), kMetaMember_BaseClass);
    members.Add(sMembers[1], "mRequiredCCType", KV_META_OFFSET_OF(DlgNodeLink, mRequiredCCType),
                GetTypeDescription<int>());
    // A link keeps naming its target when identifiers are regenerated.
    MetaAddOperation(desc, sOperations[0], eMetaOperation_RegenerateDlgObjIDs, &MetaOperation_AnswerDone);
}

// No operation is registered for the head, so the default walk goes through both members: the base
// part takes a fresh identifier and mLink answers done unchanged.
void DlgLinkDescribeHead(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    desc->mpLifecycle = &MetaStandardLifecycle<DlgChainHead>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_DlgObjIDOwner", MetaBaseClassOffset<DlgChainHead, DlgObjIDOwner>(),
                GetTypeDescription<DlgObjIDOwner>(), kMetaMember_BaseClass);
    members.Add(sMembers[1], "mLink", KV_META_OFFSET_OF(DlgChainHead, mLink), GetTypeDescription<DlgNodeLink>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<DlgNodeLink>::Get() {
    return MetaBuildDescription<DlgNodeLink>(&DlgLinkDescribeLink);
}
MetaClassDescription* MetaTypeDescriptor<DlgChainHead>::Get() {
    return MetaBuildDescription<DlgChainHead>(&DlgLinkDescribeHead);
}
