#include "dialog/classic/DialogLine.h"

#include "dialog/classic/DialogResource.h"
#include "meta/reflection/values/IntrinsicTypes.h"

namespace {

void DialogLineDescribe(MetaClassDescription* desc) {
    using L = DialogLine;
    static MetaMemberRecord sMembers[2];
    desc->mpLifecycle = &DialogLifecycle<L>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_DialogBase", MetaBaseClassOffset<L, DialogBase>(),
                GetTypeDescription<DialogBase>(), kMetaMember_BaseClass);
    members.Add(sMembers[1], "mLangResProxy", KV_META_OFFSET_OF(L, mLangResProxy),
                GetTypeDescription<LanguageResourceProxy>());
}

void DialogTextDescribe(MetaClassDescription* desc) {
    using T = DialogText;
    static MetaMemberRecord sMembers[3];
    desc->mpLifecycle = &DialogLifecycle<T>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_DialogBase", MetaBaseClassOffset<T, DialogBase>(),
                GetTypeDescription<DialogBase>(), kMetaMember_BaseClass);
    members.Add(sMembers[1], "mName", KV_META_OFFSET_OF(T, mName), GetTypeDescription<String>());
    members.Add(sMembers[2], "mLangResProxy", KV_META_OFFSET_OF(T, mLangResProxy),
                GetTypeDescription<LanguageResourceProxy>());
}

}  // namespace

int DialogLine::GetID() const { return mpOwner != nullptr ? mpOwner->FindLineID(this) : 0; }

void DialogLine::VisitLangResIDs(DialogLangResSink& ids, bool, bool) const {
    if (mLangResProxy.HasResource())
        ids.Add(mLangResProxy.mLangID);
}

MetaClassDescription* DialogLine::GetMetaClassDescription() const { return GetTypeDescription<DialogLine>(); }

int DialogText::GetID() const { return mpOwner != nullptr ? mpOwner->FindTextID(this) : 0; }

void DialogText::VisitLangResIDs(DialogLangResSink& ids, bool skipTexts, bool) const {
    if (!skipTexts && mLangResProxy.HasResource())
        ids.Add(mLangResProxy.mLangID);
}

MetaClassDescription* DialogText::GetMetaClassDescription() const { return GetTypeDescription<DialogText>(); }

MetaClassDescription* MetaTypeDescriptor<DialogLine>::Get() {
    return MetaBuildDescription<DialogLine>(&DialogLineDescribe);
}
MetaClassDescription* MetaTypeDescriptor<DialogText>::Get() {
    return MetaBuildDescription<DialogText>(&DialogTextDescribe);
}
