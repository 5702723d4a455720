/*
 * Keeps an agent's list of resource indices in step with its chore, and finds, creates and renames
 * the resources tied to the agent by name. Each lookup asks the chore for the Symbol of the agent
 * name plus a suffix, so the name is the only link and no resource pointer is kept here. Without a
 * chore the lookups give null.
 */
#include "animation/chores/ChoreAgent.h"

#include "animation/chores/Chore.h"
#include "animation/chores/ChoreResource.h"

namespace {

constexpr int32_t kChoreAgentRuleFlag = 0x40;

}  // namespace

ChoreAgent::ChoreAgent() {
    mAgentEnabledRule.mFlags.Set(kChoreAgentRuleFlag);
}

void ChoreAgent::AddResourceIndex(int index) {
    for (int listed : mResources)
        if (listed == index)
            return;
    mResources.AddElement(index);
}

void ChoreAgent::RemoveResourceIndex(int index) {
    // Compacts in place: `kept` never passes `i`, so an entry is read before its slot is reused.
    // Removing 2 from {1, 2, 4} gives {1, 3}.
    int kept = 0;
    for (int i = 0; i < mResources.GetSize(); ++i) {
        const int listed = mResources[i];
        if (listed == index)
            continue;
        mResources[kept++] = listed > index ? listed - 1 : listed;
    }
    mResources.Truncate(kept);
}

void ChoreAgent::RemoveResourceIndexOnly(int index) {
    int kept = 0;
    for (int i = 0; i < mResources.GetSize(); ++i)
        if (mResources[i] != index)
            mResources[kept++] = mResources[i];
    mResources.Truncate(kept);
}

void ChoreAgent::SetIsChoreAgent(bool on) {
    if (on)
        mFlags.Set(eChoreAgentIsChoreAgent);
    else
        mFlags.Clear(eChoreAgentIsChoreAgent);
}

Ptr<ChoreResource> ChoreAgent::GetAgentResource() const {
    if (!mpChore)
        return Ptr<ChoreResource>();
    DCArray<int> found;
    mpChore->FindResourcesByName(Symbol(mAgentName), found);
    return found.IsEmpty() ? Ptr<ChoreResource>() : mpChore->GetResource(found[0]);
}

Ptr<ChoreResource> ChoreAgent::GetNamedAgentResource(const char* suffix, int32_t priority, int32_t flag, bool create) {
    if (!mpChore)
        return Ptr<ChoreResource>();
    const Symbol name(mAgentName + suffix);
    DCArray<int> found;
    if (mpChore->FindResourcesByName(name, found))
        return mpChore->GetResource(found[0]);
    if (!create)
        return Ptr<ChoreResource>();
    // Only a resource made here is entered in mResources; one that was found by name is returned
    // without touching the list, its priority or its flags.
    const int index = mpChore->AddResource(name, nullptr, eAddResource_AgentResource);
    Ptr<ChoreResource> resource = mpChore->GetResource(index);
    resource->mControlAnimation.ClearValues();
    resource->mPriority = priority;
    resource->mFlags.Set(flag);
    AddResourceIndex(index);
    return resource;
}

Ptr<ChoreResource> ChoreAgent::GetBlockingResource(bool create) {
    return GetNamedAgentResource(kChoreBlockingSuffix, kChoreBlockingPriority, eChoreResBlocking, create);
}

Ptr<ChoreResource> ChoreAgent::GetPathBlockingResource(bool create) {
    return GetNamedAgentResource(kChorePathBlockingSuffix, kChorePathBlockingPriority, eChoreResPathBlocking, create);
}

void ChoreAgent::SetAgentName(const String& name) {
    // The first naming only stores the name; no resource is looked up.
    if (mAgentName.empty()) {
        mAgentName = name;
        return;
    }
    Ptr<ChoreResource> own = GetAgentResource();
    if (own)
        own->SetResource(Symbol(name), nullptr);
    Ptr<ChoreResource> blocking = GetBlockingResource(false);
    if (blocking)
        blocking->SetResource(Symbol(name + kChoreBlockingSuffix), nullptr);
    Ptr<ChoreResource> pathBlocking = GetPathBlockingResource(false);
    if (pathBlocking)
        pathBlocking->SetResource(Symbol(name + kChorePathBlockingSuffix), nullptr);
    // Stored last, because the three lookups above build their names from the old mAgentName.
    mAgentName = name;
}
