/*
 * Keeps one language database current at a time and looks up the lines inside it. The database
 * preference drives it: a step at engine start attaches a callback, which hands each String value
 * it receives to Localization::SetLanguageDatabase. That call releases the previous database, then
 * pins the new one in memory, publishes its records in the handle cache and sets the locale and
 * game language. ReleaseCurrent undoes the pinning and publishing, both on a switch and at
 * shutdown. The current handle and the locale name are shared by the whole file.
 */
#include "voice/language/LanguageDatabase.h"

#include "engine/steps/EngineStepTable.h"
#include "engine/GameEngine.h"
#include "app/prefs/GamePreferences.h"
#include "containers/Set.h"
#include "core/text/DialogMarkup.h"
#include "core/text/KeySymbols.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/MapDescription.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/locations/ResourceAddress.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/propertyset/PropertySet.h"
#include "voice/language/Localization.h"

namespace {

Handle<LanguageDatabase> shLangDbCurrent;
// Points at string literals only, so the pointer handed out by GetCurrentLocaleName stays valid
// after the database is gone.
const char* spLangDbLocale = "english";

// The classic languages a database's base name may select; anything else is "english".
constexpr const char* kLangDbLocales[] = {"german", "french", "italian", "czech", "polish", "russian", "spanish"};

// Stands in for operation 16 of the database: it reports success and touches nothing.
int LangDbDoNothing(void*, MetaClassDescription*, MetaMemberRecord*, void*) {
    return eMetaOp_Succeed;
}

void LangDbDescribe(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    static MetaOperationEntry sOps[1];
    desc->mpLifecycle = &MetaStandardLifecycle<LanguageDatabase>::kTable;
    desc->mpExt = "langdb";
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mLanguageResources", KV_META_OFFSET_OF(LanguageDatabase, mLanguageResources),
                GetTypeDescription<Map<int, LanguageResource>>());
    members.Add(sMembers[1], "mName", KV_META_OFFSET_OF(LanguageDatabase, mName), GetTypeDescription<String>());
    MetaAddOperation(desc, sOps[0], static_cast<int32_t>(16), &LangDbDoNothing);
}

// The value arrives untyped, so its type is compared before the cast; a value of another type is
// ignored.
void LangDbOnPreference(const void* value, MetaClassDescription* type) {
    if (type == GetTypeDescription<String>())
        Localization::SetLanguageDatabase(*static_cast<const String*>(value));
}

void LangDbAttachStep() {
    GetTypeDescription<LanguageDatabase>();
    if (PropertySet* prefs = GameEngine::GetPreferenceSet())
        GameEngine::AddPreferenceCallback(*prefs, kSymGameLanguageDatabase, &LangDbOnPreference);
}

// While a database is current its records are resources of their own ("<number>.langres"):
// handles by that name find the record inside the database, no copy made.
void LangDbShareRecords(LanguageDatabase& database, bool share) {
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (cache == nullptr)
        return;
    // The loop must run by reference: the cache is given the address of the record inside the map.
    // The records therefore have to be withdrawn before the database is unloaded or entries are
    // erased.
    for (auto& [id, record] : database.mLanguageResources) {
        if (share)
            cache->AddCachedObject(record.GetResourceName(), &record, GetTypeDescription<LanguageResource>());
        else
            cache->ReleaseCachedObject(record.GetResourceName());
    }
}

void LangDbReleaseStep() {
    LanguageDatabase::ReleaseCurrent();
}

}  // namespace

Handle<LanguageDatabase> LanguageDatabase::GetCurrent() {
    return shLangDbCurrent;
}

// Can be called with nothing current. The order matters: records are withdrawn while the database
// is still held, then it may be purged again, and the handle is dropped last.
void LanguageDatabase::ReleaseCurrent() {
    if (HandleObjectInfo* record = shLangDbCurrent.GetHandleObjectInfo()) {
        // A database made current without being present never published records, so there is
        // nothing to withdraw.
        if (shLangDbCurrent.IsLoaded())
            LangDbShareRecords(*shLangDbCurrent.GetObject(), false);
        record->SetNonPurgable(false);
    }
    shLangDbCurrent = Handle<LanguageDatabase>();
}

const char* LanguageDatabase::GetCurrentLocaleName() {
    return spLangDbLocale;
}

void LanguageDatabase::RegisterEngineSteps() {
    GameEngine::GetInitializeSteps().Add("Localization::Initialize", &LangDbAttachStep);
    GameEngine::GetShutdownSteps().Add("LanguageDatabase::SetPurgeable", &LangDbReleaseStep);
}

LanguageResource* LanguageDatabase::GetResource(int32_t id) {
    auto found = mLanguageResources.find(id);
    return found != mLanguageResources.end() ? &found->second : nullptr;
}

// Compares the "<number>.langres" names one record at a time; the answer points into the map and
// is owned by the database.
LanguageResource* LanguageDatabase::FindResourceByName(const Symbol& name) {
    for (auto& [id, record] : mLanguageResources)
        if (record.GetResourceName() == name)
            return &record;
    return nullptr;
}

// A record matches by the name of its animation, by the name of its voice data or by the number
// the file name starts with. The three tests are made record by record, so an earlier record that
// fits by number wins over a later one that fits by name.
LanguageResource* LanguageDatabase::FindResourceByFile(const String& file) {
    const Symbol name(file.c_str());
    // A number of 0 counts as no number, so such a file can match by name only.
    const int64_t number = static_cast<int64_t>(LanguageResID::FromLeadingDigits(file.c_str()));
    for (auto& [id, record] : mLanguageResources) {
        if ((record.mhAnimation.GetHandleObjectInfo() != nullptr && record.mhAnimation.GetObjectName() == name) ||
            (record.mhVoiceData.GetHandleObjectInfo() != nullptr && record.mhVoiceData.GetObjectName() == name) ||
            (number != 0 && record.mId == number))
            return &record;
    }
    return nullptr;
}

// Sums the text size in bytes, not characters, with dialog markup removed. A null prefix takes in
// every prefix, and silent records are left out whether or not voicedOnly is set.
uint32_t LanguageDatabase::CountTextBytes(const String* prefix, bool voicedOnly) const {
    uint32_t bytes = 0;
    for (const auto& [id, record] : mLanguageResources) {
        if ((prefix != nullptr && !record.mPrefix.EqualsNoCase(*prefix)) ||
            record.mFlags.Test(LanguageResource::kIsSilent) ||
            (voicedOnly && !record.mFlags.Test(LanguageResource::kIsVoiced)))
            continue;
        // The markup is stripped from a local copy, so the record keeps its text as stored.
        String text = record.mText;
        bytes += static_cast<uint32_t>(DialogMarkup::StripDialogMarkup(text).size());
    }
    return bytes;
}

// Compares file names without their path and without regard to case; a failed resource search
// answers false.
bool LanguageDatabase::IsCurrentDatabasePresent() {
    const String current = Localization::GetGameLanguageDatabaseName();
    const String mask("*.langdb");
    Set<String> names;
    if (!ResourceFinder::GetResourceNames(&names, &mask))
        return false;
    for (const String& name : names)
        if (name.StripPath().EqualsNoCase(current))
            return true;
    return false;
}

namespace Localization {

void SetLanguageDatabase(const String& name) {
    // Asked before the handle makes a cache record of the name, which would count as present:
    // a game without classic databases names the default one, and a database that is missing
    // is current and empty without a failed load or a console line.
    const Symbol symbol(name.c_str());
    HandleObjectCache* cache = HandleObjectCache::Get();
    const HandleBase cached = cache != nullptr ? cache->FindHandle(ResourceAddress(symbol)) : HandleBase();
    const HandleObjectInfo* cachedRecord = cached.GetHandleObjectInfo();
    // A cache record alone does not count, only one whose object is in memory. A database that was
    // built there and has no file is thus present too.
    const bool held = cachedRecord != nullptr && cachedRecord->PeekHandleObject() != nullptr;
    const bool present = !symbol.IsEmpty() && (held || ResourceFinder::LocateConcrete(symbol));
    Handle<LanguageDatabase> handle;
    handle.SetObjectByName(name.c_str());
    // Choosing the current database again changes nothing, so its records are not published twice.
    if (handle == shLangDbCurrent)
        return;
    // Must come before the assignment: ReleaseCurrent works on the shared handle and would
    // otherwise release the new database.
    LanguageDatabase::ReleaseCurrent();
    shLangDbCurrent = handle;
    if (!present) {
        if (HandleObjectInfo* record = handle.GetHandleObjectInfo())
            if (record->PeekHandleObject() == nullptr)
                record->SetLoadFailed();
        return;
    }
    if (handle.GetObject() == nullptr)
        return;
    const String base = name.GetFileNameWithoutExtension();
    // The default is restored first, since the last database may have set another locale.
    // "german.langdb" has the base "german" and selects that entry; "english.langdb" matches none
    // and keeps the default.
    spLangDbLocale = "english";
    for (const char* locale : kLangDbLocales)
        if (base.EqualsNoCase(locale)) {
            spLangDbLocale = locale;
            break;
        }
    // Pinned before its records are published, because the cache then holds addresses inside this
    // database, which a purge would leave dangling.
    if (HandleObjectInfo* record = handle.GetHandleObjectInfo())
        record->SetNonPurgable(true);
    LangDbShareRecords(*handle.GetObject(), true);
    // The game language takes the base name itself, not the locale: "custom.langdb" gives the
    // language "custom" with the locale "english".
    SetGameLanguage(base);
}

// Asking can write: when the preference has no value, the default name is stored before it is read
// back. Without a preference set the answer is an empty name.
String GetGameLanguageDatabaseName() {
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    if (prefs == nullptr)
        return String();
    if (prefs->GetKeyValuePtr(kSymGameLanguageDatabase, true) == nullptr)
        prefs->SetKeyValue<String>(kSymGameLanguageDatabase, String("english.langdb"));
    const String* name = prefs->GetKeyValue<String>(kSymGameLanguageDatabase, true);
    return name != nullptr ? *name : String();
}

}  // namespace Localization

MetaClassDescription* MetaTypeDescriptor<LanguageDatabase>::Get() {
    return MetaBuildDescription<LanguageDatabase>(&LangDbDescribe);
}
