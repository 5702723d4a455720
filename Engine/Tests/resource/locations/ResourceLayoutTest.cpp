/*
 * Checks how typed handles, a preload record list and typed file names are described, converted
 * and stored. The tests share a fixture that registers two resource types before the stored-layout
 * checks begin. One test drives a handle through meta operations: from text, from another handle
 * and into a computed value. The other writes values to a stream image, compares its main section
 * with hand-built bytes, and reads the preload data back.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "meta/containers/ContainerDescriptions.h"
#include "meta/registration/MetaRegistration.h"
#include "resource/bundle/ResourceBundle.h"
#include "resource/handles/FileName.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/types/PreloadPackage.h"
#include "resource/handles/ResourceOperations.h"
#include "resource/types/SoundData.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"

namespace resource_layout_test {

using namespace layouttest;

namespace {

class ResourceLayout : public StoredLayoutTest {
protected:
    void SetUp() override {
        StoredLayoutTest::SetUp();
        // The types that handles name by extension are registered.
        GetTypeDescription<ResourceBundle>();
        // Asking for a description is what registers the type, so the returned pointer is dropped.
        GetTypeDescription<SoundData>();
    }
};

}  // namespace

TEST_F(ResourceLayout, TypedHandlesTakeTheirExtension) {
    MetaClassDescription* type = GetTypeDescription<Handle<SoundData>>();
    // Comparing with the whole mask requires both bits, 0x20000 and 0x4; a plain non-zero test
    // would pass with just one of them.
    EXPECT_EQ(type->GetFlags() & 0x20004u, 0x20004u);
    ASSERT_NE(type->mpFirstMember, nullptr);
    EXPECT_STREQ(type->mpFirstMember->mpName, "Baseclass_HandleBase");
    const struct {
        const char* mpText;
        const char* mpName;  // null: an empty handle
    } kCases[] = {{"voice", "voice.wav"}, {"voice.", "voice.wav"}, {"voice.ogg", "voice.ogg"}, {" (empty)", nullptr}};
    // Both "voice" and "voice." become "voice.wav", while "voice.ogg" keeps the extension it has.
    // The text " (empty)", with its leading space, still succeeds but leaves no record behind the
    // handle.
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
    Handle<ResourceBundle> page;
    String pageName("p.bundle");
    Meta_RunOperation(eMetaOperation_FromString, &page, GetTypeDescription<Handle<ResourceBundle>>(), nullptr,
                      &pageName);
    MetaConvertValueData convert;
    convert.mpFromObj = &page;
    convert.mpFromObjDesc = GetTypeDescription<Handle<ResourceBundle>>();
    Handle<SoundData> converted;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_ConvertValue, &converted, type, nullptr, &convert), eMetaOp_Succeed);
    // The name keeps ".bundle": conversion does not swap in the extension of the target type.
    EXPECT_EQ(converted.GetObjectName(), Symbol("p.bundle"));
    // A computed value holds a copy of the handle.
    alignas(16) unsigned char buffer[128];
    MetaComputedValueData made;
    made.mpStorage = buffer;
    made.mStorageSize = sizeof(buffer);
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_MakeComputedValue, &converted, type, nullptr, &made), eMetaOp_Succeed);
    EXPECT_EQ(made.mpResult, static_cast<void*>(buffer));
    // The value was built inside the stack buffer, so its destructor is called by hand; delete
    // would try to free memory that never came from the heap.
    static_cast<ComputedValueBase*>(made.mpResult)->~ComputedValueBase();
}

TEST_F(ResourceLayout, PreloadDataAndFileNames) {
    PreloadPackage::RuntimeDataScene data;
    PreloadPackage::ResourceKey* key = data.mResources.AddElement();
    key->mResourceName = Symbol("hero.d3dmesh");
    key->mMetaClassDescriptionCrc = 0x1122334455667788ull;
    const StreamImage image = WriteImage(data);
    // The leading size counts itself: 4 for the size, 4 for the element count and 16 for the one
    // element's two CRCs give 24.
    EXPECT_EQ(image.mMain,
              ByteWriter().I32(8 + 16).I32(1).U64(Symbol("hero.d3dmesh").GetCRC()).U64(0x1122334455667788ull).Get());
    PreloadPackage::RuntimeDataScene read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    EXPECT_TRUE(MetaEqual(read.mResources, data.mResources));

    MetaClassDescription* type = GetTypeDescription<PreloadPackage::RuntimeDataScene>();
    HandleObjectInfo* record = reinterpret_cast<HandleObjectInfo*>(&read);  // only remembered
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_RegisterEmbedded, &read, type, nullptr, record), eMetaOp_Succeed);
    EXPECT_EQ(read.mpHandleInfo, record);
    // The same record is passed again, and the remembered pointer goes back to null.
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_UnregisterEmbedded, &read, type, nullptr, record), eMetaOp_Succeed);
    EXPECT_EQ(read.mpHandleInfo, nullptr);

    FileName<SoundData> name;
    EXPECT_TRUE(name.mFileName.IsEmpty());
    // The file type comes from the template argument, so it is set even while the name is empty.
    EXPECT_EQ(name.mpFileType, GetTypeDescription<SoundData>());
    EXPECT_STREQ(GetTypeDescription<FileName<SoundData>>()->mpFirstMember->mpName, "Baseclass_FileNameBase");
    name.mFileName = Symbol("music.bank");
    const StreamImage nameImage = WriteImage(name);
    // 12 is the 4-byte size plus the 8-byte name CRC; the file type adds nothing to the main
    // section.
    EXPECT_EQ(nameImage.mMain, ByteWriter().I32(12).U64(Symbol("music.bank").GetCRC()).Get());
}

}  // namespace resource_layout_test
