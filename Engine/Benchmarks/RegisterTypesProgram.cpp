// The start-up type registration alone, in a fresh process: the areas provide their rows as
// the program does, then Meta_RegisterAllTypes runs once and its time in nanoseconds is
// written to the standard output.
#include <chrono>
#include <cstdio>

#include "acting/TransitionMap.h"
#include "acting/registration/ActingStartupRows.h"
#include "animation/registration/AnimationStartupRows.h"
#include "dialog/registration/DialogStartupRows.h"
#include "meta/registration/MetaRegistration.h"
#include "particles/ParticleTypes.h"
#include "particles/registration/ParticleStartupRows.h"
#include "sound/SoundAnimatedValueTypes.h"
#include "sound/registration/SoundStartupRows.h"
#include "voice/VoiceAnimatedValueTypes.h"

int main() {
    Animation_ProvideStartupRows();
    Acting_ProvideStartupRows();
    Dialog_ProvideStartupRows();
    Sound_ProvideStartupRows();
    Particles_ProvideStartupRows();
    Acting_ProvideAnimatedValueTypes();
    Voice_ProvideAnimatedValueTypes();
    Sound_ProvideAnimatedValueTypes();
    Particles_ProvideAnimatedValueTypes();
    const auto start = std::chrono::steady_clock::now();
    Meta_RegisterAllTypes();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%lld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()));
    return 0;
}
