#pragma once
// The script manager's process-wide data, shared by the files that implement ScriptManager.
// Not for use outside the script manager.
#include <cstdint>

#include "containers/DCArray.h"
#include "core/math/numbers/RandomGenerator.h"
#include "core/text/String.h"
#include "os/sync/CriticalSection.h"
#include "script/base/LuaHeap.h"
#include "script/runtime/ScriptManager.h"

class PropertySet;

struct ScriptManagerData {
    lua_State* mpMainState = nullptr;
    lua_State* mpCurrentState = nullptr;
    int mScriptObjectKeyRef = -2;  // LUA_NOREF
    int mWeakTableRef = -2;
    int mWeakSlotCounter = 0;
    int mFieldNameRefs[ScriptManager::kFieldNameCount] = {};
    int mVector3MetatableRef = -2;
    const void* mpVector3Metatable = nullptr;
    int mEngineMetatableRefs[ScriptManager::kEngineMetatableCount] = {};
    int mThreadMetatableRef = -1;
    const void* mpThreadMetatable = nullptr;
    DCArray<int> mAgentSetupCallbacks;
    String mCurrentScriptName;
    String mQueuedScriptFile;
    bool mbQueuedFileLoaded = false;
    bool mbPrintToConsole = true;  // script output reaches the console unless turned off
    PropertySet* mpPreferences = nullptr;
    uint64_t mLastCollectCycles = 0;
    LuaHeap mLuaHeap;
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
// The engine metatable a new binding of `pObject` gets.
ScriptManager::EngineMetatable MetatableFor(void* pObject, MetaClassDescription* pType);
}  // namespace ScriptObjectAccess

// Script objects: deletes every binding of the state that ends.
namespace ScriptObjects {
void DestroyAll();
}
