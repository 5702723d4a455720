/*
 * Serves a dialog element's line from a cache that is looked up by number in the current language
 * database. Getters such as GetFlags refresh the cache first; the prefix and text getters do so on
 * request. The setters change only the cache, and some also mark the value in mModifications,
 * which ApplyModifications reads to write those values into a record. A refresh that finds the
 * record overwrites the cached values, so edits have to be applied before the next refreshing
 * read.
 */
#include "voice/language/LanguageResourceProxy.h"

#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "voice/LanguageRes.h"
#include "voice/language/LanguageDatabase.h"

namespace {

// 75: the members' finishing pass, then the cache from the current database (kept when the
// number is absent).
int LangProxySerializeFinish(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                             void* pUserData) {
    const int result = MetaOperation_SerializeFinish(pObj, pClassDesc, pMember, pUserData);
    // RefreshFrom is used because it keeps the cache when the number is missing, where Refresh
    // would empty it; the empty handle selects the current database.
    if (result == eMetaOp_Succeed && pObj != nullptr)
        static_cast<LanguageResourceProxy*>(pObj)->RefreshFrom(Handle<LanguageDatabase>());
    return result;
}

void LangProxyDescribe(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    static MetaOperationEntry sOps[1];
    desc->mpLifecycle = &MetaStandardLifecycle<LanguageResourceProxy>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mLangID", KV_META_OFFSET_OF(LanguageResourceProxy, mLangID), GetTypeDescription<int>());
    MetaAddOperation(desc, sOps[0], eMetaOperation_SerializeFinish, &LangProxySerializeFinish);
}

// The number -1 means no line, so it is answered here without a search.
LanguageResource* LangProxyFind(LanguageDatabase* database, int32_t id) {
    return database != nullptr && id != -1 ? database->GetResource(id) : nullptr;
}

}  // namespace

// Leaves mModifications alone: marks set by the editing setters outlast a refresh that finds the
// record.
void LanguageResourceProxy::ModRes::CopyFrom(const LanguageResource& record) {
    mPrefix = record.mPrefix;
    mText = record.mText;
    mbShared = record.mShared;
    mbAllowSharing = record.mAllowSharing;
    mhAnimation = record.mhAnimation;
    mhVoiceData = record.mhVoiceData;
    mbNoAnim = record.mbNoAnim;
    mFlags = record.mFlags;
}

// The new object starts without an edit copy, since both destructors would otherwise delete the
// same one.
LanguageResourceProxy::LanguageResourceProxy(const LanguageResourceProxy& other)
    : mLangID(other.mLangID), mCache(other.mCache) {}

LanguageResourceProxy& LanguageResourceProxy::operator=(const LanguageResourceProxy& other) {
    mLangID = other.mLangID;
    mCache = other.mCache;
    return *this;
}

LanguageResourceProxy::~LanguageResourceProxy() {
    DeleteEditCopy();
}

const String& LanguageResourceProxy::GetPrefix(bool refresh) {
    if (refresh)
        Refresh();
    return mCache.mPrefix;
}

const String& LanguageResourceProxy::GetText(bool refresh) {
    if (refresh)
        Refresh();
    return mCache.mText;
}

bool LanguageResourceProxy::GetShared() {
    Refresh();
    return mCache.mbShared;
}

bool LanguageResourceProxy::GetNoAnim() {
    Refresh();
    return mCache.mbNoAnim;
}

Flags LanguageResourceProxy::GetFlags() {
    Refresh();
    return mCache.mFlags;
}

bool LanguageResourceProxy::GetAllowSharing() {
    Refresh();
    return mCache.mbAllowSharing;
}

Handle<Animation> LanguageResourceProxy::GetAnimation() {
    Refresh();
    return mCache.mhAnimation;
}

Handle<SoundData> LanguageResourceProxy::GetVoiceData() {
    Refresh();
    return mCache.mhVoiceData;
}

LanguageResource* LanguageResourceProxy::GetResource() const {
    return LangProxyFind(LanguageDatabase::GetCurrent().GetObject(), mLangID);
}

void LanguageResourceProxy::Refresh() {
    LanguageDatabase* database = LanguageDatabase::GetCurrent().GetObject();
    // LangProxyFind gives null both for no database and for a missing number, so the first case
    // must leave here before the cache is emptied.
    if (database == nullptr)
        return;
    if (LanguageResource* record = LangProxyFind(database, mLangID))
        mCache.CopyFrom(*record);
    else
        mCache = ModRes();
}

void LanguageResourceProxy::RefreshFrom(const Handle<LanguageDatabase>& database) {
    LanguageDatabase* source = database.GetHandleObjectInfo() != nullptr ? database.GetObject() : nullptr;
    if (source == nullptr)
        source = LanguageDatabase::GetCurrent().GetObject();
    if (LanguageResource* record = LangProxyFind(source, mLangID))
        mCache.CopyFrom(*record);
}

void LanguageResourceProxy::Detach() {
    if (GetResource() == nullptr)
        return;
    // Must run while the number is still set: with -1 the lookup fails and Refresh would empty the
    // cache that is to be kept.
    Refresh();
    mLangID = -1;
    mRuntimeFlags |= kDetached;
}

// Trims and upper-cases, so " bob " is held as "BOB". No mark is set, so ApplyModifications does
// not carry prefix or text over.
void LanguageResourceProxy::SetPrefix(const String& prefix) {
    String stored = prefix;
    stored.Trim();
    stored.ToUpper();
    mCache.mPrefix = stored;
}

void LanguageResourceProxy::SetText(const String& text) {
    String trimmed = text;
    trimmed.Trim();
    mCache.mText = LanguageResource::NormaliseText(trimmed);
}

void LanguageResourceProxy::SetAnimation(const Handle<Animation>& animation) {
    mCache.mhAnimation = animation;
    mCache.mModifications |= ModRes::kModAnimation;
}

void LanguageResourceProxy::SetVoiceData(const Handle<SoundData>& voice) {
    mCache.mhVoiceData = voice;
    mCache.mModifications |= ModRes::kModVoiceData;
}

void LanguageResourceProxy::SetNoAnim(bool noAnim) {
    mCache.mbNoAnim = noAnim;
    mCache.mModifications |= ModRes::kModNoAnim;
}

void LanguageResourceProxy::SetFlags(const Flags& flags) {
    mCache.mFlags = flags;
    mCache.mModifications |= ModRes::kModFlags;
}

void LanguageResourceProxy::ApplyModifications(LanguageResource& target) const {
    // The marks are bits: after SetNoAnim and SetAnimation the mask is 1 | 4 = 5, and the target's
    // voice and flags stay untouched. The mask is not cleared here, so a second call writes the
    // same values again.
    const int32_t modified = mCache.mModifications;
    if ((modified & ModRes::kModAnimation) != 0)
        target.SetAnimation(mCache.mhAnimation);
    if ((modified & ModRes::kModVoiceData) != 0)
        target.SetVoiceData(mCache.mhVoiceData);
    if ((modified & ModRes::kModNoAnim) != 0)
        target.SetNoAnim(mCache.mbNoAnim);
    if ((modified & ModRes::kModFlags) != 0)
        target.SetFlags(mCache.mFlags);
}

// Compares with the cache as it stands, without refreshing it, as a refresh would remove the very
// difference sought. The outputs are written only when the result is true.
bool LanguageResourceProxy::GetSharedChange(String* pOutPrefix, String* pOutText) const {
    const LanguageResource* record = GetResource();
    if (record == nullptr || !record->mShared)
        return false;
    if (record->mPrefix.EqualsNoCase(mCache.mPrefix) && record->mText == mCache.mText)
        return false;
    if (pOutPrefix != nullptr)
        *pOutPrefix = record->mPrefix;
    if (pOutText != nullptr)
        *pOutText = record->mText;
    return true;
}

String LanguageResourceProxy::GetDisplayText() const {
    String text("\"");
    text += mCache.mPrefix;
    if (!mCache.mPrefix.empty())
        text += ": ";
    text += mCache.mText;
    text += "\"";
    return text;
}

// The proxy owns the result and deletes it in its destructor; asking for a fresh one ends any
// pointer handed out earlier.
LanguageResourceEditCopy* LanguageResourceProxy::GetEditCopy(bool fresh) {
    if (fresh)
        DeleteEditCopy();
    if (mpEditCopy == nullptr)
        mpEditCopy = new LanguageResourceEditCopy();
    return mpEditCopy;
}

void LanguageResourceProxy::DeleteEditCopy() {
    delete mpEditCopy;
    mpEditCopy = nullptr;
}

MetaClassDescription* MetaTypeDescriptor<LanguageResourceProxy>::Get() {
    return MetaBuildDescription<LanguageResourceProxy>(&LangProxyDescribe);
}
