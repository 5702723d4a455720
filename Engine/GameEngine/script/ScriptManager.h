#pragma once
// The script manager: process-wide functions and data around the program's one Lua state,
// the main state, on which all engine code and all scripts run. Main thread only.
//
//     ScriptManager::Initialize(false, false);
//     lua_State* L = ScriptManager::GetState();
//     ...
//     ScriptManager::Shutdown();
//
// Lua numbers are 32-bit floats: every integer given to or read from a script passes through
// a float (16777217 reads back as 16777216).
#include <cstddef>
#include <cstdint>

struct lua_State;
class LuaHeap;
class RandomGenerator;

class ScriptManager {
public:
    // Field names that value conversion pushes from registry references, in this order.
    enum FieldName : int32_t {
        eField_x, eField_y, eField_z, eField_w, eField_r, eField_g, eField_b, eField_a,
        eField_code, eField_type, eField_controller, eField_agent, eField_agentName,
        eField_yaw, eField_pitch, eField_min, eField_max,
        kFieldNameCount
    };
    // The engine metatables, each registered under its name (GetEngineMetatableName).
    enum EngineMetatable : int32_t {
        eMeta_ScriptObject, eMeta_PropertySet, eMeta_Agent, eMeta_Container,
        eMeta_ContainerIterator, eMeta_Symbol, eMeta_GarbageCollectedScriptObject,
        kEngineMetatableCount
    };

    // (Re)creates the main state: shuts any old one down, creates the Lua pool on first use,
    // opens the standard libraries with the engine's replacements, registers the script
    // libraries in their fixed order and prepares the registry references and metatables.
    // On failure (no memory for a state) prints to the console and leaves no state. The
    // start-up scripts named by the flags are not run yet: loading them needs the script
    // loader, which does not exist yet; a set flag is reported on the console.
    static void Initialize(bool runSystemFile, bool runEngineScript);
    // Releases the engine's registry references and closes the main state; harmless when
    // no state exists.
    static void Shutdown();

    // True when a main state exists.
    static bool IsInitialized();
    // The main state, or null.
    static lua_State* GetState();
    // The script thread being resumed, else the main state.
    static lua_State* GetCurrentState();
    // Set while a script thread runs; null restores the main state.
    static void SetCurrentState(lua_State* L);

    // The state's lua_Alloc: small blocks from the Lua pool, the rest from the engine heap.
    static void* LuaAlloc(void* userData, void* block, size_t oldSize, size_t newSize);
    // The memory behind every state (its pool exists from the first Initialize on).
    static const LuaHeap& GetLuaHeap();
    // Requested bytes of Lua blocks currently held in the engine heap.
    static int32_t GetBytesOutsidePool();

    // Pops the value on top of `L` and keeps it weakly; answers its slot, or -1 for nil.
    // -1 also when no main state exists.
    static int AddWeakReference(lua_State* L);
    // Pushes the value kept in `slot`; nil when it was collected or the slot is unknown.
    static void PushWeakReference(lua_State* L, int slot);
    // Frees `slot` for reuse; negative slots are ignored.
    static void ReleaseWeakReference(lua_State* L, int slot);

    // Pushes the key string "__ScriptObject" (nil when no main state exists).
    static void PushScriptObjectKey(lua_State* L);
    // Pushes the interned field name `field`; nil for an unknown field or no main state.
    static void PushFieldName(lua_State* L, FieldName field);
    // Registry reference of an engine metatable; LUA_NOREF when no main state exists.
    static int GetEngineMetatableReference(EngineMetatable metatable);
    static const char* GetEngineMetatableName(EngineMetatable metatable);
    // Registry reference and identity (lua_topointer) of the "Vector3" metatable.
    static int GetVector3MetatableReference();
    static const void* GetVector3MetatableIdentity();

    // Reads a script and pushes either its chunk (true) or an error value (false).
    using ScriptLoader = bool (*)(lua_State* L, const char* name);
    // Loads the script `name` as a chunk on top of `L` through the installed loader. Without
    // one (the engine's enciphered-script loader is not built yet) it pushes
    // "Couldn't read file: <name>" and answers false. A null name fails the same way.
    static bool LoadScript(lua_State* L, const char* name);
    // Installs the loader behind LoadScript (and so behind require, dofile and loadfile);
    // null restores the failing default. Answers the previous loader.
    static ScriptLoader SetScriptLoader(ScriptLoader loader);

    // The generator behind math.random and math.randomseed.
    static RandomGenerator& GetRandomGenerator();

    // Whether the scripts' `print` writes its text to the console on the "ScriptOutput"
    // channel. Off by default: shipped scripts print nothing. Answers the previous setting.
    static bool SetPrintToConsole(bool enabled);
    static bool IsPrintToConsole();
};
