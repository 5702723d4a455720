/*
 * Hand-written MetaTypeDescriptor specializations describe a few small structs, and the tests
 * check what GetTypeDescription then builds: one description per type, linked on a shared list,
 * with its members in order and its operations, lifecycle calls and lookups working. The
 * descriptions and the list outlive a single test, so tests that need an unbuilt state call
 * Meta_ShutdownAll first. Lookups by name CRC or extension also change the list, because a hit
 * moves to the front. The helpers that walk the list hold the meta critical section while they do
 * so. The last tests cover the text functions that turn raw type names into clean and current
 * ones.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstddef>
#include <thread>
#include <vector>

#include "core/text/String.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "os/sync/CriticalSection.h"
#include "os/threads/ThreadYield.h"

// Small types described the way engine types are.
namespace metatest {
// The one struct here whose descriptor sets a lifecycle table, so it is the one the lifecycle test
// creates, copies and deletes through its description.
struct Leaf {
    int32_t mValue = 0;
};
struct Base {
    float mWeight = 1.0f;
};
// Both this struct and its base hold data, so it is not a standard-layout type and plain offsetof
// is only conditionally supported for it. Its descriptor therefore takes offsets through
// KV_META_OFFSET_OF and MetaBaseClassOffset.
struct Derived : Base {
    Leaf mLeaf;
    int32_t mCount = 0;
};
// Described by a file extension alone, without member records, for the extension lookups.
struct Resource {
    int32_t mVersion = 0;
};
// Carries the type name "class SoundData" instead of its own, and that name is what the audio
// extension test relies on.
struct FakeSoundData {
    int32_t mBytes = 0;
};
struct SlowToBuild {
    int32_t mValue = 0;
};
// Described without a Describe function: no members, no operations and no lifecycle table until a
// test adds something.
struct Bare {
    int32_t mValue = 0;
};

// Counts the runs of SlowToBuild's Describe. It is never reset, so a test has to compare the
// values before and after its own calls.
std::atomic<int> gSlowBuilds{0};
}  // namespace metatest

KV_META_STRUCT_NAME(metatest::Leaf)
KV_META_STRUCT_NAME(metatest::Base)
KV_META_STRUCT_NAME(metatest::Derived)
KV_META_STRUCT_NAME(metatest::Resource)
KV_META_TYPE_NAME(metatest::FakeSoundData, "class SoundData")
KV_META_STRUCT_NAME(metatest::SlowToBuild)
KV_META_STRUCT_NAME(metatest::Bare)

template <>
struct MetaTypeDescriptor<metatest::Leaf> {
    static void Describe(MetaClassDescription* desc) {
        // Static storage keeps the record valid after Describe returns; a local array would be
        // gone while the description still lives.
        static MetaMemberRecord sMembers[1];
        desc->mpLifecycle = &MetaStandardLifecycle<metatest::Leaf>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], "mValue", offsetof(metatest::Leaf, mValue), GetTypeDescription<int>());
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<metatest::Leaf>(&Describe); }
};

template <>
struct MetaTypeDescriptor<metatest::Base> {
    static void Describe(MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[1];
        MetaMemberList members(desc);
        members.Add(sMembers[0], "mWeight", offsetof(metatest::Base, mWeight), GetTypeDescription<float>());
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<metatest::Base>(&Describe); }
};

template <>
struct MetaTypeDescriptor<metatest::Derived> {
    static void Describe(MetaClassDescription* desc) {
        using metatest::Derived;
        static MetaMemberRecord sMembers[3];
        MetaMemberList members(desc);
        // The base class is recorded as a member too, and comes first. The kMetaMember_BaseClass
        // flag sets it apart from mLeaf, which is also a described struct but must not count as a
        // base.
        members.Add(sMembers[0], "Baseclass_Base", MetaBaseClassOffset<Derived, metatest::Base>(),
                    GetTypeDescription<metatest::Base>(), kMetaMember_BaseClass);
        // Asking for Leaf's description here can start its build inside this one, so a member type
        // ends up on the list before its host.
        members.Add(sMembers[1], "mLeaf", KV_META_OFFSET_OF(Derived, mLeaf), GetTypeDescription<metatest::Leaf>());
        members.Add(sMembers[2], "mCount", KV_META_OFFSET_OF(Derived, mCount), GetTypeDescription<int>());
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<metatest::Derived>(&Describe); }
};

template <>
struct MetaTypeDescriptor<metatest::Resource> {
    // The extension is stored in lower case; the lookup test asks for it in mixed case.
    static void Describe(MetaClassDescription* desc) { desc->mpExt = "tprop"; }
    static MetaClassDescription* Get() { return MetaBuildDescription<metatest::Resource>(&Describe); }
};

template <>
struct MetaTypeDescriptor<metatest::FakeSoundData> {
    static MetaClassDescription* Get() { return MetaBuildDescription<metatest::FakeSoundData>(nullptr); }
};

template <>
struct MetaTypeDescriptor<metatest::SlowToBuild> {
    // Leaves the description untouched: only the number of runs and the time they take matter to
    // the concurrency test.
    static void Describe(MetaClassDescription*) {
        metatest::gSlowBuilds.fetch_add(1);
        SleepMilliseconds(20);  // keeps the other threads waiting on the build lock
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<metatest::SlowToBuild>(&Describe); }
};

template <>
struct MetaTypeDescriptor<metatest::Bare> {
    static MetaClassDescription* Get() { return MetaBuildDescription<metatest::Bare>(nullptr); }
};

namespace {

// Walks the whole list instead of stopping at the first hit, so a description linked twice gives 2
// and one that is missing gives 0.
int CountOnList(const MetaClassDescription* desc) {
    CriticalSectionGuard guard(GetMetaCriticalSection());
    int count = 0;
    for (MetaClassDescription* walk = MetaClassDescription::GetFirstDescription(); walk != nullptr;
         walk = walk->mpNext)
        count += walk == desc ? 1 : 0;
    return count;
}

// Position on the list, 0 for the head; -1 when absent.
int PositionOnList(const MetaClassDescription* desc) {
    // New descriptions go in at the head, so among ones that no lookup has moved, a larger
    // position means an earlier registration.
    CriticalSectionGuard guard(GetMetaCriticalSection());
    int position = 0;
    for (MetaClassDescription* walk = MetaClassDescription::GetFirstDescription(); walk != nullptr;
         walk = walk->mpNext, ++position) {
        if (walk == desc)
            return position;
    }
    return -1;
}

// The two handlers give different answers so that they are distinct functions. The operation test
// compares their addresses to see which entry was kept, and does not call them.
int AnswerOne(void*, MetaClassDescription*, MetaMemberRecord*, void*) { return eMetaOp_Succeed; }
int AnswerTwo(void*, MetaClassDescription*, MetaMemberRecord*, void*) { return eMetaOp_NotHandled; }

}  // namespace

TEST(MetaClassDescription, GetterBuildsOnceAndRegisters) {
    Meta_ShutdownAll();  // from unbuilt descriptions, whatever ran before
    MetaClassDescription* derived = GetTypeDescription<metatest::Derived>();
    ASSERT_NE(derived, nullptr);
    EXPECT_EQ(GetTypeDescription<metatest::Derived>(), derived);
    EXPECT_TRUE(derived->IsRegistered());
    EXPECT_EQ(derived->mClassSize, sizeof(metatest::Derived));
    // The raw name keeps its "struct" keyword, while the clean name drops it. The hash is made
    // from the clean name, so lookups must use "metatest::Derived".
    EXPECT_STREQ(derived->mpTypeInfoName, "struct metatest::Derived");
    EXPECT_EQ(derived->GetCleanTypeName(), "metatest::Derived");
    EXPECT_EQ(derived->mHash, Symbol("metatest::Derived"));
    EXPECT_EQ(derived->GetTypeNameSymbol(), derived->mHash);
    // Three getter calls or more would still have to give 1 here: asking again returns the built
    // description and does not link it a second time.
    EXPECT_EQ(CountOnList(derived), 1);
    // The member types were built first, inside the build, and linked before their host.
    MetaClassDescription* leaf = GetTypeDescription<metatest::Leaf>();
    EXPECT_TRUE(leaf->IsRegistered());
    // Leaf was linked first and then pushed back when Derived went in at the head, so its position
    // is the larger one.
    EXPECT_GT(PositionOnList(leaf), PositionOnList(derived));
}

TEST(MetaClassDescription, ConcurrentFirstCallsBuildOnce) {
    Meta_ShutdownAll();  // from an unbuilt description, whatever ran before
    // The counter may already be above zero from an earlier build, so the test checks the
    // difference.
    const int buildsBefore = metatest::gSlowBuilds.load();
    constexpr int kThreads = 8;
    // Holds every thread until all eight have arrived, so that their first calls overlap with the
    // 20 ms build instead of running one after another.
    std::barrier start(kThreads);
    // Sized before the threads start: each one writes only its own slot and the vector never
    // reallocates under them.
    std::vector<MetaClassDescription*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop goes on changing i while the thread
        // runs; the rest is shared by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            seen[i] = GetTypeDescription<metatest::SlowToBuild>();
        });
    }
    // Joining makes every slot's write visible before the results are read.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(metatest::gSlowBuilds.load() - buildsBefore, 1);
    for (MetaClassDescription* desc : seen) {
        EXPECT_EQ(desc, seen[0]);
        EXPECT_TRUE(desc->IsRegistered());
    }
    EXPECT_EQ(CountOnList(seen[0]), 1);
}

TEST(MetaClassDescription, MembersInDeclarationOrderWithBase) {
    MetaClassDescription* derived = GetTypeDescription<metatest::Derived>();
    const char* expected[] = {"Baseclass_Base", "mLeaf", "mCount"};
    int index = 0;
    for (MetaMemberRecord* member = derived->mpFirstMember; member != nullptr; member = member->mpNextMember) {
        // Stops the test before a fourth record could read past the end of expected. The check
        // after the loop catches the opposite case, too few records.
        ASSERT_LT(index, 3);
        EXPECT_STREQ(member->mpName, expected[index++]);
        EXPECT_EQ(member->mpHostClass, derived);
    }
    EXPECT_EQ(index, 3);
    MetaMemberRecord* count = derived->FindMember("mCount");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->mOffset, KV_META_OFFSET_OF(metatest::Derived, mCount));
    EXPECT_EQ(count->mpMemberDesc, GetTypeDescription<int>());
    // The String overload must find the same record as the list walk: mLeaf is second, directly
    // after the base class record.
    EXPECT_EQ(derived->FindMember(String("mLeaf")), derived->mpFirstMember->mpNextMember);
    // Names match exactly, with case.
    EXPECT_EQ(derived->FindMember("mcount"), nullptr);
    EXPECT_EQ(derived->FindMember("mCount "), nullptr);
    // The cast selects the overload taking a C string; a null name finds nothing.
    EXPECT_EQ(derived->FindMember(static_cast<const char*>(nullptr)), nullptr);
}

TEST(MetaClassDescription, BaseClassWalks) {
    MetaClassDescription* derived = GetTypeDescription<metatest::Derived>();
    MetaClassDescription* base = GetTypeDescription<metatest::Base>();
    MetaClassDescription* leaf = GetTypeDescription<metatest::Leaf>();
    EXPECT_TRUE(derived->InheritsFrom(base));
    // A type counts as inheriting from itself, so callers need no separate test for equality.
    EXPECT_TRUE(derived->InheritsFrom(derived));
    EXPECT_FALSE(derived->InheritsFrom(leaf));  // a plain member is not a base
    EXPECT_FALSE(derived->InheritsFrom(nullptr));
    EXPECT_FALSE(base->InheritsFrom(derived));

    metatest::Derived object;
    EXPECT_EQ(derived->OffsetToBase(&object, derived), &object);
    // The expected address comes from the compiler's own static_cast, so a wrong recorded base
    // offset would show here.
    EXPECT_EQ(derived->OffsetToBase(&object, base), static_cast<metatest::Base*>(&object));
    // The object does contain a Leaf, but as a plain member, so there is no base to offset to and
    // the answer is null.
    EXPECT_EQ(derived->OffsetToBase(&object, leaf), nullptr);
    EXPECT_EQ(derived->OffsetToBase(&object, nullptr), nullptr);
}

TEST(MetaClassDescription, AddOperationKeepsTheFirstEntryOfAnId) {
    MetaClassDescription* desc = GetTypeDescription<metatest::Bare>();
    // The entries are static because the description links them by address, as the returned
    // &sFirst shows, and it outlives this test.
    static MetaOperationEntry sFirst{eMetaOperation_StateCrc, &AnswerOne, nullptr};
    static MetaOperationEntry sSecond{eMetaOperation_StateCrc, &AnswerTwo, nullptr};
    // Null means the entry was added. Otherwise the call returns the entry that already holds the
    // id, and the one passed in is left out.
    EXPECT_EQ(desc->AddOperation(&sFirst), nullptr);
    EXPECT_EQ(desc->AddOperation(&sSecond), &sFirst);
    EXPECT_EQ(desc->AddOperation(&sFirst), &sFirst);  // adding again changes nothing
    EXPECT_EQ(desc->FindOperation(eMetaOperation_StateCrc), &AnswerOne);
    EXPECT_EQ(desc->FindOperation(eMetaOperation_AreEqual), nullptr);
    // Walks the chain itself, because FindOperation would hide a duplicate behind the first match.
    // Linking sFirst twice could also have closed the chain into a loop.
    int entries = 0;
    for (MetaOperationEntry* entry = desc->mpFirstOperation; entry != nullptr; entry = entry->mpNext)
        entries += entry->mId == eMetaOperation_StateCrc ? 1 : 0;
    EXPECT_EQ(entries, 1);
}

TEST(MetaClassDescription, LookupByNameCrcMovesToFront) {
    MetaClassDescription* leaf = GetTypeDescription<metatest::Leaf>();
    // Building Derived can put other descriptions ahead of Leaf, so finding Leaf at the head
    // afterwards shows that the lookup moved it.
    GetTypeDescription<metatest::Derived>();
    EXPECT_EQ(MetaClassDescription::FindByTypeNameCrc(Symbol("metatest::Leaf").GetCRC()), leaf);
    EXPECT_EQ(MetaClassDescription::GetFirstDescription(), leaf);
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("METATEST::LEAF")), leaf);  // symbols fold case
    EXPECT_EQ(MetaClassDescription::FindByTypeNameCrc(Symbol("metatest::Nothing").GetCRC()), nullptr);
    // Moving to the front has to unlink the old place; a count of 2 would mean that it was only
    // linked again.
    EXPECT_EQ(CountOnList(leaf), 1);
}

// Whether every description's back link names the one before it on the list.
bool BackLinksMatch() {
    // The walk follows mpNext and compares each mpPrevious with the node just left. previous
    // starts as null, so the head must have a null back link.
    CriticalSectionGuard guard(GetMetaCriticalSection());
    const MetaClassDescription* previous = nullptr;
    for (MetaClassDescription* walk = MetaClassDescription::GetFirstDescription(); walk != nullptr;
         previous = walk, walk = walk->mpNext) {
        if (walk->mpPrevious != previous)
            return false;
    }
    return true;
}

TEST(MetaClassDescription, LookupsByNameCrcKeepTheListWhole) {
    MetaClassDescription* leaf = GetTypeDescription<metatest::Leaf>();
    MetaClassDescription* derived = GetTypeDescription<metatest::Derived>();
    MetaClassDescription* resource = GetTypeDescription<metatest::Resource>();
    // No description follows itself in this sequence, so from the second lookup on the one asked
    // for is not at the head and a real move takes place each time.
    for (MetaClassDescription* desc : {leaf, resource, leaf, derived, resource}) {
        EXPECT_EQ(MetaClassDescription::FindByTypeNameCrc(desc->mHash.GetCRC()), desc);
        EXPECT_EQ(MetaClassDescription::GetFirstDescription(), desc);
        EXPECT_EQ(CountOnList(desc), 1);
        EXPECT_TRUE(BackLinksMatch());
    }
    // Two descriptions of one name: the one nearer the front answers.
    static MetaClassDescription sFirstTwin, sSecondTwin;
    static const char* const kTwinName = "metatest::Twin";
    sFirstTwin.Setup(kTwinName);
    sFirstTwin.mpExt = "firsttwin";
    sFirstTwin.Register();
    sSecondTwin.Setup(kTwinName);
    sSecondTwin.Register();
    const uint64_t twin = Symbol(kTwinName).GetCRC();
    // The second twin was registered last and so stands nearer the front.
    EXPECT_EQ(MetaClassDescription::FindByTypeNameCrc(twin), &sSecondTwin);
    // Only the first twin has an extension, so this lookup picks it out and moves it to the front.
    // The same name CRC then answers with the first twin instead of the second.
    EXPECT_EQ(MetaClassDescription::FindByExtension("firsttwin"), &sFirstTwin);
    EXPECT_EQ(MetaClassDescription::FindByTypeNameCrc(twin), &sFirstTwin);
    EXPECT_TRUE(BackLinksMatch());
    Meta_ShutdownAll();  // the twins off the list: no later test sees a shared name
    EXPECT_EQ(MetaClassDescription::FindByTypeNameCrc(twin), nullptr);
}

TEST(MetaClassDescription, LookupByExtension) {
    MetaClassDescription* resource = GetTypeDescription<metatest::Resource>();
    MetaClassDescription* sound = GetTypeDescription<metatest::FakeSoundData>();
    EXPECT_EQ(MetaClassDescription::FindByExtension("TProp"), resource);  // ASCII case ignored
    // A hit by extension moves the description to the front just as a hit by name does.
    EXPECT_EQ(MetaClassDescription::GetFirstDescription(), resource);
    // Audio files nobody claims are sound data, matched with case.
    EXPECT_EQ(MetaClassDescription::FindByExtension("wav"), sound);
    EXPECT_EQ(MetaClassDescription::FindByExtension("mod"), sound);
    // The audio fallback compares with case, unlike the match against a description's own
    // extension, so "WAV" finds nothing although "TProp" found "tprop".
    EXPECT_EQ(MetaClassDescription::FindByExtension("WAV"), nullptr);
    // The whole extension has to match; a leading part of "tprop" is not enough.
    EXPECT_EQ(MetaClassDescription::FindByExtension("tpro"), nullptr);
    EXPECT_EQ(MetaClassDescription::FindByExtension(""), nullptr);
    EXPECT_EQ(MetaClassDescription::FindByExtension(nullptr), nullptr);
}

TEST(MetaClassDescription, LifecycleCallsWithAndWithoutATable) {
    MetaClassDescription* leaf = GetTypeDescription<metatest::Leaf>();
    auto* created = static_cast<metatest::Leaf*>(leaf->CreateObject());
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->mValue, 0);
    created->mValue = 7;
    // Raw storage with Leaf's size and alignment, so that the copy constructor runs on memory that
    // holds no object yet.
    alignas(metatest::Leaf) unsigned char storage[sizeof(metatest::Leaf)];
    leaf->CopyConstructObject(storage, created);
    EXPECT_EQ(reinterpret_cast<metatest::Leaf*>(storage)->mValue, 7);
    // DestroyObject ends the copy in the caller's storage, while DeleteObject takes what
    // CreateObject returned. They cannot be swapped, since the array did not come from the heap.
    // Both accept null.
    leaf->DestroyObject(storage);
    leaf->DeleteObject(created);
    leaf->DeleteObject(nullptr);
    leaf->DestroyObject(nullptr);

    // No table: create answers null, the rest do nothing.
    MetaClassDescription* bare = GetTypeDescription<metatest::Bare>();
    EXPECT_EQ(bare->CreateObject(), nullptr);
    // The value 5 serves as a marker: it must still be there after every call below, which shows
    // that none of them touched the object.
    metatest::Bare object{5};
    bare->ConstructObject(&object);
    bare->CopyConstructObject(&object, &object);
    bare->DestroyObject(&object);
    void* resolved = &object;
    MetaClassDescription* resolvedDesc = bare;
    // Without a table there is no more concrete type to find, so both the pointer and the
    // description come back unchanged.
    bare->ResolveConcrete(&resolved, &resolvedDesc);
    EXPECT_EQ(resolved, &object);
    EXPECT_EQ(resolvedDesc, bare);
    EXPECT_EQ(object.mValue, 5);
}

TEST(MetaClassDescription, ForEachMemberVisitsAllAndPassesFailures) {
    struct Visit {
        static int Record(void* pObj, MetaClassDescription*, MetaMemberRecord* pMember, void* pUserData) {
            auto* seen = static_cast<std::vector<std::pair<const char*, void*>>*>(pUserData);
            seen->emplace_back(pMember->mpName, pObj);
            // Failing on the middle member shows two things: mCount is still visited afterwards,
            // and the one failure turns the whole walk's answer to false.
            return std::string(pMember->mpName) == "mLeaf" ? eMetaOp_Fail : eMetaOp_Succeed;
        }
    };
    metatest::Derived object;
    std::vector<std::pair<const char*, void*>> seen;
    // The member types have no operation under this id, so the default passed in runs for each of
    // the three.
    constexpr int32_t kUnusedId = 120;
    MetaClassDescription* derived = GetTypeDescription<metatest::Derived>();
    EXPECT_FALSE(Meta_ForEachMember(&object, derived, kUnusedId, &Visit::Record, &seen));
    ASSERT_EQ(seen.size(), 3u);
    // The callback receives the member's own address, not the host object's.
    EXPECT_EQ(seen[1].second, &object.mLeaf);
    EXPECT_EQ(seen[2].second, &object.mCount);
    // Without a default a member counts as not handled, which is no failure.
    EXPECT_TRUE(Meta_ForEachMember(&object, derived, kUnusedId, nullptr, nullptr));
}

TEST(MetaTypeCleanName, RemovesKeywordsAndBlanks) {
    struct Case {
        const char* mpRaw;
        const char* mpClean;
    };
    // Blanks go everywhere, even inside "unsigned int", which becomes "unsignedint". The keywords
    // and "std::" are removed at any depth, but another scope such as "Foo::" stays.
    const Case cases[] = {
        {"class DCArray<class String>", "DCArray<String>"},
        {"class Set<class Symbol,struct std::less<class Symbol> >", "Set<Symbol,less<Symbol>>"},
        {"class Map<unsigned int,class SerializedVersionInfo,struct std::less<unsigned int> >",
         "Map<unsignedint,SerializedVersionInfo,less<unsignedint>>"},
        {"class List<class JobThreadGroup * __ptr64>", "List<JobThreadGroup*__ptr64>"},
        {"enum Foo::Bar", "Foo::Bar"},
        {"int32", "int32"},
    };
    for (const Case& c : cases) {
        // The name is cleaned in place, so each case works on its own String.
        String name(c.mpRaw);
        MetaType_CleanName(name);
        EXPECT_EQ(name, c.mpClean) << c.mpRaw;
    }
}

TEST(MetaTypeCleanName, RenamesOldTypeNames) {
    EXPECT_EQ(MetaType_ApplyRenames(String("Handle<D3DTexture>")), "Handle<K3Texture>");
    // Only the first occurrence of an old name is replaced.
    EXPECT_EQ(MetaType_ApplyRenames(String("Map<D3DTexture,D3DTexture>")), "Map<K3Texture,D3DTexture>");
    // This rename adds a template argument: the sample type gains K3HeapAllocator after its data
    // type, inside the untouched DCArray.
    EXPECT_EQ(MetaType_ApplyRenames(String("DCArray<K3VertexBufferSample<K3NormalSampleData>>")),
              "DCArray<K3VertexBufferSample<K3NormalSampleData,K3HeapAllocator>>");
    // The limit of one replacement holds for each old name separately, so three different names in
    // one text are all replaced.
    EXPECT_EQ(MetaType_ApplyRenames(String("D3DVertexBuffer D3DIndexBuffer D3DPixelShader")),
              "K3VertexBuffer K3IndexBuffer K3PixelShader");
    EXPECT_EQ(MetaType_ApplyRenames(String("Vector3")), "Vector3");
}
