#include "app/prefs/GamePreferences.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "app/state/GameEngineState.h"
#include "app/services/KVPlatform.h"
#include "app/window/DisplaySettings.h"
#include "app/window/GameWindow_PC.h"
#include "app/window/PlatformLayer.h"
#include "core/console/ConsoleBase.h"
#include "core/callbacks/FunctionBase.h"
#include "core/text/KeySymbols.h"
#include "core/text/SymbolTable.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/bundle/ResourceBundle.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/locations/ResourceAddress.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/StandardLocations.h"

namespace {

const Symbol kPrefsFile("prefs.prop");
constexpr const char kDamagedPrefsFile[] = "prefs.prop.damaged";
const Symbol kProjectFile("project.prop");
const Symbol kToolFile("tool.prop");
const Symbol kGameWindowFile("project_gamewindow.prop");
const Symbol kGeneralFile("project_general.prop");
constexpr const char kWindowSizeText[] = "Window Size";
constexpr const char kFullscreenSizeText[] = "Fullscreen Size";
const Symbol kWindowSize(kWindowSizeText);
const Symbol kFullscreenSize(kFullscreenSizeText);

char sGameName[512] = {};
char sProjectName[256] = {};

// The folder name of the project's user and temporary folders: its name, else "default".
String ProjectFolderName() {
    String name("default");
    GameEngine::ReadProjectName(&name);
    return name;
}

// The value of `key` (parents searched) into *pOut when it has the type T; another type
// counts as absent.
template <class T>
void ReadKey(PropertySet& preferences, const Symbol& key, T* pOut) {
    if (const T* value = preferences.GetKeyValue<T>(key, true))
        *pOut = *value;
}

// ---- The callback table: each keeps one engine-wide value ------------------------------------

// A key callback of the preferences that runs one handler; bound to the engine-wide values.
class PreferenceCallbackFunction final : public FunctionBase {
public:
    explicit PreferenceCallbackFunction(GameEngine::PreferenceHandler handler) : mHandler(handler) {}
    bool Equals(const FunctionBase& other) const override {
        const auto* same = dynamic_cast<const PreferenceCallbackFunction*>(&other);
        return same != nullptr && same->mHandler == mHandler;
    }
    void* GetBoundObject() const override { return &GetEnginePreferenceValues(); }
    void Call(void* argument, MetaClassDescription* type) override {
        if (argument != nullptr)
            mHandler(argument, type);
    }

private:
    GameEngine::PreferenceHandler mHandler;
};

// Stores a value of the member's type into the member.
template <auto Member>
void KeepValue(const void* value, MetaClassDescription* type) {
    using T = std::remove_reference_t<decltype(GetEnginePreferenceValues().*Member)>;
    if (type == GetTypeDescription<T>())
        GetEnginePreferenceValues().*Member = *static_cast<const T*>(value);
}

void OnEnableDialogSystem20(const void* value, MetaClassDescription* type) {
    if (type == GetTypeDescription<bool>() && *static_cast<const bool*>(value))
        GetEnginePreferenceValues().mDialogSystemVersion = 2;
}

using Values = EnginePreferenceValues;

constexpr struct {
    const Symbol* mpKey;
    GameEngine::PreferenceHandler mCallback;
} kCallbackTable[] = {
    {&kSymVolumeMaster, &KeepValue<&Values::mVolumeMaster>},
    {&kSymVolumeVoice, &KeepValue<&Values::mVolumeVoice>},
    {&kSymVolumeSound, &KeepValue<&Values::mVolumeSound>},
    {&kSymVolumeMusic, &KeepValue<&Values::mVolumeMusic>},
    {&kSymVolumeAmbient, &KeepValue<&Values::mVolumeAmbient>},
    {&kSymMuteVoices, &KeepValue<&Values::mbMuteVoices>},
    {&kSymAudioMixMaster, &KeepValue<&Values::mAudioMixMaster>},
    {&kSymAudioMixVoice, &KeepValue<&Values::mAudioMixVoice>},
    {&kSymAudioMixSound, &KeepValue<&Values::mAudioMixSound>},
    {&kSymAudioMixMusic, &KeepValue<&Values::mAudioMixMusic>},
    {&kSymAudioMixAmbient, &KeepValue<&Values::mAudioMixAmbient>},
    {&kSymMirrorNonSkeletalAnimations,
     &KeepValue<&Values::mbMirrorNonSkeletalAnimations>},
    {&kSymUseSimplifiedLocationInfoBlending,
     &KeepValue<&Values::mbUseSimplifiedLocationInfoBlending>},
    {&kSymGameLanguageDatabase, &KeepValue<&Values::mGameLanguageDatabase>},
    {&kSymGameLanguage, &KeepValue<&Values::mGameLanguage>},
    {&kSymEnableDialogSystem20, &OnEnableDialogSystem20},
    {&kSymChoreAgentGroupFilterIncludesNonskeleton,
     &KeepValue<&Values::mbChoreAgentGroupFilterIncludesNonskeleton>},
    {&kSymUseAgentMetatables, &KeepValue<&Values::mbUseAgentMetatables>},
};

// The window keys drive the display: the game window is told first, then the display
// settings take the value (which the renderer configures its buffers from).
void OnWindowedPreference(const void* value, MetaClassDescription* type) {
    KeepValue<&Values::mbWindowed>(value, type);
    if (type != GetTypeDescription<bool>())
        return;
    const bool windowed = *static_cast<const bool*>(value);
    if (GameWindow_PC* window = GameWindow_PC::GetPC())
        window->OnWindowedPreferenceChanged(windowed);
    else
        DisplaySettings::SetWindowed(windowed);
}

// Whether the preferences hold `key` themselves. The display settings write a size they take
// into the preferences: a default the project's sets give stays a default, never becoming the
// player's own key (the renderer takes those defaults itself).
bool IsOwnPreference(const Symbol& key) {
    PropertySet* preferences = GameEngine::GetPreferenceSet();
    return preferences != nullptr && preferences->GetKeyValue<Vector2>(key, false) != nullptr;
}

void OnWindowSizePreference(const void* value, MetaClassDescription* type) {
    KeepValue<&Values::mWindowSize>(value, type);
    if (type != GetTypeDescription<Vector2>() || !IsOwnPreference(kWindowSize))
        return;
    const Vector2& size = *static_cast<const Vector2*>(value);
    if (GameWindow_PC* window = GameWindow_PC::GetPC())
        window->OnWindowSizePreferenceChanged(size);
    else
        DisplaySettings::SetWindowSize(size);
}

void OnFullscreenSizePreference(const void* value, MetaClassDescription* type) {
    KeepValue<&Values::mFullscreenSize>(value, type);
    if (type == GetTypeDescription<Vector2>() && IsOwnPreference(kFullscreenSize))
        DisplaySettings::SetFullscreenSize(*static_cast<const Vector2*>(value));
}

// The window keys, registered after the table once the preferences are loaded.
constexpr struct {
    const Symbol* mpKey;
    GameEngine::PreferenceHandler mCallback;
} kWindowCallbacks[] = {
    {&kSymWindowed, &OnWindowedPreference},
    {&kWindowSize, &OnWindowSizePreference},
    {&kFullscreenSize, &OnFullscreenSizePreference},
};

// The set of resource `name`, loaded; an empty handle when it does not load. Only names that
// the cache holds or the resource search finds are asked for.
Handle<PropertySet> OpenPropertySet(const Symbol& name) {
    HandleObjectCache* cache = HandleObjectCache::Get();
    if ((cache == nullptr || !cache->Exists(ResourceAddress(name))) && !ResourceFinder::LocateConcrete(name))
        return Handle<PropertySet>();
    Handle<PropertySet> handle;
    handle.SetObject(ResourceAddress(name), GetTypeDescription<PropertySet>());
    return handle.GetObject() != nullptr ? handle : Handle<PropertySet>();
}

// Marks the cached record of `name`, when the cache holds one, as never purged.
void MakeNonPurgable(const Symbol& name) {
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (cache == nullptr || !cache->Exists(ResourceAddress(name)))
        return;
    HandleBase handle = cache->FindHandle(ResourceAddress(name));
    if (HandleObjectInfo* info = handle.GetHandleObjectInfo())
        info->SetNonPurgable(true);
}

}  // namespace

EnginePreferenceValues& GetEnginePreferenceValues() {
    static EnginePreferenceValues sValues;
    return sValues;
}

namespace GameEngine {

// ---- Property files ---------------------------------------------------------------------------

bool ReadPropertySetFile(ResourceConcreteLocation& location, const Symbol& name, PropertySet* set) {
    // The reader's lines name the file as the location knows it.
    const String nameText = ResourceConcreteLocation::NameText(&location, name);
    if (nameText != name.AsString())
        SymbolTable::RegisterName(nameText.c_str());
    Ptr<DataStream> stream = location.OpenStream(name, ResourceConcreteLocation::eStreamMode_Read, 0);
    if (!stream || set == nullptr)
        return false;
    MetaStream meta;
    if (!meta.OpenOnStream(stream, eMetaStream_Read, MetaStreamOpenParams()))
        return false;
    const bool read = Meta_SerializeFull(&meta, set, GetTypeDescription<PropertySet>()) == eMetaOp_Succeed;
    meta.Close();
    return read;
}

bool WritePropertySetFile(ResourceConcreteLocation& location, const String& name, PropertySet& set) {
    SymbolTable::RegisterName(name.c_str());  // the writer's lines name the file
    Ptr<DataStream> stream = location.Create(name, ResourceConcreteLocation::eStreamMode_Write);
    if (!stream)
        return false;
    MetaStream meta;
    if (!meta.OpenOnStream(stream, eMetaStream_Write, MetaStreamOpenParams()))
        return false;
    const bool written = Meta_SerializeFull(&meta, &set, GetTypeDescription<PropertySet>()) == eMetaOp_Succeed;
    return meta.Close() != 0 && written;
}

// ---- Preference callbacks --------------------------------------------------------------------

void AddPreferenceCallback(PropertySet& preferences, const Symbol& key, PreferenceHandler handler) {
    if (handler != nullptr)
        preferences.AddKeyCallback(key, new PreferenceCallbackFunction(handler));
}

void FireAllPreferenceCallbacks(PropertySet& preferences) {
    preferences.FireAllKeyCallbacks(&GetEnginePreferenceValues());
}

void RemovePreferenceCallbacks(PropertySet& preferences) {
    preferences.RemoveCallbackFromKeys(&GetEnginePreferenceValues(), Symbol());
}

// ---- Start-up steps -------------------------------------------------------------------------

bool ReadProjectName(String* pOut) {
    if (KVPlatform::Get() == nullptr)
        return false;
    if (PropertySet* preferences = GetPreferenceSet()) {
        if (const String* name = preferences->GetKeyValue<String>(kSymProjectName, true)) {
            *pOut = *name;
            return true;
        }
    }
    Handle<PropertySet> general = OpenPropertySet(kGeneralFile);
    PropertySet* set = general.GetObject();
    const String* name = set != nullptr ? set->GetKeyValue<String>(kSymProjectName, true) : nullptr;
    if (name == nullptr)
        return false;
    *pOut = *name;
    return true;
}

const char* GetProjectName() {
    if (sProjectName[0] == '\0') {
        String name;
        if (ReadProjectName(&name))
            std::snprintf(sProjectName, sizeof(sProjectName), "%s", name.c_str());
    }
    return sProjectName;
}

void ForgetProjectName() {
    sProjectName[0] = '\0';
}

bool CreateUserLocation() {
    KVPlatform* platform = KVPlatform::Get();
    if (platform == nullptr)
        return true;
    Ptr<ResourceConcreteLocation> location;
    platform->CreateUserLocation(location, SymbolTable::Named("<User>/"), ProjectFolderName());
    if (location)
        RegisterUserLocation(location);
    return true;
}

bool CreateTempLocations() {
    KVPlatform* platform = KVPlatform::Get();
    if (platform == nullptr)
        return true;
    const String project = ProjectFolderName();
    Ptr<ResourceConcreteLocation> location;
    platform->CreateTempLocation(location, SymbolTable::Named("<Temp>/"), project);
    if (location)
        RegisterTempLocation(location);
    Ptr<ResourceConcreteLocation> diskCache;
    platform->CreateDiskCacheLocation(diskCache, SymbolTable::Named("<DiskCache>/"), project);
    return true;
}

namespace {

// Temporary files of saves that a stopped process never finished (the preferences' and the
// save games'); the stored files are whole.
void DeleteUnfinishedSaves(ResourceConcreteLocation& user) {
    Set<Symbol> leftovers;
    const String mask("prefs.prop.saving-*");
    user.GetResourceNames(&leftovers, &mask);
    for (const Symbol& name : leftovers)
        user.DeleteResource(name);
    ResourceBundle::RemoveUnfinishedSaves(user);
}

// Moves a preferences file that cannot be read aside ("prefs.prop.damaged", replacing an older
// one): the saves that follow write a new file, and they must never write over the player's
// only copy. False when it cannot be moved; it is then left as it is.
bool KeepDamagedPrefs(ResourceConcreteLocation& holder) {
    if (!holder.RenameResource(kPrefsFile, String(kDamagedPrefsFile))) {
        ConsolePrintf("Playhost: the preferences file 'prefs.prop' could not be read, nor kept as '%s'; it is left "
                      "as it is\n", kDamagedPrefsFile);
        return false;
    }
    ConsolePrintf("Playhost: the preferences file 'prefs.prop' could not be read; it is kept as '%s' and a new one "
                  "is started\n", kDamagedPrefsFile);
    return true;
}

}  // namespace

bool LoadUserPrefs() {
    // The preferences' own keys that are not among the engine's keys, named in the reader's lines.
    SymbolTable::RegisterName(kWindowSizeText);
    SymbolTable::RegisterName(kFullscreenSizeText);
    Ptr<ResourceConcreteLocation> user = ResourceConcreteLocation::Find(Symbol("<User>/"));
    if (!user)
        return false;
    DeleteUnfinishedSaves(*user);
    Ptr<ResourceLogicalLocation> logical = ResourceLogicalLocation::Find(Symbol("<User>"));
    Ptr<ResourceConcreteLocation> holder = logical ? logical->LocateConcrete(kPrefsFile) : nullptr;
    if (!holder && user->HasResource(kPrefsFile))
        holder = user;
    if (holder) {
        PropertySet stored;
        PropertySet* preferences = GetPreferenceSet();
        if (ReadPropertySetFile(*holder, kPrefsFile, &stored)) {
            if (preferences != nullptr)
                preferences->ImportFrom(stored, false, false, Handle<PropertySet>(), true);
            return true;
        }
        if (!KeepDamagedPrefs(*holder))
            return true;
    }
    // A first start (or a damaged file moved aside): an empty file, so that later saves find it.
    PropertySet empty;
    if (!WritePropertySetFile(*user, String("prefs.prop"), empty))
        ConsolePrintf("Playhost: the preferences file 'prefs.prop' could not be created\n");
    return true;
}

void MergeProjectProps(PropertySet& preferences, const Handle<PropertySet>& project, const Set<Symbol>& partNames,
                       Handle<PropertySet> (*openSet)(const Symbol& name)) {
    PropertySet* projectSet = project.GetObject();
    if (projectSet == nullptr)
        return;
    // Ascending Symbol order: the part with the smallest name value is searched first.
    for (const Symbol& name : partNames) {
        Handle<PropertySet> part = openSet(name);
        if (part.GetObject() != nullptr && !projectSet->HasParent(part, true))
            projectSet->AddParent(part, false, true, false, false);
    }
    // The project's own keys win over the user's; the emptied set keeps its parents.
    preferences.ImportFrom(*projectSet, false, false, Handle<PropertySet>(), true);
    projectSet->ClearKeys(true);
    preferences.AddParent(project, false, true, false, false);
}

void LoadProjectProps() {
    Ptr<ResourceLogicalLocation> projectLocation = ResourceLogicalLocation::Find(Symbol("<Project>"));
    if (projectLocation && !projectLocation->LocateConcrete(kProjectFile)) {
        Ptr<ResourceConcreteLocation> properties = ResourceConcreteLocation::Find(Symbol("<Project>/Properties/"));
        if (properties && !properties->HasResource(kProjectFile)) {
            PropertySet empty;
            WritePropertySetFile(*properties, String("project.prop"), empty);
        }
    }
    Handle<PropertySet> project = OpenPropertySet(kProjectFile);
    PropertySet* preferences = GetPreferenceSet();
    if (project.GetObject() == nullptr || preferences == nullptr)
        return;
    Set<Symbol> parts;
    // A game without a project folder carries its project's settings in its game data.
    Ptr<ResourceLogicalLocation> partsLocation =
        projectLocation ? projectLocation : ResourceLogicalLocation::Find(Symbol("<>"));
    if (partsLocation) {
        const String mask("project_*.prop");
        partsLocation->GetResourceNames(&parts, &mask);
    }
    MergeProjectProps(*preferences, project, parts, &OpenPropertySet);
}

void WriteStartupPreferenceKeys(PropertySet& preferences, PropertySet* gameWindow, PropertySet* general) {
    if (gameWindow != nullptr) {
        int32_t width = 0;
        int32_t height = 0;
        PlatformLayer::Get().GetPrimaryDisplaySize(&width, &height);
        const Vector2 screen{static_cast<float>(width), static_cast<float>(height)};
        gameWindow->SetKeyValue<Vector2>(kFullscreenSize, screen);
        gameWindow->SetKeyValue<Vector2>(kWindowSize, Vector2(screen.x * 0.5f, screen.y * 0.5f));
        gameWindow->SetKeyValue<bool>(kSymWindowed, false);
    }
    if (general != nullptr)
        general->SetKeyValue<bool>(kSymEnableSubtitles, false);

    int32_t launches = 0;
    ReadKey(preferences, kSymUsageLaunchCount, &launches);
    preferences.SetKeyValue<int32_t>(kSymUsageLaunchCount, launches + 1);
    KVPlatform* platform = KVPlatform::Get();
    if (platform == nullptr)
        return;
    String text;
    platform->GetOSInfo(text);
    preferences.SetKeyValue<String>(kSymUsageOS, text);
    text = String();
    platform->GetCPUInfo(text);
    preferences.SetKeyValue<String>(kSymUsageCPU, text);
    text = String();
    platform->GetGPUInfo(text);
    preferences.SetKeyValue<String>(kSymUsageGPU, text);
    PlatformDeviceInfo device;
    platform->GetDeviceInfo(device);
    preferences.SetKeyValue<String>(kSymUsageDeviceType, device.mDeviceType);
    preferences.SetKeyValue<String>(kSymUsageDeviceModel, device.mDeviceModel);
    preferences.SetKeyValue<String>(kSymUsageDeviceName, device.mDeviceName);
}

void SetUpGamePreferences() {
    PropertySet* preferences = GetPreferenceSet();
    if (preferences == nullptr)
        return;
    for (const auto& entry : kCallbackTable)
        AddPreferenceCallback(*preferences, *entry.mpKey, entry.mCallback);
    if (preferences->GetKeyValue<String>(kSymGameLanguageDatabase, true) != nullptr)
        preferences->CallKeyCallbacks(kSymGameLanguageDatabase, nullptr);
    if (KVPlatform* platform = KVPlatform::Get()) {
        platform->RefreshLanguage();
        preferences->SetKeyValue<String>(kSymSystemLanguage, platform->GetSystemLanguage());
    }
    MakeNonPurgable(kToolFile);
    MakeNonPurgable(kProjectFile);

    Handle<PropertySet> gameWindow = OpenPropertySet(kGameWindowFile);
    Handle<PropertySet> general = OpenPropertySet(kGeneralFile);
    WriteStartupPreferenceKeys(*preferences, gameWindow.GetObject(), general.GetObject());

    for (const auto& entry : kWindowCallbacks)
        AddPreferenceCallback(*preferences, *entry.mpKey, entry.mCallback);
    // Full screen now unless the preferences ask for a window (the frame driver applies the
    // saved mode to the game window again on its third frame).
    const bool* windowed = preferences->GetKeyValue<bool>(kSymWindowed, true);
    if (windowed == nullptr || !*windowed) {
        GetEnginePreferenceValues().mbWindowed = false;
        DisplaySettings::SetWindowed(false);
    }
    // Every callback of the preferences once (the table's, the window keys' and the other
    // areas' registered so far).
    preferences->FireKeyCallbacks();
}

float GetTimedTextMinSeconds() {
    float value = 1.0f;
    if (PropertySet* preferences = GetPreferenceSet())
        ReadKey(*preferences, kSymTimedTextMinSeconds, &value);
    return value;
}

float GetTimedTextSecondsPerLetter() {
    float value = 0.075f;
    if (PropertySet* preferences = GetPreferenceSet())
        ReadKey(*preferences, kSymTimedTextSecondsPerLetter, &value);
    return value;
}

bool GetChoreAgentGroupFilterIncludesNonskeleton() {
    return GetEnginePreferenceValues().mbChoreAgentGroupFilterIncludesNonskeleton;
}

void SetGameName(const char* name) {
    size_t length = name != nullptr ? std::strlen(name) : 0;
    if (length >= sizeof(sGameName)) {
        // Cut to fit, never inside a character.
        length = sizeof(sGameName) - 1;
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length;
    }
    if (length > 0)
        std::memcpy(sGameName, name, length);
    sGameName[length] = '\0';
}

const char* GetGameName() {
    return sGameName;
}

}  // namespace GameEngine
