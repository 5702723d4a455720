/*
 * Maps slot numbers to counted idle instances, at most one per slot, and stops an instance's idles
 * when its entry is removed. Creation refuses an occupied slot, so lookup comes first when either
 * outcome will do. Operations that stop many instances work from a copy of the slots or pointers,
 * not from the live map.
 */
#include "animation/idles/IdleGroup.h"

#include <vector>

Ptr<IdleInstance> IdleGroup::GetIdleInstance(int32_t slot) const {
    const auto found = mIdleInstances.find(slot);
    return found != mIdleInstances.end() ? found->second : Ptr<IdleInstance>();
}

Ptr<IdleInstance> IdleGroup::CreateIdleInstance(int32_t slot) {
    if (mIdleInstances.count(slot) != 0)
        return Ptr<IdleInstance>();
    Ptr<IdleInstance> instance(new IdleInstance(slot));
    mIdleInstances[slot] = instance;
    return instance;
}

Ptr<IdleInstance> IdleGroup::GetOrCreateIdleInstance(int32_t slot) {
    Ptr<IdleInstance> instance = GetIdleInstance(slot);
    return instance ? instance : CreateIdleInstance(slot);
}

bool IdleGroup::RemoveIdleInstance(int32_t slot) {
    const auto found = mIdleInstances.find(slot);
    if (found == mIdleInstances.end())
        return false;
    // Erasing the entry may drop the last reference, so this one keeps the object alive for
    // StopAll.
    const Ptr<IdleInstance> instance = found->second;
    mIdleInstances.erase(found);
    instance->StopAll();  // ends its idles even while someone else still holds it
    return true;
}

void IdleGroup::RemoveAllIdleInstances() {
    // Each removal erases a map entry, which would invalidate an iterator standing on it.
    std::vector<int32_t> slots;
    for (const auto& entry : mIdleInstances)
        slots.push_back(entry.first);
    for (int32_t slot : slots)
        RemoveIdleInstance(slot);
}

int32_t IdleGroup::CountActiveIdleInstances() const {
    int32_t count = 0;
    for (const auto& entry : mIdleInstances)
        if (entry.second->IsPlaying())
            ++count;
    return count;
}

void IdleGroup::StopAll(int32_t style, float seconds) {
    std::vector<Ptr<IdleInstance>> instances;  // a stop's callbacks may change the map
    for (const auto& entry : mIdleInstances)
        instances.push_back(entry.second);
    for (const Ptr<IdleInstance>& instance : instances)
        instance->Stop(style, seconds);
}
