#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resource/CacheTestFolders.h"
#include "core/time/EngineFrameCounters.h"
#include "core/time/FrameTimer.h"
#include "core/threads/Thread.h"
#include "core/time/TimeSourceRegistry.h"
#include "support/engine/ConsoleCapture.h"

namespace {

using resourcetest::Note;

// The preload batch the program starts with, read before any test moves it.
const int32_t kStartBatch = EngineFrameCounters::GetPreloadBatchNumber();

// A heap of 10 000 bytes where every live note takes 1000: the memory figures follow what
// the cache unloads. Five notes "n0.note" ... "n4.note" are loaded through the search.
class CacheEvictionTest : public CacheTestFolders {
protected:
    static constexpr uint64_t kBudget = 10000;
    static constexpr uint64_t kNoteBytes = 1000;

    void SetUp() override {
        CacheTestFolders::SetUp();
        sBaseUsed = 0;
        sVideoBudget = 0;
        sCollections = 0;
        HandleObjectCache::Hooks hooks;
        hooks.mpGetHeapInfo = [](uint64_t* pBudget, uint64_t* pUsed) {
            *pBudget = kBudget;
            *pUsed = sBaseUsed + kNoteBytes * static_cast<uint64_t>(Note::sLive.load());
        };
        hooks.mpGetVideoMemoryInfo = [](uint64_t* pBudget, uint64_t* pUsed) {
            *pBudget = sVideoBudget;
            *pUsed = 0;
            return true;
        };
        hooks.mpCollectGarbage = [] {
            ++sCollections;
            HandleObjectCache::Get()->CheckMemory(0);  // a check from inside a check returns at once
        };
        HandleObjectCache::InstallHooks(&hooks);
        mpRoot->AddChild(Symbol("A"), 10, mpA);
        ConsoleCapture console;
        for (int i = 0; i < 5; ++i) {
            const std::string name = "n" + std::to_string(i) + ".note";
            WriteNote(mpA, name.c_str(), i);
            mHandles.push_back(Open(name.c_str()));
            ASSERT_NE(mHandles.back().GetObject(), nullptr);
        }
        EngineFrameCounters::AdvanceRenderFrame();
        for (int i = 0; i < 40; ++i)
            EngineFrameCounters::AdvanceFrame();
    }
    void TearDown() override {
        // Let the low-memory warnings of a test age out of the eight-frame window.
        for (int i = 0; i < 10; ++i)
            FrameTimer::Get().EndFrame();
        mHandles.clear();
        CacheTestFolders::TearDown();
    }

    // Stamps note i as last used `age` frames ago.
    void SetAge(int i, int32_t age) {
        mHandles[i].GetHandleObjectInfo()->mLastUsedFrame = EngineFrameCounters::GetFrameNumber() - age;
    }
    bool IsLoaded(int i) const { return mHandles[i].IsLoaded(); }

    std::vector<Handle<Note>> mHandles;
    static inline uint64_t sBaseUsed = 0;
    static inline uint64_t sVideoBudget = 0;
    static inline int sCollections = 0;
};

TEST_F(CacheEvictionTest, SweepsEvictUnderPressureOnlyWhatWasNotUsedRecently) {
    ConsoleCapture console;
    SetAge(0, 31);
    SetAge(1, 30);  // used 30 frames ago: not a candidate
    SetAge(2, 200);
    SetAge(3, 5);
    SetAge(4, 45);
    mHandles[4].GetHandleObjectInfo()->SetNonPurgable(true);

    // No pressure (5000 of 10 000 free): candidates are queued but stay loaded.
    HandleObjectCache& cache = Cache();
    cache.UpdateSweeps();
    EXPECT_EQ(cache.GetHeapSweep().mMode, CacheSweepState::eMode_All);
    EXPECT_EQ(cache.GetHeapSweep().GetCount(), 2);
    EXPECT_TRUE(mHandles[0].GetHandleObjectInfo()->HasFlags(eHandleEvictionQueued));
    EXPECT_EQ(Note::sLive.load(), 5);

    // Under pressure (free below 5 % of the budget) the queued candidates go.
    sBaseUsed = 4600;
    cache.UpdateSweeps();
    EXPECT_FALSE(IsLoaded(0));
    EXPECT_FALSE(IsLoaded(2));
    EXPECT_TRUE(IsLoaded(1));
    EXPECT_TRUE(IsLoaded(3));
    EXPECT_TRUE(IsLoaded(4));
    EXPECT_EQ(cache.GetHeapSweep().GetCount(), 0);
    EXPECT_FALSE(mHandles[0].GetHandleObjectInfo()->HasFlags(eHandleEvictionQueued));
    mHandles[4].GetHandleObjectInfo()->SetNonPurgable(false);
}

TEST_F(CacheEvictionTest, StaleAndScheduledRecordsGoWithoutPressure) {
    ConsoleCapture console;
    for (int i = 0; i < 5; ++i)
        SetAge(i, 50);
    while (EngineFrameCounters::GetPreloadBatchNumber() < 5)
        EngineFrameCounters::AdvancePreloadBatch();
    const int32_t batch = EngineFrameCounters::GetPreloadBatchNumber();
    mHandles[0].GetHandleObjectInfo()->mPreloadBatch = batch - 2;  // stale
    mHandles[1].GetHandleObjectInfo()->mPreloadBatch = batch - 1;  // not yet
    // Scheduled on a time source whose time has passed the record's seen time.
    std::atomic<float> clock{10.0f};
    const int32_t source = TimeSourceRegistry::NewId();
    ASSERT_TRUE(TimeSourceRegistry::Register(source, &clock));
    mHandles[2].GetHandleObjectInfo()->mAsyncLoadTag = source;
    mHandles[2].GetHandleObjectInfo()->mAsyncLockTime = 5.0f;
    mHandles[3].GetHandleObjectInfo()->mAsyncLoadTag = source;
    mHandles[3].GetHandleObjectInfo()->mAsyncLockTime = 20.0f;  // still ahead
    for (int step = 0; step < 3; ++step)
        Cache().UpdateSweeps();
    EXPECT_FALSE(IsLoaded(0));
    EXPECT_FALSE(IsLoaded(2));
    EXPECT_TRUE(IsLoaded(1));
    EXPECT_TRUE(IsLoaded(3));
    EXPECT_TRUE(IsLoaded(4));
    TimeSourceRegistry::Unregister(source);
    for (int i = 0; i < 5; ++i) {
        mHandles[i].GetHandleObjectInfo()->mAsyncLoadTag = 0;
        mHandles[i].GetHandleObjectInfo()->mPreloadBatch = 0;
    }
}

TEST_F(CacheEvictionTest, EvictionOrderPutsStaleAndDueFirst) {
    const EvictionClock clock = EvictionClock::Now();
    HandleObjectInfo& a = *mHandles[0].GetHandleObjectInfo();
    HandleObjectInfo& b = *mHandles[1].GetHandleObjectInfo();
    SetAge(0, 200);
    SetAge(1, 150);
    // Both old, neither hot: the younger goes first (the engine's order).
    EXPECT_TRUE(clock.EvictsBefore(b, a));
    EXPECT_FALSE(clock.EvictsBefore(a, b));
    // A hot record (deadline well ahead) goes after an old one.
    b.mAsyncLoadDeadline = clock.mGameTime + 10.0f;
    EXPECT_TRUE(clock.EvictsBefore(a, b));
    b.mAsyncLoadDeadline = 0.0f;
    // Stale beats everything.
    while (EngineFrameCounters::GetPreloadBatchNumber() < 5)
        EngineFrameCounters::AdvancePreloadBatch();
    a.mPreloadBatch = 1;
    const EvictionClock later = EvictionClock::Now();
    EXPECT_TRUE(later.IsStale(a));
    EXPECT_TRUE(later.EvictsBefore(a, b));
    EXPECT_FALSE(later.EvictsBefore(b, a));
    a.mPreloadBatch = 0;
}

TEST_F(CacheEvictionTest, ReclaimsUnloadTheListedRecordsInOrder) {
    ConsoleCapture console;
    SetAge(0, 10);
    SetAge(1, 5);
    SetAge(2, 3);
    SetAge(3, 1);  // used last frame: on the recent list
    SetAge(4, 0);
    ASSERT_TRUE(Thread::IsMainThread());

    // Free one note's worth: the older list's most recently used goes first.
    Cache().ReclaimHeap(kNoteBytes, -1, false);
    EXPECT_FALSE(IsLoaded(2));
    EXPECT_TRUE(IsLoaded(0));
    EXPECT_TRUE(IsLoaded(1));
    // More than the older list holds, not severe: the recent records stay.
    Cache().ReclaimHeap(4 * kNoteBytes, -1, false);
    EXPECT_FALSE(IsLoaded(0));
    EXPECT_FALSE(IsLoaded(1));
    EXPECT_TRUE(IsLoaded(3));
    EXPECT_TRUE(IsLoaded(4));
    // Severe: the recent list too.
    EXPECT_TRUE(Cache().ReclaimHeapTo(2 * kNoteBytes, -1, true));  // already at or below
    Cache().ReclaimHeap(kNoteBytes, -1, true);
    EXPECT_EQ(Note::sLive.load(), 1);
}

TEST_F(CacheEvictionTest, LowMemoryChecksSweepAndReclaimOnce) {
    ConsoleCapture console;
    // Used 10 to 14 frames ago: too recent for the sweep, old enough for the reclaim.
    for (int i = 0; i < 5; ++i)
        SetAge(i, 10 + i);
    // Free memory under the low mark, with a warning this frame: the check is due at once.
    sBaseUsed = 4900;
    FrameTimer::Get().GetLowMemoryWarnings().Increment();
    Cache().CheckMemory(0);
    EXPECT_TRUE(console.Contains("Received 1 low memory warnings this frame"));
    EXPECT_EQ(sCollections, 2);  // the forced sweep's and the reclaim's; nested checks did nothing
    // The target is 20 % of the budget times (pressure + 1): 4000 bytes free. The most recently
    // used of the listed records went first.
    EXPECT_GE(Cache().GetHeapFree(), 4000u);
    EXPECT_EQ(Note::sLive.load(), 1);
    EXPECT_TRUE(IsLoaded(4));
}

TEST_F(CacheEvictionTest, AVideoBudgetSplitsTheSweeps) {
    ConsoleCapture console;
    Cache().UpdateSweeps();
    EXPECT_EQ(Cache().GetVideoSweep(), nullptr);
    sVideoBudget = 1 << 20;
    Cache().UpdateSweeps();
    ASSERT_NE(Cache().GetVideoSweep(), nullptr);
    EXPECT_EQ(Cache().GetVideoSweep()->mMode, CacheSweepState::eMode_VideoTypes);
    EXPECT_EQ(Cache().GetHeapSweep().mMode, CacheSweepState::eMode_HeapTypes);
    sVideoBudget = 0;
    Cache().UpdateSweeps();
    EXPECT_NE(Cache().GetVideoSweep(), nullptr);  // a video sweep stays once made
}

TEST_F(CacheEvictionTest, SceneChangesUnloadWhatWasNotUsed) {
    ConsoleCapture console;
    // The notes were requested for an earlier batch than the current one.
    while (EngineFrameCounters::GetPreloadBatchNumber() < 2)
        EngineFrameCounters::AdvancePreloadBatch();
    SetAge(0, 20);
    SetAge(1, 2);
    mHandles[2].GetHandleObjectInfo()->SetEvictLast(true);
    SetAge(2, 20);
    mHandles[3].Clear();  // only the table holds it: dropped once unloaded
    SetAge(4, 20);
    mHandles[4].GetHandleObjectInfo()->mPreloadBatch = EngineFrameCounters::GetPreloadBatchNumber() + 1;
    const int32_t records = Cache().GetRecordCount();
    Cache().UnloadUnused(10, true);
    EXPECT_FALSE(IsLoaded(0));
    EXPECT_TRUE(IsLoaded(1));
    EXPECT_TRUE(IsLoaded(2));
    EXPECT_TRUE(IsLoaded(4));  // requested for a later batch
    EXPECT_EQ(Cache().GetRecordCount(), records - 1);
    mHandles[4].GetHandleObjectInfo()->mPreloadBatch = 0;
}

// The first scene opens at the batch the program starts with: what was read before it and not
// used since goes, since no load asked to keep it for that batch.
TEST_F(CacheEvictionTest, TheFirstSceneChangeUnloadsWhatWasReadBeforeIt) {
    ConsoleCapture console;
    EXPECT_EQ(kStartBatch, 1);
    const int32_t moved = EngineFrameCounters::GetPreloadBatchNumber() - kStartBatch;
    EngineFrameCounters::AdvancePreloadBatchBy(-moved);
    WriteNote(mpA, "early.note", 7);
    Handle<Note> early = Open("early.note");
    ASSERT_NE(early.GetObject(), nullptr);
    early.GetHandleObjectInfo()->mLastUsedFrame = EngineFrameCounters::GetFrameNumber() - 20;
    Cache().UnloadUnused(10, true);
    EXPECT_FALSE(early.IsLoaded());
    EngineFrameCounters::AdvancePreloadBatchBy(moved);
}

}  // namespace
