/*
 * Tests a string class that keeps up to 15 characters inside itself and longer texts on the heap.
 * It is used directly first, then through its type description, then in a stream. Conversion and
 * the state CRC work on its text, but serialisation does not: writing stores an empty String, and
 * reading consumes the stored text without taking it over. There is no fixture, so the tests that
 * need descriptions register the types themselves.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/digest/CRC.h"
#include "core/text/String.h"
#include "meta/reflection/values/DebugString.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/MemoryStorage.h"
#include "meta/reflection/values/MetaStream.h"
#include "meta/registration/MetaRegistration.h"

TEST(DebugString, InsideAndOnTheHeap) {
    DebugString empty;
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.capacity(), 15u);
    EXPECT_STREQ(empty.c_str(), "");
    // Fifteen characters are the most that fit inside; the sixteenth in the next text moves it to
    // a heap block of capacity 16.
    DebugString shortText("fifteen chars!!");
    EXPECT_EQ(shortText.capacity(), 15u);
    DebugString longText("sixteen chars!!!");
    EXPECT_EQ(longText.size(), 16u);
    EXPECT_EQ(longText.capacity(), 16u);
    DebugString copy(longText);
    EXPECT_STREQ(copy.c_str(), "sixteen chars!!!");
    copy = shortText;
    EXPECT_STREQ(copy.c_str(), "fifteen chars!!");
    EXPECT_EQ(copy.capacity(), 16u);  // a heap block is kept for reuse
    // Unlike assignment, clear() gives up the heap block, so the capacity falls from 16 back to
    // 15.
    copy.clear();
    EXPECT_EQ(copy.capacity(), 15u);
    // A null pointer is accepted and gives the empty text.
    EXPECT_STREQ(DebugString(nullptr).c_str(), "");
}

TEST(DebugString, Description) {
    Meta_RegisterAllTypes();
    MetaClassDescription* desc = GetTypeDescription<DebugString>();
    EXPECT_EQ(desc->GetCleanTypeName(), "DebugString");
    EXPECT_EQ(desc->GetFlags(), kMetaClass_Registered);
    // With no members described, a walk over the members would not reach the text.
    EXPECT_EQ(desc->mpFirstMember, nullptr);

    auto* made = static_cast<DebugString*>(desc->CreateObject());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->empty());
    // From a String: its text.
    const String source("a text that needs the heap");
    // Holds pointers only, so the source must live until the operation has run.
    MetaConvertValueData data{&source, GetTypeDescription<String>()};
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_ConvertValue, made, desc, nullptr, &data), eMetaOp_Succeed);
    EXPECT_STREQ(made->c_str(), "a text that needs the heap");
    { // Any other source goes to the default conversion, which knows none.
        int32_t number = 4;
        MetaConvertValueData other{&number, GetTypeDescription<int>()};
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_ConvertValue, made, desc, nullptr, &other), eMetaOp_Fail);
        // The refused conversion keeps the text from the one before.
        EXPECT_STREQ(made->c_str(), "a text that needs the heap");
    }
    MetaStateCrcData crc;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_StateCrc, made, desc, nullptr, &crc), eMetaOp_Succeed);
    // The checksum starts from 0 and covers the characters without the terminating zero.
    EXPECT_EQ(crc.mCrc, CRC32(0, "a text that needs the heap", std::strlen("a text that needs the heap")));
    DebugString copy;
    // CopyConstructObject builds a new object in the given memory, so the living one is destroyed
    // first. The copy built there is then destroyed normally at the end of the scope.
    desc->DestroyObject(&copy);
    desc->CopyConstructObject(&copy, made);
    EXPECT_STREQ(copy.c_str(), made->c_str());
    desc->DeleteObject(made);
}

TEST(DebugString, StreamsHoldAnEmptyTextInItsPlace) {
    using namespace metatest;
    Meta_RegisterAllTypes();
    MetaClassDescription* desc = GetTypeDescription<DebugString>();
    // A text that is easy to recognise: it must neither reach the stream nor be replaced by
    // reading.
    DebugString text("never stored");
    Ptr<MetaStreamStorage> target(new MemoryStorage());
    {
        MetaStream stream;
        ASSERT_TRUE(stream.OpenOnStorage(target, eMetaStream_Write, MetaStreamOpenParams{}));
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_Serialize, &text, desc, nullptr, &stream), eMetaOp_Succeed);
        stream.Close();
    }
    const Bytes image = ReadAll(*target);
    ASSERT_GE(image.size(), 4u);
    // An empty String is just its length, four zero bytes at the end of the image.
    EXPECT_EQ(Bytes(image.end() - 4, image.end()), ByteWriter().U32(0).Get());  // an empty String

    // A stored text is read and dropped: the value keeps what it held.
    const Bytes main = ByteWriter().Str("xy").Get();
    // Builds the stream by hand: the mark, the size of the main section, two empty sections, a
    // version count of 0, then the main section itself.
    const Bytes stored = ByteWriter().Text("6VSM").U32(static_cast<uint32_t>(main.size())).U32(0).U32(0).I32(0).Append(main).Get();
    MetaStream stream;
    ASSERT_TRUE(stream.OpenOnStorage(MakeStorage(stored), eMetaStream_Read, MetaStreamOpenParams{}));
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_Serialize, &text, desc, nullptr, &stream), eMetaOp_Succeed);
    EXPECT_STREQ(text.c_str(), "never stored");
    // The stored text has to be consumed although it is dropped, or the next value in a stream
    // would be read from the wrong place.
    EXPECT_EQ(stream.GetBytesLeft(), 0u);
}
