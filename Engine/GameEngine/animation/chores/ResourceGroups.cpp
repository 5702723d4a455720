/*
 * Builds the type description of ResourceGroups when it is asked for: a single map member, one
 * class flag, the standard lifecycle and a support query answered by a ready-made handler.
 */
#include "animation/chores/ResourceGroups.h"

#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/descriptions/MetaOperation.h"

namespace {

void ResourceGroupsDescribe(MetaClassDescription* desc) {
    // Static, so the member and operation records outlive the call.
    static MetaMemberRecord sMembers[1];
    static MetaOperationEntry sOperations[1];
    desc->AddFlags(kMetaClass_Marker20);
    desc->mpLifecycle = &MetaStandardLifecycle<ResourceGroups>::kTable;
    MetaAddOperation(desc, sOperations[0], eMetaOperation_DeclareSupport, &MetaOperation_AnswerDone);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mGroups", KV_META_OFFSET_OF(ResourceGroups, mGroups),
                GetTypeDescription<Map<String, float>>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<ResourceGroups>::Get() {
    return MetaBuildDescription<ResourceGroups>(&ResourceGroupsDescribe);
}
