#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/eventlog/EventLog.h"
#include "core/memory/LinearHeap.h"
#include "core/time/FrameTimer.h"

namespace {

// What a log saw of one event: its identifier, parent identifier, severity and items.
struct SeenItem {
    Symbol mName;
    EventDataItem mItem;
};
struct SeenEvent {
    int32_t mEventID = 0;
    int32_t mParentID = 0;
    int32_t mMaxSeverity = 0;
    std::vector<SeenItem> mItems;
    bool mbLinksHold = false;  // both directions, the last pointers and the counts agree

    const EventDataItem* Find(const char* name, size_t index = 0) const {
        for (const SeenItem& item : mItems)
            if (item.mName == Symbol(name) && index-- == 0)
                return &item.mItem;
        return nullptr;
    }
    size_t Count(const char* name) const {
        size_t count = 0;
        for (const SeenItem& item : mItems)
            count += item.mName == Symbol(name);
        return count;
    }
};

bool LinksHold(const EventLoggerEvent& event) {
    int32_t groups = 0;
    const EventDataGroup* previous = nullptr;
    for (const EventDataGroup* group = event.mpFirstGroup; group != nullptr; group = group->mpNext) {
        int32_t items = 0;
        const EventDataItem* before = nullptr;
        for (const EventDataItem* item = group->mpFirstItem; item != nullptr; item = item->mpNext, ++items) {
            if (item->mpPrev != before)
                return false;
            before = item;
        }
        if (group->mpPrev != previous || group->mpLastItem != before || group->mItemCount != items)
            return false;
        previous = group;
        ++groups;
    }
    return event.mpLastGroup == previous && event.mGroupCount == groups;
}

SeenEvent SeeEvent(const EventLoggerEvent& event) {
    SeenEvent seen;
    seen.mEventID = event.mEventID;
    seen.mParentID = event.mpParent != nullptr ? event.mpParent->mEventID : 0;
    seen.mMaxSeverity = event.mMaxSeverity;
    seen.mbLinksHold = LinksHold(event);
    for (const EventDataGroup* group = event.mpFirstGroup; group != nullptr; group = group->mpNext)
        for (const EventDataItem* item = group->mpFirstItem; item != nullptr; item = item->mpNext)
            seen.mItems.push_back({group->mName, *item});
    return seen;
}

class RecordingLog : public EventLog {
public:
    explicit RecordingLog(EventLogDelivery delivery = EventLogDelivery::kAtOnce) : EventLog(delivery) {}
    ~RecordingLog() override {
        if (GetDelivery() == EventLogDelivery::kInBatches)
            EventLog_Flush();
    }
    int32_t OnEventData(EventLoggerEvent& event, EventDataItem& item) override {
        mData.push_back({SeeEvent(event).mEventID, item});
        return mAnswer;
    }
    int32_t OnEventEnd(EventLoggerEvent& event) override {
        mEnded.push_back(SeeEvent(event));
        // A log's own work does not log into itself.
        EventLog_BeginEvent(__FILE__, __LINE__);
        EventLog_AddIntData(Symbol("Inside"), 1, 10, eDataAppend);
        EventLog_EndEvent();
        return mAnswer;
    }
    void Update() override { ++mUpdates; }

    struct Data {
        int32_t mEventID;
        EventDataItem mItem;
    };
    std::vector<Data> mData;
    std::vector<SeenEvent> mEnded;
    int32_t mUpdates = 0;
    int32_t mAnswer = 1;
};

class EventLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        EventLog_Initialize();
        mpLog = std::make_unique<RecordingLog>();
    }
    void TearDown() override {
        mpLog.reset();
        EventLog_Shutdown();
    }
    std::unique_ptr<RecordingLog> mpLog;
};

}  // namespace

TEST_F(EventLogTest, NestedEventsAreNumberedParentFirst) {
    EXPECT_EQ(mpLog->GetRefCount(), 1);  // the registry's reference
    EventLog_BeginEvent(__FILE__, __LINE__);  // A: context only
    EventLog_AddSymbolData(Symbol("Scene"), Symbol("harbour"), 0, eDataAppend);
    EventLog_BeginEvent(__FILE__, __LINE__);  // B, ends first
    EventLog_AddIntData(Symbol("Score"), 3, 10, eDataAppend);
    EXPECT_EQ(EventLog_GetCurrentEventSeverity(), 10);
    EXPECT_EQ(EventLog_EndEvent(), 1);
    EXPECT_TRUE(EventLog_HasCurrentEvent());
    EXPECT_EQ(EventLog_EndEvent(), 1);  // A: severity 0, dropped
    EXPECT_FALSE(EventLog_HasCurrentEvent());
    EXPECT_EQ(EventLog_GetCurrentEventSeverity(), -10);

    ASSERT_EQ(mpLog->mEnded.size(), 1u);
    const SeenEvent& b = mpLog->mEnded[0];
    // B's end numbered A first: A's number is smaller, and B's parent is A.
    EXPECT_GT(b.mEventID, 0);
    EXPECT_GT(b.mParentID, 0);
    EXPECT_LT(b.mParentID, b.mEventID);
    ASSERT_NE(b.Find("EventFrame"), nullptr);
    EXPECT_EQ(b.Find("EventFrame")->mKind, eDataInt);
    EXPECT_EQ(b.Find("Score")->mValue.mInt, 3);
    EXPECT_EQ(b.Count("Inside"), 0u);

    // An event whose items all have severity 0 reaches no log and gets no number.
    EventLog_BeginEvent(__FILE__, __LINE__);
    EventLog_AddIntData(Symbol("Frame"), 7, 0, eDataSet);
    EventLog_EndEvent();
    EXPECT_EQ(mpLog->mEnded.size(), 1u);
    EXPECT_EQ(EventLog_EndEvent(), 1);  // nothing open: nothing happens
}

TEST_F(EventLogTest, ItemsMergeByMode) {
    EventLog_BeginEvent(__FILE__, __LINE__);
    EventLog_AddIntData(Symbol("Add"), 3, 10, eDataAdd);
    EventLog_AddIntData(Symbol("Add"), 4, 10, eDataAdd);
    EventLog_AddFloatData(Symbol("AddF"), 0.25, 10, eDataAdd);
    EventLog_AddFloatData(Symbol("AddF"), 0.5, 10, eDataAdd);
    EventLog_AddIntData(Symbol("Max"), 3, 10, eDataMax);
    EventLog_AddIntData(Symbol("Max"), 4, 10, eDataMax);
    EventLog_AddIntData(Symbol("Max"), 2, 10, eDataMax);
    EventLog_AddIntData(Symbol("Set"), 3, 10, eDataSet);
    EventLog_AddIntData(Symbol("Set"), 1, 10, eDataSet);
    EventLog_AddSymbolData(Symbol("Sym"), Symbol("a"), 0, eDataAppend);
    EventLog_AddSymbolData(Symbol("Sym"), Symbol("a"), 10, eDataAppend);
    EventLog_AddSymbolData(Symbol("Sym"), Symbol("b"), 0, eDataAppend);
    EventLog_AddIntData(Symbol("Ints"), 5, 10, eDataAppend);
    EventLog_AddIntData(Symbol("Ints"), 5, 10, eDataAppend);
    // Between kinds only the severity changes.
    EventLog_AddIntData(Symbol("Kinds"), 9, 0, eDataSet);
    EventLog_AddFloatData(Symbol("Kinds"), 1.5, 10, eDataSet);
    EventLog_AddAgentData(Symbol("crab"), 10);
    EventLog_EndEvent();

    ASSERT_EQ(mpLog->mEnded.size(), 1u);
    const SeenEvent& e = mpLog->mEnded[0];
    EXPECT_EQ(e.Count("Add"), 1u);
    EXPECT_EQ(e.Find("Add")->mValue.mInt, 7);
    EXPECT_DOUBLE_EQ(e.Find("AddF")->mValue.mFloat, 0.75);
    EXPECT_EQ(e.Find("Max")->mValue.mInt, 4);
    EXPECT_EQ(e.Find("Set")->mValue.mInt, 1);
    ASSERT_EQ(e.Count("Sym"), 2u);
    EXPECT_EQ(e.Find("Sym", 0)->GetSymbol(), Symbol("a"));
    EXPECT_EQ(e.Find("Sym", 0)->mSeverity, 10);
    EXPECT_EQ(e.Find("Sym", 1)->GetSymbol(), Symbol("b"));
    EXPECT_EQ(e.Count("Ints"), 2u);
    ASSERT_EQ(e.Count("Kinds"), 1u);
    EXPECT_EQ(e.Find("Kinds")->mKind, eDataInt);
    EXPECT_EQ(e.Find("Kinds")->mValue.mInt, 9);
    EXPECT_EQ(e.Find("Kinds")->mSeverity, 10);
    EXPECT_EQ(e.Find("Agent")->GetSymbol(), Symbol("crab"));
    // Groups run from the newest name to the oldest.
    EXPECT_EQ(e.mItems.front().mName, Symbol("EventFrame"));
    EXPECT_EQ(e.mItems.back().mName, Symbol("Add"));
}

TEST_F(EventLogTest, SevereItemsAreHandedOverAtOnce) {
    mpLog->mAnswer = 3;
    EventLog_BeginEvent(__FILE__, __LINE__);
    EXPECT_EQ(EventLog_AddIntData(Symbol("Minor"), 1, 10, eDataAppend), 1);
    EXPECT_TRUE(mpLog->mData.empty());
    EXPECT_EQ(EventLog_AddCStringData(Symbol("Failure"), "timeout", 20, eDataAppend), 3);
    ASSERT_EQ(mpLog->mData.size(), 1u);
    EXPECT_EQ(mpLog->mData[0].mItem.GetSymbol(), Symbol("timeout"));
    EXPECT_TRUE(mpLog->mEnded.empty());
    EXPECT_EQ(EventLog_EndEvent(), 3);
    EXPECT_EQ(mpLog->mEnded.size(), 1u);
}

TEST_F(EventLogTest, MuteScopesAndSuppressionIgnoreItems) {
    EventLog_BeginEvent(__FILE__, __LINE__);
    {
        EventMuteScope mute;
        EventLog_AddIntData(Symbol("Muted"), 1, 10, eDataAppend);
        EXPECT_EQ(EventLog_GetCurrentEventSeverity(), -1);
        // An event begun inside the scope still takes items.
        EventLog_BeginEvent(__FILE__, __LINE__);
        EventLog_AddIntData(Symbol("Inner"), 1, 10, eDataAppend);
        EventLog_EndEvent();
    }
    EventLog_AddIntData(Symbol("After"), 1, 10, eDataAppend);
    EventLog_EndEvent();
    ASSERT_EQ(mpLog->mEnded.size(), 2u);
    EXPECT_NE(mpLog->mEnded[0].Find("Inner"), nullptr);
    EXPECT_EQ(mpLog->mEnded[1].Find("Muted"), nullptr);
    EXPECT_NE(mpLog->mEnded[1].Find("After"), nullptr);

    { // A scope that outlives its event leaves the next event alone.
        EventLog_BeginEvent(__FILE__, __LINE__);
        auto scope = std::make_unique<EventMuteScope>();
        EventLog_EndEvent();
        EventLog_BeginEvent(__FILE__, __LINE__);  // made where the first one was
        scope.reset();
        {
            EventMuteScope mute;
            EventLog_AddIntData(Symbol("Muted"), 1, 10, eDataAppend);
        }
        EventLog_AddIntData(Symbol("Next"), 1, 10, eDataAppend);
        EventLog_EndEvent();
        ASSERT_EQ(mpLog->mEnded.size(), 3u);
        EXPECT_EQ(mpLog->mEnded[2].Find("Muted"), nullptr);
        EXPECT_NE(mpLog->mEnded[2].Find("Next"), nullptr);
    }

    EventLog_PushThreadSuppression();
    EXPECT_TRUE(EventLog_IsThreadSuppressed());
    EventLog_BeginEvent(__FILE__, __LINE__);
    EXPECT_FALSE(EventLog_HasCurrentEvent());
    EXPECT_EQ(EventLog_AddIntData(Symbol("X"), 1, 20, eDataAppend), 1);
    EXPECT_EQ(EventLog_EndEvent(), 1);
    EventLog_PopThreadSuppression();
    EXPECT_FALSE(EventLog_IsThreadSuppressed());
    EXPECT_EQ(mpLog->mEnded.size(), 3u);
    EXPECT_TRUE(mpLog->mData.empty());
}

TEST_F(EventLogTest, RegistrationUpdatesAndShutdown) {
    EventLog_Update();
    EXPECT_EQ(mpLog->mUpdates, 1);
    // A second log, destroyed again, leaves the first registered.
    auto second = std::make_unique<RecordingLog>();
    second.reset();
    EventLog_BeginEvent(__FILE__, __LINE__);
    EventLog_AddIntData(Symbol("A"), 1, 10, eDataAppend);
    EventLog_EndEvent();
    EXPECT_EQ(mpLog->mEnded.size(), 1u);

    EventLog_Shutdown();
    EXPECT_EQ(mpLog->GetRefCount(), 0);
    EventLog_BeginEvent(__FILE__, __LINE__);
    EXPECT_FALSE(EventLog_HasCurrentEvent());
    EXPECT_EQ(EventLog_AddIntData(Symbol("A"), 1, 20, eDataAppend), 1);
    EXPECT_EQ(EventLog_EndEvent(), 1);
    EventLog_Update();
    EXPECT_EQ(mpLog->mUpdates, 1);
    // A log made without a registry is not registered.
    RecordingLog orphan;
    EXPECT_EQ(orphan.GetRefCount(), 0);
    // The count only counts: Ptr references move it, and reaching zero deletes nothing.
    orphan.ModifyRefCount(2);
    EXPECT_EQ(orphan.GetRefCount(), 2);
    orphan.ModifyRefCount(-2);
    {
        Ptr<EventLog> held(&orphan);
        Ptr<EventLog> copy = held;
        EXPECT_EQ(orphan.GetRefCount(), 2);
    }
    EXPECT_EQ(orphan.GetRefCount(), 0);
    EXPECT_EQ(orphan.mUpdates, 0);  // still whole
}

// Threads log into one log at once; run under ThreadSanitizer by scripts/tsan.sh.
TEST_F(EventLogTest, EventsFromManyThreadsReachOneLog) {
    constexpr int kThreads = 8;
    constexpr int kEvents = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kEvents; ++i) {
                EventLog_BeginEvent(__FILE__, __LINE__);
                EventLog_AddInt32Data(Symbol("Thread"), t, 10, eDataAppend);
                EventLog_BeginEvent(__FILE__, __LINE__);
                EventLog_AddInt32Data(Symbol("Index"), i, i % 2 == 0 ? 10 : 0, eDataAppend);
                EventLog_EndEvent();
                EventLog_EndEvent();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_EQ(mpLog->mEnded.size(), size_t(kThreads * (kEvents + kEvents / 2)));
    std::map<int32_t, int> seen;
    for (const SeenEvent& event : mpLog->mEnded) {
        ++seen[event.mEventID];
        if (event.mParentID != 0) {
            EXPECT_LT(event.mParentID, event.mEventID);
        }
    }
    EXPECT_EQ(seen.size(), mpLog->mEnded.size());  // every identifier once
}

// Threads logging at once into a log taking batches while another thread keeps handing their
// events over: every event arrives once, each thread's in the order they ended.
TEST_F(EventLogTest, ManyThreadsHandTheirBatchesToOneLogInOrder) {
    mpLog.reset();
    RecordingLog log(EventLogDelivery::kInBatches);
    constexpr int kThreads = 4;
    constexpr int kEvents = 300;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &running] {
            for (int i = 0; i < kEvents; ++i) {
                EventLog_BeginEvent(__FILE__, __LINE__);
                EventLog_AddInt32Data(Symbol("Thread"), t, 10, eDataAppend);
                EventLog_AddInt32Data(Symbol("Seq"), i, 10, eDataAppend);
                if (i % 3 == 0) {
                    EventLog_BeginEvent(__FILE__, __LINE__);
                    EventLog_AddInt32Data(Symbol("Inner"), i, 10, eDataAppend);
                    EventLog_EndEvent();
                }
                EventLog_EndEvent();
            }
            --running;
        });
    while (running.load() > 0) {
        EventLog_Flush();
        EventLog_Update();
    }
    for (std::thread& thread : threads)
        thread.join();
    EventLog_Flush();
    std::map<int32_t, int> numbers;
    std::vector<int64_t> next(kThreads, 0);
    size_t inner = 0;
    for (const SeenEvent& event : log.mEnded) {
        ++numbers[event.mEventID];
        if (event.Find("Inner") != nullptr) {
            ++inner;
            continue;
        }
        const int64_t thread = event.Find("Thread")->mValue.mInt;
        EXPECT_EQ(event.Find("Seq")->mValue.mInt, next[size_t(thread)]++) << "thread " << thread;
    }
    EXPECT_EQ(inner, size_t(kThreads * ((kEvents + 2) / 3)));
    EXPECT_EQ(log.mEnded.size(), kThreads * kEvents + inner);
    EXPECT_EQ(numbers.size(), log.mEnded.size());  // every identifier once
}

// Threads number events from blocks of their own; a block taken from an earlier registry is
// not used on, so a new registry never hands out a number twice.
TEST_F(EventLogTest, ANewRegistryGivesEveryNumberOnce) {
    auto logOne = [] {
        EventLog_BeginEvent(__FILE__, __LINE__);
        EventLog_AddIntData(Symbol("A"), 1, 10, eDataAppend);
        EventLog_EndEvent();
    };
    logOne();  // this thread takes a block from the first registry
    mpLog.reset();
    EventLog_Shutdown();
    EventLog_Initialize();
    mpLog = std::make_unique<RecordingLog>();
    std::thread other([&] {
        for (int i = 0; i < 3; ++i)
            logOne();
    });
    other.join();
    logOne();
    std::map<int32_t, int> seen;
    for (const SeenEvent& event : mpLog->mEnded)
        ++seen[event.mEventID];
    EXPECT_EQ(mpLog->mEnded.size(), 4u);
    EXPECT_EQ(seen.size(), 4u);
}

namespace {

std::string ItemText(Symbol name, const EventDataItem& item) {
    return std::to_string(name.GetCRC()) + ":" + std::to_string(int(item.mKind)) + ":" +
           std::to_string(item.mValue.mSymbol) + ":" + std::to_string(int(item.mSeverity));
}

// A log of either delivery that writes down, as text, everything it is handed, into lines
// that outlive it.
class TranscriptLog : public EventLog {
public:
    TranscriptLog(EventLogDelivery delivery, std::vector<std::string>& lines) : EventLog(delivery), mLines(lines) {}
    ~TranscriptLog() override {
        if (GetDelivery() == EventLogDelivery::kInBatches)
            EventLog_Flush();
    }
    int32_t OnEventData(EventLoggerEvent& event, EventDataItem& item) override {
        mLines.push_back("data " + std::to_string(event.mEventID) + " " + ItemText(Symbol(), item));
        return 1;
    }
    int32_t OnEventEnd(EventLoggerEvent& event) override {
        const SeenEvent seen = SeeEvent(event);
        std::string line = "end " + std::to_string(seen.mEventID) + " parent " + std::to_string(seen.mParentID) +
                           " severity " + std::to_string(seen.mMaxSeverity) + (seen.mbLinksHold ? "" : " broken");
        for (const SeenItem& item : seen.mItems)
            line += " " + ItemText(item.mName, item.mItem);
        mLines.push_back(line);
        return 1;
    }
    std::vector<std::string>& mLines;
};

// Random nested events of random items (severity 20 now and then) on the calling thread.
class RandomLogger {
public:
    explicit RandomLogger(uint32_t seed) : mRandom(seed) {}

    void Step() {
        const uint32_t action = mRandom() % 8;
        if ((action < 2 && mDepth < 4) || mDepth == 0) {
            EventLog_BeginEvent(__FILE__, __LINE__);
            ++mDepth;
        } else if (action < 4) {
            EventLog_EndEvent();
            --mDepth;
        } else {
            static const Symbol kNames[] = {"Scene", "Agent", "Time", "EventFrame"};
            const int32_t severity = mRandom() % 30 == 0 ? 20 : int32_t(mRandom() % 3) * 5;
            const Symbol name = kNames[mRandom() % 4];
            const auto mode = EventDataMode(mRandom() % 4);
            switch (mRandom() % 3) {
            case 0: EventLog_AddSymbolData(name, kNames[mRandom() % 2], severity, mode); break;
            case 1: EventLog_AddIntData(name, int64_t(mRandom() % 5), severity, mode); break;
            default: EventLog_AddFloatData(name, double(mRandom() % 5) * 0.5, severity, mode); break;
            }
        }
    }
    void EndAll() {
        for (; mDepth > 0; --mDepth)
            EventLog_EndEvent();
    }
    uint32_t Next() { return mRandom(); }

private:
    std::mt19937 mRandom;
    int32_t mDepth = 0;
};

// One random run of events on this thread and on threads that log and end, with flush points
// and logs made and destroyed along the way, all logs of `delivery`. Every log's transcript,
// in the order the logs were made; flush points are written into the live logs' transcripts.
std::vector<std::vector<std::string>> RunRandomLogging(EventLogDelivery delivery, uint32_t seed) {
    EventLog_Initialize();
    std::vector<std::vector<std::string>> transcripts;
    transcripts.reserve(64);
    std::vector<std::unique_ptr<TranscriptLog>> live;
    auto mark = [&](const std::string& what) {
        for (const auto& log : live)
            log->mLines.push_back(what);
    };
    auto addLog = [&] {
        transcripts.emplace_back();
        live.push_back(std::make_unique<TranscriptLog>(delivery, transcripts.back()));
    };
    addLog();
    RandomLogger logger(seed);
    for (int step = 0; step < 2500; ++step) {
        const uint32_t action = logger.Next() % 48;
        if (action == 0) {
            if (logger.Next() % 2 == 0)
                EventLog_Flush();
            else
                EventLog_Update();
            mark("point " + std::to_string(step));
        } else if (action == 1) {
            // A thread logs (sometimes more than a batch) and ends.
            const uint32_t threadSeed = logger.Next();
            std::thread([threadSeed] {
                RandomLogger other(threadSeed);
                for (uint32_t i = 0; i < 50 + threadSeed % 250; ++i)
                    other.Step();
                other.EndAll();
            }).join();
            mark("thread ended " + std::to_string(step));
        } else if (action == 2 && live.size() < 3 && transcripts.size() < 64) {
            addLog();
        } else if (action == 3 && !live.empty()) {
            live.erase(live.begin() + logger.Next() % live.size());
        } else {
            logger.Step();
        }
    }
    logger.EndAll();
    EventLog_Flush();
    mark("flushed");
    live.clear();
    EventLog_Shutdown();
    return transcripts;
}

}  // namespace

// Logs that take batches are handed what logs taken at once are, event for event, by every
// point where one could look: flushes, updates, a thread's end, a log's removal, severe items;
// in the same order, but for a full batch of another thread's events.
TEST(EventLogBatchTest, BatchesHandOverWhatIsHandedOverAtOnce) {
    for (const uint32_t seed : {1u, 2u}) {
        const auto atOnce = RunRandomLogging(EventLogDelivery::kAtOnce, seed);
        const auto batches = RunRandomLogging(EventLogDelivery::kInBatches, seed);
        ASSERT_EQ(batches.size(), atOnce.size()) << "seed " << seed;
        size_t events = 0;
        for (size_t i = 0; i < atOnce.size(); ++i) {
            ASSERT_EQ(batches[i].size(), atOnce[i].size()) << "seed " << seed << " log " << i;
            // Line for line; only where another thread logged (and ended) since the last point
            // may a full batch of its events come before this thread's: there the same lines.
            size_t start = 0;
            for (size_t j = 0; j < atOnce[i].size(); ++j) {
                const std::string& line = atOnce[i][j];
                const bool point = line.rfind("end ", 0) != 0 && line.rfind("data ", 0) != 0;
                if (!point)
                    continue;
                ASSERT_EQ(batches[i][j], line) << "seed " << seed << " log " << i << " line " << j;
                std::vector<std::string> seen(batches[i].begin() + start, batches[i].begin() + j);
                std::vector<std::string> expected(atOnce[i].begin() + start, atOnce[i].begin() + j);
                if (line.rfind("thread ended", 0) == 0) {
                    std::sort(seen.begin(), seen.end());
                    std::sort(expected.begin(), expected.end());
                }
                ASSERT_EQ(seen, expected) << "seed " << seed << " log " << i << " before line " << j;
                start = j + 1;
            }
            // After the last point (a log destroyed since): this thread's events alone.
            for (size_t j = start; j < atOnce[i].size(); ++j)
                ASSERT_EQ(batches[i][j], atOnce[i][j]) << "seed " << seed << " log " << i << " line " << j;
            events += atOnce[i].size();
        }
        EXPECT_GT(atOnce.size(), 3u);
        EXPECT_GT(events, 300u);
    }
}

namespace {

// A log taking batches that, handed an event with a "Hold" item, keeps the registry's lock
// (inside the call) until the test lets it go; it counts the "Seq" items it is handed.
class BusyLog : public EventLog {
public:
    BusyLog() : EventLog(EventLogDelivery::kInBatches) {}
    ~BusyLog() override { EventLog_Flush(); }
    int32_t OnEventEnd(EventLoggerEvent& event) override {
        if (event.FindGroup(Symbol("Hold")) != nullptr) {
            mInside.set_value();
            mRelease.get_future().wait_for(std::chrono::seconds(10));
        }
        if (const EventDataGroup* seq = event.FindGroup(Symbol("Seq")))
            mSeq.push_back(seq->mpFirstItem->mValue.mInt);
        return 1;
    }
    std::promise<void> mInside;
    std::promise<void> mRelease;
    std::vector<int64_t> mSeq;
};

void LogHoldEvent() {
    EventLog_BeginEvent(__FILE__, __LINE__);
    EventLog_AddIntData(Symbol("Hold"), 1, 10, eDataAppend);
    EventLog_EndEvent();
    EventLog_Flush();  // the log takes the lock here and keeps it
}

}  // namespace

// A thread that ends while a log is busy on another thread waits a limited time, then leaves
// its events for the next hand-over; the shutdown gives up on a busy log the same way.
TEST(EventLogBatchTest, EndingThreadsAndTheShutdownDoNotWaitForABusyLog) {
    EventLog_Initialize();
    auto log = std::make_unique<BusyLog>();
    std::thread holder(LogHoldEvent);
    log->mInside.get_future().wait();
    const auto start = std::chrono::steady_clock::now();
    std::thread([] {
        for (int64_t i = 0; i < 5; ++i) {
            EventLog_BeginEvent(__FILE__, __LINE__);
            EventLog_AddIntData(Symbol("Seq"), i, 10, eDataAppend);
            EventLog_EndEvent();
        }
    }).join();
    // The held event is released only below: a generous limit still tells waiting from not.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_TRUE(log->mSeq.empty());
    log->mRelease.set_value();
    holder.join();
    EventLog_Flush();  // the ended thread's events, kept with its context
    EXPECT_EQ(log->mSeq, (std::vector<int64_t>{0, 1, 2, 3, 4}));

    log->mInside = std::promise<void>();
    log->mRelease = std::promise<void>();
    std::thread holder2(LogHoldEvent);
    log->mInside.get_future().wait();
    const auto shutdown = std::chrono::steady_clock::now();
    EventLog_Shutdown();
    // The log's shutdown wait (1 s), plus a margin for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - shutdown, std::chrono::seconds(1) + std::chrono::seconds(10));
    log->mRelease.set_value();
    holder2.join();
    log.reset();
}

// A thread's full batch goes alone, before what another thread still keeps; every other hand-over
// takes the threads' batches oldest first.
TEST(EventLogBatchTest, AFullBatchGoesAloneAndOtherHandOversTakeTheOldestFirst) {
    EventLog_Initialize();
    RecordingLog log(EventLogDelivery::kInBatches);
    auto logSeq = [](int32_t thread, int32_t seq) {
        EventLog_BeginEvent(__FILE__, __LINE__);
        EventLog_AddInt32Data(Symbol("Thread"), thread, 10, eDataAppend);
        EventLog_AddInt32Data(Symbol("Seq"), seq, 10, eDataAppend);
        EventLog_EndEvent();
    };
    auto order = [&] {
        std::vector<std::pair<int64_t, int64_t>> seen;
        for (const SeenEvent& event : log.mEnded)
            seen.emplace_back(event.Find("Thread")->mValue.mInt, event.Find("Seq")->mValue.mInt);
        return seen;
    };
    logSeq(0, 0);  // kept by this thread
    std::thread([&] {
        for (int32_t i = 0; i < 66; ++i)
            logSeq(1, i);  // the 64th hands the first 64 over; the last two go at the thread's end
    }).join();
    std::vector<std::pair<int64_t, int64_t>> expected;
    for (int32_t i = 0; i < 64; ++i)
        expected.emplace_back(1, i);
    expected.emplace_back(0, 0);  // the oldest waiting batch first at the thread's end
    expected.emplace_back(1, 64);
    expected.emplace_back(1, 65);
    EXPECT_EQ(order(), expected);
    EventLog_Shutdown();
}

// While every log takes batches, an event's end answers 1 and hands nothing over; any log
// taken at once brings back the hand-over at the end, with the logs' answer.
TEST(EventLogBatchTest, AnAtOnceLogGetsEachEventAtItsEnd) {
    EventLog_Initialize();
    std::vector<std::string> batchLines, atOnceLines;
    auto batched = std::make_unique<TranscriptLog>(EventLogDelivery::kInBatches, batchLines);
    auto logOne = [] {
        EventLog_BeginEvent(__FILE__, __LINE__);
        EventLog_AddIntData(Symbol("A"), 1, 10, eDataAppend);
        return EventLog_EndEvent();
    };
    EXPECT_EQ(logOne(), 1);
    EXPECT_TRUE(batchLines.empty());
    auto atOnce = std::make_unique<RecordingLog>();
    atOnce->mAnswer = 5;
    EXPECT_EQ(batchLines.size(), 1u);  // registration hands over what waits first
    EXPECT_EQ(logOne(), 5);
    EXPECT_EQ(batchLines.size(), 2u);
    EXPECT_EQ(atOnce->mEnded.size(), 1u);
    atOnce.reset();
    EXPECT_EQ(logOne(), 1);
    EXPECT_EQ(batchLines.size(), 2u);
    batched.reset();  // its destructor takes what waited for it
    EXPECT_EQ(batchLines.size(), 3u);
    EventLog_Shutdown();
}

namespace {

// The merge rules written out plainly over flat lists, to hold the log's stored events to.
struct PlainGroup {
    Symbol mName;
    std::vector<EventDataItem> mItems;
};
struct PlainEvent {
    std::vector<PlainGroup> mGroups;  // newest name first
    int32_t mMaxSeverity = -1;

    const EventDataItem& Offer(Symbol name, const EventDataItem& item, EventDataMode mode) {
        mMaxSeverity = std::max(mMaxSeverity, int32_t(item.mSeverity));
        PlainGroup* group = nullptr;
        for (PlainGroup& own : mGroups)
            if (own.mName == name)
                group = &own;
        if (group == nullptr) {
            mGroups.insert(mGroups.begin(), PlainGroup{name, {}});
            group = &mGroups.front();
        }
        EventDataItem* target = nullptr;
        for (EventDataItem& own : group->mItems)
            if (target == nullptr && (mode != eDataAppend || (item.mKind == eDataSymbol && own.mKind == eDataSymbol &&
                                                              own.mValue.mSymbol == item.mValue.mSymbol)))
                target = &own;
        if (target == nullptr) {
            group->mItems.push_back(item);
            return group->mItems.back();
        }
        const bool numbers = target->mKind == item.mKind && item.mKind != eDataSymbol;
        if (target->mKind == item.mKind) {
            if (numbers && mode == eDataAdd && item.mKind == eDataInt)
                target->mValue.mInt += item.mValue.mInt;
            else if (numbers && mode == eDataAdd)
                target->mValue.mFloat += item.mValue.mFloat;
            else if (numbers && mode == eDataMax && item.mKind == eDataInt)
                target->mValue.mInt = std::max(target->mValue.mInt, item.mValue.mInt);
            else if (numbers && mode == eDataMax)
                target->mValue.mFloat = std::max(target->mValue.mFloat, item.mValue.mFloat);
            else
                target->mValue = item.mValue;
        }
        target->mSeverity = std::max(target->mSeverity, item.mSeverity);
        return *target;
    }
};

bool SameItem(const EventDataItem& a, const EventDataItem& b) {
    return a.mKind == b.mKind && a.mSeverity == b.mSeverity && a.mValue.mSymbol == b.mValue.mSymbol;
}

}  // namespace

// Random nested events with every kind, mode and severity: what reaches the log (at the end,
// and at once for severe items) is what the plain merge over the offered items gives.
TEST_F(EventLogTest, StoredEventsMatchAPlainMergeOfTheOfferedItems) {
    std::mt19937 random(111);
    // "EventFrame" among them: the front end's own item joins a group the event already has.
    const Symbol names[] = {"Scene", "Agent", "Time", "Score", "Chore", "EventFrame"};
    const EventDataItem frame(int64_t(FrameTimer::Get().GetFrameCount()), 0);
    std::vector<PlainEvent> open;
    std::vector<PlainEvent> expected;
    size_t severeSeen = 0;
    for (int step = 0; step < 3000; ++step) {
        const uint32_t action = random() % 16;
        if ((action == 0 && open.size() < 4) || open.empty()) {
            EventLog_BeginEvent(__FILE__, __LINE__);
            open.emplace_back();
        } else if (action == 1) {
            EventLog_EndEvent();
            if (open.back().mMaxSeverity > 0)
                expected.push_back(open.back());
            open.pop_back();
        } else if (action == 2 && !open.empty()) {
            // A run of items under few names, so that merges inside one group are common.
            for (int i = 0; i < 6; ++i) {
                const auto mode = EventDataMode(random() % 4);
                const EventDataItem item(names[random() % 2], int32_t(random() % 2) * 10);
                EventLog_AddData(names[i % 2], item, mode);
                open.back().Offer(names[i % 2], item, mode);
            }
        } else {
            const Symbol name = names[random() % 6];
            const int32_t severity = random() % 40 == 0 ? 20 : int32_t(random() % 2) * 10;
            const auto mode = EventDataMode(random() % 4);
            EventDataItem item;
            switch (random() % 3) {
            case 0: item = EventDataItem(names[random() % 3], severity); break;
            case 1: item = EventDataItem(int64_t(random() % 7) - 3, severity); break;
            default: item = EventDataItem(double(random() % 9) * 0.25, severity); break;
            }
            EventLog_AddData(name, item, mode);
            const EventDataItem& stored = open.back().Offer(name, item, mode);
            ASSERT_EQ(EventLog_GetCurrentEventSeverity(), open.back().mMaxSeverity) << "step " << step;
            if (severity >= 20) {
                ASSERT_EQ(mpLog->mData.size(), ++severeSeen) << "step " << step;
                EXPECT_TRUE(SameItem(mpLog->mData.back().mItem, stored)) << "step " << step;
            }
        }
    }
    while (!open.empty()) {
        EventLog_EndEvent();
        if (open.back().mMaxSeverity > 0)
            expected.push_back(open.back());
        open.pop_back();
    }
    for (PlainEvent& event : expected)
        event.Offer(Symbol("EventFrame"), frame, eDataAppend);
    ASSERT_EQ(mpLog->mEnded.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        std::vector<SeenItem> plain;
        for (const PlainGroup& group : expected[i].mGroups)
            for (const EventDataItem& item : group.mItems)
                plain.push_back({group.mName, item});
        const std::vector<SeenItem>& seen = mpLog->mEnded[i].mItems;
        EXPECT_TRUE(mpLog->mEnded[i].mbLinksHold) << "event " << i;
        ASSERT_EQ(seen.size(), plain.size()) << "event " << i;
        for (size_t j = 0; j < plain.size(); ++j) {
            EXPECT_EQ(seen[j].mName, plain[j].mName) << "event " << i << " item " << j;
            EXPECT_TRUE(SameItem(seen[j].mItem, plain[j].mItem)) << "event " << i << " item " << j;
        }
        EXPECT_EQ(mpLog->mEnded[i].mMaxSeverity, expected[i].mMaxSeverity) << "event " << i;
    }
}
