// The main-thread sound system: its start with and without the audio thread's back end, a
// failed start that turns every call into a no-op, pause and mute order, readiness, and plays
// of each kind with their controllers, lengths and channel ids.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include <thread>

#include "SoundBankSource.h"
#include "engine/GameEngine.h"
#include "core/threads/ThreadRegistry.h"
#include "core/text/SymbolTable.h"
#include "core/time/EngineFrameCounters.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/ResourceOperations.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/locations/ResourceLogicalLocation.h"
#include "script/framer/ResourceFramer.h"
#include "sound/system/SoundSystemEngineSteps.h"
#include "sound/SoundBankFormat.h"
#include "sound/SoundTypes.h"
#include "script/runtime/PlaybackController.h"
#include "os/sync/CriticalSection.h"
#include "sound/queues/ReplySlot.h"
#include "sound/queues/SoundMessages.h"
#include "sound/system/SoundSystemTestSupport.h"
#include "support/engine/ConsoleCapture.h"
#include "support/host/ScopedEnvironment.h"
#include "support/host/TempFolder.h"

namespace {

namespace Msg = SoundSystemInternal::SoundMessage;
using SoundSystemTest::QueuedSystemTest;
using SoundSystemTest::Record;

TEST(SoundSystemLife, StartsOnceWaitsForTheThreadAndShutsDown) {
    ThreadRegistry::Initialize();
    ScopedEnvironment environment;
    environment.Set("PLAYHOST_SOUND_DEVICE", "none");
    SoundSystem::NotifyResourcesChanged();  // before the start: kept for it
    SoundSystem::RequestReset();            // before the start: nothing
    SoundSystem::Initialize();
    SoundSystem* first = SoundSystem::Get();
    ASSERT_NE(first, nullptr);
    SoundSystemImplementation& impl = first->GetImplementation();
    EXPECT_TRUE(impl.mbInitComplete.load());
    EXPECT_FALSE(SoundSystem::IsDisabled());
    EXPECT_FALSE(impl.mbResetRequested);
    EXPECT_FALSE(SoundSystem::HasStudioMasterBanks());
    EXPECT_TRUE(SoundSystem::IsReady());
    SoundSystem::Initialize();
    EXPECT_EQ(SoundSystem::Get(), first);
    // Requests and holds reach the running thread and come back.
    SoundSystem::SetPaused(true);
    SoundSystem::SetPaused(false);
    SoundSystem::SetAudioThreadPauseThreshold(2.0f);
    EXPECT_DOUBLE_EQ(impl.mContext.mPauseThreshold, 2.0);
    EXPECT_TRUE(SoundSystem::WaitForPreloads(5.0));
    // The device goes and comes back; the master banks, absent, are looked for again.
    SoundSystem::ShutdownTemporarily();
    SoundSystem::RestartFromTemporaryShutdown();
    SoundSystem::ReloadMasterBanks();
    EXPECT_EQ(impl.mContext.mpMasterBank, nullptr);
    SoundSystem::SetPaused(true);  // answered: the thread is alive after all of it
    SoundSystem::Update();
    SoundSystem::Shutdown();
    EXPECT_FALSE(SoundSystem::IsInitialized());
    EXPECT_EQ(SoundSystem::Get(), nullptr);
}

// A game without "master.audiobus" keeps the audio thread's default buses: the resource is
// looked for before it is loaded, so its absence is no failed load on the console.
TEST(SoundSystemLife, WithoutAMasterBusResourceTheStartReportsNoFailedLoad) {
    ThreadRegistry::Initialize();
    const bool ownCache = HandleObjectCache::Get() == nullptr;
    if (ownCache) {
        ASSERT_TRUE(HandleObjectCache::Create());
    }
    ScopedEnvironment environment;
    environment.Set("PLAYHOST_SOUND_DEVICE", "none");
    {
        ConsoleCapture console;
        SoundSystem::Initialize();
        ASSERT_NE(SoundSystem::Get(), nullptr);
        EXPECT_FALSE(SoundSystem::Get()->GetImplementation().mpMasterBusHolder);
        EXPECT_FALSE(console.Contains("Failed to load"));
        SoundSystem::Shutdown();
    }
    if (ownCache)
        HandleObjectCache::Destroy();
}

// With both master banks in a location, the start loads them: the banks mix, and the system is
// ready only once the frame has sent the bank requests made since.
TEST(SoundSystemLife, StartsWithMasterBanksAndIsReadyOnceRequestsAreSent) {
    ThreadRegistry::Initialize();
    ScopedEnvironment environment;
    environment.Set("PLAYHOST_SOUND_DEVICE", "none");
    TempFolder folder("masterbanks");
    for (const char* name : {"Master Bank.bank", "Master Bank.strings.bank"}) {
        SoundBankData data;
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(SoundBankSource::Parse("bus {00000009-0000-0000-0000-000000000001} bus:/\n", "", &data, &error))
            << error;
        ASSERT_TRUE(SoundBankFormat::Write(data, &bytes, &error)) << error;
        std::ofstream(folder.File(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ResourceFinder::CreateRootLocation();
    ResourceConcreteLocation_Directory location(Symbol("<Master>/"), String(folder.GetPath().c_str()));
    ResourceFinder::GetRootLocation()->AddChild(Symbol("Master"), 100, &location);
    location.Rescan();
    SoundSystem::Initialize();
    EXPECT_FALSE(SoundSystem::IsDisabled());
    EXPECT_TRUE(SoundSystem::HasStudioMasterBanks());
    SoundSystem::Update();  // nothing pending: settled
    EXPECT_TRUE(SoundSystem::IsReady());
    SoundSystem::LoadEventBank(Symbol("missing.bank"), Symbol("scene"));
    EXPECT_FALSE(SoundSystem::IsReady());
    SoundSystem::Update();
    EXPECT_TRUE(SoundSystem::IsReady());
    SoundSystem::Shutdown();
    ResourceFinder::GetRootLocation()->RemoveChild(Symbol("Master"), &location);
    ResourceFinder::ReleaseRootLocation();
}

// A resource assembly that mounts master banks has a running sound system load them (registering
// the sound steps installs that for the framer). Run in a fresh process: the steps stay registered.
[[noreturn]] void AssembleMasterBanksIntoARunningSystem() {
    ThreadRegistry::Initialize();
    ScopedEnvironment environment;
    environment.Set("PLAYHOST_SOUND_DEVICE", "none");
    TempFolder folder("assembledbanks");
    ResourceFinder::CreateRootLocation();
    SoundSystem::Initialize();
    SoundSystemImplementation& impl = SoundSystem::Get()->GetImplementation();
    const bool before = impl.mContext.mpMasterBank != nullptr;
    for (const char* name : {"Master Bank.bank", "Master Bank.strings.bank"}) {
        SoundBankData data;
        std::vector<uint8_t> bytes;
        std::string error;
        if (!SoundBankSource::Parse("bus {00000009-0000-0000-0000-000000000001} bus:/\n", "", &data, &error) ||
            !SoundBankFormat::Write(data, &bytes, &error))
            std::exit(1);
        std::ofstream(folder.File(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ResourceConcreteLocation_Directory location(Symbol("<Master>/"), String(folder.GetPath().c_str()));
    ResourceFinder::GetRootLocation()->AddChild(Symbol("Master"), 100, &location);
    location.Rescan();
    SoundSystem_RegisterEngineSteps();
    ResourceFramer::Create();
    ResourceFramer::Get()->AssembleResources();
    std::fprintf(stderr, "master banks before %d, after the assembly %d\n", before, impl.mContext.mpMasterBank != nullptr);
    SoundSystem::Shutdown();
    ResourceFramer::Destroy();
    ResourceFinder::GetRootLocation()->RemoveChild(Symbol("Master"), &location);
    std::exit(0);
}

TEST(SoundSystemLife, AnAssemblyLoadsTheMasterBanksItMounted) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(AssembleMasterBanksIntoARunningSystem(), ::testing::ExitedWithCode(0),
                "master banks before 0, after the assembly 1\n");
}

// Both master banks, each with the bus and the events of `events`.
void WriteMasterBanks(const TempFolder& folder, const std::string& events) {
    const std::string source = "bus {00000009-0000-0000-0000-000000000001} bus:/\n" + events;
    for (const char* name : {"Master Bank.bank", "Master Bank.strings.bank"}) {
        SoundBankData data;
        std::vector<uint8_t> bytes;
        std::string error;
        if (!SoundBankSource::Parse(source, "", &data, &error) || !SoundBankFormat::Write(data, &bytes, &error)) {
            std::fprintf(stderr, "bank source: %s\n", error.c_str());
            std::exit(1);
        }
        std::ofstream(folder.File(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

// The same while a bank request of the running system is still pending (the system is not
// ready): the master banks found now replace the loaded ones all the same.
[[noreturn]] void AssembleMasterBanksWhileABankIsPending() {
    ThreadRegistry::Initialize();
    ScopedEnvironment environment;
    environment.Set("PLAYHOST_SOUND_DEVICE", "none");
    TempFolder first("pendingfirst");
    TempFolder second("pendingsecond");
    WriteMasterBanks(first, "");
    ResourceFinder::CreateRootLocation();
    ResourceConcreteLocation_Directory old(Symbol("<Old>/"), String(first.GetPath().c_str()));
    ResourceFinder::GetRootLocation()->AddChild(Symbol("Old"), 100, &old);
    old.Rescan();
    SoundSystem::Initialize();
    SoundSystem::LoadEventBank(Symbol("later.bank"), Symbol("scene"));
    const bool ready = SoundSystem::IsReady();
    WriteMasterBanks(second, "sound hum = tone 330 1.0\nevent {00000009-0000-0000-0000-000000000002} event:/Fresh\n"
                             "    sound hum\n");
    ResourceConcreteLocation_Directory fresh(Symbol("<Fresh>/"), String(second.GetPath().c_str()));
    ResourceFinder::GetRootLocation()->AddChild(Symbol("Fresh"), 200, &fresh);
    fresh.Rescan();
    SoundSystem_RegisterEngineSteps();
    ResourceFramer::Create();
    ResourceFramer::Get()->AssembleResources();
    const bool found = !SoundSystem::GetEventGuidFromDisplayName(Symbol("/Fresh")).IsEmpty();
    std::fprintf(stderr, "ready %d, the new banks' event %d\n", ready, found);
    SoundSystem::Shutdown();
    ResourceFramer::Destroy();
    ResourceFinder::GetRootLocation()->RemoveChild(Symbol("Fresh"), &fresh);
    ResourceFinder::GetRootLocation()->RemoveChild(Symbol("Old"), &old);
    std::exit(0);
}

TEST(SoundSystemLife, AnAssemblyLoadsNewMasterBanksWhileABankRequestIsPending) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(AssembleMasterBanksWhileABankIsPending(), ::testing::ExitedWithCode(0),
                "ready 0, the new banks' event 1\n");
}

// The bank resource's load never reads the file; the audio thread does, and a damaged file comes
// back to the main thread within a few frames: the console names the bank and its resource is
// marked failed, so a script waiting for it stops at once. A bank that loads stays loadable.
TEST(SoundSystemLife, ADamagedEventBankMarksItsResourceFailed) {
    ThreadRegistry::Initialize();
    Meta_RegisterResourceOperations();  // unloading a record frees its object
    const bool ownCache = HandleObjectCache::Get() == nullptr;
    if (ownCache) {
        ASSERT_TRUE(HandleObjectCache::Create());
    }
    ScopedEnvironment environment;
    environment.Set("PLAYHOST_SOUND_DEVICE", "none");
    TempFolder folder("damagedbank");
    SoundBankData data;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(SoundBankSource::Parse("sound hum = tone 440 0.1\nevent {00000009-0000-0000-0000-000000000002} "
                                       "event:/Test/Hum\n    sound hum\n",
                                       folder.GetPath().c_str(), &data, &error))
        << error;
    ASSERT_TRUE(SoundBankFormat::Write(data, &bytes, &error)) << error;
    const auto write = [&](const char* name, size_t count) {
        std::ofstream(folder.File(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(count));
    };
    write("good.bank", bytes.size());
    write("damaged.bank", bytes.size() / 2);  // its header says more than the file holds
    ResourceFinder::CreateRootLocation();
    ResourceConcreteLocation_Directory location(Symbol("<Banks>/"), String(folder.GetPath().c_str()));
    ResourceFinder::GetRootLocation()->AddChild(Symbol("Banks"), 100, &location);
    location.Rescan();
    {
        ConsoleCapture console;
        SoundSystem::Initialize();
        ASSERT_FALSE(SoundSystem::IsDisabled());
        const auto bank = [](const char* name) {
            HandleBase handle;
            handle.SetObjectByName(name, GetTypeDescription<SoundEventBankDummy>());
            return handle;
        };
        HandleBase good = bank("good.bank");
        // Found by name, as a script's wait loads it: nothing reads the file yet.
        ASSERT_NE(good.GetHandleObjectPointer(), nullptr);
        SoundSystem::LoadEventBank(Symbol("good.bank"), Symbol("Script"));
        SoundSystem::LoadEventBank(Symbol("damaged.bank"), Symbol("Script"));
        // Asked afresh each frame, as a script's wait asks: the mark outlives every handle.
        const auto start = std::chrono::steady_clock::now();
        while (!bank("damaged.bank").HasLoadFailed() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
            SoundSystem::Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The cache's sweeps drop the records that only its table holds: the mark stays.
        HandleObjectCache::Get()->UnloadAll();
        HandleBase damaged = bank("damaged.bank");
        EXPECT_TRUE(damaged.HasLoadFailed());
        EXPECT_FALSE(damaged.IsLoaded());
        EXPECT_EQ(damaged.GetHandleObjectPointer(), nullptr);
        const String line = String("Sound: the event bank ") + SymbolTable::NameOf(Symbol("damaged.bank")) + " cannot be loaded";
        EXPECT_TRUE(console.Contains(line.c_str()));
        EXPECT_FALSE(good.HasLoadFailed());
        EXPECT_NE(good.GetHandleObjectPointer(), nullptr);
        EXPECT_EQ(console.CountContaining("cannot be loaded"), 1);
        // Reported once: a later bank change retries the file without a second line.
        SoundSystem::LoadEventBank(Symbol("good.bank"), Symbol("scene"));
        for (int i = 0; i < 20; ++i) {
            SoundSystem::Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(console.CountContaining("cannot be loaded"), 1);
        EXPECT_TRUE(HandleObjectCache::Get()->UnloadHandle(good));
        SoundSystem::Shutdown();
    }
    ResourceFinder::GetRootLocation()->RemoveChild(Symbol("Banks"), &location);
    ResourceFinder::ReleaseRootLocation();
    if (ownCache)
        HandleObjectCache::Destroy();
}

TEST(SoundSystemLife, AFailedStartLeavesEveryCallWithoutPostingOrWaiting) {
    ThreadRegistry::Initialize();
    SoundSystem::InitializeForTests(SoundSystem::TestStart::eBackendRefused);
    ASSERT_TRUE(SoundSystem::IsInitialized());
    EXPECT_TRUE(SoundSystem::IsDisabled());
    SoundSystemImplementation& impl = SoundSystem::Get()->GetImplementation();
    const auto start = std::chrono::steady_clock::now();
    SoundSystem::SetPaused(true);
    SoundSystem::SetMuted(true);
    EXPECT_TRUE(SoundSystem::WaitForPreloads());
    SoundSystem::SetAudioThreadPauseThreshold(3.0f);
    SoundSystem::ReloadMasterBanks();
    SoundSystem::ShutdownTemporarily();
    SoundSystem::QueueSoundDataForPreload(1, Symbol("a.wav"), Symbol(), 0.0f, -1.0f, true);
    // None waits: less than the preload wait's own 10 s, with a margin for a loaded machine.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
    EXPECT_TRUE(impl.mContext.mQueueB.WriteBuffer()->IsEmpty());
    EXPECT_TRUE(impl.mContext.mQueueA.WriteBuffer()->IsEmpty());
    EXPECT_DOUBLE_EQ(impl.mContext.mPauseThreshold, 1.0);
    SoundEventName<0> name;
    name.mEventGuid = Symbol("{guid}");
    const SoundPlayResult result = SoundSystem::PlayEventByName(name, SoundSystemTest::PlayAtOnce());
    EXPECT_EQ(result.mChannelId, -1);
    EXPECT_FALSE(result.mpController);
    EXPECT_EQ(SoundSystem::GetSoundLength(Symbol("a.wav"), Symbol(), 0), 0.0f);
    // Bank requests are still recorded.
    SoundSystem::LoadEventBank(Symbol("a.bank"), Symbol("scene"));
    EXPECT_EQ(impl.mPendingLoads.size(), 1u);
    SoundSystem::Shutdown();
}

// "PauseSystem" 1, "MuteSystem" 1, then both 0.
void ExpectPauseThenMuteBothWays(const std::vector<Record>& records);

TEST_F(QueuedSystemTest, WindowDeactivationPausesBeforeItMutes) {
    SoundSystem::OnWindowActivated(false);
    SoundSystem::OnWindowActivated(true);
    ExpectPauseThenMuteBothWays(DrainB());
}

// The engine's pause (as a power suspend makes it) reaches the sound through its hook; a call
// that does not change the pause sends nothing.
TEST_F(QueuedSystemTest, TheEnginePausePausesTheSoundBeforeItMutes) {
    GameEngine::FrameHooks saved = GameEngine::GetFrameHooks();
    GameEngine::GetFrameHooks().mpEnginePaused = &SoundSystem::OnEnginePaused;
    const bool wasPaused = GameEngine::IsPaused();
    GameEngine::SetPaused(false);
    DrainB();
    Ptr<PlaybackController> parent(new PlaybackController());
    Ptr<PlaybackController> child(new PlaybackController());
    child->SetParent(parent);
    GameEngine::SetPaused(true);
    GameEngine::SetPaused(true);
    EXPECT_FALSE(parent->mFlags.Test(ePlaybackTimeSetByScript));
    GameEngine::SetPaused(false);
    ExpectPauseThenMuteBothWays(DrainB());
    // The resume marked the root, not the child.
    EXPECT_TRUE(parent->mFlags.Test(ePlaybackTimeSetByScript));
    EXPECT_FALSE(child->mFlags.Test(ePlaybackTimeSetByScript));
    GameEngine::SetPaused(wasPaused);
    GameEngine::GetFrameHooks() = saved;
}

void ExpectPauseThenMuteBothWays(const std::vector<Record>& records) {
    ASSERT_EQ(records.size(), 4u);
    const Symbol ids[] = {Msg::kPauseSystem, Msg::kMuteSystem, Msg::kPauseSystem, Msg::kMuteSystem};
    const uint8_t values[] = {1, 1, 0, 0};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(records[i].mId, ids[i]) << i;
        ASSERT_EQ(records[i].mPayload.size(), 1u);
        EXPECT_EQ(records[i].mPayload[0], values[i]) << i;
    }
}

TEST_F(QueuedSystemTest, PreloadsOfOtherThreadsGoThroughTheSideBufferWithTheNextFlush) {
    std::thread worker([] { SoundSystem::QueueSoundDataForPreload(3, Symbol("w.wav"), Symbol("<Loc>/"), 1.0f, -1.0f, true); });
    worker.join();
    SoundSystem::QueueSoundEventDataForPreload(4, Symbol("{event}"), 2.0f, 5.0f, false);
    EXPECT_TRUE(DrainB().empty());  // urgent counts only on the main thread
    SoundSystem::Update();
    const std::vector<Record> records = DrainA();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].mId, Msg::kQueueSoundEventDataForPreload);
    EXPECT_EQ(records[0].mPayload.size(), 24u);
    EXPECT_EQ(records[0].Get<int32_t>(16), 4);
    EXPECT_EQ(records[1].mId, Msg::kQueueSoundDataForPreload);
    ASSERT_EQ(records[1].mPayload.size(), 32u);
    EXPECT_EQ(records[1].Get<Symbol>(0), Symbol("w.wav"));
    EXPECT_EQ(records[1].Get<float>(20), -1.0f);
    EXPECT_EQ(records[1].Get<int32_t>(24), 3);
}

// A sound file's own load request goes at once, waking the audio thread, for the current batch.
TEST_F(QueuedSystemTest, ASoundFilesLoadRequestIsUrgent) {
    SoundSystem_InstallSoundDataHooks();
    SoundData sound(Symbol("u.wav"), nullptr);
    sound.RequestLoad();
    SoundData::GetHooks() = SoundSystemHooks();
    const std::vector<Record> records = DrainB();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].mId, Msg::kQueueSoundDataForPreload);
    EXPECT_EQ(records[0].Get<Symbol>(0), Symbol("u.wav"));
    EXPECT_EQ(records[0].Get<int32_t>(24), EngineFrameCounters::GetPreloadBatchNumber());
}

TEST_F(QueuedSystemTest, ReadyWheneverNoMasterBanksAreLoaded) {
    SoundSystem::LoadEventBank(Symbol("a.bank"), Symbol("scene"));
    EXPECT_TRUE(SoundSystem::IsReady());
    mpImpl->mbStudioMasterBanksLoaded = true;
    EXPECT_FALSE(SoundSystem::IsReady());
    SoundSystem::Update();
    EXPECT_TRUE(SoundSystem::IsReady());
}

TEST_F(QueuedSystemTest, PlaysOfKindNoneOrByNameThroughPlayEventGiveNothing) {
    for (int32_t kind : {SoundSource::eKind_None, SoundSource::eKind_EventName}) {
        SoundSource source;
        source.mKind = kind;
        source.mEventName.mEventGuid = Symbol("{guid}");
        const int32_t before = PlaybackController::GetLiveCount();
        const SoundPlayResult result = SoundSystem::PlayEvent(source, SoundSystemTest::PlayAtOnce());
        EXPECT_EQ(result.mChannelId, -1);
        EXPECT_FALSE(result.mpController);
        EXPECT_EQ(PlaybackController::GetLiveCount(), before);
    }
    EXPECT_TRUE(mpImpl->mChannels.empty());
}

TEST_F(QueuedSystemTest, ControllersTakeContributionsBelowOneAndSnapshotsLastHalfASecond) {
    struct Case {
        float mContribution;
        float mExpected;
    };
    for (const Case& c : {Case{1.5f, 1.0f}, Case{0.25f, 0.25f}}) {
        SoundSource source;
        source.mKind = SoundSource::eKind_SnapshotData;
        SoundPlayParams params = SoundSystemTest::PlayAtOnce();
        params.mContribution = c.mContribution;
        const SoundPlayResult result = SoundSystem::PlayEvent(source, params);
        ASSERT_TRUE(result.mpController);
        EXPECT_FLOAT_EQ(result.mpController->GetContribution(), c.mExpected);
        EXPECT_FLOAT_EQ(result.mpController->GetLength(), SoundSystem::kSnapshotLengthSeconds);
        EXPECT_EQ(SoundSystem::GetChannelId(*result.mpController), result.mChannelId);
        EXPECT_TRUE(SoundSystem::IsChannelKnown(result.mChannelId));
    }
    // A snapshot whose resource does not load cannot start: its channel goes unplayed.
    SoundSystem::Update();
    EXPECT_TRUE(mpImpl->mChannels.empty());
    EXPECT_TRUE(DrainA().empty());
}

TEST_F(QueuedSystemTest, ChannelIdsOfControllersAndStopsOfUnknownChannels) {
    Ptr<PlaybackController> fresh(new PlaybackController());
    EXPECT_EQ(SoundSystem::GetChannelId(*fresh), -1);
    SoundSystem::AttachChannelId(*fresh, 12);
    SoundSystem::AttachChannelId(*fresh, 13);
    EXPECT_EQ(SoundSystem::GetChannelId(*fresh), 12);  // the first holder
    // Each holder is an object-data entry of the holder's described type.
    std::vector<MetaClassDescription*> types;
    fresh->ForEachObjData(
        [](void*, MetaClassDescription* type, void* user) {
            static_cast<std::vector<MetaClassDescription*>*>(user)->push_back(type);
        },
        &types);
    ASSERT_EQ(types.size(), 2u);
    ASSERT_NE(types[0], nullptr);
    EXPECT_STREQ(types[0]->mpTypeInfoName, "struct SoundSystem::Implementation::ChannelHolder");
    SoundSystem::StopChannelWithCoda(12);              // no such channel: nothing
    SoundSystem::Update();
    EXPECT_TRUE(DrainA().empty());
    EXPECT_FALSE(SoundSystem::IsChannelKnown(12));
}

// "Synchronize" from the audio thread is answered on the main thread as on the audio thread:
// the reply, then the hold on the sender's section, which the receiver frees.
TEST_F(QueuedSystemTest, TheMainThreadAnswersASynchronize) {
    uint8_t answer = 0;
    SoundSystemInternal::ReplySlot slot;
    slot.mpAnswer.store(&answer);
    SoundSystemInternal::ReplySlot* slotAddress = &slot;
    CriticalSection* hold = new CriticalSection(4000);
    uint8_t payload[16] = {};
    std::memcpy(payload, &slotAddress, sizeof(slotAddress));
    std::memcpy(payload + 8, &hold, sizeof(hold));
    ASSERT_TRUE(mpImpl->mQueueM.Post(Msg::kSynchronize, payload, sizeof(payload)));
    ASSERT_TRUE(mpImpl->mQueueM.Flush());
    SoundSystem::Update();
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(slot.mpAnswer.load(), nullptr);
}

TEST_F(QueuedSystemTest, AChannelStoppedByTheAudioThreadIsForgotten) {
    SoundEventName<0> name;
    name.mEventGuid = Symbol("{guid}");
    const SoundPlayResult result = SoundSystem::PlayEventByName(name, SoundSystemTest::PlayAtOnce());
    ASSERT_GE(result.mChannelId, 0);
    SoundSystem::Update();
    uint8_t stopped[8] = {};
    std::memcpy(stopped, &result.mChannelId, 4);
    ASSERT_TRUE(mpImpl->mQueueM.Post(Msg::kChannelStopped, stopped, sizeof(stopped)));
    ASSERT_TRUE(mpImpl->mQueueM.Flush());
    SoundSystem::Update();
    EXPECT_FALSE(SoundSystem::IsChannelKnown(result.mChannelId));
    // A stop with coda of the gone channel sends nothing.
    DrainA();
    SoundSystem::StopChannelWithCoda(result.mChannelId);
    SoundSystem::Update();
    EXPECT_TRUE(DrainA().empty());
}

}  // namespace
