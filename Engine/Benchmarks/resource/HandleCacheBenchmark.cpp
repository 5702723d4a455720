// Finding an existing record by name in the handle object cache holding 10,000 records, from
// one thread and from four, beside a std::unordered_map from name to record guarded by one
// std::mutex. Both sides hand out a counted reference to what they found and give it back.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/memory/KVAllocator.h"
#include "core/text/Symbol.h"
#include "core/threads/ThreadRegistry.h"
#include "resource/handles/Handle.h"
#include "resource/handles/HandleObjectCache.h"

namespace {

constexpr int kRecordCount = 10000;

// The names, the cache with one record per name (kept alive by a handle each) and the peer map.
struct Fixture {
    struct PeerRecord {
        std::atomic<int32_t> mRefCount{1};
    };

    Fixture() {
        ThreadRegistry::Initialize();
        KVAllocator::Setup();
        HandleObjectCache::Create();
        names.reserve(kRecordCount);
        handles.reserve(kRecordCount);
        peerRecords = std::vector<PeerRecord>(kRecordCount);
        for (int i = 0; i < kRecordCount; ++i) {
            char text[64];
            std::snprintf(text, sizeof(text), "resource%05d.prop", i);
            names.emplace_back(text);
            handles.push_back(HandleObjectCache::Get()->GetHandle(ResourceAddress(names.back()), nullptr));
            peer.emplace(names.back().GetCRC(), &peerRecords[i]);
        }
    }

    std::vector<Symbol> names;
    std::vector<HandleBase> handles;
    std::vector<PeerRecord> peerRecords;
    std::unordered_map<uint64_t, PeerRecord*> peer;
    std::mutex peerLock;
};

Fixture& GetFixture() {
    static Fixture* sFixture = new Fixture();  // lives to the end of the run
    return *sFixture;
}

// Each thread walks the names with its own stride so that threads do not move in step.
int NextIndex(int index, int thread) {
    return (index + 7919 + thread * 104729) % kRecordCount;
}

void BM_HandleCacheFind(benchmark::State& state) {
    Fixture& fixture = GetFixture();
    HandleObjectCache* cache = HandleObjectCache::Get();
    int index = state.thread_index() * 997 % kRecordCount;
    for (auto _ : state) {
        HandleBase found = cache->FindHandle(ResourceAddress(fixture.names[index]));
        benchmark::DoNotOptimize(found.GetHandleObjectInfo());
        index = NextIndex(index, state.thread_index());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandleCacheFind)->Threads(1)->Threads(4)->UseRealTime();

void BM_UnorderedMapUnderMutexFind(benchmark::State& state) {
    Fixture& fixture = GetFixture();
    int index = state.thread_index() * 997 % kRecordCount;
    for (auto _ : state) {
        Fixture::PeerRecord* found = nullptr;
        {
            std::lock_guard<std::mutex> guard(fixture.peerLock);
            auto it = fixture.peer.find(fixture.names[index].GetCRC());
            if (it != fixture.peer.end()) {
                found = it->second;
                found->mRefCount.fetch_add(1, std::memory_order_acq_rel);
            }
        }
        benchmark::DoNotOptimize(found);
        if (found != nullptr)
            found->mRefCount.fetch_sub(1, std::memory_order_acq_rel);
        index = NextIndex(index, state.thread_index());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnorderedMapUnderMutexFind)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace
