#include <gtest/gtest.h>
#include <utility>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "resource/StreamTestEnvironment.h"
#include "core/digest/CRC.h"
#include "core/time/EngineFrameCounters.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/streams/kinds/DataStreamMemory.h"
#include "resource/handles/Handle.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/handles/ResourceOperations.h"
#include "resource/NoteResource.h"
#include "resource/propertyset/PropertySet.h"
#include "support/engine/ConsoleCapture.h"
#include "support/host/TempFolder.h"
#include "core/text/SymbolTable.h"

namespace handle_test {

namespace {

using resourcetest::Note;
using NoteHandle = Handle<Note>;

Ptr<DataStream> MemoryImage(const char* name) {
    return DataStreamMemory::Create(ResourceAddress(Symbol(name), ResourceAddress::eScheme_Memory));
}

MetaClassDescription* NoteType() {
    return GetTypeDescription<Note>();
}

// A directory location "<Data>/" in a fresh folder, searched from the root "<>", holding the
// resource "hero.note" (value 42, text "hero"), and the handle object cache.
class HandleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mFolder.IsValid());
        Meta_RegisterIntrinsicSerialize();
        Meta_RegisterResourceOperations();
        ASSERT_TRUE(HandleObjectCache::Create());
        mpData = new ResourceConcreteLocation_Directory(Symbol("<Data>/"), String(mFolder.GetPath().c_str()));
        mRoot.AddChild(Symbol("Data"), 1, mpData);
        mRoot.Activate();
        WriteNote("hero.note", 42, "hero");
    }
    void TearDown() override {
        HandleObjectCache::Destroy();
        EXPECT_EQ(Note::sLive.load(), 0);
        mRoot.ClearChildren();
        delete mpData;
    }

    void WriteNote(const char* name, int32_t value, const char* text) {
        ASSERT_TRUE(resourcetest::WriteNote(*mpData, name, value, text));
    }
    void WriteBytes(const char* name, const std::string& bytes) {
        std::ofstream(mFolder.File(name), std::ios::binary) << bytes;
        mpData->Rescan();
    }
    static NoteHandle Open(const char* name) {
        NoteHandle handle;
        handle.SetObject(ResourceAddress(name), NoteType());
        return handle;
    }

    ConsoleCapture mConsole;  // load and unload notices stay off the output
    TempFolder mFolder{"handles"};
    ResourceLogicalLocation mRoot{Symbol("<>")};
    ResourceConcreteLocation_Directory* mpData = nullptr;
};

TEST_F(HandleTest, HandleGetsRecordAndLoadsOnFirstUse) {
    NoteHandle hero = Open("hero.note");
    HandleObjectInfo* info = hero.GetHandleObjectInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetRefCount(), 2);  // the cache's and the handle's
    EXPECT_TRUE(hero.IsCached());
    EXPECT_FALSE(hero.IsLoaded());
    EXPECT_TRUE(hero.IsLoadable());
    EXPECT_TRUE(info->HasFlags(eHandleNeedsLoad | eHandleLocatorAddress));
    EXPECT_EQ(hero.GetLocation().Get(), mpData);
    EXPECT_EQ(hero.GetObjectName(), Symbol("hero.note"));

    EngineFrameCounters::AdvanceFrame();
    const Note* note = hero.GetObject();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->mValue, 42);
    EXPECT_STREQ(note->mText.c_str(), "hero");
    EXPECT_TRUE(hero.IsLoaded());
    EXPECT_EQ(info->mFlags & (eHandleNeedsLoad | eHandleLoading | eHandleLoadFailed), 0u);
    EXPECT_EQ(info->mLastUsedFrame, EngineFrameCounters::GetFrameNumber());
    EXPECT_EQ(info->mSizeKB, 1u);
    EXPECT_EQ(hero.GetObject(), note);  // loaded once

    // The same address gives the same record.
    NoteHandle again = Open("hero.note");
    EXPECT_EQ(again.GetHandleObjectInfo(), info);
    EXPECT_EQ(HandleObjectCache::Get()->GetRecordCount(), 1);
    ResourceAddress address;
    hero.GetObjectAddress(&address);
    EXPECT_EQ(address, mpData->GetAddress().GetChildAddress(Symbol("hero.note")));
    EXPECT_TRUE(HandleBase::IsObjectCached(note));
    EXPECT_TRUE(info->ResourceExists());
}

TEST_F(HandleTest, ReferenceAndLockCountsAreExact) {
    NoteHandle first = Open("hero.note");
    HandleObjectInfo* info = first.GetHandleObjectInfo();
    {
        NoteHandle copy(first);
        EXPECT_EQ(info->GetRefCount(), 3);
        NoteHandle assigned;
        assigned = copy;
        EXPECT_EQ(info->GetRefCount(), 4);
        assigned = std::as_const(assigned);  // self-assignment keeps the count
        EXPECT_EQ(info->GetRefCount(), 4);
        assigned.Clear();
        EXPECT_EQ(info->GetRefCount(), 3);
    }
    EXPECT_EQ(info->GetRefCount(), 2);
    {
        HandleLock<Note> lock(first);
        EXPECT_EQ(info->GetRefCount(), 3);
        EXPECT_EQ(info->GetLockCount(), 1);
        HandleLock<Note> second(lock);
        EXPECT_EQ(info->GetLockCount(), 2);
        second = std::as_const(second);
        EXPECT_EQ(info->GetLockCount(), 2);
        EXPECT_EQ(info->GetRefCount(), 4);
        ASSERT_NE(second.GetObject(), nullptr);
        EXPECT_FALSE(info->Unload());  // locked
        second.Clear();
        EXPECT_EQ(info->GetLockCount(), 1);
    }
    EXPECT_EQ(info->GetLockCount(), 0);
    EXPECT_EQ(info->GetRefCount(), 2);
    EXPECT_TRUE(info->Unload());

    // A lock moved to another record gives the first one back.
    WriteNote("other.note", 7, "other");
    NoteHandle other = Open("other.note");
    HandleLock<Note> moving(first);
    moving = other;
    EXPECT_EQ(info->GetLockCount(), 0);
    EXPECT_EQ(other.GetHandleObjectInfo()->GetLockCount(), 1);
    EXPECT_EQ(info->GetRefCount(), 2);

    // A lock pointed at a record by name, address or record locks it, so that giving it back
    // later cannot take a lock it never held.
    {
        HandleLock<Note> byName;
        byName.SetObject(Symbol("hero.note"));
        EXPECT_EQ(info->GetLockCount(), 1);
        HandleLock<Note> byAddress;
        byAddress.SetObject(ResourceAddress(Symbol("hero.note")), GetTypeDescription<Note>());
        EXPECT_EQ(info->GetLockCount(), 2);
        byAddress.SetObject(other.GetHandleObjectInfo());
        EXPECT_EQ(info->GetLockCount(), 1);
        EXPECT_EQ(other.GetHandleObjectInfo()->GetLockCount(), 2);
    }
    EXPECT_EQ(info->GetLockCount(), 0);
    EXPECT_EQ(other.GetHandleObjectInfo()->GetLockCount(), 1);
}

TEST_F(HandleTest, UnloadAndReload) {
    NoteHandle hero = Open("hero.note");
    HandleObjectInfo* info = hero.GetHandleObjectInfo();
    ASSERT_NE(hero.GetObject(), nullptr);
    EXPECT_EQ(Note::sLive.load(), 1);

    // Used in the render frame being built: kept until the next one.
    info->mLastRenderedFrame = EngineFrameCounters::GetRenderFrameNumber();
    EXPECT_FALSE(hero.CanUnload());
    EXPECT_FALSE(info->Unload());
    EngineFrameCounters::AdvanceRenderFrame();
    EXPECT_TRUE(hero.CanUnload());
    {
        ConsoleCapture console;
        EXPECT_TRUE(info->Unload());
    }
    EXPECT_EQ(Note::sLive.load(), 0);
    EXPECT_EQ(info->mpObject, nullptr);
    EXPECT_TRUE(info->HasFlags(eHandleUnloaded));
    EXPECT_TRUE(info->HasFlags(eHandleNeedsLoad));
    EXPECT_FALSE(hero.IsLoaded());
    EXPECT_FALSE(info->Unload());  // nothing left to unload

    // Used again: loaded again.
    ASSERT_NE(hero.GetObject(), nullptr);
    EXPECT_EQ(hero.GetObject()->mValue, 42);
    EXPECT_EQ(Note::sLive.load(), 1);

    // Non-purgable records stay.
    info->SetNonPurgable(true);
    EXPECT_FALSE(info->Unload());
    info->SetNonPurgable(false);
}

TEST_F(HandleTest, RecordsThatOutliveTheCacheFreeTheirObject) {
    {
        HandleLock<Note> locked(Open("hero.note"));
        ASSERT_NE(locked.GetObject(), nullptr);
        HandleObjectCache::Destroy();  // the locked object is not unloaded
        EXPECT_EQ(Note::sLive.load(), 1);
        EXPECT_FALSE(locked.IsCached());
        EXPECT_EQ(locked.GetHandleObjectInfo()->GetRefCount(), 1);
    }
    EXPECT_EQ(Note::sLive.load(), 0);
    { // Without a cache, handles set from addresses are null.
        NoteHandle none = Open("hero.note");
        EXPECT_EQ(none.GetHandleObjectInfo(), nullptr);
        EXPECT_EQ(none.GetObject(), nullptr);
    }
    ASSERT_TRUE(HandleObjectCache::Create());
}

TEST_F(HandleTest, RecordsFindTheirLocationByAddressKind) {
    HandleObjectCache* cache = HandleObjectCache::Get();
    { // A file address inside the mounted folder: that location, and the search finds it too.
        Ptr<HandleObjectInfo> info =
            cache->GetTable().GetInfo(mpData->GetAddress().GetChildAddress(Symbol("hero.note")), NoteType());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->mpLocation.Get(), mpData);
        EXPECT_TRUE(info->HasFlags(eHandleLocatorAddress));
        info->ModifyRefCount(-1);
    }
    { // A locator name: found by the search, except for the language resources, whose loads
      // find their own data (known by the type's name; the same resource as a note is found).
        for (const char* typeName : {"LanguageRes", "LanguageResource", "Note"}) {
            SCOPED_TRACE(typeName);
            MetaClassDescription language;
            language.mHash = Symbol(typeName);
            MetaClassDescription* type = std::string(typeName) == "Note" ? NoteType() : &language;
            HandleObjectInfo record(ResourceAddress(Symbol("hero.note")), type, nullptr, false);
            EXPECT_TRUE(record.HasFlags(eHandleLocatorAddress));
            EXPECT_EQ(record.mpLocation.Get(), type == NoteType() ? mpData : nullptr);
        }
    }
    { // A plain name (scheme 0) has no location and can only fail to load.
        ConsoleCapture console;
        HandleObjectInfo plain(ResourceAddress(Symbol("plain.note"), ResourceAddress::eScheme_None), NoteType(),
                               nullptr, false);
        EXPECT_FALSE(plain.mpLocation);
        EXPECT_FALSE(plain.HasFlags(eHandleLocatorAddress));
        EXPECT_FALSE(plain.Load(Ptr<BlowfishCipher>()));
        EXPECT_TRUE(plain.HasFlags(eHandleLoadFailed));
    }
}

// A record made before its resource existed has no location; creating the resource in a location
// gives the record that location, so that it saves, reverts and answers where it lives.
TEST_F(HandleTest, CreatingAResourceGivesItsRecordTheLocation) {
    NoteHandle later = Open("later.note");
    ASSERT_NE(later.GetHandleObjectInfo(), nullptr);
    EXPECT_FALSE(later.GetLocation());
    { // Writing it through the location's Create.
        Ptr<DataStream> written = mpData->Create(String("later.note"), ResourceConcreteLocation::eStreamMode_Write);
        ASSERT_TRUE(written);
    }
    EXPECT_EQ(later.GetLocation().Get(), mpData);
}

TEST_F(HandleTest, HandlesAreCopiedOnSeveralThreads) {
    NoteHandle hero = Open("hero.note");
    HandleObjectInfo* info = hero.GetHandleObjectInfo();
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&hero] {
            for (int i = 0; i < kRounds; ++i) {
                NoteHandle copy(hero);
                HandleLock<Note> lock(copy);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(info->GetRefCount(), 2);
    EXPECT_EQ(info->GetLockCount(), 0);
}

TEST_F(HandleTest, SaveAndRevert) {
    NoteHandle hero = Open("hero.note");
    ASSERT_NE(hero.GetObject(), nullptr);
    hero.GetObject()->mValue = 99;
    EXPECT_TRUE(hero.Save());
    hero.GetObject()->mValue = 5;
    EXPECT_TRUE(hero.Revert());
    ASSERT_NE(hero.GetObject(), nullptr);
    EXPECT_EQ(hero.GetObject()->mValue, 99);
    EXPECT_EQ(Note::sLive.load(), 1);

    // Nothing to save without an object.
    NoteHandle none;
    EXPECT_FALSE(none.Save());
    EXPECT_FALSE(none.Revert());
}

TEST_F(HandleTest, RevertFromADamagedFileKeepsTheObjectAndItsState) {
    NoteHandle hero = Open("hero.note");
    ASSERT_NE(hero.GetObject(), nullptr);
    Note* held = hero.GetObject();
    held->mValue = 7;  // an unsaved change the player would lose
    HandleObjectInfo* info = hero.GetHandleObjectInfo();
    const uint32_t flags = info->mFlags.load();
    const char* kDamage[] = {"not a meta stream", ""};
    for (const char* bytes : kDamage) {
        WriteBytes("hero.note", bytes);
        ConsoleCapture console;
        EXPECT_FALSE(hero.Revert());
        EXPECT_TRUE(console.Contains("kept the object in memory"));
        EXPECT_EQ(hero.GetObject(), held);
        EXPECT_EQ(held->mValue, 7);
        EXPECT_EQ(info->mFlags.load(), flags);
        EXPECT_EQ(Note::sLive.load(), 1);
    }
    WriteNote("hero.note", 12, "mended");
    EXPECT_TRUE(hero.Revert());
    ASSERT_NE(hero.GetObject(), nullptr);
    EXPECT_EQ(hero.GetObject()->mValue, 12);
    EXPECT_TRUE(info->IsLoaded());
    EXPECT_EQ(Note::sLive.load(), 1);
}

// Runs `save` in a child process that the system stops (SIGXFSZ) once a file grows past 4 KiB,
// half-way through the save; answers whether the child died so, as a killed program would.
template <class Save>
bool HandleTestKilledDuringSave(Save save) {
    const pid_t child = fork();
    if (child == 0) {
        alarm(20);  // never hang the runner
        struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        save();
        _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}

TEST_F(HandleTest, AKillDuringASaveLeavesTheOldFileWhole) {
    NoteHandle hero = Open("hero.note");
    ASSERT_NE(hero.GetObject(), nullptr);
    hero.GetObject()->mValue = 77;
    hero.GetObject()->mText = String(std::string(200000, 'z').c_str());
    EXPECT_TRUE(HandleTestKilledDuringSave([&] { hero.Save(); }));
    // The old file is whole: a fresh read gives the old resource.
    mpData->Rescan();
    EXPECT_TRUE(hero.Revert());
    ASSERT_NE(hero.GetObject(), nullptr);
    EXPECT_EQ(hero.GetObject()->mValue, 42);
    EXPECT_EQ(hero.GetObject()->mText, String("hero"));
}

TEST_F(HandleTest, PlaceholderStandsForTheEmptyName) {
    NoteHandle first;
    first.SetObject(ResourceAddress(), NoteType());
    NoteHandle second;
    second.SetObject(ResourceAddress(Symbol()), NoteType());
    HandleObjectInfo* placeholder = HandleObjectCache::GetPlaceholder();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(first.GetHandleObjectInfo(), placeholder);
    EXPECT_EQ(second.GetHandleObjectInfo(), placeholder);
    EXPECT_TRUE(placeholder->HasFlags(eHandleNonPurgable));
    EXPECT_TRUE(placeholder->HasFlags(eHandleLoadFailed));
    EXPECT_EQ(placeholder->mpDescription, nullptr);

    // Never loaded, and it survives every unload pass.
    EXPECT_FALSE(placeholder->Load(Ptr<BlowfishCipher>()));
    HandleObjectCache::Get()->UnloadAll();
    EXPECT_EQ(HandleObjectCache::GetPlaceholder(), placeholder);
    EXPECT_EQ(placeholder->mpObject, nullptr);

    // A handle still holding it keeps it alive past the cache (ASan checks the later reads).
    HandleObjectCache::Destroy();
    EXPECT_EQ(HandleObjectCache::GetPlaceholder(), nullptr);
    EXPECT_FALSE(first.GetHandleObjectInfo()->HasFlags(eHandleNonPurgable));
    EXPECT_EQ(first.GetHandleObjectInfo()->GetRefCount(), 2);
    first.Clear();
    second.Clear();
    ASSERT_TRUE(HandleObjectCache::Create());
    EXPECT_NE(HandleObjectCache::GetPlaceholder(), nullptr);
}

TEST_F(HandleTest, GetHandleObjectStampsTheFrameAndLoadsOnlyNamedRecords) {
    { // Neither object nor name: null, no load, and still stamped.
        HandleObjectInfo* placeholder = HandleObjectCache::GetPlaceholder();
        placeholder->mFlags &= ~uint32_t(eHandleLoadFailed);  // a load would be allowed
        placeholder->mFlags |= eHandleNeedsLoad;
        const int32_t frame = EngineFrameCounters::AdvanceFrame();
        ConsoleCapture console;
        EXPECT_EQ(placeholder->GetHandleObject(), nullptr);
        EXPECT_EQ(placeholder->mLastUsedFrame, frame);
        EXPECT_EQ(console.GetLineCount(), 0u);
        EXPECT_TRUE(placeholder->HasFlags(eHandleNeedsLoad));
        placeholder->SetLoadFailed();
        EXPECT_FALSE(placeholder->HasFlags(eHandleNeedsLoad));
    }
    { // A named record loads on demand.
        NoteHandle hero = Open("hero.note");
        const int32_t frame = EngineFrameCounters::AdvanceFrame();
        void* object = hero.GetHandleObjectInfo()->GetHandleObject();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(static_cast<Note*>(object)->mValue, 42);
        EXPECT_EQ(hero.GetHandleObjectInfo()->mLastUsedFrame, frame);
    }
    { // A failed one is not tried again but is stamped.
        NoteHandle missing = Open("missing.note");
        EXPECT_EQ(missing.GetHandleObjectInfo()->GetHandleObject(), nullptr);
        ASSERT_TRUE(missing.HasLoadFailed());
        const int32_t frame = EngineFrameCounters::AdvanceFrame();
        ConsoleCapture console;
        EXPECT_EQ(missing.GetHandleObjectInfo()->GetHandleObject(), nullptr);
        EXPECT_EQ(missing.GetHandleObjectInfo()->mLastUsedFrame, frame);
        EXPECT_EQ(console.GetLineCount(), 0u);
    }
}

TEST_F(HandleTest, FailedLoadIsFlaggedAndNotRetried) {
    WriteBytes("broken.note", "not a meta stream");
    struct Case {
        const char* mpName;
        const char* mpMessage;
    };
    const Case kCases[] = {
        {"missing.note", "Failed to load"},
        {"broken.note", "Could not read resource"},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.mpName);
        NoteHandle handle = Open(test.mpName);
        {
            ConsoleCapture console;
            EXPECT_EQ(handle.GetObject(), nullptr);
            EXPECT_TRUE(console.Contains(test.mpMessage));
        }
        EXPECT_TRUE(handle.HasLoadFailed());
        EXPECT_TRUE(handle.GetHandleObjectInfo()->HasFlags(eHandleLoadFailed));
        EXPECT_FALSE(handle.IsLoadable());
        {
            // Not retried: no second attempt, no second message.
            ConsoleCapture console;
            EXPECT_EQ(handle.GetObject(), nullptr);
            EXPECT_FALSE(handle.GetHandleObjectInfo()->Load(Ptr<BlowfishCipher>()));
            EXPECT_EQ(console.GetLineCount(), 0u);
        }
        {
            // Revert tries once more and answers true; the failure shows in the flag.
            ConsoleCapture console;
            EXPECT_TRUE(handle.Revert());
            EXPECT_TRUE(handle.HasLoadFailed());
        }
    }
    EXPECT_EQ(Note::sLive.load(), 0);

    // Repaired on disk: a reload after SetNeedsReload succeeds.
    WriteNote("broken.note", 3, "fixed");
    NoteHandle repaired = Open("broken.note");
    repaired.GetHandleObjectInfo()->SetNeedsReload();
    ConsoleCapture console;
    ASSERT_NE(repaired.GetObject(), nullptr);
    EXPECT_EQ(repaired.GetObject()->mValue, 3);
}

// A handle made from a name records it, so that the line about a failed load names the
// resource; one made from a bare symbol can only print its number.
TEST_F(HandleTest, AFailedLoadNamesAResourceMadeByName) {
    ASSERT_TRUE(SymbolTable::Create());
    {
        NoteHandle named;
        named.SetObjectByName("lost_by_name.note");
        ConsoleCapture console;
        EXPECT_EQ(named.GetObject(), nullptr);
        EXPECT_TRUE(console.Contains("Failed to load lost_by_name.note"));
    }
    {
        NoteHandle numbered;
        numbered.SetObject(Symbol("lost_by_symbol.note"));
        ConsoleCapture console;
        EXPECT_EQ(numbered.GetObject(), nullptr);
        EXPECT_TRUE(console.Contains(
            (std::string("Failed to load ") + Symbol("lost_by_symbol.note").AsCString()).c_str()));
    }
    SymbolTable::Destroy();
}

// A resource known to its location by name but asked for by its symbol alone (an archive's
// member, named by another resource's reference): the meta stream's own lines name it as the
// console's other lines do, never by its number.
TEST_F(HandleTest, AStreamCutShortIsNamedByItsLocation) {
    ASSERT_TRUE(SymbolTable::Create());
    WriteNote("cut_short.note", 7, "a note whose end is lost");
    const std::string path = mFolder.File("cut_short.note");
    std::ifstream in(path, std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    WriteBytes("cut_short.note", whole.substr(0, whole.size() - 6));
    NoteHandle numbered;
    numbered.SetObject(Symbol("cut_short.note"));
    ConsoleCapture console;
    EXPECT_EQ(numbered.GetObject(), nullptr);
    std::string text;
    for (const ConsoleCapture::Line& line : console.GetLines())
        text += line.mText + "\n";
    EXPECT_NE(text.find("Meta stream 'cut_short.note'"), std::string::npos) << text;
    EXPECT_EQ(text.find(Symbol("cut_short.note").AsCString()), std::string::npos) << text;
    SymbolTable::Destroy();
}

TEST_F(HandleTest, DetachedRecordsOwnTheirObjectUnlessToldOtherwise) {
    HandleObjectCache* cache = HandleObjectCache::Get();
    {
        HandleBase owned = cache->GetTable().MakeDetachedHandle(Symbol("made"), new Note(), NoteType(), true);
        EXPECT_TRUE(owned.IsDetached());
        EXPECT_TRUE(owned.IsLoaded());
        EXPECT_FALSE(owned.IsCached());
        EXPECT_EQ(Note::sLive.load(), 1);
    }
    EXPECT_EQ(Note::sLive.load(), 0);
    Note kept;
    {
        HandleBase borrowed = cache->GetTable().MakeDetachedHandle(Symbol("kept"), &kept, NoteType(), false);
        EXPECT_EQ(borrowed.GetHandleObjectPointer(), &kept);
    }
    EXPECT_EQ(Note::sLive.load(), 1);  // `kept` itself
}

TEST_F(HandleTest, GeneratedObjectsTheCallerKeepsLeaveTheCacheWithTheirLastHandle) {
    HandleObjectCache* cache = HandleObjectCache::Get();
    Note kept;
    const Symbol gen("gen");
    {
        HandleBase generated = cache->GetTable().AddGeneratedObject(&kept, NoteType(), false, &gen);
        HandleObjectInfo* info = generated.GetHandleObjectInfo();
        ASSERT_NE(info, nullptr);
        EXPECT_TRUE(generated.IsCached());
        EXPECT_TRUE(generated.IsLoaded());
        EXPECT_TRUE(generated.IsLoadable());  // loaded, although a cache name with a borrowed object
        EXPECT_EQ(info->GetRefCount(), 2);
        EXPECT_TRUE(cache->Exists(ResourceAddress(Symbol("gen"), ResourceAddress::eScheme_Cache)));
        EXPECT_EQ(cache->FindHandleByObject(&kept).GetHandleObjectInfo(), info);
        ResourceAddress address;
        generated.GetObjectAddress(&address);
        EXPECT_EQ(address, ResourceAddress(Symbol("gen"), ResourceAddress::eScheme_Cache));
    }
    EXPECT_FALSE(cache->Exists(ResourceAddress(Symbol("gen"), ResourceAddress::eScheme_Cache)));
    EXPECT_EQ(cache->FindHandleByObject(&kept).GetHandleObjectInfo(), nullptr);
    EXPECT_EQ(Note::sLive.load(), 1);  // `kept` survived
    {
        // An object the cache owns stays cached and goes with the cache.
        const Symbol ownedName("owned");
        HandleBase owned = cache->GetTable().AddGeneratedObject(new Note(), NoteType(), true, &ownedName);
        EXPECT_TRUE(owned.IsCached());
    }
    EXPECT_EQ(cache->GetRecordCount(), 1);
    EXPECT_EQ(Note::sLive.load(), 2);
}

TEST_F(HandleTest, MetaOperationsOfHandles) {
    MetaClassDescription* type = GetTypeDescription<Handle<Note>>();
    NoteHandle hero = Open("hero.note");
    NoteHandle null;

    // Conversion from a handle type takes the record of its name with this type.
    NoteHandle source = hero;
    MetaConvertValueData convert;
    convert.mpFromObj = &source;
    convert.mpFromObjDesc = type;
    NoteHandle converted;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_ConvertValue, &converted, type, nullptr, &convert), eMetaOp_Succeed);
    EXPECT_EQ(converted.GetHandleObjectInfo(), hero.GetHandleObjectInfo());
    // From an empty handle, as from an empty text: the cache's record of a nameless address.
    convert.mpFromObj = &null;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_ConvertValue, &converted, type, nullptr, &convert), eMetaOp_Succeed);
    EXPECT_EQ(converted.GetHandleObjectInfo(), HandleObjectInfoTable::Get()->GetEmptyRecord());
    const String empty;
    convert.mpFromObj = &empty;
    convert.mpFromObjDesc = GetTypeDescription<String>();
    NoteHandle fromText;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_ConvertValue, &fromText, type, nullptr, &convert), eMetaOp_Succeed);
    EXPECT_EQ(fromText.GetHandleObjectInfo(), converted.GetHandleObjectInfo());

    // State CRC: the 8 bytes of the name; a null handle changes nothing.
    MetaStateCrcData crc;
    crc.mCrc = 5;
    Meta_RunOperation(eMetaOperation_StateCrc, &null, type, nullptr, &crc);
    EXPECT_EQ(crc.mCrc, 5u);
    Meta_RunOperation(eMetaOperation_StateCrc, &hero, type, nullptr, &crc);
    const uint64_t name = Symbol("hero.note").GetCRC();
    EXPECT_EQ(crc.mCrc, CRC32(5, &name, sizeof(name)));

    // Preload: 0 for a null handle. Load dependants loads the object; the note type itself
    // has nothing to load (its default answers 2), so the answer is 0, and the lock is given back.
    float delay = 0.0f;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_Preload, &null, type, nullptr, &delay), eMetaOp_Fail);
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_Preload, &hero, type, nullptr, &delay), eMetaOp_Succeed);
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_LoadDependants, &null, type, nullptr, nullptr), eMetaOp_Fail);
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_LoadDependants, &hero, type, nullptr, nullptr), eMetaOp_Fail);
    EXPECT_TRUE(hero.IsLoaded());
    EXPECT_EQ(hero.GetHandleObjectInfo()->GetLockCount(), 0);  // given back
}

// A handle lock is no handle type to reflection: flags 4, no members, five operations. Its
// from-text and conversion move its lock to the record of T they name, without the handles'
// " (empty)" rule or extension typing; a handle of another type converts as any value does.
TEST_F(HandleTest, HandleLocksMoveTheirLock) {
    MetaClassDescription* type = GetTypeDescription<HandleLock<Note>>();
    EXPECT_FALSE(type->HasFlag(kMetaClass_Handle));
    EXPECT_TRUE(type->HasFlag(kMetaClass_Marker4));
    EXPECT_EQ(type->mpFirstMember, nullptr);
    std::vector<int32_t> ids;
    for (const MetaOperationEntry* op = type->mpFirstOperation; op != nullptr; op = op->mpNext)
        ids.insert(ids.begin(), op->mId);  // the list holds the newest first
    EXPECT_EQ(ids, (std::vector<int32_t>{74, 15, 9, 10, 6}));

    NoteHandle hero = Open("hero.note");
    HandleObjectInfo* heroInfo = hero.GetHandleObjectInfo();
    HandleLock<Note> lock;
    { // From text: typed by T whatever the extension; the lock moves.
        String text("hero.note");
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &lock, type, nullptr, &text), eMetaOp_Succeed);
        EXPECT_EQ(lock.GetHandleObjectInfo(), heroInfo);
        EXPECT_EQ(heroInfo->GetLockCount(), 1);
        String other("villain.thing");
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &lock, type, nullptr, &other), eMetaOp_Succeed);
        ASSERT_NE(lock.GetHandleObjectInfo(), nullptr);
        EXPECT_EQ(lock.GetHandleObjectInfo()->mpDescription, NoteType());
        EXPECT_EQ(lock.GetHandleObjectInfo()->GetLockCount(), 1);
        EXPECT_EQ(heroInfo->GetLockCount(), 0);
    }
    { // From a Handle<T>: its record, the lock moved.
        MetaConvertValueData convert;
        convert.mpFromObj = &hero;
        convert.mpFromObjDesc = GetTypeDescription<NoteHandle>();
        HandleObjectInfo* before = lock.GetHandleObjectInfo();
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_ConvertValue, &lock, type, nullptr, &convert), eMetaOp_Succeed);
        EXPECT_EQ(lock.GetHandleObjectInfo(), heroInfo);
        EXPECT_EQ(heroInfo->GetLockCount(), 1);
        EXPECT_EQ(before->GetLockCount(), 0);
    }
    { // From a handle of another type: not taken (the default conversion refuses it).
        Handle<PropertySet> props;
        props.SetObject(ResourceAddress("props.prop"), GetTypeDescription<PropertySet>());
        ASSERT_NE(props.GetHandleObjectInfo(), nullptr);
        MetaConvertValueData convert;
        convert.mpFromObj = &props;
        convert.mpFromObjDesc = GetTypeDescription<Handle<PropertySet>>();
        ConsoleCapture console;
        EXPECT_NE(Meta_RunOperation(eMetaOperation_ConvertValue, &lock, type, nullptr, &convert), eMetaOp_Succeed);
        EXPECT_EQ(lock.GetHandleObjectInfo(), heroInfo);
        EXPECT_EQ(heroInfo->GetLockCount(), 1);
    }
    lock.Clear();
    EXPECT_EQ(heroInfo->GetLockCount(), 0);
}

// A lock set from text names a record of its own type whatever the text's extension; it
// converts from a String or from a handle of its type only, and its lock follows the record.
TEST_F(HandleTest, LocksTakeTextAndHandlesOfTheirOwnType) {
    MetaClassDescription* lockType = GetTypeDescription<HandleLock<Note>>();
    HandleLock<Note> lock;
    String bare("hero");  // no extension: still a note
    ASSERT_EQ(Meta_RunOperation(eMetaOperation_FromString, &lock, lockType, nullptr, &bare), eMetaOp_Succeed);
    ASSERT_NE(lock.GetHandleObjectInfo(), nullptr);
    EXPECT_EQ(lock.GetObjectName(), Symbol("hero"));
    EXPECT_EQ(lock.GetHandleObjectInfo()->mpDescription, NoteType());
    EXPECT_EQ(lock.GetHandleObjectInfo()->GetLockCount(), 1);

    NoteHandle hero = Open("hero.note");
    MetaConvertValueData convert;
    convert.mpFromObj = &hero;
    convert.mpFromObjDesc = GetTypeDescription<NoteHandle>();
    ASSERT_EQ(Meta_RunOperation(eMetaOperation_ConvertValue, &lock, lockType, nullptr, &convert), eMetaOp_Succeed);
    EXPECT_EQ(lock.GetHandleObjectInfo(), hero.GetHandleObjectInfo());
    EXPECT_EQ(hero.GetHandleObjectInfo()->GetLockCount(), 1);

    // Another lock is no handle of its type: the default conversion refuses it.
    HandleLock<Note> other(Open("other.note"));
    convert.mpFromObj = &other;
    convert.mpFromObjDesc = lockType;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_ConvertValue, &lock, lockType, nullptr, &convert), eMetaOp_Fail);
    EXPECT_EQ(lock.GetHandleObjectInfo(), hero.GetHandleObjectInfo());
    const String text("other.note");
    convert.mpFromObj = &text;
    convert.mpFromObjDesc = GetTypeDescription<String>();
    ASSERT_EQ(Meta_RunOperation(eMetaOperation_ConvertValue, &lock, lockType, nullptr, &convert), eMetaOp_Succeed);
    EXPECT_EQ(lock.GetHandleObjectInfo(), other.GetHandleObjectInfo());
    EXPECT_EQ(other.GetHandleObjectInfo()->GetLockCount(), 2);
    EXPECT_EQ(hero.GetHandleObjectInfo()->GetLockCount(), 0);
}

TEST_F(HandleTest, ComparisonsAndNames) {
    EXPECT_STREQ(GetMetaTypeName<Handle<Note>>(), "class Handle<struct resourcetest::Note>");
    EXPECT_STREQ(GetMetaTypeName<HandleLock<Note>>(), "class HandleLock<struct resourcetest::Note>");
    EXPECT_TRUE(GetTypeDescription<Handle<Note>>()->HasFlag(kMetaClass_Handle));
    EXPECT_EQ(GetTypeDescription<Handle<Note>>()->mClassSize, sizeof(void*));

    NoteHandle null;
    NoteHandle hero = Open("hero.note");
    NoteHandle other = Open("other.note");
    EXPECT_TRUE(null == NoteHandle());
    EXPECT_FALSE(null == hero);
    EXPECT_TRUE(null < hero);
    EXPECT_TRUE(null < other);
    EXPECT_EQ(hero < other, Symbol("hero.note").GetCRC() < Symbol("other.note").GetCRC());
    EXPECT_TRUE(hero >= Symbol("hero.note"));
    EXPECT_FALSE(hero == other);

    // Two records over one object compare equal.
    Note shared;
    HandleObjectCache* cache = HandleObjectCache::Get();
    HandleBase a = cache->GetTable().MakeDetachedHandle(Symbol("a"), &shared, NoteType(), false);
    HandleBase b = cache->GetTable().MakeDetachedHandle(Symbol("b"), &shared, NoteType(), false);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(Meta_AreEqual(&a, &b, GetTypeDescription<Handle<Note>>()));

    // From text.
    MetaClassDescription* type = GetTypeDescription<Handle<Note>>();
    NoteHandle parsed;
    String text("hero.note");
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &parsed, type, nullptr, &text), eMetaOp_Succeed);
    EXPECT_EQ(parsed.GetHandleObjectInfo(), hero.GetHandleObjectInfo());
    { // An extension no type claims: refused, the handle kept.
        String unknown("hero.nothing");
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &parsed, type, nullptr, &unknown), eMetaOp_Fail);
        EXPECT_EQ(parsed.GetHandleObjectInfo(), hero.GetHandleObjectInfo());
    }
    String empty(" (empty)");
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &parsed, type, nullptr, &empty), eMetaOp_Succeed);
    EXPECT_EQ(parsed.GetHandleObjectInfo(), nullptr);
    String name;
    Meta_RunOperation(eMetaOperation_GetName, &hero, type, nullptr, &name);
    EXPECT_EQ(name, Symbol("hero.note").AsString());
}

class HandleSerializeTest : public HandleTest {
protected:
    // Writes `handle` through its type's operation 74 into a memory stream.
    Ptr<DataStream> Write(HandleBase& handle, MetaClassDescription* type) {
        Ptr<DataStream> image = MemoryImage("image");
        MetaStream stream;
        EXPECT_TRUE(stream.OpenOnStream(image, eMetaStream_Write, MetaStreamOpenParams()));
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_Serialize, &handle, type, nullptr, &stream), eMetaOp_Succeed);
        stream.Close();
        return image;
    }
};

TEST_F(HandleSerializeTest, TypedHandlesAreWrittenAsTheNameAlone) {
    MetaClassDescription* type = GetTypeDescription<Handle<Note>>();
    NoteHandle hero = Open("hero.note");
    Ptr<DataStream> image = Write(hero, type);

    // The main section holds the name Symbol's CRC and nothing else: the type is Note.
    MetaStream raw;
    ASSERT_TRUE(raw.OpenOnStream(image, eMetaStream_Read, MetaStreamOpenParams()));
    uint64_t name = 0;
    EXPECT_TRUE(raw.SerializeUInt64(&name));
    EXPECT_EQ(name, Symbol("hero.note").GetCRC());
    EXPECT_EQ(raw.GetBytesLeft(), 0u);
    raw.Close();

    MetaStream reader;
    ASSERT_TRUE(reader.OpenOnStream(image, eMetaStream_Read, MetaStreamOpenParams()));
    NoteHandle read;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_Serialize, &read, type, nullptr, &reader), eMetaOp_Succeed);
    EXPECT_EQ(read.GetHandleObjectInfo(), hero.GetHandleObjectInfo());
}

TEST_F(HandleSerializeTest, LocksAreWrittenAsNameAndTypeCrc) {
    MetaClassDescription* lockType = GetTypeDescription<HandleLock<Note>>();
    NoteHandle hero = Open("hero.note");
    HandleLock<Note> written(hero);
    Ptr<DataStream> image = Write(written, lockType);
    written.Clear();

    // The main section holds the name Symbol's CRC, then the type's name CRC.
    MetaStream raw;
    ASSERT_TRUE(raw.OpenOnStream(image, eMetaStream_Read, MetaStreamOpenParams()));
    uint64_t name = 0, typeCrc = 0;
    EXPECT_TRUE(raw.SerializeUInt64(&name));
    EXPECT_TRUE(raw.SerializeUInt64(&typeCrc));
    EXPECT_EQ(name, Symbol("hero.note").GetCRC());
    EXPECT_EQ(typeCrc, NoteType()->mHash.GetCRC());
    raw.Close();

    // A lock read from a stream takes its lock.
    MetaStream lockReader;
    ASSERT_TRUE(lockReader.OpenOnStream(image, eMetaStream_Read, MetaStreamOpenParams()));
    HandleLock<Note> lock;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_Serialize, &lock, lockType, nullptr, &lockReader), eMetaOp_Succeed);
    EXPECT_EQ(lock.GetHandleObjectInfo(), hero.GetHandleObjectInfo());
    EXPECT_EQ(hero.GetHandleObjectInfo()->GetLockCount(), 1);
}

TEST_F(HandleSerializeTest, NullHandleWritesOnlyTheEmptyName) {
    MetaClassDescription* type = GetTypeDescription<Handle<Note>>();
    NoteHandle null;
    Ptr<DataStream> image = Write(null, type);
    MetaStream reader;
    ASSERT_TRUE(reader.OpenOnStream(image, eMetaStream_Read, MetaStreamOpenParams()));
    NoteHandle target = Open("hero.note");
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_Serialize, &target, type, nullptr, &reader), eMetaOp_Succeed);
    EXPECT_EQ(target.GetObjectName(), Symbol("hero.note"));  // left as it was
    uint64_t extra = 0;
    EXPECT_FALSE(reader.SerializeUInt64(&extra));  // nothing followed the empty name
    reader.Close();  // prints the stream's messages
    EXPECT_TRUE(mConsole.Contains("runs past the end"));
}

TEST_F(HandleSerializeTest, OlderStreamsNameTheResourceByText) {
    MetaClassDescription* type = GetTypeDescription<Handle<Note>>();
    // "4VSM", annotation and payload sizes 0, no version entries; the main section is the
    // rest: the file name as uint32 length and bytes.
    auto image = [](const std::string& name) {
        std::vector<uint8_t> bytes = {'4', 'V', 'S', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        const uint32_t length = static_cast<uint32_t>(name.size());
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(length >> shift));
        bytes.insert(bytes.end(), name.begin(), name.end());
        return bytes;
    };
    NoteHandle hero = Open("hero.note");
    {
        MetaStream reader;
        ASSERT_TRUE(reader.OpenOnStream(MemoryStreamOf(image("hero.note")), eMetaStream_Read, MetaStreamOpenParams()));
        EXPECT_EQ(reader.GetStreamVersion(), 4);
        NoteHandle read;
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_Serialize, &read, type, nullptr, &reader), eMetaOp_Succeed);
        EXPECT_EQ(read.GetHandleObjectInfo(), hero.GetHandleObjectInfo());
    }
    { // A typed handle takes the text with its own type, whatever the extension.
        MetaStream reader;
        ASSERT_TRUE(
            reader.OpenOnStream(MemoryStreamOf(image("hero.nothing")), eMetaStream_Read, MetaStreamOpenParams()));
        NoteHandle read;
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_Serialize, &read, type, nullptr, &reader), eMetaOp_Succeed);
        EXPECT_EQ(read.GetHandleObjectInfo()->mpDescription, NoteType());
    }
    { // An untyped handle: an extension that names no type still names the record, so that the
      // object holding it reads on; the console says why it has no type.
        MetaStream reader;
        ASSERT_TRUE(
            reader.OpenOnStream(MemoryStreamOf(image("map.nothing")), eMetaStream_Read, MetaStreamOpenParams()));
        HandleBase read;
        ConsoleCapture console;
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_Serialize, &read, GetTypeDescription<HandleBase>(), nullptr, &reader),
                  eMetaOp_Succeed);
        EXPECT_TRUE(console.Contains("no known resource type"));
        ASSERT_NE(read.GetHandleObjectInfo(), nullptr);
        EXPECT_EQ(read.GetObjectName(), Symbol("map.nothing"));
        EXPECT_EQ(read.GetHandleMetaClassDescription(), nullptr);
    }
}

TEST_F(HandleSerializeTest, BadInputFailsCleanly) {
    // The untyped serialiser reads a type CRC after the name.
    MetaClassDescription* type = GetTypeDescription<HandleBase>();
    { // A type CRC no registered type has: the handle still names the record of the address,
      // so that the object holding it loads.
        Ptr<DataStream> image = MemoryImage("bad");
        MetaStream writer;
        ASSERT_TRUE(writer.OpenOnStream(image, eMetaStream_Write, MetaStreamOpenParams()));
        uint64_t name = Symbol("hero.note").GetCRC(), typeCrc = 0x1234567812345678ull;
        writer.SerializeUInt64(&name);
        writer.SerializeUInt64(&typeCrc);
        writer.Close();
        MetaStream reader;
        ASSERT_TRUE(reader.OpenOnStream(image, eMetaStream_Read, MetaStreamOpenParams()));
        NoteHandle target;
        ConsoleCapture console;
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_Serialize, &target, type, nullptr, &reader), eMetaOp_Succeed);
        EXPECT_TRUE(console.Contains("unknown type"));
        ASSERT_NE(target.GetHandleObjectInfo(), nullptr);
        EXPECT_EQ(target.GetObjectName(), Symbol("hero.note"));
        EXPECT_TRUE(target.GetHandleObjectInfo()->HasFlags(eHandleLocatorAddress));
    }
    { // The name without the type CRC that must follow it.
        Ptr<DataStream> image = MemoryImage("cut");
        MetaStream writer;
        ASSERT_TRUE(writer.OpenOnStream(image, eMetaStream_Write, MetaStreamOpenParams()));
        uint64_t name = Symbol("hero.note").GetCRC();
        writer.SerializeUInt64(&name);
        writer.Close();
        MetaStream reader;
        ASSERT_TRUE(reader.OpenOnStream(image, eMetaStream_Read, MetaStreamOpenParams()));
        NoteHandle target;
        ConsoleCapture console;
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_Serialize, &target, type, nullptr, &reader), eMetaOp_Fail);
        EXPECT_EQ(target.GetHandleObjectInfo(), nullptr);
        EXPECT_TRUE(reader.HasReadError());
        reader.Close();
        EXPECT_TRUE(console.Contains("runs past the end"));
    }
    { // No stream at all.
        NoteHandle target;
        ConsoleCapture console;
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_Serialize, &target, type, nullptr, nullptr), eMetaOp_Fail);
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_Serialize, &target, GetTypeDescription<Handle<Note>>(), nullptr,
                                    nullptr),
                  eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("without a stream"));
    }
}

TEST(HandleObjectInfoSize, LoadedSizeIsKiBRoundedUpAndCapped) {
    const struct {
        uint64_t mBytes;
        uint32_t mKiB;
    } kCases[] = {{0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {67106816, 65534}, {67106817, 65535}, {~0ull, 65535}};
    HandleObjectInfo info(ResourceAddress(), nullptr, nullptr, false);
    for (const auto& test : kCases) {
        info.SetLoadedSize(test.mBytes);
        EXPECT_EQ(info.mSizeKB, test.mKiB) << test.mBytes;
    }
}

}  // namespace
}  // namespace handle_test

// A note type whose disposal (operation 76) records the lock count its record has then.
struct LockProbeNote : resourcetest::Note {
    static inline HandleObjectInfo* spRecord = nullptr;
    static inline int32_t sLocksAtDisposal = -1;
    static int Dispose(void* pObj, MetaClassDescription*, MetaMemberRecord*, void*) {
        sLocksAtDisposal = spRecord != nullptr ? spRecord->GetLockCount() : -1;
        delete static_cast<LockProbeNote*>(pObj);
        return eMetaOp_Succeed;
    }
};
KV_META_STRUCT_NAME(LockProbeNote)
template <>
struct MetaTypeDescriptor<LockProbeNote> {
    static MetaClassDescription* Get() {
        return MetaBuildDescription<LockProbeNote>([](MetaClassDescription* desc) {
            static MetaOperationEntry sOp;
            desc->mpLifecycle = &MetaStandardLifecycle<LockProbeNote>::kTable;
            MetaAddOperation(desc, sOp, eMetaOperation_UnloadObject, &LockProbeNote::Dispose);
        });
    }
};

namespace handle_test {

namespace {

TEST_F(HandleTest, LocksGoBackBeforeTheLastReference) {
    { // The record dies with the lock's reference; its lock was given back before.
        HandleLock<Note> lock(HandleObjectCache::Get()->GetTable().MakeDetachedHandle(
            Symbol("probe"), new LockProbeNote(), GetTypeDescription<LockProbeNote>(), true));
        LockProbeNote::spRecord = lock.GetHandleObjectInfo();
        EXPECT_EQ(lock.GetHandleObjectInfo()->GetLockCount(), 1);
    }
    EXPECT_EQ(LockProbeNote::sLocksAtDisposal, 0);
    LockProbeNote::spRecord = nullptr;
    { // A detached record that only the lock holds.
        HandleLock<Note> lock(HandleObjectCache::Get()->GetTable().MakeDetachedHandle(Symbol("only"), new Note(),
                                                                                     NoteType(), true));
        ASSERT_NE(lock.GetHandleObjectInfo(), nullptr);
        EXPECT_EQ(lock.GetHandleObjectInfo()->GetRefCount(), 1);
        EXPECT_EQ(lock.GetHandleObjectInfo()->GetLockCount(), 1);
    }
    EXPECT_EQ(Note::sLive.load(), 0);
    { // Assigning over the only holder of a record frees the old record the same way.
        HandleLock<Note> lock(HandleObjectCache::Get()->GetTable().MakeDetachedHandle(Symbol("first"), new Note(),
                                                                                     NoteType(), true));
        HandleLock<Note> next(HandleObjectCache::Get()->GetTable().MakeDetachedHandle(Symbol("second"), new Note(),
                                                                                     NoteType(), true));
        lock = next;
        EXPECT_EQ(Note::sLive.load(), 1);
        EXPECT_EQ(next.GetHandleObjectInfo()->GetLockCount(), 2);
    }
    EXPECT_EQ(Note::sLive.load(), 0);
}

TEST_F(HandleTest, HandleTypesDescribeTheirBase) {
    MetaClassDescription* base = GetTypeDescription<HandleBase>();
    EXPECT_EQ(base->GetFlags() & ~uint32_t(kMetaClass_Registered), 0u);
    MetaClassDescription* typed = GetTypeDescription<Handle<Note>>();
    EXPECT_EQ(typed->GetFlags() & (kMetaClass_Handle | kMetaClass_Marker4), uint32_t(kMetaClass_Handle | kMetaClass_Marker4));
    MetaMemberRecord* member = typed->FindMember("Baseclass_HandleBase");
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->mFlags, uint32_t(kMetaMember_BaseClass));
    EXPECT_EQ(member->mpMemberDesc, base);
    EXPECT_EQ(member->mOffset, 0);
    EXPECT_EQ(typed->mpFirstMember, member);
    EXPECT_TRUE(typed->InheritsFrom(base));

    // Text forms: an empty text makes the handle null, like " (empty)".
    NoteHandle parsed = Open("hero.note");
    String empty;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &parsed, typed, nullptr, &empty), eMetaOp_Succeed);
    EXPECT_EQ(parsed.GetHandleObjectInfo(), nullptr);
}

}  // namespace
}  // namespace handle_test
