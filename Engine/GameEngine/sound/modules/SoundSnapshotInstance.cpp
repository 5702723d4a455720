/*
 * Lets an agent hold a sound snapshot through its properties. SetupAgent attaches a module to
 * agents that inherit the module set, and the constructor binds three keys. Pending levels,
 * starting and stopping come from the generic playback base, whose update asks GetSoundReference
 * what to play.
 */
#include "sound/modules/SoundSnapshotInstance.h"

#include "app/prefs/PrefsSave.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/AgentModuleLifecycle.h"
#include "scene/base/TypedMethodCallback.h"
#include "scene/world/Agent.h"
#include "sound/SoundTypes.h"

namespace {

const Symbol kSnapshotEventKey("Sound Snapshot - Snapshot Event");
const Symbol kSnapshotIntensityKey("Sound Snapshot - Intensity");
const Symbol kSnapshotActiveKey("Sound Snapshot - Active");

void DescribeSnapshotInstance(MetaClassDescription* desc) {
    desc->mpLifecycle = &AgentModuleLifecycle<SoundSnapshotInstance>::kTable;
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<SoundSnapshotInstance>::Get() {
    return MetaBuildDescription<SoundSnapshotInstance>(&DescribeSnapshotInstance);
}

void SoundSnapshotInstance::CreateModuleProps(PropertySet& set) {
    // The defaults name no event and are inactive, so an agent that only inherits the set plays
    // nothing.
    set.SetKeyValue(kSnapshotEventKey, SoundEventName<1>());
    set.SetKeyValue(kSnapshotIntensityKey, 1.0f);
    set.SetKeyValue(kSnapshotActiveKey, false);
}

void SoundSnapshotInstance::CreateModuleProperties(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    CreateModuleProps(defaults);
    SavePropertySetToLocation(location, String(kModuleFile), &defaults);
}

void SoundSnapshotInstance::SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || !props->HasParent(moduleSet, true))
        return;
    auto* module = new SoundSnapshotInstance(agent);
    if (agent->GetNode()->AddObjData(module, Symbol()) == nullptr)
        delete module;
}

SoundSnapshotInstance::SoundSnapshotInstance(Agent* agent) : SoundGenericPlaybackModuleInstance(agent) {
    // No key here changes the loop flag. With it set, an update at level 2 or 3 stops what is
    // running before it starts anew, so snapshots of one module do not pile up.
    mbLoop = true;  // a snapshot holds until it is switched off
    // The base constructor has already marked level 3, so the first ready update looks at the
    // module even if the fired values equal the defaults.
    BindKeys([this](PropertySet& props) {
        props.AddKeyCallback(kSnapshotEventKey, MakeTypedMethodCallback(this, &SoundSnapshotInstance::OnSnapshotEvent));
        props.AddKeyCallback(kSnapshotIntensityKey, MakeTypedMethodCallback(this, &SoundSnapshotInstance::OnIntensity));
        props.AddKeyCallback(kSnapshotActiveKey, MakeTypedMethodCallback(this, &SoundSnapshotInstance::OnActive));
    });
}

// An empty source makes the base's Start return before any playback is made. Otherwise the
// snapshot data is fetched, or created, by GUID alone; the event's name plays no part.
SoundSource SoundSnapshotInstance::GetSoundReference() {
    if (mSnapshotEvent.mEventGuid.IsEmpty())
        return SoundSource();
    return SoundSource(SoundEventSnapshotData::GetOrCreate(mSnapshotEvent.mEventGuid), SoundSource::eKind_SnapshotData);
}
