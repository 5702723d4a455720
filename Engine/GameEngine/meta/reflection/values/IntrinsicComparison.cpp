/*
 * Supplies ordering and arithmetic for the built-in numeric types as templates over the value
 * type. Each handler reads its left operand from the object and its right operand from the user
 * data, and leaves its result where the user data says. The two registration functions instantiate
 * the handlers and attach them to the descriptions of the types.
 */
#include "meta/reflection/values/IntrinsicComparison.h"

#include <cstdint>
#include <type_traits>

#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"

namespace {

// Equality is derived as neither less nor greater. For floats, 0.0 and -0.0 are thus equal, and a
// NaN on either side also sets mbEqual, since both comparisons are false.
template <class T>
int CompareValues(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* data = static_cast<MetaComparisonData*>(pUserData);
    const T a = *static_cast<const T*>(pObj);
    const T b = *static_cast<const T*>(data->mpOther);
    data->mbLess = a < b;
    data->mbGreater = a > b;
    data->mbEqual = !data->mbLess && !data->mbGreater;
    return eMetaOp_Succeed;
}

// Integer results wrap in the type's width: computed in the unsigned type of that width.
template <class T>
T Wrapped(T a, T b, int32_t mode) {
    using Unsigned = std::make_unsigned_t<T>;
    using Wide = std::conditional_t<(sizeof(T) < sizeof(unsigned int)), unsigned int, Unsigned>;
    // Going through Unsigned first drops the sign extension, and Wide keeps small types from being
    // promoted to signed int. For uint16, 65535 * 65535 would overflow an int; as unsigned int it
    // is 4294836225, whose low 16 bits are 1.
    const Wide ua = static_cast<Wide>(static_cast<Unsigned>(a));
    const Wide ub = static_cast<Wide>(static_cast<Unsigned>(b));
    Wide result = 0;
    if (mode == eArithmetic_Add)
        result = ua + ub;
    else if (mode == eArithmetic_Subtract)
        result = ua - ub;
    else
        result = ua * ub;
    // Cutting back to the width does the wrapping: int8 100 + 100 is 200, which comes out as -56.
    return static_cast<T>(static_cast<Unsigned>(result));
}

template <class T>
int Calculate(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* data = static_cast<MetaArithmeticData*>(pUserData);
    // Both operands are copied before the result is written, so mpResult may point at either of
    // them.
    const T a = *static_cast<const T*>(pObj);
    const T b = *static_cast<const T*>(data->mpOther);
    T result;
    switch (data->mMode) {
        case eArithmetic_Add:
        case eArithmetic_Subtract:
        case eArithmetic_Multiply:
            if constexpr (std::is_floating_point_v<T>)
                result = data->mMode == eArithmetic_Add ? a + b : data->mMode == eArithmetic_Subtract ? a - b : a * b;
            else
                result = Wrapped(a, b, data->mMode);
            break;
        // With a NaN on either side the comparison is false and the right operand is taken, the
        // opposite of the minimum below.
        case eArithmetic_Max:
            result = a > b ? a : b;
            break;
        case eArithmetic_Min:
            // Written so that a NaN on either side gives the left operand.
            result = b < a ? b : a;
            break;
        // An unknown mode still answers success but leaves mpResult untouched.
        default:
            return eMetaOp_Succeed;
    }
    *static_cast<T*>(data->mpResult) = result;
    return eMetaOp_Succeed;
}

// The static entry exists once per pair of type and operation, so one type's comparison and
// arithmetic do not share a record.
template <class T, int32_t kId>
void InstallComparison(MetaOperation op) {
    static MetaOperationEntry sEntry;
    MetaAddOperation(GetTypeDescription<T>(), sEntry, kId, op);
}

}  // namespace

void Meta_RegisterIntrinsicComparison() {
    constexpr int32_t kId = eMetaOperation_Comparison;
    InstallComparison<signed char, kId>(&CompareValues<int8_t>);
    InstallComparison<unsigned char, kId>(&CompareValues<uint8_t>);
    InstallComparison<short, kId>(&CompareValues<int16_t>);
    InstallComparison<unsigned short, kId>(&CompareValues<uint16_t>);
    InstallComparison<int, kId>(&CompareValues<int32_t>);
    InstallComparison<unsigned int, kId>(&CompareValues<uint32_t>);
    InstallComparison<float, kId>(&CompareValues<float>);
    InstallComparison<double, kId>(&CompareValues<double>);
}

void Meta_RegisterIntrinsicArithmetic() {
    constexpr int32_t kId = eMetaOperation_Arithmetic;
    InstallComparison<signed char, kId>(&Calculate<int8_t>);
    InstallComparison<unsigned char, kId>(&Calculate<uint8_t>);
    InstallComparison<short, kId>(&Calculate<int16_t>);
    InstallComparison<unsigned short, kId>(&Calculate<uint16_t>);
    InstallComparison<int, kId>(&Calculate<int32_t>);
    InstallComparison<unsigned int, kId>(&Calculate<uint32_t>);
    InstallComparison<float, kId>(&Calculate<float>);
    InstallComparison<double, kId>(&Calculate<double>);
}
