#include "resource/types/LocalizeInfo.h"

#include "meta/CoreValueTypes.h"

namespace {

void DescribeLocalizeInfo(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    desc->mpLifecycle = &MetaStandardLifecycle<LocalizeInfo>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mFlags", KV_META_OFFSET_OF(LocalizeInfo, mFlags), GetTypeDescription<Flags>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<LocalizeInfo>::Get() {
    return MetaBuildDescription<LocalizeInfo>(&DescribeLocalizeInfo);
}
