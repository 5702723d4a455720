// Lua source chunks in the engine's script state: compiled, then run under an instruction
// limit. Only text chunks: the engine reads precompiled chunks from its own game data only.
#include <lua.hpp>

#include <cstdlib>

#include "FuzzSupport.h"
#include "core/text/String.h"
#include "script/runtime/ScriptManager.h"

namespace {

constexpr int kInstructionLimit = 200000;

void StopLongRuns(lua_State* L, lua_Debug*) {
    luaL_error(L, "fuzz: instruction limit");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUpOnce();
    static const bool sStarted = [] {
        ScriptManager::Initialize(false, false);
        // Closed at exit, so a leak check at exit sees only what inputs left behind.
        std::atexit([] { ScriptManager::Shutdown(); });
        return true;
    }();
    (void)sStarted;
    lua_State* L = ScriptManager::GetState();
    const int top = lua_gettop(L);
    if (luaL_loadbufferx(L, reinterpret_cast<const char*>(data), size, "=fuzz", "t") == LUA_OK) {
        lua_sethook(L, &StopLongRuns, LUA_MASKCOUNT, kInstructionLimit);
        lua_pcall(L, 0, 0, 0);
        lua_sethook(L, nullptr, 0, 0);
    }
    lua_settop(L, top);
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
