/*
 * Ties the particle enumerations' values to their names, both for direct lookup and for the
 * reflection system. One name table per wrapper type feeds two templates: ParticleEnumText turns a
 * value into its name, and ParticleEnumDescription builds the type's description from the same
 * table. The macro at the end defines each wrapper's two public functions on top of them. A value
 * is nowhere written beside its name; the position in the table decides it.
 */
#include "particles/emitter/ParticleEnums.h"

#include <cstddef>
#include <iterator>

#include "meta/reflection/values/IntrinsicTypes.h"

namespace {

// The names of one enumeration, for the values 1, 2, 3 ... in order (every particle
// enumeration counts from 1).
template <class Wrapper>
struct ParticleEnumNames;

// The first name is value 1, so eEmitterSpawn_ToTarget is 4. A name inserted before others
// renumbers those after it; a new one belongs at the end.
template <>
struct ParticleEnumNames<EnumEmitterSpawnShape> {
    static constexpr const char* kNames[] = {"eEmitterSpawn_Box", "eEmitterSpawn_Sphere", "eEmitterSpawn_Cylinder",
                                             "eEmitterSpawn_ToTarget"};
};
template <>
struct ParticleEnumNames<EnumEmitterColorType> {
    static constexpr const char* kNames[] = {"eEmitterColorType_Constant", "eEmitterColorType_Random_Lerp",
                                             "eEmitterColorType_Random_Discrete", "eEmitterColorType_BurstLife_Lerp",
                                             "eEmitterColorType_Index_Lerp"};
};
// Default must stay fourth: VfxGroupSettings uses 4 as the trigger value that overrides nothing.
template <>
struct ParticleEnumNames<EnumEmitterTriggerEnable> {
    static constexpr const char* kNames[] = {"eEmitterTriggerEnable_None", "eEmitterTriggerEnable_AgentVis",
                                             "eEmitterTriggerEnable_AgentVisInvert", "eEmitterTriggerEnable_Default"};
};
// The digits in these names are not the values: 0Point is 2, 1Point is 3 and 2Point is 4.
template <>
struct ParticleEnumNames<EnumEmitterConstraintType> {
    static constexpr const char* kNames[] = {"eEmitterConstraintType_None", "eEmitterConstraintType_0Point",
                                             "eEmitterConstraintType_1Point", "eEmitterConstraintType_2Point"};
};
template <>
struct ParticleEnumNames<EnumEmitterSpriteAnimationType> {
    static constexpr const char* kNames[] = {"eEmitterSpriteAnimationType_Linear",
                                             "eEmitterSpriteAnimationType_Random"};
};
template <>
struct ParticleEnumNames<EnumParticleGeometryType> {
    static constexpr const char* kNames[] = {"eParticleGeometry_Sprite", "eParticleGeometry_Quad",
                                             "eParticleGeometry_Streak", "eParticleGeometry_Strip",
                                             "eParticleGeometry_StripFacing"};
};
// A new ParticleBucketKey starts with sort mode 2, which is ByDistance here.
template <>
struct ParticleEnumNames<EnumParticleSortMode> {
    static constexpr const char* kNames[] = {"eParticleSortMode_None", "eParticleSortMode_ByDistance",
                                             "eParticleSortMode_YoungestFirst", "eParticleSortMode_OldestFirst"};
};
template <>
struct ParticleEnumNames<EnumEmittersEnableType> {
    static constexpr const char* kNames[] = {"eEmittersEnableType_All", "eEmittersEnableType_Random",
                                             "eEmittersEnableType_Sequential"};
};

template <class Wrapper>
const char* ParticleEnumText(int32_t value) {
    constexpr auto& names = ParticleEnumNames<Wrapper>::kNames;
    // Values outside the table, such as 0 or 5 for a table of four, give null, so a caller must
    // check before using the text.
    return value >= 1 && value <= int32_t(std::size(names)) ? names[value - 1] : nullptr;
}

template <class Wrapper>
MetaClassDescription* ParticleEnumDescription() {
    // The lambda captures nothing and reads its table through the template argument; each wrapper
    // therefore gets its own set of the statics below.
    return MetaBuildDescription<Wrapper>([](MetaClassDescription* desc) {
        constexpr auto& names = ParticleEnumNames<Wrapper>::kNames;
        static constexpr int32_t kCount = int32_t(std::size(names));
        static int32_t sNumbers[kCount];
        // Four names get the numbers 1 to 4, the inverse of the names[value - 1] lookup in
        // ParticleEnumText; the two must keep the same base.
        for (int32_t i = 0; i < kCount; ++i)
            sNumbers[i] = i + 1;
        static MetaEnumWrapperRecords sRecords;
        static MetaValueName sValues[kCount];
        MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<Wrapper>::kTable, offsetof(Wrapper, mVal),
                                MetaBaseClassOffset<Wrapper, EnumBase>(), sValues, names, sNumbers, kCount);
    });
}

}  // namespace

// Used outside the unnamed namespace because it defines members of types declared in headers.
#define KV_PARTICLE_ENUM(Wrapper)                                                              \
    const char* Wrapper::GetText(int32_t value) { return ParticleEnumText<Wrapper>(value); } \
    MetaClassDescription* MetaTypeDescriptor<Wrapper>::Get() { return ParticleEnumDescription<Wrapper>(); }

// A wrapper listed here needs its name table above, or the templates fail to compile.
KV_PARTICLE_ENUM(EnumEmitterSpawnShape)
KV_PARTICLE_ENUM(EnumEmitterColorType)
KV_PARTICLE_ENUM(EnumEmitterTriggerEnable)
KV_PARTICLE_ENUM(EnumEmitterConstraintType)
KV_PARTICLE_ENUM(EnumEmitterSpriteAnimationType)
KV_PARTICLE_ENUM(EnumParticleGeometryType)
KV_PARTICLE_ENUM(EnumParticleSortMode)
KV_PARTICLE_ENUM(EnumEmittersEnableType)

#undef KV_PARTICLE_ENUM
