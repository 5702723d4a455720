#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "resource/CacheTestFolders.h"
#include "core/time/EngineFrameCounters.h"
#include "resource/handles/HandleObjectInfoTable.h"
#include "support/engine/ConsoleCapture.h"

namespace {

using HandleObjectCacheTest = CacheTestFolders;
using resourcetest::Note;

// Two names in one bucket, the second ordered after the first.
void TwoNamesInOneBucket(std::string* pFirst, std::string* pSecond) {
    std::vector<std::string> found;
    for (int i = 0; found.size() < 2; ++i) {
        std::string name = "walk" + std::to_string(i) + ".note";
        if (HandleObjectInfoTable::BucketIndexOf(Symbol(name.c_str())) == 3)
            found.push_back(name);
    }
    if (Symbol(found[0].c_str()).GetCRC() > Symbol(found[1].c_str()).GetCRC())
        std::swap(found[0], found[1]);
    *pFirst = found[0];
    *pSecond = found[1];
}

TEST_F(HandleObjectCacheTest, LookupRulesPerScheme) {
    WriteNote(mpA, "hero.note", 1);
    WriteNote(mpB, "hero.note", 2);
    mpRoot->AddChild(Symbol("A"), 10, mpA);
    mpRoot->AddChild(Symbol("B"), 5, mpB);
    const Symbol name("hero.note");
    const ResourceAddress inA = mpA->GetAddress().GetChildAddress(name);
    const ResourceAddress inB = mpB->GetAddress().GetChildAddress(name);

    // The search's record, one per folder address, and one in the cache scheme: four records
    // of one name in one bucket, each found by its own kind of address.
    Handle<Note> located = Open("hero.note");
    HandleBase fromB = Cache().GetHandle(inB, NoteType());
    HandleBase cached =
        Cache().SetCachedObject(ResourceAddress(name, ResourceAddress::eScheme_Cache), new Note(), NoteType());
    ASSERT_NE(located.GetHandleObjectInfo(), nullptr);
    ASSERT_NE(fromB.GetHandleObjectInfo(), nullptr);
    ASSERT_NE(cached.GetHandleObjectInfo(), nullptr);
    EXPECT_NE(fromB.GetHandleObjectInfo(), located.GetHandleObjectInfo());
    EXPECT_NE(cached.GetHandleObjectInfo(), located.GetHandleObjectInfo());
    EXPECT_EQ(Cache().GetRecordCount(), 3);

    EXPECT_EQ(Cache().FindHandle(ResourceAddress(name)).GetHandleObjectInfo(), located.GetHandleObjectInfo());
    EXPECT_EQ(Cache().FindHandle(ResourceAddress(name, ResourceAddress::eScheme_Cache)).GetHandleObjectInfo(),
              cached.GetHandleObjectInfo());
    EXPECT_EQ(Cache().FindHandle(inA).GetHandleObjectInfo(), located.GetHandleObjectInfo());  // its location is A
    EXPECT_EQ(Cache().FindHandle(inB).GetHandleObjectInfo(), fromB.GetHandleObjectInfo());
    EXPECT_EQ(located.GetObject()->mValue, 1);
    EXPECT_EQ(static_cast<Handle<Note>&>(fromB).GetObject()->mValue, 2);

    { // An address without a name finds and makes nothing; a plain name finds nothing.
        EXPECT_EQ(Cache().GetHandle(ResourceAddress(), NoteType()).GetHandleObjectInfo(), nullptr);
        EXPECT_EQ(Cache().FindHandle(ResourceAddress(name, ResourceAddress::eScheme_None)).GetHandleObjectInfo(),
                  nullptr);
        EXPECT_EQ(Cache().GetRecordCount(), 3);
    }
    { // Another type for an existing record: the null handle, the record keeps its type.
        HandleBase other = Cache().GetHandle(ResourceAddress(name), GetTypeDescription<int>());
        EXPECT_EQ(other.GetHandleObjectInfo(), nullptr);
        EXPECT_EQ(located.GetHandleMetaClassDescription(), NoteType());
        HandleObjectInfo* info = Cache().GetTable().GetInfo(ResourceAddress(name), GetTypeDescription<int>());
        EXPECT_EQ(info, Cache().GetEmptyNameRecord());
        info->ModifyRefCount(-1);
        // Asked for by type, the name gets a record of that type beside the located one,
        // which plain lookups still find.
        HandleBase typed = Cache().GetTable().GetHandleOfType(ResourceAddress(name), GetTypeDescription<int>());
        ASSERT_NE(typed.GetHandleObjectInfo(), nullptr);
        EXPECT_NE(typed.GetHandleObjectInfo(), located.GetHandleObjectInfo());
        EXPECT_EQ(typed.GetHandleMetaClassDescription(), GetTypeDescription<int>());
        EXPECT_EQ(Cache().GetTable().GetHandleOfType(ResourceAddress(name), GetTypeDescription<int>())
                      .GetHandleObjectInfo(),
                  typed.GetHandleObjectInfo());
        EXPECT_EQ(Cache().GetTable().GetHandleOfType(ResourceAddress(name), NoteType()).GetHandleObjectInfo(),
                  located.GetHandleObjectInfo());
        EXPECT_EQ(Cache().FindHandle(ResourceAddress(name)).GetHandleObjectInfo(), located.GetHandleObjectInfo());
        EXPECT_EQ(Cache().GetRecordCount(), 4);
        EXPECT_TRUE(Cache().FlushHandle(typed));
        EXPECT_EQ(Cache().GetRecordCount(), 3);
    }
    { // The extension picks the type of a name given as text.
        HandleBase byName = Cache().GetHandleForName(ResourceAddressString("hero.note"));
        EXPECT_EQ(byName.GetHandleObjectInfo(), located.GetHandleObjectInfo());
        EXPECT_EQ(Cache().GetHandleForName(ResourceAddressString("hero.unknownext")).GetHandleObjectInfo(), nullptr);
    }
    cached.Clear();
    EXPECT_TRUE(Cache().FlushHandle(cached) == false);  // already empty
    HandleBase again = Cache().FindHandle(ResourceAddress(name, ResourceAddress::eScheme_Cache));
    EXPECT_TRUE(Cache().FlushHandle(again));  // only the table held it
    EXPECT_FALSE(Cache().Exists(ResourceAddress(name, ResourceAddress::eScheme_Cache)));
}

TEST_F(HandleObjectCacheTest, FlushAndUnloadKeepWhatOthersHold) {
    WriteNote(mpA, "hero.note", 1);
    mpRoot->AddChild(Symbol("A"), 10, mpA);
    Handle<Note> first = Open("hero.note");
    Handle<Note> second = first;
    ASSERT_NE(first.GetObject(), nullptr);
    HandleObjectInfo* info = first.GetHandleObjectInfo();

    EXPECT_FALSE(Cache().FlushHandle(first));  // `second` still holds it
    EXPECT_EQ(first.GetHandleObjectInfo(), nullptr);
    EXPECT_TRUE(Cache().Exists(ResourceAddress(Symbol("hero.note"))));
    EXPECT_FALSE(HandleObjectCache::IsOrphan(info));

    EngineFrameCounters::AdvanceRenderFrame();
    EXPECT_TRUE(Cache().UnloadHandle(second));
    EXPECT_EQ(Note::sLive.load(), 0);
    EXPECT_TRUE(Cache().Exists(ResourceAddress(Symbol("hero.note"))));  // unloading keeps the record
    EXPECT_FALSE(Cache().UnloadInfo(nullptr));
    EXPECT_TRUE(Cache().FlushHandle(second));
    EXPECT_FALSE(Cache().Exists(ResourceAddress(Symbol("hero.note"))));
}

TEST_F(HandleObjectCacheTest, UnloadAllKeepsWhatMayNotGo) {
    const char* names[] = {"plain.note", "kept.note", "locked.note", "drawn.note", "gone.note"};
    for (const char* name : names)
        WriteNote(mpA, name, 1);
    mpRoot->AddChild(Symbol("A"), 10, mpA);
    std::vector<Handle<Note>> handles;
    for (const char* name : names) {
        handles.push_back(Open(name));
        ASSERT_NE(handles.back().GetObject(), nullptr);
    }
    handles[1].GetHandleObjectInfo()->SetNonPurgable(true);
    HandleLock<Note> lock(handles[2]);
    handles[3].GetHandleObjectInfo()->mLastRenderedFrame = EngineFrameCounters::GetRenderFrameNumber();
    handles[4].Clear();  // only the table holds it: dropped once unloaded

    ConsoleCapture console;
    Cache().UnloadAll();
    EXPECT_FALSE(handles[0].IsLoaded());
    EXPECT_TRUE(handles[1].IsLoaded());
    EXPECT_TRUE(handles[2].IsLoaded());
    EXPECT_TRUE(handles[3].IsLoaded());
    EXPECT_EQ(Cache().GetRecordCount(), 4);
    EXPECT_EQ(Note::sLive.load(), 3);
    handles[1].GetHandleObjectInfo()->SetNonPurgable(false);

    // Unloading by type and by location.
    EngineFrameCounters::AdvanceRenderFrame();
    EXPECT_EQ(Cache().UnloadAllOfType(GetTypeDescription<int>()), 0);
    EXPECT_EQ(Cache().UnloadFromLocation(mpB->GetAddress()), 0);
    EXPECT_EQ(Cache().UnloadFromLocation(mpA->GetAddress()), 2);  // the locked one stays
    EXPECT_EQ(Note::sLive.load(), 1);
}

TEST_F(HandleObjectCacheTest, RenameAndWalks) {
    std::string first;
    std::string second;
    TwoNamesInOneBucket(&first, &second);
    Note a;
    Note b;
    HandleBase ha = Cache().SetCachedObject(ResourceAddress(Symbol(first.c_str()), ResourceAddress::eScheme_Cache), &a,
                                            NoteType());
    HandleBase hb = Cache().SetCachedObject(ResourceAddress(Symbol(second.c_str()), ResourceAddress::eScheme_Cache), &b,
                                            NoteType());
    ha.GetHandleObjectInfo()->mFlags |= eHandleObjectNotOwned;
    hb.GetHandleObjectInfo()->mFlags |= eHandleObjectNotOwned;

    { // A walk stopped on the last record of a bucket resumes at that bucket's first record.
        HandleObjectInfoTable::Cursor cursor;
        cursor.mBucket = 3;
        std::vector<Symbol> seen;
        auto visitor = [](HandleObjectInfo* info, void* userData) -> int32_t {
            auto* list = static_cast<std::vector<Symbol>*>(userData);
            list->push_back(info->mObjectName);
            return list->size() >= 2 ? HandleObjectInfoTable::eVisit_Stop : HandleObjectInfoTable::eVisit_Continue;
        };
        EXPECT_FALSE(Cache().GetTable().ForEachResumable(&cursor, visitor, &seen));
        EXPECT_EQ(cursor.mBucket, 3);
        EXPECT_EQ(cursor.mLastName, Symbol(second.c_str()).GetCRC());
        EXPECT_FALSE(Cache().GetTable().ForEachResumable(&cursor, visitor, &seen));  // stops at once
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[0], Symbol(first.c_str()));
        EXPECT_EQ(seen[1], Symbol(second.c_str()));
        EXPECT_EQ(seen[2], Symbol(first.c_str()));
        // Visiting on to the end of bucket 7 reports the end.
        auto all = [](HandleObjectInfo*, void*) -> int32_t { return HandleObjectInfoTable::eVisit_Continue; };
        EXPECT_TRUE(Cache().GetTable().ForEachResumable(&cursor, all, nullptr));
        EXPECT_EQ(cursor.mBucket, HandleObjectInfoTable::kBucketCount);
    }
    { // Renaming moves the record to another bucket; the old name finds nothing.
        Symbol moved("renamed elsewhere");
        for (int i = 0; HandleObjectInfoTable::BucketIndexOf(moved) == 3; ++i)
            moved = Symbol(("renamed " + std::to_string(i)).c_str());
        Cache().RenameResource(ResourceAddress(Symbol(first.c_str()), ResourceAddress::eScheme_Cache), moved);
        EXPECT_FALSE(Cache().Exists(ResourceAddress(Symbol(first.c_str()), ResourceAddress::eScheme_Cache)));
        EXPECT_EQ(Cache().FindHandle(ResourceAddress(moved, ResourceAddress::eScheme_Cache)).GetHandleObjectInfo(),
                  ha.GetHandleObjectInfo());
        EXPECT_EQ(ha.GetObjectName(), moved);
        EXPECT_EQ(Cache().GetRecordCount(), 2);
    }
    EXPECT_EQ(Cache().FindHandleByObject(&b).GetHandleObjectInfo(), hb.GetHandleObjectInfo());
    EXPECT_TRUE(HandleBase::IsObjectCached(&b));
    ha.Clear();  // not owned: the record leaves with its last handle
    EXPECT_EQ(Cache().GetRecordCount(), 1);
}

TEST_F(HandleObjectCacheTest, ManyThreadsFindCreateAndFlush) {
    constexpr int kThreads = 4;
    constexpr int kNames = 64;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                for (int i = 0; i < kNames; ++i) {
                    const std::string name = "shared" + std::to_string(i) + ".note";
                    HandleBase handle = Cache().GetHandle(ResourceAddress(name.c_str()), NoteType());
                    if (handle.GetObjectName() != Symbol(name.c_str()))
                        ++mismatches;
                    HandleBase found = Cache().FindHandle(ResourceAddress(name.c_str()));
                    if (found.GetHandleObjectInfo() == nullptr)
                        ++mismatches;  // a handle holds it, so it cannot have left
                    found.Clear();
                    if ((i + t + round) % 3 == 0)
                        Cache().FlushHandle(handle);
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_LE(Cache().GetRecordCount(), kNames);
    Cache().UnloadAll();
    EXPECT_EQ(Cache().GetRecordCount(), 0);
}

TEST_F(HandleObjectCacheTest, CachedObjectsRegisterAndRelease) {
    WriteNote(mpA, "hero.note", 1);
    mpRoot->AddChild(Symbol("A"), 10, mpA);
    { // A name nobody asked for yet: a non-purgable, locked cache-scheme record over the object.
        Note member;
        HandleBase handle = Cache().AddCachedObject(Symbol("member"), &member, NoteType());
        HandleObjectInfo* info = handle.GetHandleObjectInfo();
        ASSERT_NE(info, nullptr);
        EXPECT_TRUE(info->HasFlags(eHandleNonPurgable | eHandleCacheAddress | eHandleLoaded));
        EXPECT_EQ(info->GetLockCount(), 1);
        EXPECT_EQ(info->mpObject, &member);
        handle.Clear();
        Cache().ReleaseCachedObject(Symbol("member"));
        EXPECT_EQ(info->mpObject, nullptr);
        EXPECT_EQ(info->GetLockCount(), 0);
        EXPECT_FALSE(info->HasFlags(eHandleNonPurgable | eHandleLoaded));
        EXPECT_TRUE(info->HasFlags(eHandleUnloaded | eHandleNeedsLoad));
        Cache().UnloadAll();
        EXPECT_FALSE(Cache().Exists(ResourceAddress(Symbol("member"), ResourceAddress::eScheme_Cache)));
    }
    { // A name whose searched record is loaded keeps its own object, made non-purgable and locked.
        Handle<Note> hero = Open("hero.note");
        Note* loaded = hero.GetObject();
        ASSERT_NE(loaded, nullptr);
        Note other;
        HandleBase handle = Cache().AddCachedObject(Symbol("hero.note"), &other, NoteType());
        EXPECT_EQ(handle.GetHandleObjectInfo(), hero.GetHandleObjectInfo());
        EXPECT_EQ(hero.GetObject(), loaded);
        EXPECT_TRUE(hero.GetHandleObjectInfo()->HasFlags(eHandleNonPurgable));
        EXPECT_EQ(hero.GetHandleObjectInfo()->GetLockCount(), 1);
        hero.GetHandleObjectInfo()->ModifyLockCount(-1);
        hero.GetHandleObjectInfo()->SetNonPurgable(false);
    }
    { // A searched record not loaded takes the object; releasing by name gives its lock back.
        WriteNote(mpA, "side.note", 2);
        Handle<Note> side = Open("side.note");
        Note member;
        HandleBase handle = Cache().AddCachedObject(Symbol("side.note"), &member, NoteType());
        ASSERT_EQ(handle.GetHandleObjectInfo(), side.GetHandleObjectInfo());
        EXPECT_EQ(side.GetHandleObjectInfo()->GetLockCount(), 1);
        Cache().ReleaseCachedObject(Symbol("side.note"));
        EXPECT_EQ(side.GetHandleObjectInfo()->GetLockCount(), 0);
        EXPECT_FALSE(side.GetHandleObjectInfo()->HasFlags(eHandleNonPurgable));
        EXPECT_EQ(side.GetHandleObjectInfo()->mpObject, nullptr);
    }
}

// An object installed over a record that holds another frees the one it held (LeakSanitizer
// would report it otherwise), unless the record does not own it; the same object again stays.
TEST_F(HandleObjectCacheTest, AnObjectInstalledOverAnotherFreesTheOldOne) {
    const int live = Note::sLive.load();
    const ResourceAddress address(Symbol("installed.note"), ResourceAddress::eScheme_Cache);
    HandleBase first = Cache().SetCachedObject(address, new Note(), NoteType());
    HandleObjectInfo* info = first.GetHandleObjectInfo();
    ASSERT_NE(info, nullptr);
    // Never drawn: a new record's stamp matches no frame, so nothing keeps it from unloading.
    EXPECT_NE(info->mLastRenderedFrame, EngineFrameCounters::GetRenderFrameNumber());
    auto* second = new Note();
    HandleBase again = Cache().SetCachedObject(address, second, NoteType());
    EXPECT_EQ(again.GetHandleObjectInfo(), info);
    EXPECT_EQ(info->mpObject, second);
    EXPECT_TRUE(info->HasFlags(eHandleLoaded));
    EXPECT_FALSE(info->HasFlags(eHandleNeedsLoad | eHandleUnloaded));
    EXPECT_EQ(Note::sLive.load(), live + 1);
    Cache().SetCachedObject(address, second, NoteType());
    EXPECT_EQ(info->mpObject, second);
    EXPECT_EQ(Note::sLive.load(), live + 1);
    first.Clear();
    again.Clear();
    Cache().UnloadAll();
    EXPECT_EQ(Note::sLive.load(), live);

    // A record that lends its object (the caller owns it) leaves it to the caller.
    Note lent;
    Note replacement;
    HandleBase generated = Cache().AddGeneratedObject(&lent, NoteType(), Symbol("lent.note"), true);
    ASSERT_NE(generated.GetHandleObjectInfo(), nullptr);
    Cache().SetCachedObject(ResourceAddress(Symbol("lent.note"), ResourceAddress::eScheme_Cache), &replacement,
                            NoteType());
    EXPECT_EQ(generated.GetHandleObjectInfo()->mpObject, &replacement);
    EXPECT_EQ(Note::sLive.load(), live + 2);
    generated.GetHandleObjectInfo()->SetHandleObjectPointer(nullptr);
}

// An object entered without a name is named "res", its address's bytes in hex (least
// significant first), "." and its type's name CRC the same way.
TEST_F(HandleObjectCacheTest, AnObjectEnteredWithoutANameIsNamedByItsAddressAndType) {
    Note lent;
    HandleBase generated = Cache().AddGeneratedObject(&lent, NoteType(), Symbol(), true);
    ASSERT_NE(generated.GetHandleObjectInfo(), nullptr);
    const auto hexBytes = [](uint64_t value) {
        std::string text;
        for (int i = 0; i < 8; ++i) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned>((value >> (8 * i)) & 0xFF));
            text += pair;
        }
        return text;
    };
    const std::string expected = "res" + hexBytes(reinterpret_cast<uintptr_t>(&lent)) + "." +
                                 hexBytes(NoteType()->mHash.GetCRC());
    EXPECT_EQ(generated.GetObjectName(), Symbol(expected.c_str()));
    EXPECT_EQ(generated.GetHandleObjectInfo()->mpObject, &lent);
    generated.GetHandleObjectInfo()->SetHandleObjectPointer(nullptr);
}

// An object installed over one that its record may not unload now (locked, non-purgable,
// drawn in the current render frame) leaves the old one aside, not leaked: it goes once the
// record has no locks and a later render frame has begun, or when the table goes.
TEST_F(HandleObjectCacheTest, AnObjectInstalledOverOneThatMayNotGoYetKeepsItUntilItCan) {
    HandleObjectInfoTable& table = Cache().GetTable();
    struct Case {
        const char* mpName;
        void (*mpHold)(HandleObjectInfo* info);
        void (*mpLetGo)(HandleObjectInfo* info);
    };
    const Case cases[] = {
        {"locked.note", [](HandleObjectInfo* info) { info->ModifyLockCount(1); },
         [](HandleObjectInfo* info) { info->ModifyLockCount(-1); }},
        {"kept.note", [](HandleObjectInfo* info) { info->SetNonPurgable(true); },
         [](HandleObjectInfo* info) { info->SetNonPurgable(false); }},
        {"drawn.note",
         [](HandleObjectInfo* info) { info->mLastRenderedFrame = EngineFrameCounters::GetRenderFrameNumber(); },
         [](HandleObjectInfo*) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpName);
        const int live = Note::sLive.load();
        const ResourceAddress address(Symbol(c.mpName), ResourceAddress::eScheme_Cache);
        HandleBase first = Cache().SetCachedObject(address, new Note(), NoteType());
        HandleObjectInfo* info = first.GetHandleObjectInfo();
        ASSERT_NE(info, nullptr);
        c.mpHold(info);
        auto* second = new Note();
        Cache().SetCachedObject(address, second, NoteType());
        EXPECT_EQ(info->mpObject, second);
        EXPECT_EQ(Note::sLive.load(), live + 2);  // the old one is kept
        EXPECT_EQ(table.GetRetiredObjectCount(), 1);
        EXPECT_EQ(table.ReleaseRetiredObjects(false), 0);  // same frame (and still held)
        c.mpLetGo(info);
        EngineFrameCounters::AdvanceRenderFrame();
        EXPECT_EQ(table.ReleaseRetiredObjects(false), 1);
        EXPECT_EQ(Note::sLive.load(), live + 1);
        EXPECT_EQ(info->mpObject, second);  // the new one stays
        first.Clear();
        Cache().UnloadAll();
        EXPECT_EQ(Note::sLive.load(), live);
    }
    // A locked record's old object waits for the lock however many frames pass; the table's
    // end releases it in any case.
    const int live = Note::sLive.load();
    const ResourceAddress address(Symbol("held.note"), ResourceAddress::eScheme_Cache);
    HandleBase held = Cache().SetCachedObject(address, new Note(), NoteType());
    held.GetHandleObjectInfo()->ModifyLockCount(1);
    Cache().SetCachedObject(address, new Note(), NoteType());
    EngineFrameCounters::AdvanceRenderFrame();
    Cache().UpdateSweeps();
    EXPECT_EQ(table.GetRetiredObjectCount(), 1);
    EXPECT_EQ(table.ReleaseRetiredObjects(true), 1);
    EXPECT_EQ(Note::sLive.load(), live + 1);
    held.GetHandleObjectInfo()->ModifyLockCount(-1);
    held.Clear();
    Cache().UnloadAll();
    EXPECT_EQ(Note::sLive.load(), live);
}

}  // namespace
