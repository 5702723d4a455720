/*
 * Connects the particle types to the start-up type registration: one function supplies the mixer
 * for particle property handles, the other requests each type's description and ends with the
 * particle entries' own hooks.
 */
#include "particles/ParticleTypes.h"

#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/registration/AnimatedValueRegistration.h"
#include "meta/containers/ListDescription.h"
#include "particles/affectors/EnumParticleAffectorType.h"
#include "particles/affectors/ParticleAffector.h"
#include "particles/affectors/ParticleAffectorParams.h"
#include "particles/buckets/ParticleEntryDescription.h"
#include "particles/emitter/ParticleEnums.h"
#include "particles/properties/ParticleProperties.h"

void Particles_ProvideAnimatedValueTypes() {
    // Passes the function's address without calling it; the mixer is registered when the animation
    // area runs its own registration, so this must come first.
    Meta_ProvideHandleMixer("ParticleProperties", &RegisterHandleMixer<ParticleProperties>);
}

void Particles_RegisterTypes() {
    // The returned descriptions are dropped: the calls are made so that each type is described by
    // the end of start-up.
    GetTypeDescription<ParticleProperties>();
    GetTypeDescription<Handle<ParticleProperties>>();
    GetTypeDescription<EnumEmitterSpawnShape>();
    GetTypeDescription<EnumEmitterColorType>();
    GetTypeDescription<EnumEmitterTriggerEnable>();
    GetTypeDescription<EnumEmitterConstraintType>();
    GetTypeDescription<EnumEmitterSpriteAnimationType>();
    GetTypeDescription<EnumParticleGeometryType>();
    GetTypeDescription<EnumParticleSortMode>();
    GetTypeDescription<EnumEmittersEnableType>();
    GetTypeDescription<EnumParticleAffectorType>();
    GetTypeDescription<ParticleAffector>();
    GetTypeDescription<List<Ptr<ParticleAffector>>>();  // an affector group's members
    ParticleAffectorParams_RegisterTypes();
    ParticleEntry_InstallDescriptionHooks();
}
