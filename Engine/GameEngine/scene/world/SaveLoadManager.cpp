#include "scene/world/SaveLoadManager.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/prefs/PrefsSave.h"
#include "engine/steps/EngineStepTable.h"
#include "engine/GameEngine.h"
#include "core/console/ConsoleBase.h"
#include "core/eventlog/EventLog.h"
#include "core/time/FrameTimer.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/ResourcePatchSet.h"
#include "scene/world/Agent.h"
#include "scene/world/LocationInfo.h"
#include "scene/world/Mover.h"
#include "scene/world/SaveLoadFunctions.h"
#include "scene/world/Scene.h"
#include "script/runtime/ScriptLibraryOrder.h"
#include "script/runtime/PlaybackController.h"
#include "script/rules/Rules.h"
#include "script/runtime/ScriptManager.h"
#include "core/text/SymbolTable.h"

namespace {

constexpr const char kVisibleKey[] = "Runtime: Visible";
constexpr const char kStartVisibilityKey[] = "Scene: Start Visibility";
constexpr const char kLocationInfoKey[] = "Scene: Location Info";
constexpr const char kWritebackCache[] = "Writeback Cache";
constexpr const char kEventSource[] = "Engine/GameEngine/SaveLoadManager";
constexpr int32_t kEventLevel = 10;

// Game time, not a real-time clock: what the event log compares across sessions.
float GameTime() {
    return FrameTimer::Get().GetGameTime();
}

// An event of the save path: the game time in whole seconds, then `name` = `value`.
void LogTimedEvent(const char* name, const Symbol& value) {
    EventLog_BeginEvent(kEventSource, __LINE__);
    EventLog_AddIntData(Symbol("Time"), static_cast<int64_t>(GameTime()), kEventLevel, eDataAdd);
    EventLog_AddSymbolData(Symbol(name), value, kEventLevel, eDataAppend);
    EventLog_EndEvent();
}

// The saved placements not yet given to their agents, in the save's order. One given out is
// only marked until the given ones outnumber the others (the list is then closed up), so giving
// each of many placements costs no shift of the rest. An index by agent name finds the
// placements an agent listed since the last pass may take.
struct PendingPlacements {
    DCArray<SaveGame::AgentInfo> mInfos;
    std::vector<uint8_t> mGiven;  // 1 for a placement given out and not yet closed up
    int32_t mGivenCount = 0;
    std::unordered_multimap<uint64_t, int32_t> mByAgentName;
    // Every placement is tried at the next pass: after a load, or once agents or scenes were
    // renamed (GetRenameCount moved); otherwise only those named after agents listed since.
    bool mbTryAll = true;
    uint64_t mSeenListSerial = 0;
    uint64_t mSeenRenameCount = 0;

    int32_t GetWaiting() const { return mInfos.GetSize() - mGivenCount; }

    void Reset(const DCArray<SaveGame::AgentInfo>& infos) {
        mInfos = infos;
        mGiven.assign(size_t(mInfos.GetSize()), 0);
        mGivenCount = 0;
        IndexNames();
        mbTryAll = true;
    }
    void IndexNames() {
        mByAgentName.clear();
        mByAgentName.reserve(size_t(mInfos.GetSize()));
        for (int32_t i = 0; i < mInfos.GetSize(); ++i)
            if (mGiven[size_t(i)] == 0)
                mByAgentName.emplace(mInfos[i].mAgentName.GetCRC(), i);
    }
    void Give(int32_t index) {
        mGiven[size_t(index)] = 1;
        ++mGivenCount;
        auto [first, last] = mByAgentName.equal_range(mInfos[index].mAgentName.GetCRC());
        for (; first != last; ++first) {
            if (first->second == index) {
                mByAgentName.erase(first);
                break;
            }
        }
    }
    // Drops the placements given out, keeping the order of the others.
    void CloseUp() {
        if (mGivenCount == 0)
            return;
        int32_t kept = 0;
        for (int32_t i = 0; i < mInfos.GetSize(); ++i) {
            if (mGiven[size_t(i)] != 0)
                continue;
            if (kept != i)
                mInfos[kept] = mInfos[i];
            ++kept;
        }
        mInfos.Truncate(kept);
        mGiven.assign(size_t(kept), 0);
        mGivenCount = 0;
        IndexNames();
    }
};

struct ManagerData {
    String mNewGameLuaFile;
    Handle<ResourceBundle> mhLoadBundle;
    PendingPlacements mPendingAgentInfo;
    DCArray<Symbol> mNewGamePatchSets;
    bool mbLoadPending = false;
};

std::unique_ptr<ManagerData> gpManager;
SaveLoadManager::Hooks gHooks;
int32_t sSaveBusyCount = 0;
HandleLock<ResourceBundle> shLastLoadedBundle;
HandleLock<ResourceBundle> shLastSavedBundle;
String sSaveFinishedText;  // a Lua line, run when the save-busy count returns to 0
// The save bundles the manager made; the cache does not delete in-memory objects itself.
std::vector<HandleBase> sSaveBundles;

void ReleaseSaveBundles() {
    HandleObjectCache* cache = HandleObjectCache::Get();
    ResourceBundle::SetCopySource(nullptr);
    for (HandleBase& handle : sSaveBundles) {
        HandleObjectInfo* info = handle.GetHandleObjectInfo();
        if (info != nullptr && info->mpObject != nullptr) {
            auto* bundle = static_cast<ResourceBundle*>(info->mpObject);
            info->SetHandleObjectPointer(nullptr);
            delete bundle;
        }
        if (cache != nullptr)
            cache->FlushHandle(handle);
    }
    sSaveBundles.clear();
}

ManagerData& Manager() {
    if (!gpManager)
        gpManager = std::make_unique<ManagerData>();
    return *gpManager;
}

void RunHook(void (*hook)()) {
    if (hook != nullptr)
        hook();
}

// ---- Runtime sets in the handle cache ----

struct RuntimeSetRecords {
    std::vector<HandleBase> mHandles;
};

// A runtime set is held by name: a set read from a file of one location is none, even when its
// file holds the runtime flag.
int32_t CollectRuntimeSet(HandleObjectInfo* info, void* userData) {
    if (info->mpDescription == GetTypeDescription<PropertySet>() && info->IsLoaded() && info->mpObject != nullptr &&
        info->HasFlags(eHandleLocatorAddress)) {
        const auto* set = static_cast<const PropertySet*>(info->mpObject);
        if (set->mPropertyFlags.Test(eRuntime))
            static_cast<RuntimeSetRecords*>(userData)->mHandles.emplace_back(info);
    }
    return HandleObjectInfoTable::eVisit_Continue;
}

std::vector<HandleBase> CollectRuntimeSets() {
    RuntimeSetRecords records;
    if (HandleObjectCache* cache = HandleObjectCache::Get())
        cache->GetTable().ForEach(&CollectRuntimeSet, &records);
    return std::move(records.mHandles);
}

bool ReadBool(PropertySet& set, const char* key, bool* pOut) {
    const bool* value = set.GetKeyValue<bool>(Symbol(key), true);
    if (value == nullptr)
        return false;
    *pOut = *value;
    return true;
}

// A set whose only key repeats the start visibility says nothing a save must keep.
bool OnlyRepeatsStartVisibility(PropertySet& set) {
    if (set.GetNumKeys(false) != 1)
        return false;
    bool visible = false;
    bool start = false;
    return ReadBool(set, kVisibleKey, &visible) && ReadBool(set, kStartVisibilityKey, &start) && visible == start;
}

// ---- Agent placements ----

// The agent's placement: its mover's when its node carries one, else the node's.
Transform PlacementOf(const Agent& agent) {
    Node* node = agent.GetNode();
    if (const Mover* mover = Mover::Find(node))
        return mover->GetPlacement();
    return node != nullptr ? node->GetLocalTransform() : Transform();
}

LocationInfo ReadLocationInfo(PropertySet* set) {
    if (set != nullptr) {
        if (const LocationInfo* info = set->GetKeyValue<LocationInfo>(Symbol(kLocationInfoKey), true))
            return *info;
    }
    return LocationInfo();
}

bool SamePlacement(const Transform& a, const Transform& b) {
    const Quaternion& p = a.mRot;
    const Quaternion& q = b.mRot;
    if (std::fabs(p.x - q.x) > 0.001f || std::fabs(p.y - q.y) > 0.001f || std::fabs(p.z - q.z) > 0.001f ||
        std::fabs(p.w - q.w) > 0.001f)
        return false;
    const Vector3 d = a.mTrans - b.mTrans;
    return d.x * d.x + d.y * d.y + d.z * d.z < 1e-12f;
}

bool IsTransient(Agent& agent) {
    Scene* scene = agent.GetScene();
    if (scene == nullptr)
        return false;
    if (scene->GetSaveFlags() & Scene::kExcludeFromSaveGames)
        return true;
    bool transient = false;
    PropertySet* props = agent.GetAgentProperties();
    return props != nullptr && ReadBool(*props, kSceneTransientKey, &transient) && transient;
}

void SetNotSaved(Agent& agent, bool notSaved) {
    if (PropertySet* runtime = agent.GetRuntimeProperties()) {
        if (notSaved)
            runtime->mPropertyFlags.Set(eNotSavedWithGame);
        else
            runtime->mPropertyFlags.Clear(eNotSavedWithGame);
    }
}

void RecordAgent(SaveGame& save, Agent& agent) {
    const Transform placement = PlacementOf(agent);
    Scene* scene = agent.GetScene();
    if (scene != nullptr && scene->FindAgentInfo(agent.GetNameSymbol()) == nullptr)
        return;  // not one of its scene's own agents
    if (IsTransient(agent)) {
        SetNotSaved(agent, true);
        return;
    }
    PropertySet* sceneProps = agent.GetSceneProperties().GetObject();
    if (SamePlacement(placement, ReadLocationInfo(sceneProps).mInitialLocalTransform))
        return;
    SetNotSaved(agent, false);
    SaveGame::AgentInfo* info = save.mAgentInfo.AddElement();
    if (info == nullptr)
        return;
    info->mAgentName = agent.GetNameSymbol();
    info->mSceneName = scene != nullptr ? Symbol(scene->mName) : Symbol();
    info->mPosition = placement.mTrans;
    info->mQuaternion = placement.mRot;
    const LocationInfo location = ReadLocationInfo(agent.GetRuntimeProperties());
    const Ptr<Node> attachNode = location.GetAttachNode(scene);
    info->mbAttached = attachNode != nullptr;
    if (attachNode != nullptr && attachNode->GetAgent() != nullptr) {
        Agent* owner = attachNode->GetAgent();
        info->mAttachedToAgent = owner->GetNameSymbol();
        if (attachNode.Get() != owner->GetNode())
            info->mAttachedToNode = attachNode->GetName();
    }
    // A location the transient set holds itself, hung elsewhere, is not what the game keeps:
    // the runtime set's placement is saved instead.
    const LocationInfo* own = agent.GetTransientProperties().GetKeyValue<LocationInfo>(Symbol(kLocationInfoKey), false);
    if (own != nullptr && own->GetAttachNode(scene) != attachNode) {
        info->mPosition = location.mInitialLocalTransform.mTrans;
        info->mQuaternion = location.mInitialLocalTransform.mRot;
    }
}

// The agent a saved placement belongs to: by scene name and agent name (the first such on the
// agent list), or by name alone.
Agent* FindPlacedAgent(const SaveGame::AgentInfo& info) {
    if (info.mSceneName.IsEmpty())
        return Agent::FindAgent(info.mAgentName).Get();
    for (Agent* agent : Agent::GetListedAgents(info.mAgentName)) {
        Scene* scene = agent->GetScene();
        if (scene != nullptr && Symbol(scene->mName) == info.mSceneName)
            return agent;
    }
    return nullptr;
}

// ---- Runtime sets of a save ----

void DecideBundleEntry(ResourceBundle& bundle, const Symbol& name, PropertySet* set) {
    ResourceBundle* lastLoaded = shLastLoadedBundle.GetObject();
    const ResourceBundle::ResourceInfo* entry = bundle.FindResourceInfo(name);
    const bool hasEntry = entry != nullptr;
    MetaClassDescription* type = GetTypeDescription<PropertySet>();
    // A set this bundle is to write already (filled again before its write) is written:
    // its modified mark went with the first fill.
    const bool pendingWrite = hasEntry && entry->mState == ResourceBundle::eState_Live;
    if (lastLoaded == nullptr || set->IsModified() || pendingWrite) {
        bundle.AddResource(name, set, type);
        return;
    }
    if (lastLoaded == &bundle) {
        if (!hasEntry)
            bundle.AddResource(name, set, type);
        return;  // stored already and unchanged: the entry stays
    }
    const ResourceBundle::ResourceInfo* stored = lastLoaded->FindResourceInfo(name);
    if (stored == nullptr || stored->mState != ResourceBundle::eState_Stored) {
        bundle.AddResource(name, set, type);
        return;
    }
    // Unchanged since the last load: its bytes are copied from that bundle.
    bundle.AddResourceCopy(name, type);
    ResourceBundle::SetCopySource(lastLoaded);
}

void RecordRuntimeSets(ResourceBundle& bundle, SaveGame& save) {
    for (HandleBase& handle : CollectRuntimeSets()) {
        auto* set = static_cast<PropertySet*>(handle.GetHandleObjectPointer());
        if (set == nullptr || set->mPropertyFlags.Test(eNotSavedWithGame) || !set->mPropertyFlags.Test(eRuntime) ||
            set->GetNumKeys(false) == 0 || OnlyRepeatsStartVisibility(*set))
            continue;
        const Symbol name = handle.GetObjectName();
        save.mRuntimePropNames.insert(name);
        DecideBundleEntry(bundle, name, set);
        set->ClearModified();
    }
}

// The bundle's "default.save", made new (a stored one is replaced: it is written whole).
SaveGame* FreshSaveGame(ResourceBundle& bundle) {
    const Symbol entry(kSaveGameEntryName);
    if (ResourceBundle::ResourceInfo* info = bundle.FindResourceInfo(entry);
        info != nullptr && (info->mState != ResourceBundle::eState_Created || info->mpType != GetTypeDescription<SaveGame>()))
        bundle.RemoveResource(entry);
    return bundle.CreateResource<SaveGame>(String(kSaveGameEntryName));
}

void CollectEnabledBootableSets(Set<Symbol>* pOut) {
    Map<Symbol, Ptr<ResourcePatchSet>> sets;
    ResourcePatchSet::GetAll(&sets);
    for (auto& entry : sets) {
        ResourcePatchSet* set = entry.second.Get();
        const uint32_t flags = set->Flags();
        if ((flags & ResourcePatchSet::eFlag_Bootable) && (flags & ResourcePatchSet::eFlag_Enabled) &&
            set->GetName() != Symbol(kWritebackCache))
            pOut->insert(set->GetName());
    }
}

// ---- Loading ----

// A save read and checked whole, ready to replace the running game.
struct CheckedSave {
    SaveGame mSave;
    std::vector<std::pair<Symbol, std::unique_ptr<PropertySet>>> mSets;
};

bool ReadSave(ResourceBundle& bundle, CheckedSave* pOut) {
    const char* name = bundle.mName.c_str();
    if (bundle.FindResourceInfo(Symbol(kSaveGameEntryName)) == nullptr) {
        ConsolePrintf("Save '%s' has no \"%s\"; it is not loaded and the game goes on\n", name, kSaveGameEntryName);
        return false;
    }
    if (!bundle.ReadResource(Symbol(kSaveGameEntryName), &pOut->mSave)) {
        ConsolePrintf("Save '%s' is damaged; it is not loaded and the game goes on\n", name);
        return false;
    }
    if (!SaveLoadManager::IsPlainScriptName(pOut->mSave.mLuaDoFile)) {
        ConsolePrintf("Save '%s' names the game script '%s', which is no plain script name; it is not loaded\n", name,
                      pOut->mSave.mLuaDoFile.c_str());
        return false;
    }
    for (const Symbol& setName : pOut->mSave.mRuntimePropNames) {
        if (!bundle.OpenResourceStream(setName))
            continue;  // nothing stored under that name
        auto set = std::make_unique<PropertySet>();
        if (!bundle.ReadResource(setName, set.get(), GetTypeDescription<PropertySet>())) {
            ConsolePrintf("Save '%s' is damaged; it is not loaded and the game goes on\n", name);
            return false;
        }
        pOut->mSets.emplace_back(setName, std::move(set));
    }
    return true;
}

// Every runtime set of the save takes the keys read into its temporary set.
void InstallRuntimeSets(CheckedSave& checked) {
    for (auto& [name, read] : checked.mSets) {
        Handle<PropertySet> handle = SaveLoadManager::GetRuntimeProperties(name);
        PropertySet* set = handle.GetObject();
        if (set == nullptr)
            continue;
        set->ClearKeys(true);
        set->mPropVersion = read->mPropVersion;
        set->ImportFrom(*read, false, true, Handle<PropertySet>(), true);
        set->mPropertyFlags.Clear(eNotSavedWithGame);
        set->ClearModified();
        read->ReleaseParentHooks(0);
    }
}

void ResetGame() {
    RunHook(gHooks.mpResetDialogs);
    RunHook(gHooks.mpClearLocalizedDialogNames);
    RunHook(gHooks.mpResetSoundBuses);
    ScriptManager::CollectGarbage(ScriptManager::eGC_Full);
    Scene::RemoveAll();
    ScriptManager::Shutdown();
    SaveLoadManager::ClearRuntimeProperties(false);
    PlaybackController::StopAll();
    PlaybackController::ProcessPendingAll();
}

using PatchSetList = std::vector<Ptr<ResourcePatchSet>>;

void InsertUnique(PatchSetList& list, const Ptr<ResourcePatchSet>& set) {
    for (const Ptr<ResourcePatchSet>& held : list)
        if (held.Get() == set.Get())
            return;
    list.push_back(set);
}

void RemoveFrom(PatchSetList& list, const ResourcePatchSet* set) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].Get() == set) {
            list.erase(list.begin() + std::ptrdiff_t(i));
            return;
        }
    }
}

bool Contains(const PatchSetList& list, const ResourcePatchSet* set) {
    for (const Ptr<ResourcePatchSet>& held : list)
        if (held.Get() == set)
            return true;
    return false;
}

struct PatchSetChanges {
    PatchSetList mDisable;
    PatchSetList mWasEnabled;
    PatchSetList mEnable;

    PatchSetChanges() {
        Set<Symbol> names;
        ResourcePatchSet::GetAllNames(&names);
        for (const Symbol& name : names) {
            Ptr<ResourcePatchSet> set = ResourcePatchSet::Find(name);
            if (set && (set->Flags() & ResourcePatchSet::eFlag_Bootable) && set->IsEnabled()) {
                InsertUnique(mDisable, set);
                InsertUnique(mWasEnabled, set);
            }
        }
    }
    // Keeps the named set enabled (enabling it when it was not). False when no set has the name.
    bool Keep(const Symbol& name) {
        Ptr<ResourcePatchSet> set = ResourcePatchSet::Find(name);
        if (!set)
            return false;
        RemoveFrom(mDisable, set.Get());
        if (!Contains(mWasEnabled, set.Get()))
            InsertUnique(mEnable, set);
        return true;
    }
    // Keeps every set a new game names, each logged as asked for.
    template <class Names>
    void KeepNewGameSets(const Names& names) {
        EventLog_BeginEvent(kEventSource, __LINE__);
        for (const Symbol& name : names) {
            EventLog_AddSymbolData(Symbol("New Game PatchSet"), name, kEventLevel, eDataAppend);
            Keep(name);
        }
        EventLog_EndEvent();
    }
    // Keeps every set a save names, each that exists logged.
    template <class Names>
    void KeepSavedSets(const Names& names) {
        EventLog_BeginEvent(kEventSource, __LINE__);
        for (const Symbol& name : names) {
            if (Keep(name))
                EventLog_AddSymbolData(Symbol("Load Game PatchSet"), name, kEventLevel, eDataAppend);
        }
        EventLog_EndEvent();
    }
    void Apply(bool loadingScreen) {
        if (loadingScreen)
            RunHook(gHooks.mpShowLoadingScreen);
        if (!mDisable.empty() || !mEnable.empty()) {
            // Cached scenes and dialogs are read again through the new sets. Dialogs belong
            // to an area above the scene's: their type is found by name.
            if (HandleObjectCache* cache = HandleObjectCache::Get()) {
                cache->UnloadAllOfType(GetTypeDescription<Scene>());
                if (MetaClassDescription* dialogs = MetaClassDescription::FindBySymbol(Symbol("Dlg")))
                    cache->UnloadAllOfType(dialogs);
            }
        }
        for (const Ptr<ResourcePatchSet>& set : mDisable)
            set->Disable(true);
        for (const Ptr<ResourcePatchSet>& set : mEnable)
            set->Enable(false, true);
        if (loadingScreen)
            RunHook(gHooks.mpFinishLoadingScreen);
    }
};

bool HasLuaExtension(const String& name) {
    return name.size() > 4 && name.EndsWith(".lua");
}

bool CarryOutNewGame(ManagerData& manager) {
    ResetGame();
    PatchSetChanges changes;
    changes.KeepNewGameSets(manager.mNewGamePatchSets);
    changes.Apply(true);
    ScriptManager::QueueScriptFile(manager.mNewGameLuaFile, false);
    manager.mNewGameLuaFile = String();
    manager.mhLoadBundle.Clear();
    manager.mbLoadPending = false;
    return true;
}

// The save behind `bundle` read and checked whole; false, with a console line, when it is not
// there or does not read.
bool ReadHeldSave(ResourceBundle* bundle, const Symbol& name, CheckedSave* pOut) {
    if (bundle == nullptr) {
        ConsolePrintf("Save '%s' cannot be read; it is not loaded and the game goes on\n",
                      SymbolTable::NameOf(name).c_str());
        return false;
    }
    return ReadSave(*bundle, pOut);
}

bool CarryOutLoad(ManagerData& manager) {
    HandleLock<ResourceBundle> bundleLock(manager.mhLoadBundle);
    manager.mhLoadBundle.Clear();
    manager.mbLoadPending = false;
    CheckedSave checked;
    if (!ReadHeldSave(bundleLock.GetObject(), bundleLock.GetObjectName(), &checked))
        return false;

    ResetGame();
    PatchSetChanges changes;
    changes.KeepNewGameSets(manager.mNewGamePatchSets);
    changes.KeepSavedSets(checked.mSave.mEnabledDynamicSets);
    changes.Apply(false);

    manager.mNewGameLuaFile = String();
    manager.mPendingAgentInfo.Reset(checked.mSave.mAgentInfo);
    InstallRuntimeSets(checked);
    ScriptManager::QueueScriptFile(checked.mSave.mLuaDoFile, true);
    return true;
}

// The Lua line a save-finished text runs: the text itself, or a call of it when it is a bare
// function name (as "OnSaved" has always been taken).
String SaveFinishedLine(const String& text) {
    return SceneScript::IsPlainName(text) ? text + "()" : text;
}

}  // namespace

void SaveLoadManager::SetHooks(const Hooks* hooks) {
    gHooks = hooks != nullptr ? *hooks : Hooks();
}

void SaveLoadManager::SetResetDialogsHook(void (*hook)()) { gHooks.mpResetDialogs = hook; }

void SaveLoadManager::SetClearLocalizedDialogNamesHook(void (*hook)()) { gHooks.mpClearLocalizedDialogNames = hook; }

void SaveLoadManager::SetResetSoundBusesHook(void (*hook)()) { gHooks.mpResetSoundBuses = hook; }

void SaveLoadManager::SetOverlayHooks(const Hooks& overlayHooks) {
    gHooks.mpShowLoadingScreen = overlayHooks.mpShowLoadingScreen;
    gHooks.mpFinishLoadingScreen = overlayHooks.mpFinishLoadingScreen;
    gHooks.mpShowSaveOverlay = overlayHooks.mpShowSaveOverlay;
    gHooks.mpFinishSaveOverlay = overlayHooks.mpFinishSaveOverlay;
}

PropertySet* FindAgentProperties(const Symbol& name) {
    Ptr<Agent> agent = Agent::FindAgent(name);
    return agent ? agent->GetAgentProperties() : nullptr;
}

void SaveLoadManager::Initialize() {
    gpManager = std::make_unique<ManagerData>();
    sSaveBusyCount = 0;
    ScriptLibraryOrder::Add(SaveLoadFunctions::kLibraryNumber, &gScriptLibrary_SaveLoad);
    // Rules read agents and keep their run-once state in runtime sets.
    Rules::Services services = Rules::GetServices();
    services.mpFindAgentProperties = &FindAgentProperties;
    services.mpGetRuntimeProperties = &SaveLoadManager::GetRuntimeProperties;
    Rules::SetServices(&services);
}

void SaveLoadManager::RegisterEngineSteps() {
    // The script functions are there from the first state on.
    ScriptLibraryOrder::Add(SaveLoadFunctions::kLibraryNumber, &gScriptLibrary_SaveLoad);
    GameEngine::GetInitializeSteps().Add("SaveLoadManager::Create", &SaveLoadManager::Initialize);
    GameEngine::GetFrameSteps().Add("SaveLoadManager::Update", [] { SaveLoadManager::Update(); });
    GameEngine::GetShutdownSteps().Add("SaveLoadManager::Destroy", &SaveLoadManager::Shutdown);
}

void SaveLoadManager::Shutdown() {
    gpManager.reset();
    ClearRuntimeProperties(true);
    shLastLoadedBundle.Clear();
    shLastSavedBundle.Clear();
    sSaveFinishedText = String();
    ReleaseSaveBundles();
}

// ---- Runtime property sets ----

Handle<PropertySet> FindOrCreateCachedPropertySet(const Symbol& name, bool* pOutCreated) {
    if (pOutCreated != nullptr)
        *pOutCreated = false;
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (cache == nullptr)
        return Handle<PropertySet>();
    Handle<PropertySet> handle(cache->FindHandle(ResourceAddress(name, ResourceAddress::eScheme_Cache)));
    if (handle.GetHandleObjectInfo() != nullptr && handle.IsLoaded() && handle.GetObject() != nullptr)
        return handle;
    auto* set = new PropertySet();
    if (set == nullptr)
        return Handle<PropertySet>();
    if (HandleObjectInfo* info = handle.GetHandleObjectInfo()) {
        info->SetNeedsReload();
        info->SetHandleObjectPointer(set);
    } else {
        handle = Handle<PropertySet>(cache->AddGeneratedObject(set, GetTypeDescription<PropertySet>(), name, false));
        if (handle.GetObject() != set) {
            delete set;  // no record could hold it
            return handle;
        }
    }
    if (pOutCreated != nullptr)
        *pOutCreated = true;
    return handle;
}

Handle<PropertySet> SaveLoadManager::GetRuntimeProperties(const Symbol& name) {
    if (name.IsEmpty())
        return Handle<PropertySet>();
    bool created = false;
    Handle<PropertySet> handle = FindOrCreateCachedPropertySet(name, &created);
    if (created) {
        PropertySet* set = handle.GetObject();
        set->mPropertyFlags.Set(eRuntime);
        set->mChangeState |= eChangeModified;
    }
    if (HandleObjectInfo* info = handle.GetHandleObjectInfo())
        info->SetNonPurgable(true);
    return handle;
}

void SaveLoadManager::ClearRuntimeProperties(bool release) {
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (cache == nullptr)
        return;
    for (HandleBase& handle : CollectRuntimeSets()) {
        HandleObjectInfo* info = handle.GetHandleObjectInfo();
        // Held only by the cache's table and this walk: nothing needs the set any more.
        if (info->GetRefCount() <= 2) {
            info->SetNonPurgable(false);
            cache->FlushHandle(handle);
            continue;
        }
        auto* set = static_cast<PropertySet*>(info->mpObject);
        set->ClearKeys(true);
        set->mPropertyFlags.Clear(eNotSavedWithGame);
        if (release)
            info->SetNonPurgable(false);
    }
}

void SaveLoadManager::ReleaseRuntimeProperties(const Handle<PropertySet>& handle) {
    if (HandleObjectInfo* info = handle.GetHandleObjectInfo()) {
        info->SetNonPurgable(false);
        info->mLastUsedFrame = 0;
    }
}

void SaveLoadManager::DeleteRuntimeProperties(Handle<PropertySet>& handle) {
    HandleObjectInfo* info = handle.GetHandleObjectInfo();
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (info == nullptr || cache == nullptr)
        return;
    info->SetNonPurgable(false);
    cache->FlushHandle(handle);
}

// ---- Saving ----

namespace {

// A save bundle is a cache object, but its file lives in the save location: the record names
// that location, so that the file functions (FileMakeReadOnly, ...) and the location lookups
// reach the file of the bundle.
Handle<ResourceBundle> InSaveLocation(Handle<ResourceBundle> handle, const Ptr<ResourceConcreteLocation>& location) {
    HandleObjectInfo* info = handle.GetHandleObjectInfo();
    if (info != nullptr && !info->mpLocation)
        info->mpLocation = location;
    return handle;
}

}  // namespace

Handle<ResourceBundle> SaveLoadManager::OpenSaveBundle(const Symbol& locationName, const String& fileName, bool create) {
    HandleObjectCache* cache = HandleObjectCache::Get();
    Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::Find(locationName);
    if (cache == nullptr || !location) {
        ConsolePrintf("Save '%s' has no place: the location '%s' is missing\n", fileName.c_str(),
                      SymbolTable::NameOf(locationName).c_str());
        return Handle<ResourceBundle>();
    }
    if (!ResourceConcreteLocation::IsSafeResourceName(fileName)) {
        ConsolePrintf("Save '%s' has no place: the name is not a file name\n", fileName.c_str());
        return Handle<ResourceBundle>();
    }
    // Save bundles are in-memory objects of the cache, one per file name.
    const Symbol name = SymbolTable::Named(fileName.c_str());
    const ResourceAddress address(name, ResourceAddress::eScheme_Cache);
    Handle<ResourceBundle> handle(cache->FindHandle(address));
    if (handle.GetHandleObjectInfo() != nullptr && handle.GetHandleObjectInfo()->mpObject != nullptr)
        return InSaveLocation(handle, location);
    auto* bundle = new ResourceBundle();
    const bool exists = location->HasResource(Symbol(fileName));
    if ((!exists || !bundle->Load(*location, fileName)) && !create) {
        if (!exists)
            ConsolePrintf("Save '%s' does not exist\n", fileName.c_str());
        delete bundle;
        return Handle<ResourceBundle>();
    }
    bundle->mName = fileName;
    if (handle.GetHandleObjectInfo() != nullptr) {
        handle.GetHandleObjectInfo()->SetHandleObjectPointer(bundle);
        sSaveBundles.push_back(handle);
        return InSaveLocation(handle, location);
    }
    handle = Handle<ResourceBundle>(cache->GetTable().AddGeneratedObject(bundle, GetTypeDescription<ResourceBundle>(), true, &name));
    if (handle.GetObject() != bundle) {
        delete bundle;
        return Handle<ResourceBundle>();
    }
    sSaveBundles.push_back(handle);
    return InSaveLocation(handle, location);
}

bool SaveLoadManager::Save(const Symbol& locationName, const String& fileName) {
    PreSave();
    const float startTime = GameTime();
    bool saved = false;
    HandleLock<ResourceBundle> bundleLock(OpenSaveBundle(locationName, fileName, true));
    ResourceBundle* bundle = bundleLock.GetObject();
    Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::Find(locationName);
    if (bundle != nullptr && location && SaveToBundle(bundle)) {
        PreSave();  // the bundle's own write
        saved = bundle->Save(*location, fileName);
        ResourceBundle::SetCopySource(nullptr);
        if (saved) {
            // What was written is now what the next save compares against.
            shLastLoadedBundle = shLastSavedBundle;
            shLastSavedBundle.Clear();
        }
        PostSave();
    }
    if (saved)
        GameEngine::SavePrefs();
    EventLog_BeginEvent(kEventSource, __LINE__);
    EventLog_AddFloatData(Symbol("Save Duration"), GameTime() - startTime, kEventLevel, eDataAdd);
    EventLog_EndEvent();
    PostSave();
    return saved;
}

bool SaveLoadManager::SaveToBundle(ResourceBundle* bundle) {
    if (bundle == nullptr)
        return false;
    PreSave();
    SaveGame* save = FreshSaveGame(*bundle);
    if (save == nullptr) {
        PostSave();
        return false;
    }
    LogTimedEvent("Saving", Symbol(bundle->mName));
    CollectEnabledBootableSets(&save->mEnabledDynamicSets);
    save->mLuaDoFile = ScriptManager::GetCurrentScriptName();
    save->mAgentInfo.ClearElements();
    if (Agent::GetCount() > 0)
        save->mAgentInfo.Resize(Agent::GetCount());
    for (Agent* agent = Agent::GetFirst(); agent != nullptr; agent = agent->GetNext())
        RecordAgent(*save, *agent);
    RecordRuntimeSets(*bundle, *save);
    HandleObjectCache* cache = HandleObjectCache::Get();
    HandleBase found = cache != nullptr ? cache->FindHandleByObject(bundle) : HandleBase();
    shLastSavedBundle = found;
    PostSave();
    return true;
}

// ---- Loading and new games ----

void SaveLoadManager::Load(const Handle<ResourceBundle>& bundle) {
    if (bundle.GetHandleObjectInfo() == nullptr)
        return;
    LogTimedEvent("Loading", bundle.GetObjectName());
    ManagerData& manager = Manager();
    manager.mhLoadBundle = bundle;
    manager.mbLoadPending = true;
    manager.mNewGameLuaFile = String();
    manager.mNewGamePatchSets.ClearElements();
    shLastLoadedBundle = bundle;
}

bool SaveLoadManager::RequestCheckedLoad(const Handle<ResourceBundle>& bundle) {
    if (bundle.GetHandleObjectInfo() == nullptr)
        return false;
    HandleLock<ResourceBundle> bundleLock(bundle);
    CheckedSave checked;
    if (!ReadHeldSave(bundleLock.GetObject(), bundleLock.GetObjectName(), &checked))
        return false;
    Load(bundle);
    return true;
}

void SaveLoadManager::NewGame(const String& luaFile, const DCArray<Symbol>& patchSets) {
    LogTimedEvent("New Game", Symbol(luaFile));
    ManagerData& manager = Manager();
    manager.mNewGameLuaFile = luaFile;
    manager.mhLoadBundle.Clear();
    manager.mbLoadPending = false;
    manager.mNewGamePatchSets = patchSets;
    shLastLoadedBundle.Clear();
    shLastSavedBundle.Clear();
}

bool SaveLoadManager::Update() {
    if (!gpManager)
        return false;
    ManagerData& manager = *gpManager;
    if (manager.mNewGameLuaFile.empty() && !manager.mbLoadPending)
        return false;
    // A new-game file is carried out only with the ".lua" extension (case-sensitive);
    // anything else is taken as a load.
    if (HasLuaExtension(manager.mNewGameLuaFile) && IsPlainScriptName(manager.mNewGameLuaFile))
        return CarryOutNewGame(manager);
    if (!manager.mbLoadPending) {
        ConsolePrintf("New game '%s' is no plain script name; the game goes on\n", manager.mNewGameLuaFile.c_str());
        manager.mNewGameLuaFile = String();
        return false;
    }
    return CarryOutLoad(manager);
}

void SaveLoadManager::ApplyAgentInfo() {
    if (!gpManager)
        return;
    static int32_t sDepth = 0;  // passes under way: a placement's callbacks may set agents up
    PendingPlacements& pending = gpManager->mPendingAgentInfo;
    if (pending.GetWaiting() == 0)
        return;
    // The placements whose agent may exist now, last first: each one, or only those named
    // after the agents listed since the last pass (no agent listed before can have become
    // theirs without a rename).
    const uint64_t listSerial = Agent::GetLastListSerial();
    const uint64_t renameCount = Agent::GetRenameCount();
    std::vector<int32_t> candidates;
    if (pending.mbTryAll || renameCount != pending.mSeenRenameCount) {
        for (int32_t i = pending.mInfos.GetSize() - 1; i >= 0; --i)
            if (pending.mGiven[size_t(i)] == 0)
                candidates.push_back(i);
    } else {
        for (Agent* agent = Agent::GetLast(); agent != nullptr && agent->GetListSerial() > pending.mSeenListSerial;
             agent = agent->GetPrev()) {
            auto [first, last] = pending.mByAgentName.equal_range(agent->GetNameSymbol().GetCRC());
            for (; first != last; ++first)
                candidates.push_back(first->second);
        }
        std::sort(candidates.begin(), candidates.end(), std::greater<int32_t>());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    }
    pending.mbTryAll = false;
    pending.mSeenListSerial = listSerial;
    pending.mSeenRenameCount = renameCount;
    ++sDepth;
    for (const int32_t i : candidates) {
        if (pending.mGiven[size_t(i)] != 0)
            continue;  // given by a pass inside this one
        const SaveGame::AgentInfo info = pending.mInfos[i];
        Agent* agent = FindPlacedAgent(info);
        if (agent == nullptr)
            continue;
        LocationInfo location;
        location.mInitialLocalTransform = Transform(info.mQuaternion, info.mPosition);
        if (info.mbAttached && Agent::FindAgent(info.mAttachedToAgent)) {
            location.mAttachmentAgent = String(Agent::FindAgent(info.mAttachedToAgent)->GetName());
            location.mAttachmentNode = info.mAttachedToNode;
        }
        if (PropertySet* runtime = agent->GetRuntimeProperties())
            runtime->SetKeyValue<LocationInfo>(Symbol(kLocationInfoKey), location);
        if (Node* node = agent->GetNode())
            node->SetLocalTransform(location.mInitialLocalTransform);
        if (Mover* mover = Mover::Find(agent->GetNode()))
            mover->SetPlacement(location.mInitialLocalTransform);
        pending.Give(i);
    }
    // Closed up only outside every pass, whose candidates are places in the list.
    if (--sDepth == 0 && pending.mGivenCount > pending.GetWaiting())
        pending.CloseUp();
}

// ---- Save-busy count ----

void SaveLoadManager::PreSave() {
    if (++sSaveBusyCount == 1)
        RunHook(gHooks.mpShowSaveOverlay);
}

void SaveLoadManager::PostSave() {
    if (sSaveBusyCount <= 0)
        return;
    if (--sSaveBusyCount != 0)
        return;
    RunHook(gHooks.mpFinishSaveOverlay);
    if (!sSaveFinishedText.empty() && ScriptManager::IsInitialized())
        ScriptManager::RunString(SaveFinishedLine(sSaveFinishedText));
}

int32_t SaveLoadManager::GetSaveBusyCount() {
    return sSaveBusyCount;
}

bool SaveLoadManager::IsSaving() {
    return sSaveBusyCount > 0 || ResourceBundle::GetPendingOperations() > 0 || GameEngine::GetPendingPrefsSaveCount() > 0;
}

void SaveLoadManager::SetSaveFinishedCallback(const String& text) {
    sSaveFinishedText = text;
}

bool SaveLoadManager::IsPlainScriptName(const String& name) {
    if (!HasLuaExtension(name))
        return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || c == ':' || c < ' ')
            return false;
    return ResourceConcreteLocation::IsSafeResourceName(name);
}

const DCArray<SaveGame::AgentInfo>& SaveLoadManager::GetPendingAgentInfo() {
    PendingPlacements& pending = Manager().mPendingAgentInfo;
    pending.CloseUp();
    return pending.mInfos;
}

const Handle<ResourceBundle>& SaveLoadManager::GetLastLoadedBundle() {
    return shLastLoadedBundle;
}

bool SaveLoadManager::IsLoadPending() {
    return gpManager && gpManager->mbLoadPending;
}
