#include "particles/ParticleTypes.h"

#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/AnimatedValueRegistration.h"
#include "particles/buckets/ParticleEntryDescription.h"
#include "particles/emitter/ParticleEnums.h"
#include "particles/properties/ParticleProperties.h"

void Particles_ProvideAnimatedValueTypes() {
    Meta_ProvideHandleMixer("ParticleProperties", &RegisterHandleMixer<ParticleProperties>);
}

void Particles_RegisterTypes() {
    GetTypeDescription<ParticleProperties>();
    GetTypeDescription<Handle<ParticleProperties>>();
    GetTypeDescription<EnumEmitterSpawnShape>();
    GetTypeDescription<EnumEmitterColorType>();
    GetTypeDescription<EnumEmitterTriggerEnable>();
    GetTypeDescription<EnumEmitterConstraintType>();
    GetTypeDescription<EnumEmitterSpriteAnimationType>();
    GetTypeDescription<EnumParticleGeometryType>();
    GetTypeDescription<EnumParticleSortMode>();
    ParticleEntry_InstallDescriptionHooks();
}
