/*
 * Describes the light-environment group enum to the reflection system from two parallel tables,
 * one of names and one of numbers.
 */
#include "render/lighting/EnumK3LightEnvGroup.h"

#include <cstddef>
#include <iterator>

#include "meta/reflection/values/IntrinsicTypes.h"

namespace {

// Registered in this order (Ambient second), so a walk of the list meets Group5 first.
constexpr const char* kLightEnvGroupNames[] = {
    "eLightEnvGroup_None",   "eLightEnvGroup_Ambient", "eLightEnvGroup_Default", "eLightEnvGroup_Group0",
    "eLightEnvGroup_Group1", "eLightEnvGroup_Group2",  "eLightEnvGroup_Group3",  "eLightEnvGroup_Group4",
    "eLightEnvGroup_Group5",
};
// Entry i belongs to name i, so both tables must change together: index 1 pairs Ambient with 16.
// The count handed on is taken from this table alone.
constexpr int32_t kLightEnvGroupNumbers[] = {-2, 16, -1, 0, 1, 2, 3, 4, 5};

}  // namespace

MetaClassDescription* MetaTypeDescriptor<EnumK3LightEnvGroup>::Get() {
    return MetaBuildDescription<EnumK3LightEnvGroup>([](MetaClassDescription* desc) {
        // Static, so the records and the value array below outlive this callback.
        static MetaEnumWrapperRecords sRecords;
        static MetaValueName sValues[std::size(kLightEnvGroupNumbers)];
        MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<EnumK3LightEnvGroup>::kTable,
                                offsetof(EnumK3LightEnvGroup, mVal), MetaBaseClassOffset<EnumK3LightEnvGroup, EnumBase>(),
                                sValues, kLightEnvGroupNames, kLightEnvGroupNumbers, int32_t(std::size(kLightEnvGroupNumbers)));
    });
}
