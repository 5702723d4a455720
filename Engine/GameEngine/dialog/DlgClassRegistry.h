#pragma once
// The registries through which dialogs make their nodes and children by class id.
//
// DlgNodeClassInfo: one record per node class (nineteen), with its name, class id, node type
// flags, factory and prototype node. DlgChildClassInfo: one record per child class (eight),
// with its prototype, name, class id and the class id of the node kind that owns such
// children (21 for the folder child). The records are static objects of the classes
// (dialog/nodes/DlgNodeClasses.cpp registers them, in its order); the registries only point
// at them and are emptied at dialog-system shutdown.
#include <cstdint>

#include "containers/DCArray.h"
#include "core/base/Ptr.h"
#include "core/text/Symbol.h"

class DlgNode;
class DlgChild;
class DlgNodeFactory;
class MetaClassDescription;

struct DlgNodeClassInfo {
    Symbol mClassName;
    int32_t mClassID = 0;
    int32_t mTypeFlags = 0;
    DlgNodeFactory* mpFactory = nullptr;
    DlgNode* mpPrototype = nullptr;

    // The registry in registration order.
    static DCArray<Ptr<DlgNodeClassInfo>>& GetRegistry();
    // Appends `record` (growing the registry by the larger of 10 and its capacity).
    static void Register(DlgNodeClassInfo* record);
};

struct DlgChildClassInfo {
    DlgChild* mpPrototype = nullptr;
    Symbol mClassName;
    int32_t mClassID = 0;
    int32_t mParentClassID = 0;

    static DCArray<Ptr<DlgChildClassInfo>>& GetRegistry();
    static void Register(DlgChildClassInfo* record);
};

// The record of node class `classID`, or null; a hit is remembered for the next look-up.
DlgNodeClassInfo* FindNodeClassInfo(int32_t classID);
// The record named `name`, or null.
DlgNodeClassInfo* FindNodeClassInfoByName(const Symbol& name);
// The record of child class `classID`, or null.
DlgChildClassInfo* FindChildClassInfo(int32_t classID);
// The record of the child class described by `type`, or null: how a stored child type is
// known to be a child class at all.
DlgChildClassInfo* FindChildClassInfoByType(const MetaClassDescription* type);
// Empty the registries (and the remembered hits), as at dialog-system shutdown.
void ClearNodeClassInfos();
void ClearChildClassInfos();
