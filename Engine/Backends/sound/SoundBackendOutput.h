#pragma once
// The OpenAL side of the system, shared by the back end's sources only: the device, its
// context and the reverb's auxiliary slot and effect.
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>
#undef AL_ALEXT_PROTOTYPES

struct SoundBackendOutput {
    ALCdevice* mpDevice = nullptr;
    ALCcontext* mpContext = nullptr;
    bool mbLoopback = false;
    bool mbEfx = false;
    ALuint mReverbSlot = 0;
    ALuint mReverbEffect = 0;
};
