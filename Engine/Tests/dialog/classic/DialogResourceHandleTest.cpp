// The classic dialog handle, the value type of a legacy text's "Text Dialog File": its
// description, its stored bytes (written by hand here) in new and old streams, its text and
// conversion operations, and the lock a HandleLock gives back once.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "dialog/classic/DialogResource.h"
#include "dialog/dlg/Dlg.h"
#include "support/engine/LayoutTestSupport.h"
#include "meta/reflection/values/IntrinsicTypes.h"

namespace dialog_resource_handle_test {

using namespace layouttest;

class DialogResourceHandle : public StoredLayoutTest {
protected:
    static MetaClassDescription* Type() { return GetTypeDescription<Handle<DialogResource>>(); }
    // A handle made the way the engine names one: by address, with the dialog type.
    static Handle<DialogResource> Named(const char* name) {
        Handle<DialogResource> handle;
        handle.SetObject(ResourceAddress(name), GetTypeDescription<DialogResource>());
        return handle;
    }
};

}  // namespace dialog_resource_handle_test

using dialog_resource_handle_test::DialogResourceHandle;
using namespace layouttest;

// Flags 0x20004, one base member "Baseclass_HandleBase" of HandleBase, and the nine operations.
TEST_F(DialogResourceHandle, Description) {
    MetaClassDescription* type = Type();
    EXPECT_EQ(type->GetFlags() & 0x20004u, 0x20004u);
    ASSERT_NE(type->mpFirstMember, nullptr);
    EXPECT_STREQ(type->mpFirstMember->mpName, "Baseclass_HandleBase");
    EXPECT_EQ(type->mpFirstMember->mpMemberDesc, GetTypeDescription<HandleBase>());
    EXPECT_EQ(type->mpFirstMember->mpNextMember, nullptr);
    std::vector<int32_t> ids;
    for (const MetaOperationEntry* op = type->mpFirstOperation; op != nullptr; op = op->mpNext)
        ids.push_back(op->mId);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, std::vector<int32_t>({6, 9, 10, 13, 15, 24, 48, 54, 74}));
    EXPECT_STREQ(GetMetaTypeName<Handle<DialogResource>>(), "class Handle<class DialogResource>");
}

// A new stream holds the name's Symbol alone (its 64-bit CRC); an empty handle writes the
// empty name's. Reading those bytes points at the name with the dialog type.
TEST_F(DialogResourceHandle, StoredAsTheNameSymbol) {
    Handle<DialogResource> intro = Named("intro.dlg");
    const StreamImage image = WriteImage(intro);
    EXPECT_EQ(image.mMain, ByteWriter().U64(Symbol("intro.dlg").GetCRC()).Get());
    Handle<DialogResource> empty;
    EXPECT_EQ(WriteImage(empty).mMain, ByteWriter().U64(0).Get());

    Handle<DialogResource> read;
    ASSERT_EQ(ReadBytes(read, image.With(ByteWriter().U64(Symbol("harbour.dlg").GetCRC()).Get())), eMetaOp_Succeed);
    ASSERT_NE(read.GetHandleObjectInfo(), nullptr);
    EXPECT_EQ(read.GetObjectName(), Symbol("harbour.dlg"));
    EXPECT_EQ(read.GetHandleObjectInfo()->mpDescription, GetTypeDescription<DialogResource>());
    // The zero Symbol leaves the handle empty.
    Handle<DialogResource> none;
    ASSERT_EQ(ReadBytes(none, image.With(ByteWriter().U64(0).Get())), eMetaOp_Succeed);
    EXPECT_EQ(none.GetHandleObjectInfo(), nullptr);
}

// Streams of version 4 name the dialog by text: a length and the bytes.
TEST_F(DialogResourceHandle, OlderStreamsNameItByText) {
    auto old = [](const char* name) {
        return ByteWriter().Text("4VSM").U32(0).U32(0).U32(0).Str(name).Get();
    };
    Handle<DialogResource> read;
    ASSERT_EQ(ReadBytes(read, old("intro.dlg")), eMetaOp_Succeed);
    EXPECT_EQ(read.GetObjectName(), Symbol("intro.dlg"));
    Handle<DialogResource> empty;
    ASSERT_EQ(ReadBytes(empty, old("")), eMetaOp_Succeed);
    EXPECT_EQ(empty.GetHandleObjectInfo(), nullptr);
}

// Text without an extension names "<text>.dlg"; " (empty)" empties it; the name comes back
// as text; a String or another handle type converts to the same name with the dialog type.
TEST_F(DialogResourceHandle, TextAndConversion) {
    MetaClassDescription* type = Type();
    struct Case {
        const char* mpText;
        const char* mpName;  // null: empty
    };
    const Case cases[] = {{"intro", "intro.dlg"}, {"intro.dlg", "intro.dlg"}, {" (empty)", nullptr}};
    for (const Case& c : cases) {
        Handle<DialogResource> handle = Named("before.dlg");
        String text(c.mpText);
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &handle, type, nullptr, &text), eMetaOp_Succeed)
            << c.mpText;
        if (c.mpName == nullptr) {
            EXPECT_EQ(handle.GetHandleObjectInfo(), nullptr) << c.mpText;
        } else {
            EXPECT_EQ(handle.GetObjectName(), Symbol(c.mpName)) << c.mpText;
        }
    }
    String name;
    Handle<DialogResource> intro = Named("intro.dlg");
    Meta_RunOperation(eMetaOperation_GetName, &intro, type, nullptr, &name);
    EXPECT_EQ(name, Symbol("intro.dlg").AsString());

    const String address("harbour.dlg");
    MetaConvertValueData fromText;
    fromText.mpFromObj = &address;
    fromText.mpFromObjDesc = GetTypeDescription<String>();
    Handle<DialogResource> converted;
    ASSERT_EQ(Meta_RunOperation(eMetaOperation_ConvertValue, &converted, type, nullptr, &fromText), eMetaOp_Succeed);
    EXPECT_EQ(converted.GetObjectName(), Symbol("harbour.dlg"));
    EXPECT_EQ(converted.GetHandleObjectInfo()->mpDescription, GetTypeDescription<DialogResource>());

    Handle<Dlg> graph;
    graph.SetObject(ResourceAddress("quay.dlg"), GetTypeDescription<Dlg>());
    MetaConvertValueData fromHandle;
    fromHandle.mpFromObj = &graph;
    fromHandle.mpFromObjDesc = GetTypeDescription<Handle<Dlg>>();
    ASSERT_EQ(Meta_RunOperation(eMetaOperation_ConvertValue, &converted, type, nullptr, &fromHandle), eMetaOp_Succeed);
    EXPECT_EQ(converted.GetObjectName(), Symbol("quay.dlg"));
}

// A lock takes one lock count and gives exactly that one back when it goes.
TEST_F(DialogResourceHandle, LocksGiveTheirCountBackOnce) {
    Handle<DialogResource> intro = Named("intro.dlg");
    HandleObjectInfo* info = intro.GetHandleObjectInfo();
    ASSERT_NE(info, nullptr);
    {
        HandleLock<DialogResource> first(intro);
        HandleLock<DialogResource> second(intro);
        EXPECT_EQ(info->GetLockCount(), 2);
    }
    EXPECT_EQ(info->GetLockCount(), 0);
    {
        HandleLock<Dlg> graph(intro);
        EXPECT_EQ(info->GetLockCount(), 1);
        graph.Clear();
        EXPECT_EQ(info->GetLockCount(), 0);
    }
    EXPECT_EQ(info->GetLockCount(), 0);
}
