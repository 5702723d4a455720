// The record table's lookup by name goes through an index of each name's first record; on
// random creations (several types per name), renames and drops it finds exactly the record a
// walk of the table in its own order finds first, also while other threads find beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/Handle.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/handles/HandleNameIndex.h"
#include "resource/handles/HandleObjectInfoTable.h"

namespace {

struct FirstOfName {
    Symbol mName;
    HandleObjectInfo* mpFound = nullptr;
};

// The plain form: the first record of the name, with a cache address, in the table's order.
int32_t VisitFirstOfName(HandleObjectInfo* info, void* user) {
    auto* search = static_cast<FirstOfName*>(user);
    if (search->mpFound == nullptr && info->mObjectName == search->mName && info->HasFlags(eHandleCacheAddress))
        search->mpFound = info;
    return HandleObjectInfoTable::eVisit_Continue;
}

ResourceAddress CacheAddress(const Symbol& name) {
    return ResourceAddress(name, ResourceAddress::eScheme_Cache);
}

TEST(HandleIndex, FindsWhatAWalkOfTheTableFindsFirst) {
    const bool ownCache = HandleObjectCache::Get() == nullptr;
    if (ownCache) {
        ASSERT_TRUE(HandleObjectCache::Create());
    }
    HandleObjectInfoTable* table = HandleObjectInfoTable::Get();
    ASSERT_NE(table, nullptr);
    std::vector<Symbol> names;
    for (int i = 0; i < 40; ++i) {
        char text[32];
        std::snprintf(text, sizeof(text), "indexed%02d.note", i);
        names.emplace_back(text);
    }
    MetaClassDescription* const types[3] = {GetTypeDescription<int32_t>(), GetTypeDescription<float>(),
                                            GetTypeDescription<bool>()};
    std::mt19937 random(20261220);
    std::vector<HandleBase> held;
    const auto pick = [&](size_t count) { return size_t(random() % count); };
    for (int step = 0; step < 1500; ++step) {
        const uint32_t op = random() % 10;
        if (op < 5 || held.empty()) {
            held.push_back(table->GetHandleOfType(CacheAddress(names[pick(names.size())]), types[pick(3)]));
        } else if (op < 7) {
            const HandleBase& handle = held[pick(held.size())];
            table->Rename(CacheAddress(handle.GetHandleObjectInfo()->mObjectName), names[pick(names.size())]);
        } else {
            const size_t at = pick(held.size());
            const HandleBase kept = held[at];
            held.erase(held.begin() + std::ptrdiff_t(at));
            table->DropIfHeldOnlyBy(kept.GetHandleObjectInfo(), 2);  // the table and `kept`
        }
        const Symbol& name = names[pick(names.size())];
        FirstOfName plain{name};
        table->ForEach(&VisitFirstOfName, &plain);
        ASSERT_EQ(table->FindHandle(CacheAddress(name)).GetHandleObjectInfo(), plain.mpFound) << "step " << step;
    }
    for (const Symbol& name : names) {
        FirstOfName plain{name};
        table->ForEach(&VisitFirstOfName, &plain);
        EXPECT_EQ(table->FindHandle(CacheAddress(name)).GetHandleObjectInfo(), plain.mpFound);
    }
    held.clear();
    if (ownCache)
        HandleObjectCache::Destroy();
}

std::vector<Symbol> MakeIndexedNames(const char* format, int count) {
    std::vector<Symbol> names;
    for (int i = 0; i < count; ++i) {
        char text[32];
        std::snprintf(text, sizeof(text), format, i);
        names.emplace_back(text);
    }
    return names;
}

// Finds on three threads (which read the buckets beside each other) while one thread inserts
// (growing the buckets' indexes), renames, drops and walks in the same buckets: a record that
// never moves is always found, a moving name finds nothing or one of the moving records, and
// afterwards every name finds what a walk finds first.
TEST(HandleIndex, FindsBesideInsertsAndRenamesOnOtherThreads) {
    const bool ownCache = HandleObjectCache::Get() == nullptr;
    if (ownCache) {
        ASSERT_TRUE(HandleObjectCache::Create());
    }
    HandleObjectInfoTable* table = HandleObjectInfoTable::Get();
    ASSERT_NE(table, nullptr);
    const std::vector<Symbol> stable = MakeIndexedNames("steady%02d.note", 16);
    const std::vector<Symbol> moving = MakeIndexedNames("moving%02d.note", 8);
    const std::vector<Symbol> fresh = MakeIndexedNames("fresh%03d.note", 200);
    MetaClassDescription* const type = GetTypeDescription<int32_t>();
    std::vector<HandleBase> stableHeld, movingHeld;
    for (const Symbol& name : stable)
        stableHeld.push_back(table->GetHandleOfType(CacheAddress(name), type));
    for (const Symbol& name : moving)
        movingHeld.push_back(table->GetHandleOfType(CacheAddress(name), type));
    std::vector<HandleObjectInfo*> movingRecords;
    for (const HandleBase& handle : movingHeld)
        movingRecords.push_back(handle.GetHandleObjectInfo());

    std::atomic<bool> writing{true};
    std::atomic<int> faults{0};
    const auto find = [&](uint32_t seed) {
        std::mt19937 random(seed);
        for (int step = 0; step < 4000 || (writing.load() && step < 400000); ++step) {
            const size_t at = random() % stable.size();
            if (table->FindHandle(CacheAddress(stable[at])).GetHandleObjectInfo() != stableHeld[at].GetHandleObjectInfo())
                faults.fetch_add(1);
            HandleBase found = table->FindHandle(CacheAddress(moving[random() % moving.size()]));
            if (found.GetHandleObjectInfo() != nullptr &&
                std::find(movingRecords.begin(), movingRecords.end(), found.GetHandleObjectInfo()) == movingRecords.end())
                faults.fetch_add(1);
        }
    };
    std::vector<std::thread> finders;
    for (uint32_t seed = 1; seed <= 3; ++seed)
        finders.emplace_back(find, seed);
    std::mt19937 random(20261221);
    std::vector<HandleBase> freshHeld;
    FirstOfName ignored{stable[0]};
    for (int step = 0; step < 1500; ++step) {
        const uint32_t op = random() % 8;
        if (op < 4) {
            freshHeld.push_back(table->GetHandleOfType(CacheAddress(fresh[random() % fresh.size()]), type));
        } else if (op < 6) {
            HandleObjectInfo* record = movingRecords[random() % movingRecords.size()];
            table->Rename(CacheAddress(record->mObjectName), moving[random() % moving.size()]);
        } else if (op == 6 && !freshHeld.empty()) {
            const HandleBase kept = freshHeld.back();
            freshHeld.pop_back();
            table->DropIfHeldOnlyBy(kept.GetHandleObjectInfo(), 2);
        } else {
            table->ForEach(&VisitFirstOfName, &ignored);
        }
    }
    writing.store(false);
    for (std::thread& finder : finders)
        finder.join();
    EXPECT_EQ(faults.load(), 0);
    for (const std::vector<Symbol>* names : {&stable, &moving, &fresh}) {
        for (const Symbol& name : *names) {
            FirstOfName plain{name};
            table->ForEach(&VisitFirstOfName, &plain);
            EXPECT_EQ(table->FindHandle(CacheAddress(name)).GetHandleObjectInfo(), plain.mpFound);
            EXPECT_EQ(table->Exists(CacheAddress(name)), plain.mpFound != nullptr);
        }
    }
    freshHeld.clear();
    movingHeld.clear();
    stableHeld.clear();
    if (ownCache)
        HandleObjectCache::Destroy();
}

// The index itself beside std::unordered_map on random inserts, replacements and erases over
// few keys (many erase markers, several rebuilds) and keys sharing their low bits.
TEST(HandleIndex, AgreesWithAHashMap) {
    HandleNameIndex index;
    std::unordered_map<uint64_t, HandleObjectInfo*> plain;
    std::mt19937_64 random(7);
    std::vector<uint64_t> keys;
    for (int i = 0; i < 300; ++i)
        keys.push_back((random() << 3) | 5);  // one table bucket's names share the low bits
    keys.push_back(0);
    const auto record = [](uint64_t n) { return reinterpret_cast<HandleObjectInfo*>(uintptr_t(16 * (n + 1))); };
    for (int step = 0; step < 20000; ++step) {
        const uint64_t key = keys[random() % keys.size()];
        const uint64_t op = random() % 4;
        if (op < 2) {
            index.InsertIfAbsent(key, record(uint64_t(step)));
            plain.emplace(key, record(uint64_t(step)));
        } else if (op == 2 && plain.count(key) != 0) {
            index.Replace(key, record(uint64_t(step)));
            plain[key] = record(uint64_t(step));
        } else {
            index.Erase(key);
            plain.erase(key);
        }
        const uint64_t probe = keys[random() % keys.size()];
        const auto found = plain.find(probe);
        ASSERT_EQ(index.Find(probe), found != plain.end() ? found->second : nullptr) << "step " << step;
        ASSERT_EQ(index.GetCount(), int32_t(plain.size()));
    }
}

}  // namespace
