#pragma once
// The shared part of the agent modules that start playbacks of their own (3D sounds,
// snapshots, event emitters): a pending-update level, a pending list per module type, and the
// module's running playbacks. Key callbacks mark a level; once a frame the sound update visits
// the pending modules, oldest change first, while the sound system is ready:
//   3  the source changed: every playback stops, then as 2;
//   2  play and loop again: unless play is set and loop clear, every playback stops; with play
//      set one more playback starts (so a one-shot asked again overlaps, a loop restarts);
//   1  volume, loop flag and the module's per-playback values reach the running playbacks.
// T (the module) gives GetSoundReference, PreparePlayParams and ApplyPlaybackParams. Only the
// modules' own files include this. Main thread only.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/base/Ptr.h"
#include "core/callbacks/MethodImpl.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/types/SoundData.h"
#include "resource/types/SoundEventName.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"
#include "script/runtime/PlaybackController.h"
#include "sound/system/SoundSystem.h"

template <class T>
class SoundGenericPlaybackModuleInstance {
public:
    struct Playback {
        Ptr<PlaybackController> mpController;
        int32_t mChannelId = -1;
    };

    explicit SoundGenericPlaybackModuleInstance(Agent* agent) : mpAgent(agent) {
        Instances().push_back(static_cast<T*>(this));
        MarkPending(3);
    }
    SoundGenericPlaybackModuleInstance(const SoundGenericPlaybackModuleInstance&) = delete;
    SoundGenericPlaybackModuleInstance& operator=(const SoundGenericPlaybackModuleInstance&) = delete;
    ~SoundGenericPlaybackModuleInstance() {
        if (Agent* agent = mpAgent.Get())
            if (PropertySet* props = agent->GetAgentProperties())
                props->RemoveCallbackFromKeys(static_cast<T*>(this), Symbol());
        for (Playback& playback : mPlaybacks)
            ReleasePlayback(playback);
        mPlaybacks.clear();
        mLevel = 0;
        std::erase(Pending(), static_cast<T*>(this));
        std::erase(Instances(), static_cast<T*>(this));
        mpAgent = nullptr;
    }

    // Raises the level to `level` (a higher one stays); a module enters the pending list
    // (at its newest end) when it leaves level 0.
    void MarkPending(int32_t level) {
        if (mLevel >= level)
            return;
        if (mLevel == 0)
            Pending().push_back(static_cast<T*>(this));
        mLevel = level;
    }

    // The frame's pass over the pending modules of T; nothing while the sound system is not
    // ready (they wait with their levels).
    static void UpdateAll() {
        if (!SoundSystem::IsReady())
            return;
        std::vector<T*> pending;
        pending.swap(Pending());
        for (T* module : pending)
            module->Update();
    }
    // Stops every playback of every module of T (a reset of the sound system).
    static void StopAll() {
        for (T* module : Instances())
            module->StopPlaybacks();
    }
    static int32_t GetPendingCount() { return static_cast<int32_t>(Pending().size()); }
    static const std::vector<T*>& GetInstances() { return Instances(); }

    int32_t GetPendingLevel() const { return mLevel; }
    const std::vector<Playback>& GetPlaybacks() const { return mPlaybacks; }
    Agent* GetAgent() const { return mpAgent.Get(); }
    float GetVolume() const { return mVolume; }
    bool IsLooping() const { return mbLoop; }
    bool IsPlaying() const { return mbPlay; }

    // A playback's controller stopped: its entry goes (and any entry without a controller).
    void OnPlaybackFinished(PlaybackController* controller) {
        std::erase_if(mPlaybacks, [controller](const Playback& playback) {
            return !playback.mpController || playback.mpController.Get() == controller;
        });
    }

protected:
    using StopCallback = MethodOptimizedImpl<SoundGenericPlaybackModuleInstance, void (*)(PlaybackController*)>;

    void SetFloat(float& field, float value, int32_t level) {
        if (field == value)
            return;
        field = value;
        MarkPending(level);
    }
    void SetBool(bool& field, bool value, int32_t level) {
        if (field == value)
            return;
        field = value;
        MarkPending(level);
    }
    void SetSoundHandle(Handle<SoundData>& field, const Handle<SoundData>& value) {
        if (field.GetHandleObjectInfo() == value.GetHandleObjectInfo())
            return;
        field = value;
        MarkPending(3);
    }
    void SetEventName(SoundEventNameBase& field, const SoundEventNameBase& value) {
        if (field.mEventGuid == value.mEventGuid)
            return;
        field.mEventGuid = value.mEventGuid;
        field.mEventName = value.mEventName;
        MarkPending(3);
    }
    // Registers the module's key callbacks (by `add`), then fires them once with the agent's
    // values so the fields mirror the properties from the start.
    template <class Add>
    void BindKeys(Add add) {
        PropertySet* props = mpAgent ? mpAgent->GetAgentProperties() : nullptr;
        if (props == nullptr)
            return;
        add(*props);
        props->FireAllKeyCallbacks(static_cast<T*>(this));
    }

    void StopPlaybacks() {
        for (Playback& playback : mPlaybacks)
            ReleasePlayback(playback);
        mPlaybacks.clear();
    }

    Ptr<Agent> mpAgent;
    std::vector<Playback> mPlaybacks;
    float mVolume = 1.0f;
    bool mbLoop = false;
    bool mbPlay = false;

private:
    static std::vector<T*>& Pending() {
        static std::vector<T*> sPending;  // oldest first
        return sPending;
    }
    static std::vector<T*>& Instances() {
        static std::vector<T*> sInstances;
        return sInstances;
    }

    // The controller is asked to finish (its next update stops it) and forgets this module.
    void ReleasePlayback(Playback& playback) {
        PlaybackController* controller = playback.mpController.Get();
        if (controller == nullptr)
            return;
        controller->mStopCallbacks.RemoveCallbacksForObject(this);
        controller->mFlags.Set(ePlaybackPendingFinish);
    }

    void Start() {
        T& self = *static_cast<T*>(this);
        const SoundSource source = self.GetSoundReference();
        if (!SoundGenericPlaybackModuleInstance::IsAvailable(source))
            return;
        SoundPlayParams params;
        params.mpAgent = mpAgent.Get();
        params.mpOwnerObject = mpAgent ? mpAgent->GetScene() : nullptr;
        params.mContribution = mVolume;
        params.mbLooping = mbLoop;
        params.mbAutoPlay = true;
        params.mControllerFlags = ePlaybackTimeSyncDisabled;  // the sound keeps its own time
        self.PreparePlayParams(&params);
        const SoundPlayResult result = SoundSystem::PlayEvent(source, params);
        if (!result.mpController)
            return;
        result.mpController->mStopCallbacks.AddCallback(
            new StopCallback(this, &SoundGenericPlaybackModuleInstance::OnPlaybackFinished));
        mPlaybacks.push_back({result.mpController, result.mChannelId});
    }

    void Update() {
        T& self = *static_cast<T*>(this);
        if (mLevel >= 3)
            StopPlaybacks();
        if (mLevel >= 2) {
            if (!(mbPlay && !mbLoop))
                StopPlaybacks();
            if (mbPlay)
                Start();
        }
        for (Playback& playback : mPlaybacks) {
            self.ApplyPlaybackParams(playback);
            playback.mpController->SetContribution(mVolume);
            playback.mpController->SetLooping(mbLoop);
        }
        mLevel = 0;
    }

    // Its resource is there (loaded on demand), or it names an event by name.
    static bool IsAvailable(const SoundSource& source) {
        if (source.mKind == SoundSource::eKind_EventName)
            return !source.mEventName.mEventGuid.IsEmpty();
        if (source.mKind == SoundSource::eKind_None || source.mResource.GetHandleObjectInfo() == nullptr)
            return false;
        return const_cast<HandleBase&>(source.mResource).GetHandleObjectPointer() != nullptr;
    }

    int32_t mLevel = 0;
};
