#include "script/runtime/ScriptBaseFunctions.h"

#include <cmath>
#include <cstdint>

#include <lua.hpp>

#include "core/console/ConsoleBase.h"
#include "core/math/numbers/RandomGenerator.h"
#include "script/runtime/ScriptManager.h"

namespace {

constexpr const char* kScriptErrorChannel = "ScriptError";
constexpr const char* kScriptOutputChannel = "ScriptOutput";

// package.searchers[1]: modules come only through the engine loader.
int luaEngineSearcher(lua_State* L) {
    const char* name = luaL_checklstring(L, 1, nullptr);
    if (ScriptManager::LoadScript(L, name) != LUA_OK)
        return lua_error(L);
    return 1;
}

int luaDoFileContinue(lua_State* L) {
    return lua_gettop(L) - 1;
}

int luaDoFile(lua_State* L) {
    const char* name = luaL_checklstring(L, 1, nullptr);
    lua_settop(L, 1);
    if (ScriptManager::LoadScript(L, name) != LUA_OK)
        return lua_error(L);
    // The chunk may yield: the continuation returns its results.
    lua_callk(L, 0, LUA_MULTRET, 0, luaDoFileContinue);
    return luaDoFileContinue(L);
}

int luaLoadFile(lua_State* L) {
    const char* name = luaL_checklstring(L, 1, nullptr);
    const bool hasEnvironment = !lua_isnone(L, 2);
    if (ScriptManager::LoadScript(L, name) != LUA_OK) {
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    if (hasEnvironment) {
        lua_pushvalue(L, 2);
        if (lua_setupvalue(L, -2, 1) == nullptr)
            lua_pop(L, 1);
    }
    return 1;
}

// Shipped scripts print nothing; a tool build may send the text to the console. The line
// is built in a Lua buffer: a failing __tostring raises, and nothing here may need unwinding.
int luaPrint(lua_State* L) {
    if (!ScriptManager::IsPrintToConsole())
        return 0;
    return ScriptBaseFunctions::PrintArgumentsToConsole(L);
}

}  // namespace

int ScriptBaseFunctions::PrintArgumentsToConsole(lua_State* L) {
    const int count = lua_gettop(L);
    luaL_Buffer line;
    luaL_buffinit(L, &line);
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            luaL_addchar(&line, '\t');
        // Lua 5.2's luaL_tolstring passes on whatever __tostring returned.
        if (luaL_tolstring(L, i, nullptr) == nullptr)
            return luaL_error(L, "'__tostring' must return a string");
        luaL_addvalue(&line);
    }
    luaL_pushresult(&line);
    ConsoleBase::Get().PrintfAt(kConsoleLevel_Plain, kScriptOutputChannel, "%s\n", lua_tostring(L, -1));
    return 0;
}

namespace {

// Scripts go on after `error`: the text is reported, never raised.
int luaError(lua_State* L) {
    const int count = lua_gettop(L);
    for (int i = 1; i <= count; ++i) {
        if (lua_type(L, i) == LUA_TSTRING)
            ScriptManager::Report(kScriptErrorChannel, "%s\n", lua_tostring(L, i));
    }
    return 0;
}

int luaTraceback(lua_State* L) {
    lua_pushliteral(L, "");
    return 1;
}

// Draws in [0, span) as the signed 64-bit remainder of the non-negative 32-bit value; a
// span of 0 stands for 2^64 (the whole range).
lua_Integer DrawBelow(uint64_t span) {
    const uint64_t value = ScriptManager::GetRandomGenerator().NextUInt32();
    return static_cast<lua_Integer>(span == 0 ? value : value % span);
}

// A whole-number argument of math.random or math.randomseed: NaN, the infinities and values
// beyond 64 bits are refused with a script error rather than converted.
lua_Number CheckFiniteArgument(lua_State* L, int arg) {
    const lua_Number n = luaL_checknumber(L, arg);
    if (!std::isfinite(n))
        luaL_argerror(L, arg, "number is not finite");
    if (n >= 9223372036854775808.0f || n < -9223372036854775808.0f)
        luaL_argerror(L, arg, "number is out of range");
    return n;
}

lua_Integer CheckRandomBound(lua_State* L, int arg) {
    CheckFiniteArgument(L, arg);
    return luaL_checkinteger(L, arg);
}

int luaMathRandom(lua_State* L) {
    RandomGenerator& generator = ScriptManager::GetRandomGenerator();
    switch (lua_gettop(L)) {
    case 0:
        lua_pushnumber(L, generator.NextFloat());
        return 1;
    case 1: {
        const lua_Integer m = CheckRandomBound(L, 1);
        luaL_argcheck(L, m >= 1, 1, "interval is empty");
        lua_pushinteger(L, DrawBelow(static_cast<uint64_t>(m)) + 1);
        return 1;
    }
    case 2: {
        const lua_Integer m = CheckRandomBound(L, 1);
        const lua_Integer k = CheckRandomBound(L, 2);
        luaL_argcheck(L, m <= k, 2, "interval is empty");
        // Unsigned arithmetic: k - m + 1 may not fit a signed integer.
        const uint64_t span = static_cast<uint64_t>(k) - static_cast<uint64_t>(m) + 1;
        lua_pushinteger(L, static_cast<lua_Integer>(static_cast<uint64_t>(m) + static_cast<uint64_t>(DrawBelow(span))));
        return 1;
    }
    default:
        return luaL_error(L, "wrong number of arguments");
    }
}

int luaMathRandomSeed(lua_State* L) {
    CheckFiniteArgument(L, 1);
    const lua_Unsigned seed = luaL_checkunsigned(L, 1);
    RandomGenerator& generator = ScriptManager::GetRandomGenerator();
    if (seed != 0)
        generator.Seed(seed, 0, 0, 0);
    else
        generator = RandomGenerator();
    return 0;
}

// t[to] = t[from] for the table at `index`.
void CopyField(lua_State* L, int index, const char* from, const char* to) {
    lua_getfield(L, index, from);
    lua_setfield(L, index - 1, to);
}

void InstallAliases(lua_State* L) {
    lua_getglobal(L, "string");
    CopyField(L, -1, "gmatch", "gfind");
    lua_pop(L, 1);
    lua_getglobal(L, "math");
    CopyField(L, -1, "fmod", "mod");
    lua_pop(L, 1);
    lua_getglobal(L, "table");
    lua_getfield(L, -1, "unpack");
    lua_setglobal(L, "unpack");
    lua_pop(L, 1);
    lua_getglobal(L, "load");
    lua_setglobal(L, "loadstring");
}

void InstallSearcher(lua_State* L) {
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "searchers");
    for (int i = static_cast<int>(lua_rawlen(L, -1)); i >= 1; --i) {
        lua_pushnil(L);
        lua_rawseti(L, -2, i);
    }
    lua_pushcfunction(L, luaEngineSearcher);
    lua_rawseti(L, -2, 1);
    lua_pop(L, 2);
}

// `load` and `loadstring` take source text only: Lua 5.2 does not verify compiled chunks, so
// a crafted one could corrupt memory. Compiled chunks come only from game data (LoadScript).
int luaLoad(lua_State* L) {
    const int count = lua_gettop(L);
    if (count < 3)
        lua_settop(L, 3);
    lua_pushliteral(L, "t");
    lua_replace(L, 3);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// Fields removed from the standard libraries: nothing a game script runs may start processes,
// load native code, end the program or touch files outside the engine's own locations.
struct RemovedField {
    const char* mpTable;
    const char* mpField;
};
constexpr RemovedField kRemovedFields[] = {
    {"os", "execute"},     {"os", "exit"},          {"os", "remove"},       {"os", "rename"},
    {"os", "tmpname"},     {"os", "getenv"},        {"os", "setlocale"},    {"io", "open"},
    {"io", "popen"},       {"io", "lines"},         {"io", "input"},        {"io", "output"},
    {"io", "read"},        {"io", "write"},         {"io", "close"},        {"io", "tmpfile"},
    {"io", "type"},        {"io", "stdin"},         {"io", "stdout"},       {"io", "stderr"},
    {"package", "loadlib"}, {"package", "searchpath"}, {"package", "cpath"}, {"package", "path"},
};

void RemoveUnsafeFunctions(lua_State* L) {
    for (const RemovedField& removed : kRemovedFields) {
        lua_getglobal(L, removed.mpTable);
        if (lua_istable(L, -1)) {
            lua_pushnil(L);
            lua_setfield(L, -2, removed.mpField);
        }
        lua_pop(L, 1);
    }
    // `debug` keeps only traceback (set below): the rest reaches into any function's locals,
    // upvalues and metatables, the registry included.
    lua_newtable(L);
    lua_setglobal(L, "debug");
    // The io library's file metatable stays reachable from the registry; nothing opens a file.
    lua_getglobal(L, "load");
    lua_pushcclosure(L, luaLoad, 1);
    lua_setglobal(L, "load");
}

void SetTableFunction(lua_State* L, const char* table, const char* name, lua_CFunction function) {
    lua_getglobal(L, table);
    lua_pushcfunction(L, function);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

}  // namespace

void ScriptBaseFunctions::Install(lua_State* L) {
    RemoveUnsafeFunctions(L);
    InstallAliases(L);
    InstallSearcher(L);
    SetTableFunction(L, "debug", "traceback", luaTraceback);
    lua_register(L, "dofile", luaDoFile);
    lua_register(L, "loadfile", luaLoadFile);
    lua_register(L, "print", luaPrint);
    lua_register(L, "error", luaError);
    SetTableFunction(L, "math", "random", luaMathRandom);
    SetTableFunction(L, "math", "randomseed", luaMathRandomSeed);
}
