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
//
// Stored forms (little-endian; [x] is x in a block led by its int32 size, the size included):
//   DlgObjectPropsMap          int32 count, then each definition (no generator: after a read
//                              the next id lies past every stored id, so definitions added later
//                              never repeat one)
//   GroupDefinition            [UID::Owner: int32 id], int32 mGroupCat, int32 mVer,
//                              [mhProps: the property set's name as a uint64 Symbol]
//   DlgSystemSettings ("dss")  [mPropsMapUser], [mPropsMapProduction]
// Written maps are ordered by the property set's name (as an unsigned 64-bit value), and of
// definitions naming the same set only the first is kept; ids are kept.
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
    // Orders the definitions by their set's name and drops later ones naming the same set
    // (what writing does); ids and the next id stay.
    void SortForWrite();
    // Moves the next id past every id a definition holds.
    void MoveNextIDPastStored();

    DCArray<GroupDefinition*> mGroupDefinitions;
};

// The project's dialog-system settings ("dialog_system_settings.dss"): the group maps of the
// user (kind 1) and production (kind 2) property sets.
// New settings give every child's user set "module_dlg_choice_presentation.prop" as a group
// (category 1002) when the handle cache knows that resource.
class DlgSystemSettings {
public:
    DlgSystemSettings();

    // The map of property-set `kind`, or null (no map feeds kind 4).
    const DlgObjectPropsMap* GetPropsMap(int32_t kind) const;

    // The settings in force, or null: then no group applies. Unless set by hand, the project's
    // "dialog_system_settings.dss" is loaded on the first use at which the resource locations
    // hold one (a project without one is not an error and says nothing).
    static DlgSystemSettings* GetCurrent();
    // Settings set by hand take the place of the project's; null goes back to the project's.
    static void SetCurrent(DlgSystemSettings* settings);
    // Lets go of the project's settings; the next GetCurrent looks for the file again.
    static void ReleaseLoaded();
    // Empties both maps of the settings in force (ids start again at 1); nothing without them.
    static void ClearMaps();
    // The groups of the settings in force for an object.
    static void CollectGroupProps(int32_t kind, DlgObjectPropsMap::ObjectKind objectKind, int32_t classID,
                                  DCArray<Handle<PropertySet>>& out);

    DlgObjectPropsMap mPropsMapUser;
    DlgObjectPropsMap mPropsMapProduction;
};

KV_META_CLASS_NAME(DlgObjectPropsMap)
KV_META_CLASS_NAME(DlgObjectPropsMap::GroupDefinition)
KV_META_CLASS_NAME(DlgSystemSettings)
KV_META_DECLARE_TYPE(DlgObjectPropsMap)
KV_META_DECLARE_TYPE(DlgObjectPropsMap::GroupDefinition)
KV_META_DECLARE_TYPE(DlgSystemSettings)
