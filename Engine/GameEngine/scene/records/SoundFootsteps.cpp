/*
 * Describes the footstep material enum to the reflection system from a table of names and a
 * parallel table of numbers, matched by position.
 */
#include "scene/records/SoundFootsteps.h"

#include <cstddef>

using SoundFootsteps::EnumMaterial;

static_assert(offsetof(EnumMaterial, mVal) == 0, "an enum wrapper's value sits at its start");

namespace {

// The order matters: "Carpet" at index 1 takes the number at index 1, which is 2.
constexpr const char* kMaterialNames[] = {
    "Default",       "Carpet",       "Concrete", "Concrete (Wet)", "Dirt", "Grass", "Grass (Tall)",
    "Gravel",        "Leaves",       "Linoleum", "Metal (Thick)",  "Metal (Thin)", "Mud", "Puddle",
    "Sand",          "Snow",         "Tile (Hard)", "Wood"};
constexpr int32_t kMaterialCount = static_cast<int32_t>(sizeof(kMaterialNames) / sizeof(kMaterialNames[0]));
// Sized by the names. With a name added but no number, this would still compile and the last
// number would be 0, which is no material's value.
constexpr int32_t kMaterialNumbers[kMaterialCount] = {1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                      10, 11, 12, 13, 14, 15, 16, 17, 18};

void DescribeMaterial(MetaClassDescription* desc) {
    static MetaEnumWrapperRecords sRecords;
    static MetaValueName sValues[kMaterialCount];
    MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<EnumMaterial>::kTable,
                            offsetof(EnumMaterial, mVal), MetaBaseClassOffset<EnumMaterial, EnumBase>(), sValues,
                            kMaterialNames, kMaterialNumbers, kMaterialCount);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<EnumMaterial>::Get() {
    return MetaBuildDescription<EnumMaterial>(&DescribeMaterial);
}
