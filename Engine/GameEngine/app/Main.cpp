// Playhost's entry point. The engine's shell (window, main loop, script runtime) is built on
// top of this as the areas above the core arrive; for now the program brings up the engine's
// foundation in its initialisation order, checks that work runs on the job scheduler, reports
// what it found and shuts everything down again in reverse order.
#include <atomic>

#include "core/AsyncHeap.h"
#include "core/ConsoleBase.h"
#include "core/DeferredCallQueue.h"
#include "core/EngineHeap.h"
#include "core/EventPool.h"
#include "core/JobScheduler.h"
#include "core/KVAllocator.h"
#include "core/SymbolTable.h"
#include "core/ThreadPool.h"
#include "core/ThreadRegistry.h"
#include "core/Timer.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaRegistration.h"
#include "render/RenderThread.h"
#include "resource/AsyncLoadManager.h"
#include "resource/BlowfishCipher.h"
#include "resource/CachePageAllocator.h"
#include "resource/DataStreamContainerCache.h"
#include "resource/HandleObjectCache.h"
#include "resource/MTQueuedActionQueue.h"
#include "resource/MetaStreamResource.h"
#include "resource/ResourceAddress.h"
#include "resource/ResourceConcreteLocation.h"
#include "resource/ResourceFinder.h"
#include "resource/ResourceOperations.h"
#include "resource/ResourcePatchSet.h"

namespace {

// Allocators, the main thread's record and scratch block, type registration, timing.
void StartCore() {
    EngineHeap::EnsureCreated();
    KVAllocator::Setup();  // also makes this thread the main thread
    ThreadRegistry::Initialize();
    Meta_RegisterAllTypes();
    Meta_RegisterResourceOperations();
    Timer::Initialize();
    AsyncHeap::Create();
}

// Worker threads, the job scheduler and the queues that hand completions back.
bool StartWork() {
    EventPool::Create();
    if (!ThreadPool::Initialize() || !JobScheduler::Initialize())
        return false;
    RenderThread::InstallSchedulerHooks();
    return DeferredCallQueue::Create();
}

// The handle object cache, the symbol registry, the data-stream and container-stream caches,
// the shared data cipher, the resource-address table, the lookups that resolve addresses
// through the locations, the schema files' locations, the main-thread action queue and the
// asynchronous loader.
bool StartResources() {
    if (!HandleObjectCache::Create())
        return false;
    SymbolTable::Create();
    CachePageAllocator::CreateGlobal();
    ResourceAddress::InitializeInternTable();
    ResourceConcreteLocation::InstallAddressLookup();
    ResourceFinder::CreateRootLocation();
    MetaStream_InstallSchemaFileLocations();
    MTQueuedActions_Initialize();
    return DataStreamContainerCache::Create() && BlowfishCipher::InitDefault() && AsyncLoadManager::Initialize();
}

void Shutdown() {
    AsyncLoadManager::Shutdown();
    MTQueuedActions_Clear();
    BlowfishCipher::ReleaseDefault();
    DataStreamContainerCache::Destroy();
    HandleObjectCache::Destroy();
    ResourceConcreteLocation::RemoveAddressLookup();
    ResourcePatchSet::DestroyAll();
    ResourceLogicalLocation::DestroyAll();
    ResourceFinder::ReleaseRootLocation();
    ResourceAddress::ShutdownInternTable();
    CachePageAllocator::DestroyGlobal();
    SymbolTable::Destroy();
    DeferredCallQueue::Destroy();
    RenderThread::RemoveSchedulerHooks();
    JobScheduler::Shutdown();
    ThreadPool::Shutdown();
    EventPool::Destroy();
    AsyncHeap::Destroy();
    Meta_ShutdownAll();
    KVAllocator::Teardown();
    ThreadRegistry::Shutdown();
}

// Runs a batch of jobs on the workers and waits for all of them.
int RunJobCheck() {
    static std::atomic<int> sRuns{0};
    JobScheduler* scheduler = JobScheduler::Get();
    constexpr int kJobs = 64;
    for (int i = 0; i < kJobs; ++i)
        scheduler->Wait(scheduler->SubmitGenericJob([](void*) { sRuns.fetch_add(1); }, nullptr));
    return sRuns.load();
}

}  // namespace

int main(int argc, char** argv) {
    const char* game = argc > 1 ? argv[1] : "Game";
    StartCore();
    if (!StartWork() || !StartResources()) {
        ConsolePrintf("Playhost: the engine could not start\n");
        Shutdown();
        return 1;
    }
    ConsolePrintf("Playhost: game folder '%s'\n", game);
    ConsolePrintf("Playhost: engine heap budget %llu MiB, %llu bytes in use\n",
                  static_cast<unsigned long long>(EngineHeap::GetBudget() >> 20),
                  static_cast<unsigned long long>(EngineHeap::GetBytesInUse()));
    ConsolePrintf("Playhost: %d worker groups, %d of 64 jobs ran\n", JobScheduler::Get()->GetGroupCount(),
                  RunJobCheck());
    ConsolePrintf("Playhost: this build cannot load or play a game yet (no scripts, scenes or renderer run); nothing to play.\n");
    Shutdown();
    return 0;
}
