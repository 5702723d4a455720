#pragma once
// Group property sets that the project's dialog-system settings hand to whole categories of
// dialog objects: a group definition names a property set and the objects it applies to
// (category 1000 every node, child and folder; 1001 every node; 1002 every child; 1003 every
// folder; a node class id 1-19 or a child class id 100-107 the objects of that class). An
// object's set of a kind gets the groups of the settings' map for that kind as parents
// (DlgObjectPropsOwner::SyncGroupProps): kind 1 the user map, kind 2 the production map; no
// map feeds kind 4.
//
// Definitions get their ids from the map (1, 2, ...); a definition read without one (-1) is
// given the next id.
#include <cstdint>

#include "containers/DCArray.h"
#include "core/base/Ptr.h"
#include "dialog/ids/UID.h"
#include "resource/handles/Handle.h"

class PropertySet;

class DlgObjectPropsMap : public UID::Generator {
public:
    enum Category : int32_t { eAllObjects = 1000, eAllNodes = 1001, eAllChildren = 1002, eAllFolders = 1003 };
    // Which kind of object asks: a node, a child (with its class id) or a folder.
    enum ObjectKind : int32_t { eNode = eAllNodes, eChild = eAllChildren, eFolder = eAllFolders };

    class GroupDefinition : public UID::Owner {
    public:
        bool AppliesTo(ObjectKind kind, int32_t classID) const;

        int32_t mVer = 2;
        int32_t mGroupCat = eAllObjects;
        Handle<PropertySet> mhProps;
    };

    DlgObjectPropsMap() = default;
    DlgObjectPropsMap(const DlgObjectPropsMap& other);
    DlgObjectPropsMap& operator=(const DlgObjectPropsMap& other);
    ~DlgObjectPropsMap() override;

    // A new definition with the next id.
    GroupDefinition* AddGroupDefinition();
    GroupDefinition* FindGroupDefinition(int32_t id) const;
    void RemoveGroupDefinition(int32_t id);
    // No definitions; ids start again at 1.
    void DeleteAll();
    // Gives every definition without an id (-1) the next one, in order (after a read).
    void AssignMissingIDs();
    // Appends, in list order, the sets of the definitions that apply; true when any did.
    bool CollectFor(ObjectKind kind, int32_t classID, DCArray<Handle<PropertySet>>& out) const;

    DCArray<GroupDefinition*> mGroupDefinitions;
};

// The project's dialog-system settings ("dialog_system_settings.dss"): the group maps of the
// user (kind 1) and production (kind 2) property sets.
class DlgSystemSettings {
public:
    // The map of property-set `kind`, or null (no map feeds kind 4).
    const DlgObjectPropsMap* GetMap(int32_t kind) const;

    // The settings in force, or null: then no group applies.
    static DlgSystemSettings* GetCurrent();
    static void SetCurrent(DlgSystemSettings* settings);
    // The groups of the settings in force for an object.
    static void CollectGroupProps(int32_t kind, DlgObjectPropsMap::ObjectKind objectKind, int32_t classID,
                                  DCArray<Handle<PropertySet>>& out);

    DlgObjectPropsMap mPropsMapUser;
    DlgObjectPropsMap mPropsMapProduction;
};
