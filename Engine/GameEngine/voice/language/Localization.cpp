/*
 * Keeps the register of languages, resolves names to indices and back, and decides which language
 * the game runs in. At start-up LocInitializeStep fills the register from the project settings
 * when the graph dialog system runs, then hooks the game language preference. Both SetGameLanguage
 * and a change of that key lead to LocChooseAndStore, which settles on a registered language and
 * stores its lower-case name. GetLanguageSelection turns the current language and the enabled
 * patch sets into one set of bits. The functions share the single LocState(), which takes no lock;
 * its version decides whether the fixed legacy table may answer too.
 */
#include "voice/language/Localization.h"

#include <iterator>

#include "engine/steps/EngineStepTable.h"
#include "engine/GameEngine.h"
#include "app/prefs/GamePreferences.h"
#include "app/prefs/LanguageCode.h"
#include "app/prefs/PrefsSave.h"
#include "core/text/KeySymbols.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/MapDescription.h"
#include "resource/locations/ResourcePatchSet.h"
#include "resource/propertyset/PropertySet.h"
#include "voice/language/LanguageDatabase.h"
#include "voice/language/LoadIfPresent.h"
#include "voice/language/LocalizationRegistry.h"

using Localization::Language;

namespace {

// The legacy language indices of projects of localization version 2 or lower, in index order
// from 1. "vietnamese" has an index but is not a built-in language name.
constexpr const char* kLocLegacyNames[] = {
    "english", "german",  "french", "italian",   "japanese",  "korean",  "polish",              "russian",    "czech",
    "spanish", "portuguese", "dutch", "hungarian", "chinese", "traditional_chinese", "vietnamese", "arabic"};
constexpr const char* kLocNotBuiltIn = "vietnamese";
constexpr const char* kLocDefaultLanguage = "english";
const Symbol kLocProjectFile("project_localization.prop");
const Symbol kLocLanguagesKey("Loc: Languages");
const Symbol kLocVersionKey("Loc: Version");
const Symbol kLocEnableDialogSystem20("Enable Dialog System 2.0");

// mByIndex holds addresses of values inside mByName, so an entry must not be removed or moved
// there while an index still points to it. Version 0 stands until the settings or SetVersion give
// another, which puts the legacy rules in force by default.
struct LocRegistryState {
    Map<Symbol, Language> mByName;
    Map<unsigned int, Language*> mByIndex;  // points into mByName
    int32_t mVersion = 0;
    Map<Symbol, int32_t> mLegacyIndexByName;
    Map<uint32_t, Symbol> mLegacyNameByIndex;
};

LocRegistryState& LocState() {
    static LocRegistryState sState;
    return sState;
}

bool LocUsesLegacyRules() { return LocState().mVersion <= 2; }

// Runs on demand and fills both directions once; after Reset the next lookup fills them again.
// Position plus one is the index ("german" at position 1 gets 2), which leaves 0 free to mean no
// language.
void LocFillLegacyTables() {
    LocRegistryState& state = LocState();
    if (!state.mLegacyIndexByName.empty())
        return;
    for (size_t i = 0; i < std::size(kLocLegacyNames); ++i) {
        const Symbol name(kLocLegacyNames[i]);
        state.mLegacyIndexByName[name] = static_cast<int32_t>(i + 1);
        state.mLegacyNameByIndex[static_cast<uint32_t>(i + 1)] = name;
    }
}

bool LocPatchSetExists(const Symbol& name) { return name != Symbol() && ResourcePatchSet::Find(name); }

// Whether the graph dialog system runs; also true before the preference callbacks have fired
// when the preferences enable it.
bool LocGraphDialogSystem() {
    if (GetEnginePreferenceValues().mDialogSystemVersion == 2)
        return true;
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    const bool* enabled = prefs != nullptr ? prefs->GetKeyValue<bool>(kLocEnableDialogSystem20, true) : nullptr;
    return enabled != nullptr && *enabled;
}

// The language byte of `selection` from `name`: its index, kept only in 1..255.
void LocSetLanguageByte(LocalizeInfo& selection, const Symbol& name) { selection.SetLanguageFromName(name); }

// The services the shell's language codes ask localization for.
bool LocLookupForCodes(const Symbol& name, int32_t* pOutNumber) {
    uint32_t index = 0;
    if (!Localization::GetLanguageIndex(name, index))
        return false;
    *pOutNumber = static_cast<int32_t>(index);
    return true;
}

Symbol LocGameLanguageForCodes() {
    const String language = Localization::GetGameLanguage();
    return language.empty() ? Symbol() : Symbol(language.c_str());
}

// The untyped pointer must be a LocalizationRegistry. No language is set in the info, so what is
// added are patch-set flags only, and those lie from bit 8 upwards.
int32_t LocPatchSetFlagsForCodes(const void* registry) {
    if (registry == nullptr)
        return 0;
    LocalizeInfo info;
    info.AddPatchSetFlags(*static_cast<const LocalizationRegistry*>(registry));
    return static_cast<int32_t>(info.GetFlags());
}

void LocOnGameLanguageChanged(const void* value, MetaClassDescription* type) {
    // The value comes untyped; it may be read as a String only after its type has been matched,
    // and a key holding another type is ignored.
    if (type == GetTypeDescription<String>())
        Localization::OnGameLanguageKeyChanged(*static_cast<const String*>(value));
}

// The dialog area's own answer to whether the graph dialog system runs, installed by that area
// (it sits above this one). The start-up step asks it: the preferences' copy of the answer is
// only written once something has asked, and nothing has at this step.
Localization::DialogSystemQuery spDialogSystemQuery = nullptr;

void LocInitializeStep() {
    // The register is filled before the hook is placed, because a key change looks its language up
    // there. The hook is placed for the classic dialog system as well.
    if (spDialogSystemQuery != nullptr ? spDialogSystemQuery() : LocGraphDialogSystem())
        Localization::Initialize();
    if (PropertySet* prefs = GameEngine::GetPreferenceSet())
        Localization::AttachToPreferences(*prefs);
}

}  // namespace

// ---- LocalizeInfo --------------------------------------------------------------------------

bool LocalizeInfo::SetFlag(int32_t flag, bool on) {
    if (flag < 0 || flag >= kFlagCount)
        return false;
    // The lowest byte belongs to the language index, so flag 0 becomes bit 8 (0x100) and flag 3
    // becomes bit 11 (0x800).
    const int32_t bit = static_cast<int32_t>(1u << (flag + 8));
    on ? mFlags.Set(bit) : mFlags.Clear(bit);
    return true;
}

bool LocalizeInfo::SetLanguageFromName(const Symbol& name) {
    uint32_t index = 0;
    if (!Localization::GetLanguageIndex(name, index) || index < 1 || index > 255)
        return false;
    // The index is or-ed in, so the language byte has to be 0 beforehand: 2 followed by 4 would
    // read as 6. An index above 255 is refused earlier because it would spill into the flag bits.
    mFlags.mFlags = static_cast<int32_t>(GetFlags() | index);
    return true;
}

// Adds flags and clears none. Sets named like a built-in language are passed over, since a
// language is expressed by the low byte and not by a flag.
void LocalizeInfo::AddPatchSetFlags(const LocalizationRegistry& registry) {
    Map<Symbol, Ptr<ResourcePatchSet>> sets;
    ResourcePatchSet::GetAll(&sets);
    for (const auto& [name, set] : sets) {
        int32_t flag = -1;
        if (set && set->IsEnabled() && !Localization::IsBuiltInLanguageName(name) &&
            registry.FindFlagIndex(name, flag))
            SetFlag(flag, true);
    }
}

int32_t LocalizeInfo::MatchScore(const LocalizeInfo& entry, const LocalizeInfo& wanted) {
    return LanguageCode::MatchScore(entry.mFlags.mFlags, wanted.mFlags.mFlags);
}

// ---- Localization::Language ----------------------------------------------------------------

void Language::Register() const {
    LocRegistryState& state = LocState();
    const Symbol key(mName.c_str());
    // Registering a name again overwrites the values in the same entry, so pointers to it in
    // mByIndex or from FindLanguage still lead to it.
    Language& entry = state.mByName[key];
    entry.mName = mName;
    entry.mDisplayText = mDisplayText;
    entry.mFlags = mFlags;
    entry.mIndex = mIndex;
    // Under version 2 or lower a record without an index borrows the legacy one, e.g. "french"
    // gets 3; one with its own index keeps it. A record left at 0 stays out of mByIndex.
    int32_t legacy = 0;
    if (entry.mIndex == 0 && state.mVersion < 3 && Localization::GetLegacyLanguageIndex(key, legacy))
        entry.mIndex = static_cast<uint32_t>(legacy);
    if (entry.mIndex != 0)
        state.mByIndex[entry.mIndex] = &entry;
    if (entry.mFlags.Test(kInstalled) && !LocPatchSetExists(key))
        entry.mFlags.Clear(kInstalled);
}

// ---- Localization --------------------------------------------------------------------------

namespace Localization {

void Initialize() {
    Handle<PropertySet> settings = LoadIfPresent<PropertySet>(kLocProjectFile);
    if (PropertySet* set = settings.GetObject())
        InitializeFrom(*set);
}

void InitializeFrom(const PropertySet& projectSettings) {
    auto& settings = const_cast<PropertySet&>(projectSettings);
    if (auto* languages = settings.GetKeyValue<Map<Symbol, Language>>(kLocLanguagesKey, true)) {
        const Map<Symbol, Language> copy = *languages;  // registering never touches the set
        for (const auto& entry : copy)
            entry.second.Register();
    }
    // Stored after the records are registered, so Register has judged them by the earlier version,
    // 0 on a first start.
    if (const auto* version = settings.GetKeyValue<unsigned int>(kLocVersionKey, true))
        LocState().mVersion = static_cast<int32_t>(*version);
}

void Reset() {
    LocRegistryState& state = LocState();
    // The index map goes first, as its pointers lead into mByName. Pointers obtained from
    // FindLanguage end here as well.
    state.mByIndex.clear();
    state.mByName.clear();
    state.mVersion = 0;
    state.mLegacyIndexByName.clear();
    state.mLegacyNameByIndex.clear();
}

int32_t GetVersion() { return LocState().mVersion; }

// Acts on later lookups at once: 3 or more shuts off the legacy table, while indices already
// written into records stay.
void SetVersion(int32_t version) { LocState().mVersion = version; }

String GetDefaultLanguageName() { return String(kLocDefaultLanguage); }

String GetGameLanguage() {
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    const String* language = prefs != nullptr ? prefs->GetKeyValue<String>(kSymGameLanguage, true) : nullptr;
    return language != nullptr ? *language : String();
}

namespace {

// Steps 2 to 6 of SetGameLanguage: the record of `language` (registered when it has a patch
// set), else english's; its lower-case name is stored unless the key holds exactly that.
void LocChooseAndStore(const String& language) {
    Symbol name(language.empty() ? kLocDefaultLanguage : language.c_str());
    // Taken for the requested name before the fallback replaces it, so the registration below
    // happens only for a language whose patch set exists, never for a substituted english.
    const bool hasPatchSet = LocPatchSetExists(name);
    if (!hasPatchSet && name != Symbol(kLocDefaultLanguage))
        name = Symbol(kLocDefaultLanguage);
    Language* record = FindLanguage(name);
    if (record == nullptr && hasPatchSet) {
        Language added;
        added.mName = language;
        added.mDisplayText = language;
        uint32_t index = 0;
        if (GetLanguageIndex(Symbol(language.c_str()), index) && index >= 1 && index <= 255)
            added.mIndex = index;
        added.mFlags.Set(Language::kInstalled);
        added.Register();
        record = FindLanguage(name);
    }
    // English is the last resort and is accepted even when it is not marked installed; if it has
    // no record either, the key is left as it is.
    if (record == nullptr || !record->mFlags.Test(Language::kInstalled))
        record = FindLanguage(Symbol(kLocDefaultLanguage));
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    if (record == nullptr || prefs == nullptr)
        return;
    const String chosen = record->mName.ToLowerCopy();
    // The exact comparison ends the recursion: "French" is replaced by "french", the callback
    // enters again, finds the two equal and stores nothing.
    const String* stored = prefs->GetKeyValue<String>(kSymGameLanguage, false);
    if (stored == nullptr || stored->compare(chosen) != 0)
        prefs->SetKeyValue<String>(kSymGameLanguage, chosen);  // fires the key callback once more
}

}  // namespace

void SetGameLanguage(const String& language) {
    // An unset preference gives an empty symbol, which does not count as a match, so the choice is
    // then made and stored. An empty request counts as english.
    const String current = GetGameLanguage();
    const Symbol currentName = current.empty() ? Symbol() : Symbol(current.c_str());
    const Symbol name(language.empty() ? kLocDefaultLanguage : language.c_str());
    if (name == currentName && name != Symbol())
        return;
    LocChooseAndStore(language);
}

void OnGameLanguageKeyChanged(const String& language) {
    // The key already holds the new value, so the early stop of SetGameLanguage would always
    // hold here: the value is checked and normalised instead; storing the normal form calls
    // back once more and ends because the key then holds exactly that.
    LocChooseAndStore(language);
}

bool GetLegacyLanguageIndex(const Symbol& name, int32_t& index) {
    LocFillLegacyTables();
    const auto& table = LocState().mLegacyIndexByName;
    auto found = table.find(name);
    if (found == table.end())
        return false;
    index = found->second;
    return true;
}

bool GetLanguageIndex(const Symbol& name, uint32_t& index) {
    if (name == Symbol())
        return false;
    // A record's own index wins over the table: a registered "german" with index 40 gives 40;
    // without a record it gives 2 up to version 2 and fails from version 3.
    if (const Language* record = FindLanguage(name); record != nullptr && record->mIndex != 0) {
        index = record->mIndex;
        return true;
    }
    if (!LocUsesLegacyRules())
        return false;
    int32_t legacy = 0;
    if (!GetLegacyLanguageIndex(name, legacy))
        return false;
    index = static_cast<uint32_t>(legacy);
    return true;
}

bool IsBuiltInLanguageName(const Symbol& name) {
    if (name == Symbol() || name == Symbol(kLocNotBuiltIn))
        return false;
    int32_t index = 0;
    return GetLegacyLanguageIndex(name, index);
}

// The reverse of GetLanguageIndex, with records again asked first: under version 2 an unregistered
// 5 gives "japanese", while 0 and an unregistered 18 give false and leave the name unchanged.
bool GetLanguageNameFromIndex(uint32_t index, Symbol& name) {
    const auto& byIndex = LocState().mByIndex;
    if (auto found = byIndex.find(index); found != byIndex.end() && !found->second->mName.empty()) {
        name = Symbol(found->second->mName.c_str());
        return true;
    }
    if (!LocUsesLegacyRules() || index == 0)
        return false;
    LocFillLegacyTables();
    const auto& legacy = LocState().mLegacyNameByIndex;
    auto found = legacy.find(index);
    if (found == legacy.end())
        return false;
    name = found->second;
    return true;
}

// Points into the register, so changes made through it show in later lookups; it lasts until
// Reset.
Language* FindLanguage(const Symbol& name) {
    auto& byName = LocState().mByName;
    auto found = byName.find(name);
    return found != byName.end() ? &found->second : nullptr;
}

namespace {

void LocAddBuiltInPatchSets(Set<Symbol>& names) {
    Set<Symbol> sets;
    ResourcePatchSet::GetAllNames(&sets);
    for (const Symbol& set : sets)
        if (IsBuiltInLanguageName(set))
            names.insert(set);
}

}  // namespace

// The patch set is looked up again since it may have gone after Register checked it. Names are
// added to what the caller's set already holds.
void GetInstalledLanguages(Set<Symbol>& names) {
    for (const auto& [key, language] : LocState().mByName)
        if (language.mFlags.Test(Language::kInstalled) && LocPatchSetExists(key))
            names.insert(key);
    if (LocUsesLegacyRules())
        LocAddBuiltInPatchSets(names);
}

void GetAllLanguages(Set<Symbol>& names) {
    for (const auto& entry : LocState().mByName)
        names.insert(entry.first);
    if (LocUsesLegacyRules())
        LocAddBuiltInPatchSets(names);
}

bool IsGameLanguageRightToLeft() {
    const String current = GetGameLanguage();
    if (current.empty())
        return false;
    const Symbol name(current.c_str());
    // The flag is not read from the record found by name but from the one holding the index. With
    // no index the search runs with 0, which Register never enters, so the answer is false.
    uint32_t index = 0;
    if (const Language* record = FindLanguage(name); record != nullptr && record->mIndex != 0) {
        index = record->mIndex;
    } else if (LocUsesLegacyRules()) {
        int32_t legacy = 0;
        if (GetLegacyLanguageIndex(name, legacy))
            index = static_cast<uint32_t>(legacy);
    }
    const auto& byIndex = LocState().mByIndex;
    auto found = byIndex.find(index);
    return found != byIndex.end() && found->second->mFlags.Test(Language::kRightToLeft);
}

void GetLanguageSelection(LocalizeInfo& selection, const LocalizationRegistry* registry) {
    // Cleared first because SetLanguageFromName only ors its index in. A name without an index
    // leaves the language byte 0.
    selection = LocalizeInfo();
    if (!LocGraphDialogSystem()) {
        // The classic dialog system names its language by its database file.
        const String database = GetGameLanguageDatabaseName();
        LocSetLanguageByte(selection, database.empty() ? Symbol() : Symbol(database.c_str()));
        return;
    }
    if (registry == nullptr)
        registry = LocalizationRegistry::LoadMasterRegistry();
    const String language = GetGameLanguage();
    LocSetLanguageByte(selection, language.empty() ? Symbol() : Symbol(language.c_str()));
    if (registry != nullptr)
        selection.AddPatchSetFlags(*registry);
}

// Fills the caller's map, not the register; an entry of that name starts over from defaults. Going
// through LocalizeInfo limits the index to 1..255.
void AddLanguageToMap(Map<Symbol, Language>& languages, const String& name, const String& displayText) {
    const Symbol key(name.c_str());
    Language& entry = languages[key];
    entry = Language();
    entry.mName = name;
    entry.mDisplayText = displayText;
    LocalizeInfo info;
    if (info.SetLanguageFromName(key))
        entry.mIndex = info.GetLanguage();
    if (LocPatchSetExists(key))
        entry.mFlags.Set(Language::kInstalled);
}

void WriteDefaultLanguageSettings(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    defaults.SetKeyValue<String>(Symbol("Game Language Database"), String("English.langdb"));
    defaults.SetKeyValue<String>(Symbol("System Language"), String("English"));
    defaults.SetKeyValue<String>(Symbol("Game Language"), String("English"));
    SavePropertySetToLocation(location, String("project_language.prop"), &defaults);
}

void AttachToPreferences(PropertySet& preferences) {
    LanguageCode::Services& services = LanguageCode::GetServices();
    services.mpLookupLanguage = &LocLookupForCodes;
    services.mpGetGameLanguage = &LocGameLanguageForCodes;
    services.mpGetResourceSetFlags = &LocPatchSetFlagsForCodes;
    GameEngine::AddPreferenceCallback(preferences, kSymGameLanguage, &LocOnGameLanguageChanged);
}

// Read only by LocInitializeStep, so it has to be set before that step runs; null falls back to
// LocGraphDialogSystem.
void SetDialogSystemQuery(DialogSystemQuery query) { spDialogSystemQuery = query; }

void RegisterEngineSteps() { GameEngine::GetInitializeSteps().Add("Localization::Initialize", &LocInitializeStep); }

}  // namespace Localization
