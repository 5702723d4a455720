#pragma once
// Debugging, memory and developer functions: console verbosity, garbage collection, heap and
// video-memory figures, the handle cache's reclaim controls, authoring-note categories and
// the developer and tool hooks that answer as this platform does. Registered by the engine,
// debugging, SQL and profiler libraries (ScriptEngineLibrary.cpp).
struct lua_State;

namespace ScriptDebugFunctions {

int ConsoleSetVerbosity(lua_State* L);
int GarbageCollect(lua_State* L);
int GetHeapSizeMB(lua_State* L);
int GetHeapAllocated(lua_State* L);
int GetVramAllocated(lua_State* L);
int MemoryReclaimHeap(lua_State* L);
int MemoryReclaimVram(lua_State* L);
int MemorySetReclaimParams(lua_State* L);
int MemorySetIncrementalParams(lua_State* L);
int NoteAddCategory(lua_State* L);
int EnableControllerTimeCheats(lua_State* L);
int Trace(lua_State* L);
int SQLConnect(lua_State* L);
int ToolCommConnect(lua_State* L);
int QuibFunc2(lua_State* L);

// The shared stubs: nothing at all, the arguments back, false, and "reported" (console level
// 0 and no channel, no text).
int DoNothing(lua_State* L);
int Echo(lua_State* L);
int ReturnFalse(lua_State* L);
int ReturnTrue(lua_State* L);
void ReportQuietly();

}  // namespace ScriptDebugFunctions
