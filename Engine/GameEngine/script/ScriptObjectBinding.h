#pragma once
// The least of the script-object record that value conversion and script-object access need:
// an engine object bound to the Lua table that scripts hold for it. The table carries, under
// the key "__ScriptObject", an 8-byte userdata pointing back here. Bindings are found by the
// object's address; one object has at most one binding.
//
// The table is anchored in the registry (the binding keeps it alive), or, for types that ask
// for weak script objects, only in the weak table: then Lua may collect it, and the userdata's
// "__gc" deletes the binding. The script manager deletes every binding when its state ends.
// Main thread only.
#include <cstdint>

#include "core/Ptr.h"

struct lua_State;
class MetaClassDescription;

class ScriptObjectBinding {
public:
    ScriptObjectBinding(void* pObject, MetaClassDescription* pType);
    // Clears the userdata's pointer (when the state still exists), drops the anchors and
    // forgets the binding.
    ~ScriptObjectBinding();
    ScriptObjectBinding(const ScriptObjectBinding&) = delete;
    ScriptObjectBinding& operator=(const ScriptObjectBinding&) = delete;

    // Pushes the object's table, creating it on first use with the metatable its type asks
    // for; nil when the state cannot hold it.
    void PushTable(lua_State* L);
    bool HasTable() const { return mTableRef >= 0 || mWeakSlot >= 0; }

    void* GetObject() const { return mpObject; }
    MetaClassDescription* GetType() const { return mpType; }
    // Forgets the object (its owner is going); the table stays, bound to nothing.
    void ClearObject() { mpObject = nullptr; }
    bool IsWeak() const { return mbWeak; }
    // The table was collected: its anchors are gone.
    void MarkCollected();

    // Counts only; deletion is explicit (ScriptManager::DestroyScriptObject).
    void ModifyRefCount(int32_t delta) { mRefCount.Modify(delta); }
    friend void PtrModifyRefCount(ScriptObjectBinding* binding, int delta) { binding->ModifyRefCount(delta); }

    // The binding of `pObject`, or null.
    static ScriptObjectBinding* Find(const void* pObject);
    // Deletes every binding (state shutdown).
    static void DestroyAll();
    // Deletes every binding whose table the engine anchors (`weak` false) or that Lua holds
    // only weakly (`weak` true). A deletion that deletes others does not upset the walk.
    static void DestroyAllOfKind(bool weak);
    static int32_t GetCount();

private:
    void* mpObject;
    MetaClassDescription* mpType;
    int mTableRef = -1;
    int mWeakSlot = -1;
    bool mbWeak = false;
    AtomicRefCount mRefCount;
};
