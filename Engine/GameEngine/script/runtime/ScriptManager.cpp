#include "script/runtime/ScriptManager.h"

#include <cstdint>

#include <lua.hpp>

#include "core/console/ConsoleBase.h"
#include "core/console/ErrorMacros.h"
#include "core/math/numbers/RandomGenerator.h"
#include "script/base/LuaHeap.h"
#include "script/runtime/LuaReference.h"
#include "script/runtime/ScriptBaseFunctions.h"
#include "script/base/ScriptFunctionLibrary.h"
#include "script/runtime/LUAFunction.h"
#include "script/runtime/ScriptLibraryOrder.h"
#include "script/runtime/ScriptManagerData.h"
#include "script/runtime/ScriptObject.h"
#include "script/runtime/PlaybackController.h"
#include "engine/GameEngine.h"
#include "app/input/InputMapper.h"

namespace {

constexpr const char* kScriptObjectKey = "__ScriptObject";

constexpr const char* kFieldNames[ScriptManager::kFieldNameCount] = {
    "x", "y", "z", "w", "r", "g", "b", "a", "code", "type", "controller", "agent", "agentName",
    "yaw", "pitch", "min", "max",
};

constexpr const char* kEngineMetatableNames[ScriptManager::kEngineMetatableCount] = {
    "ScriptObjectMetaTable",     "PropertySetMetaTable", "AgentMetaTable",
    "ContainerMetaTable",        "ContainerIteratorMetaTable", "SymbolMetaTable",
    "GarbageCollectedScriptObjectMetaTable",
};

// Small helpers every state gets, run in this order.
constexpr const char* kEmbeddedTexts[] = {
    "_kvbCollectGlobals = true;",
    "function kvSetErrorOnGlobalCreation() _kvbCollectGlobals = false end",
    "function kvAgttemptToWriteReadOnlyTable(t, k, v) Print(\"Attemp to write read only value\") end",
    "function kvDoSystemFile(file) _kvbCollectGlobals = true dofile(file) end",
    "function math.log10(x) return math.log(x, 10) end",
};

ScriptManagerData& gManagerData = GetScriptManagerData();
ScriptManager::ResetHooks gResetHooks;

void RunResetHook(void (*hook)()) {
    if (hook != nullptr)
        hook();
}

// Whether the global `name` of `L` is a function (read raw, nothing reported).
bool HasGlobalFunction(lua_State* L, const char* name) {
    lua_pushglobaltable(L);
    lua_pushstring(L, name);
    lua_rawget(L, -2);
    const bool isFunction = lua_isfunction(L, -1);
    lua_pop(L, 2);
    return isFunction;
}

void ResetReferences() {
    gManagerData.mScriptObjectKeyRef = LUA_NOREF;
    gManagerData.mWeakTableRef = LUA_NOREF;
    gManagerData.mWeakSlotCounter = 0;
    for (int& ref : gManagerData.mFieldNameRefs)
        ref = LUA_NOREF;
    gManagerData.mVector3MetatableRef = LUA_NOREF;
    gManagerData.mpVector3Metatable = nullptr;
    gManagerData.mFinalizers = LuaFinalizerRecord();
    for (int& ref : gManagerData.mEngineMetatableRefs)
        ref = LUA_NOREF;
}

// An error outside any protected call: Lua ends the process when this returns, so the
// message is the last thing the console gets.
int LuaPanic(lua_State* L) {
    const char* message = lua_tostring(L, -1);
    ConsoleBase::Get().PrintfAt(kConsoleLevel_Error, nullptr, "Unprotected script error: %s\n",
                                message != nullptr ? message : "(error value is not a string)");
    return 0;
}

void RegisterLibraries(lua_State* L) {
    for (const ScriptFunctionLibrary* library : ScriptLibraryOrder::Get()) {
        if (library != nullptr)
            library->Register(L);
    }
}

// Room for the globals a new state receives: the engine's script functions (the libraries
// without a table of their own) and, beside them, the standard libraries and the helpers.
int CountGlobalsToRegister() {
    constexpr int kStandardGlobals = 64;
    int count = kStandardGlobals;
    for (const ScriptFunctionLibrary* library : ScriptLibraryOrder::Get()) {
        if (library == nullptr || library->mpName != nullptr)
            continue;
        for (const ScriptFunctionNode* node = library->mpFirst; node != nullptr; node = node->mpNext)
            ++count;
    }
    return count;
}

// Gives the new state `L` a globals table sized for every global registered next. Filled
// from empty, the table would be rebuilt at each power of two on the way to some 1,300
// entries, in each of the states a start makes. Nothing holds the state's first globals
// table yet: the registry's reference is the only one.
void ReplaceGlobalsWithSizedTable(lua_State* L) {
    lua_createtable(L, 0, CountGlobalsToRegister());
    lua_rawseti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
}

int CreateWeakTable(lua_State* L) {
    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

void RunEmbeddedTexts(lua_State* L) {
    // A failing text leaves its error on the stack; Initialize clears the stack afterwards.
    for (const char* text : kEmbeddedTexts) {
        if (luaL_loadstring(L, text) == LUA_OK)
            lua_pcall(L, 0, LUA_MULTRET, 0);
    }
}

void CreateMetatables(lua_State* L, ScriptStateSetUp* pOut) {
    luaL_newmetatable(L, "Vector3");
    ScriptValueMetatables::SetVector3Fields(L, lua_gettop(L));
    pOut->mpVector3Metatable = lua_topointer(L, -1);
    pOut->mVector3MetatableRef = luaL_ref(L, LUA_REGISTRYINDEX);
    for (int i = 0; i < ScriptManager::kEngineMetatableCount; ++i) {
        luaL_newmetatable(L, kEngineMetatableNames[i]);
        ScriptValueMetatables::SetEngineFields(L, lua_gettop(L), static_cast<ScriptManager::EngineMetatable>(i));
        pOut->mEngineMetatableRefs[i] = luaL_ref(L, LUA_REGISTRYINDEX);
    }
}

// The manager takes over the state that `setUp` describes as its main state. The reference
// table's slot is the one the set-up gave back last, so the table gets the registry number it
// always had; what depends on the manager's data is done here, on the main thread.
void AdoptState(const ScriptStateSetUp& setUp) {
    lua_State* L = setUp.mpState;
    gManagerData.mpMainState = L;
    gManagerData.mpStateHeap = setUp.mpHeap;
    static_cast<ScriptStateRefs&>(gManagerData) = setUp;
    gManagerData.mWeakSlotCounter = 0;
    LuaReference::InitTable(L);
    gManagerData.mpCompiledText = setUp.mpCompiledText;
    ScriptObjectAccess::InstallContainerReleaser();
}

// The heap behind the main state, else the manager's own.
LuaHeap& StateHeap() {
    return gManagerData.mpStateHeap != nullptr ? *gManagerData.mpStateHeap : gManagerData.mLuaHeap;
}

// Pushes the weak table; false (nothing pushed) when there is none.
bool PushWeakTable(lua_State* L) {
    if (gManagerData.mpMainState == nullptr || gManagerData.mWeakTableRef == LUA_NOREF)
        return false;
    lua_rawgeti(L, LUA_REGISTRYINDEX, gManagerData.mWeakTableRef);
    return true;
}

}  // namespace

bool BuildScriptState(LuaHeap* pHeap, ScriptStateSetUp* pOut) {
    lua_State* L = lua_newstate(&ScriptManager::LuaAlloc, pHeap);
    if (L == nullptr)
        return false;
    *pOut = ScriptStateSetUp();
    pOut->mpState = L;
    pOut->mpHeap = pHeap;
    lua_gc(L, LUA_GCSETPAUSE, 100);
    lua_gc(L, LUA_GCSETSTEPMUL, 400);
    // The set-up below makes little garbage: what it builds stays. With the collector paused
    // meanwhile (until the manager takes the state over), it does not walk the growing state
    // again and again (a third of the set-up's time); the scripts that run afterwards run
    // with it as always.
    lua_gc(L, LUA_GCSTOP, 0);
    lua_atpanic(L, LuaPanic);
    ReplaceGlobalsWithSizedTable(L);
    luaL_openlibs(L);
    ScriptBaseFunctions::Install(L);
    RegisterLibraries(L);

    lua_pushstring(L, kScriptObjectKey);
    pOut->mScriptObjectKeyRef = luaL_ref(L, LUA_REGISTRYINDEX);
    pOut->mWeakTableRef = CreateWeakTable(L);
    // The reference table's place, held until the manager makes the table (AdoptState).
    lua_pushboolean(L, false);
    const int referenceTableSlot = luaL_ref(L, LUA_REGISTRYINDEX);
    for (int i = 0; i < ScriptManager::kFieldNameCount; ++i) {
        lua_pushstring(L, kFieldNames[i]);
        pOut->mFieldNameRefs[i] = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    RunEmbeddedTexts(L);
    CreateMetatables(L, pOut);
    pOut->mThreadMetatableRef = ScriptManager::InitThreads(L, &pOut->mpThreadMetatable);
    luaL_unref(L, LUA_REGISTRYINDEX, referenceTableSlot);
    lua_settop(L, 0);
    pOut->mFinalizers = LuaFinalizerRecord::Of(L);
    return true;
}

void ScriptManager::Initialize(bool runSystemFile, bool runEngineScript) {
    Shutdown();
    ScriptStateSetUp setUp;
    if (!TakePreparedScriptState(&setUp)) {
        gManagerData.mLuaHeap.Create();
        const bool built = BuildScriptState(&gManagerData.mLuaHeap, &setUp);
        KV_FAIL_COND_MSG(!built, "No memory for the script state");
    }
    AdoptState(setUp);
    lua_State* L = setUp.mpState;
    gManagerData.mpCurrentState = nullptr;

    lua_pushboolean(L, gManagerData.mbQueuedFileLoaded);
    lua_setglobal(L, "loaded");
    gManagerData.mbQueuedFileLoaded = false;
    lua_pushboolean(L, false);
    lua_setglobal(L, "sceneOpenedFromTool");
    lua_gc(L, LUA_GCRESTART, 0);

    if (runEngineScript)
        RunEngineScript();
    if (runSystemFile)
        RunSystemFile();
}

void ScriptManager::SetResetHooks(const ResetHooks* hooks) {
    gResetHooks = hooks != nullptr ? *hooks : ResetHooks();
}

ScriptManager::ResetHooks ScriptManager::GetResetHooks() { return gResetHooks; }

void ScriptManager::Shutdown() {
    DiscardQueuedCalls();
    RunResetHook(gResetHooks.mpEndAllSubtitles);
    RunResetHook(gResetHooks.mpClearDialogUI);
    lua_State* L = gManagerData.mpMainState;
    // The scripts switch their own mappings off while the old state still exists.
    if (L != nullptr && HasGlobalFunction(L, "InputMapperDeactivateAll"))
        RunString(String("InputMapperDeactivateAll()"));
    // Whatever mappers the scripts left on: their mappings go, and their handler tables too,
    // whose registry references would name values of the next state.
    InputMapper::RemoveAllEventMappings();
    InputMapper::ClearScriptHandlers();
    // Engine callbacks that call Lua let go of their functions before the state closes.
    LUAFunction::ReleaseAll();
    GameEngine::SetShutdownCallback(nullptr);
    GameEngine::SetSuspendCallback(nullptr);
    RunResetHook(gResetHooks.mpReleaseLuaFunctions);
    RunResetHook(gResetHooks.mpClearSubtitleCallbacks);
    RunResetHook(gResetHooks.mpClearCursorScriptFunctions);
    ScriptObject::DestroyAllOfKind(false);
    PlaybackController::ProcessPendingAll();
    KillAllThreads(L);
    PlaybackController::ProcessPendingAll();
    if (L != nullptr) {
        ShutdownThreads(L);
        for (int ref : gManagerData.mFieldNameRefs)
            luaL_unref(L, LUA_REGISTRYINDEX, ref);
        for (int ref : gManagerData.mEngineMetatableRefs)
            luaL_unref(L, LUA_REGISTRYINDEX, ref);
        for (int ref : gManagerData.mAgentSetupCallbacks)
            luaL_unref(L, LUA_REGISTRYINDEX, ref);
        gManagerData.mAgentSetupCallbacks.ClearElements();
        LuaReference::ShutdownTable(L);
        // The state owns every block of the pool: closing it need not give them back one by
        // one (half of the close's time), the pool is emptied at once afterwards. A prepared
        // state's own heap then serves the next state made ahead, or is freed; when no state
        // is made over it and its close runs none of the game's finalizers, a worker closes it
        // meanwhile.
        LuaHeap& heap = StateHeap();
        const bool ownHeap = &heap != &gManagerData.mLuaHeap;
        if (!ownHeap || !ClosePreparedStateAway(L, &heap, gManagerData.mFinalizers)) {
            heap.BeginRelease();
            lua_close(L);
            heap.EndRelease();
            if (ownHeap && !KeepPreparedHeap(&heap))
                delete &heap;
        }
        gManagerData.mpStateHeap = nullptr;
        gManagerData.mpCompiledText = nullptr;
        gManagerData.mpMainState = nullptr;
        gManagerData.mpCurrentState = nullptr;
        ResetReferences();
    }
    KillAllThreads(nullptr);
    ScriptObject::DestroyAllOfKind(true);
    ScriptObjects::DestroyAll();  // anything left unanchored
    PlaybackController::ProcessPendingAll();
    ConsoleBase::Get().SetLevel(kConsoleLevel_Plain);
    ConsoleBase::Get().SetChannel(nullptr);
}

bool ScriptManager::IsInitialized() {
    return gManagerData.mpMainState != nullptr;
}

lua_State* ScriptManager::GetState() {
    return gManagerData.mpMainState;
}

lua_State* ScriptManager::GetCurrentState() {
    return gManagerData.mpCurrentState != nullptr ? gManagerData.mpCurrentState : gManagerData.mpMainState;
}

void ScriptManager::SetCurrentState(lua_State* L) {
    gManagerData.mpCurrentState = L;
}

void* ScriptManager::LuaAlloc(void* userData, void* block, size_t oldSize, size_t newSize) {
    return static_cast<LuaHeap*>(userData)->Realloc(block, oldSize, newSize);
}

const LuaHeap& ScriptManager::GetLuaHeap() {
    return StateHeap();
}

int32_t ScriptManager::GetBytesOutsidePool() {
    return StateHeap().GetBytesOutsidePool();
}

int ScriptManager::AddWeakReference(lua_State* L) {
    if (lua_isnil(L, -1) || !PushWeakTable(L)) {
        lua_pop(L, 1);
        return -1;
    }
    lua_rawgeti(L, -1, 0);
    const int freeHead = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    int slot = 0;
    if (freeHead != 0) {
        slot = freeHead;
        lua_rawgeti(L, -1, freeHead);
        lua_rawseti(L, -2, 0);
    } else {
        slot = ++gManagerData.mWeakSlotCounter;
    }
    lua_pushvalue(L, -2);
    lua_rawseti(L, -2, slot);
    lua_pop(L, 2);
    return slot;
}

void ScriptManager::PushWeakReference(lua_State* L, int slot) {
    if (slot < 0 || !PushWeakTable(L)) {
        lua_pushnil(L);
        return;
    }
    lua_rawgeti(L, -1, slot);
    lua_remove(L, -2);
}

void ScriptManager::ReleaseWeakReference(lua_State* L, int slot) {
    if (slot < 0 || !PushWeakTable(L))
        return;
    lua_rawgeti(L, -1, 0);
    lua_rawseti(L, -2, slot);
    lua_pushinteger(L, slot);
    lua_rawseti(L, -2, 0);
    lua_pop(L, 1);
}

void ScriptManager::PushScriptObjectKey(lua_State* L) {
    luaL_checkstack(L, 1, nullptr);
    if (gManagerData.mpMainState == nullptr) {
        lua_pushnil(L);
        return;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, gManagerData.mScriptObjectKeyRef);
}

void ScriptManager::PushFieldName(lua_State* L, FieldName field) {
    if (gManagerData.mpMainState == nullptr || field < 0 || field >= kFieldNameCount) {
        lua_pushnil(L);
        return;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, gManagerData.mFieldNameRefs[field]);
}

int ScriptManager::GetKeyRefX() {
    return gManagerData.mpMainState != nullptr ? gManagerData.mFieldNameRefs[eField_x] : LUA_NOREF;
}

int ScriptManager::GetKeyRefY() {
    return gManagerData.mpMainState != nullptr ? gManagerData.mFieldNameRefs[eField_y] : LUA_NOREF;
}

int ScriptManager::GetKeyRefZ() {
    return gManagerData.mpMainState != nullptr ? gManagerData.mFieldNameRefs[eField_z] : LUA_NOREF;
}

int ScriptManager::GetEngineMetatableReference(EngineMetatable metatable) {
    if (gManagerData.mpMainState == nullptr || metatable < 0 || metatable >= kEngineMetatableCount)
        return LUA_NOREF;
    return gManagerData.mEngineMetatableRefs[metatable];
}

const char* ScriptManager::GetEngineMetatableName(EngineMetatable metatable) {
    if (metatable < 0 || metatable >= kEngineMetatableCount)
        return "";
    return kEngineMetatableNames[metatable];
}

int ScriptManager::GetVector3MetatableReference() {
    if (gManagerData.mpMainState == nullptr)
        return LUA_NOREF;
    return gManagerData.mVector3MetatableRef;
}

const void* ScriptManager::GetVector3MetatableIdentity() {
    return gManagerData.mpVector3Metatable;
}

RandomGenerator& ScriptManager::GetRandomGenerator() {
    return gManagerData.mRandom;
}

bool ScriptManager::SetPrintToConsole(bool enabled) {
    const bool previous = gManagerData.mbPrintToConsole;
    gManagerData.mbPrintToConsole = enabled;
    return previous;
}

bool ScriptManager::IsPrintToConsole() {
    return gManagerData.mbPrintToConsole;
}

ScriptManagerData& GetScriptManagerData() {
    static ScriptManagerData sData;
    return sData;
}
