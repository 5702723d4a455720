/*
 * Answers questions about a localized line from its number: text, prefix, flags, alias and
 * existence. Lookups go through LangProxyFind, which searches the language databases on each call
 * and can hand back the language selection of the database that holds the line, so that text and
 * prefix come in that language. A miss shows as an empty string, false, null or empty flags. The
 * proxy type is also described to reflection here, with a to-string operation that yields the
 * line's text.
 */
#include "dialog/language/LanguageResProxy.h"

#include "dialog/language/LanguageDB.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"

namespace {

// GetFlagsForID returns a reference, so a miss needs an object that outlives the call.
const Flags kLangProxyNoFlags;

// The line a proxy names and the selection of the database that holds it; null for id 0
// (nothing is looked up) and for a number no listed database holds.
LanguageRes* LangProxyFind(const LanguageResProxy& proxy, bool followAlias, LocalizeInfo* pOutSelection) {
    if (proxy.mID == 0)
        return nullptr;
    LanguageDB* database = nullptr;
    LanguageRes* line = LanguageDB::FindLanguageRes(proxy.mID, &database, followAlias);
    // Written on a hit alone; callers that need no language pass null.
    if (line != nullptr && database != nullptr && pOutSelection != nullptr)
        *pOutSelection = database->GetLanguageSelection();
    return line;
}

// 23: the text of the line, aliases followed.
int LangProxyToString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    if (pObj == nullptr || pUserData == nullptr)
        return eMetaOp_Fail;
    *static_cast<String*>(pUserData) = LanguageRes::GetTextForID(*static_cast<LanguageResProxy*>(pObj), true);
    // An id that names no line still succeeds, with an empty string written.
    return eMetaOp_Succeed;
}

void LangProxyDescribe(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    static MetaOperationEntry sOperations[1];
    desc->mpLifecycle = &MetaStandardLifecycle<LanguageResProxy>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mID", KV_META_OFFSET_OF(LanguageResProxy, mID), GetTypeDescription<uint32_t>());
    MetaAddOperation(desc, sOperations[0], eMetaOperation_ToString, &LangProxyToString);
}

}  // namespace

String LanguageRes::GetPrefixForID(const LanguageResProxy& proxy, bool followAlias) {
    LocalizeInfo selection;
    const LanguageRes* line = LangProxyFind(proxy, followAlias, &selection);
    return line != nullptr ? line->GetPrefix(selection, false) : String();
}

String LanguageRes::GetTextForID(const LanguageResProxy& proxy, bool followAlias) {
    LocalizeInfo selection;
    const LanguageRes* line = LangProxyFind(proxy, followAlias, &selection);
    return line != nullptr ? line->GetText(selection, false) : String();
}

// On a miss prefix and text keep the caller's values, so test the result before using them.
bool LanguageRes::GetPrefixAndTextForID(const LanguageResProxy& proxy, String& prefix, String& text,
                                        bool followAlias) {
    LocalizeInfo selection;
    const LanguageRes* line = LangProxyFind(proxy, followAlias, &selection);
    if (line == nullptr)
        return false;
    prefix = line->GetPrefix(selection, false);
    text = line->GetText(selection, false);
    return true;
}

const Flags& LanguageRes::GetFlagsForID(const LanguageResProxy& proxy, bool followAlias) {
    const LanguageRes* line = LangProxyFind(proxy, followAlias, nullptr);
    return line != nullptr ? line->mFlags : kLangProxyNoFlags;
}

LanguageRes* LanguageRes::FindForID(const LanguageResProxy& proxy, bool followAlias) {
    return LangProxyFind(proxy, followAlias, nullptr);
}

bool LanguageRes::IsValidID(const LanguageResProxy& proxy, bool followAlias) {
    return LangProxyFind(proxy, followAlias, nullptr) != nullptr;
}

// A caller that already holds the line passes it as cached and saves the lookup. Aliases are not
// followed, since the line's own alias number is wanted: mIDAlias 7 gives 7 and true, while 0 or a
// miss gives 0 and false.
bool LanguageRes::GetIDAliasForID(const LanguageResProxy& proxy, int32_t& alias, LanguageRes* cached) {
    const LanguageRes* line = cached != nullptr ? cached : LangProxyFind(proxy, false, nullptr);
    alias = line != nullptr ? static_cast<int32_t>(line->mIDAlias) : 0;
    return alias != 0;
}

MetaClassDescription* MetaTypeDescriptor<LanguageResProxy>::Get() {
    return MetaBuildDescription<LanguageResProxy>(&LangProxyDescribe);
}
