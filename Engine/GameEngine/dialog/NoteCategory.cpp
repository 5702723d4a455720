#include "dialog/NoteCategory.h"

#include "meta/CoreValueTypes.h"
#include "meta/IntrinsicTypes.h"

namespace {

void DescribeCategory(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[3];
    desc->mpLifecycle = &MetaStandardLifecycle<NoteCategory>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_UID::Owner", MetaBaseClassOffset<NoteCategory, UID::Owner>(),
                GetTypeDescription<UID::Owner>(), kMetaMember_BaseClass);
    members.Add(sMembers[1], "mName", KV_META_OFFSET_OF(NoteCategory, mName), GetTypeDescription<String>());
    members.Add(sMembers[2], "mColor", KV_META_OFFSET_OF(NoteCategory, mColor), GetTypeDescription<Color>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<NoteCategory>::Get() {
    return MetaBuildDescription<NoteCategory>(&DescribeCategory);
}
