#include <gtest/gtest.h>

#include <cstring>

#include "meta/ContainerDescriptions.h"
#include "meta/MetaRegistration.h"
#include "resource/types/EventStorage.h"
#include "resource/handles/FileName.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/types/PreloadPackage.h"
#include "resource/handles/ResourceOperations.h"
#include "resource/types/SoundData.h"
#include "support/ConsoleCapture.h"
#include "support/LayoutTestSupport.h"

namespace resource_layout_test {

using namespace layouttest;

namespace {

class ResourceLayout : public StoredLayoutTest {
protected:
    void SetUp() override {
        StoredLayoutTest::SetUp();
        // The types that handles name by extension are registered.
        GetTypeDescription<EventStoragePage>();
        GetTypeDescription<SoundData>();
    }
};

Bytes StorageMain() {
    return ByteWriter()
        .I32(3)                              // mVersion
        .U64(7)                              // mSessionID
        .I32(8 + 16).I32(1)                  // mPages: block, count
        .I32(12).U64(Symbol("a.epage").GetCRC())  // the entry's mhPage: the name alone, in its block
        .U32(9)                              // mMaxEventID
        .I32(11).Str("log")                  // mName
        .U32(9)                              // mLastEventID
        .I32(100)                            // mEventStoragePageSize
        .Get();
}

}  // namespace

TEST_F(ResourceLayout, EventStorageMatchesItsMemberList) {
    EventStorage storage;
    storage.mVersion = 3;
    storage.mSessionID = 7;
    EventStorage::PageEntry* entry = storage.mPages.AddElement();
    String pageName("a.epage");
    ASSERT_EQ(Meta_RunOperation(eMetaOperation_FromString, &entry->mhPage,
                                GetTypeDescription<Handle<EventStoragePage>>(), nullptr, &pageName),
              eMetaOp_Succeed);
    entry->mMaxEventID = 9;
    storage.mName = "log";
    storage.mLastEventID = 9;
    storage.mEventStoragePageSize = 100;
    const StreamImage image = WriteImage(storage);
    EXPECT_EQ(image.mMain, StorageMain());
    EXPECT_STREQ(GetTypeDescription<EventStorage>()->mpExt, "estore");
    EXPECT_STREQ(GetTypeDescription<EventStoragePage>()->mpExt, "epage");

    EventStorage read;
    ASSERT_EQ(ReadBytes(read, image.With(StorageMain())), eMetaOp_Succeed);
    EXPECT_EQ(read.mSessionID, 7u);
    EXPECT_EQ(read.mName, String("log"));
    EXPECT_EQ(read.mEventStoragePageSize, 100);
    ASSERT_EQ(read.mPages.GetSize(), 1);
    EXPECT_EQ(read.mPages[0].mhPage.GetObjectName(), Symbol("a.epage"));
    EXPECT_EQ(read.mPages[0].mhPage.GetHandleMetaClassDescription(), GetTypeDescription<EventStoragePage>());
    EXPECT_TRUE(MetaEqual(read.mPages, storage.mPages));

    { // A page count beyond its block.
        Bytes main = StorageMain();
        const int32_t huge = 50000000;
        std::memcpy(main.data() + 12 + 4, &huge, 4);
        ConsoleCapture console;
        EventStorage bad;
        EXPECT_EQ(ReadBytes(bad, image.With(main)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("announced, but only"));
        EXPECT_EQ(bad.mPages.GetCapacity(), 0);
    }
    { // Truncated.
        ConsoleCapture console;
        EventStorage bad;
        EXPECT_EQ(ReadBytes(bad, image.Truncated(20)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("ERROR"));
    }
}

TEST_F(ResourceLayout, CopiedPagesKeepTheirOwnHeap) {
    EventStoragePage page;
    page.mSessionID = 5;
    page.mFlushedNameOnDisk = "p1";
    void* first = page.GetHeap().Alloc(100, 8);
    ASSERT_NE(first, nullptr);
    EventStoragePage copy(page);
    EXPECT_EQ(copy.mSessionID, 5u);
    EXPECT_EQ(copy.mFlushedNameOnDisk, String("p1"));
    EXPECT_EQ(copy.GetHeap().GetPageSize(), EventStoragePage::kHeapPageSize);
    EXPECT_EQ(copy.GetHeap().GetPageCount(), 0);
    void* own = copy.GetHeap().Alloc(100, 8);
    EXPECT_NE(own, first);
    EXPECT_NE(copy.GetHeap().GetFirstPage(), page.GetHeap().GetFirstPage());
    void* copied = GetTypeDescription<EventStoragePage>()->CreateObject();
    GetTypeDescription<EventStoragePage>()->DeleteObject(copied);
}

TEST_F(ResourceLayout, TypedHandlesTakeTheirExtension) {
    MetaClassDescription* type = GetTypeDescription<Handle<SoundData>>();
    EXPECT_EQ(type->GetFlags() & 0x20004u, 0x20004u);
    ASSERT_NE(type->mpFirstMember, nullptr);
    EXPECT_STREQ(type->mpFirstMember->mpName, "Baseclass_HandleBase");
    const struct {
        const char* mpText;
        const char* mpName;  // null: an empty handle
    } kCases[] = {{"voice", "voice.wav"}, {"voice.", "voice.wav"}, {"voice.ogg", "voice.ogg"}, {" (empty)", nullptr}};
    for (const auto& c : kCases) {
        Handle<SoundData> handle;
        String text(c.mpText);
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &handle, type, nullptr, &text), eMetaOp_Succeed)
            << c.mpText;
        if (c.mpName == nullptr)
            EXPECT_EQ(handle.GetHandleObjectInfo(), nullptr);
        else
            EXPECT_EQ(handle.GetObjectName(), Symbol(c.mpName)) << c.mpText;
    }
    // Converted from another handle: the same name with this type.
    Handle<EventStoragePage> page;
    String pageName("p.epage");
    Meta_RunOperation(eMetaOperation_FromString, &page, GetTypeDescription<Handle<EventStoragePage>>(), nullptr,
                      &pageName);
    MetaConvertValueData convert;
    convert.mpFromObj = &page;
    convert.mpFromObjDesc = GetTypeDescription<Handle<EventStoragePage>>();
    Handle<SoundData> converted;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_ConvertValue, &converted, type, nullptr, &convert), eMetaOp_Succeed);
    EXPECT_EQ(converted.GetObjectName(), Symbol("p.epage"));
    // A computed value holds a copy of the handle.
    alignas(16) unsigned char buffer[128];
    MetaComputedValueData made;
    made.mpStorage = buffer;
    made.mStorageSize = sizeof(buffer);
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_MakeComputedValue, &converted, type, nullptr, &made), eMetaOp_Succeed);
    EXPECT_EQ(made.mpResult, static_cast<void*>(buffer));
    static_cast<ComputedValueBase*>(made.mpResult)->~ComputedValueBase();
}

TEST_F(ResourceLayout, PreloadDataAndFileNames) {
    PreloadPackage::RuntimeDataScene data;
    PreloadPackage::ResourceKey* key = data.mResources.AddElement();
    key->mResourceName = Symbol("hero.d3dmesh");
    key->mMetaClassDescriptionCrc = 0x1122334455667788ull;
    const StreamImage image = WriteImage(data);
    EXPECT_EQ(image.mMain,
              ByteWriter().I32(8 + 16).I32(1).U64(Symbol("hero.d3dmesh").GetCRC()).U64(0x1122334455667788ull).Get());
    PreloadPackage::RuntimeDataScene read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    EXPECT_TRUE(MetaEqual(read.mResources, data.mResources));

    MetaClassDescription* type = GetTypeDescription<PreloadPackage::RuntimeDataScene>();
    HandleObjectInfo* record = reinterpret_cast<HandleObjectInfo*>(&read);  // only remembered
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_RegisterEmbedded, &read, type, nullptr, record), eMetaOp_Succeed);
    EXPECT_EQ(read.mpHandleInfo, record);
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_UnregisterEmbedded, &read, type, nullptr, record), eMetaOp_Succeed);
    EXPECT_EQ(read.mpHandleInfo, nullptr);

    FileName<SoundData> name;
    EXPECT_TRUE(name.mFileName.IsEmpty());
    EXPECT_EQ(name.mpFileType, GetTypeDescription<SoundData>());
    EXPECT_STREQ(GetTypeDescription<FileName<SoundData>>()->mpFirstMember->mpName, "Baseclass_FileNameBase");
    name.mFileName = Symbol("music.bank");
    const StreamImage nameImage = WriteImage(name);
    EXPECT_EQ(nameImage.mMain, ByteWriter().I32(12).U64(Symbol("music.bank").GetCRC()).Get());
}

}  // namespace resource_layout_test
