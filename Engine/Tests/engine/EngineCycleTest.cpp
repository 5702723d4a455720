// The engine cycle in-process: the initialisation and shutdown orders, the frame order, the
// game body with its restart loop, and the rules of the reset code and build identification.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/steps/EngineStepTable.h"
#include "engine/FrameLimit.h"
#include "engine/GameEngine.h"
#include "engine/HeadlessPacer.h"
#include "app/services/DiskCache.h"
#include "app/services/KVPlatform.h"
#include "app/window/GameWindow_WTL.h"
#include "app/window/MessageLoop.h"
#include "app/window/PlatformLayer.h"
#include "core/time/FrameTimer.h"
#include "core/text/KeySymbols.h"
#include "core/time/Timer.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "os/threads/ThreadYield.h"
#include "meta/containers/ContainerDescriptions.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourcePatchSet.h"
#include "resource/streams/kinds/DataStreamMemory.h"
#include "resource/propertyset/PropertySet.h"
#include "support/engine/ConsoleCapture.h"
#include "support/host/TempFolder.h"

namespace {

// Records every step the tables run, as "Table:Step".
class StepRecorder {
public:
    StepRecorder() { EngineStepTable::SetObserver(&Observe, this); }
    ~StepRecorder() { EngineStepTable::SetObserver(nullptr, nullptr); }

    std::vector<std::string> Of(const char* table) const {
        std::vector<std::string> steps;
        const std::string prefix = std::string(table) + ":";
        for (const std::string& entry : mEntries)
            if (entry.rfind(prefix, 0) == 0)
                steps.push_back(entry.substr(prefix.size()));
        return steps;
    }
    void Clear() { mEntries.clear(); }
    int32_t Count(const std::string& entry) const {
        int32_t count = 0;
        for (const std::string& e : mEntries)
            count += e == entry ? 1 : 0;
        return count;
    }

private:
    static void Observe(const EngineStepTable& table, const char* step, void* user) {
        static_cast<StepRecorder*>(user)->mEntries.push_back(std::string(table.GetName()) + ":" + step);
    }
    std::vector<std::string> mEntries;
};

std::vector<std::string> StepNames(const EngineStepTable& table) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < table.GetCount(); ++i)
        names.push_back(table.GetStepName(i));
    return names;
}

// Runs frames until one has a positive game time.
void RunFrameWithTime() {
    for (int i = 0; i < 50; ++i) {
        SleepMilliseconds(2);
        GameEngine::Loop();
        if (FrameTimer::Get().GetFrameTime() > 0.0f)
            return;
    }
    FAIL() << "no frame had a positive game time";
}

// What a recording step saw.
std::vector<std::string> gSeen;
void RecordScriptStart() { gSeen.push_back("script start"); }
void RecordScriptEnd() { gSeen.push_back("script end"); }
void RecordCommandLine() { gSeen.push_back(GameEngine::HasCommandLine() ? GameEngine::GetCommandLine() : "(none)"); }

}  // namespace

TEST(EngineCycle, InitializeAndShutdownRunEveryStepInOrder) {
    const EngineStepTable& init = GameEngine::GetInitializeSteps();
    const EngineStepTable& shutdown = GameEngine::GetShutdownSteps();
    ASSERT_EQ(init.GetCount(), 59);
    ASSERT_EQ(shutdown.GetCount(), 29);
    EXPECT_STREQ(init.GetStepName(0), "GameEngine::SetCommandLine");
    EXPECT_STREQ(init.GetStepName(29), "GameEngine::CreateWindowAndRenderer");
    EXPECT_STREQ(init.GetStepName(53), "ScriptManager::Initialize");
    EXPECT_STREQ(shutdown.GetStepName(11), "ScriptManager::Shutdown");
    EXPECT_STREQ(shutdown.GetStepName(28), "GameEngine::ClearInitialized");

    StepRecorder recorder;
    ASSERT_TRUE(GameEngine::Initialize("-run test"));
    EXPECT_TRUE(GameEngine::IsInitialized());
    ASSERT_NE(KVPlatform::Get(), nullptr);
    ASSERT_NE(GameEngine::GetPreferenceSet(), nullptr);
    EXPECT_TRUE(PlatformLayer::Get().HasGameWindow());
    { // The window's power events reach the engine's pause.
        ASSERT_FALSE(GameEngine::IsPaused());
        ASSERT_NE(GameWindow_WTL::GetHooks().mSetPaused, nullptr);
        GameWindow_WTL::GetHooks().mSetPaused(true);
        EXPECT_TRUE(GameEngine::IsPaused());
        GameWindow_WTL::GetHooks().mSetPaused(false);
        EXPECT_FALSE(GameEngine::IsPaused());
    }
    GameEngine::Shutdown();
    EXPECT_FALSE(GameEngine::IsInitialized());
    EXPECT_EQ(KVPlatform::Get(), nullptr);
    EXPECT_EQ(GameEngine::GetPreferenceSet(), nullptr);
    EXPECT_FALSE(PlatformLayer::Get().HasGameWindow());

    EXPECT_EQ(recorder.Of("Initialize"), StepNames(init));
    EXPECT_EQ(recorder.Of("Shutdown"), StepNames(shutdown));
    { // A second shutdown does nothing.
        recorder.Clear();
        GameEngine::Shutdown();
        EXPECT_TRUE(recorder.Of("Shutdown").empty()); }
}

TEST(EngineCycle, AreasAddTheirWorkToNamedSteps) {
    EngineStepTable& init = GameEngine::GetInitializeSteps();
    EngineStepTable& shutdown = GameEngine::GetShutdownSteps();
    gSeen.clear();
    ASSERT_TRUE(init.Add("ScriptManager::Initialize", &RecordScriptStart));
    ASSERT_TRUE(init.Add("GameEngine::TakeEngineStartTime", &RecordCommandLine));
    ASSERT_TRUE(shutdown.Add("ScriptManager::Shutdown", &RecordScriptEnd));
    { // Unknown steps and repeated functions are refused.
        ConsoleCapture console;
        EXPECT_FALSE(init.Add("NoSuchStep", &RecordScriptStart));
        EXPECT_TRUE(console.Contains("NoSuchStep"));
        EXPECT_FALSE(init.Add("ScriptManager::Initialize", &RecordScriptStart)); }

    ASSERT_TRUE(GameEngine::Initialize("-level 2"));
    // The command line is current only while the engine initialises.
    EXPECT_FALSE(GameEngine::HasCommandLine());
    GameEngine::Shutdown();
    EXPECT_TRUE(init.Remove("ScriptManager::Initialize", &RecordScriptStart));
    EXPECT_TRUE(init.Remove("GameEngine::TakeEngineStartTime", &RecordCommandLine));
    EXPECT_TRUE(shutdown.Remove("ScriptManager::Shutdown", &RecordScriptEnd));
    EXPECT_FALSE(shutdown.Remove("ScriptManager::Shutdown", &RecordScriptEnd));
    EXPECT_EQ(gSeen, (std::vector<std::string>{"-level 2", "script start", "script end"}));
}

std::vector<std::string> gStepOrder;
void StepOrderA() { gStepOrder.push_back("a"); }
void StepOrderB() { gStepOrder.push_back("b"); }
void StepOrderFirst() { gStepOrder.push_back("first"); }

// Work that must lead a step the shell fills itself goes in front of what is there.
TEST(EngineCycle, AddFirstRunsBeforeTheStepsOtherWork) {
    static const char* const kNames[] = {"One", "Two"};
    EngineStepTable table("Test", kNames, 2);
    ASSERT_TRUE(table.Add("One", &StepOrderA));
    ASSERT_TRUE(table.Add("One", &StepOrderB));
    ASSERT_TRUE(table.AddFirst("One", &StepOrderFirst));
    EXPECT_FALSE(table.AddFirst("One", &StepOrderA));  // already held
    gStepOrder.clear();
    table.RunAll();
    EXPECT_EQ(gStepOrder, (std::vector<std::string>{"first", "a", "b"}));
}

// A normal exit counts one more shutdown and adds the session's time to the total, from 0 when
// the keys are absent (a first run).
TEST(EngineCycle, ShutdownUpdatesTheUsagePreferences) {
    struct Case {
        bool mbStored;
        int32_t mShutdowns;
        float mTotalBefore;
    };
    for (const Case& c : {Case{true, 4, 10.0f}, Case{false, 0, 0.0f}}) {
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        PropertySet* prefs = GameEngine::GetPreferenceSet();
        ASSERT_NE(prefs, nullptr);
        prefs->RemoveKey(kSymUsageShutdownCount);
        prefs->RemoveKey(kSymUsageTotalExecutionTime);
        if (c.mbStored) {
            prefs->SetKeyValue<int32_t>(kSymUsageShutdownCount, c.mShutdowns);
            prefs->SetKeyValue<float>(kSymUsageTotalExecutionTime, c.mTotalBefore);
        }
        prefs->SetKeyValue<float>(kSymTimedTextMinSeconds, 3.0f);
        RunFrameWithTime();
        // Look at the preferences right after the step that sets the timed-text values.
        static int32_t sShutdowns = -1;
        static float sSession = -1.0f;
        static float sTotal = -1.0f;
        static float sMinSeconds = -1.0f;
        static float sPerLetter = -1.0f;
        auto inspect = [] {
            PropertySet* set = GameEngine::GetPreferenceSet();
            sShutdowns = *set->GetKeyValue<int32_t>(kSymUsageShutdownCount);
            sSession = *set->GetKeyValue<float>(kSymUsageSessionExecutionTime);
            sTotal = *set->GetKeyValue<float>(kSymUsageTotalExecutionTime);
            sMinSeconds = *set->GetKeyValue<float>(kSymTimedTextMinSeconds);
            sPerLetter = *set->GetKeyValue<float>(kSymTimedTextSecondsPerLetter);
        };
        EngineStepTable& shutdown = GameEngine::GetShutdownSteps();
        ASSERT_TRUE(shutdown.Add("GameEngine::SavePrefs", inspect));
        GameEngine::Shutdown();
        shutdown.Remove("GameEngine::SavePrefs", inspect);
        EXPECT_EQ(sShutdowns, c.mShutdowns + 1) << c.mbStored;
        EXPECT_GT(sSession, 0.0f);
        EXPECT_FLOAT_EQ(sTotal, c.mTotalBefore + sSession) << c.mbStored;
        EXPECT_FLOAT_EQ(sMinSeconds, 1.0f);
        EXPECT_FLOAT_EQ(sPerLetter, 0.075f);
    }
}

TEST(EngineCycle, FrameRunsItsUpdatesInOrder) {
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    StepRecorder recorder;
    RunFrameWithTime();
    std::vector<std::string> frame = recorder.Of("Frame");
    // The last frame is the one with a positive game time; drop what came before it.
    const std::vector<std::string> expected = {
        "PlaybackController::UpdateAll",
        "SoundSystem::Update",
        "StoreClients::Update",
        "MTQueuedAction::ProcessQueueB", "MTQueuedAction::ProcessQueueA", "PropertySet::FlushPendingCallbacks",
        "InputMapper::UpdateAll", "PropertySet::FlushPendingCallbacks",
        "Scene::UpdateAll",
        "Agent::UpdateAll", "MTQueuedAction::ProcessQueueA",
        "SaveLoadManager::Update",
        "ScriptManager::Update", "PropertySet::FlushPendingCallbacks",
        "DialogManager::Update", "PropertySet::FlushPendingCallbacks",
        "Chore::UpdateAgentAttachments",
        "AnimationManager::UpdateAgents", "PropertySet::FlushPendingCallbacks", "MTQueuedAction::ProcessQueueA",
        "NavCam::UpdateAll",
        "StyleIdleManager::UpdateAll",
        "K3Texture::UpdateAll",
        "Periodic::UpdateAll",
        "WalkAnimator::UpdateAll", "MTQueuedAction::ProcessQueueA",
        "EventLogFileList::Update",
        "K3EffectCache::UpdatePreload",
        "GameEngine::PostUpdateScriptCall", "PropertySet::FlushPendingCallbacks",
        "DeferredCallQueue::Drain",
        "DiskCache::Update", "MTQueuedAction::ProcessQueueA",
        "CloudUserSpace::Update",
        "CKelNetCore::Update",
        "GameEngine::RenderStep",
        "AsyncLoadManager::UpdateMainThread",
        "PostEffects::EndFrame",
        "PendingSystemMessages::Update",
        "DiskCache::EndFrameUpdate",
        "HandleObjectCache::CheckMemory",
        "HandleObjectCache::UpdateSweeps",
        "Timer::EndFrame",
    };
    ASSERT_GE(frame.size(), expected.size());
    frame.erase(frame.begin(), frame.end() - static_cast<std::ptrdiff_t>(expected.size()));
    EXPECT_EQ(frame, expected);
    // Queue A five times per frame, queue B once.
    EXPECT_EQ(std::count(expected.begin(), expected.end(), "MTQueuedAction::ProcessQueueA"), 5);

    { // With a time scale of 0 no update runs; the end of the frame still does.
        FrameTimer::Get().SetTimeScale(0.0f);
        recorder.Clear();
        SleepMilliseconds(2);
        EXPECT_TRUE(GameEngine::Loop());
        FrameTimer::Get().SetTimeScale(1.0f);
        std::vector<std::string> idle = recorder.Of("Frame");
        // The saved window mode is applied on the process's third frame, which this one is
        // when the tests before it ran two frames.
        std::erase(idle, "RenderConfiguration::SetWindowed");
        ASSERT_EQ(idle.size(), 7u);
        EXPECT_EQ(idle.front(), "PlaybackController::UpdateAll");
        EXPECT_EQ(idle[1], "PostEffects::EndFrame");
        EXPECT_EQ(idle.back(), "Timer::EndFrame"); }
    GameEngine::Shutdown();
}

TEST(EngineCycle, WindowedIsAppliedOnTheThirdFrameOnly) {
    if (FrameTimer::Get().GetFrameCount() >= 3)
        GTEST_SKIP() << "frames ran before this test in this process";
    static int32_t sApplied = 0;
    static bool sWindowed = true;
    GameEngine::GetFrameHooks().mpSetWindowed = [](bool windowed) {
        ++sApplied;
        sWindowed = windowed;
    };
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    GameEngine::GetPreferenceSet()->SetKeyValue<bool>(kSymWindowed, false);
    for (int i = 0; i < 6; ++i) {
        GameEngine::Loop();
        EXPECT_EQ(sApplied, FrameTimer::Get().GetFrameCount() >= 3 ? 1 : 0);
    }
    GameEngine::Shutdown();
    GameEngine::GetFrameHooks().mpSetWindowed = nullptr;
    EXPECT_EQ(sApplied, 1);
    EXPECT_FALSE(sWindowed);
}

TEST(EngineCycle, RenderStepSkipsDelayedFramesAndReentry) {
    static int32_t sBuilt = 0;
    GameEngine::FrameHooks& hooks = GameEngine::GetFrameHooks();
    hooks.mpBuildFrame = [] {
        ++sBuilt;
        // A build that pumps and so reaches the rendering step again renders nothing there.
        EXPECT_FALSE(GameEngine::RenderStep());
        return true;
    };
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    GameEngine::SetFrameDelay(3);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(GameEngine::RenderStep()) << i;
    EXPECT_EQ(sBuilt, 0);
    EXPECT_TRUE(GameEngine::RenderStep());
    EXPECT_EQ(sBuilt, 1);
    { // Disabled rendering renders nothing.
        GameEngine::SetRenderingEnabled(false);
        EXPECT_FALSE(GameEngine::RenderStep());
        GameEngine::SetRenderingEnabled(true); }
    { // Resuming from a pause skips the next four frames.
        GameEngine::SetPaused(true);
        GameEngine::SetPaused(true);
        GameEngine::SetPaused(false);
        EXPECT_EQ(GameEngine::GetFrameDelay(), 4);
        GameEngine::SetPaused(false);
        EXPECT_EQ(GameEngine::GetFrameDelay(), 4);
        GameEngine::SetFrameDelay(0); }
    GameEngine::Shutdown();
    hooks.mpBuildFrame = nullptr;
}

// A frame handed to the render thread gives the disk cache's copies a step of their own: a
// copy asked for before it has begun after it.
TEST(EngineCycle, RenderedFramesAdvanceTheDiskCache) {
    struct Requester final : DiskCacheRequester {
        bool UseCachedStream(const Ptr<DataStream>&) override { return true; }
        void RestoreSourceStream() override {}
    } requester;
    GameEngine::FrameHooks& hooks = GameEngine::GetFrameHooks();
    hooks.mpBuildFrame = [] { return true; };
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    TempFolder folder("render-disk-cache");
    // Deleted with every location at shutdown.
    new ResourceConcreteLocation_Directory(Symbol(DiskCache::kLocationName), String(folder.GetPath().c_str()));
    DiskCacheRequest request;
    request.mNameKey = 0x5EED;
    request.mpSource = DataStreamMemory::Create(ResourceAddress(Symbol("source.bin")));
    uint8_t bytes[16] = {1, 2, 3};
    DataStreamOp op;
    op.mpBuffer = bytes;
    op.mSize = sizeof(bytes);
    ASSERT_TRUE(request.mpSource->Write(op));
    ASSERT_NE(DiskCache::Get(), nullptr);
    DiskCache::Get()->Request(&requester, request);
    ASSERT_TRUE(GameEngine::RenderStep());
    const std::string copy = folder.File(DiskCache::MakeFileName(0x5EED, sizeof(bytes)).c_str());
    EXPECT_TRUE(std::filesystem::exists(copy + ".temp") || std::filesystem::exists(copy));
    DiskCache::Get()->CancelFor(&requester);
    GameEngine::Shutdown();
    hooks.mpBuildFrame = nullptr;
}

TEST(EngineCycle, MainRunsThePassesAndRestartsOnRequest) {
    // An idle handler that asks for a restart in the first pass and ends the second.
    struct Driver final : IdleHandler {
        int32_t mPass = 0;
        bool mbQuitPosted = false;
        void OnIdle() override {
            ++mPass;
            if (mPass == 1) {
                GameEngine::SetResetUserBit(3, true);
                GameEngine::SetResetReason(GameEngine::kResetReasonScriptEngine, true);
                GameEngine::RequestRestart();
            } else if (!mbQuitPosted) {
                // Taken by the next pass's pump: the first in the restarted engine.
                MessageLoop::Get().PostQuit();
                mbQuitPosted = true;
            }
        }
    } driver;
    // The game window is made once and survives the restart.
    struct CountingLayer final : PlatformLayer {
        bool CreateGameWindow() override {
            ++mCreated;
            return PlatformLayer::CreateGameWindow();
        }
        void DestroyGameWindow() override {
            mDestroyed += HasGameWindow() ? 1 : 0;
            PlatformLayer::DestroyGameWindow();
        }
        int32_t mCreated = 0;
        int32_t mDestroyed = 0;
    } layer;
    PlatformLayer::Install(&layer);
    MessageLoop::Get().AddIdleHandler(&driver);
    StepRecorder recorder;
    const int exitCode = GameEngine::Main("");
    MessageLoop::Get().RemoveIdleHandler(&driver);
    PlatformLayer::Install(nullptr);
    EXPECT_EQ(layer.mCreated, 1);
    EXPECT_EQ(layer.mDestroyed, 1);
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(GameEngine::IsInitialized());
    EXPECT_FALSE(GameEngine::IsRestartRequested());
    EXPECT_EQ(recorder.Count("Initialize:GameEngine::SetCommandLine"), 2);
    EXPECT_EQ(recorder.Count("Shutdown:GameEngine::ClearInitialized"), 2);
    EXPECT_EQ(recorder.Count("GameBody:ScriptManager::Shutdown"), 2);
    EXPECT_TRUE(GameEngine::GetResetUserBit(3));
    EXPECT_EQ(GameEngine::GetResetCode() & GameEngine::kResetReasonMask, GameEngine::kResetReasonScriptEngine);
    // The build string was recorded once, though two passes started.
    int32_t count = 0;
    const char* const* info = GameEngine::GetBuildVersionInfo(&count);
    int32_t matches = 0;
    for (int32_t i = 0; i < count; ++i)
        matches += GameEngine::GetBuildString() == info[i] ? 1 : 0;
    EXPECT_EQ(matches, 1);
    GameEngine::SetResetCode(16);
}

TEST(EngineCycle, FrameLimitEndsTheLoopAfterItsFrames) {
    FrameLimit limit;
    limit.Start(4);
    const int32_t before = FrameTimer::Get().GetFrameCount();
    EXPECT_EQ(GameEngine::Main(nullptr), 0);
    limit.Stop();
    EXPECT_TRUE(limit.HasPostedQuit());
    EXPECT_EQ(FrameTimer::Get().GetFrameCount() - before, 4);
}

TEST(EngineCycle, PausedPassesRunNoFrameAndThrottle) {
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    const int32_t frames = FrameTimer::Get().GetFrameCount();
    GameEngine::SetPaused(true);
    const uint64_t start = Timer::ReadCycles();
    for (int i = 0; i < 5; ++i)
        GameEngine::RunMainLoopPass();
    const double seconds = static_cast<double>(Timer::ReadCycles() - start) * Timer::GetSecondsPerCycle();
    EXPECT_EQ(FrameTimer::Get().GetFrameCount(), frames);
    // A pass less than 0.033 s after the previous one sleeps 30 ms: of five passes at least
    // every other one sleeps.
    EXPECT_GE(seconds, 0.055);
    GameEngine::SetPaused(false);
    GameEngine::RunMainLoopPass();
    EXPECT_EQ(FrameTimer::Get().GetFrameCount(), frames + 1);
    GameEngine::SetFrameDelay(0);
    GameEngine::Shutdown();
}

// A clock for the main loop's pacer that moves only when the pacer sleeps.
double gPacedNow = 0.0;
int32_t gPacedSleeps = 0;
double PacedClock() {
    return gPacedNow;
}
void PacedSleep(uint32_t milliseconds) {
    ++gPacedSleeps;
    gPacedNow += milliseconds / 1000.0;
}

TEST(EngineCycle, HeadlessPassesFollowTheFrameRatePreference) {
    // A game window no display shows (the headless window system's kind): the loop paces
    // itself at "Headless Frame Rate". Two seconds of the pacer's clock hold rate x 2 frames.
    struct Case {
        const char* mName;
        bool mbSet;
        float mRate;
        int32_t mFrames;  // in two seconds
    };
    const Case cases[] = {
        {"absent: 60", false, 0.0f, 120},
        {"30", true, 30.0f, 60},
        {"24", true, 24.0f, 48},
        {"100", true, 100.0f, 200},
    };
    PlatformLayer layer;
    PlatformLayer::Install(&layer);
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    ASSERT_TRUE(layer.HasGameWindow());
    ASSERT_FALSE(layer.IsFramePacedByDisplay());
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    ASSERT_NE(prefs, nullptr);
    const Symbol key("Headless Frame Rate");
    HeadlessPacer& pacer = HeadlessPacer::GetMainLoopPacer();
    for (const Case& c : cases) {
        if (c.mbSet)
            prefs->SetKeyValue<float>(key, c.mRate);
        else
            prefs->RemoveKey(key);
        gPacedNow = 1000.0;
        pacer.SetClock(&PacedClock, &PacedSleep);
        GameEngine::RunMainLoopPass();  // the first pass starts the count
        const int32_t first = FrameTimer::Get().GetFrameCount();
        int32_t passes = 0;
        while (gPacedNow < 1002.0 - 1e-9 && passes < 1000) {
            GameEngine::RunMainLoopPass();
            ++passes;
        }
        // Sleeps are whole milliseconds, so a frame may run up to 1 ms late.
        EXPECT_NEAR(FrameTimer::Get().GetFrameCount() - first, c.mFrames, c.mFrames / 50 + 1) << c.mName;
    }
    // 0 runs unpaced: passes never sleep.
    prefs->SetKeyValue<float>(key, 0.0f);
    gPacedSleeps = 0;
    for (int i = 0; i < 20; ++i)
        GameEngine::RunMainLoopPass();
    EXPECT_EQ(gPacedSleeps, 0);
    prefs->RemoveKey(key);
    pacer.SetClock(nullptr, nullptr);
    GameEngine::SetFrameDelay(0);
    GameEngine::Shutdown();
    PlatformLayer::Install(nullptr);
}

TEST(EngineCycle, FailedStartEndsWithExitCodeOne) {
    auto fail = [] { KVPlatform::Get()->ShowFatalError(1); };
    EngineStepTable& init = GameEngine::GetInitializeSteps();
    ASSERT_TRUE(init.Add("GameEngine::CreateWindowAndRenderer", fail));
    StepRecorder recorder;
    int exitCode = 0;
    {
        ConsoleCapture console;
        exitCode = GameEngine::Main(nullptr);
        EXPECT_TRUE(console.Contains("fatal error"));
    }
    init.Remove("GameEngine::CreateWindowAndRenderer", fail);
    EXPECT_EQ(exitCode, 1);
    // No frame ran, and everything that started was shut down again.
    EXPECT_TRUE(recorder.Of("Frame").empty());
    EXPECT_EQ(recorder.Count("Shutdown:GameEngine::ClearInitialized"), 1);
    EXPECT_FALSE(GameEngine::IsInitialized());
}

// A quit asked while the engine starts (EngineQuit in the project script) waits for the main
// loop's first pump, as the window's quit message does: the first pass ends the game with its
// exit code. The frame limit ends a loop that lost the quit.
TEST(EngineCycle, QuitAskedAtStartEndsTheFirstPass) {
    auto quit = [] { GameEngine::RequestQuit(3); };
    EngineStepTable& init = GameEngine::GetInitializeSteps();
    ASSERT_TRUE(init.Add("ScriptManager::RunProjectScript", quit));
    FrameLimit limit;
    limit.Start(5);
    const int32_t before = FrameTimer::Get().GetFrameCount();
    const int exitCode = GameEngine::Main(nullptr);
    limit.Stop();
    init.Remove("ScriptManager::RunProjectScript", quit);
    EXPECT_EQ(exitCode, 3);
    EXPECT_EQ(FrameTimer::Get().GetFrameCount() - before, 1);
    EXPECT_FALSE(limit.HasPostedQuit());
}

// Resource sets enabled in a running engine are recorded in its preferences, with their
// priorities; a disabled one leaves them.
TEST(EngineCycle, ResourceSetsAreRecordedInThePreferences) {
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    ResourcePatchSet* set = ResourcePatchSet::Create(Symbol("Recorded"), 7, 0);  // deleted at shutdown
    ASSERT_TRUE(set->Enable(true, true));
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    ASSERT_NE(prefs, nullptr);
    const auto* active = prefs->GetKeyValue<Map<Symbol, int>>(Symbol("Resource Active Sets"), false);
    ASSERT_NE(active, nullptr);
    ASSERT_EQ(active->count(Symbol("Recorded")), 1u);
    EXPECT_EQ(active->find(Symbol("Recorded"))->second, 7);
    ASSERT_TRUE(set->Disable(true, nullptr));
    active = prefs->GetKeyValue<Map<Symbol, int>>(Symbol("Resource Active Sets"), false);
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->count(Symbol("Recorded")), 0u);
    GameEngine::Shutdown();
}

TEST(EngineMain, ResetCodeRules) {
    GameEngine::SetResetCode(16);
    EXPECT_EQ(GameEngine::GetResetCode(), 16u);
    GameEngine::SetResetReason(0x20, true);  // replaces bits 4-6 only
    EXPECT_EQ(GameEngine::GetResetCode(), 0x20u);
    GameEngine::SetResetCode(0x1F3F);
    GameEngine::SetResetReason(0x40, true);
    EXPECT_EQ(GameEngine::GetResetCode(), 0x1F4Fu);
    GameEngine::SetResetReason(0x10000, false);  // ORed into the whole code
    EXPECT_EQ(GameEngine::GetResetCode(), 0x11F4Fu);

    GameEngine::SetResetCode(0);
    struct Case {
        int32_t index;
        bool on;
        uint32_t code;
    };
    const Case cases[] = {{0, true, 0x100}, {7, true, 0x8100}, {0, false, 0x8000}, {8, true, 0x8000}, {-1, true, 0x8000}};
    for (const Case& c : cases) {
        GameEngine::SetResetUserBit(c.index, c.on);
        EXPECT_EQ(GameEngine::GetResetCode(), c.code) << c.index;
    }
    EXPECT_TRUE(GameEngine::GetResetUserBit(7));
    EXPECT_FALSE(GameEngine::GetResetUserBit(8));
    EXPECT_FALSE(GameEngine::GetResetUserBit(-1));
    EXPECT_FALSE(GameEngine::NeedsReset());
    GameEngine::SetResetCode(16);
}

TEST(EngineMain, BuildVersionInfoKeepsDistinctTextsWithinItsLimits) {
    GameEngine::ClearBuildVersionInfo();
    GameEngine::AddBuildVersionInfo("alpha");
    GameEngine::AddBuildVersionInfo("alpha");
    GameEngine::AddBuildVersionInfo("");
    GameEngine::AddBuildVersionInfo(nullptr);
    int32_t count = -1;
    const char* const* info = GameEngine::GetBuildVersionInfo(&count);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(info[0], "alpha");
    EXPECT_EQ(info[1], nullptr);

    { // 64 texts at most.
        GameEngine::ClearBuildVersionInfo();
        for (int i = 0; i < 70; ++i)
            GameEngine::AddBuildVersionInfo(std::to_string(i).c_str());
        info = GameEngine::GetBuildVersionInfo(&count);
        EXPECT_EQ(count, 64);
        EXPECT_STREQ(info[63], "63");
        EXPECT_EQ(info[64], nullptr); }
    { // 1024 bytes of pool at most: exactly full is accepted, one more byte is not.
        GameEngine::ClearBuildVersionInfo();
        const std::string big(511, 'a');
        GameEngine::AddBuildVersionInfo(big.c_str());
        GameEngine::AddBuildVersionInfo(std::string(511, 'b').c_str());
        GameEngine::AddBuildVersionInfo("c");
        GameEngine::GetBuildVersionInfo(&count);
        EXPECT_EQ(count, 2);
        GameEngine::ClearBuildVersionInfo();
        GameEngine::AddBuildVersionInfo(big.c_str());
        GameEngine::AddBuildVersionInfo(std::string(512, 'b').c_str());
        GameEngine::GetBuildVersionInfo(&count);
        EXPECT_EQ(count, 1); }
    GameEngine::ClearBuildVersionInfo();
}

TEST(EngineMain, BuildIdentification) {
    const String build = GameEngine::GetBuildString();
    // "YYYY.MM.DD HH:MM:SS" and a 40-digit revision.
    ASSERT_EQ(build.length(), 19u + 1u + 40u);
    EXPECT_EQ(build.c_str()[4], '.');
    EXPECT_EQ(build.c_str()[10], ' ');
    EXPECT_EQ(build.c_str()[13], ':');
    EXPECT_EQ(GameEngine::GetProductVersion(), String("1.0.0.3"));
    EXPECT_FALSE(GameEngine::GetBuildBranch().empty());
}
