/*
 * Describes the platform enum to the meta system by handing two parallel tables, names and
 * numbers, to the shared enum-wrapper helper, along with the offsets of the value and of the
 * EnumBase part.
 */
#include "meta/types/EnumPlatformType.h"

#include <cstddef>

#include "meta/reflection/values/IntrinsicTypes.h"

namespace {

// Entry i here belongs to entry i of kNumbers: "ePlatform_Linux" at index 10 pairs with 10. A new
// platform has to extend both tables, the sValues array and the count 16 passed below, in step
// with the header's enum.
constexpr const char* kNames[] = {
    "ePlatform_None",  "ePlatform_All",   "ePlatform_PC",  "ePlatform_Wii",     "ePlatform_Xbox",    "ePlatform_PS3",
    "ePlatform_Mac",   "ePlatform_iPhone", "ePlatform_Android", "ePlatform_Vita", "ePlatform_Linux", "ePlatform_PS4",
    "ePlatform_XBOne", "ePlatform_WiiU",  "ePlatform_Win10", "ePlatform_Count",
};
constexpr int32_t kNumbers[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

void DescribePlatformType(MetaClassDescription* desc) {
    static MetaEnumWrapperRecords sRecords;
    static MetaValueName sValues[16];
    MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<EnumPlatformType>::kTable,
                            offsetof(EnumPlatformType, mVal), MetaBaseClassOffset<EnumPlatformType, EnumBase>(), sValues,
                            kNames, kNumbers, 16);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<EnumPlatformType>::Get() {
    return MetaBuildDescription<EnumPlatformType>(&DescribePlatformType);
}
