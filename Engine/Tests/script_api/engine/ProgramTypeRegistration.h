#pragma once
// The type registration as the program runs it at start-up (program/ProgramAreas.cpp): the areas
// above meta fill their start-up rows and animated-value types, then the registration runs.
#include "acting/TransitionMap.h"
#include "acting/registration/ActingStartupRows.h"
#include "animation/registration/AnimationStartupRows.h"
#include "animation/tracks/CompressedKeyTypes.h"
#include "dialog/registration/DialogStartupRows.h"
#include "meta/registration/MetaRegistration.h"
#include "particles/ParticleTypes.h"
#include "particles/registration/ParticleStartupRows.h"
#include "sound/SoundAnimatedValueTypes.h"
#include "sound/registration/SoundStartupRows.h"
#include "voice/VoiceAnimatedValueTypes.h"

namespace programtypes {

inline void RegisterTypesAsTheProgramDoes() {
    Animation_ProvideStartupRows();
    Acting_ProvideStartupRows();
    Dialog_ProvideStartupRows();
    Sound_ProvideStartupRows();
    Voice_ProvideStartupRows();
    Particles_ProvideStartupRows();
    Acting_ProvideAnimatedValueTypes();
    Voice_ProvideAnimatedValueTypes();
    Sound_ProvideAnimatedValueTypes();
    Particles_ProvideAnimatedValueTypes();
    Meta_RegisterCompressedKeyTypes();
    Meta_RegisterAllTypes();
}

}  // namespace programtypes
