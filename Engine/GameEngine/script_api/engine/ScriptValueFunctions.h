#pragma once
// Random numbers, Symbol conversions, digests and small value helpers of the engine library:
// RandomSeed, RandomInt, RandomFloat, StringToSymbol, SymbolToString, SymbolToCRC,
// CRCToSymbol, Base64ToSymbol, Hex64ToDec, CogwellHashString, gic, PerfReset, PerfElapsed,
// PerfElapsedAndReset, Color, TypeName, IsScriptObject, ValidateK3Object and
// ScriptEnumSetValues. Registered by the engine library (ScriptEngineLibrary.cpp).
#include <cstdint>

#include "core/text/String.h"

struct lua_State;
class RandomGenerator;

namespace ScriptValueFunctions {

int RandomSeed(lua_State* L);
int RandomInt(lua_State* L);
int RandomFloat(lua_State* L);
int StringToSymbol(lua_State* L);
int SymbolToString(lua_State* L);
int SymbolToCRC(lua_State* L);
int CRCToSymbol(lua_State* L);
int Base64ToSymbol(lua_State* L);
int Hex64ToDec(lua_State* L);
int CogwellHashString(lua_State* L);
int Gic(lua_State* L);
int PerfReset(lua_State* L);
int PerfElapsed(lua_State* L);
int PerfElapsedAndReset(lua_State* L);
int Color(lua_State* L);
int TypeName(lua_State* L);
int IsScriptObject(lua_State* L);
int ValidateK3Object(lua_State* L);
int ScriptEnumSetValues(lua_State* L);

// The scripts' one generator: behind RandomSeed, RandomInt, RandomFloat, math.random and
// math.randomseed.
RandomGenerator& GetScriptRandom();
// The HMAC-SHA-256 digest of `text` under the engine's fixed key, as 64 lowercase hex digits.
String HashText(const String& text);

}  // namespace ScriptValueFunctions
