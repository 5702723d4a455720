#pragma once
// ScriptObject: the bridge between one engine object and the Lua table that stands for it in
// scripts. The table carries, under the key "__ScriptObject", an 8-byte userdata cell
// pointing back here. Script objects are found by the object's address; one object has at
// most one script object.
//
// The table is anchored in the registry (the script object keeps it alive), or, for types
// that ask for weak script objects, only in the weak table: then Lua may collect it, and the
// cell's "__gc" deletes the script object. An engine object that goes first lets go of its
// script object (ReleaseObject): the script object is marked dead, so its table pushes as
// nil and reaches no object, and is made weak so that Lua reclaims it. The script manager
// deletes every script object when its state ends. Main thread only.
#include <cstdint>

#include "containers/LinkedList.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"

struct lua_State;
class MetaClassDescription;

class ScriptObject {
public:
    ScriptObject(void* pObject, MetaClassDescription* pType);
    // Lets go of the object (SetObject with null), clears the cell's pointer (when the state
    // still exists), drops the anchors and leaves the index.
    ~ScriptObject();
    ScriptObject(const ScriptObject&) = delete;
    ScriptObject& operator=(const ScriptObject&) = delete;

    // Pushes the object's table, creating it on first use with the metatable its type asks
    // for; nil when the script object is dead or the state cannot hold it.
    void PushTable(lua_State* L);
    bool HasTable() const { return mTableRef >= 0 || mWeakSlot >= 0; }
    // Lets go of the table (its registry or weak-table anchor); nothing without a table or
    // state. With `clear`, the table first loses its back-pointer: its cell points nowhere and
    // its "__ScriptObject" entry is nil, so a script that still holds it reaches no object. The
    // next push makes a new table.
    void ReleaseTable(bool clear);

    void* GetObject() const { return mpObject; }
    MetaClassDescription* GetType() const { return mpType; }
    // Wraps `pObject` of `pType` instead: the old object's type hears that it is no longer
    // wrapped (detach), the index forgets it; the new one's type hears that it is (attach).
    // Null wraps nothing.
    void SetObject(void* pObject, MetaClassDescription* pType);
    // Forgets the object (its owner is going) without telling its type; the table stays,
    // bound to nothing.
    void ClearObject();
    // The engine object is being destroyed while scripts may still hold its table: lets go
    // of it (SetObject with null), marks the script object dead and makes it weak, so that
    // Lua collects the table and with it the script object.
    void ReleaseObject();
    // Moves the table's anchor from the registry to the weak table; nothing for a weak script
    // object or without a table or state.
    void MakeWeak(lua_State* L);
    bool IsWeak() const { return mbWeak; }
    bool IsDead() const { return mbDead; }
    // The object is gone: pushes give nil from now on.
    void MarkDead() { mbDead = true; }
    // Lua collected the table (its anchors are gone); the script object is dead.
    void MarkCollected();
    // "Handle<" + the handled type's clean name + ">" for a handle record, the clean name of
    // the wrapped type otherwise; empty without a type.
    String GetTypeName() const;

    // Counts only; deletion is explicit (ScriptManager::DestroyScriptObject).
    void ModifyRefCount(int32_t delta) { mRefCount.Modify(delta); }
    friend void PtrModifyRefCount(ScriptObject* object, int delta) { object->ModifyRefCount(delta); }

    // The script object of `pObject`, or null. A weak script object whose table Lua has
    // collected (its cell's finaliser not run yet) is deleted here, and null is returned: the
    // next push wraps the object afresh.
    static ScriptObject* Find(const void* pObject);
    // Deletes every script object (state shutdown), those that wrap nothing any more too.
    static void DestroyAll();
    // Deletes every script object whose table the engine anchors (`weak` false) or that Lua
    // holds only weakly (`weak` true), dead ones included. A deletion that deletes others does
    // not upset the walk.
    static void DestroyAllOfKind(bool weak);
    // Live script objects, dead ones whose tables Lua has not collected yet included.
    static int32_t GetCount();

private:
    friend class LinkedList<ScriptObject>;  // every live script object, in creation order
    ScriptObject* mpPrev = nullptr;
    ScriptObject* mpNext = nullptr;

    // The table as anchored (registry or weak table), nil when it has none.
    void PushAnchoredTable(lua_State* L);
    // Sets the agent table's "mProps" entry to nil.
    void DropAgentProps();
    // True for a weak script object whose table Lua has collected while its cell still waits
    // for its finaliser.
    bool TableCollected(lua_State* L);
    // The cell of a table Lua collected points nowhere, so its pending finaliser deletes
    // nothing (the script object may be wrapped anew or deleted first).
    void CutCollectedCell();

    void* mpObject;
    MetaClassDescription* mpType;
    int mTableRef = -1;
    int mWeakSlot = -1;
    // The current table's cell while the table is anchored; null once it is released.
    ScriptObject** mppLuaCell = nullptr;
    bool mbWeak = false;
    bool mbDead = false;
    AtomicRefCount mRefCount;
};
