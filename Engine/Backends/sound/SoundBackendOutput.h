#pragma once
// The OpenAL side of the system, shared by the back end's sources only: the device, its
// context and the reverb's auxiliary slot and effect. The functions are the system's
// (SoundBackendSystem::GetOpenAL), loaded when the first output opens.
#include "sound/OpenALLibrary.h"

struct SoundBackendOutput {
    ALCdevice* mpDevice = nullptr;
    ALCcontext* mpContext = nullptr;
    bool mbLoopback = false;
    bool mbEfx = false;
    ALuint mReverbSlot = 0;
    ALuint mReverbEffect = 0;
    // The dedicated low-frequency effect the surround panners' LFE sends go to.
    ALuint mLfeSlot = 0;
    ALuint mLfeEffect = 0;
};
