/*
 * Describes ResourceGroupInfo to the reflection system, with its colour and integer priority as
 * named members and the standard lifecycle.
 */
#include "animation/mixers/ResourceGroupInfo.h"

#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"

namespace {

void DescribeResourceGroupInfo(MetaClassDescription* desc) {
    // Static, so the records outlive this call; the array size must match the number of members
    // added below.
    static MetaMemberRecord sMembers[2];
    desc->AddFlags(kMetaClass_Marker4);
    desc->mpLifecycle = &MetaStandardLifecycle<ResourceGroupInfo>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mColor", KV_META_OFFSET_OF(ResourceGroupInfo, mColor), GetTypeDescription<Color>());
    members.Add(sMembers[1], "mPriority", KV_META_OFFSET_OF(ResourceGroupInfo, mPriority), GetTypeDescription<int>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<ResourceGroupInfo>::Get() {
    return MetaBuildDescription<ResourceGroupInfo>(&DescribeResourceGroupInfo);
}
