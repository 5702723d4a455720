/*
 * Describes the records of spoken lines to the reflection system and answers what playing a line
 * needs: text, animation, voice and length. LanguageRes keeps text entries for several
 * localizations and picks one by match score, while LanguageResource is the classic record with a
 * single text. Both prefer an explicit handle and otherwise build a file name from the line's
 * number. A length comes from a positive override, which a silent line can read from a "{...}"
 * block in its text, then from the voice, and last from the size of the text. The hooks in
 * sLangResServices are shared by all lines.
 */
#include "voice/LanguageRes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "engine/GameEngine.h"
#include "app/prefs/GamePreferences.h"
#include "core/text/KeySymbols.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/propertyset/PropertySet.h"

#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaDefaultOperations.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/types/PointerTypes.h"
#include "voice/lipsync/LipSync2.h"
#include "voice/language/Localization.h"

using RecordingUtils::EnumRecordingStatus;

static_assert(offsetof(EnumRecordingStatus, mVal) == 0, "an enum wrapper's value sits at its start");

namespace {

// Names and numbers pair up by index, so a new status needs an entry in both arrays, room in
// sValues and a higher count in DescribeStatus.
constexpr const char* kStatusNames[] = {"Not Recorded", "Sent To Studio", "Recorded", "Delivered"};
constexpr int32_t kStatusNumbers[] = {0, 1, 2, 3};

// Bit names of the flag words, in declaration order; LanguageResource leaves out the last.
constexpr const char* kFlagNames[] = {"Synthesized", "Lipsync ignore text", "Hide Subtitles",
                                      "Is Voiced",   "Is Silent",           "No Anim"};
constexpr int32_t kFlagBits[] = {eLanguageRes_Synthesized, eLanguageRes_LipsyncIgnoreText, eLanguageRes_HideSubtitles,
                                 eLanguageRes_IsVoiced,    eLanguageRes_IsSilent,          eLanguageRes_NoAnim};

// `values` must have room for `count` names and outlive the description's use of them; the callers
// pass static arrays of matching size.
void AddFlagNames(MetaMemberRecord& member, MetaValueName* values, int count) {
    for (int i = 0; i < count; ++i)
        MetaMemberList::AddValueName(member, values[i], kFlagNames[i], kFlagBits[i]);
}

void DescribeStatus(MetaClassDescription* desc) {
    static MetaEnumWrapperRecords sRecords;
    static MetaValueName sValues[4];
    MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<EnumRecordingStatus>::kTable,
                            offsetof(EnumRecordingStatus, mVal), MetaBaseClassOffset<EnumRecordingStatus, EnumBase>(),
                            sValues, kStatusNames, kStatusNumbers, 4);
}

// Operation 6 of LocalizeInfo from a Symbol: the language index of that name (0 outside
// 1..255, 1 when no index is known).
void LangResLocalizeInfoFromName(LocalizeInfo& info, const Symbol& name) {
    uint32_t index = 1;
    // The range test applies only to a name that was found: 255 stays, 300 becomes 0.
    if (Localization::GetLanguageIndex(name, index) && (index < 1 || index > 255))
        index = 0;
    info.mFlags = Flags(static_cast<int32_t>(index));
}

// Installed while the program starts (and again whenever a line's description is built).
const bool kLangResNameConverterInstalled = [] {
    LocalizeInfo::SetLanguageNameConverter(&LangResLocalizeInfoFromName);
    return true;
}();

void DescribeLocal(MetaClassDescription* desc) {
    // The language does not fix the order of static initialisers between source files, so a
    // description asked for during start-up could come before the constant above is set. Setting
    // the converter here covers that case.
    LocalizeInfo::SetLanguageNameConverter(&LangResLocalizeInfoFromName);
    static MetaMemberRecord sMembers[3];
    desc->AddFlags(kMetaClass_Marker8);
    desc->mpLifecycle = &MetaStandardLifecycle<LanguageResLocal>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mPrefix", KV_META_OFFSET_OF(LanguageResLocal, mPrefix), GetTypeDescription<String>());
    members.Add(sMembers[1], "mText", KV_META_OFFSET_OF(LanguageResLocal, mText), GetTypeDescription<String>());
    members.Add(sMembers[2], "mLocalInfo", KV_META_OFFSET_OF(LanguageResLocal, mLocalInfo),
                GetTypeDescription<LocalizeInfo>(), kMetaMember_Marker20);
}

void DescribeLanguageRes(MetaClassDescription* desc) {
    // One record for each member added below; the array size and the indices have to move together
    // when a member is added.
    static MetaMemberRecord sMembers[10];
    static MetaValueName sFlagNames[6];
    desc->AddFlags(kMetaClass_NoAsyncLoad | kMetaClass_Marker8);
    desc->mpLifecycle = &MetaStandardLifecycle<LanguageRes>::kTable;
    desc->mpExt = "lang";
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mResName", KV_META_OFFSET_OF(LanguageRes, mResName), GetTypeDescription<Symbol>(),
                kMetaMember_Marker20);
    members.Add(sMembers[1], "mID", KV_META_OFFSET_OF(LanguageRes, mID), GetTypeDescription<uint32_t>(),
                kMetaMember_Marker20);
    members.Add(sMembers[2], "mIDAlias", KV_META_OFFSET_OF(LanguageRes, mIDAlias), GetTypeDescription<uint32_t>());
    members.Add(sMembers[3], "mhAnimation", KV_META_OFFSET_OF(LanguageRes, mhAnimation),
                GetTypeDescription<Handle<Animation>>());
    members.Add(sMembers[4], "mhVoiceData", KV_META_OFFSET_OF(LanguageRes, mhVoiceData),
                GetTypeDescription<Handle<SoundData>>());
    members.Add(sMembers[5], "mLocalData", KV_META_OFFSET_OF(LanguageRes, mLocalData),
                GetTypeDescription<DCArray<LanguageResLocal>>(), kMetaMember_Marker20);
    members.Add(sMembers[6], "mLengthOverride", KV_META_OFFSET_OF(LanguageRes, mLengthOverride),
                GetTypeDescription<float>(), kMetaMember_Marker20);
    members.Add(sMembers[7], "mResolvedLocalData", KV_META_OFFSET_OF(LanguageRes, mResolvedLocalData),
                GetTypeDescription<LanguageResLocal>(), kMetaMember_Marker20);
    members.Add(sMembers[8], "mRecordingStatus", KV_META_OFFSET_OF(LanguageRes, mRecordingStatus),
                GetTypeDescription<EnumRecordingStatus>(), kMetaMember_Marker20);
    MetaMemberRecord& flags = members.Add(sMembers[9], "mFlags", KV_META_OFFSET_OF(LanguageRes, mFlags),
                                          GetTypeDescription<Flags>(), kMetaMember_FlagBitNames);
    AddFlagNames(flags, sFlagNames, 6);
}

// 74: the members, then the name rebuilt from the number just read or written.
int LangResourceSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    const int result = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (pObj != nullptr) {
        auto* record = static_cast<LanguageResource*>(pObj);
        // The name is not a described member, so it has to be derived from mId here. SetId also
        // drops the scanned length through Touch, so a silent line's length is read again from the
        // new text.
        record->SetId(record->mId);
    }
    return result;
}

// 11: the line's length into a float.
int LangResourceLength(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    if (pObj == nullptr || pUserData == nullptr)
        return eMetaOp_Fail;
    *static_cast<float*>(pUserData) = static_cast<LanguageResource*>(pObj)->GetLength();
    return eMetaOp_Succeed;
}

void DescribeLanguageResource(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[10];
    static MetaValueName sFlagNames[5];
    desc->AddFlags(kMetaClass_NoAsyncLoad);
    desc->mpLifecycle = &MetaStandardLifecycle<LanguageResource>::kTable;
    desc->mpExt = "langres";
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mId", KV_META_OFFSET_OF(LanguageResource, mId), GetTypeDescription<int>());
    members.Add(sMembers[1], "mPrefix", KV_META_OFFSET_OF(LanguageResource, mPrefix), GetTypeDescription<String>());
    members.Add(sMembers[2], "mText", KV_META_OFFSET_OF(LanguageResource, mText), GetTypeDescription<String>());
    members.Add(sMembers[3], "mhAnimation", KV_META_OFFSET_OF(LanguageResource, mhAnimation),
                GetTypeDescription<Handle<Animation>>());
    members.Add(sMembers[4], "mhVoiceData", KV_META_OFFSET_OF(LanguageResource, mhVoiceData),
                GetTypeDescription<Handle<SoundData>>());
    members.Add(sMembers[5], "mShared", KV_META_OFFSET_OF(LanguageResource, mShared), GetTypeDescription<bool>());
    members.Add(sMembers[6], "mAllowSharing", KV_META_OFFSET_OF(LanguageResource, mAllowSharing),
                GetTypeDescription<bool>());
    members.Add(sMembers[7], "mbNoAnim", KV_META_OFFSET_OF(LanguageResource, mbNoAnim), GetTypeDescription<bool>());
    members.Add(sMembers[8], "mpLipsyncAnimation", KV_META_OFFSET_OF(LanguageResource, mpLipsyncAnimation),
                GetTypeDescription<Ptr<PtrBase>>());
    MetaMemberRecord& flags = members.Add(sMembers[9], "mFlags", KV_META_OFFSET_OF(LanguageResource, mFlags),
                                          GetTypeDescription<Flags>(), kMetaMember_FlagBitNames);
    // Five names only: this class keeps its no-animation switch in mbNoAnim, which is a member of
    // its own.
    AddFlagNames(flags, sFlagNames, 5);
    static MetaOperationEntry sOps[3];
    MetaAddOperation(desc, sOps[0], eMetaOperation_Serialize, &LangResourceSerialize);
    MetaAddOperation(desc, sOps[1], eMetaOperation_GetLength, &LangResourceLength);
    // A chore plays the line by its own time: no "time" or "contribution" curves, which,
    // left empty, would hold the line at its start with no weight.
    MetaAddOperation(desc, sOps[2], eMetaOperation_SetupChoreResource, &MetaOperation_AnswerDone);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<EnumRecordingStatus>::Get() {
    return MetaBuildDescription<EnumRecordingStatus>(&DescribeStatus);
}
MetaClassDescription* MetaTypeDescriptor<LanguageResLocal>::Get() {
    return MetaBuildDescription<LanguageResLocal>(&DescribeLocal);
}
MetaClassDescription* MetaTypeDescriptor<LanguageRes>::Get() {
    return MetaBuildDescription<LanguageRes>(&DescribeLanguageRes);
}
MetaClassDescription* MetaTypeDescriptor<LanguageResource>::Get() {
    return MetaBuildDescription<LanguageResource>(&DescribeLanguageResource);
}

// ---- Behaviour of a line ---------------------------------------------------------------------

namespace {

// Process-wide hooks, reached for writing through LanguageRes::GetServices. A null reader selects
// LangResReadSilentBlock, and a null wave-length hook sends GetLength straight to the voice.
LanguageRes::Services sLangResServices;

// The built-in reader of a silent line's block: "silent" or "s", then the length in seconds.
bool LangResReadSilentBlock(const String& block, float* pOutLength) {
    *pOutLength = 0.0f;
    const char* text = block.c_str();
    const char* end = text;
    // The word ends at the first blank, so "silent 2.5" gives "silent" while "silent2.5" stays one
    // word and is refused.
    while (*end != '\0' && *end != ' ' && *end != '\t')
        ++end;
    const String word(text, static_cast<size_t>(end - text));
    if (!word.EqualsNoCase("silent") && !word.EqualsNoCase("s"))
        return false;
    char* numberEnd = nullptr;
    // Parsing starts at the blank, which strtof skips. When no number follows, numberEnd stays at
    // `end`, the length remains 0 and the block is still accepted.
    const float length = std::strtof(end, &numberEnd);
    if (numberEnd != end)
        *pOutLength = length;
    return true;
}

// Without a preference set or without the key the answer is 0, so a missing buffer adds no time.
float LangResPreferenceFloat(const Symbol& key) {
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    const float* value = prefs != nullptr ? prefs->GetKeyValue<float>(key, true) : nullptr;
    return value != nullptr ? *value : 0.0f;
}

bool LangResPreferenceBool(const Symbol& key) {
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    const bool* value = prefs != nullptr ? prefs->GetKeyValue<bool>(key, true) : nullptr;
    return value != nullptr && *value;
}

bool LangResLineBuffersOn() {
    // This gates GetLineStartBuffer and GetLineEndBuffer; LanguageRes::GetLength tests the
    // preference key directly.
    return LipSync2::IsEnabled() && LipSync2::LineBuffersEnabled();
}

// "<number>.<extension>": unsigned line numbers of dialog 2.0 and signed ones of the classic
// records print alike through a 64-bit signed number.
template <class T>
Handle<T> LangResNamedHandle(int64_t number, const char* extension) {
    // The longest 64-bit number takes 20 characters with its sign, so with a dot, a three-letter
    // extension and the terminator 25 are used. Number 1234 with "wav" gives "1234.wav".
    char name[40];
    std::snprintf(name, sizeof(name), "%lld.%s", static_cast<long long>(number), extension);
    Handle<T> handle;
    handle.SetObjectByName(name);
    return handle;
}

// `voice` when it is loaded, or when the resource search finds it and it loads. (The cache
// knows every name a handle was made for, so its word is no sign that a file exists: a line
// without a voice would cost a failed load.)
bool LangResVoiceLoads(Handle<SoundData>& voice) {
    if (voice.IsLoaded())
        return voice.GetObject() != nullptr;
    return ResourceFinder::Exists(voice.GetObjectName()) && voice.GetObject() != nullptr;
}

// The length a silent line's text gives in its first "{...}" block the reader accepts; false
// when no block is accepted. `*pOutLength` is set only for a positive length.
bool LangResScanLineLength(const String& text, float* pOutLength) {
    auto reader = sLangResServices.mpReadLineLength != nullptr ? sLangResServices.mpReadLineLength
                                                                : &LangResReadSilentBlock;
    // In "Hi {wave} {silent 2}" the first block is refused, the search goes on behind its "}", and
    // the second block gives 2.
    for (size_t open = text.find('{'); open != String::npos; open = text.find('{', open + 1)) {
        const size_t close = text.find('}', open + 1);
        // With no "}" after this brace there is none after a later one either, so the search can
        // stop.
        if (close == String::npos)
            break;
        String block = text.substr(open + 1, close - open - 1);
        block.Trim();
        float length = 0.0f;
        // The first accepted block decides. If it gives no positive length the caller's value is
        // left alone, yet later blocks are not looked at.
        if (reader(block, &length)) {
            if (length > 0.0f)
                *pOutLength = length;
            return true;
        }
        // The loop's step then searches from behind the "}", so a "{" inside a refused block does
        // not open a block of its own.
        open = close;
    }
    return false;
}

}  // namespace

uint32_t LanguageResID::FromLeadingDigits(const char* text) {
    uint64_t number = 0;
    for (; text != nullptr && *text >= '0' && *text <= '9'; ++text) {
        // The value is at most 0xFFFFFFFF before each step, so ten times it plus a digit cannot
        // overflow 64 bits. "123_a" gives 123, "4294967296" gives 0, and so does a null or a text
        // without a leading digit.
        number = number * 10 + static_cast<uint64_t>(*text - '0');
        if (number > 0xFFFFFFFFull)
            return 0;
    }
    return static_cast<uint32_t>(number);
}

LanguageRes::Services& LanguageRes::GetServices() { return sLangResServices; }

// A published line has its address in a handle record; that link must be cut before the object
// goes.
LanguageRes::~LanguageRes() { Unpublish(); }

const LanguageResLocal* LanguageRes::GetLocalData(const LocalizeInfo& selection) const {
    // A line with a resolved entry answers it for any selection; the list is not searched.
    if (mFlags.Test(kResolvedEntry))
        return &mResolvedLocalData;
    const LanguageResLocal* best = nullptr;
    int32_t bestScore = -1;
    for (int32_t i = 0; i < mLocalData.GetSize(); ++i) {
        const int32_t score = LocalizeInfo::MatchScore(mLocalData[i].mLocalInfo, selection);
        // The strict comparison keeps the earlier of two equal entries: scores 2, 5, 5 pick the
        // second. Since the best starts at -1, an entry scored -1 is never picked, and an empty
        // list gives null.
        if (score > bestScore) {
            best = &mLocalData[i];
            bestScore = score;
        }
    }
    return best;
}

const LanguageResLocal* LanguageRes::GetLocalDataExact(const LocalizeInfo& selection) const {
    if (mFlags.Test(kResolvedEntry))
        return mResolvedLocalData.mLocalInfo == selection ? &mResolvedLocalData : nullptr;
    for (int32_t i = 0; i < mLocalData.GetSize(); ++i)
        if (mLocalData[i].mLocalInfo == selection)
            return &mLocalData[i];
    return nullptr;
}

LanguageResLocal* LanguageRes::GetOrAddLocalData(const LocalizeInfo& selection, bool add) {
    // An existing entry is returned rather than doubled. The cast only removes the const that the
    // shared lookup adds, as this method itself is not const.
    if (const LanguageResLocal* exact = GetLocalDataExact(selection))
        return const_cast<LanguageResLocal*>(exact);
    // GetLocalData would never look at an entry added to a resolved line, so none is added.
    if (!add || mFlags.Test(kResolvedEntry))
        return nullptr;
    LanguageResLocal* entry = mLocalData.AddElement();
    if (entry != nullptr)
        entry->mLocalInfo = selection;
    return entry;
}

// The answer is a copy, and it is empty both when no entry fits and when the entry has no prefix.
// GetText works the same way.
String LanguageRes::GetPrefix(const LocalizeInfo& selection, bool exact) const {
    const LanguageResLocal* entry = exact ? GetLocalDataExact(selection) : GetLocalData(selection);
    return entry != nullptr ? entry->mPrefix : String();
}

String LanguageRes::GetText(const LocalizeInfo& selection, bool exact) const {
    const LanguageResLocal* entry = exact ? GetLocalDataExact(selection) : GetLocalData(selection);
    return entry != nullptr ? entry->mText : String();
}

uint32_t LanguageRes::DefaultNameNumber(bool aliasOnlyWhenOther) const {
    // With mID 100, an alias of 205 gives 205 and an alias of 0 gives 100.
    if (mIDAlias != 0 && (!aliasOnlyWhenOther || mIDAlias != mID))
        return mIDAlias;
    return mID;
}

Handle<Animation> LanguageRes::GetAnimation() const {
    // The flag wins over an explicit animation. The name built from the number below is not
    // checked, so the handle may name a file that does not exist.
    if (mFlags.Test(eLanguageRes_NoAnim))
        return Handle<Animation>();
    if (mhAnimation.GetHandleObjectInfo() != nullptr)
        return mhAnimation;
    return LangResNamedHandle<Animation>(DefaultNameNumber(true), "anm");
}

Handle<SoundData> LanguageRes::GetVoiceData(bool onlyIfLoadable) const {
    if (mhVoiceData.GetHandleObjectInfo() != nullptr)
        return mhVoiceData;
    Handle<SoundData> voice = LangResNamedHandle<SoundData>(DefaultNameNumber(false), "wav");
    // mhVoiceData has no record at this point, so returning it is how "no voice" is told;
    // GetLength tests for exactly that.
    if (onlyIfLoadable && !LangResVoiceLoads(voice))
        return mhVoiceData;
    return voice;
}

// True means that a block was accepted, not that a length was found: "{silent}" answers true and
// leaves mLengthOverride unchanged.
bool LanguageRes::ReadLengthFromText(const LocalizeInfo& selection) {
    const LanguageResLocal* entry = GetLocalData(selection);
    if (entry == nullptr)
        return false;
    return LangResScanLineLength(entry->mText, &mLengthOverride);
}

float LanguageRes::GetLength(const LocalizeInfo& selection, bool withLineBuffers) {
    // The tolerance treats an override next to 0 as not set. A length found here stays in
    // mLengthOverride, so later calls skip the scan, whichever selection they pass.
    if (mFlags.Test(eLanguageRes_IsSilent) && std::fabs(mLengthOverride) <= 1e-6f)
        ReadLengthFromText(selection);
    // An override is the whole answer; the line buffers are added only to the lengths worked out
    // below.
    if (mLengthOverride > 0.0f)
        return mLengthOverride;
    float length = 0.0f;
    // The hook gets the explicit voice's name, or an empty symbol, along with the line's number.
    // An answer of 0 or less counts as unknown and leads on to the voice itself.
    if (sLangResServices.mpDialogWaveLength != nullptr) {
        const Symbol voiceName = mhVoiceData.GetHandleObjectInfo() != nullptr ? mhVoiceData.GetObjectName() : Symbol();
        length = sLangResServices.mpDialogWaveLength(voiceName, DefaultNameNumber(false));
    }
    if (length <= 0.0f) {
        // Asking only for a loadable voice gives an empty handle for a line without one, which
        // sends it to the estimate from its text.
        Handle<SoundData> voice = GetVoiceData(true);
        if (SoundData* data = voice.GetHandleObjectInfo() != nullptr ? voice.GetObject() : nullptr) {
            length = data->GetDurationCached();
        } else {
            const LanguageResLocal* entry = GetLocalData(selection);
            // The estimate counts bytes, not letters. At 0.05 seconds a byte and a minimum of 1.5,
            // a text of 40 bytes lasts 2 seconds and one of 10 lasts 1.5; no entry gives the
            // minimum.
            const float bytes = entry != nullptr ? static_cast<float>(entry->mText.size()) : 0.0f;
            length = std::max(GameEngine::GetTimedTextMinSeconds(), bytes * GameEngine::GetTimedTextSecondsPerLetter());
        }
    }
    if (withLineBuffers && LangResPreferenceBool(kSymEnableLipsyncLineBuffers))
        length += LangResPreferenceFloat(kSymLipsyncLineStartBuffer) + LangResPreferenceFloat(kSymLipsyncLineEndBuffer);
    return length;
}

float LanguageRes::GetLineStartBuffer() {
    return LangResLineBuffersOn() ? LangResPreferenceFloat(kSymLipsyncLineStartBuffer) : 0.0f;
}

float LanguageRes::GetLineEndBuffer() {
    return LangResLineBuffersOn() ? LangResPreferenceFloat(kSymLipsyncLineEndBuffer) : 0.0f;
}

// May be called again at no cost, as the destructor does after an earlier call: a null record
// means there is nothing to undo. The record is told to reload and loses its pointer, so it no
// longer refers to this object.
void LanguageRes::Unpublish() {
    HandleObjectInfo* record = mPublishing.mpRecord;
    if (record == nullptr)
        return;
    record->SetNonPurgable(false);
    record->SetNeedsReload();
    record->SetHandleObjectPointer(nullptr);
    mPublishing.mpRecord = nullptr;
}

// ---- Classic language records ----------------------------------------------------------------

LanguageResource::LanguageResource() = default;

LanguageResource::LanguageResource(const LanguageResource& other) {
    *this = other;
}

// The edit copy and the lip-sync animation are left out on purpose: the destructor deletes both,
// so two records sharing them would delete them twice. The target keeps its own.
LanguageResource& LanguageResource::operator=(const LanguageResource& other) {
    if (this == &other)
        return *this;
    mId = other.mId;
    mResName = other.mResName;
    mPrefix = other.mPrefix;
    mText = other.mText;
    mhAnimation = other.mhAnimation;
    mhVoiceData = other.mhVoiceData;
    mShared = other.mShared;
    mAllowSharing = other.mAllowSharing;
    mbNoAnim = other.mbNoAnim;
    mFlags = other.mFlags;
    mReserved = other.mReserved;
    mChangeState = other.mChangeState;
    mLengthOverride = other.mLengthOverride;
    mbLengthScanned = other.mbLengthScanned;
    return *this;
}

LanguageResource::~LanguageResource() {
    DeleteEditCopy();
    // The record owns its lip-sync animation (Ptr counts nothing for animations).
    Animation* lipsync = mpLipsyncAnimation.Get();
    // Cleared before the delete, so that the member's own destruction does not meet a pointer to a
    // deleted animation.
    mpLipsyncAnimation = nullptr;
    delete lipsync;
}

// Leaves out the change state, the length fields, the edit copy and the lip-sync animation, so
// marking a record as changed does not make it differ from its copy.
bool LanguageResource::operator==(const LanguageResource& other) const {
    return mId == other.mId && mResName == other.mResName && mPrefix == other.mPrefix && mText == other.mText &&
           mhAnimation == other.mhAnimation && mhVoiceData == other.mhVoiceData && mShared == other.mShared &&
           mAllowSharing == other.mAllowSharing && mbNoAnim == other.mbNoAnim && mFlags == other.mFlags;
}

// Each setter ends here. GetLength keeps the result of its scan, so code that writes mText or
// mFlags directly must call this too, or a silent line goes on with its old length.
void LanguageResource::Touch() {
    mbLengthScanned = false;
    mChangeState |= 1;
}

void LanguageResource::SetId(int32_t id) {
    mId = id;
    char name[32];
    // An int takes at most 11 characters, so with ".langres" and the terminator 20 of the 32 are
    // used. Id 42 gives "42.langres".
    std::snprintf(name, sizeof(name), "%d.langres", id);
    mResName = Symbol(name);
    Touch();
}

// Makes every line end a single "\n": "a\r\nb\rc" becomes "a\nb\nc". The trim comes last, so line
// ends are already uniform when the ends of the text are cut.
String LanguageResource::NormaliseText(const String& text) {
    String lines;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text.c_str()[i];
        if (c != '\r') {
            lines.append(1, c);
            continue;
        }
        lines.append(1, '\n');
        // The "\n" of a pair is skipped because the "\r" has already written one.
        if (i + 1 < text.size() && text.c_str()[i + 1] == '\n')
            ++i;
    }
    lines.Trim();
    return lines;
}

void LanguageResource::SetText(const String& text) {
    // The stored size also feeds the length estimate in GetLength, where a "\r\n" left as it was
    // would count twice.
    mText = NormaliseText(text);
    Touch();
}

void LanguageResource::SetPrefix(const String& prefix) {
    mPrefix = prefix;
    mPrefix.Trim();
    Touch();
}

void LanguageResource::SetAnimation(const Handle<Animation>& animation) {
    mhAnimation = animation;
    Touch();
}

void LanguageResource::SetVoiceData(const Handle<SoundData>& voice) {
    mhVoiceData = voice;
    Touch();
}

void LanguageResource::SetFlags(const Flags& flags) {
    mFlags = flags;
    Touch();
}

void LanguageResource::SetShared(bool shared) {
    mShared = shared;
    Touch();
}

void LanguageResource::SetAllowSharing(bool allow) {
    mAllowSharing = allow;
    Touch();
}

void LanguageResource::SetNoAnim(bool noAnim) {
    mbNoAnim = noAnim;
    Touch();
}

// Clearing removes only the lowest bit of the state and keeps a scanned length, since the text has
// not changed.
void LanguageResource::SetChanged(bool changed) {
    if (changed)
        Touch();
    else
        mChangeState &= ~1;
}

// Copies through the setters, so the text is normalised again and the destination is marked as
// changed for each part taken. A mask of 0 changes nothing, and the id, the name and mbNoAnim are
// never copied.
void LanguageResource::CopyMasked(const LanguageResource* source, LanguageResource* destination, int32_t mask) {
    if (source == nullptr || destination == nullptr)
        return;
    if ((mask & kCopyPrefix) != 0)
        destination->SetPrefix(source->mPrefix);
    if ((mask & kCopyText) != 0)
        destination->SetText(source->mText);
    if ((mask & kCopyAnimation) != 0)
        destination->SetAnimation(source->mhAnimation);
    if ((mask & kCopyVoiceData) != 0)
        destination->SetVoiceData(source->mhVoiceData);
    if ((mask & kCopyFlags) != 0)
        destination->SetFlags(source->mFlags);
    if ((mask & kCopyShared) != 0)
        destination->SetShared(source->mShared);
    if ((mask & kCopyAllowSharing) != 0)
        destination->SetAllowSharing(source->mAllowSharing);
}

// The record owns the copy, so callers must not delete it, and `fresh` ends the life of any
// pointer handed out before. It starts with an empty record, not with this one's values. Creating
// it on demand is also what keeps construction finite, as each edit copy builds a LanguageResource
// of its own.
LanguageResourceEditCopy* LanguageResource::GetEditCopy(bool fresh) {
    if (fresh)
        DeleteEditCopy();
    if (mpEditCopy == nullptr)
        mpEditCopy = new LanguageResourceEditCopy();
    return mpEditCopy;
}

void LanguageResource::DeleteEditCopy() {
    delete mpEditCopy;
    mpEditCopy = nullptr;
}

Handle<Animation> LanguageResource::GetAnimation() const {
    // As in LanguageRes, the switch comes before the explicit handle, and the name built from the
    // number is not checked.
    if (mbNoAnim)
        return Handle<Animation>();
    if (mhAnimation.GetHandleObjectInfo() != nullptr)
        return mhAnimation;
    return LangResNamedHandle<Animation>(mId, "anm");
}

Handle<SoundData> LanguageResource::GetVoiceData() const {
    if (mhVoiceData.GetHandleObjectInfo() != nullptr)
        return mhVoiceData;
    Handle<SoundData> voice = LangResNamedHandle<SoundData>(mId, "wav");
    // A voice found by number is given out only when it loads; otherwise the explicit handle,
    // empty at this point, says that there is none.
    return LangResVoiceLoads(voice) ? voice : mhVoiceData;
}

float LanguageResource::GetLength() {
    if (mFlags.Test(kIsSilent) && !mbLengthScanned) {
        // The scan writes only positive lengths, so the old value is cleared first; otherwise a
        // length from an earlier text would survive. With "{silent}" it stays -1 and the voice or
        // the text decides.
        mLengthOverride = -1.0f;
        LangResScanLineLength(mText, &mLengthOverride);
        // Set even when no block was found, so a text without one is scanned once and not on each
        // call until the next Touch.
        mbLengthScanned = true;
    }
    if (mLengthOverride > 0.0f)
        return mLengthOverride;
    Handle<SoundData> voice = GetVoiceData();
    if (SoundData* data = voice.GetHandleObjectInfo() != nullptr ? voice.GetObject() : nullptr)
        return data->GetDurationCached();
    const float bytes = static_cast<float>(mText.size());
    return std::max(GameEngine::GetTimedTextMinSeconds(), bytes * GameEngine::GetTimedTextSecondsPerLetter());
}

LanguageResourceEditCopy::LanguageResourceEditCopy() : mpRecord(new LanguageResource()) {}

// The assignment deletes the record it finds, so mpRecord has to hold a valid one before the
// assignment runs.
LanguageResourceEditCopy::LanguageResourceEditCopy(const LanguageResourceEditCopy& other)
    : mpRecord(new LanguageResource()) {
    *this = other;
}

LanguageResourceEditCopy& LanguageResourceEditCopy::operator=(const LanguageResourceEditCopy& other) {
    if (this == &other)
        return *this;
    mTag = other.mTag;
    mFirstWord = other.mFirstWord;
    mSecondWord = other.mSecondWord;
    delete mpRecord;
    // A new record replaces the old one rather than being assigned over it, so the old one's edit
    // copy and lip-sync animation go as well. Pointers to the former record are no longer valid
    // afterwards.
    mpRecord = new LanguageResource();
    if (other.mpRecord != nullptr)
        *mpRecord = *other.mpRecord;
    return *this;
}

LanguageResourceEditCopy::~LanguageResourceEditCopy() {
    // Deleting the record also deletes an edit copy that it holds in turn, so a whole chain of
    // them goes together.
    delete mpRecord;
}
