#include <gtest/gtest.h>

#include <filesystem>

#include "resource/CacheTestFolders.h"
#include "core/text/SymbolTable.h"
#include "core/time/EngineFrameCounters.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/handles/MetaLoadRequest.h"
#include "support/engine/ConsoleCapture.h"

namespace resourcetest {

// A resource with a note embedded in it: the note is a resource of its own in the cache.
struct Holder {
    int32_t mValue = 0;
    Note mEmbedded;
    Note mSkipped;  // embedded, but excluded from serialisation: not registered
};

}  // namespace resourcetest

KV_META_STRUCT_NAME(resourcetest::Holder)

template <>
struct MetaTypeDescriptor<resourcetest::Holder> {
    static void Describe(MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[3];
        desc->mpLifecycle = &MetaStandardLifecycle<resourcetest::Holder>::kTable;
        desc->mpExt = "hold";
        MetaMemberList members(desc);
        members.Add(sMembers[0], "mValue", KV_META_OFFSET_OF(resourcetest::Holder, mValue), GetTypeDescription<int>());
        members.Add(sMembers[1], "mEmbedded", KV_META_OFFSET_OF(resourcetest::Holder, mEmbedded),
                    GetTypeDescription<resourcetest::Note>(), kMetaMember_EmbeddedResource);
        members.Add(sMembers[2], "mSkipped", KV_META_OFFSET_OF(resourcetest::Holder, mSkipped),
                    GetTypeDescription<resourcetest::Note>(), kMetaMember_EmbeddedResource | kMetaMember_NotSerialized);
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<resourcetest::Holder>(&Describe); }
};

namespace {

using ResourceOperationsTest = CacheTestFolders;
using resourcetest::Holder;
using resourcetest::Note;

TEST_F(ResourceOperationsTest, LoadRequestKinds) {
    WriteNote(mpA, "hero.note", 5);
    mpRoot->AddChild(Symbol("A"), 10, mpA);
    { // Probe: always answers 1, the answer is in the found field.
        MetaLoadRequest request;
        request.mKind = MetaLoadRequest::eLoadRequest_Probe;
        request.mName = Symbol("absent.note");
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_LoadResource, nullptr, NoteType(), nullptr, &request), eMetaOp_Succeed);
        EXPECT_FALSE(request.mbExists);
        request.mName = Symbol("hero.note");
        request.mpLocation = nullptr;
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_LoadResource, nullptr, NoteType(), nullptr, &request), eMetaOp_Succeed);
        EXPECT_TRUE(request.mbExists);
    }
    { // Locate: whether the search finds a location.
        MetaLoadRequest request;
        request.mName = Symbol("absent.note");
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_LoadResource, nullptr, NoteType(), nullptr, &request), eMetaOp_Fail);
    }
    { // Load: a new object read from the location the search found.
        MetaLoadRequest request;
        request.mKind = MetaLoadRequest::eLoadRequest_Load;
        request.mName = Symbol("hero.note");
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_LoadResource, nullptr, NoteType(), nullptr, &request), eMetaOp_Succeed);
        ASSERT_NE(request.mpObject, nullptr);
        EXPECT_EQ(static_cast<Note*>(request.mpObject)->mValue, 5);
        EXPECT_EQ(request.mpLocation.Get(), mpA);
        EXPECT_GT(request.mByteCount, 0);
        EXPECT_FALSE(request.mpStream);
        NoteType()->DeleteObject(request.mpObject);
    }
}

TEST_F(ResourceOperationsTest, SavingThroughTheDefaultOverwritesOnly) {
    WriteNote(mpA, "hero.note", 5);
    Note note;
    note.mValue = 9;
    { // A directory that does not hold the name refuses; nothing is written.
        MetaSaveRequest request;
        request.mName = Symbol("fresh.note");
        request.mpLocation = mpA;
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_SaveResource, &note, NoteType(), nullptr, &request), eMetaOp_Fail);
        EXPECT_FALSE(std::filesystem::exists(mFolderA.File("fresh.note")));
    }
    { // An existing resource is overwritten.
        MetaSaveRequest request;
        request.mName = Symbol("hero.note");
        request.mpLocation = mpA;
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_SaveResource, &note, NoteType(), nullptr, &request), eMetaOp_Succeed);
        mpRoot->AddChild(Symbol("A"), 10, mpA);
        EXPECT_EQ(Open("hero.note").GetObject()->mValue, 9);
    }
}

TEST_F(ResourceOperationsTest, ConsoleLinesNameTheResources) {
    ASSERT_TRUE(SymbolTable::Create());
    WriteNote(mpA, "Hero.note", 5);
    mpRoot->AddChild(Symbol("A"), 10, mpA);
    Handle<Note> hero = Open("hero.note");
    HandleObjectInfo* record = hero.GetHandleObjectInfo();
    ASSERT_NE(record, nullptr);
    {
        // A normal load and unload print nothing; the record still knows its name's text.
        ConsoleCapture console;
        ASSERT_NE(hero.GetObject(), nullptr);
        EXPECT_EQ(record->GetObjectNameText(), String("Hero.note"));
        EXPECT_TRUE(record->Unload());
        EXPECT_FALSE(console.Contains("Hero.note"));
        EXPECT_FALSE(console.Contains(Symbol("hero.note").AsCString()));
    }
    // Loaded once, the name stays known without its location; an unknown name is a number.
    EXPECT_EQ(SymbolTable::NameOf(Symbol("hero.note")), String("Hero.note"));
    EXPECT_EQ(ResourceConcreteLocation::NameText(nullptr, Symbol("hero.note")), String("Hero.note"));
    EXPECT_EQ(ResourceConcreteLocation::NameText(nullptr, Symbol("never.note")), Symbol("never.note").AsString());
    SymbolTable::Destroy();
    EXPECT_EQ(SymbolTable::NameOf(Symbol("hero.note")), Symbol("hero.note").AsString());
}

TEST_F(ResourceOperationsTest, CopyAndDeleteThroughTheCache) {
    WriteNote(mpA, "hero.note", 5);
    mpRoot->AddChild(Symbol("A"), 10, mpA);
    Handle<Note> hero = Open("hero.note");
    ASSERT_NE(hero.GetObject(), nullptr);

    { // Onto itself: nothing to do.
        ResourceAddressString self = mpA->GetAddress().GetChildAddressString(String("hero.note"));
        EXPECT_TRUE(Cache().CopyResource(hero, self));
    }
    { // Into another folder under a new name, through operation 70 and 68.
        ResourceAddressString target = mpB->GetAddress().GetChildAddressString(String("copy.note"));
        EXPECT_TRUE(Cache().CopyResource(hero, target));
        ASSERT_TRUE(std::filesystem::exists(mFolderB.File("copy.note")));
        mpRoot->AddChild(Symbol("B"), 5, mpB);
        EXPECT_EQ(Open("copy.note").GetObject()->mValue, 5);
    }
    { // A name that leaves its folder is refused.
        ConsoleCapture console;
        ResourceAddressString target = mpB->GetAddress().GetChildAddressString(String("..\\escape.note"));
        EXPECT_FALSE(Cache().CopyResource(hero, target));
        EXPECT_FALSE(std::filesystem::exists(mFolderB.File("..\\escape.note")));
    }
    { // Into the cache scheme: a loaded, non-purgable copy under the new name.
        ResourceAddressString target(String("kvcache:memory.note"));
        ASSERT_EQ(target.mScheme, ResourceAddress::eScheme_Cache);
        EXPECT_TRUE(Cache().CopyResource(hero, target));
        HandleBase copy = Cache().FindHandle(ResourceAddress(Symbol("memory.note"), ResourceAddress::eScheme_Cache));
        ASSERT_TRUE(copy.IsLoaded());
        EXPECT_EQ(static_cast<Handle<Note>&>(copy).GetObject()->mValue, 5);
        EXPECT_TRUE(copy.GetHandleObjectInfo()->HasFlags(eHandleNonPurgable));
        // Deleting a resource that lives only in memory unloads it and drops its record.
        EXPECT_TRUE(Cache().DeleteResource(copy));
        EXPECT_EQ(copy.GetHandleObjectInfo(), nullptr);
        EXPECT_FALSE(Cache().Exists(ResourceAddress(Symbol("memory.note"), ResourceAddress::eScheme_Cache)));
    }
    { // Deleting from a folder removes the file through operation 71.
        EngineFrameCounters::AdvanceRenderFrame();
        EXPECT_TRUE(Cache().DeleteResource(ResourceAddress(Symbol("copy.note"))));
        EXPECT_FALSE(std::filesystem::exists(mFolderB.File("copy.note")));
        EXPECT_FALSE(Cache().Exists(ResourceAddress(Symbol("copy.note"))));
        HandleBase none;
        EXPECT_FALSE(Cache().DeleteResource(none));
    }
}

TEST_F(ResourceOperationsTest, EmbeddedResourcesAreRegisteredUnderTheirNames) {
    auto* holder = new Holder();
    HandleBase handle = Cache().SetCachedObject(ResourceAddress(Symbol("owner.hold"), ResourceAddress::eScheme_Cache),
                                                holder, GetTypeDescription<Holder>());
    ASSERT_NE(handle.GetHandleObjectInfo(), nullptr);
    String text("\"");
    text += String(Symbol("owner.hold").GetCRC());
    text += ":mEmbedded\" Embedded Resource";
    const Symbol embeddedName(text);
    HandleBase embedded = Cache().FindHandle(ResourceAddress(embeddedName, ResourceAddress::eScheme_Cache));
    ASSERT_NE(embedded.GetHandleObjectInfo(), nullptr);
    EXPECT_EQ(embedded.GetHandleObjectInfo()->mpObject, &holder->mEmbedded);
    EXPECT_EQ(embedded.GetHandleObjectInfo()->GetLockCount(), 1);
    EXPECT_TRUE(embedded.GetHandleObjectInfo()->HasFlags(eHandleNonPurgable));
    EXPECT_EQ(Cache().GetRecordCount(), 2);  // the excluded member is not registered
    EXPECT_EQ(embeddedName, MakeEmbeddedResourceName(Symbol("owner.hold"), "mEmbedded"));

    // Unloading the owner releases the member's record; the member goes with its owner.
    EngineFrameCounters::AdvanceRenderFrame();
    EXPECT_TRUE(Cache().UnloadHandle(handle));
    EXPECT_EQ(embedded.GetHandleObjectInfo()->mpObject, nullptr);
    EXPECT_EQ(embedded.GetHandleObjectInfo()->GetLockCount(), 0);
    EXPECT_EQ(Note::sLive.load(), 0);

    { // Null arguments: nothing registered.
        EXPECT_EQ(MetaOperation_AddEmbeddedResourceHandles(nullptr, GetTypeDescription<Holder>(), nullptr,
                                                           handle.GetHandleObjectInfo()),
                  eMetaOp_Fail);
        Note plain;
        EXPECT_EQ(MetaOperation_AddEmbeddedResourceHandles(&plain, NoteType(), nullptr, handle.GetHandleObjectInfo()),
                  eMetaOp_Succeed);
    }
}

}  // namespace
