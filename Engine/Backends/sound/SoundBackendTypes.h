#pragma once
// Shared types of the sound back end: results, devices, the hooks the engine gives the back end
// (file reading, memory, console lines, jobs) and the reverb properties. The back end mixes,
// spatialises and filters through OpenAL Soft (with EFX) and decodes through libsndfile; the
// engine above it sees only these types and the back end's classes.
#include <cstdint>

class SoundBackendSystem;

enum SoundBackendResult : int32_t {
    eSoundBackend_Ok = 0,
    eSoundBackend_Error,          // the library refused (reported through the log hook)
    eSoundBackend_NotReady,       // a sound opened without blocking is still being read
    eSoundBackend_FileNotFound,   // the file bridge has no such file
    eSoundBackend_Format,         // the data is not a format the back end reads
    eSoundBackend_Memory,         // the back end's memory ran out
    eSoundBackend_InvalidHandle,  // the channel or object no longer exists
    eSoundBackend_Unsupported,    // data only another platform's library can read
};

// Where the mix goes, chosen by a setting.
enum class SoundDeviceKind : int32_t {
    eDefault = 0,  // the system's default output (none, with a message, when there is none)
    eLoopback,     // rendered by the caller for the time passed on its clock: 48 kHz float stereo
    eNone,         // no output: the same state, positions move on the clock, nothing plays
};

// Kinds of the system callback (a mask selects them).
enum SoundSystemCallbackType : uint32_t {
    eSoundCallback_DeviceListChanged = 1,
    eSoundCallback_DeviceLost = 2,
    eSoundCallback_MemoryAllocationFailed = 4,
};

// How a sound is opened.
enum SoundOpenMode : uint32_t {
    eSoundOpen_Loop = 1,         // channels of it loop unless told otherwise
    eSoundOpen_3D = 2,           // channels are placed in space
    eSoundOpen_Stream = 4,       // decoded as it plays rather than whole (see SoundBackendSound)
    eSoundOpen_NonBlocking = 8,  // read on a job worker; the open state tells when it is ready
};

enum class SoundOpenState : int32_t { eLoading = 0, eReady, eError };

struct SoundVector {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// How the back end reads files: the engine's file bridge. Results are 0 for success; read
// answers the bytes it read and fails only on an error (a short read at the end is success).
struct SoundBackendFiles {
    int32_t (*mpOpen)(const char* name, uint64_t* pOutSize, void** pOutHandle) = nullptr;
    int32_t (*mpClose)(void* handle) = nullptr;
    int32_t (*mpRead)(void* handle, void* buffer, uint32_t count, uint32_t* pOutRead) = nullptr;
    int32_t (*mpSeek)(void* handle, uint64_t position) = nullptr;
    // The bridge's code for "fewer bytes than asked for were left".
    int32_t mEndOfFileResult = 16;
};

// Where the back end's memory comes from (decoded sound data); null hooks use the heap.
struct SoundBackendMemory {
    void* (*mpAlloc)(uint64_t size) = nullptr;
    void (*mpFree)(void* block) = nullptr;
};

// A user PCM stream: fills `frames` frames of interleaved float samples and answers the
// frames written (fewer ends the stream).
using SoundPcmReadCallback = uint32_t (*)(float* buffer, uint32_t frames, void* user);
// Runs a function on a worker; null runs it at once on the caller.
using SoundBackendJobRunner = void (*)(void (*function)(void* argument), void* argument);
// Receives one console line (no trailing newline).
using SoundBackendLog = void (*)(const char* line);
// The system callback: the system, the kind of event, the user data. Answers 0.
using SoundSystemCallback = int32_t (*)(SoundBackendSystem* system, uint32_t type, void* user);

struct SoundBackendSettings {
    SoundDeviceKind mDevice = SoundDeviceKind::eDefault;
    // The loopback device's rate (the default and none devices mix at the system's rate).
    int32_t mSampleRate = 48000;
    // Update does not advance the clock; the caller does (AdvanceClock), for exact renders.
    bool mbManualClock = false;
    // Loopback: keep what is rendered in the capture buffer (tests) ...
    bool mbCapture = true;
    // The loopback device's layout: stereo, or 5.1 (front left, front right, centre, LFE,
    // side left, side right) for renders that look at the low-frequency channel.
    bool mbLoopbackSurround = false;
    // ... and / or append it to this WAV file (empty: none).
    const char* mpWavPath = nullptr;
    // The OpenAL Soft library file, loaded when the first output opens (null: libopenal.so.1).
    const char* mpOpenALLibrary = nullptr;
    // The default device is opened by OpenPendingOutput rather than by Initialize, so that the
    // caller can report its start without waiting for the device (its opening probes the
    // sound server and the ALSA set-up, milliseconds on a machine without either).
    bool mbOpenDefaultOutputLater = false;
    SoundBackendFiles mFiles;
    SoundBackendMemory mMemory;
    SoundBackendLog mpLog = nullptr;
    SoundBackendJobRunner mpRunJob = nullptr;
};

// The environmental reverb, in the units of the reverb preset table: levels in millibels,
// times in seconds, diffusion and density in percent. Disabled: no reverb at all.
struct SoundReverbProperties {
    bool mbEnabled = false;
    float mRoom = -10000.0f;
    float mRoomHF = 0.0f;
    float mRoomLF = 0.0f;
    float mDecayTime = 1.0f;
    float mDecayHFRatio = 0.5f;
    float mReflections = -10000.0f;
    float mReflectionsDelay = 0.02f;
    float mReverb = -10000.0f;
    float mReverbDelay = 0.04f;
    float mHFReference = 5000.0f;
    float mLFReference = 250.0f;
    float mDiffusion = 100.0f;
    float mDensity = 100.0f;
};

// The reverb in the terms of a modern reverb unit: times in milliseconds, the HF decay ratio,
// diffusion, density and the early/late mix in percent, the low shelf and high cut in hertz,
// gains in dB. The back end maps it onto its EAX reverb.
struct SoundReverbMix {
    float mDecayTime = 1500.0f;
    float mEarlyDelay = 7.0f;
    float mLateDelay = 11.0f;
    float mHFReference = 5000.0f;
    float mHFDecayRatio = 50.0f;
    float mDiffusion = 50.0f;
    float mDensity = 100.0f;
    float mLowShelfFrequency = 250.0f;
    float mLowShelfGain = 0.0f;
    float mHighCut = 20000.0f;
    float mEarlyLateMix = 50.0f;
    float mWetLevel = -80.0f;  // -80 dB and below: no reverb
};

// What the back end tells of an event parameter: its name, kind (0 game-controlled, other
// values built in) and range.
struct SoundBackendParameterDescription {
    const char* mpName = nullptr;
    int32_t mType = 0;
    float mMinimum = 0.0f;
    float mMaximum = 1.0f;
};
