#include "dialog/notes/DlgLineCollection.h"

#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/MapDescription.h"
#include "meta/reflection/descriptions/MetaOperation.h"

DlgLine* DlgLineCollection::AddLine() {
    const int32_t id = GetNextUniqueID(true);
    DlgLine& line = mLines[id];
    line = DlgLine();
    line.miUniqueID = id;
    line.mDlgObjID = GenerateDlgObjID();
    return &line;
}

DlgLine* DlgLineCollection::GetLine(int32_t id) {
    auto found = mLines.find(id);
    return found != mLines.end() ? &found->second : nullptr;
}

const DlgLine* DlgLineCollection::GetLine(int32_t id) const {
    auto found = mLines.find(id);
    return found != mLines.end() ? &found->second : nullptr;
}

void DlgLineCollection::Clear() {
    mLines.clear();
    Reset();
}

MetaClassDescription* DlgLine::GetMetaClassDescription() const { return GetTypeDescription<DlgLine>(); }

namespace {

void DlgLinesDescribeLine(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[3];
    desc->mpLifecycle = &MetaStandardLifecycle<DlgLine>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_UID::Owner", MetaBaseClassOffset<DlgLine, UID::Owner>(),
                GetTypeDescription<UID::Owner>(), kMetaMember_BaseClass);
    members.Add(sMembers[1], "Baseclass_DlgObjIDOwner", MetaBaseClassOffset<DlgLine, DlgObjIDOwner>(),
                GetTypeDescription<DlgObjIDOwner>(), kMetaMember_BaseClass);
    members.Add(sMembers[2], "mLangResProxy", KV_META_OFFSET_OF(DlgLine, mLangResProxy),
                GetTypeDescription<LanguageResProxy>());
}

void DlgLinesDescribeCollection(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    desc->mpLifecycle = &MetaStandardLifecycle<DlgLineCollection>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_UID::Generator", MetaBaseClassOffset<DlgLineCollection, UID::Generator>(),
                GetTypeDescription<UID::Generator>(), kMetaMember_BaseClass);
    members.Add(sMembers[1], "mLines", KV_META_OFFSET_OF(DlgLineCollection, mLines),
                GetTypeDescription<Map<int32_t, DlgLine>>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<DlgLine>::Get() {
    return MetaBuildDescription<DlgLine>(&DlgLinesDescribeLine);
}
MetaClassDescription* MetaTypeDescriptor<DlgLineCollection>::Get() {
    return MetaBuildDescription<DlgLineCollection>(&DlgLinesDescribeCollection);
}
