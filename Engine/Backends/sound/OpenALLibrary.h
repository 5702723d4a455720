#pragma once
// OpenAL Soft, loaded when the first output device opens rather than when the program starts:
// with the sound-server and ALSA libraries it links it is six shared libraries, which the
// dynamic loader would otherwise map and relocate at every start, even when no output is
// opened (PLAYHOST_SOUND_DEVICE=none) or the machine has none.
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>
#undef AL_ALEXT_PROTOTYPES

// The functions the back end calls (EFX and the Soft extensions are exported by OpenAL Soft).
#define PLAYHOST_OPENAL_FUNCTIONS(X) \
    X(alAuxiliaryEffectSloti)        \
    X(alBufferData)                  \
    X(alBufferiv)                    \
    X(alDeleteAuxiliaryEffectSlots)  \
    X(alDeleteBuffers)               \
    X(alDeleteEffects)               \
    X(alDeleteFilters)               \
    X(alDeleteSources)               \
    X(alDistanceModel)               \
    X(alEffectf)                     \
    X(alEffecti)                     \
    X(alFilterf)                     \
    X(alFilteri)                     \
    X(alGenAuxiliaryEffectSlots)     \
    X(alGenBuffers)                  \
    X(alGenEffects)                  \
    X(alGenFilters)                  \
    X(alGenSources)                  \
    X(alGetBufferi)                  \
    X(alGetError)                    \
    X(alGetSourcei)                  \
    X(alListener3f)                  \
    X(alListenerfv)                  \
    X(alSource3f)                    \
    X(alSource3i)                    \
    X(alSourcePause)                 \
    X(alSourcePlay)                  \
    X(alSourceQueueBuffers)          \
    X(alSourceStop)                  \
    X(alSourceUnqueueBuffers)        \
    X(alSourcef)                     \
    X(alSourcefv)                    \
    X(alSourcei)                     \
    X(alcCloseDevice)                \
    X(alcCreateContext)              \
    X(alcDestroyContext)             \
    X(alcDevicePauseSOFT)            \
    X(alcDeviceResumeSOFT)           \
    X(alcGetContextsDevice)          \
    X(alcGetCurrentContext)          \
    X(alcGetError)                   \
    X(alcGetIntegerv)                \
    X(alcGetString)                  \
    X(alcIsExtensionPresent)         \
    X(alcLoopbackOpenDeviceSOFT)     \
    X(alcMakeContextCurrent)         \
    X(alcOpenDevice)                 \
    X(alcRenderSamplesSOFT)

// One member per function, named after it.
struct OpenALLibrary {
#define PLAYHOST_OPENAL_MEMBER(name) decltype(&::name) name = nullptr;
    PLAYHOST_OPENAL_FUNCTIONS(PLAYHOST_OPENAL_MEMBER)
#undef PLAYHOST_OPENAL_MEMBER

    // The library's file name, for loading and for messages.
    static constexpr const char* kName = "libopenal.so.1";

    // The library, loaded on the first call (from any thread) and kept; null, then and on every
    // later call, when it or one of the functions is missing.
    static const OpenALLibrary* Get();
    // Loads the library file `name` (another build of OpenAL Soft) into `pOut`, kept loaded
    // for the rest of the process; false when it or one of the functions is missing.
    static bool Load(const char* name, OpenALLibrary* pOut);
    // Sets the library's log level in the environment (once, unless the user set one), as
    // Load does first: for a caller that loads the library on another thread while this one
    // may read the environment.
    static void PrepareEnvironment();
};
