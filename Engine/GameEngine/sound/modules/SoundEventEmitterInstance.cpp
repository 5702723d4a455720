/*
 * Plays an event, or a legacy wave when no event is set, at an agent, and passes the agent's float
 * keys to the channel as event parameters. SetupAgent attaches the module and the constructor
 * binds its keys; the handlers only record values through the playback base. GetSoundReference,
 * PreparePlayParams and ApplyPlaybackParams are the hooks through which the base reads them. The
 * first two both test the event's guid, so they must agree on when the legacy wave is in use.
 * Applying parameters also subscribes to the forwarded keys, which brings later changes back
 * through the same path.
 */
#include "sound/modules/SoundEventEmitterInstance.h"

#include "app/prefs/PrefsSave.h"
#include "containers/Set.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/AgentModuleLifecycle.h"
#include "scene/base/TypedMethodCallback.h"
#include "scene/world/Agent.h"
#include "sound/SoundTypes.h"

namespace {

const Symbol kEmitterEventKey("Sound Event Emitter - Event Name");
const Symbol kEmitterWaveKey("Sound Event Emitter - Wav File Name (Legacy)");
const Symbol kEmitterIn3dKey("Sound Event Emitter - Play in 3d (Legacy)");
const Symbol kEmitterStreamKey("Sound Event Emitter - Stream (Legacy)");
const Symbol kEmitterMinKey("Sound Event Emitter - Min Distance (Legacy)");
const Symbol kEmitterMaxKey("Sound Event Emitter - Max Distance (Legacy)");
const Symbol kEmitterVolumeKey("Sound Event Emitter - Volume");
const Symbol kEmitterLoopKey("Sound Event Emitter - Event is Looping");
const Symbol kEmitterPlayKey("Sound Event Emitter - Play");
const Symbol kEmitterSpheresKey("Sound Event Emitter - Show 3d Spheres");

void DescribeEmitterInstance(MetaClassDescription* desc) {
    desc->mpLifecycle = &AgentModuleLifecycle<SoundEventEmitterInstance>::kTable;
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<SoundEventEmitterInstance>::Get() {
    return MetaBuildDescription<SoundEventEmitterInstance>(&DescribeEmitterInstance);
}

void SoundEventEmitterInstance::CreateModuleProps(PropertySet& set) {
    set.SetKeyValue(kEmitterEventKey, SoundEventName<0>());
    set.SetKeyValue(kEmitterWaveKey, Handle<SoundData>());
    set.SetKeyValue(kEmitterIn3dKey, false);
    set.SetKeyValue(kEmitterStreamKey, false);
    // Both distances match the initialisers of mMinDistance and mMaxDistance, so a change here
    // belongs there as well.
    set.SetKeyValue(kEmitterMinKey, 5.0f);
    set.SetKeyValue(kEmitterMaxKey, 10.0f);
    set.SetKeyValue(kEmitterVolumeKey, 1.0f);
    set.SetKeyValue(kEmitterLoopKey, false);
    set.SetKeyValue(kEmitterPlayKey, false);
    set.SetKeyValue(kEmitterSpheresKey, false);
}

void SoundEventEmitterInstance::CreateModuleProperties(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    CreateModuleProps(defaults);
    SavePropertySetToLocation(location, String(kModuleFile), &defaults);
}

void SoundEventEmitterInstance::SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || !props->HasParent(moduleSet, true))
        return;
    auto* module = new SoundEventEmitterInstance(agent);
    // The node owns the module once it accepts it; on a null return nobody else holds it, so it is
    // freed here.
    if (agent->GetNode()->AddObjData(module, Symbol()) == nullptr)
        delete module;
}

SoundEventEmitterInstance::SoundEventEmitterInstance(Agent* agent) : SoundGenericPlaybackModuleInstance(agent) {
    BindKeys([this](PropertySet& props) {
        using Self = SoundEventEmitterInstance;
        props.AddKeyCallback(kEmitterEventKey, MakeTypedMethodCallback(this, &Self::OnEventName));
        props.AddKeyCallback(kEmitterWaveKey, MakeTypedMethodCallback(this, &Self::OnLegacyWave));
        props.AddKeyCallback(kEmitterIn3dKey, MakeTypedMethodCallback(this, &Self::OnPlayIn3d));
        props.AddKeyCallback(kEmitterStreamKey, MakeTypedMethodCallback(this, &Self::OnStream));
        props.AddKeyCallback(kEmitterMinKey, MakeTypedMethodCallback(this, &Self::OnMinDistance));
        props.AddKeyCallback(kEmitterMaxKey, MakeTypedMethodCallback(this, &Self::OnMaxDistance));
        props.AddKeyCallback(kEmitterVolumeKey, MakeTypedMethodCallback(this, &Self::OnVolume));
        props.AddKeyCallback(kEmitterLoopKey, MakeTypedMethodCallback(this, &Self::OnLooping));
        props.AddKeyCallback(kEmitterPlayKey, MakeTypedMethodCallback(this, &Self::OnPlay));
        props.AddKeyCallback(kEmitterSpheresKey, MakeTypedMethodCallback(this, &Self::OnShowSpheres));
    });
}

// The object info test comes first, so an empty handle is never asked for its object.
bool SoundEventEmitterInstance::LegacyWaveLoads() const {
    return mhLegacyWave.GetHandleObjectInfo() != nullptr && mhLegacyWave.GetObject() != nullptr;
}

SoundSource SoundEventEmitterInstance::GetSoundReference() {
    // The guid alone decides: an event that is set wins even if the legacy wave loads, and the
    // wave and its stream flag are then left untouched.
    if (!mEventName.mEventGuid.IsEmpty())
        return SoundSource(SoundEventData::GetOrCreate(mEventName.mEventGuid), SoundSource::eKind_EventData);
    if (LegacyWaveLoads())
        mhLegacyWave.GetObject()->SetKind(mbStream ? 1 : 0);
    return SoundSource(mhLegacyWave, SoundSource::eKind_SoundData);
}

void SoundEventEmitterInstance::PreparePlayParams(SoundPlayParams* pParams) const {
    // For an event the field keeps whatever the caller put there, so the legacy 3D key has no say
    // over it. With no event and a wave that loads, the key decides: 1 for 3D, 0 for flat.
    if (mEventName.mEventGuid.IsEmpty() && LegacyWaveLoads())
        pParams->mPlayIn3d = mbPlayIn3d ? 1 : 0;
}

void SoundEventEmitterInstance::ApplyPlaybackParams(const Playback& playback) {
    ForwardEventParameters(playback.mChannelId);
    SoundSystem::SetChannel3dDistances(playback.mChannelId, mMinDistance, mMaxDistance);
}

void SoundEventEmitterInstance::ForwardEventParameters(int32_t channelId) {
    PropertySet* props = mpAgent ? mpAgent->GetAgentProperties() : nullptr;
    if (props == nullptr)
        return;
    // The keys are gathered into a local set, so adding callbacks to the property set further down
    // does not disturb the loop.
    Set<Symbol> keys;
    props->GetKeys(keys, true);
    MetaClassDescription* floatType = GetTypeDescription<float>();
    for (const Symbol& key : keys) {
        // Only the module's own volume and distances stay out: any other float key of the agent,
        // another module's too, may be a parameter of the event.
        if (key == kEmitterVolumeKey || key == kEmitterMinKey || key == kEmitterMaxKey)
            continue;
        // Only exact floats pass; a bool such as the loop key is skipped. An agent with the
        // module's volume at 1.0, its loop flag and a float key "Wind" at 0.4 sends one parameter,
        // "Wind" with 0.4.
        if (props->GetKeyValueType(key) != floatType)
            continue;
        const float* value = props->GetKeyValue<float>(key, true);
        SoundSystem::SetChannelEventParameter(channelId, key, value != nullptr ? *value : 0.0f);
        FunctionBase* callback = MakeTypedMethodCallback(this, &SoundEventEmitterInstance::OnParameterKeyChanged);
        // Parameters are applied again after each change, so a key met before already has this
        // callback. Without the test every pass would add another one. The candidate has to be
        // built to make the comparison, and it is deleted when the set already has its equal,
        // since nothing else owns it then.
        if (props->HasKeyCallback(key, callback))
            delete callback;
        else
            props->AddKeyCallback(key, callback);
    }
}
