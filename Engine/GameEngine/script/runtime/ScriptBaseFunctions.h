#pragma once
// The engine's changes to Lua's standard libraries, made in every new state after
// luaL_openlibs: the functions that reach outside the game removed (process spawning, native
// code, exit, direct file access, all of `debug` but a silent `traceback`), `load` and
// `loadstring` limited to source text, the Lua 5.1 aliases, `require` through the engine
// loader only, and the engine's `dofile`, `loadfile`, `print`, `error`, `math.random` and
// `math.randomseed`.
struct lua_State;

namespace ScriptBaseFunctions {

// Installs the aliases and replacements in `L`; the standard libraries must be open.
void Install(lua_State* L);

// Writes the call's arguments, each as `tostring` gives it, tab-separated, as one line on the
// console's "ScriptOutput" channel. A failing __tostring raises a Lua error.
int PrintArgumentsToConsole(lua_State* L);

}  // namespace ScriptBaseFunctions
