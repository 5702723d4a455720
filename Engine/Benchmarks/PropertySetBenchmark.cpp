// Property sets: looking up an int key held by the set itself and one found three parents up,
// beside std::unordered_map<uint64_t, int> lookups of the same keys; and reading a ".prop"
// image of 1,000 int keys, beside filling an unordered map from a flat array of the same pairs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/AsyncHeap.h"
#include "core/KVAllocator.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "core/ThreadRegistry.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaRegistration.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/BlowfishCipher.h"
#include "resource/DataStreamMemory.h"
#include "resource/HandleObjectCache.h"
#include "resource/PropertySet.h"

namespace {

// Each benchmark prepares its keys and data before its timed loop, so only lookups, reads or fills
// are measured. MakeKeys gives all of them the same key names, and the value stored under a key is
// its index. The three lookup benchmarks pass a lambda to RunLookups, which makes the loop around
// the lookup identical for the set and the map. Benchmarks that use property sets call
// EnsureEngine first and end with an error when it returns false.
constexpr int kLookupKeys = 64;
constexpr int kFileKeys = 1000;

// The static is filled by the first call and only returned afterwards, so the set-up runs once for
// all benchmarks, and a failure is remembered instead of tried again.
bool EnsureEngine() {
    static const bool sReady = [] {
        ThreadRegistry::Initialize();
        KVAllocator::Setup();
        const bool ok = AsyncHeap::Create() && BlowfishCipher::InitDefault();
        Meta_RegisterAllTypes();
        // The object cache is created only when both the heap and the cipher succeeded; the types
        // are registered in either case.
        return ok && HandleObjectCache::Create();
    }();
    return sReady;
}

std::vector<Symbol> MakeKeys(int count) {
    std::vector<Symbol> keys;
    for (int i = 0; i < count; ++i)
        keys.push_back(Symbol(String("key ") + String(i)));
    return keys;
}

// Holder of the keys, and a child three parents below it.
struct Family {
    // Members are destroyed in reverse order, so the child goes first and each parent outlives the
    // sets that refer to it.
    PropertySet mTop, mMiddle, mBottom, mChild;
    Family(const std::vector<Symbol>& keys) {
        for (size_t i = 0; i < keys.size(); ++i)
            mTop.SetKeyValue(keys[i], int(i));
        // The links run mChild to mBottom to mMiddle to mTop. Only mTop is given keys, so a key
        // asked of mChild is three links away.
        mMiddle.AddParent(mTop.GetHandle(), false, true, false, false);
        mBottom.AddParent(mMiddle.GetHandle(), false, true, false, false);
        mChild.AddParent(mBottom.GetHandle(), false, true, false, false);
    }
};

// The lookup is a template parameter, so its call can be inlined into the loop. The keys must not
// be empty, because keys[next] is read before the wrap is tested.
template <class Lookup>
void RunLookups(benchmark::State& state, const std::vector<Symbol>& keys, Lookup lookup) {
    int64_t sum = 0;
    size_t next = 0;
    for (auto _ : state) {
        sum += lookup(keys[next]);
        // Wrapping by comparison keeps a division out of the timed loop: with 64 keys, index 63 is
        // followed by 0.
        next = next + 1 == keys.size() ? 0 : next + 1;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

void BM_PropertySetOwnKey(benchmark::State& state) {
    if (!EnsureEngine())
        return state.SkipWithError("engine set-up failed");
    const std::vector<Symbol> keys = MakeKeys(kLookupKeys);
    Family family(keys);
    // The result is dereferenced without a test because Family set every one of these keys in
    // mTop.
    RunLookups(state, keys, [&](const Symbol& key) { return *family.mTop.GetKeyValue<int>(key); });
}
BENCHMARK(BM_PropertySetOwnKey);

void BM_PropertySetThreeParentsUp(benchmark::State& state) {
    if (!EnsureEngine())
        return state.SkipWithError("engine set-up failed");
    const std::vector<Symbol> keys = MakeKeys(kLookupKeys);
    Family family(keys);
    RunLookups(state, keys, [&](const Symbol& key) { return *family.mChild.GetKeyValue<int>(key); });
}
BENCHMARK(BM_PropertySetThreeParentsUp);

void BM_UnorderedMapLookup(benchmark::State& state) {
    const std::vector<Symbol> keys = MakeKeys(kLookupKeys);
    std::unordered_map<uint64_t, int> map;
    for (size_t i = 0; i < keys.size(); ++i)
        map[keys[i].GetCRC()] = int(i);
    // GetCRC is called inside the timed lookup, and the iterator needs no end test since all the
    // keys were inserted above.
    RunLookups(state, keys, [&](const Symbol& key) { return map.find(key.GetCRC())->second; });
}
BENCHMARK(BM_UnorderedMapLookup);

void BM_PropertySetReadProp1000(benchmark::State& state) {
    if (!EnsureEngine())
        return state.SkipWithError("engine set-up failed");
    const std::vector<Symbol> keys = MakeKeys(kFileKeys);
    Ptr<DataStream> image = DataStreamMemory::Create(ResourceAddress(Symbol("bench.prop")));
    uint64_t bytes = 0;
    {
        PropertySet source;
        for (size_t i = 0; i < keys.size(); ++i)
            source.SetKeyValue(keys[i], int(i));
        MetaStream stream;
        if (!stream.OpenOnStream(image, eMetaStream_Write, MetaStreamOpenParams{}) ||
            Meta_SerializeFull(&stream, &source, GetTypeDescription<PropertySet>()) != eMetaOp_Succeed)
            return state.SkipWithError("write failed");
        bytes = stream.Close();
    }
    for (auto _ : state) {
        // A new set and stream for each pass put their construction and destruction into the
        // measured time, as the fill benchmark does with its map.
        PropertySet set;
        MetaStream stream;
        if (!stream.OpenOnStream(image, eMetaStream_Read, MetaStreamOpenParams{}) ||
            Meta_SerializeFull(&stream, &set, GetTypeDescription<PropertySet>()) != eMetaOp_Succeed)
            return state.SkipWithError("read failed");
        benchmark::DoNotOptimize(set.GetKeyMapSize());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(state.iterations() * kFileKeys);
}
BENCHMARK(BM_PropertySetReadProp1000)->Unit(benchmark::kMicrosecond);

void BM_UnorderedMapFill1000(benchmark::State& state) {
    const std::vector<Symbol> keys = MakeKeys(kFileKeys);
    // A pair takes 12 bytes, the 8-byte CRC and then the 4-byte value: pair 2 starts at byte 24
    // and its value at 32.
    std::vector<unsigned char> flat(keys.size() * 12);
    for (size_t i = 0; i < keys.size(); ++i) {
        const uint64_t crc = keys[i].GetCRC();
        const int32_t value = int32_t(i);
        std::memcpy(&flat[i * 12], &crc, 8);
        std::memcpy(&flat[i * 12 + 8], &value, 4);
    }
    for (auto _ : state) {
        std::unordered_map<uint64_t, int> map;
        for (size_t at = 0; at < flat.size(); at += 12) {
            uint64_t crc = 0;
            int32_t value = 0;
            // Pairs at odd indexes start off an 8-byte boundary (pair 1 at byte 12), so the fields
            // are copied out rather than read through a cast pointer.
            std::memcpy(&crc, &flat[at], 8);
            std::memcpy(&value, &flat[at + 8], 4);
            // Nothing is reserved beforehand, so the map's growth and rehashing count in the time.
            map.emplace(crc, value);
        }
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * kFileKeys);
}
BENCHMARK(BM_UnorderedMapFill1000)->Unit(benchmark::kMicrosecond);

}  // namespace
