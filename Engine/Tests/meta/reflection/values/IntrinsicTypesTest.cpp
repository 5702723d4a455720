/*
 * Checks the built-in value types through their meta descriptions: the constant data in a
 * description, object creation, state CRCs, equality and conversion. The fixture registers the
 * types before each test, since the tests look descriptions up and run operations on them. Small
 * helpers turn a typed call into an operation on an untyped pointer plus its description. Expected
 * results are literals or CRC32 over literal bytes, so a change in byte layout or in the set of
 * conversions shows up as a failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/digest/CRC.h"
#include "core/math/colour/ColorHDR.h"
#include "core/base/Flags.h"
#include "core/text/String.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/registration/MetaRegistration.h"

namespace intrinsic_types_test {

namespace {

class IntrinsicTypes : public ::testing::Test {
protected:
    // gtest calls this before each test, so within one process the registration runs repeatedly
    // and has to bear that.
    void SetUp() override { Meta_RegisterAllTypes(); }
};

// The operation continues from the CRC already in data, so start seeds it and the same field
// carries the result back. A failed operation is reported but the CRC is still returned.
uint32_t StateCrcOf(void* value, MetaClassDescription* desc, uint32_t start = 0) {
    MetaStateCrcData data;
    data.mCrc = start;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_StateCrc, value, desc, nullptr, &data), eMetaOp_Succeed);
    return data.mCrc;
}

// The operands are taken by value so that literals and temporaries have an address to pass. Both
// share T, so one description serves for the two.
template <class T>
bool Equal(T a, T b) {
    return Meta_AreEqual(&a, &b, GetTypeDescription<T>());
}

// Runs operation 6 into `to` from `from`; answers the operation's result.
template <class To, class From>
int Convert(To& to, const From& from) {
    // The source travels in the user data with its own description, while the target is the object
    // the operation runs on. The source is borrowed for the length of the call.
    MetaConvertValueData data;
    data.mpFromObj = &from;
    data.mpFromObjDesc = GetTypeDescription<From>();
    return Meta_RunOperation(eMetaOperation_ConvertValue, &to, GetTypeDescription<To>(), nullptr, &data);
}

}  // namespace

TEST_F(IntrinsicTypes, DescriptionsCarryTheirFixedNamesSizesAndFlags) {
    struct Row {
        MetaClassDescription* mpDesc;
        const char* mpName;
        uint32_t mSize;
        uint32_t mFlags;
    };
    // The sizes are literals, so the test holds where long has 8 bytes. String takes sizeof
    // because its size depends on the library.
    const Row rows[] = {
        {GetTypeDescription<signed char>(), "int8", 1, 0x2},
        {GetTypeDescription<unsigned char>(), "uint8", 1, 0x2},
        {GetTypeDescription<short>(), "int16", 2, 0x2},
        {GetTypeDescription<unsigned short>(), "uint16", 2, 0x2},
        {GetTypeDescription<int>(), "int32", 4, 0x6},
        {GetTypeDescription<unsigned int>(), "uint32", 4, 0x2},
        {GetTypeDescription<long>(), "int64", 8, 0x2},
        {GetTypeDescription<unsigned long>(), "uint64", 8, 0x2},
        {GetTypeDescription<float>(), "float", 4, 0x6},
        {GetTypeDescription<double>(), "double", 8, 0x2},
        {GetTypeDescription<bool>(), "bool", 1, 0x6},
        {GetTypeDescription<String>(), "class String", sizeof(String), 0x4},
    };
    for (const Row& row : rows) {
        EXPECT_STREQ(row.mpDesc->mpTypeInfoName, row.mpName);
        EXPECT_EQ(row.mpDesc->mClassSize, row.mSize) << row.mpName;
        // The table lists flags without the registration bit, which SetUp has caused to be set by
        // now.
        EXPECT_EQ(row.mpDesc->GetFlags(), row.mFlags | kMetaClass_Registered) << row.mpName;
        EXPECT_EQ(row.mpDesc->mpFirstMember, nullptr) << row.mpName;
        EXPECT_EQ(row.mpDesc->mpExt, nullptr) << row.mpName;
        // The lookup by name CRC must give back the same description object, not an equal one.
        EXPECT_EQ(MetaClassDescription::FindByTypeNameCrc(row.mpDesc->mHash.GetCRC()), row.mpDesc) << row.mpName;
    }
    EXPECT_EQ(GetTypeDescription<String>()->GetCleanTypeName(), "String");
}

TEST_F(IntrinsicTypes, LifecycleMakesZeroValues) {
    MetaClassDescription* desc = GetTypeDescription<double>();
    auto* made = static_cast<double*>(desc->CreateObject());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(*made, 0.0);
    *made = 2.5;
    // Starts at -1.0, a value neither step below produces, so a call that writes nothing is
    // noticed.
    double copy = -1.0;
    desc->CopyConstructObject(&copy, made);
    EXPECT_EQ(copy, 2.5);
    // Constructing over a live double is fine because it has no destructor to run; the value must
    // go from 2.5 back to zero.
    desc->ConstructObject(&copy);
    EXPECT_EQ(copy, 0.0);
    desc->DeleteObject(made);

    auto* text = static_cast<String*>(GetTypeDescription<String>()->CreateObject());
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->empty());
    GetTypeDescription<String>()->DeleteObject(text);
}

TEST_F(IntrinsicTypes, StateCrcContinuesOverTheValueBytes) {
    // The CRC-32 of 00 00 00 00 and of FF FF FF FF, from 0.
    int32_t zero = 0;
    EXPECT_EQ(StateCrcOf(&zero, GetTypeDescription<int>()), 0x2144DF1Cu);
    uint32_t ones = 0xFFFFFFFFu;
    EXPECT_EQ(StateCrcOf(&ones, GetTypeDescription<unsigned int>()), 0xFFFFFFFFu);
    // Continuing equals one CRC over the joined bytes.
    const unsigned char joined[] = {0, 0, 0, 0, 0x2A, 0, 0, 0, 0, 0, 0, 0};
    uint64_t value = 42;
    // The seed 0x2144DF1C is the CRC of four zero bytes, and 42 is stored as 2A followed by seven
    // zeros. Together they make the twelve joined bytes.
    EXPECT_EQ(StateCrcOf(&value, GetTypeDescription<unsigned long>(), 0x2144DF1Cu), CRC32(0, joined, sizeof(joined)));
    // Each width folds exactly its own bytes.
    int16_t shortValue = 0x0102;
    // 0x0102 lies in memory as 02 01, so the expected bytes assume a little-endian machine.
    EXPECT_EQ(StateCrcOf(&shortValue, GetTypeDescription<short>()), CRC32(0, "\x02\x01", 2));
    bool flag = true;
    EXPECT_EQ(StateCrcOf(&flag, GetTypeDescription<bool>()), CRC32(0, "\x01", 1));
    // A String folds its text bytes, no terminator.
    String text("abc");
    EXPECT_EQ(StateCrcOf(&text, GetTypeDescription<String>()), CRC32(0, "abc", 3));
    // int64 has no operation of its own and adds nothing.
    int64_t big = 123456789;
    EXPECT_EQ(GetTypeDescription<long>()->FindOperation(eMetaOperation_StateCrc), nullptr);
    // With no operation registered the run still succeeds and leaves the seed 77 as it was.
    EXPECT_EQ(StateCrcOf(&big, GetTypeDescription<long>(), 77), 77u);
}

TEST_F(IntrinsicTypes, EqualityComparesBitPatterns) {
    // The two zeros differ in the sign bit, 00000000 against 80000000, although == calls them
    // equal.
    EXPECT_FALSE(Equal(0.0f, -0.0f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Both copies hold the same NaN bits, so they match here, while == would say they differ.
    EXPECT_TRUE(Equal(nan, nan));
    EXPECT_FALSE(Equal(0.0, -0.0));
    EXPECT_TRUE(Equal(1.5, 1.5));
    EXPECT_TRUE(Equal<int32_t>(-7, -7));
    EXPECT_FALSE(Equal<int16_t>(1, 2));
    EXPECT_TRUE(Equal<uint64_t>(5, 5));  // by the default: 8 bytes
    EXPECT_FALSE(Equal<int64_t>(5, 6));
    EXPECT_TRUE(Equal(String("Text"), String("Text")));
    EXPECT_FALSE(Equal(String("Text"), String("text")));
    EXPECT_FALSE(Equal(String("ab"), String("abc")));
}

TEST_F(IntrinsicTypes, ConversionsOfTheIntrinsicTypes) {
    int32_t word = 5;
    EXPECT_EQ(Convert(word, true), eMetaOp_Succeed);
    EXPECT_EQ(word, 1);
    // The steps build on one another: word goes from 5 to 1 to 0x30, and the failing conversion
    // below checks that 0x30 is still there.
    EXPECT_EQ(Convert(word, Flags(0x30)), eMetaOp_Succeed);
    EXPECT_EQ(word, 0x30);
    uint32_t unsignedWord = 9;
    EXPECT_EQ(Convert(unsignedWord, false), eMetaOp_Succeed);
    EXPECT_EQ(unsignedWord, 0u);
    float number = 3.0f;
    EXPECT_EQ(Convert(number, true), eMetaOp_Succeed);
    EXPECT_EQ(number, 1.0f);
    // The colour's fourth component, 4.5, becomes the number; the first three are ignored.
    EXPECT_EQ(Convert(number, ColorHDR(0.1f, 0.2f, 0.3f, 4.5f)), eMetaOp_Succeed);
    EXPECT_EQ(number, 4.5f);

    { // int32 takes no other source, not even an int32: its own operation answers 0.
        EXPECT_EQ(Convert(word, int32_t(8)), eMetaOp_Fail);
        EXPECT_EQ(word, 0x30);
        EXPECT_EQ(Convert(number, int32_t(8)), eMetaOp_Fail);
        EXPECT_EQ(number, 4.5f);
    }
    { // Conversions into int8 and the other listed types answer 0 and change nothing.
        int8_t small = 3;
        EXPECT_EQ(Convert(small, true), eMetaOp_Fail);
        EXPECT_EQ(small, 3);
        String text("keep");
        EXPECT_EQ(Convert(text, int32_t(1)), eMetaOp_Fail);
        EXPECT_EQ(text, "keep");
    }
    // bool has no operation of its own: the default takes an int32.
    bool flag = false;
    // A nonzero source gives true, negative ones included; flag starts false so the change is
    // visible.
    EXPECT_EQ(Convert(flag, int32_t(-3)), eMetaOp_Succeed);
    EXPECT_TRUE(flag);
}

}  // namespace intrinsic_types_test
