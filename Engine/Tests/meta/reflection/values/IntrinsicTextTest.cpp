/*
 * Fixes how the built-in types, String, DebugString and Symbol are written as text, and how texts
 * are read back. ToText and Parsed insist on success, while FromText returns the bare result so
 * that refusals can be tested too. Integers of up to 32 bits are read leniently and limited to the
 * 32-bit range, whereas the 64-bit readers refuse stray characters and wrap on overflow. The last
 * test calls the comma-list functions directly, without the fixture or its registration.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/DebugString.h"
#include "meta/reflection/values/IntrinsicText.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/registration/MetaRegistration.h"

namespace intrinsic_text_test {

namespace {

class IntrinsicText : public ::testing::Test {
protected:
    void SetUp() override { Meta_RegisterAllTypes(); }
};

// T picks the description, so small integers need it spelled out: a plain 65 would be treated as
// int and not as int8_t.
template <class T>
String ToText(T value) {
    String text("unchanged");
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_ToString, &value, GetTypeDescription<T>(), nullptr, &text),
              eMetaOp_Succeed);
    return text;
}

// Sets `value` from `text` and answers the operation's result.
template <class T>
int FromText(T& value, const char* text) {
    String source(text);
    return Meta_RunOperation(eMetaOperation_FromString, &value, GetTypeDescription<T>(), nullptr, &source);
}

// Give a `start` that differs from the expected value to prove that the operation wrote something,
// as "abc" with a start of 5 does by giving 0.
template <class T>
T Parsed(const char* text, T start = T()) {
    T value = start;
    EXPECT_EQ(FromText(value, text), eMetaOp_Succeed) << text;
    return value;
}

}  // namespace

TEST_F(IntrinsicText, ToText) {
    EXPECT_EQ(ToText(true), "True");
    EXPECT_EQ(ToText(false), "False");
    EXPECT_EQ(ToText<int8_t>(65), "A");  // one character, not a number
    // The character with code 0 ends the text, so nothing is left to show.
    EXPECT_EQ(ToText<int8_t>(0), "");
    EXPECT_EQ(ToText<uint8_t>(200), "200");
    EXPECT_EQ(ToText<int16_t>(-300), "-300");
    EXPECT_EQ(ToText<uint16_t>(65535), "65535");
    // Written as a subtraction because 2147483648 does not fit an int literal.
    EXPECT_EQ(ToText<int32_t>(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(ToText<uint32_t>(4294967295u), "4294967295");
    EXPECT_EQ(ToText<int64_t>(-9000000000), "-9000000000");
    EXPECT_EQ(ToText<uint64_t>(18446744073709551615ull), "18446744073709551615");
    EXPECT_EQ(ToText(1.5f), "1.500000");
    EXPECT_EQ(ToText(-0.25), "-0.250000");
    // That is 301 digits, the point and six decimals.
    EXPECT_EQ(ToText(1e300).size(), 308u);  // six decimals, no exponent, however long
    EXPECT_EQ(ToText(String("as is")), "as is");
    EXPECT_EQ(ToText(DebugString("debug text")), "debug text");
}

TEST_F(IntrinsicText, BoolFromText) {
    for (const char* yes : {"true", "1", "True", "TRUE", "t", "T"})
        EXPECT_TRUE(Parsed<bool>(yes)) << yes;
    // Other texts are not errors: they succeed and give false. Starting from true shows that false
    // is really written.
    for (const char* no : {"yes", "false", "0", "", " true", "tRUE", "true "})
        EXPECT_FALSE(Parsed<bool>(no, true)) << no;
}

TEST_F(IntrinsicText, SignedFromTextAsStrtolOnA32BitLong) {
    EXPECT_EQ(Parsed<int32_t>("12abc"), 12);
    EXPECT_EQ(Parsed<int32_t>("abc", 5), 0);
    EXPECT_EQ(Parsed<int32_t>(" -7"), -7);
    EXPECT_EQ(Parsed<int32_t>("\t+8"), 8);
    // Out-of-range numbers stop at the 32-bit limits, even where the platform's long is wider.
    EXPECT_EQ(Parsed<int32_t>("99999999999"), 2147483647);
    EXPECT_EQ(Parsed<int32_t>("-99999999999"), -2147483647 - 1);
    EXPECT_EQ(Parsed<int32_t>("0x1F"), 0);  // base 10 only
    // Reading takes a number although writing gives a character, so int8_t text does not round
    // trip.
    EXPECT_EQ(Parsed<int8_t>("65"), 65);
    // The number is parsed at 32 bits and then cut down: 200 - 256 = -56, and below 70000 - 65536
    // = 4464.
    EXPECT_EQ(Parsed<int8_t>("200"), -56);  // truncated to the width
    EXPECT_EQ(Parsed<int16_t>("70000"), 4464);
}

TEST_F(IntrinsicText, UnsignedFromTextAsStrtoulOnA32BitLong) {
    EXPECT_EQ(Parsed<uint8_t>("300"), 44);
    // A minus sign is accepted and negates modulo 2^32, so -1 becomes the largest value.
    EXPECT_EQ(Parsed<uint32_t>("-1"), 4294967295u);
    EXPECT_EQ(Parsed<uint32_t>("4294967296"), 4294967295u);
    // Too large even before the sign is applied, so it gives the maximum and is not negated.
    EXPECT_EQ(Parsed<uint32_t>("-4294967296"), 4294967295u);
    // The leading blank is skipped and the x ends the number; 65537 - 65536 = 1.
    EXPECT_EQ(Parsed<uint16_t>(" 65537x"), 1);
    EXPECT_EQ(Parsed<uint32_t>("-2"), 4294967294u);
}

TEST_F(IntrinsicText, SixtyFourBitParsersAreStrict) {
    EXPECT_EQ(Parsed<int64_t>("-0012"), -12);
    // A text without digits is accepted and gives 0; the start of 9 shows that it was written.
    EXPECT_EQ(Parsed<int64_t>("", 9), 0);
    EXPECT_EQ(Parsed<int64_t>("-", 9), 0);
    EXPECT_EQ(Parsed<uint64_t>("18446744073709551616"), 0u);  // 2^64 wraps
    EXPECT_EQ(Parsed<uint64_t>("18446744073709551615"), 18446744073709551615ull);
    { // Any character but digits (and int64's leading minus) refuses the text.
        for (const char* bad : {"+5", "12 ", " 12", "1e3", "--1"}) {
            int64_t value = 4;
            EXPECT_EQ(FromText(value, bad), eMetaOp_Fail) << bad;
            EXPECT_EQ(value, 4) << bad;
        }
        uint64_t value = 4;
        // The unsigned reader has no minus sign at all, unlike the 32-bit one, which turns "-1"
        // into its maximum.
        EXPECT_EQ(FromText(value, "-1"), eMetaOp_Fail);
        EXPECT_EQ(value, 4u);
    }
}

TEST_F(IntrinsicText, FloatsStringsAndDebugStrings) {
    EXPECT_EQ(Parsed<float>("1.25e2xyz"), 125.0f);
    // Without a leading number the result is 0 and not the old value.
    EXPECT_EQ(Parsed<float>("none", 3.0f), 0.0f);
    EXPECT_EQ(Parsed<double>("-0.5"), -0.5);
    EXPECT_EQ(Parsed<String>("copied"), "copied");
    DebugString debug;
    EXPECT_EQ(FromText(debug, "a text longer than fifteen characters"), eMetaOp_Succeed);
    EXPECT_STREQ(debug.c_str(), "a text longer than fifteen characters");
}

TEST_F(IntrinsicText, InstalledOnceEach) {
    int entries = 0;
    // Registration may have run many times in this process by now; adding the operation again on
    // each run would make the count exceed one.
    for (MetaOperationEntry* entry = GetTypeDescription<String>()->mpFirstOperation; entry != nullptr;
         entry = entry->mpNext)
        entries += entry->mId == eMetaOperation_ToString ? 1 : 0;
    EXPECT_EQ(entries, 1);
    // Types without a text form answer 0 and leave the text alone.
    String text("kept");
    // The default is called with neither object nor description, so it has to refuse without
    // reading them.
    EXPECT_EQ(Meta_GetDefaultOperation(eMetaOperation_ToString)(nullptr, nullptr, nullptr, &text), eMetaOp_Fail);
    EXPECT_EQ(text, "kept");
}

TEST_F(IntrinsicText, TypedToString) {
    String text("old");
    // The type is spelled out because uint64_t and the literal's type can differ between
    // platforms. The old text is replaced, not added to.
    Meta_ToString<uint64_t>(12345678901234ull, text);
    EXPECT_EQ(text, "12345678901234");
    Meta_ToString(Symbol("x"), text);  // a Symbol's text is empty
    EXPECT_EQ(text, "");
}

TEST(MetaTextParsers, CommaLists) {
    struct Case {
        const char* mpText;
        float mExpected[4];
    };
    const Case cases[] = {
        {"0.25", {0.25f, 0.25f, 0.25f, 0.25f}},  // no comma: every value reads the same number
        {"1,2", {1.0f, 2.0f, 2.0f, 2.0f}},
        {"1,2,", {1.0f, 2.0f, 0.0f, 0.0f}},  // a trailing comma empties the rest
        {"1,2,3,4,5", {1.0f, 2.0f, 3.0f, 4.0f}},
        {"", {0.0f, 0.0f, 0.0f, 0.0f}},
        {"x,-1.5", {0.0f, -1.5f, -1.5f, -1.5f}},
    };
    for (const Case& c : cases) {
        // No case expects 9, so a value left unwritten shows up.
        float values[4] = {9, 9, 9, 9};
        // The count limits how much is written; the fifth number of "1,2,3,4,5" is ignored.
        MetaText_ReadFloats(String(c.mpText), values, 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(values[i], c.mExpected[i]) << c.mpText << " value " << i;
    }
    // No comma follows the last value; when read back, a trailing one would set further values to
    // 0 instead of repeating the last.
    const float values[] = {1.0f, 0.5f, 0.0f};
    EXPECT_EQ(MetaText_FormatFloats(values, 3), "1.000000,0.500000,0.000000");
}

}  // namespace intrinsic_text_test
