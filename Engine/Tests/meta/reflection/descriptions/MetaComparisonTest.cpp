/*
 * Values are compared and calculated through their type descriptions, and the tests check the
 * order of signed, unsigned and floating types, wrapping in the type's width and the treatment of
 * NaN. Two templates do the work: they pack the right operand into the operation's data, run it on
 * the left one and hand back what it wrote. Compare, Add and Subtract on the description are
 * tested beside them. The last test gives them types without these operations and counts the
 * console messages, which are limited to one per type and operation for the life of the process.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/text/String.h"
#include "core/math/vectors/Vector3.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaComparison.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/registration/MetaRegistration.h"
#include "support/engine/ConsoleCapture.h"

namespace {

class MetaComparison : public ::testing::Test {
protected:
    void SetUp() override { Meta_RegisterAllTypes(); }
};

struct Flags3 {
    bool mEqual;
    bool mGreater;
    bool mLess;
};

// The flags describe a as seen against b: mbGreater means that a is the greater one. The operation
// must answer success whatever the order is.
template <class T>
Flags3 Compared(T a, T b) {
    MetaComparisonData data;
    data.mpOther = &b;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_Comparison, &a, GetTypeDescription<T>(), nullptr, &data),
              eMetaOp_Succeed);
    return {data.mbEqual, data.mbGreater, data.mbLess};
}

// start is what the result holds before the call, so a mode that writes nothing can be told from
// one that writes zero.
template <class T>
T Calculated(T a, T b, int32_t mode, T start = T()) {
    MetaArithmeticData data;
    T result = start;
    data.mMode = mode;
    data.mpOther = &b;
    data.mpResult = &result;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_Arithmetic, &a, GetTypeDescription<T>(), nullptr, &data),
              eMetaOp_Succeed);
    return result;
}

bool Same(const Flags3& f, bool equal, bool greater, bool less) {
    return f.mEqual == equal && f.mGreater == greater && f.mLess == less;
}

}  // namespace

TEST_F(MetaComparison, SignedUnsignedAndFloatOrder) {
    // The signedness decides here: read as a signed value, 4294967295 would be -1 and come out
    // less than 1.
    EXPECT_TRUE(Same(Compared<uint32_t>(4294967295u, 1), false, true, false));
    EXPECT_TRUE(Same(Compared<int32_t>(-1, 1), false, false, true));
    EXPECT_TRUE(Same(Compared<int8_t>(-1, 1), false, false, true));
    EXPECT_TRUE(Same(Compared<uint8_t>(255, 1), false, true, false));
    EXPECT_TRUE(Same(Compared<int16_t>(7, 7), true, false, false));
    EXPECT_TRUE(Same(Compared<double>(1.0, 2.0), false, false, true));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(Same(Compared(0.0f, nan), true, false, false));  // not ordered apart counts as equal

    float zero = 0.0f;
    // LessOrEqual accepts the equal flag, so zero against NaN is true, although the plain C++ <=
    // would be false.
    EXPECT_TRUE(GetTypeDescription<float>()->Compare(&zero, &nan, MetaClassDescription::eCompare_LessOrEqual));
    int32_t three = 3;
    int32_t four = 4;
    MetaClassDescription* int32Desc = GetTypeDescription<int>();
    EXPECT_TRUE(int32Desc->Compare(&three, &four, MetaClassDescription::eCompare_Less));
    EXPECT_FALSE(int32Desc->Compare(&three, &four, MetaClassDescription::eCompare_GreaterOrEqual));
    EXPECT_TRUE(int32Desc->Compare(&four, &four, MetaClassDescription::eCompare_GreaterOrEqual));
    EXPECT_FALSE(int32Desc->Compare(&four, &four, 7));  // an unknown kind
    // int64 and uint64 have neither operation.
    EXPECT_EQ(GetTypeDescription<int64_t>()->FindOperation(eMetaOperation_Comparison), nullptr);
    EXPECT_EQ(GetTypeDescription<uint64_t>()->FindOperation(eMetaOperation_Arithmetic), nullptr);
}

TEST_F(MetaComparison, ArithmeticWrapsInTheTypeWidth) {
    // 32767 + 1 is 32768, which does not fit 16 signed bits and wraps to -32768. Below, 2 - 3 in
    // uint8 gives 255, and 16 * 16 = 256 gives 0.
    EXPECT_EQ(Calculated<int16_t>(32767, 1, eArithmetic_Add), -32768);
    EXPECT_EQ(Calculated<int8_t>(127, 1, eArithmetic_Add), -128);
    EXPECT_EQ(Calculated<uint8_t>(2, 3, eArithmetic_Subtract), 255);
    EXPECT_EQ(Calculated<uint8_t>(16, 16, eArithmetic_Multiply), 0);
    // The lowest int32 times -1 would be 2147483648, which wraps back to the lowest value. It is
    // written as a subtraction because the literal 2147483648 does not fit an int.
    EXPECT_EQ(Calculated<int32_t>(-2147483647 - 1, -1, eArithmetic_Multiply), -2147483647 - 1);
    EXPECT_EQ(Calculated<uint32_t>(5, 9, eArithmetic_Max), 9u);
    EXPECT_EQ(Calculated<int32_t>(-5, 9, eArithmetic_Min), -5);
    EXPECT_EQ(Calculated(1.5, 2.25, eArithmetic_Multiply), 3.375);
    // A mode outside 0 to 4 writes nothing and still answers 1.
    EXPECT_EQ(Calculated<int32_t>(1, 2, 5, 77), 77);
    // A NaN makes the maximum the right operand and the minimum the left one.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(Calculated(2.0f, nan, eArithmetic_Max)));
    EXPECT_EQ(Calculated(2.0f, nan, eArithmetic_Min), 2.0f);
    EXPECT_EQ(Calculated(nan, 2.0f, eArithmetic_Max), 2.0f);
    EXPECT_TRUE(std::isnan(Calculated(nan, 2.0f, eArithmetic_Min)));
    // The result may be the object itself.
    int32_t value = 40;
    int32_t two = 2;
    // Object and result share an address: 40 + 2 is stored over the 40, and the subtraction then
    // brings it back.
    EXPECT_TRUE(GetTypeDescription<int>()->Add(&value, &two, &value));
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(GetTypeDescription<int>()->Subtract(&value, &two, &value));
    EXPECT_EQ(value, 40);
}

TEST_F(MetaComparison, MissingOperationsAreReportedOncePerType) {
    // A description of its own (the set of reported types lasts as long as the process).
    static int sRun = 0;
    // The counter gives each run a new type name. With a fixed name, a repeat in the same process
    // would find the type already reported and see no message.
    const String name = String::Format("struct ComparisonProbe<%d>", ++sRun);
    MetaClassDescription desc;
    // The description is set up but not registered, so this local object is not put on the shared
    // list.
    desc.Setup(name.c_str());
    const String comparison =
        String::Format("Need to implement MetaOperation_Comparison for \"ComparisonProbe<%d>\"", sRun);
    const String arithmetic =
        String::Format("Need to implement MetaOperation_Arithmetic for \"ComparisonProbe<%d>\"", sRun);

    ConsoleCapture console;
    Vector3 a(1, 2, 3);
    Vector3 b(1, 2, 3);
    EXPECT_FALSE(desc.Compare(&a, &b, MetaClassDescription::eCompare_Equal));  // the flags stay false
    EXPECT_FALSE(desc.Compare(&a, &b, MetaClassDescription::eCompare_LessOrEqual));
    // Two failed comparisons, one message: the second finds the type already reported.
    EXPECT_EQ(console.CountContaining(comparison.c_str()), 1);
    Vector3 result(7, 7, 7);
    EXPECT_FALSE(desc.Add(&a, &b, &result));
    EXPECT_FALSE(desc.Subtract(&a, &b, &result));
    // A missing operation leaves the result object alone. Add and Subtract also share one message,
    // since both need the same arithmetic operation.
    EXPECT_EQ(result, Vector3(7, 7, 7));
    EXPECT_EQ(console.CountContaining(arithmetic.c_str()), 1);
    // The real types report with their clean names, at level 0 without a channel.
    Vector3 c;
    GetTypeDescription<Vector3>()->Compare(&c, &c, MetaClassDescription::eCompare_Equal);
    // At most one, not exactly one: an earlier comparison in this process may already have used up
    // Vector3's message.
    EXPECT_LE(console.CountContaining("Need to implement MetaOperation_Comparison for \"Vector3\""), 1);
    for (const ConsoleCapture::Line& line : console.GetLines()) {
        EXPECT_EQ(line.mLevel, 0);
        EXPECT_FALSE(line.mbHasChannel);
    }
}
