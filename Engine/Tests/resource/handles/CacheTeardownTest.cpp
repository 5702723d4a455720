#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/text/Symbol.h"
#include "meta/registration/MetaRegistration.h"
#include "resource/handles/Handle.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/handles/HandleObjectInfoTable.h"
#include "resource/propertyset/PropertySet.h"
#include "meta/reflection/values/IntrinsicTypes.h"

// A cached property set whose keys hold property sets gives each of them a record of its own in
// the cache; releasing the owner lets those records go from inside the walk that unloads it.
// These tests make such a set and tear it down (ASan reports any record read after it went).

namespace {

class CacheTeardownTest : public ::testing::Test {
protected:
    void SetUp() override {
        Meta_RegisterAllTypes();
        ASSERT_TRUE(HandleObjectCache::Create());
    }
    void TearDown() override {
        PropertySet::FlushPendingCallbacks();
        HandleObjectCache::Destroy();
    }

    static MetaClassDescription* SetType() { return GetTypeDescription<PropertySet>(); }

    // A set of `depth` levels: each level holds value "level" and, below the last, key "inner".
    static PropertySet MakeChain(int depth) {
        PropertySet set;
        set.SetKeyValue(Symbol("level"), depth);
        if (depth > 1)
            set.SetKeyValue(Symbol("inner"), MakeChain(depth - 1));
        return set;
    }

    // Caches a set owned by the cache under `name`, with `keys` keys each holding a chain of
    // `depth` sets. The handle keeps it loaded until the caller lets it go.
    static HandleBase CacheSetOfChains(const char* name, int keys, int depth) {
        HandleBase handle = HandleObjectCache::Get()->AddGeneratedObject(new PropertySet(), SetType(), Symbol(name),
                                                                         false);
        auto* owner = static_cast<PropertySet*>(handle.GetHandleObjectPointer());
        for (int i = 0; i < keys; ++i)
            owner->SetKeyValue(Symbol(("chain" + std::to_string(i)).c_str()), MakeChain(depth));
        return handle;
    }

    struct Walk {
        std::vector<HandleObjectInfo*> mOrder;
        std::vector<int32_t> mBuckets;
    };
    static int32_t RecordVisit(HandleObjectInfo* info, void* userData) {
        auto* walk = static_cast<Walk*>(userData);
        walk->mOrder.push_back(info);
        walk->mBuckets.push_back(HandleObjectInfoTable::BucketIndexOf(info->GetObjectName()));
        return HandleObjectInfoTable::eVisit_Continue;
    }
    // The walk order of the table now.
    static Walk WalkTable() {
        Walk walk;
        HandleObjectInfoTable::Get()->ForEach(&RecordVisit, &walk);
        return walk;
    }
    // Whether the record walked right after `owner` is one of its embedded sets' records (in
    // the same bucket): the record a walk holds while the owner lets it go.
    static bool FollowedByEmbeddedRecord(HandleObjectInfo* owner) {
        const Walk walk = WalkTable();
        for (size_t i = 0; i + 1 < walk.mOrder.size(); ++i) {
            if (walk.mOrder[i] != owner)
                continue;
            HandleObjectInfo* next = walk.mOrder[i + 1];
            auto* set = static_cast<PropertySet*>(next->mpObject);
            return walk.mBuckets[i + 1] == walk.mBuckets[i] && next->mpDescription == SetType() && set != nullptr &&
                   set->mPropertyFlags.Test(eEmbedded);
        }
        return false;
    }
};

// Visits each record once and stops at none; frees the owner's set on its visit.
struct UnloadingWalk {
    HandleObjectInfo* mpOwner = nullptr;
    int32_t mVisits = 0;
    bool mbOwnerSeen = false;
};

int32_t UnloadOwnerOnVisit(HandleObjectInfo* info, void* userData) {
    auto* walk = static_cast<UnloadingWalk*>(userData);
    ++walk->mVisits;
    if (info == walk->mpOwner) {
        walk->mbOwnerSeen = true;
        info->SetNonPurgable(false);
        EXPECT_TRUE(info->Unload());
    }
    return HandleObjectInfoTable::eVisit_Continue;
}

// Two walks that meet: each unloads its own owner, whose embedded set's record lives in the
// bucket the other walk is in. Each visit waits (briefly) until the other walk is inside its own
// visit, so a walk that held its bucket across the visit would wait for the other for ever.
struct CrossingWalk {
    HandleObjectInfo* mpOwner = nullptr;
    std::atomic<int32_t>* mpArrived = nullptr;
};

int32_t UnloadWhenBothVisiting(HandleObjectInfo* info, void* userData) {
    auto* walk = static_cast<CrossingWalk*>(userData);
    if (info != walk->mpOwner)
        return HandleObjectInfoTable::eVisit_Continue;
    walk->mpArrived->fetch_add(1);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (walk->mpArrived->load() < 2 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    info->SetNonPurgable(false);
    info->Unload();
    return HandleObjectInfoTable::eVisit_Stop;
}

// A key of `owner` whose embedded set's record falls into `bucket`.
Symbol KeyWithEmbeddedRecordIn(HandleObjectInfo* owner, int32_t bucket) {
    for (int i = 0; i < 256; ++i) {
        const Symbol key(("key" + std::to_string(i)).c_str());
        if (HandleObjectInfoTable::BucketIndexOf(Symbol(PropertySet::MakeEmbeddedName(owner, key))) == bucket)
            return key;
    }
    return Symbol();
}

}  // namespace

// Owners of chains one to three sets deep, with several chains per owner: tearing the cache down
// with the owner still loaded unloads it inside the walk, which lets every embedded record go.
TEST_F(CacheTeardownTest, CacheWithEmbeddedSetsTearsDown) {
    struct Case {
        const char* mName;
        int mKeys;
        int mDepth;
    };
    const Case cases[] = {{"one1.prop", 12, 1}, {"chains.prop", 8, 3}, {"deep.prop", 2, 6}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.mName);
        {
            HandleBase owner = CacheSetOfChains(test.mName, test.mKeys, test.mDepth);
            ASSERT_NE(owner.GetHandleObjectPointer(), nullptr);
            EXPECT_EQ(HandleObjectInfoTable::Get()->Count(), 1 + test.mKeys * test.mDepth);
            EXPECT_TRUE(FollowedByEmbeddedRecord(owner.GetHandleObjectInfo()));
        }
        HandleObjectCache::Destroy();  // ASan: no record is read after it was freed
        ASSERT_TRUE(HandleObjectCache::Create());
    }
}

// The same inside a running cache: the walk that unloads the owner goes on past the records that
// left with it, visiting only records still in the table, and those records are gone afterwards.
TEST_F(CacheTeardownTest, WalkGoesOnPastRecordsReleasedDuringAVisit) {
    HandleBase owner = CacheSetOfChains("walked1.prop", 8, 3);
    ASSERT_TRUE(FollowedByEmbeddedRecord(owner.GetHandleObjectInfo()));
    const Walk before = WalkTable();
    ASSERT_EQ(before.mOrder.size(), 25u);

    UnloadingWalk walk;
    walk.mpOwner = owner.GetHandleObjectInfo();
    HandleObjectInfoTable::Get()->ForEach(&UnloadOwnerOnVisit, &walk);
    EXPECT_TRUE(walk.mbOwnerSeen);
    EXPECT_GE(walk.mVisits, 1);
    EXPECT_LT(walk.mVisits, 25);  // the released records were not visited
    EXPECT_EQ(HandleObjectInfoTable::Get()->Count(), 1);
    EXPECT_FALSE(owner.GetHandleObjectInfo()->IsLoaded());

    // A cache-wide unload pass over the same arrangement.
    owner.Clear();
    HandleBase again = CacheSetOfChains("again.prop", 8, 3);
    again.GetHandleObjectInfo()->SetNonPurgable(false);
    HandleObjectCache::Get()->ClearNonPurgable();
    HandleObjectCache::Get()->UnloadAll();
    EXPECT_FALSE(again.GetHandleObjectInfo()->IsLoaded());
    EXPECT_EQ(HandleObjectInfoTable::Get()->Count(), 1);
}

// Two threads walking at once, each from its own bucket, each visit letting a record of the
// other's bucket go: both walks finish and the released records leave the table.
TEST_F(CacheTeardownTest, CrossingWalksReleaseEachOthersRecords) {
    HandleBase first = CacheSetOfChains("crossing0.prop", 0, 1);
    HandleBase second;
    for (int i = 1; i < 64 && !second.GetHandleObjectInfo(); ++i) {
        const std::string name = "crossing" + std::to_string(i) + ".prop";
        if (HandleObjectInfoTable::BucketIndexOf(Symbol(name.c_str())) !=
            HandleObjectInfoTable::BucketIndexOf(first.GetHandleObjectInfo()->GetObjectName()))
            second = CacheSetOfChains(name.c_str(), 0, 1);
    }
    ASSERT_NE(second.GetHandleObjectInfo(), nullptr);
    HandleBase* owners[2] = {&first, &second};
    int32_t buckets[2];
    for (int i = 0; i < 2; ++i)
        buckets[i] = HandleObjectInfoTable::BucketIndexOf(owners[i]->GetHandleObjectInfo()->GetObjectName());
    for (int i = 0; i < 2; ++i) {
        HandleObjectInfo* owner = owners[i]->GetHandleObjectInfo();
        const Symbol key = KeyWithEmbeddedRecordIn(owner, buckets[1 - i]);
        ASSERT_FALSE(key.IsEmpty());
        static_cast<PropertySet*>(owner->mpObject)->SetKeyValue(key, MakeChain(1));
    }
    ASSERT_EQ(HandleObjectInfoTable::Get()->Count(), 4);

    std::atomic<int32_t> arrived{0};
    std::promise<void> finished[2];
    std::future<void> walked[2] = {finished[0].get_future(), finished[1].get_future()};
    std::thread walkers[2];
    for (int i = 0; i < 2; ++i) {
        walkers[i] = std::thread([&, i] {
            CrossingWalk walk{owners[i]->GetHandleObjectInfo(), &arrived};
            HandleObjectInfoTable::Cursor cursor{buckets[i], 0};
            HandleObjectInfoTable::Get()->ForEachResumable(&cursor, &UnloadWhenBothVisiting, &walk);
            finished[i].set_value();
        });
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (std::future<void>& done : walked) {
        if (done.wait_until(limit) != std::future_status::ready) {
            // The walks wait on each other's buckets and can never be joined: end here.
            std::fprintf(stderr, "CrossingWalksReleaseEachOthersRecords: the walks deadlocked\n");
            std::_Exit(1);
        }
    }
    for (std::thread& walker : walkers)
        walker.join();
    EXPECT_EQ(arrived.load(), 2);
    EXPECT_FALSE(first.GetHandleObjectInfo()->IsLoaded());
    EXPECT_FALSE(second.GetHandleObjectInfo()->IsLoaded());
    EXPECT_EQ(HandleObjectInfoTable::Get()->Count(), 2);
}
