#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <atomic>
#include <fstream>
#include <string>

#include "core/time/EngineFrameCounters.h"
#include "core/time/FrameTimer.h"
#include "core/time/TimeSourceRegistry.h"
#include "core/jobs/Job.h"
#include "core/jobs/JobScheduler.h"
#include "resource/types/PreloadPackage.h"
#include "resource/types/PreloadPackageJobs.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "os/threads/ThreadYield.h"
#include "resource/handles/AsyncLoadManager.h"
#include "resource/handles/Handle.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/handles/ResourceOperations.h"
#include "resource/NoteResource.h"
#include "resource/types/SoundData.h"
#include "support/engine/ConsoleCapture.h"
#include "support/host/TempFolder.h"

namespace {

using resourcetest::Note;
using NoteHandle = Handle<Note>;

MetaClassDescription* NoteType() {
    return GetTypeDescription<Note>();
}

// Holds every place of lane 1 with a blocking job, so load jobs stay queued until the gate
// goes out of scope; then it lets the blockers end and waits for them.
class LaneGate {
public:
    LaneGate() {
        JobScheduler& scheduler = *JobScheduler::Get();
        mCount = std::min(scheduler.GetLaneLimit(Job::kDefaultLane), kMaxPlaces);
        for (int32_t i = 0; i < mCount; ++i)
            mPlaces[i].mJob = scheduler.SubmitGenericJob(&Block, &mPlaces[i], Job::kDefaultLane);
        for (int32_t i = 0; i < mCount; ++i) {
            while (!mPlaces[i].mRunning.load())
                YieldThread();
        }
    }
    ~LaneGate() {
        for (int32_t i = 0; i < mCount; ++i) {
            mPlaces[i].mOpen.store(true);
            JobScheduler::Get()->Wait(mPlaces[i].mJob);
        }
    }

private:
    static constexpr int32_t kMaxPlaces = 64;
    struct Place {
        JobHandleBase mJob;
        std::atomic<bool> mRunning{false};
        std::atomic<bool> mOpen{false};
    };
    static void Block(void* user) {
        Place* place = static_cast<Place*>(user);
        place->mRunning.store(true);
        while (!place->mOpen.load())
            YieldThread();
    }
    Place mPlaces[kMaxPlaces];
    int32_t mCount = 0;
};

// A directory location with ".note" resources, the handle cache, a one-group scheduler
// and the loader. Game time stays put: deadlines are relative to it.
class AsyncLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mFolder.IsValid());
        Meta_RegisterIntrinsicSerialize();
        Meta_RegisterResourceOperations();
        ASSERT_TRUE(HandleObjectCache::Create());
                ASSERT_TRUE(AsyncLoadManager::Initialize());
        mpData = new ResourceConcreteLocation_Directory(Symbol("<AsyncData>/"), String(mFolder.GetPath().c_str()));
        mRoot.AddChild(Symbol("AsyncData"), 1, mpData);
        mRoot.Activate();
        for (int i = 0; i < 4; ++i)
            WriteNote(kNames[i], 10 + i);
        std::ofstream(mFolder.File("bad.note"), std::ios::binary) << "not a meta stream at all";
        mpData->Rescan();
    }
    void TearDown() override {
        AsyncLoadManager::Shutdown();
        JobScheduler::Shutdown();
        JobScheduler::Initialize(2);  // the test environment's
        HandleObjectCache::Destroy();
        EXPECT_EQ(Note::sLive.load(), 0);
        mRoot.ClearChildren();
        delete mpData;
    }

    void WriteNote(const char* name, int32_t value) { ASSERT_TRUE(resourcetest::WriteNote(*mpData, name, value, name)); }
    static NoteHandle Open(const char* name) {
        NoteHandle handle;
        handle.SetObject(ResourceAddress(name), NoteType());
        return handle;
    }
    static Ptr<HandleObjectInfo> Record(const NoteHandle& handle) {
        return Ptr<HandleObjectInfo>(handle.GetHandleObjectInfo());
    }
    static AsyncLoadManager& Loader() { return *AsyncLoadManager::Get(); }
    // Lets the workers run until no more than `left` loads are still being read. The bound
    // only guards against a hang; nothing here depends on how long it takes.
    static void WaitForJobs(int64_t left = 0) {
        for (int i = 0; i < 100000 && Loader().GetQueuedCount() > left; ++i)
            SleepMilliseconds(1);
        ASSERT_EQ(Loader().GetQueuedCount(), left);
    }
    // Failed loads are reported as the bare record name.
    int CountLinesEqualTo(const char* text) const {
        int count = 0;
        for (const ConsoleCapture::Line& line : mConsole.GetLines())
            count += line.mText == text ? 1 : 0;
        return count;
    }
    static const Note* ObjectOf(const NoteHandle& handle) {
        HandleObjectInfo* info = handle.GetHandleObjectInfo();
        return info->IsLoaded() ? static_cast<const Note*>(info->mpObject) : nullptr;
    }

    static constexpr const char* kNames[4] = {"a.note", "b.note", "c.note", "d.note"};
    ConsoleCapture mConsole;
    TempFolder mFolder{"asyncload"};
    ResourceLogicalLocation mRoot{Symbol("<>")};
    ResourceConcreteLocation_Directory* mpData = nullptr;
};

TEST_F(AsyncLoadTest, LoadCompletesOnlyInTheFinishStep) {
    NoteHandle a = Open("a.note");
    HandleObjectInfo* info = a.GetHandleObjectInfo();
    const int32_t refs = info->GetRefCount();
    {
        LaneGate gate;
        info->LoadAsync(0.0f);  // through the record's hook
        ASSERT_TRUE(info->HasAsyncLoad());
        AsyncLoadInfo* load = info->mpAsyncLoadInfo;
        EXPECT_EQ(info->GetRefCount(), refs + 1);  // the load's
        EXPECT_EQ(info->mAsyncLockTime, 0.0f);   // no lock time
        EXPECT_EQ(load->mLoadPriority, -1);

        // A second request joins the same load: later and lower changes nothing...
        Loader().LoadAsync(Record(a), -1, 50.0f, -1.0f, -1);
        EXPECT_EQ(info->mpAsyncLoadInfo, load);
        EXPECT_EQ(load->mLoadPriority, -1);
        const float deadline = load->mLoadDeadline;
        // ...earlier and higher raises it.
        Loader().LoadAsync(Record(a), 1, -5.0f, 2.0f, -1);
        EXPECT_EQ(info->mpAsyncLoadInfo, load);
        EXPECT_EQ(load->mLoadPriority, 1);
        EXPECT_FLOAT_EQ(load->mLoadDeadline, deadline - 5.0f);
        EXPECT_FLOAT_EQ(info->mAsyncLockTime, deadline + 2.0f);
    }
    WaitForJobs();
    EXPECT_FALSE(info->IsLoaded());  // read, not installed
    EXPECT_EQ(Loader().GetCompletedCount(), 1);
    EXPECT_EQ(Note::sLive.load(), 1);

    EXPECT_EQ(Loader().ProcessCompletedLoads(), 1);
    const Note* note = ObjectOf(a);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->mValue, 10);
    EXPECT_STREQ(note->mText.c_str(), "a.note");
    EXPECT_FALSE(info->HasAsyncLoad());
    EXPECT_EQ(info->mFlags & (eHandleLoading | eHandleNeedsLoad | eHandleLoadFailed), 0u);
    EXPECT_EQ(info->GetRefCount(), refs);
    EXPECT_EQ(Loader().ProcessCompletedLoads(), 0);

    // Loaded now: a new request queues nothing.
    Loader().LoadAsync(Record(a), 0, 0.0f, -1.0f, -1);
    EXPECT_FALSE(info->HasAsyncLoad());
}

TEST_F(AsyncLoadTest, JobsCarryPriorityAndDeadlineAndFarDeadlinesArePaced) {
    NoteHandle a = Open("a.note"), b = Open("b.note"), c = Open("c.note");
    const NoteHandle* handles[3] = {&a, &b, &c};
    {
        LaneGate gate;
        struct Case {
            int32_t mPriority;
            float mDelay;
        };
        const Case cases[3] = {{-1, 100.0f}, {1, 120.0f}, {0, 110.0f}};
        for (int i = 0; i < 3; ++i)
            Loader().LoadAsync(Record(*handles[i]), cases[i].mPriority, cases[i].mDelay, -1.0f, -1);
        const float now = FrameTimer::Get().GetGameTime();
        // The scheduler's queue orders the reads by these (tested with the scheduler).
        for (int i = 0; i < 3; ++i) {
            const Job* job = handles[i]->GetHandleObjectInfo()->mpAsyncLoadInfo->mJob.GetJob(0);
            ASSERT_NE(job, nullptr);
            EXPECT_EQ(job->GetPriority().mPriority, cases[i].mPriority) << i;
            EXPECT_FLOAT_EQ(job->GetPriority().mDeadline, now + cases[i].mDelay) << i;
        }
        // A raise reaches the queued job at once.
        Loader().LoadAsync(Record(a), 1, 50.0f, -1.0f, -1);
        const Job* job = a.GetHandleObjectInfo()->mpAsyncLoadInfo->mJob.GetJob(0);
        EXPECT_EQ(job->GetPriority().mPriority, 1);
        EXPECT_FLOAT_EQ(job->GetPriority().mDeadline, now + 50.0f);
    }
    WaitForJobs();
    ASSERT_EQ(Loader().GetCompletedCount(), 3);
    // Each load's meta stream issued its reads with the load's priority and deadline, from
    // within the load's job.
    const struct {
        int32_t mPriority;
        float mDelay;
    } read[3] = {{1, 50.0f}, {1, 120.0f}, {0, 110.0f}};
    for (int i = 0; i < 3; ++i) {
        const MetaStreamReadSettings& settings =
            handles[i]->GetHandleObjectInfo()->mpAsyncLoadInfo->mStream.GetReadSettings();
        EXPECT_EQ(settings.mPriority, read[i].mPriority) << i;
        EXPECT_FLOAT_EQ(settings.mDeadline, FrameTimer::Get().GetGameTime() + read[i].mDelay) << i;
        EXPECT_NE(settings.mpCallingWorker, nullptr) << i;
    }
    // Due far ahead: one finish per call.
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(Loader().ProcessCompletedLoads(), 1) << call;
        int loaded = 0;
        for (const NoteHandle* handle : handles)
            loaded += ObjectOf(*handle) != nullptr ? 1 : 0;
        EXPECT_EQ(loaded, call + 1);
    }
    EXPECT_EQ(Loader().GetCompletedCount(), 0);

    // Loads already due are all finished in one call.
    NoteHandle d = Open("d.note");
    a.GetHandleObjectInfo()->Unload();
    Loader().LoadAsync(Record(a), 0, 0.0f, -1.0f, -1);
    Loader().LoadAsync(Record(d), 0, 0.0f, -1.0f, -1);
    WaitForJobs();
    EXPECT_EQ(Loader().ProcessCompletedLoads(), 2);
    EXPECT_NE(ObjectOf(a), nullptr);
    EXPECT_NE(ObjectOf(d), nullptr);
}

TEST_F(AsyncLoadTest, WaitForLoadInstallsTheRecord) {
    NoteHandle a = Open("a.note"), b = Open("b.note");
    {
        LaneGate gate;
        Loader().LoadAsync(Record(a), -1, 100.0f, -1.0f, -1);
        Loader().LoadAsync(Record(b), -1, 100.0f, -1.0f, -1);
    }
    Loader().WaitForLoad(Record(b));
    EXPECT_FALSE(b.GetHandleObjectInfo()->HasAsyncLoad());
    ASSERT_NE(ObjectOf(b), nullptr);
    EXPECT_EQ(ObjectOf(b)->mValue, 11);
    // A synchronous load of a record with a pending load waits for it.
    const Note* note = a.GetObject();
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(a.GetHandleObjectInfo()->HasAsyncLoad());
    EXPECT_EQ(note->mValue, 10);
    Loader().WaitForLoad(Record(a));  // nothing pending: returns at once
}

// A load that does not finish (its reader stalled) is waited for at most the load wait limit:
// the wait gives up with a line naming it, a synchronous load in the meantime answers nothing
// rather than reading it a second time, and the load still installs once it finishes.
TEST_F(AsyncLoadTest, WaitForLoadGivesUpAtItsLimit) {
    Loader().SetLoadWaitLimit(0.05);
    NoteHandle a = Open("a.note");
    {
        LaneGate gate;
        Loader().LoadAsync(Record(a), -1, 0.0f, -1.0f, -1);
        EXPECT_FALSE(Loader().WaitForLoad(Record(a)));
        EXPECT_EQ(a.GetObject(), nullptr);
        EXPECT_TRUE(a.GetHandleObjectInfo()->HasAsyncLoad());
    }
    EXPECT_EQ(CountLinesEqualTo("Gave up waiting for the load of a.note after 0.05 s"), 2);
    Loader().SetLoadWaitLimit(AsyncLoadManager::kDefaultBatchWaitLimitSeconds);
    EXPECT_TRUE(Loader().WaitForLoad(Record(a)));
    ASSERT_NE(ObjectOf(a), nullptr);
    EXPECT_EQ(ObjectOf(a)->mValue, 10);
}

TEST_F(AsyncLoadTest, FailedLoadIsFlaggedAndReportedOnce) {
    const char* names[] = {
        "bad.note",    // not a meta stream
        "ghost.note",  // no location holds it
    };
    for (const char* name : names) {
        NoteHandle handle = Open(name);
        HandleObjectInfo* info = handle.GetHandleObjectInfo();
        Loader().LoadAsync(Record(handle), 0, 0.0f, -1.0f, -1);
        WaitForJobs();
        EXPECT_EQ(Loader().ProcessCompletedLoads(), 1) << name;
        EXPECT_TRUE(info->HasFlags(eHandleLoadFailed)) << name;
        EXPECT_FALSE(info->HasFlags(eHandleLoaded | eHandleLoading | eHandleNeedsLoad)) << name;
        EXPECT_FALSE(info->HasAsyncLoad()) << name;
        // Not retried while flagged, so reported once.
        Loader().LoadAsync(Record(handle), 1, 0.0f, -1.0f, -1);
        EXPECT_FALSE(info->HasAsyncLoad()) << name;
        EXPECT_EQ(Loader().ProcessCompletedLoads(), 0) << name;
        // By its name where its location stores one, else by number.
        const String expected = name == names[0] ? String(name) : Symbol(name).AsString();
        EXPECT_EQ(info->GetObjectNameText(), expected) << name;
        EXPECT_EQ(CountLinesEqualTo(expected.c_str()), 1) << name;
    }
    EXPECT_EQ(Note::sLive.load(), 0);  // the partly read object was discarded
}

TEST_F(AsyncLoadTest, DependencyIsFinishedBeforeTheLoadNeedingIt) {
    NoteHandle a = Open("a.note"), b = Open("b.note");
    HandleObjectInfo* parent = a.GetHandleObjectInfo();
    HandleObjectInfo* dependency = b.GetHandleObjectInfo();
    {
        LaneGate gate;
        Loader().LoadAsync(Record(a), 0, 100.0f, -1.0f, -1);  // due far ahead: one finish per call
        // As a handle met while a's meta stream is read would ask for it.
        MetaStream reading;
        reading.SetOwningLoad(parent->mpAsyncLoadInfo);
        EXPECT_TRUE(Loader().LoadDependency(&reading, Record(b)));
        reading.SetOwningLoad(nullptr);
        EXPECT_FLOAT_EQ(dependency->mpAsyncLoadInfo->mLoadDeadline,
                        parent->mpAsyncLoadInfo->mLoadDeadline - 0.001f);
        EXPECT_EQ(dependency->mpAsyncLoadInfo->mLoadPriority, -1);
    }
    WaitForJobs(1);  // a waits for b however far its own read got
    EXPECT_EQ(Loader().GetCompletedCount(), 1);
    EXPECT_EQ(Loader().ProcessCompletedLoads(), 1);
    EXPECT_NE(ObjectOf(b), nullptr);
    EXPECT_EQ(ObjectOf(a), nullptr);
    EXPECT_TRUE(parent->HasAsyncLoad());

    WaitForJobs();
    EXPECT_EQ(Loader().ProcessCompletedLoads(), 1);
    EXPECT_NE(ObjectOf(a), nullptr);
}

// A resource met off the main thread outside any load's stream is queued as a dependency of
// none: background priority, due whenever, kept once loaded; its location is made active.
TEST_F(AsyncLoadTest, AResourceMetOffTheMainThreadIsQueuedAsADependency) {
    NoteHandle c = Open("c.note");
    HandleObjectInfo* info = c.GetHandleObjectInfo();
    mpData->Deactivate();
    {
        LaneGate gate;
        std::thread worker([&] { info->LoadOrQueue(nullptr); });
        worker.join();
        ASSERT_TRUE(info->HasAsyncLoad());
        EXPECT_EQ(info->mpAsyncLoadInfo->mLoadPriority, -1);
        EXPECT_TRUE(std::isinf(info->mpAsyncLoadInfo->mLoadDeadline));
        EXPECT_TRUE(std::isinf(info->mAsyncLockTime));
        EXPECT_TRUE(mpData->IsActive());
    }
    WaitForJobs();
    EXPECT_EQ(Loader().ProcessCompletedLoads(), 1);
    EXPECT_NE(ObjectOf(c), nullptr);
}

TEST_F(AsyncLoadTest, ShutdownWithLoadsInFlightInstallsNothing) {
    NoteHandle handles[4] = {Open(kNames[0]), Open(kNames[1]), Open(kNames[2]), Open(kNames[3])};
    const int32_t refs = handles[0].GetHandleObjectInfo()->GetRefCount();
    {
        LaneGate gate;
        for (const NoteHandle& handle : handles)
            Loader().LoadAsync(Record(handle), 0, 0.0f, -1.0f, -1);
        // The dependency makes one load wait for another.
        MetaStream reading;
        reading.SetOwningLoad(handles[0].GetHandleObjectInfo()->mpAsyncLoadInfo);
        Loader().LoadDependency(&reading, Record(handles[1]));
        reading.SetOwningLoad(nullptr);
    }  // the reads start; shutdown waits for them
    AsyncLoadManager::Shutdown();
    EXPECT_EQ(AsyncLoadManager::Get(), nullptr);
    EXPECT_EQ(HandleObjectInfo::GetInstalledHooks().mpLoadAsync, nullptr);
    for (const NoteHandle& handle : handles) {
        HandleObjectInfo* info = handle.GetHandleObjectInfo();
        EXPECT_FALSE(info->IsLoaded());
        EXPECT_FALSE(info->HasAsyncLoad());
        EXPECT_EQ(info->GetRefCount(), refs);
    }
    EXPECT_EQ(Note::sLive.load(), 0);
    AsyncLoadManager::Shutdown();  // none left: nothing happens
}

// Preload data held by the cache (so it has its own record) listing `count` notes, the first
// four of which exist; with a `prefix`, none exists and the names are new.
struct AsyncLoadTestPreloadData {
    explicit AsyncLoadTestPreloadData(int count, const std::string& prefix = std::string()) {
        auto* data = new PreloadPackage::RuntimeDataScene();
        const uint64_t typeCrc = NoteType()->GetTypeNameSymbol().GetCRC();
        for (int i = 0; i < count; ++i) {
            const std::string name = i < 4 && prefix.empty() ? std::string(1, char('a' + i)) + ".note"
                                                             : prefix + "p" + std::to_string(i) + ".note";
            data->mResources.AddElement(PreloadPackage::ResourceKey{Symbol(name.c_str()), typeCrc});
        }
        mHandle = HandleObjectCache::Get()->SetCachedObject(
            ResourceAddress(Symbol((prefix + "scene.preloadpackagerts").c_str()), ResourceAddress::eScheme_Cache), data,
            GetTypeDescription<PreloadPackage::RuntimeDataScene>());
        mpData = data;
    }
    HandleObjectInfo* Record() const { return mHandle.GetHandleObjectInfo(); }
    HandleBase mHandle;
    PreloadPackage::RuntimeDataScene* mpData = nullptr;
};

TEST_F(AsyncLoadTest, SmallOrForcedScenePreloadsRunOnTheCallingThread) {
    struct Case {
        int mCount;
        bool mbForceNow;
    };
    const Case kCases[] = {{4, false}, {PreloadPackage::RuntimeDataScene::kImmediatePreloadLimit, false}, {20, true}};
    Loader().SetBatchWaitLimit(0.05);  // a forced one waits for loads the gate holds back
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.mCount);
        AsyncLoadTestPreloadData preload(test.mCount, "case" + std::to_string(test.mCount) + "_");
        ASSERT_EQ(preload.mpData->mpHandleInfo, preload.Record());
        {
            LaneGate gate;  // no worker could have done it
            preload.mpData->Preload(0.0f, 0, false, test.mbForceNow, false);
            EXPECT_EQ(Loader().GetQueuedCount(), test.mCount);
            EXPECT_EQ(preload.Record()->GetLockCount(), 0);
            // A forced preload asks with priority 0, any other with -1.
            const std::string first = "case" + std::to_string(test.mCount) + "_p0.note";
            const HandleObjectInfo* queued =
                HandleObjectCache::Get()->FindHandle(ResourceAddress(Symbol(first.c_str()))).GetHandleObjectInfo();
            ASSERT_NE(queued, nullptr);
            ASSERT_NE(queued->mpAsyncLoadInfo, nullptr);
            EXPECT_EQ(queued->mpAsyncLoadInfo->mLoadPriority, test.mbForceNow ? 0 : -1);
        }
        WaitForJobs();
        Loader().ProcessCompletedLoads();
    }
}

TEST_F(AsyncLoadTest, LargeScenePreloadRunsOnAJobThatKeepsItsOwnerLocked) {
    AsyncLoadTestPreloadData preload(20);
    HandleObjectInfo* owner = preload.Record();
    {
        LaneGate gate;
        preload.mpData->Preload(0.0f, 0, false, false, false);
        EXPECT_EQ(Loader().GetQueuedCount(), 0);  // waits for its worker
        EXPECT_EQ(owner->GetLockCount(), 1);
        // While it waits, an unload pass leaves the owner loaded.
        owner->SetNonPurgable(false);
        HandleObjectCache::Get()->UnloadAll();
        EXPECT_EQ(owner->mpObject, preload.mpData);
    }
    for (int i = 0; i < 100000 && owner->GetLockCount() != 0; ++i)
        YieldThread();
    EXPECT_EQ(owner->GetLockCount(), 0);
    WaitForJobs();
    Loader().ProcessCompletedLoads();
    EXPECT_NE(ObjectOf(Open("a.note")), nullptr);
}

// A dialog's preload data held by a cache record of its own: entry 0 (chain "chain") lists
// "<prefix>r0" to "<prefix>r5" first seen at 0..5 s and last seen half a second later (r1
// until 10 s), and one resource of a type nobody registered; entry 1 (chain "other") lists
// "<prefix>other". Node "mid" starts inside "chain" at 2 s with at least 0.5 s preloaded;
// "chain" itself wants at least 1 s; "lost" points at a chain nobody lists.
struct AsyncLoadTestDialogData {
    using Info = PreloadPackage::RuntimeDataDialog::DialogResourceInfo;
    explicit AsyncLoadTestDialogData(const std::string& prefix) : mPrefix(prefix) {
        const uint64_t typeCrc = NoteType()->GetTypeNameSymbol().GetCRC();
        mData.mDialogResourceVectors.AddElement();
        mData.mDialogResourceVectors.AddElement();
        DCArray<PreloadPackage::RuntimeDataDialog::DialogResourceInfo>& chain = mData.mDialogResourceVectors[0].mVector;
        for (int i = 0; i < 6; ++i) {
            PreloadPackage::ResourceSeenTimes seen{float(i)};
            seen.mfLatest = i == 1 ? 10.0f : float(i) + 0.5f;
            chain.AddElement(Info{PreloadPackage::ResourceKey{Name(i), typeCrc}, seen});
            if (i == 3)
                chain.AddElement(Info{PreloadPackage::ResourceKey{Symbol((prefix + "unknown").c_str()), 12345}, seen});
        }
        mData.mDialogResourceVectors[0].mID = DlgObjID(Symbol("chain"));
        mData.mDialogResourceVectors[1].mID = DlgObjID(Symbol("other"));
        AddStartNode("mid", "chain", 2.0f, 0.5f);
        AddStartNode("chain", "nowhere", 0.0f, 1.0f);
        AddStartNode("lost", "nowhere", 0.0f, 0.0f);
        mData.mDialogResourceVectors[1].mVector.AddElement(
            Info{PreloadPackage::ResourceKey{Symbol((prefix + "other").c_str()), typeCrc}, PreloadPackage::ResourceSeenTimes(0.0f)});
        mRecord = HandleObjectCache::Get()->SetCachedObject(
            ResourceAddress(Symbol((prefix + "dialog.preloadpackagertd").c_str()), ResourceAddress::eScheme_Cache),
            nullptr, nullptr);
        mData.mpHandleInfo = mRecord.GetHandleObjectInfo();
    }
    void AddStartNode(const char* node, const char* chain, float start, float least) {
        mData.mStartNodeOffsets.AddElement(PreloadPackage::RuntimeDataDialog::DlgObjIdAndStartNodeOffset{
            DlgObjID(Symbol(node)), PreloadPackage::StartNodeOffset{DlgObjID(Symbol(chain)), start, least}});
    }
    Symbol Name(int i) const { return Symbol((mPrefix + "r" + std::to_string(i)).c_str()); }
    // The lock time the preload gave resource i of entry 0, from the cache's time (0 for none).
    float LockTimeOf(int i) const {
        HandleBase handle = HandleObjectCache::Get()->FindHandle(ResourceAddress(Name(i)));
        const HandleObjectInfo* info = handle.GetHandleObjectInfo();
        if (info == nullptr || info->mAsyncLockTime == 0.0f)
            return 0.0f;
        return info->mAsyncLockTime - HandleObjectCache::Get()->GetCacheTime();
    }
    // The resources of entry 0 the preload asked for, as a row of 0s and 1s ("010000").
    std::string Requested() const {
        std::string row;
        for (int i = 0; i < 6; ++i)
            row += HandleObjectCache::Get()->Exists(ResourceAddress(Name(i))) ? '1' : '0';
        return row;
    }
    std::string mPrefix;
    PreloadPackage::RuntimeDataDialog mData;
    HandleBase mRecord;
};

// Which resources of an entry a dialog preload asks for. A waited (synchronous) one runs on the
// calling thread and starts at the first resource, as one from the first does; another starts
// at the first seen from the start time and runs on a worker.
TEST_F(AsyncLoadTest, DialogPreloadsAskForTheEntrysResourcesInTheirWindow) {
    struct Case {
        const char* mName;
        float mStart;
        float mWindow;
        bool mbFromFirst;
        bool mbSynchronous;
        int32_t mEntry;
        const char* mRequested;
    };
    const Case kCases[] = {
        {"from the start time", 2.0f, 0.0f, false, false, 0, "001111"},
        {"up to start + window", 2.0f, 1.5f, false, false, 0, "001100"},
        {"from the first, still seen", 2.0f, 0.0f, true, false, 0, "011111"},
        {"waited: from the first", 2.0f, 0.0f, false, true, 0, "011111"},
        {"waited, up to start + window", 2.0f, 1.5f, false, true, 0, "011100"},
        {"another entry", 0.0f, 0.0f, false, true, 1, "000000"},
        {"an entry outside the list", 0.0f, 0.0f, false, true, 7, "000000"},
    };
    Loader().SetBatchWaitLimit(0.05);  // a waited one waits for loads the gate holds back
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.mName);
        AsyncLoadTestDialogData dialog(std::string(test.mName) + "/");
        PreloadPackage::DialogPreloadRequest request;
        request.mStartTime = test.mStart;
        request.mWindow = test.mWindow;
        request.mbFromFirst = test.mbFromFirst;
        request.mbSynchronous = test.mbSynchronous;
        {
            LaneGate gate;  // no worker could have done a waited one
            PreloadPackage::RuntimeDataDialog::SubmitPreload(&dialog.mData, request, 0, 0.0f, test.mEntry);
            if (test.mbSynchronous) {
                EXPECT_EQ(dialog.Requested(), test.mRequested);
                EXPECT_EQ(dialog.mRecord.GetHandleObjectInfo()->GetLockCount(), 0);  // given back at once
            }
        }
        // A worker's preload gives the owner's lock back once it has asked for everything.
        for (int i = 0; i < 100000 && dialog.mRecord.GetHandleObjectInfo()->GetLockCount() != 0; ++i)
            YieldThread();
        EXPECT_EQ(dialog.Requested(), test.mRequested);
        EXPECT_EQ(HandleObjectCache::Get()->Exists(ResourceAddress(Symbol((dialog.mPrefix + "unknown").c_str()))), false);
        WaitForJobs();
        Loader().ProcessCompletedLoads();
    }
}

TEST_F(AsyncLoadTest, DialogPreloadRunsOnAJobThatKeepsItsOwnerLocked) {
    AsyncLoadTestDialogData dialog("job/");
    HandleObjectInfo* owner = dialog.mRecord.GetHandleObjectInfo();
    const int32_t references = owner->GetRefCount();
    PreloadPackage::DialogPreloadRequest request;
    {
        LaneGate gate;
        PreloadPackage::RuntimeDataDialog::SubmitPreload(&dialog.mData, request, 0, 0.0f, 0);
        EXPECT_EQ(dialog.Requested(), "000000");  // waits for its worker
        EXPECT_EQ(owner->GetLockCount(), 1);
        EXPECT_EQ(owner->GetRefCount(), references + 1);
    }
    // The job gives the lock back first, then the reference: wait for both.
    for (int i = 0; i < 100000 && (owner->GetLockCount() != 0 || owner->GetRefCount() != references); ++i)
        YieldThread();
    EXPECT_EQ(owner->GetLockCount(), 0);
    EXPECT_EQ(owner->GetRefCount(), references);
    EXPECT_EQ(dialog.Requested(), "111111");
    WaitForJobs();
    Loader().ProcessCompletedLoads();
}

TEST_F(AsyncLoadTest, NodePreloadsTakeTheNodesChainOrItsStartNodesPlaceInAnother) {
    struct Case {
        const char* mNode;
        float mLookAhead;
        bool mbSceneTime;
        bool mbAnswer;
        const char* mRequested;
        float mLockTimeOfR2;  // 0: none
    };
    const Case kCases[] = {
        // Its own chain from the first resource, the look-ahead lengthened by its least 1 s.
        {"chain", 0.0f, false, true, "110000", 0.0f},
        {"chain", 1.5f, false, true, "111000", 0.0f},
        // No chain of its own: "chain" at 2 s, for 1 + 0.5 s; waited, it starts from the first
        // resource, so r1 (first seen before 2 s, still seen after) is asked for too.
        {"mid", 1.0f, false, true, "011100", 0.0f},
        // Scene time: each request is kept until the resource was last seen (r2: 2.5 - 2).
        {"mid", 1.0f, true, true, "011100", 0.5f},
        {"lost", 0.0f, false, false, "000000", 0.0f},
        {"nobody", 0.0f, false, false, "000000", 0.0f},
    };
    Loader().SetBatchWaitLimit(0.05);  // the waits below wait for loads the gate holds back
    int row = 0;
    for (const Case& test : kCases) {
        SCOPED_TRACE(std::string(test.mNode) + " case " + std::to_string(row));
        AsyncLoadTestDialogData dialog("node" + std::to_string(row++) + "/");
        PreloadPackage::RuntimeDataDialog::ClearRecentPreloads();
        {
            LaneGate gate;  // synchronous: no worker could have done it
            EXPECT_EQ(dialog.mData.Preload(DlgObjID(Symbol(test.mNode)), 0.0f, test.mLookAhead, 0, true,
                                           test.mbSceneTime),
                      test.mbAnswer);
            EXPECT_EQ(dialog.Requested(), test.mRequested);
            EXPECT_FLOAT_EQ(dialog.LockTimeOf(2), test.mLockTimeOfR2);
            EXPECT_EQ(dialog.mRecord.GetHandleObjectInfo()->GetLockCount(), 0);
        }
        WaitForJobs();
        Loader().ProcessCompletedLoads();
    }
    PreloadPackage::RuntimeDataDialog::ClearRecentPreloads();
}

TEST_F(AsyncLoadTest, ANodeAmongTheFiveLatestPreloadsIsNotAskedAgain) {
    // Six chains n0..n5 of one resource each; every request that goes out holds the owner
    // locked on its (blocked) worker job, so the lock count counts the requests.
    AsyncLoadTestDialogData dialog("recent/");
    const uint64_t typeCrc = NoteType()->GetTypeNameSymbol().GetCRC();
    auto node = [](int i) { return DlgObjID(Symbol(("n" + std::to_string(i)).c_str())); };
    for (int i = 0; i < 6; ++i) {
        PreloadPackage::RuntimeDataDialog::DlgObjIdAndResourceVector chain;
        chain.mID = node(i);
        chain.mVector.AddElement(AsyncLoadTestDialogData::Info{
            PreloadPackage::ResourceKey{Symbol(("recent/n" + std::to_string(i) + ".note").c_str()), typeCrc},
            PreloadPackage::ResourceSeenTimes(0.0f)});
        dialog.mData.mDialogResourceVectors.AddElement(chain);
    }
    HandleObjectInfo* owner = dialog.mRecord.GetHandleObjectInfo();
    PreloadPackage::RuntimeDataDialog::ClearRecentPreloads();
    {
        LaneGate gate;
        struct Step {
            int mNode;
            int32_t mRequestsSoFar;
        };
        // n0 twice asks once; after five others n0 is asked again; n5 is still among the five.
        const Step kSteps[] = {{0, 1}, {0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {0, 5}, {5, 6}, {0, 7}, {5, 7}};
        for (const Step& step : kSteps) {
            SCOPED_TRACE(step.mNode);
            EXPECT_TRUE(dialog.mData.Preload(node(step.mNode), 0.0f, 0.0f, 0, false, false));
            EXPECT_EQ(owner->GetLockCount(), step.mRequestsSoFar);
        }
    }
    for (int i = 0; i < 100000 && owner->GetLockCount() != 0; ++i)
        YieldThread();
    EXPECT_EQ(owner->GetLockCount(), 0);
    WaitForJobs();
    Loader().ProcessCompletedLoads();
    PreloadPackage::RuntimeDataDialog::ClearRecentPreloads();
}

// What batches asked of the areas above: counted by the hooks below.
struct BatchHookCalls {
    int mMarked = 0;
    int mSoundWaits = 0;
    int mFlushes = 0;
    std::vector<std::pair<uint64_t, bool>> mSounds;  // name, urgent
};
BatchHookCalls sBatchCalls;

class AsyncLoadBatchTest : public AsyncLoadTest {
protected:
    void SetUp() override {
        AsyncLoadTest::SetUp();
        sBatchCalls = BatchHookCalls();
        AsyncLoadBatchHooks& hooks = AsyncLoadManager::GetBatchHooks();
        hooks.mpMarkWaitedResource = [](HandleObjectInfo*) { ++sBatchCalls.mMarked; };
        hooks.mpWaitForSoundPreloads = [] { ++sBatchCalls.mSoundWaits; };
        hooks.mpFlushRenderThread = [] { ++sBatchCalls.mFlushes; };
        hooks.mpPreloadSoundData = [](int32_t, const Symbol& name, const Symbol&, float, float, bool urgent) {
            sBatchCalls.mSounds.emplace_back(name.GetCRC(), urgent);
        };
        std::ofstream(mFolder.File("line.wav"), std::ios::binary) << "RIFF";
        mpData->Rescan();
    }
    void TearDown() override {
        AsyncLoadManager::GetBatchHooks() = AsyncLoadBatchHooks();
        PreloadPackage::RuntimeDataDialog::SetSceneTimeSource(nullptr);
        AsyncLoadTest::TearDown();
    }
};

// A batch's requests count from its base time on its own clock; the wait returns with every
// load installed and the sound system's preloads taken up.
TEST_F(AsyncLoadBatchTest, ABatchRunsOnItsClockAndItsWaitInstallsEveryLoad) {
    std::atomic<float> clock{100.0f};
    const int32_t source = TimeSourceRegistry::NewId();
    ASSERT_TRUE(TimeSourceRegistry::Register(source, &clock));
    AsyncLoadBatch batch;
    batch.mTag = source;
    batch.mBaseTime = 100.0f;
    NoteHandle a = Open("a.note");
    NoteHandle b = Open("b.note");
    {
        LaneGate gate;
        Loader().AddToBatch(batch, ResourceAddress("a.note"), NoteType(), 0, 2.0f, 5.0f, 0, true, false);
        Loader().AddToBatch(batch, ResourceAddress("b.note"), NoteType(), 0, 2.0f, -1.0f, 0, true, false);
        ASSERT_EQ(batch.mHandles.size(), 2u);
        const HandleObjectInfo* info = a.GetHandleObjectInfo();
        EXPECT_EQ(info->mAsyncLoadTag, source);
        EXPECT_FLOAT_EQ(info->mAsyncLockTime, 105.0f);
        ASSERT_NE(info->mpAsyncLoadInfo, nullptr);
        EXPECT_FLOAT_EQ(info->mpAsyncLoadInfo->mLoadDeadline, 102.0f);
        EXPECT_EQ(b.GetHandleObjectInfo()->mAsyncLockTime, 0.0f);
    }
    Loader().SubmitBatch(batch);
    EXPECT_TRUE(Loader().WaitForBatch(batch));
    EXPECT_NE(ObjectOf(a), nullptr);
    EXPECT_NE(ObjectOf(b), nullptr);
    EXPECT_EQ(sBatchCalls.mMarked, 2);
    EXPECT_EQ(sBatchCalls.mSoundWaits, 1);
    TimeSourceRegistry::Unregister(source);
}

// A wait gives up at its limit; the loads go on and no longer count the wait as theirs.
TEST_F(AsyncLoadBatchTest, ABatchWaitGivesUpAtItsLimit) {
    Loader().SetBatchWaitLimit(0.05);
    AsyncLoadBatch batch;
    NoteHandle c = Open("c.note");
    {
        LaneGate gate;
        Loader().AddToBatch(batch, ResourceAddress("c.note"), NoteType(), 0, 0.0f, -1.0f, 0, true, false);
        EXPECT_FALSE(Loader().WaitForBatch(batch));
        const AsyncLoadInfo* load = c.GetHandleObjectInfo()->mpAsyncLoadInfo;
        ASSERT_NE(load, nullptr);
        EXPECT_TRUE(load->mpWaiters == nullptr || load->mpWaiters->empty());
    }
    EXPECT_EQ(CountLinesEqualTo("Gave up waiting for a preload batch after 0.05 s"), 1);
    WaitForJobs();
    Loader().ProcessCompletedLoads();
    EXPECT_NE(ObjectOf(c), nullptr);
}

// A forced scene preload returns with its loads installed, after the render thread's flush; one
// that is not forced only queues them.
TEST_F(AsyncLoadBatchTest, AForcedScenePreloadWaitsForItsLoadsThenFlushesTheRenderThread) {
    for (const bool forced : {false, true}) {
        SCOPED_TRACE(forced);
        AsyncLoadTestPreloadData preload(4);
        preload.mpData->Preload(0.0f, 0, false, forced, false);
        EXPECT_EQ(ObjectOf(Open("d.note")) != nullptr, forced);
        EXPECT_EQ(sBatchCalls.mFlushes, forced ? 1 : 0);
        WaitForJobs();
        Loader().ProcessCompletedLoads();
        HandleObjectCache::Get()->UnloadAll();
    }
}

// Sounds go to the sound system, urgent when the dialog preload waits; a waited scene preload
// leaves them out.
TEST_F(AsyncLoadBatchTest, PreloadedSoundsGoToTheSoundSystemUrgentWhenWaited) {
    const uint64_t soundCrc = GetTypeDescription<SoundData>()->GetTypeNameSymbol().GetCRC();
    for (const bool wait : {false, true}) {
        SCOPED_TRACE(wait);
        sBatchCalls.mSounds.clear();
        AsyncLoadTestDialogData dialog(wait ? "urgent/" : "later/");
        dialog.mData.mDialogResourceVectors[1].mVector.AddElement(AsyncLoadTestDialogData::Info{
            PreloadPackage::ResourceKey{Symbol("line.wav"), soundCrc}, PreloadPackage::ResourceSeenTimes(0.0f)});
        PreloadPackage::RuntimeDataDialog::ClearRecentPreloads();
        EXPECT_TRUE(dialog.mData.Preload(DlgObjID(Symbol("other")), 0.0f, 0.0f, 0, wait, false));
        for (int i = 0; i < 100000 && dialog.mRecord.GetHandleObjectInfo()->GetLockCount() != 0; ++i)
            YieldThread();
        ASSERT_EQ(sBatchCalls.mSounds.size(), 1u);
        EXPECT_EQ(sBatchCalls.mSounds[0], std::make_pair(Symbol("line.wav").GetCRC(), wait));
        WaitForJobs();
        Loader().ProcessCompletedLoads();
    }
    sBatchCalls.mSounds.clear();
    AsyncLoadTestPreloadData preload(1);
    preload.mpData->mResources.AddElement(PreloadPackage::ResourceKey{Symbol("line.wav"), soundCrc});
    preload.mpData->Preload(0.0f, 0, false, true, false);
    EXPECT_TRUE(sBatchCalls.mSounds.empty());
    PreloadPackage::RuntimeDataDialog::ClearRecentPreloads();
}

// Scene timing takes the bottom scene's clock when it has one, else the cache's.
TEST_F(AsyncLoadBatchTest, SceneTimedDialogPreloadsRunOnTheBottomScenesClock) {
    static std::atomic<float> sSceneClock{40.0f};
    static int32_t sSceneSource = 0;
    sSceneSource = TimeSourceRegistry::NewId();
    ASSERT_TRUE(TimeSourceRegistry::Register(sSceneSource, &sSceneClock));
    PreloadPackage::RuntimeDataDialog::SetSceneTimeSource([](int32_t* pId, float* pTime) {
        *pId = sSceneSource;
        *pTime = sSceneClock.load();
        return true;
    });
    struct Case {
        bool mbSceneTime;
        bool mbSceneHasClock;
        bool mbOnScene;
    };
    const Case kCases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    int row = 0;
    for (const Case& test : kCases) {
        SCOPED_TRACE(row);
        if (!test.mbSceneHasClock)
            PreloadPackage::RuntimeDataDialog::SetSceneTimeSource([](int32_t*, float*) { return false; });
        AsyncLoadTestDialogData dialog("clock" + std::to_string(row++) + "/");
        PreloadPackage::RuntimeDataDialog::ClearRecentPreloads();
        EXPECT_TRUE(dialog.mData.Preload(DlgObjID(Symbol("mid")), 0.0f, 1.0f, 0, true, test.mbSceneTime));
        const HandleObjectInfo* r2 =
            HandleObjectCache::Get()->FindHandle(ResourceAddress(dialog.Name(2))).GetHandleObjectInfo();
        ASSERT_NE(r2, nullptr);
        EXPECT_EQ(r2->mAsyncLoadTag, test.mbOnScene ? sSceneSource : HandleObjectCache::Get()->GetTimeSourceId());
        if (test.mbSceneTime) {  // kept until last seen, 0.5 s past the start, on that clock
            EXPECT_FLOAT_EQ(r2->mAsyncLockTime,
                            (test.mbOnScene ? 40.0f : HandleObjectCache::Get()->GetCacheTime()) + 0.5f);
        }
        WaitForJobs();
        Loader().ProcessCompletedLoads();
    }
    TimeSourceRegistry::Unregister(sSceneSource);
    PreloadPackage::RuntimeDataDialog::ClearRecentPreloads();
}

}  // namespace
