#pragma once
// The registries through which dialogs make their nodes and child sets by class id.
//
// DlgNodeClassInfo: one record per node class, in registration order: "Cancel Choices" 15,
// "Choices" 1, "Conditional" 2, "Chore" 3, "Exchange" 4, "Exit" 5, "Idle" 6, "Jump" 7,
// "Logic" 8, "Notes" 14, "Script" 9, "Sequence" 10, "Parallel" 16, "Start" 11, "Text" 12,
// "Wait" 13, "Marker" 17, "StoryBoard" 18, "Stats" 19, each with its class flags.
// DlgChildClassInfo: one record per child-set class: "Folder Child" 105 (held by folders, 21),
// "Choice" 100, "Pre-Choice" 101, "Post-Choice" 102 (by choices, 1), "Case" 104 (by
// conditionals, 2), "Element" 103 (by sequences, 10), "PElement" 106 (by parallels, 16),
// "Cohort" 107 (by stats, 19).
//
// The node classes themselves (their factories and default instances) come with the dialog
// graph; until a class is registered with them, its record names no factory and no prototype.
#include <cstdint>

#include "containers/DCArray.h"
#include "containers/Map.h"
#include "core/base/Ptr.h"
#include "core/text/Symbol.h"

class DlgNode;
class DlgChild;
class DlgNodeFactory;

struct DlgNodeClassInfo {
    Symbol mName;
    int32_t mClassID = 0;
    int32_t mClassFlags = 0;
    DlgNodeFactory* mpFactory = nullptr;
    DlgNode* mpPrototype = nullptr;

    // The registry in registration order; filled on first use.
    static DCArray<Ptr<DlgNodeClassInfo>>& GetRegistry();
    // The record of class `classID`, or null; a hit is remembered for the next lookup.
    static DlgNodeClassInfo* FindByID(int32_t classID);
    // The record named `name`, or null.
    static DlgNodeClassInfo* FindByName(const Symbol& name);
    // Empties the registry and the remembered hits (entries cleared, count 0).
    static void Shutdown();
};

struct DlgChildClassInfo {
    DlgChild* mpPrototype = nullptr;
    Symbol mName;
    int32_t mChildClassID = 0;
    int32_t mOwnerClassID = 0;

    static DCArray<Ptr<DlgChildClassInfo>>& GetRegistry();
    // The record of child class `childClassID`, or null.
    static DlgChildClassInfo* FindByID(int32_t childClassID);
    static void Shutdown();
};
