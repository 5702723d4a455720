/*
 * Holds one process-wide record of the dialog-system version, two flags and an optional reader,
 * and translates between script-facing names and numeric type codes. The version is resolved
 * lazily: the first question takes it from the reader, or from the resource locations when none is
 * installed, caches it and publishes a 2 to the engine preferences. Preference callbacks end in
 * the same setters that other code calls, so both routes change the same record. The name lookups
 * use constant tables and touch none of that state.
 */
#include "dialog/settings/DlgSystemSettings.h"

#include <iterator>

#include "app/prefs/GamePreferences.h"
#include "app/prefs/PrefsSave.h"
#include "core/console/ConsoleBase.h"
#include "core/text/KeySymbols.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/Handle.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/locations/ResourceAddress.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/propertyset/PropertySet.h"

namespace {

struct DlgSettingsState {
    // Any negative value means not resolved yet; zero and above count as a cached answer.
    int32_t mVersion = -1;
    bool mbDebugging = false;
    bool mbScriptNodeBlocking = false;
    DlgSystemInfoReader mpReader = nullptr;
};

// Built on first use, so a caller running during another file's static initialization still finds
// a constructed record.
DlgSettingsState& DlgSettings() {
    static DlgSettingsState sState;
    return sState;
}

const Symbol kDlgSettingsInfoFile("dialog_system_info.prop");
const Symbol kDlgSettingsProjectID("Dialog Project ID");
constexpr const char* kDlgSettingsChannel = "Dlg System";

// The node class names by class id (1-19), as the class registry names them.
constexpr const char* kDlgSettingsNodeNames[] = {
    "Choices", "Conditional", "Chore", "Exchange", "Exit", "Idle", "Jump", "Logic", "Script", "Sequence",
    "Start", "Text", "Wait", "Notes", "Cancel Choices", "Parallel", "Marker", "StoryBoard", "Stats"};

// Child codes are stored beside their names because they have a gap: 104 is followed by 106, so a
// position in the table could not give the code.
struct DlgSettingsChildName {
    int32_t mCode;
    const char* mpName;
};
constexpr DlgSettingsChildName kDlgSettingsChildNames[] = {
    {100, "Choice"}, {101, "Pre-Choice"}, {102, "Post-Choice"}, {103, "Element"},
    {104, "Case"},   {106, "PElement"},   {107, "Cohort"}};

void DlgSettingsSelectChannel() {
    ConsoleBase& console = ConsoleBase::Get();
    console.SetLevel(1);
    console.SetChannel(kDlgSettingsChannel);
}

// The version's own copy in the engine's preference values, which the language selection reads.
void DlgSettingsPublish(int32_t version) {
    // Only 2 is passed on; any other version leaves the preference copy as it was.
    if (version == 2)
        GetEnginePreferenceValues().mDialogSystemVersion = 2;
}

// The version the file in the resource locations names, 1 without one. The handle lives only
// for the read: nothing of the file is kept past it.
int32_t DlgSettingsReadFromResources() {
    // Both the file and the handle cache are needed before a handle can load anything; lacking
    // either, the answer is the classic version.
    if (!ResourceFinder::LocateConcrete(kDlgSettingsInfoFile) || HandleObjectCache::Get() == nullptr)
        return 1;
    Handle<PropertySet> handle;
    handle.SetObject(ResourceAddress(kDlgSettingsInfoFile), GetTypeDescription<PropertySet>());
    const PropertySet* settings = handle.GetObject();
    return settings != nullptr ? DlgSystemVersionFromSettings(*settings) : 1;
}

void DlgSettingsOnDebugging(const void* value, MetaClassDescription* type) {
    // The value arrives untyped, so the cast is valid only after this check; a value of another
    // type is ignored and the setting stays as it was.
    if (type == GetTypeDescription<bool>())
        SetDialogDebuggingMode(*static_cast<const bool*>(value));
}

void DlgSettingsOnEnable20(const void* value, MetaClassDescription* type) {
    if (type == GetTypeDescription<bool>())
        SetDialogSystem20Enabled(*static_cast<const bool*>(value));
}

}  // namespace

int32_t DlgSystemVersionFromSettings(const PropertySet& settings) {
    // The cast is there only to call GetKeyValue on a const set. The result points at the stored
    // value, so it is copied out at once, and null covers a missing key.
    const int32_t* version = const_cast<PropertySet&>(settings).GetKeyValue<int32_t>(kSymDialogSystemVersion, true);
    return version != nullptr ? *version : 1;
}

// Installing a reader does not discard a version already cached; ResetDialogSystemVersion must
// follow for the new reader to be asked.
void SetDialogSystemInfoReader(DlgSystemInfoReader reader) { DlgSettings().mpReader = reader; }

bool IsDialogSystemVersion2() {
    DlgSettingsState& state = DlgSettings();
    if (state.mVersion >= 0)
        return state.mVersion == 2;
    // Set before the read for two reasons: a reader that answers null leaves the classic version
    // standing, and a question asked during the read gets an answer instead of starting a second
    // read.
    state.mVersion = 1;
    if (state.mpReader == nullptr) {
        state.mVersion = DlgSettingsReadFromResources();
    } else if (const PropertySet* settings = state.mpReader()) {
        state.mVersion = DlgSystemVersionFromSettings(*settings);
    }
    DlgSettingsPublish(state.mVersion);
    // Other numbers are cached as they are: a file naming 3 answers false here, yet
    // GetDialogSystemVersion reports 3.
    return state.mVersion == 2;
}

// Also forgets a 2 set by SetDialogSystem20Enabled; the reader and both flags stay.
void ResetDialogSystemVersion() { DlgSettings().mVersion = -1; }

// Never triggers the read, unlike IsDialogSystemVersion2.
int32_t GetDialogSystemVersion() { return DlgSettings().mVersion; }

void SetDialogSystem20Enabled(bool enable) {
    DlgSettingsState& state = DlgSettings();
    if (state.mVersion == 2) {
        if (!enable)
            DlgSettingsSelectChannel();
        return;
    }
    if (!enable)
        return;
    // Enabling before the first question fills the cache, so the version file is then not
    // consulted at all.
    state.mVersion = 2;
    DlgSettingsPublish(2);
    ConsoleBase::Get().PrintfAt(1, kDlgSettingsChannel, "Dialog system version 2 enabled\n");
}

void SetDialogDebuggingMode(bool enabled) { DlgSettings().mbDebugging = enabled; }
bool GetDialogDebuggingMode() { return DlgSettings().mbDebugging; }

void SetScriptNodeBlockingDefault(bool blocking) { DlgSettings().mbScriptNodeBlocking = blocking; }
bool GetScriptNodeBlockingDefault() { return DlgSettings().mbScriptNodeBlocking; }

void DlgAttachSettingsToPreferences(PropertySet& preferences) {
    GameEngine::AddPreferenceCallback(preferences, kSymDialogDebuggingMode, &DlgSettingsOnDebugging);
    DlgNodeChoices::AttachToPreferences(preferences);
    GameEngine::AddPreferenceCallback(preferences, kSymEnableDialogSystem20, &DlgSettingsOnEnable20);
}

void WriteDefaultDialogProjectSettings(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    defaults.SetKeyValue<bool>(kSymDialogDebuggingMode, false);
    defaults.SetKeyValue<Handle<PropertySet>>(kSymChoicePresentationProperties, Handle<PropertySet>());
    // Loading this default back cannot turn the graph system off, since a false leaves the version
    // unchanged.
    defaults.SetKeyValue<bool>(kSymEnableDialogSystem20, false);
    defaults.SetKeyValue<int32_t>(kDlgSettingsProjectID, 0);
    SavePropertySetToLocation(location, String("project_dlg.prop"), &defaults);
}

int32_t DlgNodeTypeFromName(const Symbol& name) {
    for (size_t i = 0; i < std::size(kDlgSettingsNodeNames); ++i)
        if (name == Symbol(kDlgSettingsNodeNames[i]))
            return static_cast<int32_t>(i + 1);
    if (name == kSymAll)
        return kDlgNodeTypeAll;
    if (name == kSymChoicesChild)
        return kDlgNodeTypeChoicesChild;
    if (name == kSymConditionalChild)
        return kDlgNodeTypeConditionalChild;
    return kDlgNodeTypeNone;
}

const char* DlgNodeTypeText(int32_t type) {
    // The range check guards the index: 19 reads entry 18, "Stats", while 0 and 20 fall through to
    // the switch and end as null.
    if (type >= 1 && type <= static_cast<int32_t>(std::size(kDlgSettingsNodeNames)))
        return kDlgSettingsNodeNames[type - 1];
    switch (type) {
    case kDlgNodeTypeAll:
        return "all";
    case kDlgNodeTypeChoicesChild:
        return "choices child";
    case kDlgNodeTypeConditionalChild:
        return "conditional child";
    default:
        return nullptr;
    }
}

Symbol DlgNodeTypeName(int32_t type) {
    const char* text = DlgNodeTypeText(type);
    // Null is turned into the empty Symbol here, so no Symbol is built from a null text.
    return text != nullptr ? Symbol(text) : Symbol();
}

int32_t DlgChildTypeFromName(const Symbol& name) {
    for (const DlgSettingsChildName& entry : kDlgSettingsChildNames)
        if (name == Symbol(entry.mpName))
            return entry.mCode;
    return kDlgChildTypeNone;
}

const char* DlgChildTypeText(int32_t type) {
    for (const DlgSettingsChildName& entry : kDlgSettingsChildNames)
        if (entry.mCode == type)
            return entry.mpName;
    // Reached for 105 and for kDlgChildTypeNone, neither of which is in the table.
    return nullptr;
}

Symbol DlgChildTypeName(int32_t type) {
    const char* text = DlgChildTypeText(type);
    return text != nullptr ? Symbol(text) : Symbol();
}
