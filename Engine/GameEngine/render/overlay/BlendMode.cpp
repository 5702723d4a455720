#include "render/overlay/BlendMode.h"

#include <cstddef>
#include <iterator>

#include "meta/reflection/values/IntrinsicTypes.h"

namespace {

// In value order: each name is linked at the head of the value-name list, so the list runs
// from "Multiply Inverse Alpha Test" to "Default".
constexpr const char* kBlendModeNames[] = {
    "Default", "Normal", "Alpha", "Alpha Alpha Test", "Alpha Test", "Inverse Alpha Test", "Add", "Multiply",
    "Inverse Multiply", "Alpha Add", "Alpha Subtract", "Alpha Inverse Alpha Test", "Add Alpha Test",
    "Add Inverse Alpha Test", "Multiply Alpha Test", "Multiply Inverse Alpha Test"};
constexpr int32_t kBlendModeNumbers[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};

}  // namespace

MetaClassDescription* MetaTypeDescriptor<BlendMode>::Get() {
    return MetaBuildDescription<BlendMode>([](MetaClassDescription* desc) {
        static MetaEnumWrapperRecords sRecords;
        static MetaValueName sValues[std::size(kBlendModeNumbers)];
        MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<BlendMode>::kTable, offsetof(BlendMode, mVal),
                                MetaBaseClassOffset<BlendMode, EnumBase>(), sValues, kBlendModeNames,
                                kBlendModeNumbers, int32_t(std::size(kBlendModeNumbers)));
    });
}
