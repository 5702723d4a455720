/*
 * Holds the process's idle groups in a map by name, where each entry keeps a counted reference.
 * Lookups return raw pointers, so a caller must not keep one across an update or a removal. The
 * per-frame update, the destructor and outside callers all drop groups through RemoveGroup.
 */
#include "animation/idles/IdleManager.h"

#include <vector>

#include "animation/idles/IdleSlotDefaults.h"
#include "app/prefs/PrefsSave.h"
#include "core/text/String.h"
#include "resource/propertyset/PropertySet.h"

namespace {

IdleManager* gIdleManager = nullptr;

}  // namespace

IdleManager* IdleManager::Get() {
    if (gIdleManager == nullptr)
        gIdleManager = new IdleManager();
    return gIdleManager;
}

IdleManager* IdleManager::GetIfExists() { return gIdleManager; }

void IdleManager::CreateProjectDefaults(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    IdleSlotDefaultsFile::CreateProjectDefaultProps(defaults);
    SavePropertySetToLocation(location, String(IdleSlotDefaultsFile::kFileName), &defaults);
}

void IdleManager::Shutdown() {
    // The global is cleared before the delete, so code that runs while the groups end gets null
    // from GetIfExists instead of a half-destroyed manager.
    IdleManager* manager = gIdleManager;
    gIdleManager = nullptr;
    delete manager;
}

IdleManager::~IdleManager() {
    // The names are copied because RemoveGroup erases from the map, which would invalidate the
    // iterator of a loop over it.
    std::vector<Symbol> names;
    for (const auto& entry : mGroups)
        names.push_back(entry.first);
    for (const Symbol& name : names)
        RemoveGroup(name);
}

IdleGroup* IdleManager::FindGroup(const Symbol& name) const {
    const auto found = mGroups.find(name);
    return found != mGroups.end() ? found->second.Get() : nullptr;
}

IdleGroup* IdleManager::CreateGroup(const Symbol& name) {
    if (mGroups.count(name) != 0)
        return nullptr;
    Ptr<IdleGroup> group(new IdleGroup(name));
    mGroups[name] = group;
    return group.Get();
}

IdleGroup* IdleManager::GetGroup(const Symbol& name, bool create) {
    IdleGroup* group = FindGroup(name);
    return group == nullptr && create ? CreateGroup(name) : group;
}

bool IdleManager::RemoveGroup(const Symbol& name) {
    const auto found = mGroups.find(name);
    if (found == mGroups.end())
        return false;
    // This reference keeps the group alive past the erase. Erasing first means a lookup made while
    // the instances end no longer finds the name.
    const Ptr<IdleGroup> group = found->second;
    mGroups.erase(found);
    group->RemoveAllIdleInstances();
    return true;
}

void IdleManager::Update() {
    // Collected first: removing ends controllers, whose callbacks may reach the manager.
    std::vector<Symbol> idle;
    // A new group survives its next update only if one of its instances is active by then.
    for (const auto& entry : mGroups)
        if (entry.second->CountActiveIdleInstances() == 0)
            idle.push_back(entry.first);
    for (const Symbol& name : idle)
        RemoveGroup(name);
}
