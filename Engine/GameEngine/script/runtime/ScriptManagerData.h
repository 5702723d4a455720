#pragma once
// The script manager's process-wide data, shared by the files that implement ScriptManager.
// Not for use outside the script manager.
#include <cstdint>

#include "containers/DCArray.h"
#include "core/math/numbers/RandomGenerator.h"
#include "core/text/String.h"
#include "os/sync/CriticalSection.h"
#include "script/base/LuaFinalizerRecord.h"
#include "script/base/LuaHeap.h"
#include "script/runtime/ScriptManager.h"

class PropertySet;

// The registry references and identities a state's set-up makes, which the manager keeps for
// its main state.
struct ScriptStateRefs {
    int mScriptObjectKeyRef = -2;  // LUA_NOREF
    int mWeakTableRef = -2;
    int mFieldNameRefs[ScriptManager::kFieldNameCount] = {};
    int mVector3MetatableRef = -2;
    const void* mpVector3Metatable = nullptr;
    int mEngineMetatableRefs[ScriptManager::kEngineMetatableCount] = {};
    int mThreadMetatableRef = -1;
    const void* mpThreadMetatable = nullptr;
    LuaFinalizerRecord mFinalizers;  // the objects the set-up left with a finalizer
};

// What the set-up of a new state leaves for the manager, which takes it over as the main
// state: the state, the heap behind it and its references. A state made ahead of time
// (ScriptManager::PrepareStates) is set up on a worker with a heap of its own, so its record
// holds everything the worker made; only the manager's data is shared.
struct ScriptStateSetUp : ScriptStateRefs {
    lua_State* mpState = nullptr;
    LuaHeap* mpHeap = nullptr;
    // The text whose compiled chunk the preparation left in the state (RunString takes it).
    const char* mpCompiledText = nullptr;
};

// Makes a new state over `pHeap` and sets it up (libraries, script functions, registry
// references, metatables) without touching the manager's data, so a worker may run it while
// the main thread runs scripts. False, with nothing made, when Lua has no memory for it.
bool BuildScriptState(LuaHeap* pHeap, ScriptStateSetUp* pOut);

// A state made ahead of time, waited for when still being made; false when there is none
// (nothing asked ahead, all taken, or it could not be made).
bool TakePreparedScriptState(ScriptStateSetUp* pOut);

// Keeps the heap of a closed prepared state for the next state made ahead, made ready again
// (its pages stay warm), and starts making that state over it; false when no more are made,
// and the caller frees it.
bool KeepPreparedHeap(LuaHeap* pHeap);

// Closes the prepared state `L` (over its own `pHeap`) on a worker when it finalizes only what
// `finalizers` recorded, so the close cannot be seen: the job that makes the next state ahead
// over the heap closes it first, or, when no more states are made, a job of its own does and
// the heap is freed once the close has ended (ScriptManager::FinishStateCloses). False, with
// nothing done, when the close is the caller's.
bool ClosePreparedStateAway(lua_State* L, LuaHeap* pHeap, const LuaFinalizerRecord& finalizers);

// Pushes the chunk of `text` that the preparation of the main state `L` compiled, once;
// false (nothing pushed) when it compiled none of that text.
bool PushPreparedChunk(lua_State* L, const String& text);

struct ScriptManagerData : ScriptStateRefs {
    lua_State* mpMainState = nullptr;
    lua_State* mpCurrentState = nullptr;
    int mWeakSlotCounter = 0;
    DCArray<int> mAgentSetupCallbacks;
    String mCurrentScriptName;
    String mQueuedScriptFile;
    bool mbQueuedFileLoaded = false;
    bool mbPrintToConsole = true;  // script output reaches the console unless turned off
    PropertySet* mpPreferences = nullptr;
    uint64_t mLastCollectCycles = 0;
    LuaHeap mLuaHeap;       // behind the states the manager makes itself
    LuaHeap* mpStateHeap = nullptr;  // behind the main state: mLuaHeap or a prepared state's own
    const char* mpCompiledText = nullptr;  // a text compiled in the main state ahead of time
    RandomGenerator mRandom;
};

ScriptManagerData& GetScriptManagerData();

// The queued calls and their lock.
CriticalSection& GetQueuedCallsLock();
DCArray<QueuedScriptCall*>& GetQueuedCalls();

// Value conversion set-up: the "Vector3", Symbol and script-object metatables' functions.
namespace ScriptValueMetatables {
void SetVector3Fields(lua_State* L, int metatable);
void SetEngineFields(lua_State* L, int metatable, ScriptManager::EngineMetatable which);
}  // namespace ScriptValueMetatables

// Script-object access: the property-set, container and container-iterator metatables.
namespace ScriptObjectAccess {
void SetPropertySetFields(lua_State* L, int metatable);
void SetContainerFields(lua_State* L, int metatable);
void SetAgentFields(lua_State* L, int metatable);
void SetContainerIteratorFields(lua_State* L, int metatable);
// Lets containers release their script bindings (main thread: a state's set-up may run on a
// worker, so it is installed when the manager takes the state over).
void InstallContainerReleaser();
// The engine metatable a new binding of `pObject` gets.
ScriptManager::EngineMetatable MetatableFor(void* pObject, MetaClassDescription* pType);
// Whether agents' tables get the agent metatable (the preference "Use Agent Metatables").
bool UseAgentMetatables();
// An agent's table without the metatable: stores its properties' table under "mProps" in the
// table at `table`.
void StoreAgentProps(lua_State* L, int table, void* pAgent);
}  // namespace ScriptObjectAccess

// Script objects: deletes every binding of the state that ends.
namespace ScriptObjects {
void DestroyAll();
}
