// JSON texts that scripts parse (HTTP reply bodies): parsed into script values on the script
// stack, then written back to JSON text.
#include <cstdlib>

#include <lua.hpp>

#include "FuzzSupport.h"
#include "online/webapi/ScriptJsonParser.h"
#include "online/webapi/ScriptJsonWriter.h"
#include "script/runtime/ScriptManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUpOnce();
    static const bool sStarted = [] {
        ScriptManager::Initialize(false, false);
        std::atexit([] { ScriptManager::Shutdown(); });
        return true;
    }();
    (void)sStarted;
    lua_State* L = ScriptManager::GetState();
    if (L == nullptr)
        return 0;
    lua_settop(L, 0);
    ScriptJsonParser parser(L);
    if (parser.Parse(String(reinterpret_cast<const char*>(data), size))) {
        ScriptJsonWriter writer;
        (void)writer.ToJson(L, -1);
    }
    lua_settop(L, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
