#pragma once
// A named set of idle instances, one per idle slot, that play background idles together. The
// dialog runtime starts idles in the slots of a group and stops the group's idles when a run
// ends; the idle manager drops a group once none of its instances plays.
#include <cstdint>
#include <map>

#include "animation/idles/IdleInstance.h"
#include "core/text/Symbol.h"

class IdleGroup {
public:
    explicit IdleGroup(const Symbol& name) : mName(name) {}
    ~IdleGroup() { RemoveAllIdleInstances(); }
    IdleGroup(const IdleGroup&) = delete;
    IdleGroup& operator=(const IdleGroup&) = delete;

    // The slot's instance, or null.
    Ptr<IdleInstance> GetIdleInstance(int32_t slot) const;
    // A new instance for the slot; null (nothing changed) when the slot has one.
    Ptr<IdleInstance> CreateIdleInstance(int32_t slot);
    Ptr<IdleInstance> GetOrCreateIdleInstance(int32_t slot);
    // Ends and frees the slot's instance; false when the slot is empty.
    bool RemoveIdleInstance(int32_t slot);
    void RemoveAllIdleInstances();
    // The instances that still play (a current idle, or idles fading).
    int32_t CountActiveIdleInstances() const;
    // IdleInstance::Stop on every instance, in slot order.
    void StopAll(int32_t style, float seconds);

    const Symbol& GetName() const { return mName; }
    int32_t GetCount() const { return static_cast<int32_t>(mIdleInstances.size()); }

    friend void PtrModifyRefCount(IdleGroup* group, int delta) {
        if (group->mRefCount.Modify(delta) == 0 && delta < 0)
            delete group;
    }

private:
    Symbol mName;
    std::map<int32_t, Ptr<IdleInstance>> mIdleInstances;
    AtomicRefCount mRefCount;
};
