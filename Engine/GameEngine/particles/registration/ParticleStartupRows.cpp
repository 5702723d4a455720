/*
 * Fills the game-type table with ten rows, each pairing a type's name with the address of its
 * Meta_RequestType instance; the functions are passed on here, not called.
 */
#include "particles/registration/ParticleStartupRows.h"

#include "meta/registration/StartupTypeRegistration.h"
#include "particles/affectors/EnumParticleAffectorType.h"
#include "particles/emitter/ParticleEmitterState.h"
#include "particles/emitter/ParticleEnums.h"

void Particles_ProvideStartupRows() {
    // Every row below takes its table from this constant, so changing it moves them all together.
    constexpr MetaStartupTable kGameTypes = MetaStartupTable::eGameTypes;
    // The compiler can't check the string against the template argument, so renaming a type means
    // changing both by hand.
    Meta_ProvideStartupRow(kGameTypes, "EnumEmitterSpawnShape", &Meta_RequestType<EnumEmitterSpawnShape>);
    Meta_ProvideStartupRow(kGameTypes, "EnumEmitterColorType", &Meta_RequestType<EnumEmitterColorType>);
    Meta_ProvideStartupRow(kGameTypes, "EnumEmitterConstraintType", &Meta_RequestType<EnumEmitterConstraintType>);
    Meta_ProvideStartupRow(kGameTypes, "EnumEmitterSpriteAnimationType",
                           &Meta_RequestType<EnumEmitterSpriteAnimationType>);
    Meta_ProvideStartupRow(kGameTypes, "EnumParticleSortMode", &Meta_RequestType<EnumParticleSortMode>);
    Meta_ProvideStartupRow(kGameTypes, "EnumEmittersEnableType", &Meta_RequestType<EnumEmittersEnableType>);
    Meta_ProvideStartupRow(kGameTypes, "EnumEmitterTriggerEnable", &Meta_RequestType<EnumEmitterTriggerEnable>);
    Meta_ProvideStartupRow(kGameTypes, "EnumParticleAffectorType", &Meta_RequestType<EnumParticleAffectorType>);
    Meta_ProvideStartupRow(kGameTypes, "EnumParticleGeometryType", &Meta_RequestType<EnumParticleGeometryType>);
    // The one row without the Enum prefix; it takes the same table and call.
    Meta_ProvideStartupRow(kGameTypes, "ParticleLODKey", &Meta_RequestType<ParticleLODKey>);
}
