#include "sound/system/SoundChannelState.h"

#include <cmath>

#include "animation/Animation.h"
#include "animation/chores/ChoreResource.h"
#include "core/time/FrameTimer.h"
#include "core/time/Timer.h"
#include "containers/Set.h"
#include "meta/containers/ContainerDescriptions.h"
#include "core/text/KeySymbols.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/types/SoundData.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"
#include "script/runtime/PlaybackController.h"
#include "sound/SoundTypes.h"
#include "sound/system/SoundSystemImplementation.h"

namespace SoundSystemInternal::MainThread {

void SoundChannelState::SetEventParameter(const Symbol& name, float value) {
    auto found = mEventParameterValues.find(name);
    // A name not set before is sent whatever its value, 0 too: the event's own default for the
    // parameter need not be 0.
    if (found == mEventParameterValues.end())
        found = mEventParameterValues.emplace(name, 0.0f).first;
    else if (!(found->second < value) && !(found->second > value))
        return;
    found->second = value;
    for (const Symbol& changed : mChangedEventParameters)
        if (changed == name)
            return;
    mChangedEventParameters.push_back(name);
}

namespace {

using Track = SoundInstanceParams::Track;

constexpr float kStateSilence = 0.01f;       // below 1 percent a sound is sent as silent
constexpr float kStateDefaultLowPass = 22000.0f;

// The minimum drift before a time is re-sent: a little longer while the scene runs just slower
// than real time, so that its steady lag does not make the audio thread seek every half second.
float StateMinimumRemaining(float timeFactor) {
    return timeFactor >= 0.9f && timeFactor < 1.0f ? 0.625f / timeFactor : 0.5f;
}

PropertySet* StateProperties(const SoundInstanceParams& play) {
    return play.mProperties.IsLoaded() ? Handle<PropertySet>(play.mProperties).GetObject() : nullptr;
}

template <class T>
T StateKey(PropertySet* properties, const Symbol& key, T fallback) {
    const T* value = properties != nullptr ? properties->GetKeyValue<T>(key) : nullptr;
    return value != nullptr ? *value : fallback;
}

// SoundSource::IsAvailable, with an event name's answer here: most plays are events by name.
bool StateSourceAvailable(const SoundSource& source) {
    return source.mKind == SoundSource::eKind_EventName ? !source.mEventName.mEventGuid.IsEmpty() : source.IsAvailable();
}

// "Sound Data: Volume dB" of the play's properties as a factor.
float StateSoundDataVolume(const SoundInstanceParams& play) {
    PropertySet* properties = StateProperties(play);
    return properties != nullptr ? std::pow(10.0f, StateKey(properties, kSymSoundDataVolumeDB, 0.0f) * 0.05f) : 1.0f;
}

// Surround panning needs both the direction and the extent animated.
bool StateSurroundAnimated(const SoundInstanceParams& play) {
    return play.GetTrack(SoundInstanceParams::eTrack_SurroundDirection).IsAnimated() &&
           play.GetTrack(SoundInstanceParams::eTrack_SurroundExtent).IsAnimated();
}

// The reverb send of a sound file without a bus description, from its scene: none for music
// and ambience; the owning scene's "Scene Audio Reverb Scale" (none when its "Scene Audio
// Reverb" is -1; full when its properties are not there); without a scene, full for a voice
// and none for the rest.
float StateSceneReverbScale(PlaybackController& controller) {
    if (controller.mFlags.Test(ePlaybackMusic) || controller.mFlags.Test(ePlaybackAmbient))
        return 0.0f;
    if (Scene* scene = dynamic_cast<Scene*>(controller.GetRootOwnerObject())) {
        Ptr<Agent> agent = scene->GetSceneAgent();
        PropertySet* properties = agent ? agent->GetAgentProperties() : nullptr;
        if (properties == nullptr)
            return 1.0f;
        static const Symbol kReverb("Scene Audio Reverb");
        static const Symbol kScale("Scene Audio Reverb Scale");
        const SoundReverbPreset* preset = properties->GetKeyValue<SoundReverbPreset>(kReverb);
        const int32_t* number = properties->GetKeyValue<int32_t>(kReverb);
        const int32_t reverb = preset != nullptr ? preset->mPreset : number != nullptr ? *number : 0;
        return reverb == -1 ? 0.0f : StateKey(properties, kScale, 1.0f);
    }
    return controller.mFlags.Test(ePlaybackVoice) ? 1.0f : 0.0f;
}

// The bus of a sound file: the play's own bus with the Studio banks; with a bus description the
// play's bus, else its "Sound Data: Bus Override", when the bus exists; otherwise (the five
// default buses) by the controller's kind alone: voice, music, ambient, else sfx.
Symbol StateSoundDataBus(const SoundInstanceParams& play, const PlaybackController& controller,
                         const SoundSystemImplementation& impl) {
    if (impl.mbStudioMasterBanksLoaded)
        return play.mBus;
    if (impl.mpMasterBusHolder) {
        if (impl.mBuses.count(play.mBus) != 0)
            return play.mBus;
        const Symbol bus = StateKey(StateProperties(play), kSymSoundDataBusOverride, Symbol());
        return impl.mBuses.count(bus) != 0 ? bus : Symbol();
    }
    static const Symbol kVoice("voice");
    static const Symbol kMusic("music");
    static const Symbol kAmbient("ambient");
    static const Symbol kSfx("sfx");
    if (controller.mFlags.Test(ePlaybackVoice))
        return kVoice;
    if (controller.mFlags.Test(ePlaybackMusic))
        return kMusic;
    return controller.mFlags.Test(ePlaybackAmbient) ? kAmbient : kSfx;
}

// With a bus description: the play's "Sound Data: Snapshot Override" when it names a loaded
// snapshot, else the owning scene's snapshot for the bus, when loaded; else none.
Symbol StateSnapshotOverride(const SoundInstanceParams& play, PlaybackController& controller, const Symbol& bus) {
    const Handle<SoundBusSnapshot::Snapshot> own =
        StateKey(StateProperties(play), kSymSoundDataSnapshotOverride, Handle<SoundBusSnapshot::Snapshot>());
    if (own.IsLoaded())
        return own.GetObjectName();
    Scene* scene = dynamic_cast<Scene*>(controller.GetRootOwnerObject());
    const Handle<SoundBusSnapshot::SnapshotSuite> suite =
        scene != nullptr ? scene->GetSnapshotSuite() : Handle<SoundBusSnapshot::SnapshotSuite>();
    if (!suite.IsLoaded() || suite.GetObject() == nullptr)
        return Symbol();
    const auto& map = suite.GetObject()->mSnapshotMap;
    auto found = map.find(bus);
    return found != map.end() && found->second.IsLoaded() ? found->second.GetObjectName() : Symbol();
}

// The keys named by a chore element's property `list` (a set of key names), read as floats
// from `agent`'s properties into `pOut`; keys the agent lacks are skipped.
void StateReadAgentKeys(ChoreResource& element, const Symbol& list, const Agent* agent, Map<Symbol, float>* pOut) {
    const Set<Symbol>* names = element.mResourceProperties.GetKeyValue<Set<Symbol>>(list);
    PropertySet* properties = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (names == nullptr || properties == nullptr)
        return;
    for (const Symbol& name : *names)
        if (const float* value = properties->GetKeyValue<float>(name))
            (*pOut)[name] = *value;
}

// Whether a play's inputs can stay the same from frame to frame at all: no sound data of its
// own, no raw time, no contribution or curve tracks, no property set, and (but for an
// ambience) no chore, extra tracks or event parameters.
inline bool MayBeSteady(const SoundInstanceParams& play) {
    const int32_t kind = play.mSource.mKind;
    if (kind == SoundSource::eKind_SoundData || play.mRawTime >= 0.0f || play.mContribution.mpTrack != nullptr ||
        play.mProperties.GetHandleObjectInfo() != nullptr)
        return false;
    for (Track track : {SoundInstanceParams::eTrack_Volume, SoundInstanceParams::eTrack_LangResVolume,
                        SoundInstanceParams::eTrack_Pitch}) {
        const SoundParamTrack& curve = play.GetTrack(track);
        if (curve.mpTrack != nullptr || !curve.mContributions.empty())
            return false;
    }
    return kind == SoundSource::eKind_Ambience ||
           (play.mpChoreResource == nullptr && play.mExtraTracks.empty() && play.mEventParameterValues.empty());
}

}  // namespace

float SoundChannelState::LookaheadContribution(const SoundInstanceParams& play, PlaybackController& controller) {
    const float c = controller.IsActive() ? controller.GetEffectiveContribution() : controller.GetContribution();
    PlaybackController* chore = play.mpChoreController.Get();
    if (chore == nullptr || chore == &controller || c != 0.0f || !(controller.GetTime() < 1.0f / 15.0f) ||
        play.mContribution.mpTrack == nullptr)
        return c;
    SoundParamTrack::Sample first;
    SoundParamTrack::Sample second;
    const bool a = play.mContribution.SampleTrackAt(chore, chore->GetTime() + 1.0f / 30.0f, &first);
    const bool b = play.mContribution.SampleTrackAt(chore, chore->GetTime() + 1.0f / 15.0f, &second);
    const float x = first.mValue + first.mAdditive;
    const float y = second.mValue + second.mAdditive;
    return a && b && std::fabs(x - y) <= 0.000001f ? x : c;
}

void SoundChannelState::UpdatePosition() {
    const SoundInstanceParams& play = *mpPlayData;
    if (play.mUsePosition != 0) {
        mParameters.SetPosition(play.mExplicitPosition);
        return;
    }
    const Agent* agent = play.mpAgent.Get();
    if (agent != nullptr && agent->GetNode() != nullptr)
        mParameters.SetPosition(agent->GetWorldPos());
}

void SoundChannelState::Update(const SoundSystemImplementation& impl, bool force) {
    Update(impl, force, Timer::ReadCycles());
}

void SoundChannelState::Update(const SoundSystemImplementation& impl, bool force, uint64_t now) {
    Update(impl, force, now, Timer::GetSecondsPerCycle());
}

void SoundChannelState::Update(const SoundSystemImplementation& impl, bool force, uint64_t now, double secondsPerCycle) {
    SoundInstanceParams* play = mpPlayData.Get();
    PlaybackController* controller = play != nullptr ? play->mpController.Get() : nullptr;
    if (play != nullptr && play->mPassThrough != 0) {
        mParameters.SetVolume(play->mVolume);
        mParameters.SetBus(play->mBus);
        return;
    }
    // A controller that no longer plays (stopped, a halted chore, a deactivated clock) takes its
    // sound with it. Its stopped mark alone does not: it stays on a controller played again,
    // and on one held paused at its end. A stop request sends nothing else, so the frame's
    // other values are not worked out.
    if (controller == nullptr || !controller->IsActive()) {
        mParameters.RequestStop();
        return;
    }
    // A sound whose resource went away (unloaded, or failed to load) stops, unless its play
    // asked to wait through a load.
    if (!StateSourceAvailable(play->mSource) && mParameters.GetBlock().mbKeepWhileLoading == 0) {
        mParameters.RequestStop();
        return;
    }
    // The engine's time scale and, for a play a scene owns, the scene's (0 while inactive): a
    // game whose time stands still pauses its sounds.
    PlaybackClockOwner* owner = controller->GetRootOwnerObject();
    const float timeFactor =
        FrameTimer::Get().GetTimeScale() * (owner != nullptr ? owner->GetPlaybackTimeFactor() : 1.0f);
    const bool paused = controller->IsRootPaused() || timeFactor < 0.01f;
    if (!force && mbSteady && mParameters.GetChangeBits() == 0 && SteadyInputsHold(*play, *controller, timeFactor, paused)) {
        // The gains as below: the curves are none and the property set's factor is 1.
        const float c = controller->IsActive() ? controller->GetEffectiveContribution() : controller->GetContribution();
        const float u = controller->GetEffectiveSoundVolume() * c * 1.0f * 1.0f * play->mVolume;
        const float v = u * 1.0f;
        mParameters.SetVolume(v >= kStateSilence ? v : 0.0f);
        mParameters.SetSecondVolume(u);
        if (!controller->mFlags.Test(ePlaybackTimeSyncDisabled))
            mParameters.SyncTimelinePosition(controller->GetTime() - mTimeOffset,
                                             paused || controller->mFlags.Test(ePlaybackTimeSetByScript), now, secondsPerCycle);
        return;
    }
    UpdateFully(impl, *play, *controller, force, timeFactor, paused, now, secondsPerCycle);
}

void SoundChannelState::UpdateFully(const SoundSystemImplementation& impl, SoundInstanceParams& playData,
                                    PlaybackController& controllerData, bool force, float timeFactor, bool paused,
                                    uint64_t now, double secondsPerCycle) {
    SoundInstanceParams* play = &playData;
    PlaybackController* controller = &controllerData;
    PlaybackController* chore = play->mpChoreController.Get();
    SteadyInputs inputs;
    const bool steady = ReadSteadyInputs(*play, *controller, timeFactor, paused, &inputs);
    const float u = controller->GetEffectiveSoundVolume() * LookaheadContribution(*play, *controller) *
                    play->GetTrack(SoundInstanceParams::eTrack_Volume).Value(chore, 1.0f) *
                    play->GetTrack(SoundInstanceParams::eTrack_LangResVolume).Value(chore, 1.0f) * play->mVolume;
    const float v = u * StateSoundDataVolume(*play);
    mParameters.RaiseTimelineTolerance(StateMinimumRemaining(timeFactor));
    mParameters.SetVolume(v >= kStateSilence ? v : 0.0f);
    mParameters.SetSecondVolume(u);
    if (play->mSource.mKind == SoundSource::eKind_SoundData) {
        UpdateSoundData(impl, *controller);
    } else {
        // Events take the play's pitch, distances, bus and looping as they are.
        mParameters.SetPitch(play->mPitch * play->GetTrack(SoundInstanceParams::eTrack_Pitch).Value(nullptr, 1.0f));
        mParameters.Set3dDistances(play->mMinDistance, play->mMaxDistance);
        mParameters.SetBus(play->mBus);
        mParameters.SetLooped(controller->mFlags.Test(ePlaybackLooping));
        mParameters.SetIn3d(play->mPlayIn3d != 0 || play->mUsePosition != 0);
        if (play->mSource.mKind != SoundSource::eKind_Ambience)
            ReadEventParameterProperties();
    }
    if (play->mRawTime >= 0.0f) {
        mParameters.SyncTimelinePosition(play->mRawTime, true, now, secondsPerCycle);
        play->mRawTime = -1.0f;
    } else if (!controller->mFlags.Test(ePlaybackTimeSyncDisabled)) {
        mParameters.SyncTimelinePosition(controller->GetTime() - mTimeOffset,
                                         force || paused || controller->mFlags.Test(ePlaybackTimeSetByScript), now, secondsPerCycle);
    }
    mParameters.SetPaused(paused);
    mbSteady = steady;
    if (steady)
        mSteady = inputs;
}

bool SoundChannelState::SteadyInputsHold(const SoundInstanceParams& play, const PlaybackController& controller,
                                         float timeFactor, bool paused) const {
    const SteadyInputs& last = mSteady;
    if (&play != last.mpPlay || &controller != last.mpController || !(timeFactor == last.mTimeFactor) ||
        !MayBeSteady(play))
        return false;
    const bool ambience = play.mSource.mKind == SoundSource::eKind_Ambience;
    if (!(play.mPitch == last.mPitch) || !(play.mMinDistance == last.mMinDistance) ||
        !(play.mMaxDistance == last.mMaxDistance) || !(play.mBus == last.mBus))
        return false;
    uint32_t flags = (paused ? eSteady_Paused : 0u) | (controller.mFlags.Test(ePlaybackLooping) ? eSteady_Looped : 0u) |
                     (play.mPlayIn3d != 0 || play.mUsePosition != 0 ? eSteady_In3d : 0u);
    const Vector3* position = nullptr;
    Vector3 agentPosition;
    if (!ambience) {
        if (play.mUsePosition != 0) {
            flags |= eSteady_HasPosition;
            position = &play.mExplicitPosition;
        } else if (const Agent* agent = play.mpAgent.Get(); agent != nullptr && agent->GetNode() != nullptr) {
            flags |= eSteady_HasPosition;
            agentPosition = agent->GetWorldPos();
            position = &agentPosition;
        }
    }
    if (flags != last.mFlags)
        return false;
    return position == nullptr ||
           (position->x == last.mPosition.x && position->y == last.mPosition.y && position->z == last.mPosition.z);
}

bool SoundChannelState::ReadSteadyInputs(const SoundInstanceParams& play, const PlaybackController& controller,
                                         float timeFactor, bool paused, SteadyInputs* pOut) const {
    if (!MayBeSteady(play))
        return false;
    const bool ambience = play.mSource.mKind == SoundSource::eKind_Ambience;
    pOut->mpPlay = &play;
    pOut->mpController = &controller;
    pOut->mTimeFactor = timeFactor;
    pOut->mPitch = play.mPitch;
    pOut->mMinDistance = play.mMinDistance;
    pOut->mMaxDistance = play.mMaxDistance;
    pOut->mBus = play.mBus;
    uint32_t flags = (paused ? eSteady_Paused : 0u) | (controller.mFlags.Test(ePlaybackLooping) ? eSteady_Looped : 0u) |
                     (play.mPlayIn3d != 0 || play.mUsePosition != 0 ? eSteady_In3d : 0u);
    // The position UpdatePosition would set.
    if (!ambience) {
        if (play.mUsePosition != 0) {
            flags |= eSteady_HasPosition;
            pOut->mPosition = play.mExplicitPosition;
        } else if (const Agent* agent = play.mpAgent.Get(); agent != nullptr && agent->GetNode() != nullptr) {
            flags |= eSteady_HasPosition;
            pOut->mPosition = agent->GetWorldPos();
        }
    }
    pOut->mFlags = flags;
    return true;
}

void SoundChannelState::UpdateSoundData(const SoundSystemImplementation& impl, PlaybackController& controller) {
    const SoundInstanceParams& play = *mpPlayData;
    PlaybackController* chore = play.mpChoreController.Get();
    PropertySet* properties = StateProperties(play);
    float pitch = play.mPitch;
    bool in3d = play.mPlayIn3d != 0;
    float minimum = play.mMinDistance;
    float maximum = play.mMaxDistance;
    bool lowPass = false;
    bool highPass = false;
    float lowCut = kStateDefaultLowPass;
    float highCut = 0.0f;
    if (properties != nullptr) {
        const int32_t cents = StateKey(properties, kSymSoundDataPitchCents, 0);
        pitch *= std::pow(10.0f, static_cast<float>(cents) * 0.30103f / 1200.0f);
        if (!in3d)
            in3d = StateKey(properties, kSymSoundDataPlayIn3dOnChoreAgent, false);
        if (minimum < 0.0f)
            minimum = StateKey(properties, kSymSound3dMinDistance, minimum);
        if (maximum < 0.0f)
            maximum = StateKey(properties, kSymSound3dMaxDistance, maximum);
        lowPass = StateKey(properties, kSymSoundDataEnableLowPassFilter, false);
        highPass = StateKey(properties, kSymSoundDataEnableHighPassFilter, false);
        lowCut = StateKey(properties, kSymSoundDataLowPassFilterCutoffFrequence, kStateDefaultLowPass);
        highCut = StateKey(properties, kSymSoundDataHighPassFilterCutoffFrequence, 0.0f);
    }
    const SoundParamTrack& pitchTrack = play.GetTrack(SoundInstanceParams::eTrack_Pitch);
    SoundParamTrack::Sample sample;
    if (pitchTrack.SampleTrack(chore, &sample)) {
        mSmoothedPitch = mSmoothedPitch + (sample.mValue - mSmoothedPitch) * sample.mContribution + sample.mAdditive;
        pitch *= mSmoothedPitch;
    }
    pitch *= pitchTrack.Value(nullptr, 1.0f);
    mParameters.SetPitch(pitch);

    if (StateSurroundAnimated(play)) {
        mParameters.SetSpatialEnabled(true);
        mParameters.SetSpatialValues(play.GetTrack(SoundInstanceParams::eTrack_SurroundDirection).Value(chore, 1.0f),
                                     play.GetTrack(SoundInstanceParams::eTrack_SurroundExtent).Value(chore, 1.0f));
        mParameters.SetSpatialValue3(play.GetTrack(SoundInstanceParams::eTrack_LfeSend).Value(chore, 1.0f));
    } else {
        mParameters.SetSpatialEnabled(false);
        mParameters.SetPan(play.GetTrack(SoundInstanceParams::eTrack_Pan).Value(chore, 0.0f));
    }
    const bool busDescription = static_cast<bool>(impl.mpMasterBusHolder);
    const float wet = play.GetTrack(SoundInstanceParams::eTrack_ReverbWetLevel).Value(chore, 1.0f);
    mParameters.SetReverbWetLevel(
        busDescription ? std::pow(10.0f, StateKey(properties, kSymSoundDataReverbWetMixDB, 0.0f) * 0.05f) * wet
                       : StateSceneReverbScale(controller));
    mParameters.SetLowPassEnabled(lowPass);
    mParameters.SetHighPassEnabled(highPass);
    const float lowTrack = play.GetTrack(SoundInstanceParams::eTrack_LowPassCutoff).Value(chore, 1.0f);
    mParameters.SetLowPassCutoff(lowCut + (kStateDefaultLowPass - lowCut) * (1.0f - lowTrack));
    mParameters.SetHighPassCutoff(highCut * play.GetTrack(SoundInstanceParams::eTrack_HighPassCutoff).Value(chore, 1.0f));
    const Symbol bus = StateSoundDataBus(play, controller, impl);
    mParameters.SetBus(bus);
    if (busDescription)
        mParameters.SetSnapshot(StateSnapshotOverride(play, controller, bus));
    mParameters.SetLooped(controller.mFlags.Test(ePlaybackLooping));
    mParameters.SetIn3d(in3d);
    if (in3d) {
        UpdatePosition();
        mParameters.Set3dDistances(minimum, maximum);
    }
}

void SoundChannelState::ReadEventParameterProperties() {
    const SoundInstanceParams& play = *mpPlayData;
    UpdatePosition();
    if (play.mpChoreResource != nullptr) {
        Map<Symbol, float> read;
        static const Symbol kLogicList("Audio Logic Properties");
        static const Symbol kAgentList("Audio Agent Properties");
        static const Symbol kLogicAgent("logic_game");
        Ptr<Agent> logic = Agent::FindAgent(kLogicAgent);
        StateReadAgentKeys(*play.mpChoreResource, kLogicList, logic.Get(), &read);
        StateReadAgentKeys(*play.mpChoreResource, kAgentList, play.mpAgent.Get(), &read);
        for (const auto& [name, value] : read)
            mpPlayData->mEventParameterValues[name] = value;
    }
    PlaybackController* chore = play.mpChoreController.Get();
    for (const SoundParamTrack& track : play.mExtraTracks)
        SetEventParameter(track.mKey, track.Value(chore, 1.0f));
    for (const auto& [name, value] : play.mEventParameterValues)
        SetEventParameter(name, value);
}

// ---- The play's parameters -----------------------------------------------------------------

const char* const SoundInstanceParams::kTrackKeys[eTrack_Count] = {
    "volume", "LangRes Volume", "pan", "Surround Direction", "Surround Extent", "LFE Send", "pitch",
    "Reverb Wet Level", "Low Pass Filter Cutoff", "High Pass Filter Cutoff"};

void SoundInstanceParams::NameTracks() {
    for (int32_t i = 0; i < eTrack_Count; ++i)
        mTracks[i].mKey = Symbol(kTrackKeys[i]);
}

void SoundInstanceParams::LockSource() {
    mLockedSource = mSource.mResource;
    HandleLock_ModifyLock(mLockedSource.GetHandleObjectInfo(), 1);
}

SoundInstanceParams::~SoundInstanceParams() {
    HandleLock_ModifyLock(mLockedSource.GetHandleObjectInfo(), -1);
}

void SoundInstanceParams::ClearTracks() {
    mContribution.Clear();
    for (SoundParamTrack& track : mTracks)
        track.Clear();
    mExtraTracks.clear();
}

}  // namespace SoundSystemInternal::MainThread
