#pragma once
// The registry of idle groups by name. Made on first use and then updated once per frame as a
// Periodic: each frame it drops the groups none of whose instances plays any more.
#include <map>

#include "animation/idles/IdleGroup.h"
#include "core/base/Ptr.h"
#include "core/time/Periodic.h"

class ResourceConcreteLocation;

class IdleManager : public Periodic {
public:
    // The manager, made on first use.
    static IdleManager* Get();
    // The manager when one was made, else null (for callers that must not make one).
    static IdleManager* GetIfExists();
    // Ends the manager and every group (engine shutdown, tests).
    static void Shutdown();
    // Writes the project's idle slot defaults, "project_idle.prop", into `location`.
    static void CreateProjectDefaults(Ptr<ResourceConcreteLocation>& location);

    IdleGroup* FindGroup(const Symbol& name) const;
    // A new empty group; null when the name is taken.
    IdleGroup* CreateGroup(const Symbol& name);
    IdleGroup* GetGroup(const Symbol& name, bool create);
    // Ends and frees the group; false when there is none.
    bool RemoveGroup(const Symbol& name);
    int32_t GetGroupCount() const { return static_cast<int32_t>(mGroups.size()); }

    void Update() override;

private:
    IdleManager() = default;
    ~IdleManager() override;

    std::map<Symbol, Ptr<IdleGroup>> mGroups;
};
