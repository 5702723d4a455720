/*
 * Describes LocationInfo to the meta system by giving the name, offset and type of its three
 * fields.
 */
#include "scene/LocationInfo.h"

#include "meta/CoreValueTypes.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaClassDescription.h"

namespace {

void DescribeLocationInfo(MetaClassDescription* desc) {
    // Static because the description is used after this function returns, so its records must
    // outlive the call. The array needs one record for each Add below.
    static MetaMemberRecord sMembers[3];
    desc->mpLifecycle = &MetaStandardLifecycle<LocationInfo>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mAttachmentAgent", KV_META_OFFSET_OF(LocationInfo, mAttachmentAgent),
                GetTypeDescription<String>());
    members.Add(sMembers[1], "mAttachmentNode", KV_META_OFFSET_OF(LocationInfo, mAttachmentNode),
                GetTypeDescription<Symbol>());
    members.Add(sMembers[2], "mInitialLocalTransform", KV_META_OFFSET_OF(LocationInfo, mInitialLocalTransform),
                GetTypeDescription<Transform>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<LocationInfo>::Get() {
    return MetaBuildDescription<LocationInfo>(&DescribeLocationInfo);
}
