/*
 * Builds the description of the tangent mode wrapper from two parallel tables, one of names and
 * one of numbers, which are handed over together with a single count.
 */
#include "animation/values/interface/EnumeTangentModes.h"

#include <cstddef>
#include <iterator>

#include "meta/reflection/values/IntrinsicTypes.h"

namespace {

constexpr const char* kTangentModeNames[] = {"eTangentUnknown", "eTangentStepped", "eTangentKnot", "eTangentSmooth",
                                             "eTangentFlat"};
// Entries pair up by position, index 2 being eTangentKnot in both tables. The count comes from
// this one, so a new mode needs an entry in each.
constexpr int32_t kTangentModeNumbers[] = {eTangentUnknown, eTangentStepped, eTangentKnot, eTangentSmooth,
                                           eTangentFlat};

}  // namespace

MetaClassDescription* MetaTypeDescriptor<EnumeTangentModes>::Get() {
    using T = EnumeTangentModes;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaEnumWrapperRecords sRecords;
        static MetaValueName sValues[std::size(kTangentModeNumbers)];
        MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<T>::kTable, offsetof(T, mVal),
                                MetaBaseClassOffset<T, EnumBase>(), sValues, kTangentModeNames, kTangentModeNumbers,
                                int32_t(std::size(kTangentModeNumbers)));
    });
}
