/*
 * Keeps a record on each agent whose property set inherits the module set and mirrors one boolean
 * key into it. Attaching creates the record, gives it to the agent's node as object data and only
 * then binds it to the property set, whose callbacks keep the flag current. The constructor and
 * destructor maintain a linked list shared by the whole file, so a record is listed for exactly as
 * long as it exists.
 */
#include "scene/modules/AfterEffect.h"

#include "app/prefs/PrefsSave.h"
#include "core/text/String.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "scene/base/AgentModuleLifecycle.h"
#include "scene/base/TypedMethodCallback.h"

namespace {

const Symbol kSelectableKey("Selectable");

// The list {count, head, tail} of every live record.
struct AfterEffectList {
    int32_t mCount = 0;
    AfterEffect* mpHead = nullptr;
    AfterEffect* mpTail = nullptr;
};
AfterEffectList gAfterEffects;

void DescribeAfterEffect(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    desc->mpLifecycle = &AgentModuleLifecycle<AfterEffect>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mSelectable", KV_META_OFFSET_OF(AfterEffect, mSelectable), GetTypeDescription<bool>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<AfterEffect>::Get() {
    return MetaBuildDescription<AfterEffect>(&DescribeAfterEffect);
}

void AfterEffect::CreateModuleProps(PropertySet& set) {
    set.SetKeyValue(kSelectableKey, false);
}

void AfterEffect::WriteModuleDefaults(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    CreateModuleProps(defaults);
    SavePropertySetToLocation(location, String(kModuleFile), &defaults);
}

void AfterEffect::AttachToAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || !props->HasParent(moduleSet, true))
        return;
    auto* record = new AfterEffect();
    // The node takes the record before any callback is registered. If it refuses, the record has
    // no agent yet, so deleting it only unlinks it.
    if (agent->GetNode()->AddObjData(record, Symbol()) == nullptr) {
        delete record;
        return;
    }
    record->SetAgent(agent);
}

AfterEffect* AfterEffect::FindForAgent(const Agent* agent) {
    if (agent == nullptr || agent->GetNode() == nullptr)
        return nullptr;
    return agent->GetNode()->GetObjData<AfterEffect>(Symbol());
}

AfterEffect* AfterEffect::GetFirst() {
    return gAfterEffects.mpHead;
}

int32_t AfterEffect::GetCount() {
    return gAfterEffects.mCount;
}

AfterEffect::AfterEffect() {
    // On an empty list the tail is null and the record becomes head too. With A listed, a new B
    // gets mpPrev = A, A gets mpNext = B, and the head stays A.
    mpPrev = gAfterEffects.mpTail;
    if (mpPrev != nullptr)
        mpPrev->mpNext = this;
    else
        gAfterEffects.mpHead = this;
    gAfterEffects.mpTail = this;
    ++gAfterEffects.mCount;
}

AfterEffect::~AfterEffect() {
    // The callbacks point at this record, so they must go before its memory does. A record that
    // was never bound has no agent and skips this.
    if (Agent* agent = mpAgent.Get())
        if (PropertySet* props = agent->GetAgentProperties())
            props->RemoveCallbackFromKeys(this, Symbol());
    mpAgent = nullptr;
    // A missing neighbour means this record was an end of the list, so the head or tail moves
    // instead. Removing the only record leaves both null.
    if (mpPrev != nullptr)
        mpPrev->mpNext = mpNext;
    else
        gAfterEffects.mpHead = mpNext;
    if (mpNext != nullptr)
        mpNext->mpPrev = mpPrev;
    else
        gAfterEffects.mpTail = mpPrev;
    --gAfterEffects.mCount;
}

// Needs a non-null agent.
void AfterEffect::SetAgent(Agent* agent) {
    mpAgent = agent;
    if (PropertySet* props = agent->GetAgentProperties()) {
        props->AddKeyCallback(kSelectableKey, MakeTypedMethodCallback(this, &AfterEffect::OnSelectable));
        // Fired after registering, so the flag takes the key's present value instead of waiting
        // for the next change.
        props->FireAllKeyCallbacks(this);
    }
}
