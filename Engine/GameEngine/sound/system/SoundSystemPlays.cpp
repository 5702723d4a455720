// The front end's plays: a request becomes a scheduler, which picks up its volume and event
// parameter curves from the chore that started it; the schedulers run once a frame and go when
// their play has ended and none of their channels is left. Chore elements of sound files and
// sound events start their plays through operation 3 of their types.
#include <algorithm>

#include "animation/Animation.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreAgentInst.h"
#include "animation/chores/ChoreInst.h"
#include "animation/chores/ChoreResource.h"
#include "animation/values/interface/AnimationValueInterfaceBase.h"
#include "containers/ComputedValue.h"
#include "engine/GameEngine.h"
#include "core/text/KeySymbols.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/types/SoundData.h"
#include "scene/world/Agent.h"
#include "script/runtime/PlaybackController.h"
#include "sound/SoundTypes.h"
#include "sound/system/SoundSystemImplementation.h"

namespace {

using SoundSystemInternal::MainThread::SoundInstanceParams;
using SoundSystemInternal::MainThread::SoundParamTrack;

// The names of a chore's control curves that drive the play itself, never an event parameter.
bool PlaysIsReservedName(const Symbol& name) { return SoundEventData::IsReservedParameterName(name); }

// The curves of every chore that encloses the play, innermost first, join `track`: of each
// controller up the chain, its chore's main agent's own resource curves `name` and, by
// `language`, `languageName` or `sfxName`.
void PlaysCollectChoreValues(PlaybackController* controller, bool language, const Symbol& name,
                             const Symbol& languageName, const Symbol& sfxName, SoundParamTrack* pTrack) {
    for (Ptr<PlaybackController> c(controller); c; c = c->GetParent()) {
        ChoreInst* inst = c->GetObjData<ChoreInst>(Symbol());
        Chore* chore = inst != nullptr ? inst->GetChore() : nullptr;
        if (chore == nullptr)
            continue;
        Ptr<ChoreAgent> main;
        for (int i = 0; i < chore->GetNumAgents() && !main; ++i) {
            Ptr<ChoreAgent> agent = chore->GetAgent(i);
            if (agent && agent->mFlags.Test(eChoreAgentIsChoreAgent))
                main = agent;
        }
        Ptr<ChoreResource> resource = main ? main->GetAgentResource() : Ptr<ChoreResource>();
        if (!resource)
            continue;
        Animation& control = resource->GetControlAnimation();
        for (const Symbol& wanted : {name, language ? languageName : sfxName})
            if (AnimationValueInterfaceBase* value = control.FindAnimatedValue(wanted, nullptr, 0, 0))
                pTrack->AddContribution(value, c);
    }
}

void PlaysAddChoreLevel(SoundInstanceParams& data, SoundInstanceParams::Track track, const char* name,
                        const char* languageName, const char* sfxName) {
    PlaysCollectChoreValues(data.mpController.Get(), data.mLanguage != 0, Symbol(name), Symbol(languageName),
                            Symbol(sfxName), &data.GetTrack(track));
}

// The element's curves that are not reserved names become Studio event parameters, each joined
// by its agents' " - Chore" curves.
void PlaysBindEventParameterTracks(SoundInstanceParams& data) {
    Animation& control = data.mpChoreResource->GetControlAnimation();
    for (const Ptr<AnimationValueInterfaceBase>& value : control.mValues) {
        // A curve that also drives the channel ("pitch", "pan", ...) is an event parameter
        // as well: only the reserved names are not.
        if (!value || PlaysIsReservedName(value->mName))
            continue;
        SoundParamTrack track(value->mName);
        track.mpTrack = value.Get();
        PlaysCollectChoreValues(data.mpController.Get(), data.mLanguage != 0, value->mName.Concatenated(" - Chore"),
                                value->mName.Concatenated(" - Chore Language"),
                                value->mName.Concatenated(" - Chore Sfx"), &track);
        data.mExtraTracks.push_back(track);
    }
}

// Loaded, or loaded now; a set no location holds is not asked for (nor reported missing).
bool PlaysPropertiesAvailable(const HandleBase& properties) {
    HandleObjectInfo* info = properties.GetHandleObjectInfo();
    if (info == nullptr || (!info->IsLoaded() && !info->ResourceExists()))
        return false;
    return Handle<PropertySet>(properties).GetObject() != nullptr;
}

bool PlaysIsStudioEvent(const SoundSource& source) {
    if (source.mKind == SoundSource::eKind_EventName)
        return !source.mEventName.mEventGuid.IsEmpty();
    return (source.mKind == SoundSource::eKind_EventData || source.mKind == SoundSource::eKind_SnapshotData) &&
           source.mResource.GetHandleObjectInfo() != nullptr;
}

}  // namespace

namespace SoundSystemInternal::MainThread {

void BindAgentParameterTracks(SoundSystemImplementation&, PlaybackScheduler& scheduler) {
    SoundInstanceParams& data = *scheduler.GetPlayData();
    // A sound file's play that brings no property set (a script's, a module's) reads the
    // sound's own: "<name>.prop", else the game's default sound set.
    if (data.mSource.mKind == SoundSource::eKind_SoundData && !PlaysPropertiesAvailable(data.mProperties)) {
        data.mProperties = SoundData::FindPropertySet(data.mSource.mResource.GetObjectName());
        PlaysPropertiesAvailable(data.mProperties);  // loaded now: the frame reads only a loaded set
    }
    if (data.mpChoreResource != nullptr) {
        Animation& control = data.mpChoreResource->GetControlAnimation();
        AnimationValueInterfaceBase* contribution = control.FindAnimatedValue(Symbol("voice contribution"), nullptr, 0, 0);
        if (contribution == nullptr)
            contribution = control.FindAnimatedValue(Symbol("contribution"), nullptr, 0, 0);
        data.mContribution.mpTrack = contribution;
        for (int32_t i = SoundInstanceParams::eTrack_LangResVolume; i < SoundInstanceParams::eTrack_Count; ++i) {
            SoundParamTrack& track = data.GetTrack(static_cast<SoundInstanceParams::Track>(i));
            track.mpTrack = control.FindAnimatedValue(track.mKey, nullptr, 0, 0);
        }
        if (PlaysIsStudioEvent(data.mSource))
            PlaysBindEventParameterTracks(data);
    }
    PlaysAddChoreLevel(data, SoundInstanceParams::eTrack_Volume, "Chore Volume", "Chore Language Volume",
                       "Chore Sfx Volume");
    PlaysAddChoreLevel(data, SoundInstanceParams::eTrack_Pitch, "Chore Pitch", "Chore Language Pitch", "Chore Sfx Pitch");
    PlaysAddChoreLevel(data, SoundInstanceParams::eTrack_ReverbWetLevel, "Chore Reverb Wet Level",
                       "Chore Language Reverb Wet Level", "Chore Sfx Reverb Wet Level");
    PlaysAddChoreLevel(data, SoundInstanceParams::eTrack_LowPassCutoff, "Chore Low Pass Filter Cutoff Frequency",
                       "Chore Language Low Pass Filter Cutoff Frequency", "Chore Sfx Low Pass Filter Cutoff Frequency");
    PlaysAddChoreLevel(data, SoundInstanceParams::eTrack_HighPassCutoff, "Chore High Pass Filter Cutoff Frequency",
                       "Chore Language High Pass Filter Cutoff Frequency",
                       "Chore Sfx High Pass Filter Cutoff Frequency");
}

}  // namespace SoundSystemInternal::MainThread

SoundSystemImplementation::PlaybackScheduler& SoundSystemImplementation::StartPlay(const SoundPlayRequest& request) {
    const int32_t id = mNextId++;
    PlaybackScheduler& play = mPlays.try_emplace(id, id, request).first->second;
    // Without a chore clock of its own a play follows its own controller's time.
    SoundInstanceParams& data = *play.GetPlayData();
    if (!data.mpChoreController)
        data.mpChoreController = data.mpController;
    play.WatchController(*this);
    SoundSystemInternal::MainThread::BindAgentParameterTracks(*this, play);
    play.Update(*this);
    return play;
}

void SoundSystemImplementation::UpdateSchedulers() {
    // One pass: a play's update only adds channels under new ids, so whether an earlier play
    // has finished is the same after the later ones' updates as before them.
    for (auto it = mPlays.begin(); it != mPlays.end();) {
        PlaybackScheduler& play = it->second;
        play.Update(*this);
        it = !play.GetPlayData() && play.IsFinished(*this) ? mPlays.erase(it) : std::next(it);
    }
}

SoundSystemImplementation::PlaybackScheduler* SoundSystemImplementation::FindPlay(int32_t id) {
    auto found = mPlays.find(id);
    return found != mPlays.end() ? &found->second : nullptr;
}

SoundSystemImplementation::SoundChannelState* SoundSystemImplementation::FindChannelOfPlay(int32_t id) {
    auto found = mChannels.find(id);
    return found != mChannels.end() ? &found->second : nullptr;
}

// ---- Chore elements ----------------------------------------------------------------------------

void BuildChoreSoundRequest(SoundPlayRequest* pOut, ChoreResource& element, Agent* agent,
                            const Ptr<PlaybackController>& controller, const SoundSource& source) {
    *pOut = SoundPlayRequest();
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    auto preference = [prefs](const char* key) {
        const float* value = prefs != nullptr ? prefs->GetKeyValue<float>(Symbol(key), true) : nullptr;
        return value != nullptr ? *value : 0.0f;
    };
    const bool* buffersOn = prefs != nullptr ? prefs->GetKeyValue<bool>(Symbol("Enable Lipsync Line Buffers"), true) : nullptr;
    const bool language = ChoreResource::IsLanguageType(element.GetObjectType()) && buffersOn != nullptr && *buffersOn;
    pOut->mLanguage = language ? 1 : 0;
    // The element's own properties ("Sound Data: ...") are what its sound reads each frame.
    pOut->mProperties = element.mResourceProperties.GetHandle();
    pOut->mSource = source;
    pOut->mpAgent = agent;
    pOut->mpController = controller;
    Ptr<PlaybackController> chore = controller ? controller->GetParent() : Ptr<PlaybackController>();
    if (language && chore)
        chore = chore->GetParent();
    pOut->mpChoreController = chore;
    pOut->mpChoreResource = &element;
    const float startBuffer = language ? preference("Lipsync Line Start Buffer") : 0.0f;
    const float endBuffer = language ? preference("Lipsync Line End Buffer") : 0.0f;
    for (const ChoreResource::Block& block : element.mBlocks)
        pOut->mWindows.push_back({block.mStartTime + startBuffer, block.mEndTime - endBuffer});
}
