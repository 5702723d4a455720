// Property sets: looking up an int key held by the set itself, one and three parents up, and a
// key nobody holds, beside std::unordered_map<uint64_t, int> lookups of the same keys through
// as many maps; and reading a ".prop" image of 1,000 int keys, beside filling an unordered map
// from a flat array of the same pairs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/memory/AsyncHeap.h"
#include "core/memory/KVAllocator.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "core/threads/ThreadRegistry.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "resource/streams/kinds/DataStreamMemory.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/propertyset/PropertySet.h"
#include "StreamServices.h"

namespace {

constexpr int kLookupKeys = 64;
constexpr int kLevelKeys = 16;  // own keys of each set below the holder
constexpr int kFileKeys = 1000;

bool EnsureEngine() {
    static const bool sReady = EnsureStreamServicesAndTypes() && HandleObjectCache::Create();
    return sReady;
}

std::vector<Symbol> MakeKeys(const char* prefix, int count) {
    std::vector<Symbol> keys;
    for (int i = 0; i < count; ++i)
        keys.push_back(Symbol(String(prefix) + String(i)));
    return keys;
}

std::vector<Symbol> HeldKeys() { return MakeKeys("key ", kLookupKeys); }
std::vector<Symbol> MissingKeys() { return MakeKeys("missing ", kLookupKeys); }

// Level 0 is the child, level 3 the holder of the looked-up keys; every level below the holder
// has kLevelKeys keys of its own, so that passing a level costs a real miss.
constexpr int kLevels = 4;

std::vector<Symbol> LevelKeys(int level) {
    return MakeKeys(("level " + std::to_string(level) + " key ").c_str(), kLevelKeys);
}

// The holder of the keys and three sets below it, each the parent of the next.
struct Family {
    PropertySet mLevels[kLevels];
    Family() {
        const std::vector<Symbol> held = HeldKeys();
        for (size_t i = 0; i < held.size(); ++i)
            mLevels[kLevels - 1].SetKeyValue(held[i], int(i));
        for (int level = 0; level + 1 < kLevels; ++level) {
            const std::vector<Symbol> own = LevelKeys(level);
            for (size_t i = 0; i < own.size(); ++i)
                mLevels[level].SetKeyValue(own[i], -int(i));
        }
        for (int level = kLevels - 2; level >= 0; --level)
            mLevels[level].AddParent(mLevels[level + 1].GetHandle(), false, true, false, false);
    }
    // The set `parentsUp` levels below the holder.
    PropertySet& Below(int parentsUp) { return mLevels[kLevels - 1 - parentsUp]; }
};

// The same family as plain maps: the search tries each map in turn, child first.
struct MapFamily {
    std::unordered_map<uint64_t, int> mLevels[kLevels];
    MapFamily() {
        const std::vector<Symbol> held = HeldKeys();
        for (size_t i = 0; i < held.size(); ++i)
            mLevels[kLevels - 1][held[i].GetCRC()] = int(i);
        for (int level = 0; level + 1 < kLevels; ++level) {
            const std::vector<Symbol> own = LevelKeys(level);
            for (size_t i = 0; i < own.size(); ++i)
                mLevels[level][own[i].GetCRC()] = -int(i);
        }
    }
    int Find(int parentsUp, const Symbol& key) const {
        for (int level = kLevels - 1 - parentsUp; level < kLevels; ++level) {
            auto found = mLevels[level].find(key.GetCRC());
            if (found != mLevels[level].end())
                return found->second;
        }
        return 0;
    }
};

template <class Lookup>
void RunLookups(benchmark::State& state, const std::vector<Symbol>& keys, Lookup lookup) {
    int64_t sum = 0;
    size_t next = 0;
    for (auto _ : state) {
        sum += lookup(keys[next]);
        next = next + 1 == keys.size() ? 0 : next + 1;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

int ValueOr0(const int* value) { return value != nullptr ? *value : 0; }

// Ours: a key found `parentsUp` parents up (0: held by the set itself).
void PropertySetLookup(benchmark::State& state, int parentsUp, const std::vector<Symbol>& keys) {
    if (!EnsureEngine())
        return state.SkipWithError("engine set-up failed");
    Family family;
    PropertySet& set = family.Below(parentsUp);
    RunLookups(state, keys, [&](const Symbol& key) { return ValueOr0(set.GetKeyValue<int>(key)); });
}

// The peer: the same keys through parentsUp + 1 maps.
void MapLookup(benchmark::State& state, int parentsUp, const std::vector<Symbol>& keys) {
    MapFamily family;
    RunLookups(state, keys, [&](const Symbol& key) { return family.Find(parentsUp, key); });
}

void BM_PropertySetOwnKey(benchmark::State& state) { PropertySetLookup(state, 0, HeldKeys()); }
BENCHMARK(BM_PropertySetOwnKey);
void BM_UnorderedMapLookup(benchmark::State& state) { MapLookup(state, 0, HeldKeys()); }
BENCHMARK(BM_UnorderedMapLookup);

void BM_PropertySetOneParentUp(benchmark::State& state) { PropertySetLookup(state, 1, HeldKeys()); }
BENCHMARK(BM_PropertySetOneParentUp);
void BM_UnorderedMapTwoLookups(benchmark::State& state) { MapLookup(state, 1, HeldKeys()); }
BENCHMARK(BM_UnorderedMapTwoLookups);

void BM_PropertySetThreeParentsUp(benchmark::State& state) { PropertySetLookup(state, 3, HeldKeys()); }
BENCHMARK(BM_PropertySetThreeParentsUp);
void BM_UnorderedMapFourLookups(benchmark::State& state) { MapLookup(state, 3, HeldKeys()); }
BENCHMARK(BM_UnorderedMapFourLookups);

// A key nobody holds: the whole chain of four sets is searched.
void BM_PropertySetMissingKey(benchmark::State& state) { PropertySetLookup(state, 3, MissingKeys()); }
BENCHMARK(BM_PropertySetMissingKey);
void BM_UnorderedMapFourMisses(benchmark::State& state) { MapLookup(state, 3, MissingKeys()); }
BENCHMARK(BM_UnorderedMapFourMisses);

void BM_PropertySetReadProp1000(benchmark::State& state) {
    if (!EnsureEngine())
        return state.SkipWithError("engine set-up failed");
    const std::vector<Symbol> keys = MakeKeys("key ", kFileKeys);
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
    const std::vector<Symbol> keys = MakeKeys("key ", kFileKeys);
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
            std::memcpy(&crc, &flat[at], 8);
            std::memcpy(&value, &flat[at + 8], 4);
            map.emplace(crc, value);
        }
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * kFileKeys);
}
BENCHMARK(BM_UnorderedMapFill1000)->Unit(benchmark::kMicrosecond);

}  // namespace
