#include "meta/types/UID.h"

#include "meta/reflection/values/IntrinsicTypes.h"

int32_t UID::Generator::GetNextUniqueID(bool advance) {
    if (miNextUniqueID == kWrapValue)
        miNextUniqueID = 1;
    const int32_t id = miNextUniqueID;
    if (advance)
        ++miNextUniqueID;
    return id;
}

namespace {

void UIDDescribeGenerator(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    desc->mpLifecycle = &MetaStandardLifecycle<UID::Generator>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "miNextUniqueID", KV_META_OFFSET_OF(UID::Generator, miNextUniqueID),
                GetTypeDescription<int>());
}

void UIDDescribeOwner(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    desc->mpLifecycle = &MetaStandardLifecycle<UID::Owner>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "miUniqueID", KV_META_OFFSET_OF(UID::Owner, miUniqueID), GetTypeDescription<int>(),
                kMetaMember_Marker20);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<UID::Generator>::Get() {
    return MetaBuildDescription<UID::Generator>(&UIDDescribeGenerator);
}
MetaClassDescription* MetaTypeDescriptor<UID::Owner>::Get() {
    return MetaBuildDescription<UID::Owner>(&UIDDescribeOwner);
}
