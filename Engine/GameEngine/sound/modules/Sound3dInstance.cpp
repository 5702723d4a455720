/*
 * Writes the default property sets of the 3D sound module, attaches a module to agents that
 * inherit them, and tells the playback base what to play and how. SetupAgent creates the instance,
 * and its constructor binds the keys to handlers that store each value in a member. The hooks at
 * the end read those members back for the base's per-frame pass, so the keys never talk to a
 * channel directly from here.
 */
#include "sound/modules/Sound3dInstance.h"

#include "app/prefs/PrefsSave.h"
#include "core/text/KeySymbols.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/locations/ResourceAddress.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/AgentModuleLifecycle.h"
#include "scene/base/TypedMethodCallback.h"
#include "scene/world/Agent.h"

namespace {

void Describe3dInstance(MetaClassDescription* desc) { desc->mpLifecycle = &AgentModuleLifecycle<Sound3dInstance>::kTable; }

}  // namespace

MetaClassDescription* MetaTypeDescriptor<Sound3dInstance>::Get() {
    return MetaBuildDescription<Sound3dInstance>(&Describe3dInstance);
}

void Sound3dInstance::CreateParamsProps(PropertySet& set) {
    // The two distances repeat the initialisers of mMinDistance and mMaxDistance. Change both
    // places together, or a module that has not yet received its keys holds other values than the
    // set.
    set.SetKeyValue(kSymSound3dMinDistance, 5.0f);
    set.SetKeyValue(kSymSound3dMaxDistance, 30.0f);
    set.SetKeyValue(kSymSound3dDrawMinMaxSpheres, false);
}

void Sound3dInstance::CreateModuleProps(PropertySet& set) {
    set.SetKeyValue(kSymSound3dFilename, Handle<SoundData>());
    set.SetKeyValue(kSymSound3dPlay, false);
    set.SetKeyValue(kSymSound3dLoop, false);
    set.SetKeyValue(kSymSound3dVolume, 1.0f);
    set.SetKeyValue(kSymSound3dPitch, 1.0f);
    set.SetKeyValue(kSymSound3dStream, false);
}

void Sound3dInstance::CreateModuleProperties(Ptr<ResourceConcreteLocation>& location) {
    PropertySet params;
    CreateParamsProps(params);
    // The params set is saved first and then linked by file name as the main set's parent. An
    // agent set that inherits the main set and overrides neither distance therefore finds 5 and 30
    // two levels up.
    SavePropertySetToLocation(location, String(kParamsFile), &params);
    PropertySet defaults;
    CreateModuleProps(defaults);
    Handle<PropertySet> parent;
    parent.SetObject(ResourceAddress(Symbol(kParamsFile)), GetTypeDescription<PropertySet>());
    defaults.AddParent(parent, false, false, false, false);
    SavePropertySetToLocation(location, String(kModuleFile), &defaults);
}

void Sound3dInstance::SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || !props->HasParent(moduleSet, true))
        return;
    auto* module = new Sound3dInstance(agent);
    // A null return means the node did not take the module, so it is still owned here and has to
    // be freed.
    if (agent->GetNode()->AddObjData(module, Symbol()) == nullptr)
        delete module;
}

Sound3dInstance::Sound3dInstance(Agent* agent) : SoundGenericPlaybackModuleInstance(agent) {
    BindKeys([this](PropertySet& props) {
        props.AddKeyCallback(kSymSound3dMinDistance, MakeTypedMethodCallback(this, &Sound3dInstance::OnMinDistance));
        props.AddKeyCallback(kSymSound3dMaxDistance, MakeTypedMethodCallback(this, &Sound3dInstance::OnMaxDistance));
        props.AddKeyCallback(kSymSound3dDrawMinMaxSpheres, MakeTypedMethodCallback(this, &Sound3dInstance::OnDrawSpheres));
        props.AddKeyCallback(kSymSound3dFilename, MakeTypedMethodCallback(this, &Sound3dInstance::OnFilename));
        props.AddKeyCallback(kSymSound3dPlay, MakeTypedMethodCallback(this, &Sound3dInstance::OnPlay));
        props.AddKeyCallback(kSymSound3dLoop, MakeTypedMethodCallback(this, &Sound3dInstance::OnLoop));
        props.AddKeyCallback(kSymSound3dVolume, MakeTypedMethodCallback(this, &Sound3dInstance::OnVolume));
        props.AddKeyCallback(kSymSound3dPitch, MakeTypedMethodCallback(this, &Sound3dInstance::OnPitch));
        props.AddKeyCallback(kSymSound3dStream, MakeTypedMethodCallback(this, &Sound3dInstance::OnStream));
    });
}

SoundSource Sound3dInstance::GetSoundReference() {
    // An unset handle has no object info and skips the kind. The kind is written on the SoundData
    // itself, not on the returned source: 1 with streaming set, 0 without.
    if (mhSound.GetHandleObjectInfo() != nullptr)
        if (SoundData* sound = mhSound.GetObject())
            sound->SetKind(mbStream ? 1 : 0);
    return SoundSource(mhSound, SoundSource::eKind_SoundData);
}

void Sound3dInstance::PreparePlayParams(SoundPlayParams* pParams) const { pParams->mPlayIn3d = 1; }

void Sound3dInstance::ApplyPlaybackParams(const Playback& playback) const {
    SoundSystem::SetChannel3dDistances(playback.mChannelId, mMinDistance, mMaxDistance);
    SoundSystem::SetChannelPitch(playback.mChannelId, mPitch);
}
