#pragma once
// A playing (or ready) instance of an event or snapshot. An event instance plays its
// description's sound on one channel of its bus: start, a soft stop (a short fade-out) or an
// immediate one, a cue that lets a sustained event go on past its sustain point, volume,
// pitch, pause, 3D placement, timeline position, parameter values (clamped to their ranges;
// the bank's automations make them drive the volume and pitch) and callbacks (started, a marker passed, stopped). A snapshot instance pulls the buses it
// names toward its targets by its intensity while it plays. Instances belong to the system.
#include <cstdint>
#include <string>
#include <vector>

#include "sound/SoundBackendTypes.h"

class SoundBackendEventDescription;
class SoundBackendSound;
class SoundBackendSystem;

enum class SoundEventState : int32_t { eReady = 0, ePlaying, eStopping, eStopped };

enum SoundEventCallbackType : uint32_t {
    eSoundEvent_Started = 1,
    eSoundEvent_Marker = 2,  // the marker's name is given
    eSoundEvent_Stopped = 4,
};

using SoundEventCallback = void (*)(uint32_t type, const char* markerName, void* user);
// An event's programmer sound (a voice line's own sound): asked for at each start (null: not
// ready yet, the start fails and may be tried again) and given back once its channel is gone.
using SoundProgrammerSoundCreate = SoundBackendSound* (*)(void* user);
using SoundProgrammerSoundDestroy = void (*)(SoundBackendSound* sound, void* user);

class SoundBackendEventInstance {
public:
    // Length of a soft stop's fade-out.
    static constexpr float kFadeOutSeconds = 0.1f;

    SoundBackendEventInstance(SoundBackendSystem* system, const SoundBackendEventDescription* description);
    ~SoundBackendEventInstance();
    SoundBackendEventInstance(const SoundBackendEventInstance&) = delete;
    SoundBackendEventInstance& operator=(const SoundBackendEventInstance&) = delete;

    const SoundBackendEventDescription* GetDescription() const { return mpDescription; }
    SoundEventState GetState() const;
    // The back end's id of the channel of the last start (0 before the first).
    uint32_t GetChannelId() const { return mChannel; }

    SoundBackendResult Start();
    // Immediate, or an event whose bank says it stops at once: silent at once; otherwise a
    // short fade-out first.
    void Stop(bool immediate);
    // Lets an event held at its sustain point go on to its end.
    void Cue();
    void SetVolume(float volume);
    float GetVolume() const { return mVolume; }
    void SetPitch(float pitch);
    float GetPitch() const { return mPitch; }
    void SetPaused(bool paused);
    bool GetPaused() const { return mbPaused; }
    void Set3DPosition(const SoundVector& position);
    SoundVector Get3DPosition() const { return mPosition; }
    uint32_t GetTimelinePositionMs() const;
    void SetTimelinePositionMs(uint32_t ms);
    // Parameters by name: eSoundBackend_Error for a name the event does not have.
    SoundBackendResult SetParameterValue(const char* name, float value);
    SoundBackendResult GetParameterValue(const char* name, float* pOutValue) const;
    // Snapshots: 0 leaves the buses alone, 1 pulls them to their targets.
    void SetIntensity(float intensity);
    float GetIntensity() const { return mIntensity; }
    void SetCallback(SoundEventCallback callback, uint32_t mask, void* user);
    // The programmer sound's callbacks: with them, each start plays the sound `create` gives
    // instead of the event's, and `destroy` hears when the instance is done with it (its end,
    // a stop, a restart or the instance's release). Null callbacks play the event's own sound.
    void SetProgrammerSoundCallbacks(SoundProgrammerSoundCreate create, SoundProgrammerSoundDestroy destroy,
                                     void* user);
    // The programmer sound playing now, or null.
    SoundBackendSound* GetProgrammerSound() const { return mpProgrammerSound; }
    // The pull of this snapshot on a bus's volume (1 when it does not name the bus or does not play).
    float GetSnapshotFactor(const class SoundBackendBus* bus) const;

private:
    static void ChannelEvent(uint32_t channelId, const char* syncPointName, void* user);
    void Notify(uint32_t type, const char* markerName);
    // The product of the automations of `target` at the parameters' current values.
    float GetAutomationFactor(int32_t target) const;
    // Volume and pitch with the automations, on the playing channel.
    void ApplyToChannel();
    // Hands a programmer sound in use back through its destroy callback.
    void GiveProgrammerSoundBack();

    SoundBackendSystem* mpSystem;
    const SoundBackendEventDescription* mpDescription;
    uint32_t mChannel = 0;
    bool mbSnapshotPlaying = false;
    bool mbStopping = false;
    bool mbStopped = false;
    float mVolume = 1.0f;
    float mPitch = 1.0f;
    bool mbPaused = false;
    float mIntensity = 1.0f;
    SoundVector mPosition;
    std::vector<float> mParameterValues;
    SoundEventCallback mpCallback = nullptr;
    uint32_t mCallbackMask = 0;
    void* mpCallbackUser = nullptr;
    SoundProgrammerSoundCreate mpCreateProgrammerSound = nullptr;
    SoundProgrammerSoundDestroy mpDestroyProgrammerSound = nullptr;
    void* mpProgrammerSoundUser = nullptr;
    SoundBackendSound* mpProgrammerSound = nullptr;
};
