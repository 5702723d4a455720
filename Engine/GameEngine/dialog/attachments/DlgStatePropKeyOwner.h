#pragma once
// The keys under which the dialog runtime keeps one node's or child's state in the dialog
// state set ("all_dlg_state.prop"), one per kind of state. A key is the object's DlgObjID
// Symbol continued over a fixed text, so two objects never share one. The keys are derived
// at run time and never stored.
#include <cstdint>

#include "containers/Map.h"
#include "core/text/DlgObjID.h"
#include "core/text/Symbol.h"

class PropertySet;

class DlgStatePropKeyOwner {
public:
    // Kinds of state, with the text their key continues the identifier with.
    enum StateKind : int32_t {
        eCompleteCycles = 1,    // "complete cycles"
        eCurElemIndex = 2,      // "cur elem index"
        eFinished = 4,          // "finished"
        eFinalShuffle = 5,      // "final shuffle"
        eElemData = 6,          // "elem data"
        eElemUsesInCycle = 7,   // "elem uses in cycle"
        eVisDiedOff = 256,      // "vis died off"
    };

    DlgStatePropKeyOwner() = default;
    DlgStatePropKeyOwner(const DlgStatePropKeyOwner&) = default;
    DlgStatePropKeyOwner& operator=(const DlgStatePropKeyOwner&) = default;
    virtual ~DlgStatePropKeyOwner() = default;

    // The text a key of `kind` continues the identifier with; null for a kind not in use.
    static const char* GetKindSuffix(int32_t kind);

    // Names the key of `kind` base.Concat(text) unless the kind has one already (the first
    // name stays).
    void RegisterKey(const Symbol& base, int32_t kind, const char* text);
    // RegisterKey with the object's identifier as base.
    void EnsureStatePropKey(const DlgObjID& id, int32_t kind, const char* text) { RegisterKey(id.mID, kind, text); }
    // The key of `kind`, or the empty Symbol.
    const Symbol& GetKey(int32_t kind) const;
    const Symbol& GetStatePropKey(int32_t kind) const { return GetKey(kind); }
    // Removes every key named here from `set`, in ascending kind order. Nothing for null.
    void RemoveKeysFrom(PropertySet* set) const;
    void RemoveStateProps(PropertySet* set) const { RemoveKeysFrom(set); }
    // Forgets the object's state in `set`: its keys, then the start count kept for `id`.
    void ClearStateOf(PropertySet* set, const DlgObjID& id) const;

    // The dialog runtime keeps the start counts and installs how one is forgotten; without it
    // only the keys go.
    using ExecutionCountReset = void (*)(PropertySet* set, const DlgObjID& id);
    static void SetExecutionCountReset(ExecutionCountReset reset);

    Map<int, Symbol> mStatePropKeys;
};
