// The event log's entry points: one event with three items (begin, three adds, end) with no
// log registered, with a log registered and items of severity 0 (the event is dropped), and
// with severity 10 (the event is numbered and handed to a log, in batches as the stores take
// them, or at once); beside pushing three items to a thread-local std::vector and clearing it.
// The Threads(8) runs log from 8 threads at once into the one registry. The fair peer of the
// batched runs does their work written plainly: each event's three items and its frame number
// pushed to a thread-local list, and every 64 events the list handed under one shared mutex
// to a consumer that looks at each event.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/eventlog/EventLog.h"

namespace {

const Symbol kBenchScene("Scene Open");
const Symbol kBenchTime("Time");
const Symbol kBenchAgent("Agent");
const Symbol kBenchFrame("EventFrame");

// Counts what it is handed, as a store would look at it. Logs are called one thread at a
// time (under the registry's lock), so the count needs no atomic addition.
class CountingLog : public EventLog {
public:
    explicit CountingLog(EventLogDelivery delivery) : EventLog(delivery) {}
    ~CountingLog() override { EventLog_Flush(); }
    int32_t OnEventEnd(EventLoggerEvent& event) override {
        mItems.store(mItems.load(std::memory_order_relaxed) + event.mGroupCount, std::memory_order_relaxed);
        return 1;
    }
    std::atomic<int64_t> mItems{0};
};

void LogOneEvent(int32_t severity, int64_t i) {
    EventLog_BeginEvent(__FILE__, __LINE__);
    EventLog_AddSymbolData(kBenchScene, kBenchAgent, severity, eDataAppend);
    EventLog_AddIntData(kBenchTime, i, severity, eDataAdd);
    EventLog_AddFloatData(kBenchAgent, 0.5, severity, eDataSet);
    EventLog_EndEvent();
}

// The registry (and a log when asked) for the run; made and torn down by thread 0.
void SetUpLog(const benchmark::State& state, bool withLog, EventLogDelivery delivery, CountingLog*& log) {
    if (state.thread_index() != 0)
        return;
    EventLog_Initialize();
    log = withLog ? new CountingLog(delivery) : nullptr;
}

void TearDownLog(const benchmark::State& state, CountingLog*& log) {
    if (state.thread_index() != 0)
        return;
    delete log;
    log = nullptr;
    EventLog_Shutdown();
}

CountingLog* gpBenchLog = nullptr;

void RunEvents(benchmark::State& state, bool withLog, int32_t severity,
               EventLogDelivery delivery = EventLogDelivery::kInBatches) {
    SetUpLog(state, withLog, delivery, gpBenchLog);
    int64_t i = 0;
    for (auto _ : state)
        LogOneEvent(severity, ++i);
    state.SetItemsProcessed(state.iterations());
    TearDownLog(state, gpBenchLog);
}

void BM_Event_NoLog(benchmark::State& state) { RunEvents(state, false, 10); }
void BM_Event_LogSeverity0(benchmark::State& state) { RunEvents(state, true, 0); }
void BM_Event_LogSeverity10(benchmark::State& state) { RunEvents(state, true, 10); }
void BM_Event_LogSeverity10AtOnce(benchmark::State& state) {
    RunEvents(state, true, 10, EventLogDelivery::kAtOnce);
}

struct BenchItem {
    uint64_t mName;
    int64_t mValue;
    int32_t mSeverity;
};

void BM_Event_ThreadLocalVector(benchmark::State& state) {
    thread_local std::vector<BenchItem> items;
    int64_t i = 0;
    for (auto _ : state) {
        items.push_back({kBenchScene.GetCRC(), int64_t(kBenchAgent.GetCRC()), 10});
        items.push_back({kBenchTime.GetCRC(), ++i, 10});
        items.push_back({kBenchAgent.GetCRC(), 1, 10});
        benchmark::DoNotOptimize(items.data());
        items.clear();
    }
    state.SetItemsProcessed(state.iterations());
}

// An item as the plain peers keep it.
struct PlainEventItem {
    uint64_t mName;
    uint64_t mValue;
    uint8_t mKind;
    int8_t mSeverity;
};

// One event's items as the plain peers write them: the same four as the engine's runs.
void PushPlainEvent(std::vector<PlainEventItem>& items, int64_t i) {
    items.push_back({kBenchScene.GetCRC(), kBenchAgent.GetCRC(), 0, 10});
    items.push_back({kBenchTime.GetCRC(), uint64_t(i), 1, 10});
    items.push_back({kBenchAgent.GetCRC(), 1, 2, 10});
    items.push_back({kBenchFrame.GetCRC(), uint64_t(i >> 6), 1, 0});
}

std::mutex gPlainBatchLock;
int64_t gPlainBatchItems = 0;

void BM_Event_PlainBatchesUnderLock(benchmark::State& state) {
    thread_local std::vector<PlainEventItem> items;
    thread_local std::vector<uint32_t> eventEnds;  // each event's end in `items`
    int64_t i = 0;
    for (auto _ : state) {
        PushPlainEvent(items, ++i);
        eventEnds.push_back(uint32_t(items.size()));
        if (eventEnds.size() == 64) {
            std::lock_guard<std::mutex> guard(gPlainBatchLock);
            uint32_t begin = 0;
            for (uint32_t end : eventEnds) {
                gPlainBatchItems += end - begin;
                begin = end;
            }
            benchmark::DoNotOptimize(gPlainBatchItems);
            items.clear();
            eventEnds.clear();
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// The fair peer of the runs delivered at once: each event's items and frame number handed,
// event by event, under the one shared mutex to a consumer that looks at them.
void BM_Event_PlainEachUnderLock(benchmark::State& state) {
    thread_local std::vector<PlainEventItem> items;
    int64_t i = 0;
    for (auto _ : state) {
        PushPlainEvent(items, ++i);
        {
            std::lock_guard<std::mutex> guard(gPlainBatchLock);
            gPlainBatchItems += int64_t(items.size());
            benchmark::DoNotOptimize(gPlainBatchItems);
        }
        items.clear();
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_Event_NoLog);
BENCHMARK(BM_Event_LogSeverity0);
BENCHMARK(BM_Event_LogSeverity10);
BENCHMARK(BM_Event_LogSeverity10AtOnce);
BENCHMARK(BM_Event_ThreadLocalVector);
BENCHMARK(BM_Event_PlainBatchesUnderLock);
BENCHMARK(BM_Event_PlainEachUnderLock);
BENCHMARK(BM_Event_NoLog)->Threads(8);
BENCHMARK(BM_Event_LogSeverity0)->Threads(8);
BENCHMARK(BM_Event_LogSeverity10)->Threads(8);
BENCHMARK(BM_Event_LogSeverity10AtOnce)->Threads(8);
BENCHMARK(BM_Event_ThreadLocalVector)->Threads(8);
BENCHMARK(BM_Event_PlainBatchesUnderLock)->Threads(8);
BENCHMARK(BM_Event_PlainEachUnderLock)->Threads(8);
