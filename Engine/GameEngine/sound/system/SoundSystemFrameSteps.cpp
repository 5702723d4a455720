// The steps of the frame's sound update that follow the scene and the preferences: the
// listener, the reverb (a snapshot play with the Studio master banks, "ChangeReverb" without),
// the user-control volumes; and the binding of the agents' "Audio Bus:" keys to the buses.
#include <cmath>
#include <cstring>
#include <memory>

#include "app/prefs/GamePreferences.h"
#include "containers/DCArray.h"
#include "core/text/String.h"
#include "core/text/KeySymbols.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/TypedMethodCallback.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"
#include "script/runtime/PlaybackController.h"
#include "sound/queues/SoundMessages.h"
#include "sound/system/SoundSystemImplementation.h"

namespace SoundMessage = SoundSystemInternal::SoundMessage;
using SoundSystemInternal::MainThread::Bus;

namespace {

// The smallest volume change worth a message: a user-control bus that last got 0.8 is not sent
// 0.8000005, but is sent 0.81.
constexpr float kFrameStepsEpsilon = 0.000001f;

// Copies the bytes with memcpy, so the offset needs no alignment. Nothing checks the bounds:
// offset plus sizeof(T) must stay inside the caller's payload, as an int32_t at 0 and a float at 4
// exactly fill 8 bytes.
template <typename T>
void FrameStepsPut(uint8_t* payload, size_t offset, const T& value) {
    std::memcpy(payload + offset, &value, sizeof(T));
}

// A float of an agent's properties (parents searched), or `fallback`.
float FrameStepsAgentFloat(Scene* scene, const Symbol& agentName, const Symbol& key, float fallback) {
    // An empty name means the scene names no such agent, so the search is skipped. A missing
    // agent, property set or key ends in the same fallback further down.
    if (agentName.IsEmpty())
        return fallback;
    Ptr<Agent> agent = Agent::FindAgentInScene(agentName, scene, false);
    PropertySet* properties = agent ? agent->GetAgentProperties() : nullptr;
    const float* value = properties != nullptr ? properties->GetKeyValue<float>(key, true) : nullptr;
    return value != nullptr ? *value : fallback;
}

// The product of the mix preference, the volume preference and the scene's level of a
// user-control bus (used while the mix is neither the banks' nor a bus description's).
float FrameStepsCategoryVolume(int32_t index) {
    // The index is the bus's mUserControlIndex, so the case order must match the numbering of the
    // buses. A mix of 0.5, a volume of 0.8 and a scene level of 0.5 give 0.2; one zero factor
    // silences the bus, and an index outside 0 to 4 leaves it at 1.
    const EnginePreferenceValues& prefs = GetEnginePreferenceValues();
    switch (index) {
    case 0:
        return prefs.mAudioMixMaster * prefs.mVolumeMaster * Scene::GetAudioLevel(Scene::eAudioMaster);
    case 1:
        return prefs.mAudioMixMusic * prefs.mVolumeMusic * Scene::GetAudioLevel(Scene::eAudioMusic);
    case 2:
        return prefs.mAudioMixVoice * prefs.mVolumeVoice * Scene::GetAudioLevel(Scene::eAudioVoice);
    case 3:
        return prefs.mAudioMixAmbient * prefs.mVolumeAmbient * Scene::GetAudioLevel(Scene::eAudioAmbient);
    case 4:
        return prefs.mAudioMixSound * prefs.mVolumeSound * Scene::GetAudioLevel(Scene::eAudioSFX);
    default:
        return 1.0f;
    }
}

}  // namespace

// Gathers what the scene knows into one input and lets mListener decide: a message goes out only
// when Step returns true, with the payload Step filled. A null scene is passed on as a null input,
// so Step still runs in a frame without a scene.
void SoundSystemImplementation::UpdateListener(Scene* scene) {
    SoundListenerState::Input input;
    if (scene != nullptr) {
        static const Symbol kThreshold("Sound Listener - Max Move Distance Before Lerp");
        input.mThreshold = FrameStepsAgentFloat(scene, scene->mListenerInterfaceAgentName, kThreshold, 0.0f);
        Ptr<Agent> origin = scene->GetAudioPlayerOriginAgent();
        // The position is read only from an agent that has a node; otherwise the input keeps its
        // default and Step sees no origin. The listener below follows the same rule through
        // mbHasListener.
        if (origin && origin->GetNode() != nullptr) {
            input.mpPlayerOrigin = origin.Get();
            input.mPlayerOrigin = origin->GetWorldPos();
        }
        Ptr<Agent> listener = scene->GetAudioListenerAgent();
        if (listener && listener->GetNode() != nullptr) {
            input.mbHasListener = true;
            input.mListener = listener->GetWorldPos();
            input.mOrientation = listener->GetWorldRot();
        }
    }
    SoundSystemInternal::AudioThread::ListenerPayload payload;
    if (mListener.Step(scene != nullptr ? &input : nullptr, &payload))
        PostA(SoundMessage::kUpdateListener, &payload, sizeof(payload));
}

// Keeps at most one snapshot play, remembered by id in mReverbSnapshotPlay. Each call compares the
// event the scene wants with the one playing, swaps the play when they differ, then passes on the
// current intensity.
void SoundSystemImplementation::UpdateReverbSnapshot(Scene* scene) {
    float intensity = 1.0f;
    Symbol wanted;
    PlaybackScheduler* current = FindPlay(mReverbSnapshotPlay);
    // A play without data has no source to compare and no volume to set, so it counts as no play.
    if (current != nullptr && !current->GetPlayData())
        current = nullptr;
    if (scene != nullptr) {
        static const Symbol kIntensity("Sound Reverb - Intensity");
        intensity = FrameStepsAgentFloat(scene, scene->mReverbInterfaceAgentName, kIntensity, 1.0f);
        wanted = scene->GetReverbSnapshotEvent().mEventGuid;
    }
    // With no play this is the empty symbol, so a scene that wants nothing compares equal and
    // nothing happens, while a wanted event starts again if its play has gone.
    const Symbol playing = current != nullptr ? current->GetPlayData()->mSource.mEventName.mEventGuid : Symbol();
    if (wanted != playing) {
        if (current != nullptr) {
            // The play lets go of its controller before the stop, so the stop cuts nothing.
            const Ptr<PlaybackController> controller = current->GetPlayData()->mpController;
            // The Ptr copied above keeps the controller alive through StopAll, so it can still be
            // stopped afterwards.
            current->StopAll(*this);
            if (controller)
                controller->Stop();
            current = nullptr;
            mReverbSnapshotPlay = -1;
        }
        if (!wanted.IsEmpty()) {
            SoundPlayRequest request;
            SoundEventName<1> snapshot;
            snapshot.mEventGuid = wanted;
            request.mSource = SoundSource(snapshot);
            request.mVolume = intensity;
            request.mbNoChannelHolder = true;
            request.mSnapshot = 1;
            // The snapshot plays until the scene asks for another: its clock loops.
            request.mpController = Ptr<PlaybackController>(new PlaybackController());
            request.mpController->SetLength(SoundSystem::kSnapshotLengthSeconds);
            request.mpController->SetLooping(true);
            request.mpController->Play();
            current = &StartPlay(request);
            mReverbSnapshotPlay = current->GetId();
        }
    }
    // Runs for a play that was kept as well as for a new one, so a changed intensity property
    // takes effect without restarting the snapshot.
    if (current != nullptr && current->GetPlayData())
        current->GetPlayData()->mVolume = intensity;
}

// Sends the reverb only on a change, detected in one of two ways: by the scene's definition handle
// when a bus system is present, else by comparing the preset's settings with the last ones queued.
void SoundSystemImplementation::FlushReverb(Scene* scene) {
    SoundReverbDefinition settings;
    if (mbBusSystemPresent) {
        // Compared by handle: a definition that finishes loading later is not sent again.
        HandleBase handle = scene != nullptr ? HandleBase(scene->GetReverbDefinition()) : HandleBase();
        if (handle.GetHandleObjectInfo() == mLastReverbDefinition.GetHandleObjectInfo())
            return;
        mLastReverbDefinition = handle;
        const SoundReverbDefinition* loaded =
            handle.IsLoaded() ? Handle<SoundReverbDefinition>(handle).GetObject() : nullptr;
        // No scene, an empty handle and a definition not yet loaded all send preset 0.
        settings = loaded != nullptr ? *loaded : SoundReverbDefinition::FromPreset(0);
    } else {
        settings = SoundReverbDefinition::FromPreset(Scene::GetReverbPreset());
        if (settings == mLastReverbSettings)
            return;
    }
    // In the preset branch a failed post leaves mLastReverbSettings as it was, so the next call
    // finds the difference again and retries.
    if (!PostA(SoundMessage::kChangeReverb, &settings, sizeof(settings)))
        return;
    mLastReverbSettings = settings;
}

void SoundSystemImplementation::UpdateUserControlVolumes() {
    const EnginePreferenceValues& prefs = GetEnginePreferenceValues();
    const bool fixedMix = mbBusSystemPresent || mbStudioMasterBanksLoaded;
    for (Bus* bus : mpUserControlBuses) {
        if (bus == nullptr)
            continue;
        const int32_t index = bus->mUserControlIndex;
        float volume = FrameStepsCategoryVolume(index);
        // Here the mix preferences and scene levels drop out: master and music follow their volume
        // preference alone, and the other buses stay at 1.
        if (fixedMix)
            volume = index == 0 ? prefs.mVolumeMaster : index == 1 ? prefs.mVolumeMusic : 1.0f;
        // The comparison is with the last value queued, not last frame's, so a slow fade of tiny
        // steps adds up until it is sent. Written as a negation, it also skips a NaN volume, for
        // which the comparison is false.
        if (!(std::fabs(volume - bus->mUserControlVolume) > kFrameStepsEpsilon))
            continue;
        uint8_t payload[8] = {};
        FrameStepsPut(payload, 0, index);
        FrameStepsPut(payload, 4, volume);
        // The value is recorded only once the message is queued; after a failed post the bus still
        // differs and is tried again on the next call.
        if (PostA(SoundMessage::kAdjustUserControlVolume, payload, sizeof(payload)))
            bus->mUserControlVolume = volume;
    }
    // The mute goes by array slot while the loop goes by mUserControlIndex, so slot 2 must hold
    // the bus with index 2. The payload is that index in bytes 0 to 3 and the flag in byte 4, the
    // rest zero.
    Bus* voice = mpUserControlBuses[2];
    const uint8_t mute = prefs.mbMuteVoices ? 1 : 0;
    if (voice != nullptr && mute != voice->mMuteOverride) {
        uint8_t payload[8] = {};
        FrameStepsPut(payload, 0, int32_t{2});
        payload[4] = mute;
        if (PostA(SoundMessage::kOverrideMuteUserControlBus, payload, sizeof(payload)))
            voice->mMuteOverride = mute;
    }
}

// ---- Bus keys ----------------------------------------------------------------------------------

namespace {

using BusSetter = void (Bus::*)(float);

// Binds one key: a float value there is applied now, else the key is made with the default;
// the setter becomes a callback of the key (once).
void FrameStepsBindBusKey(Agent& agent, Bus& bus, const char* parameter, float fallback, BusSetter setter) {
    PropertySet* runtime = agent.GetRuntimeProperties();
    PropertySet* props = agent.GetAgentProperties();
    if (runtime == nullptr || props == nullptr)
        return;
    const Symbol key(Bus::MakePropertyKeyName(bus.mName, parameter));
    // This runs before the callback is added, so on the first binding the default written here
    // does not reach the setter through it. Only a value already present is applied to the bus.
    if (const float* value = runtime->GetKeyValue<float>(key, true))
        (bus.*setter)(*value);
    else
        runtime->SetKeyValue(key, fallback, true);
    // The probe exists only to ask whether an equal callback is already bound; it dies on return,
    // so the key gets its own heap object. Without the check, each further CreateBuses call would
    // make the setter run once more per change.
    TypedMethodCallback<Bus, float, float> probe(&bus, setter);
    if (!props->HasKeyCallback(key, &probe))
        props->AddKeyCallback(key, new TypedMethodCallback<Bus, float, float>(&bus, setter));
}

// With create false, only an existing key is overwritten, so a bus without a filter does not gain
// a cutoff key.
void FrameStepsResetBusKey(PropertySet& runtime, const Bus& bus, const char* parameter, bool create) {
    const Symbol key(Bus::MakePropertyKeyName(bus.mName, parameter));
    if (create || runtime.HasKey(key, true))
        runtime.SetKeyValue(key, 1.0f, true);
}

}  // namespace

void SoundSystem::CreateBuses(Agent* agent) {
    Implementation* impl = Get() != nullptr ? &Get()->GetImplementation() : nullptr;
    if (impl == nullptr || agent == nullptr || impl->mbDisabled || impl->mbStudioMasterBanksLoaded)
        return;
    // The callbacks keep the address of each bus. A std::map does not move its elements when
    // others are inserted, but erasing a bus would leave its callbacks dangling.
    for (auto& [key, bus] : impl->mBuses) {
        FrameStepsBindBusKey(*agent, bus, "Volume", bus.mVolume, &Bus::SetVolume);
        FrameStepsBindBusKey(*agent, bus, "Reverb Wet Level", bus.mReverbWetLevel, &Bus::SetReverbWetLevel);
        if (bus.mbHasLowPass)
            FrameStepsBindBusKey(*agent, bus, "Low Pass Cutoff", 1.0f, &Bus::SetLowPassCutoff);
        if (bus.mbHasHighPass)
            FrameStepsBindBusKey(*agent, bus, "High Pass Cutoff", 1.0f, &Bus::SetHighPassCutoff);
    }
}

// Puts both the buses and their keys back to 1, setting the bus directly so that it does not
// depend on a bound callback. Without the agent or its runtime properties nothing is reset, not
// even the buses.
void SoundSystem::ResetAudioBuses() {
    Implementation* impl = Get() != nullptr ? &Get()->GetImplementation() : nullptr;
    if (impl == nullptr)
        return;
    static const Symbol kAudioBuses("audio_buses");
    static const Symbol kVoice("voice");
    Ptr<Agent> agent = Agent::FindAgent(kAudioBuses);
    PropertySet* runtime = agent ? agent->GetRuntimeProperties() : nullptr;
    if (runtime == nullptr)
        return;
    for (auto& [key, bus] : impl->mBuses) {
        // Only the voice bus has its volume reset; the others keep theirs and lose just their
        // reverb and filter settings.
        const bool voice = key == kVoice;
        if (voice)
            bus.SetVolume(1.0f);
        bus.SetReverbWetLevel(1.0f);
        bus.SetLowPassCutoff(1.0f);
        bus.SetHighPassCutoff(1.0f);
        if (voice)
            FrameStepsResetBusKey(*runtime, bus, "Volume", true);
        FrameStepsResetBusKey(*runtime, bus, "Reverb Wet Level", true);
        FrameStepsResetBusKey(*runtime, bus, "Low Pass Cutoff", false);
        FrameStepsResetBusKey(*runtime, bus, "High Pass Cutoff", false);
    }
}

// ---- Steps of the families above -------------------------------------------------------------

namespace {

// A function-local static is built on first use, so steps can be set during static initialization
// whatever the order of the source files.
SoundSystem::ModuleSteps& FrameModuleSteps() {
    static SoundSystem::ModuleSteps sSteps;
    return sSteps;
}

}  // namespace

// Replaces the whole set: to change one step and keep the rest, start from a copy of
// GetModuleSteps.
void SoundSystem::SetModuleSteps(const ModuleSteps& steps) { FrameModuleSteps() = steps; }
const SoundSystem::ModuleSteps& SoundSystem::GetModuleSteps() { return FrameModuleSteps(); }

void SoundSystemImplementation::UpdatePlaybackModules() {
    if (FrameModuleSteps().mpPlaybackModules != nullptr)
        FrameModuleSteps().mpPlaybackModules();
}

void SoundSystemImplementation::SendPreloadFolders() {
    if (!mbPreloadListChanged)
        return;
    // Cleared before the collecting, so a request raised while the folders are gathered survives
    // for the next call.
    mbPreloadListChanged = false;
    // The audio thread owns both lists once the message is queued.
    auto common = std::make_unique<DCArray<String>>();
    auto scene = std::make_unique<DCArray<String>>();
    if (FrameModuleSteps().mpCollectPreloadFolders != nullptr)
        FrameModuleSteps().mpCollectPreloadFolders(common.get(), scene.get());
    // Carries two pointers, the common list first, and not the folder names; the size of 16 relies
    // on 8-byte pointers.
    uint8_t payload[16];
    DCArray<String>* lists[2] = {common.get(), scene.get()};
    std::memcpy(payload, lists, sizeof(payload));
    if (!PostA(SoundMessage::kPreloadEventFolders, payload, sizeof(payload))) {
        mbPreloadListChanged = true;  // sent again at a later frame
        return;
    }
    // Ownership is given up only after the post succeeded. Releasing earlier would leak the lists
    // on a failed post; not releasing would free them while the audio thread still reads them.
    common.release();
    scene.release();
}

void SoundSystemImplementation::UpdateAmbienceAndMusic() {
    if (FrameModuleSteps().mpAmbienceAndMusic != nullptr)
        FrameModuleSteps().mpAmbienceAndMusic();
}
