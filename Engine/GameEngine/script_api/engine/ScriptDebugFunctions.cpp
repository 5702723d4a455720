/*
 * Answers script calls for console settings, memory figures and cache reclaim, next to small stubs
 * that many script names can share. A Lua function's return value is the number of results taken
 * from the top of the stack, so the bodies either clear the stack and push an answer or leave the
 * arguments there to hand them back. Where arguments are read and the stack is then cleared, the
 * reading comes first. The memory functions work on the one HandleObjectCache and its shared
 * settings, and the reporting stubs go through ReportQuietly, which changes the global console.
 */
#include "script_api/engine/ScriptDebugFunctions.h"

#include <lua.hpp>

#include "core/console/ConsoleBase.h"
#include "core/math/colour/Color.h"
#include "core/memory/EngineHeap.h"
#include "dialog/NoteCategory.h"
#include "resource/handles/HandleObjectCache.h"
#include "script/runtime/ScriptManager.h"

namespace {

// `value`, or `fallback` when it is 0 (a missing argument reads as 0).
float DebugOrDefault(float value, float fallback) {
    return value != 0.0f ? value : fallback;
}

int32_t DebugOrDefault(int32_t value, int32_t fallback) {
    return value != 0 ? value : fallback;
}

// lua_tonumber gives 0 for a missing or non-numeric argument, which is what lets DebugOrDefault
// put the default in its place.
float DebugNumber(lua_State* L, int index) {
    return static_cast<float>(lua_tonumber(L, index));
}

// Video memory counts apart when the renderer reports a budget of its own.
bool DebugVideoCountedApart() {
    HandleObjectCache* cache = HandleObjectCache::Get();
    return cache != nullptr && cache->GetVideoMemoryBudget() > 0;
}

uint64_t DebugVideoBytesInUse() {
    HandleObjectCache* cache = HandleObjectCache::Get();
    return cache != nullptr ? cache->GetVideoMemoryUsed() : 0;
}

}  // namespace

namespace ScriptDebugFunctions {

void ReportQuietly() {
    ConsoleBase::Get().SetLevel(0);
    ConsoleBase::Get().SetChannel(nullptr);
}

int DoNothing(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

// The stack is left untouched, so returning its height hands every argument back in order.
int Echo(lua_State* L) {
    return lua_gettop(L);
}

int ReturnFalse(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, false);
    return 1;
}

int ReturnTrue(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, true);
    return 1;
}

int ConsoleSetVerbosity(lua_State* L) {
    const int32_t level = ScriptManager::ToInt32(L, 1);
    lua_settop(L, 0);
    ReportQuietly();
    ConsoleBase::Get().SetVerbosity(level);
    return 0;
}

int GarbageCollect(lua_State* L) {
    // The arguments stay on the stack during the collection, so they remain reachable and can be
    // returned afterwards.
    ScriptManager::CollectGarbage(ScriptManager::eGC_Full);
    return lua_gettop(L);
}

int GetHeapSizeMB(lua_State* L) {
    lua_settop(L, 0);
    const float bytes = static_cast<float>(EngineHeap::GetBudget());
    // Two divisions by 1024 turn bytes into megabytes: 268435456 bytes give 256.
    lua_pushnumber(L, bytes * (1.0f / 1024.0f) * (1.0f / 1024.0f));
    return 1;
}

int GetHeapAllocated(lua_State* L) {
    lua_settop(L, 0);
    uint64_t bytes = EngineHeap::GetBytesInUse();
    // Video bytes are counted in exactly one of the two figures. With 100 heap bytes and 40 video
    // bytes, a separate video budget gives 100 here and 40 from GetVramAllocated; without one it
    // is 140 and 0.
    if (!DebugVideoCountedApart())
        bytes += DebugVideoBytesInUse();
    lua_pushnumber(L, static_cast<lua_Number>(bytes));
    return 1;
}

int GetVramAllocated(lua_State* L) {
    lua_settop(L, 0);
    lua_pushnumber(L, DebugVideoCountedApart() ? static_cast<lua_Number>(DebugVideoBytesInUse()) : 0);
    return 1;
}

int MemoryReclaimHeap(lua_State* L) {
    const int32_t megabytes = ScriptManager::ToInt32(L, 1);
    lua_settop(L, 0);
    HandleObjectCache* cache = HandleObjectCache::Get();
    // The check for a positive number must precede the cast, since a negative value would become a
    // huge unsigned one. Widening before the shift keeps 4096 megabytes and more from overflowing
    // 32 bits; 16 becomes 16777216 bytes.
    if (cache != nullptr && megabytes > 0)
        cache->ReclaimHeap(static_cast<uint64_t>(megabytes) << 20, eHeap_All, false);
    return 0;
}

int MemoryReclaimVram(lua_State* L) {
    const int32_t megabytes = ScriptManager::ToInt32(L, 1);
    lua_settop(L, 0);
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (cache != nullptr && megabytes > 0)
        cache->ReclaimVideoMemory(static_cast<uint64_t>(megabytes) << 20, false);
    return 0;
}

int MemorySetReclaimParams(lua_State* L) {
    HandleObjectCache::MemorySettings& settings = HandleObjectCache::GetSettings();
    // The settings are changed in place through the reference, and all four are written on each
    // call. Passing only 0.15 stores 0.15, 0.1, 0.2 and 0.3, so an omitted value returns to its
    // default rather than keeping its earlier setting.
    settings.mHeapLowFraction = DebugOrDefault(DebugNumber(L, 1), 0.1f);
    settings.mVideoLowFraction = DebugOrDefault(DebugNumber(L, 2), 0.1f);
    settings.mHeapTargetFraction = DebugOrDefault(DebugNumber(L, 3), 0.2f);
    settings.mVideoTargetFraction = DebugOrDefault(DebugNumber(L, 4), 0.3f);
    lua_settop(L, 0);
    return 0;
}

int MemorySetIncrementalParams(lua_State* L) {
    HandleObjectCache::MemorySettings& settings = HandleObjectCache::GetSettings();
    settings.mSweepTimeLimit = DebugOrDefault(DebugNumber(L, 1), 0.001f);
    // The integer overload of DebugOrDefault is chosen here, so the two counts never pass through
    // a float.
    settings.mDropCount = DebugOrDefault(ScriptManager::ToInt32(L, 2), 128);
    settings.mVisitBudget = DebugOrDefault(ScriptManager::ToInt32(L, 3), 128);
    settings.mHeapFractionWithVideo = DebugOrDefault(DebugNumber(L, 4), 0.12f);
    settings.mVideoFraction = DebugOrDefault(DebugNumber(L, 5), 0.12f);
    settings.mHeapFractionWithoutVideo = DebugOrDefault(DebugNumber(L, 6), 0.16f);
    lua_settop(L, 0);
    return 0;
}

int NoteAddCategory(lua_State* L) {
    const char* name = lua_tostring(L, 1);
    ::Color color(0.0f, 0.0f, 0.0f, 1.0f);
    // An omitted colour skips the conversion and keeps opaque black; a failed one sets black
    // again, whatever it left in the variable.
    if (lua_gettop(L) >= 2 && !ScriptManager::ToColor(L, 2, &color))
        color = ::Color(0.0f, 0.0f, 0.0f, 1.0f);
    // The name is built before the stack is cleared, because Lua guarantees the pointer from
    // lua_tostring only while its string is still on the stack.
    const String categoryName(name != nullptr ? name : "");
    lua_settop(L, 0);
    NoteCategory::Add(categoryName, color);
    return 0;
}

int EnableControllerTimeCheats(lua_State* L) {
    (void)lua_toboolean(L, 1);
    lua_settop(L, 0);
    ReportQuietly();
    return 0;
}

int Trace(lua_State* L) {
    // The text and flag are read; this build writes traces nowhere.
    if (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER) {
        (void)lua_tostring(L, 1);
        (void)lua_toboolean(L, 2);
    }
    lua_settop(L, 0);
    return 0;
}

int SQLConnect(lua_State* L) {
    // The stack is not cleared first, so false follows the arguments: a call with two arguments
    // returns three values.
    lua_pushboolean(L, false);
    return lua_gettop(L);
}

int ToolCommConnect(lua_State* L) {
    // Clearing first means the caller gets false alone, unlike SQLConnect, which returns the
    // arguments too.
    lua_settop(L, 0);
    ReportQuietly();
    lua_pushboolean(L, false);
    return 1;
}

int QuibFunc2(lua_State* L) {
    // The take-sheet conversion works on a developer's own folder, which no player's machine
    // has; this build leaves it out.
    lua_settop(L, 0);
    ReportQuietly();
    return 0;
}

}  // namespace ScriptDebugFunctions
