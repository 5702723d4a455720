/*
 * Gives the affector kinds their texts and describes the enum to the reflection system. Both uses
 * read one name table, so the text returned for a value and the name registered for it cannot
 * differ.
 */
#include "particles/affectors/EnumParticleAffectorType.h"

#include <cstddef>
#include <iterator>

#include "meta/reflection/values/IntrinsicTypes.h"

namespace {

// Order matters: the name at index i belongs to value i + 1, as in the header's enum.
constexpr const char* kAffectorTypeNames[] = {
    "eParticleAffector_Force",          "eParticleAffector_Attractor",      "eParticleAffector_KillPlane",
    "eParticleAffector_KillBox",        "eParticleAffector_CollisionPlane", "eParticleAffector_CollisionSphere",
    "eParticleAffector_CollisionBox",   "eParticleAffector_CollisionCylinder",
};
constexpr int32_t kAffectorTypeCount = int32_t(std::size(kAffectorTypeNames));

}  // namespace

// Value 4 reads index 3, "eParticleAffector_KillBox"; 0 and 9 fail the range test and give null.
const char* EnumParticleAffectorType::GetText(int32_t value) {
    return value >= 1 && value <= kAffectorTypeCount ? kAffectorTypeNames[value - 1] : nullptr;
}

MetaClassDescription* MetaTypeDescriptor<EnumParticleAffectorType>::Get() {
    return MetaBuildDescription<EnumParticleAffectorType>([](MetaClassDescription* desc) {
        // Static, so the arrays outlive this callback; numbers run from 1 to 8, matching GetText.
        static int32_t sNumbers[kAffectorTypeCount];
        for (int32_t i = 0; i < kAffectorTypeCount; ++i)
            sNumbers[i] = i + 1;
        static MetaEnumWrapperRecords sRecords;
        static MetaValueName sValues[kAffectorTypeCount];
        MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<EnumParticleAffectorType>::kTable,
                                offsetof(EnumParticleAffectorType, mVal),
                                MetaBaseClassOffset<EnumParticleAffectorType, EnumBase>(), sValues,
                                kAffectorTypeNames, sNumbers, kAffectorTypeCount);
    });
}
