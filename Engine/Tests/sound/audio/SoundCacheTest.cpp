// The audio thread's sound cache over a back end without output: uses, releases while a file
// is still being read, requests by batch and expiry, memory pressure, the preload pass and its
// limits, streams for long preloads, failed opens, and banks loaded for their owners.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "SoundBankSource.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/locations/ResourceLogicalLocation.h"
#include "sound/SoundBackendSound.h"
#include "sound/SoundBackendSystem.h"
#include "sound/SoundBankFormat.h"
#include "sound/SoundFile.h"
#include "sound/SoundMemory.h"
#include "sound/audio/AudioThread.h"
#include "sound/audio/SoundCache.h"
#include "sound/backend/LoopbackTestSupport.h"
#include "sound/queues/ReplySlot.h"
#include "sound/queues/SoundMessages.h"
#include "support/host/TempFolder.h"

namespace {

using SoundSystemInternal::AudioThread;
using Cache = AudioThread::SoundCache;

// The clock, batch and memory the cache reads, set by each test.
struct CacheWorld {
    // Returns a reference to a function-local static, so a test sets the clock by assigning to the
    // call, as in `Now() = 10.0f`. The value outlives the test that set it, which is why SetUp
    // assigns it again.
    static float& Now() {
        static float now = 0.0f;
        return now;
    }
    // Requests are judged against this number: with 5 here, the tests expect those of batches 5
    // and 4 to outlive a pass and one of batch 3 to go.
    static int32_t& Batch() {
        static int32_t batch = 0;
        return batch;
    }
    static uint64_t& Memory() {
        static uint64_t memory = 0;
        return memory;
    }
    // Decoding jobs wait here until the test runs them.
    static std::vector<std::pair<void (*)(void*), void*>>& Jobs() {
        static std::vector<std::pair<void (*)(void*), void*>> jobs;
        return jobs;
    }
    // Has the signature mpRunJob takes. It stores the job without running it, so a sound stays in
    // eOpening until the test calls RunJobs.
    static void Defer(void (*function)(void*), void* argument) { Jobs().emplace_back(function, argument); }
    // Runs the stored jobs in the order they came. A job must not call Defer from here, because
    // growing the vector would invalidate the loop's iterators.
    static void RunJobs() {
        for (auto& job : Jobs())
            job.first(job.second);
        // Emptied after the loop so that a second call, such as the one in TearDown, does not run
        // the same jobs and arguments again.
        Jobs().clear();
    }
};

// The location must be the one StoreTone uses, or the cache would open a name that holds no bytes.
Cache::Key KeyOf(const char* name) { return {Symbol(name), Symbol("<Sounds>/")}; }

// A WAV tone stored in the memory file bridge under the name the cache opens.
void StoreTone(const char* name, float seconds, int32_t rate = 8000) {
    // ASSERT_TRUE below returns from this helper and not from the calling test, so a tone that
    // could not be made shows up as a failure while the test carries on.
    char file[64];
    SoundFile::MakeName(file, sizeof(file), Symbol("<Sounds>/"), Symbol(name));
    std::vector<uint8_t>& bytes = LoopbackTest::MemoryFiles::Files()[file];
    ASSERT_TRUE(SoundBankSource::MakeTone(440.0f, seconds, SoundBankFormat::eWav, rate, 1, &bytes));
}

// Gives each test its own back end and audio-thread context, and reaches the cache through that
// context. Clock, batch, memory and files are process-wide statics, so SetUp resets the first
// three and TearDown empties the files.
class SoundCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        SoundBackendSettings settings = LoopbackTest::LoopbackSettings(SoundDeviceKind::eNone);
        // The virtual call picks up the derived fixture's answer because SetUp runs after
        // construction. It has to come before the system is built, as the settings are handed to
        // the constructor.
        if (DeferDecoding())
            settings.mpRunJob = &CacheWorld::Defer;
        mpSystem = std::make_unique<SoundBackendSystem>(settings);
        ASSERT_EQ(mpSystem->Initialize(), eSoundBackend_Ok);
        // One back end stands behind both pointers, so banks and plain sounds are counted in the
        // same system.
        mContext.mpStudioSystem = mpSystem.get();
        mContext.mpLowLevelSystem = mpSystem.get();
        // Time 10 leaves room on both sides: an expiry of 9.5 has already passed and one of 10.5
        // is still to come.
        CacheWorld::Now() = 10.0f;
        CacheWorld::Batch() = 5;
        CacheWorld::Memory() = 0;
        // The hooks read CacheWorld when they are called, so a value a test assigns later is what
        // the cache gets at its next read.
        mCache.mpNow = [] { return CacheWorld::Now(); };
        mCache.mpBatchNumber = [] { return CacheWorld::Batch(); };
        mCache.mpMemoryUsed = [] { return CacheWorld::Memory(); };
        // Allocation failure is held at false, which leaves the memory figure as the one source of
        // pressure in these tests.
        mCache.mpMemoryFailed = [] { return false; };
        mCache.mpClearMemoryFailed = [] {};
        StoreTone("a.wav", 0.1f);
        StoreTone("b.wav", 0.1f);
    }
    void TearDown() override {
        // Pending jobs run first, while the sounds they were queued for still exist. Left in the
        // static list, they would run in a later test with arguments from this one.
        CacheWorld::RunJobs();
        // Must come before the two system pointers are cleared, so that the cache gives up its
        // sounds while the context still has its back end.
        mCache.ReleaseAll();
        mContext.mpStudioSystem = nullptr;
        mContext.mpLowLevelSystem = nullptr;
        LoopbackTest::MemoryFiles::Files().clear();
    }
    // Read once, in SetUp. With false, the tests find a sound ready straight after Acquire, with
    // no job to run.
    virtual bool DeferDecoding() const { return false; }
    // Returns null when the cache holds no entry for the name. The pointer leads into the cache's
    // own map, so look the entry up again after Maintain, which can erase it.
    const Cache::SoundEntry* Entry(const char* name) const {
        auto found = mCache.GetSounds().find(KeyOf(name));
        return found != mCache.GetSounds().end() ? &found->second : nullptr;
    }

    // Declared before the context, so it is destroyed after it: members go in reverse order.
    std::unique_ptr<SoundBackendSystem> mpSystem;
    AudioThread::Context mContext;
    // Bound to the context's cache when the fixture is constructed, so mContext has to be declared
    // above it.
    Cache& mCache = *mContext.mpSoundCache;
};

// Runs the same setup with decoding held back, which lets a test look at a sound between the start
// and the end of its read.
class SoundCacheDeferredTest : public SoundCacheTest {
protected:
    bool DeferDecoding() const override { return true; }
};

// The second Acquire adds a use to the existing entry. Two releases then take the uses from 2 to
// 1, still ready, and from 1 to 0, released; the entry itself stays in the map until Maintain
// removes it.
TEST_F(SoundCacheTest, OneKeyAcquiredTwiceIsOneSoundWithTwoUses) {
    // A batch of -1 makes no request, hence the null result. The sound is still opened and is
    // fetched through FindReady.
    EXPECT_EQ(mCache.Acquire(KeyOf("a.wav"), Cache::eMode_Sample, false, 0.0f, -1.0f, -1), nullptr);
    const SoundBackendSound* first = mCache.FindReady(KeyOf("a.wav"), false);
    ASSERT_NE(first, nullptr);
    mCache.Acquire(KeyOf("a.wav"), Cache::eMode_Sample, false, 0.0f, -1.0f, -1);
    EXPECT_EQ(mCache.FindReady(KeyOf("a.wav"), false), first);
    EXPECT_EQ(Entry("a.wav")->mUses, 2);
    EXPECT_EQ(mCache.GetSounds().size(), 1u);
    mCache.Release(KeyOf("a.wav"), true);
    EXPECT_EQ(Entry("a.wav")->mState, Cache::eReady);
    mCache.Release(KeyOf("a.wav"), true);
    EXPECT_EQ(Entry("a.wav")->mState, Cache::eReleased);
    mCache.Maintain();
    EXPECT_EQ(Entry("a.wav"), nullptr);
}

// A reset after a resource set went: sounds whose files are no longer where they were opened
// from are released; the others stay as they are.
TEST_F(SoundCacheTest, AResetReleasesTheSoundsWhoseFilesMoved) {
    TempFolder folder("movedsounds");
    // The text is no WAV data and need not be: the sound's bytes come from the memory files. What
    // counts is that the folder has an a.wav and no b.wav.
    std::ofstream(folder.File("a.wav")) << "kept";
    ResourceFinder::CreateRootLocation();
    ResourceConcreteLocation_Directory location(Symbol("<Sounds>/"), String(folder.GetPath().c_str()));
    ResourceFinder::GetRootLocation()->AddChild(Symbol("Sounds"), 100, &location);
    // The folder is scanned after its file was written, so a.wav can be found through the
    // location.
    location.Rescan();
    for (const char* name : {"a.wav", "b.wav"})
        mCache.Acquire(KeyOf(name), Cache::eMode_Sample, false, 0.0f, -1.0f, -1);
    // Shows that b.wav had opened, so its release below comes from the reset and not from a failed
    // open.
    ASSERT_NE(mCache.FindReady(KeyOf("b.wav"), false), nullptr);
    mCache.ReleaseMovedSounds();
    EXPECT_EQ(Entry("a.wav")->mState, Cache::eReady);
    EXPECT_EQ(Entry("b.wav")->mState, Cache::eReleased);
    // A released sound is no longer handed out, although its entry is still in the map.
    EXPECT_EQ(mCache.FindReady(KeyOf("b.wav"), false), nullptr);
    // The location is a local object, so it is taken out of the root before it goes out of scope,
    // and before the root itself is released.
    ResourceFinder::GetRootLocation()->RemoveChild(Symbol("Sounds"), &location);
    ResourceFinder::ReleaseRootLocation();
}

// No bytes are stored under missing.wav. The failure can be read right after Acquire, without a
// Maintain in between.
TEST_F(SoundCacheTest, ASoundTheBackEndRefusesFailsAtOnce) {
    mCache.Acquire(KeyOf("missing.wav"), Cache::eMode_Sample, false, 0.0f, -1.0f, -1);
    EXPECT_TRUE(mCache.HasFailed(KeyOf("missing.wav")));
    EXPECT_EQ(mCache.FindReady(KeyOf("missing.wav"), false), nullptr);
}

// Follows a.wav from eOpening to eReleasing on release, back to eOpening on the second Acquire,
// and to eReady once the job has run and Maintain has seen it.
TEST_F(SoundCacheDeferredTest, AReleaseWhileOpeningWaitsAndAnAcquireCancelsIt) {
    mCache.Acquire(KeyOf("a.wav"), Cache::eMode_Sample, false, 0.0f, -1.0f, -1);
    EXPECT_EQ(Entry("a.wav")->mState, Cache::eOpening);
    mCache.Release(KeyOf("a.wav"), true);
    // The uses are down to 0, yet the state is eReleasing and not eReleased, because the decoding
    // job has not run.
    EXPECT_EQ(Entry("a.wav")->mState, Cache::eReleasing);
    mCache.Maintain();  // still being read: kept
    EXPECT_EQ(Entry("a.wav")->mState, Cache::eReleasing);
    // Acquiring it again cancels the release.
    mCache.Acquire(KeyOf("a.wav"), Cache::eMode_Sample, false, 0.0f, -1.0f, -1);
    EXPECT_EQ(Entry("a.wav")->mState, Cache::eOpening);
    CacheWorld::RunJobs();
    mCache.Maintain();
    EXPECT_EQ(Entry("a.wav")->mState, Cache::eReady);
    // Released again while busy, it goes once the read ends.
    mCache.Acquire(KeyOf("b.wav"), Cache::eMode_Sample, false, 0.0f, -1.0f, -1);
    mCache.Release(KeyOf("b.wav"), true);
    CacheWorld::RunJobs();
    mCache.Maintain();
    EXPECT_EQ(Entry("b.wav"), nullptr);
}

TEST_F(SoundCacheTest, RequestsLiveByBatchAndExpiry) {
    // Judged at batch 5 and time 10. An expiry of -1 sets no limit, so batch decides: 5 and 4
    // stay, 3 goes. With the current batch, an expiry of 9.5 is past and ends the request, while
    // 10.5 keeps it.
    const struct {
        const char* mpName;
        int32_t mBatch;
        float mExpiry;
        bool mbRequest;   // a request is made
        bool mbSurvives;  // ... and outlives the pass
    } cases[] = {{"none.wav", -1, -1.0f, false, false},
                 {"current.wav", 5, -1.0f, true, true},
                 {"previous.wav", 4, -1.0f, true, true},
                 {"older.wav", 3, -1.0f, true, false},
                 {"expired.wav", 5, 9.5f, true, false},
                 {"later.wav", 5, 10.5f, true, true}};
    for (const auto& c : cases) {
        StoreTone(c.mpName, 0.05f);
        // The result is checked for null here and not kept, since a later Acquire can run a pass
        // that evicts the request.
        const Cache::Request* request =
            mCache.Acquire(KeyOf(c.mpName), Cache::eMode_PreloadSample, false, 0.0f, c.mExpiry, c.mBatch);
        EXPECT_EQ(request != nullptr, c.mbRequest) << c.mpName;
    }
    // Every new sound runs a pass first, so some are evicted already; the pass settles the rest.
    mCache.Maintain();
    // For none.wav no request is counted, but its entry must exist: `mbSurvives || !mbRequest` is
    // true because the plain use from Acquire still holds the sound.
    for (const auto& c : cases) {
        EXPECT_EQ(mCache.GetRequests().count(KeyOf(c.mpName)), c.mbSurvives ? 1u : 0u) << c.mpName;
        // A preload's sound lives exactly as long as its request.
        EXPECT_EQ(Entry(c.mpName) != nullptr, c.mbSurvives || !c.mbRequest) << c.mpName;
    }
}

// The mark itself is still allowed: at kHighWaterMark both requests stay, and one above it the
// pass drops a.wav. The expiry of 100 protects kept.wav, being well after the current time of 10.
TEST_F(SoundCacheTest, MemoryPressureEvictsOnlyRequestsWithoutExpiry) {
    StoreTone("kept.wav", 0.05f);
    mCache.Acquire(KeyOf("a.wav"), Cache::eMode_PreloadSample, false, 0.0f, -1.0f, 5);
    mCache.Acquire(KeyOf("kept.wav"), Cache::eMode_PreloadSample, false, 0.0f, 100.0f, 5);
    CacheWorld::Memory() = SoundMemory::kHighWaterMark;
    mCache.Maintain();
    EXPECT_EQ(mCache.GetRequests().size(), 2u);
    CacheWorld::Memory() = SoundMemory::kHighWaterMark + 1;
    mCache.Maintain();
    EXPECT_EQ(mCache.GetRequests().count(KeyOf("a.wav")), 0u);
    EXPECT_EQ(mCache.GetRequests().count(KeyOf("kept.wav")), 1u);
}

TEST_F(SoundCacheTest, APassPreloadsAtMostTenSoundsAndTenEvents) {
    // Start times run from 20 for p0 down to 9 for p11. The first pass therefore takes p11 to p2
    // and leaves p1 and p0, the two that are counted below.
    for (int i = 0; i < 12; ++i) {
        const std::string name = "p" + std::to_string(i) + ".wav";
        StoreTone(name.c_str(), 0.05f);
        // Later start times first: the pass sorts them, earliest first.
        mCache.QueueSoundPreload(KeyOf(name.c_str()), static_cast<float>(20 - i), -1.0f, 5);
        mCache.QueueEventPreload(Symbol(name.c_str()), static_cast<float>(20 - i), -1.0f, 5);
    }
    // PreloadsPending writes 0 while preloads are still queued and 1 when none are left, the
    // reverse of what its name suggests.
    uint8_t done = 0;
    mCache.PreloadsPending(&done);
    EXPECT_EQ(done, 0);
    mCache.Maintain();
    EXPECT_EQ(mCache.GetSoundPreloadCount(), 2u);
    EXPECT_EQ(mCache.GetEventPreloadCount(), 2u);
    EXPECT_EQ(mCache.GetRequests().count(KeyOf("p11.wav")), 1u);  // the earliest went first
    EXPECT_EQ(mCache.GetRequests().count(KeyOf("p0.wav")), 0u);
    // The second pass takes the remaining two of each kind. The 12 requests are the sounds alone:
    // no bank is loaded, so the events leave the queue without being recorded.
    mCache.Maintain();
    mCache.PreloadsPending(&done);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(mCache.GetRequests().size(), 12u);
}

// The limit counts as long: 10.0 s is streamed, and 9.999 s, about eight frames less at 8,000 Hz,
// is held whole.
TEST_F(SoundCacheTest, LongPreloadsAreStreamedAndShorterOnesHeldWhole) {
    StoreTone("ten.wav", 10.0f);
    StoreTone("shorter.wav", 9.999f);
    mCache.QueueSoundPreload(KeyOf("ten.wav"), 0.0f, -1.0f, 5);
    mCache.QueueSoundPreload(KeyOf("shorter.wav"), 0.0f, -1.0f, 5);
    mCache.Maintain();
    // Both entries are asserted first because the checks below dereference them.
    ASSERT_NE(Entry("ten.wav"), nullptr);
    ASSERT_NE(Entry("shorter.wav"), nullptr);
    EXPECT_TRUE(Entry("ten.wav")->mbStream);
    EXPECT_FALSE(Entry("shorter.wav")->mbStream);
    // Preloads count no use of their own: the request holds the only one.
    EXPECT_EQ(Entry("ten.wav")->mUses, 1);
}

// Walks one bank through two owners, its unloading, and a second load. The bank count follows
// LoadChangedBanks, while the event lookups are checked after Maintain has brought the directory
// up to date.
TEST_F(SoundCacheTest, BanksLoadForTheirOwnersAndGoWithTheLast) {
    SoundBankData data;
    std::string error;
    ASSERT_TRUE(SoundBankSource::Parse("event {00000001-0000-0000-0000-000000000001} event:/Harbour/Bell\n", "", &data,
                                       &error));
    const Cache::Key bank{Symbol("harbour.bank"), Symbol("<Sounds>/")};
    char file[64];
    SoundFile::MakeName(file, sizeof(file), bank.mLocation, bank.mName);
    ASSERT_TRUE(SoundBankFormat::Write(data, &LoopbackTest::MemoryFiles::Files()[file], &error));
    // The event is looked up by its GUID text, braces included, and not by its path.
    const Symbol bell("{00000001-0000-0000-0000-000000000001}");
    mCache.AddBankOwner(bank, Symbol("Harbour"));
    mCache.AddBankOwner(bank, Symbol("Dock"));
    mCache.LoadChangedBanks();
    EXPECT_EQ(mpSystem->GetBankCount(), 1u);
    mCache.Maintain();
    EXPECT_NE(mContext.FindEventGuid(bell), nullptr);
    // A channel of the bank's event learns when the event goes.
    mContext.PlayEvent(SoundSystemInternal::ChannelRequest(), bell, 0);
    // One of two owners leaves, so the bank stays loaded. It goes when Dock, the last one, is
    // removed.
    mCache.RemoveBankOwner(bank, Symbol("Harbour"));
    mCache.LoadChangedBanks();
    EXPECT_EQ(mpSystem->GetBankCount(), 1u);
    mCache.RemoveBankOwnerByName(Symbol("harbour.bank"), Symbol("Dock"));
    mCache.LoadChangedBanks();
    EXPECT_EQ(mpSystem->GetBankCount(), 0u);
    EXPECT_TRUE(mCache.IsDirectoryDirty());
    mCache.Maintain();
    EXPECT_EQ(mContext.FindEventGuid(bell), nullptr);
    // Asserted before `begin()` is dereferenced. The channel outlives its event and reports it as
    // missing.
    ASSERT_EQ(mContext.mChannels.size(), 1u);
    EXPECT_TRUE(mContext.mChannels.begin()->second->IsEventMissing());
    mContext.mChannels.clear();
    // An event preload is recorded only for an event the directory knows.
    mCache.AddBankOwner(bank, Symbol("Harbour"));
    mCache.LoadChangedBanks();
    mCache.Maintain();
    mCache.QueueEventPreload(bell, 0.0f, -1.0f, 5);
    mCache.QueueEventPreload(Symbol("{00000009-0000-0000-0000-000000000009}"), 0.0f, -1.0f, 5);
    mCache.Maintain();
    EXPECT_EQ(mCache.GetRequests().size(), 1u);
    // Drops the owner without naming a bank. Harbour was the sole owner after the second load, so
    // the bank goes.
    mCache.RemoveOwnerFromAllBanks(Symbol("Harbour"));
    mCache.LoadChangedBanks();
    EXPECT_EQ(mpSystem->GetBankCount(), 0u);
}

}  // namespace

namespace {

// Length queries wait for their sound to open, answer through the reply slot or on queue M,
// and then let go of the use they held.
TEST_F(SoundCacheDeferredTest, LengthQueriesAreAnsweredOnceTheSoundOpens) {
    SoundSystemInternal::MessageQueue queueM{4096, false};
    mContext.mpQueueM = &queueM;
    SoundSystemInternal::ReplySlot slot;
    // Starts at -1 so that a written answer, even 0, can be told from none.
    float answer = -1.0f;
    slot.mpAnswer.store(&answer);
    AudioThread::Context::LengthQuery sync;
    SoundSystemInternal::ReplySlot* slotAddress = &slot;
    // The synchronous query carries the slot's address as raw bytes in its reply payload, so the
    // slot must stay alive until the answer has been written.
    std::memcpy(sync.mReplyPayload, &slotAddress, sizeof(slotAddress));
    sync.mName = Symbol("a.wav");
    sync.mLocation = Symbol("<Sounds>/");
    mContext.QueryLength(sync, false);
    AudioThread::Context::LengthQuery async;
    async.mName = Symbol("missing.wav");
    async.mLocation = Symbol("<Sounds>/");
    async.mbAsync = true;
    mContext.QueryLength(async, true);
    // Both queries wait in the list, including the one whose file does not exist; it is answered
    // by a retry as well.
    EXPECT_EQ(mContext.mLengthQueries.size(), 2u);
    EXPECT_EQ(Entry("a.wav")->mUses, 1);
    mContext.RetryLengthQueries();  // still opening
    EXPECT_NE(slot.mpAnswer.load(), nullptr);
    CacheWorld::RunJobs();
    mContext.RetryLengthQueries();
    // The slot's pointer turning null marks the question as answered. 800 frames at 8,000 Hz give
    // the 0.1 s.
    EXPECT_EQ(slot.mpAnswer.load(), nullptr);
    EXPECT_FLOAT_EQ(answer, 0.1f);
    EXPECT_TRUE(mContext.mLengthQueries.empty());
    // The query's use is gone, but the entry is still there with 0 uses, so it can be read without
    // a null check.
    EXPECT_EQ(Entry("a.wav")->mUses, 0);
    struct Result {
        Symbol mName;
        float mSeconds = -1.0f;
    } result;
    SoundSystemInternal::MessageHandlerMap handlers;
    handlers.mpOwner = &result;
    // The result's payload holds the name at its start and the length as a float at byte 8. A
    // change to that layout has to be made here too.
    handlers.Add(SoundSystemInternal::SoundMessage::kAsyncSoundDataLengthResult, [](void* owner, const uint8_t* payload) {
        std::memcpy(&static_cast<Result*>(owner)->mName, payload, sizeof(Symbol));
        std::memcpy(&static_cast<Result*>(owner)->mSeconds, payload + 8, sizeof(float));
    });
    queueM.Flush();
    queueM.Dispatch(handlers);
    EXPECT_EQ(result.mName, Symbol("missing.wav"));
    EXPECT_EQ(result.mSeconds, 0.0f);  // a sound that failed to open is 0 s long
    // The queue is local to this test, while the context lives on through TearDown, so the pointer
    // is cleared before the queue is destroyed.
    mContext.mpQueueM = nullptr;
}

}  // namespace
