// Small-block allocation and freeing through the engine's allocators, against glibc malloc
// and mimalloc, on one thread and on four. Each iteration allocates a batch of 32-byte blocks
// and frees them again. And N blocks of a growing pool freed in random order beside glibc's
// free of the same: time linear in N, whatever the count of chunks.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/memory/AsyncHeap.h"
#include "core/memory/EngineHeap.h"
#include "core/memory/FixedSizePool.h"
#include "core/memory/KVAllocator_AsyncHeap.h"
#include "core/tlsf/StringAllocator.h"

namespace {

constexpr int kBatch = 64;
constexpr size_t kBlockSize = 32;

template <class Alloc, class Free>
void RunBatches(benchmark::State& state, Alloc alloc, Free free) {
    void* blocks[kBatch];
    for (auto _ : state) {
        for (void*& block : blocks) {
            block = alloc();
            // The read-only form: the read-write one ("+m,r") is miscompiled by GCC 12 at -O1.
            benchmark::DoNotOptimize(static_cast<const void*>(block));
        }
        for (void* block : blocks)
            free(block);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// mimalloc loaded privately, so that it does not replace the process's malloc.
struct Mimalloc {
    Mimalloc() {
        void* library = dlopen("/usr/lib/x86_64-linux-gnu/libmimalloc.so.2", RTLD_LOCAL | RTLD_NOW);
        if (library == nullptr)
            return;
        mpMalloc = reinterpret_cast<void* (*)(size_t)>(dlsym(library, "mi_malloc"));
        mpFree = reinterpret_cast<void (*)(void*)>(dlsym(library, "mi_free"));
    }
    void* (*mpMalloc)(size_t) = nullptr;
    void (*mpFree)(void*) = nullptr;
};

const Mimalloc& GetMimalloc() {
    static const Mimalloc sMimalloc;
    return sMimalloc;
}

void BM_SizeClassPool(benchmark::State& state) {
    FixedSizePool* pool = FixedSizePool::ForSize(kBlockSize);
    RunBatches(state, [pool] { return pool->Alloc(); }, [pool](void* block) { pool->Free(block); });
}

void BM_StringHeap(benchmark::State& state) {
    RunBatches(state, [] { return StringAllocator::Allocate(kBlockSize); },
               [](void* block) { StringAllocator::Deallocate(block); });
}

void BM_AsyncHeap(benchmark::State& state) {
    static const bool sCreated = AsyncHeap::Create();
    if (!sCreated) {
        state.SkipWithError("no asynchronous heap");
        return;
    }
    KVAllocator_AsyncHeap allocator;
    RunBatches(state, [&allocator] { return allocator.AllocLocked(kBlockSize, 16); },
               [&allocator](void* block) { allocator.Free(block); });
}

void BM_EngineHeap(benchmark::State& state) {
    RunBatches(state, [] { return EngineHeap::Alloc(kBlockSize, 16); }, [](void* block) { EngineHeap::Free(block); });
}

void BM_GlibcMalloc(benchmark::State& state) {
    RunBatches(state, [] { return std::malloc(kBlockSize); }, [](void* block) { std::free(block); });
}

void BM_Mimalloc(benchmark::State& state) {
    const Mimalloc& mi = GetMimalloc();
    if (mi.mpMalloc == nullptr || mi.mpFree == nullptr) {
        state.SkipWithError("libmimalloc.so.2 not found");
        return;
    }
    RunBatches(state, [&mi] { return mi.mpMalloc(kBlockSize); }, [&mi](void* block) { mi.mpFree(block); });
}

// Each iteration allocates N blocks (untimed), shuffles them and frees them all.
template <class Alloc, class Free>
void FreeInRandomOrder(benchmark::State& state, Alloc alloc, Free free) {
    const size_t count = static_cast<size_t>(state.range(0));
    std::vector<void*> blocks(count);
    std::mt19937 random(7);
    for (auto _ : state) {
        state.PauseTiming();
        for (void*& block : blocks)
            block = alloc();
        std::shuffle(blocks.begin(), blocks.end(), random);
        state.ResumeTiming();
        for (void* block : blocks)
            free(block);
        benchmark::ClobberMemory();
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PoolFreeRandomOrder(benchmark::State& state) {
    // Chunks of 1,024 blocks: a million blocks make a thousand chunks.
    static FixedSizePool sPool(false, "BenchRandomFree", kBlockSize, 1024, 1024, -2);
    FreeInRandomOrder(state, [] { return sPool.Alloc(); }, [](void* block) { sPool.Free(block); });
}

void BM_GlibcFreeRandomOrder(benchmark::State& state) {
    FreeInRandomOrder(state, [] { return std::malloc(kBlockSize); }, [](void* block) { std::free(block); });
}

}  // namespace

BENCHMARK(BM_PoolFreeRandomOrder)->RangeMultiplier(4)->Range(1 << 12, 1 << 20)->Complexity(benchmark::oN);
BENCHMARK(BM_GlibcFreeRandomOrder)->RangeMultiplier(4)->Range(1 << 12, 1 << 20)->Complexity(benchmark::oN);
BENCHMARK(BM_SizeClassPool)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_StringHeap)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_AsyncHeap)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_EngineHeap)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_GlibcMalloc)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_Mimalloc)->Threads(1)->Threads(4)->UseRealTime();
