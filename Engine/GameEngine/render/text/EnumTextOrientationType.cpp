/*
 * Registers the text orientation enum with the reflection system by giving the description builder
 * its value's offset, its EnumBase part and two parallel tables of names and numbers.
 */
#include "render/text/EnumTextOrientationType.h"

#include <cstddef>
#include <iterator>

#include "meta/reflection/values/IntrinsicTypes.h"

namespace {

// Paired by index with the numbers below: index 1 makes "WorldZ" stand for 1. Both tables must
// keep the same length.
constexpr const char* kTextOrientationNames[] = {"Screen", "WorldZ", "WorldXYZ"};
constexpr int32_t kTextOrientationNumbers[] = {0, 1, 2};

}  // namespace

MetaClassDescription* MetaTypeDescriptor<EnumTextOrientationType>::Get() {
    using T = EnumTextOrientationType;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaEnumWrapperRecords sRecords;
        static MetaValueName sValues[std::size(kTextOrientationNumbers)];
        MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<T>::kTable, offsetof(T, mVal),
                                MetaBaseClassOffset<T, EnumBase>(), sValues, kTextOrientationNames,
                                kTextOrientationNumbers, int32_t(std::size(kTextOrientationNumbers)));
    });
}
