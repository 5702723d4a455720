// The engine's initialisation and shutdown orders. Each is a step table: the shell fills the
// steps whose work lives in the shell or below it (core, meta, resource); the areas above add
// theirs by name. Steps of services that do not exist yet hold nothing.
#include <cstring>
#include <ctime>
#include <iterator>

#include "app/services/DiskCache.h"
#include "engine/steps/EngineStepTable.h"
#include "engine/GameEngine.h"
#include "engine/GameEngineCommand.h"
#include "app/prefs/GameLogicProperties.h"
#include "app/prefs/GamePreferences.h"
#include "app/input/InputMapper.h"
#include "app/services/KVPlatform.h"
#include "app/prefs/ModulePropertySets.h"
#include "app/input/PlatformInputMapper.h"
#include "app/window/GameWindow_WTL.h"
#include "app/window/PlatformLayer.h"
#include "app/prefs/PrefsSave.h"
#include "app/input/RawInput.h"
#include "core/memory/AsyncHeap.h"
#include "core/console/ConsoleBase.h"
#include "core/jobs/DeferredCallQueue.h"
#include "core/memory/EngineHeap.h"
#include "core/threads/EventPool.h"
#include "core/time/FrameTimer.h"
#include "core/jobs/JobScheduler.h"
#include "core/memory/KVAllocator.h"
#include "core/text/KeySymbols.h"
#include "core/text/SymbolTable.h"
#include "core/threads/ThreadData.h"
#include "core/threads/ThreadPool.h"
#include "core/threads/ThreadRegistry.h"
#include "core/time/Timer.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/registration/MetaRegistration.h"
#include "resource/handles/AsyncLoadManager.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "resource/streams/support/CachePageAllocator.h"
#include "resource/container/DataStreamContainerCache.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/queued/MTQueuedActionQueue.h"
#include "resource/handles/MetaStreamResource.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/locations/ResourceAddress.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/ResourceDirectory.h"
#include "core/eventlog/EventLog.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/locations/ResourcePatchSet.h"
#include "resource/locations/ResourceLogicalLocation.h"
#include "resource/handles/ResourceOperations.h"

namespace {

// clang-format off
constexpr const char* kInitializeStepNames[] = {
    "GameEngine::SetCommandLine",                 // 1
    "GameEngine::TakeEngineStartTime",            // 2
    "ThreadRegistry::Shutdown",                   // 3
    "KVAllocator::InitializeDefaults",            // 4
    "EventPool::Create",                          // 5
    "ThreadRegistry::Initialize",                 // 6
    "ResourceAddress::InitializeLock",            // 7
    "EventLogManager::Create",                    // 8
    "Meta_RegisterAllTypes",                      // 9
    "Timer::SetTimeBase",                         // 10
    "ConsoleBase::ConsoleBase",                   // 11
    "HandleObjectInfoTable::Initialize",          // 12
    "GameEngine::ResetObjectIdCounter",           // 13
    "HandleObjectCache::HandleObjectCache",       // 14
    "KVPlatform::Create",                         // 15
    "ThreadPool_Default::CreateHttpPool",         // 16
    "JobScheduler::Initialize",                   // 17
    "DeferredCallQueue::Create",                  // 18
    "KVAllocator_AsyncHeap::Create",              // 19
    "MTQueuedAction::Initialize",                 // 20
    "SymbolTable::Create",                        // 21
    "CachePageAllocator::CreateGlobal",           // 22
    "DataStream_Container::CreatePageCache",      // 23
    "DiskCache::Create",                          // 24
    "ResourceFramer::Create",                     // 25
    "HttpClient::Initialize",                     // 26
    "BlowfishCipher::InitializeDefault",          // 27
    "GameEngine::CreatePreferences",              // 28
    "CKelNetCore::Create",                        // 29
    "GameEngine::CreateWindowAndRenderer",        // 30
    "ResourceFinder::CreateRootLocation",         // 31
    "KVPlatform::CollectGameDataDirectories",     // 32
    "ResourceFramer::AssembleResources",          // 33
    "KVPlatform::LoadPlatformSettings",           // 34
    "GameEngine::CreateLocationsAndLoadProps",    // 35
    "PropertySet::WatchUnchangedKeySetOption",    // 36
    "GlobalPrefsObject::AttachAll",               // 37
    "NetworkResourceManager::Create",             // 38
    "AsyncLoadManager::Create",                   // 39
    "SessionEventLog::Create",                    // 40
    "DefaultResources::Load",                     // 41
    "K3EffectCache::Initialize",                  // 42
    "SoundSystem::Initialize",                    // 43
    "PlatformInputMapper::CreateDefault",         // 44
    "GameEngine::OpenModulePropertySets",         // 45
    "AnimationConstants::InitializeOnes",         // 46
    "MouseCursor::CreateDefault",                 // 47
    "GameEngineCommand::RegisterBuilders",        // 48
    "GameEngine::OpenGameLogicProps",             // 49
    "SaveLoadManager::Create",                    // 50
    "Localization::Initialize",                   // 51
    "GameEngine::SetUpGamePreferences",           // 52
    "PostEffects::Create",                        // 53
    "ScriptManager::Initialize",                  // 54
    "ScriptManager::RunProjectScript",            // 55
    "DlgManager::Create",                         // 56
    "ThreadRegistry::EnsureCurrentThread",        // 57
    "KVFacebook_Browser::Create",                 // 58
    "GameEngine::ReleaseProjectProps",            // 59
};

// The position in this list sets when a step runs; the text is the key by which areas attach work
// to it. The order carries dependencies: usage counters (3) and timed-text values (5) are written
// before the preferences are saved (6), and the handle cache that holds the preferences goes much
// later (24), ahead of the allocators (28).
constexpr const char* kShutdownStepNames[] = {
    "MTQueuedAction::Shutdown",                   // 1
    "KVPlatform::OnShutdown",                     // 2
    "GameEngine::UpdateUsagePreferences",         // 3
    "GlobalPrefsObject::DetachAll",               // 4
    "GameEngine::SetTimedTextPreferences",        // 5
    "GameEngine::SavePrefs",                      // 6
    "GameEngine::CallShutdownCallback",           // 7
    "Scene::RemoveAll",                           // 8
    "LanguageDatabase::SetPurgeable",             // 9
    "InputMapper::ShutdownAll",                   // 10
    "DialogManager::StopAll",                     // 11
    "ScriptManager::Shutdown",                    // 12
    "CKelNetCore::Destroy",                       // 13
    "DialogManager::Shutdown",                    // 14
    "LanguageResource::ReleaseAll",               // 15
    "SaveLoadManager::Destroy",                   // 16
    "GameEngine::ShutdownRenderer",               // 17
    "SoundSystem::Shutdown",                      // 18
    "NoteCategory::ClearAll",                     // 19
    "GameEngine::StopApplication",                // 20
    "GameWindow_PC::Destroy",                     // 21
    "HttpClient::Shutdown",                       // 22
    "BlowfishCipher::ReleaseDefault",             // 23
    "HandleObjectCache::~HandleObjectCache",      // 24
    "ResourceLogicalLocation::ShutdownAll",       // 25
    "CachePageAllocator::Destroy",                // 26
    "JobScheduler::Shutdown",                     // 27
    "KVAllocator::ShutdownDefaults",              // 28
    "GameEngine::ClearInitialized",               // 29
};
// clang-format on

constexpr int32_t kInitializeStepCount = static_cast<int32_t>(std::size(kInitializeStepNames));
constexpr int32_t kShutdownStepCount = static_cast<int32_t>(std::size(kShutdownStepNames));
// Ties both lists to the counts that GameEngine.h states. Adding or removing a step name stops the
// build until the number here is changed, and the header's text should change with it.
static_assert(kInitializeStepCount == 59 && kShutdownStepCount == 29);

// Step functions take no arguments, so Initialize passes the command line to the first step
// through this pointer. It is borrowed from the caller and set back to null once the steps have
// run.
const char* spInitCommandLine = nullptr;
// True from the end of Initialize until Shutdown, even when the start failed: it means there is
// something to take down, not that the game can run.
bool sbInitialized = false;
// Set by a start-up step that failed in a way the engine cannot run with.
bool sbStartFailed = false;
int32_t sNextObjectId = 1;

// File-local overload for the shell's own steps: it prints which service failed and sets the flag.
// It does not stop the table, so later steps must cope with the service being absent.
void FailStart(const char* service) {
    ConsolePrintf("Playhost: %s could not start\n", service);
    sbStartFailed = true;
}

// ---- Initialisation steps of the shell and the areas below it --------------------------------

void StepSetCommandLine() {
    GameEngine::SetCommandLine(spInitCommandLine);
}

void StepTakeEngineStartTime() {
    GameEngine::TakeEngineStartTime();
}

void StepEndThreadRegistry() {
    // Main asks for the main thread's record before Startup, so a registry can already exist here.
    // It is ended at step 3 and made again at step 6, once the allocators and the event pool are
    // in place.
    if (ThreadRegistry::IsInitialized())
        ThreadRegistry::Shutdown();
}

void StepInitializeAllocators() {
    EngineHeap::EnsureCreated();
    KVAllocator::Setup();
}

void StepCreateEventPool() {
    // A false Create is fatal only if no pool exists at all; a pool that is already there is
    // accepted.
    if (!EventPool::Create() && !EventPool::Exists())
        FailStart("the event pool");
}

void StepRegisterTypes() {
    Meta_RegisterAllTypes();
    Meta_RegisterResourceOperations();
}

void StepSetTimeBase() {
    Timer::MarkFrameClock();
}

void StepCreateConsole() {
    ConsoleBase::Get();
}

void StepResetObjectIdCounter() {
    sNextObjectId = 1;
}

void StepCreateHandleObjectCache() {
    if (!HandleObjectCache::Create())
        FailStart("the handle object cache");
}

void StepCreateThreadPools() {
    if (!ThreadPool::Initialize())
        FailStart("the thread pools");
}

void StepStartJobScheduler() {
    if (!JobScheduler::Initialize())
        FailStart("the job scheduler");
}

void StepCreateDeferredCallQueue() {
    if (!DeferredCallQueue::Create())
        FailStart("the deferred-call queue");
}

void StepCreateAsyncHeap() {
    // Same rule as for the event pool: an asynchronous heap that already exists is good enough,
    // and the start fails only when there is none.
    if (!AsyncHeap::Create() && !AsyncHeap::Exists())
        FailStart("the asynchronous heap");
}

void StepCreateSymbolTable() {
    SymbolTable::Create();
}

void StepCreateContainerPageCache() {
    if (!DataStreamContainerCache::Create())
        FailStart("the container-stream page cache");
}

void StepKeyDefaultCipher() {
    if (!BlowfishCipher::InitDefault())
        FailStart("the data cipher");
}

// The preferences: an empty set registered as "kvcache:prefs.prop" that nothing may purge.
// A save of the preferences record (a script's Save of the preferences, say) is the
// preferences' own save, never a write through the record's type.
bool SavePreferencesRecord(HandleObjectInfo* info, bool* pOutResult) {
    // The record is recognised by its HandleObjectInfo pointer, not by its name. False means "not
    // the preferences" and leaves `pOutResult` untouched. True means the request was handled here,
    // and `pOutResult` then tells whether a save was started; under the name "autorun.exe" that is
    // true with a false result.
    const Handle<PropertySet>* prefs = GameEngine::GetPreferences();
    if (prefs == nullptr || info == nullptr || prefs->GetHandleObjectInfo() != info)
        return false;
    *pOutResult = GameEngine::SavePrefs();
    return true;
}

void StepCreatePreferences() {
    // Takes the hooks already installed, changes one member and installs the set again. Starting
    // from an empty struct would drop the hooks that other areas had put in.
    HandleObjectInfo::Hooks hooks = HandleObjectInfo::GetInstalledHooks();
    hooks.mpSavePreferences = &SavePreferencesRecord;
    HandleObjectInfo::InstallHooks(&hooks);
    // The cache is made at step 14 and this is step 28. When making it failed, the start is
    // already marked as failed, and this step leaves the preferences handle as it was.
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (cache == nullptr)
        return;
    const Symbol name("prefs.prop");
    // The set is generated in memory and registered under its name instead of being read from a
    // file. It has to exist before step 35, where LoadUserPrefs runs.
    HandleBase handle = cache->GetTable().AddGeneratedObject(new PropertySet(), GetTypeDescription<PropertySet>(), true, &name);
    *GameEngine::GetPreferences() = Handle<PropertySet>(handle);
    if (HandleObjectInfo* info = handle.GetHandleObjectInfo())
        info->SetNonPurgable(true);
    // Enabling and disabling resource sets records them here ("Resource Active Sets").
    ResourcePatchSet::SetPreferences(GameEngine::GetPreferenceSet());
}

// Writes of unchanged values are reported while the preferences ask for it.
void StepWatchUnchangedKeySetOption() {
    // Runs as step 36, straight after the step that loads the user's preferences, although its row
    // in the shell's table stands before the window's.
    if (Handle<PropertySet>* prefs = GameEngine::GetPreferences())
        PropertySet::Initialize(*prefs);
}

// The game window through the platform layer; the renderer adds its device to this step. A
// window that survived a restart is kept.
void StepCreateGameWindow() {
    // Power suspend and resume pause the engine.
    GameWindow_WTL::Hooks windowHooks = GameWindow_WTL::GetHooks();
    // Only the pause member is replaced, so other window hooks stay. This is done before the check
    // for an existing window, so a window kept over a restart gets the hook as well.
    windowHooks.mSetPaused = &GameEngine::SetPaused;
    GameWindow_WTL::SetHooks(windowHooks);
    PlatformLayer& layer = PlatformLayer::Get();
    // Counterpart of StepDestroyGameWindow, which leaves the window alone when a restart was
    // requested.
    if (layer.HasGameWindow())
        return;
    // This failure does not set sbStartFailed here. It is shown through the platform, and
    // Initialize asks the platform for a fatal error after all steps have run.
    if (!layer.CreateGameWindow()) {
        ConsolePrintf("Playhost: the game window could not be created\n");
        if (KVPlatform* platform = KVPlatform::Get())
            platform->ShowFatalError(1);
    }
}

// The lookups that resolve addresses through the locations, and the schema files' places.
void StepCreateRootLocation() {
    // The root location comes first because the lookups installed next resolve through the
    // locations. StepShutdownLocations goes the other way and removes the lookup before any
    // location.
    ResourceFinder::CreateRootLocation();
    ResourceConcreteLocation::InstallAddressLookup();
    MetaStream_InstallSchemaFileLocations();
}

void StepCollectGameDataDirectories() {
    if (KVPlatform* platform = KVPlatform::Get())
        platform->CollectGameDataDirectories();
}

void StepLoadPlatformSettings() {
    if (KVPlatform::Get() != nullptr)
        KVPlatform::LoadPlatformSettings();
}

// The user and temporary locations, the user's preferences and the project's settings.
void StepCreateLocationsAndLoadProps() {
    GameEngine::CreateUserLocation();
    GameEngine::CreateTempLocations();
    GameEngine::LoadUserPrefs();
    GameEngine::LoadProjectProps();
}

void StepCreateAsyncLoadManager() {
    if (!AsyncLoadManager::Initialize())
        FailStart("the asynchronous loader");
}

void StepEnsureCurrentThread() {
    // Called for its effect: asking for the current thread's record makes it when there is none.
    // The returned record is not needed.
    ThreadData::GetCurrent();
}

// ---- Shutdown steps --------------------------------------------------------------------------

void StepStopQueuedActions() {
    // First step of the shutdown, so queued actions are cleared while the caches, locations and
    // symbol table still stand.
    MTQueuedActions_Clear();
    SymbolTable::ReleasePending();
}

void StepPlatformOnShutdown() {
    if (KVPlatform* platform = KVPlatform::Get())
        platform->OnShutdown();
}

// Usage counters, after a normal run only; absent counters count from 0 (a first run's exit is
// one shutdown, and its time is in the total).
void StepUpdateUsagePreferences() {
    // A restart is not counted as an exit, so the counters change only on the pass that really
    // ends the program. The request flag is still readable here because Startup clears it at the
    // start of the next pass.
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    if (GameEngine::IsRestartRequested() || prefs == nullptr)
        return;
    // A missing key gives a null pointer and counts as 0, so the first exit stores 1; a stored 4
    // becomes 5. The value is read out before the set is changed.
    const int32_t* shutdowns = prefs->GetKeyValue<int32_t>(kSymUsageShutdownCount);
    prefs->SetKeyValue<int32_t>(kSymUsageShutdownCount, (shutdowns != nullptr ? *shutdowns : 0) + 1);
    const float session = FrameTimer::Get().GetGameTime();
    prefs->SetKeyValue<float>(kSymUsageSessionExecutionTime, session);
    // Fetched after the session value has been set, so no pointer into the set is held across that
    // change. With a stored total of 300 and a session of 120 the new total is 420.
    const float* total = prefs->GetKeyValue<float>(kSymUsageTotalExecutionTime);
    prefs->SetKeyValue<float>(kSymUsageTotalExecutionTime, (total != nullptr ? *total : 0.0f) + session);
}

// Saved with these values whatever the game set.
void StepSetTimedTextPreferences() {
    if (PropertySet* prefs = GameEngine::GetPreferenceSet()) {
        // Step 5, directly before the save at step 6, so the saved preferences carry these two
        // values.
        prefs->SetKeyValue<float>(kSymTimedTextSecondsPerLetter, 0.075f);
        prefs->SetKeyValue<float>(kSymTimedTextMinSeconds, 1.0f);
    }
}

void StepSavePrefs() {
    // This starts a save that may still be running when the step returns.
    // StepDestroyHandleObjectCache completes it before the preferences are let go. A refusal
    // (false) is ignored, as the shutdown goes on either way.
    GameEngine::SavePrefs();
}

void StepReleaseHandlesAndLoader() {
    // Handles are released here, at step 16, well before the cache behind them is destroyed at
    // step 24.
    KVPlatform::ReleaseHandles();
    AsyncLoadManager::Shutdown();
}

void StepStopApplication() {
    GameEngine::StopApplication();
}

void StepDestroyGameWindow() {
    // On a restart the window stays open and StepCreateGameWindow finds it in the next pass; it is
    // destroyed only when the program ends.
    if (!GameEngine::IsRestartRequested())
        PlatformLayer::Get().DestroyGameWindow();
}

void StepReleaseDefaultCipher() {
    BlowfishCipher::ReleaseDefault();
}

void StepDestroyHandleObjectCache() {
    // The order matters. Pending saves still use the preferences, so they are completed first. The
    // patch sets then forget their pointer to the set, the global handle lets go of it, and only
    // after that does the cache go. Clearing the handle earlier could take the data from under a
    // running save.
    GameEngine::CompletePendingPrefsSaves();
    ResourcePatchSet::SetPreferences(nullptr);
    GameEngine::GetPreferences()->Clear();
    HandleObjectCache::Destroy();
}

void StepShutdownLocations() {
    // The lookup goes first, so no address can be resolved through locations that are being
    // destroyed by the calls below.
    ResourceConcreteLocation::RemoveAddressLookup();
    ResourcePatchSet::DestroyAll();
    ResourceLogicalLocation::DestroyAll();
    ResourceFinder::ReleaseRootLocation();
    ResourceDirectory::ReleaseAll();
}

void StepDestroyStreamCaches() {
    DataStreamContainerCache::Destroy();
    CachePageAllocator::DestroyGlobal();
}

void StepDestroyCoreServices() {
    // One shutdown step that undoes several start-up steps, mostly in reverse: symbol table (21),
    // deferred calls (18), job scheduler (17), thread pools (16), platform (15). The asynchronous
    // heap (19) waits until the pools and the platform are gone, and the type descriptions (9) go
    // last.
    SymbolTable::Destroy();
    DeferredCallQueue::Destroy();
    JobScheduler::Shutdown();
    ThreadPool::Shutdown();
    KVPlatform::Destroy();
    AsyncHeap::Destroy();
    Meta_ShutdownAll();
}

void StepShutdownAllocators() {
    // Exact reverse of start-up steps 4 to 7: intern table, thread registry, event pool,
    // allocators. The main thread's record ends with the registry, which is why Main asks for it
    // again at the top of each pass.
    ResourceAddress::ShutdownInternTable();
    ThreadRegistry::Shutdown();
    EventPool::Destroy();
    KVAllocator::Teardown();
}

// The platform input mapper, the game controller and the mouse, before any input is read.
void StepCreateInput() {
    PlatformInputMapper::CreateDefault();
    RawInput::InitJoystick();
    RawInput::RegisterMouse();
}

// Every input mapper stops; the platform input mapper and the controller go.
void StepShutdownInput() {
    // The mappers are stopped before the platform input mapper is destroyed, and the controller is
    // shut down after both.
    InputMapper::ShutdownAll();
    PlatformInputMapper::Destroy();
    RawInput::ShutdownJoystick();
}

void StepClearInitialized() {
    // The table's own last step. Shutdown clears the flag once more after the table has run, so it
    // ends false whatever the steps did.
    sbInitialized = false;
}

// Ties a function to a step by the step's name. The functions take nothing and return nothing, so
// input and failure travel through the file's statics, such as spInitCommandLine and
// sbStartFailed. The name must match an entry of the name list exactly; the row's place in the
// table does not set when the step runs.
struct StepEntry {
    const char* mpStep;
    EngineStepTable::StepFunction mFunction;
};

// clang-format off
constexpr StepEntry kShellInitializeSteps[] = {
    {"GameEngine::SetCommandLine", &StepSetCommandLine},
    {"GameEngine::TakeEngineStartTime", &StepTakeEngineStartTime},
    {"ThreadRegistry::Shutdown", &StepEndThreadRegistry},
    {"KVAllocator::InitializeDefaults", &StepInitializeAllocators},
    {"EventPool::Create", &StepCreateEventPool},
    {"ThreadRegistry::Initialize", &ThreadRegistry::Initialize},
    {"ResourceAddress::InitializeLock", &ResourceAddress::InitializeInternTable},
    {"EventLogManager::Create", &EventLog_Initialize},
    {"Meta_RegisterAllTypes", &StepRegisterTypes},
    {"Timer::SetTimeBase", &StepSetTimeBase},
    {"ConsoleBase::ConsoleBase", &StepCreateConsole},
    {"GameEngine::ResetObjectIdCounter", &StepResetObjectIdCounter},
    {"HandleObjectCache::HandleObjectCache", &StepCreateHandleObjectCache},
    {"KVPlatform::Create", &KVPlatform::Create},
    {"ThreadPool_Default::CreateHttpPool", &StepCreateThreadPools},
    {"JobScheduler::Initialize", &StepStartJobScheduler},
    {"DeferredCallQueue::Create", &StepCreateDeferredCallQueue},
    {"KVAllocator_AsyncHeap::Create", &StepCreateAsyncHeap},
    {"MTQueuedAction::Initialize", &MTQueuedActions_Initialize},
    {"SymbolTable::Create", &StepCreateSymbolTable},
    {"CachePageAllocator::CreateGlobal", &CachePageAllocator::CreateGlobal},
    {"DataStream_Container::CreatePageCache", &StepCreateContainerPageCache},
    {"DiskCache::Create", &DiskCache::Create},
    {"BlowfishCipher::InitializeDefault", &StepKeyDefaultCipher},
    {"GameEngine::CreatePreferences", &StepCreatePreferences},
    {"PropertySet::WatchUnchangedKeySetOption", &StepWatchUnchangedKeySetOption},
    {"GameEngine::CreateWindowAndRenderer", &StepCreateGameWindow},
    {"ResourceFinder::CreateRootLocation", &StepCreateRootLocation},
    {"KVPlatform::CollectGameDataDirectories", &StepCollectGameDataDirectories},
    {"KVPlatform::LoadPlatformSettings", &StepLoadPlatformSettings},
    {"GameEngine::CreateLocationsAndLoadProps", &StepCreateLocationsAndLoadProps},
    {"AsyncLoadManager::Create", &StepCreateAsyncLoadManager},
    {"GameEngine::SetUpGamePreferences", &GameEngine::SetUpGamePreferences},
    {"PlatformInputMapper::CreateDefault", &StepCreateInput},
    {"GameEngine::OpenModulePropertySets", &GameEngine::OpenModulePropertySets},
    {"GameEngine::OpenGameLogicProps", &GameEngine::OpenGameLogicProps},
    {"GameEngineCommand::RegisterBuilders", &GameEngineCommand::RegisterBuilders},
    {"ThreadRegistry::EnsureCurrentThread", &StepEnsureCurrentThread},
};

// Several rows may share one step: "SaveLoadManager::Destroy" releases the loader, the game logic
// properties and the module property sets, and "InputMapper::ShutdownAll" also removes the command
// builders. A listed step without a row here, such as "Scene::RemoveAll", gets no work from the
// shell.
constexpr StepEntry kShellShutdownSteps[] = {
    {"MTQueuedAction::Shutdown", &StepStopQueuedActions},
    {"KVPlatform::OnShutdown", &StepPlatformOnShutdown},
    {"GameEngine::UpdateUsagePreferences", &StepUpdateUsagePreferences},
    {"GameEngine::SetTimedTextPreferences", &StepSetTimedTextPreferences},
    {"GameEngine::SavePrefs", &StepSavePrefs},
    {"InputMapper::ShutdownAll", &GameEngineCommand::UnregisterBuilders},
    {"SaveLoadManager::Destroy", &StepReleaseHandlesAndLoader},
    {"SaveLoadManager::Destroy", &GameEngine::ReleaseGameLogicProps},
    {"SaveLoadManager::Destroy", &GameEngine::ReleaseModulePropertySets},
    {"InputMapper::ShutdownAll", &StepShutdownInput},
    {"GameEngine::StopApplication", &StepStopApplication},
    {"GameWindow_PC::Destroy", &StepDestroyGameWindow},
    {"BlowfishCipher::ReleaseDefault", &StepReleaseDefaultCipher},
    {"HandleObjectCache::~HandleObjectCache", &StepDestroyHandleObjectCache},
    {"HandleObjectCache::~HandleObjectCache", &DiskCache::Destroy},
    {"ResourceLogicalLocation::ShutdownAll", &StepShutdownLocations},
    {"CachePageAllocator::Destroy", &StepDestroyStreamCaches},
    {"JobScheduler::Shutdown", &StepDestroyCoreServices},
    {"KVAllocator::ShutdownDefaults", &EventLog_Shutdown},
    {"KVAllocator::ShutdownDefaults", &StepShutdownAllocators},
    {"GameEngine::ClearInitialized", &StepClearInitialized},
};
// clang-format on

template <size_t N>
void AddShellSteps(EngineStepTable& table, const StepEntry (&entries)[N]) {
    // The array's size is deduced, so a new row is picked up without a count to maintain.
    for (const StepEntry& entry : entries)
        table.Add(entry.mpStep, entry.mFunction);
}

}  // namespace

namespace GameEngine {

EngineStepTable& GetInitializeSteps() {
    // Built on the first call and kept for later ones, so areas can add steps before Main runs and
    // a restart pass uses the same table. The shell's functions are added once, inside the
    // initialiser, before any caller gets the table; adding them in Initialize would double them
    // on every restart.
    static EngineStepTable* spTable = [] {
        auto* table = new EngineStepTable("Initialize", kInitializeStepNames, kInitializeStepCount);
        AddShellSteps(*table, kShellInitializeSteps);
        return table;
    }();
    return *spTable;
}

EngineStepTable& GetShutdownSteps() {
    // Built in the same way as the start-up table: once, with the shell's functions in it before
    // the first caller can add its own.
    static EngineStepTable* spTable = [] {
        auto* table = new EngineStepTable("Shutdown", kShutdownStepNames, kShutdownStepCount);
        AddShellSteps(*table, kShellShutdownSteps);
        return table;
    }();
    return *spTable;
}

// Steps return nothing, so the answer is gathered in sbStartFailed, which is cleared first;
// otherwise a failed pass would spoil the next one. The caller's string must stay valid for the
// whole call, since steps read it through the statics.
bool Initialize(const char* commandLine) {
    spInitCommandLine = commandLine;
    sbStartFailed = false;
    GetInitializeSteps().RunAll();
    // Stored data names types by the CRC of their name: a type built twice under one name (a
    // stand-in left beside the real class) would make that name ambiguous. Checked once every
    // area's start-up step has built its types (the sound step builds its resource types).
    Meta_ReportSharedTypeNames();
    // The command line is current only while the engine initialises.
    SetCommandLine(nullptr);
    spInitCommandLine = nullptr;
    // Brings in failures that were reported to the platform and not through FailStart, such as a
    // game window that could not be created. It needs to come after the steps and before the
    // result is returned.
    if (KVPlatform* platform = KVPlatform::Get(); platform != nullptr && platform->HasFatalError())
        sbStartFailed = true;
    // Shutdown runs whenever initialisation ran, so what did start is taken down again.
    sbInitialized = true;
    // On false, Startup passes the answer on and Main skips the game body, but Main still calls
    // Shutdown, which does its work because sbInitialized is true. The program then ends with 1
    // unless a restart was asked for.
    return !sbStartFailed;
}

// The overload that areas outside this file can call from their steps. It sets the same flag as
// the file-local one but prints nothing.
void FailStart() {
    sbStartFailed = true;
}

bool HasStartFailed() {
    // While the steps are running this reflects FailStart calls only; a fatal error known just to
    // the platform is added after the last step.
    return sbStartFailed;
}

void Shutdown() {
    // Main calls Shutdown on every pass without asking first, and a second call in a row returns
    // here.
    if (!sbInitialized)
        return;
    // The event log is ended inside this table, at step 28, so anything to be logged about the
    // exit has to be written before it, as Main does with its "Engine Shutdown" event.
    GetShutdownSteps().RunAll();
    sbInitialized = false;
}

bool IsInitialized() {
    return sbInitialized;
}

bool SavePrefs() {
    const char* path = GetExecutablePath();
    // Finds the last slash, so "game/autorun.exe" gives "autorun.exe" and no save is made. A path
    // without a slash is compared whole, and the comparison is case-sensitive.
    const char* slash = std::strrchr(path, '/');
    const char* name = slash != nullptr ? slash + 1 : path;
    if (std::strcmp(name, "autorun.exe") == 0)
        return false;
    // True means the save was started, not that the file is written. Code that is about to drop
    // the preferences has to call CompletePendingPrefsSaves first.
    return AsyncSavePrefs("prefs.prop", *GetPreferences());
}

}  // namespace GameEngine
