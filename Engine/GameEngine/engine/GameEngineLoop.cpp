// The frame driver: one engine frame in its fixed update order, and the rendering step.
#include <atomic>
#include <iterator>

#include "app/services/DiskCache.h"
#include "engine/steps/EngineStepTable.h"
#include "app/store/GalaxyClient.h"
#include "engine/GameEngine.h"
#include "app/input/InputMapper.h"
#include "app/window/PendingSystemMessages.h"
#include "app/services/PerfCounter.h"
#include "app/window/PlatformLayer.h"
#include "app/store/SteamClient.h"
#include "core/jobs/DeferredCallQueue.h"
#include "core/time/EngineFrameCounters.h"
#include "core/eventlog/EventLog.h"
#include "core/time/FrameTimer.h"
#include "core/text/KeySymbols.h"
#include "core/time/Periodic.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/AsyncLoadManager.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/queued/MTQueuedActionQueue.h"
#include "resource/propertyset/PropertySet.h"

namespace {

// What follows a step inside the frame's updates: property-change delivery and passes of the
// plain queue of queued main-thread actions (queue A).
enum Tail : uint32_t {
    eTail_None = 0,
    eTail_QueueA = 1,
    eTail_Deliver = 2,
    eTail_DeliverQueueA = 4,  // deliver, then queue A
    eTail_QueueADeliver = 8,  // queue A, then deliver
};

struct FrameStep {
    const char* mpName;
    uint32_t mTail;
};

// clang-format off
constexpr FrameStep kFrameSteps[] = {
    {"PlaybackController::UpdateAll", eTail_None},       // every frame, before the updates
    // The updates, only when the frame's game time is positive.
    {"SoundSystem::Update", eTail_None},                 // 1
    {"StoreClients::Update", eTail_None},                // 2
    {"MTQueuedAction::ProcessQueueB", eTail_QueueADeliver},  // 3
    {"InputMapper::UpdateAll", eTail_Deliver},           // 4
    {"Scene::UpdateAll", eTail_None},                    // 5
    {"Agent::UpdateAll", eTail_QueueA},                  // 6
    {"SaveLoadManager::Update", eTail_None},             // 7
    {"ScriptManager::Update", eTail_Deliver},            // 8
    {"DialogManager::Update", eTail_Deliver},            // 9
    {"Chore::UpdateAgentAttachments", eTail_None},       // 10
    {"AnimationManager::UpdateAgents", eTail_DeliverQueueA},  // 11
    {"NavCam::UpdateAll", eTail_None},                   // 12
    {"StyleIdleManager::UpdateAll", eTail_None},         // 13
    {"K3Texture::UpdateAll", eTail_None},                // 14
    {"Periodic::UpdateAll", eTail_None},                 // 15
    {"WalkAnimator::UpdateAll", eTail_QueueA},           // 16
    {"EventLogFileList::Update", eTail_None},            // 17
    {"K3EffectCache::UpdatePreload", eTail_None},        // 18
    {"GameEngine::PostUpdateScriptCall", eTail_Deliver}, // 19
    {"DeferredCallQueue::Drain", eTail_None},            // 20
    {"DiskCache::Update", eTail_QueueA},                 // 21
    {"CloudUserSpace::Update", eTail_None},              // 22
    {"CKelNetCore::Update", eTail_None},                 // 23
    {"GameEngine::RenderStep", eTail_None},              // 24
    {"AsyncLoadManager::UpdateMainThread", eTail_None},  // 25
    // Every frame, also when the game time is 0.
    {"PostEffects::EndFrame", eTail_None},
    {"PendingSystemMessages::Update", eTail_None},
    {"DiskCache::EndFrameUpdate", eTail_None},
    {"HandleObjectCache::CheckMemory", eTail_None},
    {"HandleObjectCache::UpdateSweeps", eTail_None},
    {"Timer::EndFrame", eTail_None},
};
// clang-format on

constexpr int32_t kFrameStepCount = static_cast<int32_t>(std::size(kFrameSteps));
constexpr int32_t kFirstUpdateStep = 1;
constexpr int32_t kFirstEndStep = 26;
static_assert(kFrameStepCount == kFirstEndStep + 6);

constexpr int32_t kQueuedActionsPerPass = 6;
constexpr int32_t kWindowedFrame = 3;
// A frame that took longer in real time is reported with its time.
constexpr float kLongFrameSeconds = 0.5f;
constexpr const char* kPostUpdateFunction = "EnginePostUpdate";
constexpr const char* kDeliverStepName = "PropertySet::FlushPendingCallbacks";
constexpr const char* kQueueAStepName = "MTQueuedAction::ProcessQueueA";

bool sbRenderedLastFrame = false;
int32_t sFrameDelay = 0;
bool sbRenderingEnabled = true;
// Set by the renderer while its thread is paused (the render thread writes it).
std::atomic<bool> sbRenderingSuspended{false};
int32_t sRenderedFrames = 0;
int32_t sRenderDepth = 0;
bool sbPostUpdateScriptCall = false;

const char* sFrameStepNames[kFrameStepCount];

const char* const* FrameStepNames() {
    for (int32_t i = 0; i < kFrameStepCount; ++i)
        sFrameStepNames[i] = kFrameSteps[i].mpName;
    return sFrameStepNames;
}

void RunQueueA(const EngineStepTable& table) {
    table.Report(kQueueAStepName);
    MTQueuedActions_PumpPlain(kQueuedActionsPerPass);
}

void Deliver(const EngineStepTable& table) {
    table.Report(kDeliverStepName);
    PropertySet::FlushPendingCallbacks();
}

void RunTail(const EngineStepTable& table, uint32_t tail) {
    switch (tail) {
        case eTail_QueueA: RunQueueA(table); break;
        case eTail_Deliver: Deliver(table); break;
        case eTail_DeliverQueueA: Deliver(table); RunQueueA(table); break;
        case eTail_QueueADeliver: RunQueueA(table); Deliver(table); break;
        default: break;
    }
}

// The saved window mode, applied once on the third frame (its key callback handles changes).
void ApplySavedWindowMode(const EngineStepTable& table) {
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    if (FrameTimer::Get().GetFrameCount() != kWindowedFrame || prefs == nullptr)
        return;
    table.Report("RenderConfiguration::SetWindowed");
    const bool* windowed = prefs->GetKeyValue<bool>(kSymWindowed);
    if (GameEngine::GetFrameHooks().mpSetWindowed != nullptr)
        GameEngine::GetFrameHooks().mpSetWindowed(windowed != nullptr ? *windowed : true);
}

// ---- The shell's own steps and those of the areas below it -----------------------------------

// Gives the store clients their time: Steam first, then Galaxy.
void StepUpdateStoreClients() {
    SteamClient::Update();
    GalaxyClient::Update();
}

void StepProcessQueueB() {
    MTQueuedActions_PumpConditional(kQueuedActionsPerPass);
}

void StepPostUpdateScriptCall() {
    if (sbPostUpdateScriptCall && GameEngine::GetFrameHooks().mpCallGlobalScriptFunction != nullptr)
        GameEngine::GetFrameHooks().mpCallGlobalScriptFunction(kPostUpdateFunction);
}

void StepDrainDeferredCalls() {
    if (DeferredCallQueue* queue = DeferredCallQueue::Get())
        queue->Drain(0);
}

// Advances the disk cache's copies by one block (nothing while it has no location).
void StepUpdateDiskCache() {
    if (DiskCache* cache = DiskCache::Get())
        cache->Update();
}

void StepRender() {
    sbRenderedLastFrame = GameEngine::RenderStep();
}

void StepFinishAsyncLoads() {
    if (AsyncLoadManager* loader = AsyncLoadManager::Get())
        loader->ProcessCompletedLoads();
}

void StepRunSystemMessages() {
    PendingSystemMessages::Get().Update();
}

// The low-memory check comes before the sweeps, each in its own row of the frame's end.
void StepCheckMemory() {
    if (HandleObjectCache* cache = HandleObjectCache::Get())
        cache->CheckMemory(0);
}

void StepUpdateSweeps() {
    if (HandleObjectCache* cache = HandleObjectCache::Get())
        cache->UpdateSweeps();
}

void StepEndFrameTimer() {
    FrameTimer::Get().EndFrame();
}

EngineStepTable* MakeFrameTable() {
    auto* table = new EngineStepTable("Frame", FrameStepNames(), kFrameStepCount);
    table->Add("StoreClients::Update", &StepUpdateStoreClients);
    table->Add("MTQueuedAction::ProcessQueueB", &StepProcessQueueB);
    table->Add("InputMapper::UpdateAll", &InputMapper::UpdateAll);
    table->Add("Periodic::UpdateAll", &Periodic::UpdateAll);
    table->Add("GameEngine::PostUpdateScriptCall", &StepPostUpdateScriptCall);
    table->Add("DeferredCallQueue::Drain", &StepDrainDeferredCalls);
    table->Add("DiskCache::Update", &StepUpdateDiskCache);
    table->Add("GameEngine::RenderStep", &StepRender);
    table->Add("AsyncLoadManager::UpdateMainThread", &StepFinishAsyncLoads);
    table->Add("PendingSystemMessages::Update", &StepRunSystemMessages);
    // The disk cache's copies advance at the end of every frame too, also when no update ran.
    table->Add("DiskCache::EndFrameUpdate", &StepUpdateDiskCache);
    table->Add("HandleObjectCache::CheckMemory", &StepCheckMemory);
    table->Add("HandleObjectCache::UpdateSweeps", &StepUpdateSweeps);
    table->Add("Timer::EndFrame", &StepEndFrameTimer);
    return table;
}

}  // namespace

namespace GameEngine {

EngineStepTable& GetFrameSteps() {
    static EngineStepTable* spTable = MakeFrameTable();
    return *spTable;
}

void EndFrameEvent(float rawFrameSeconds, int32_t frameCount) {
    static const Symbol kFrameTime("Frame Time");
    static const Symbol kFrame("Frame");
    if (rawFrameSeconds > kLongFrameSeconds)
        EventLog_AddFloatData(kFrameTime, rawFrameSeconds, 10, eDataSet);
    EventLog_AddIntData(kFrame, frameCount, 0, eDataSet);
    EventLog_EndEvent();
    EventLog_Update();
}

bool Loop() {
    static_cast<void>(PerfCounter::GetLoopCounter());
    const EngineStepTable& table = GetFrameSteps();
    FrameTimer& timer = FrameTimer::Get();
    EventLog_BeginEvent(__FILE__, __LINE__);
    timer.Update(0.0f);
    EngineFrameCounters::AdvanceFrame();
    sbRenderedLastFrame = false;
    const float gameTime = timer.GetFrameTime();
    ApplySavedWindowMode(table);
    table.Run(0);
    if (gameTime > 0.0f) {
        for (int32_t i = kFirstUpdateStep; i < kFirstEndStep; ++i) {
            table.Run(i);
            RunTail(table, kFrameSteps[i].mTail);
        }
    }
    for (int32_t i = kFirstEndStep; i < kFrameStepCount; ++i)
        table.Run(i);
    EndFrameEvent(timer.GetRawFrameTime(), timer.GetFrameCount());
    const PlatformLayer& layer = PlatformLayer::Get();
    return layer.HasGameWindow() && layer.IsGameWindowVisible();
}

bool RenderStep() {
    static_cast<void>(PerfCounter::GetRenderingCounter());
    const bool result = BuildFrameForRenderStep();
    // Boxes open once the frame was handed over, whether it rendered or was skipped.
    OpenRequestedEntryBox();
    return result;
}

bool BuildFrameForRenderStep() {
    bool result = false;
    if (GameEngine::GetFrameHooks().mpNeedsDeviceRecovery != nullptr && GameEngine::GetFrameHooks().mpNeedsDeviceRecovery()) {
        ++sRenderedFrames;
        if (GameEngine::GetFrameHooks().mpRecoverDevice != nullptr)
            GameEngine::GetFrameHooks().mpRecoverDevice();
        return true;
    }
    if (!sbRenderingEnabled || sbRenderingSuspended.load())
        return false;
    if (sFrameDelay > 0) {
        --sFrameDelay;
        return false;
    }
    if (sRenderDepth > 0)
        return false;
    ++sRenderDepth;
    if (PlatformLayer::Get().HasGameWindow()) {
        result = GameEngine::GetFrameHooks().mpBuildFrame != nullptr && GameEngine::GetFrameHooks().mpBuildFrame();
        ++sRenderedFrames;
        // The disk cache's copies advance once more with each frame handed over.
        StepUpdateDiskCache();
    }
    sFrameDelay = 0;
    --sRenderDepth;
    return result;
}

bool WasRenderedLastFrame() {
    return sbRenderedLastFrame;
}

int32_t GetFrameDelay() {
    return sFrameDelay;
}

void SetFrameDelay(int32_t frames) {
    sFrameDelay = frames;
}

void SetRenderingEnabled(bool enabled) {
    sbRenderingEnabled = enabled;
}

bool IsRenderingEnabled() {
    return sbRenderingEnabled;
}

bool IsRenderingSuspended() {
    return sbRenderingSuspended.load();
}

void SetRenderingSuspended(bool suspended) {
    sbRenderingSuspended.store(suspended);
}

int32_t GetRenderedFrameCount() {
    return sRenderedFrames;
}

void SetDoPostUpdateScriptCall(bool on) {
    sbPostUpdateScriptCall = on;
}

bool GetDoPostUpdateScriptCall() {
    return sbPostUpdateScriptCall;
}

}  // namespace GameEngine
