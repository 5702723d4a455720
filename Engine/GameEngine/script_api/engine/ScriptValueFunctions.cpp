/*
 * Gives scripts random draws, Symbol conversions, digests, a stopwatch, colours and type checks.
 * Most functions copy their arguments into C++ values, clear the Lua stack and push one result;
 * the stopwatch functions leave the stack in place and so return the arguments as well. Two things
 * outlive a call: the random generator, which belongs to ScriptManager, and the stopwatch's start
 * time, which all scripts share. Symbol values travel as decimal text, which keeps all 64 bits
 * where a double could not.
 */
#include "script_api/engine/ScriptValueFunctions.h"

#include <lua.hpp>

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "animation/values/ScriptEnum.h"
#include "core/digest/Base64.h"
#include "core/digest/CRC.h"
#include "core/digest/HMAC.h"
#include "core/math/colour/Color.h"
#include "core/math/numbers/RandomGenerator.h"
#include "core/time/Timer.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptObject.h"

namespace {

// The HMAC key of CogwellHashString: 64 hexadecimal characters, used as their ASCII bytes.
constexpr char kValueDigestKey[] = "5f3c9a0e7d21b84c6a90f1e2d3c4b5a69788e7f60514233c2d1e0f9a8b7c6d5e";

// The script stopwatch starts at this unit's static initialisation, until the first PerfReset.
uint64_t gValuePerfStart = Timer::ReadCycles();

int32_t ValueToInt(lua_State* L, int index) {
    return ScriptManager::ToInt32(L, index);
}

// Numbers are accepted as text, since lua_tostring converts them; nil, booleans and tables give an
// empty string. The copy matters: Lua may free its own string once the callers clear the stack.
String ValueToText(lua_State* L, int index) {
    const char* text = lua_tostring(L, index);
    return text != nullptr ? String(text) : String();
}

float ValueSecondsSinceStart() {
    const uint64_t ticks = Timer::ReadCycles() - gValuePerfStart;
    // The product is formed in double and narrowed last, because a float cannot hold large tick
    // counts exactly.
    return static_cast<float>(static_cast<double>(ticks) * Timer::GetSecondsPerCycle());
}

// The script object at index 1; any other value is reported, a missing or nil one too (the
// runtime's reader passes nil over quietly).
Ptr<ScriptObject> ValueToScriptObject(lua_State* L) {
    if (lua_isnoneornil(L, 1)) {
        ScriptManager::Report("ScriptError", "script object expected, got nil\n");
        return nullptr;
    }
    return ScriptManager::ToScriptObject(L, 1, false);
}

}  // namespace

namespace ScriptValueFunctions {

// The scripts have one generator: math.random and math.randomseed use the same one, so
// their draws and these interleave in one sequence and either seed restarts both.
RandomGenerator& GetScriptRandom() { return ScriptManager::GetRandomGenerator(); }

int RandomSeed(lua_State* L) {
    uint32_t seed = static_cast<uint32_t>(ValueToInt(L, 1));
    lua_settop(L, 0);
    // A seed of 0 asks for the clock, so such runs differ from one another. Negative seeds wrap to
    // large unsigned ones: -1 becomes 4294967295.
    if (seed == 0)
        seed = static_cast<uint32_t>(std::time(nullptr));
    GetScriptRandom().Seed(seed, 0, 0, 0);
    // The C library's generator gets the same seed, so draws from std::rand repeat along with the
    // scripts' own.
    std::srand(seed);
    return 0;
}

int RandomInt(lua_State* L) {
    int32_t lo = ValueToInt(L, 1);
    int32_t hi = ValueToInt(L, 2);
    lua_settop(L, 0);
    // Both bounds are inclusive and may come in either order. Equal bounds still use up one draw,
    // so the sequence advances all the same.
    if (lo > hi)
        std::swap(lo, hi);
    // Unsigned arithmetic avoids signed overflow for bounds that lie far apart. For -2 and 3 the
    // span is 6; a draw of 10 gives offset 4 and the result 2.
    const uint32_t span = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo) + 1u;
    const uint32_t draw = GetScriptRandom().NextUInt32();
    // A span of the whole 32-bit range wraps to 0: every draw is then in range.
    const uint32_t offset = span != 0 ? draw % span : draw;
    lua_pushinteger(L, static_cast<lua_Integer>(static_cast<int32_t>(static_cast<uint32_t>(lo) + offset)));
    return 1;
}

int RandomFloat(lua_State* L) {
    const float a = static_cast<float>(lua_tonumber(L, 1));
    const float b = static_cast<float>(lua_tonumber(L, 2));
    lua_settop(L, 0);
    // The factor is 2^-32, so a draw of 2^31 gives 0.5, and bounds 2 and 4 then give 3. The
    // largest draws round up to 2^32 as floats and make u exactly 1, so b itself can come out.
    // Bounds in reverse order need no swap.
    const float u = static_cast<float>(GetScriptRandom().NextUInt32()) * 2.3283064e-10f;
    lua_pushnumber(L, (b - a) * u + a);
    return 1;
}

int StringToSymbol(lua_State* L) {
    const String text = ValueToText(L, 1);
    lua_settop(L, 0);
    ScriptManager::PushSymbol(L, Symbol(text));
    return 1;
}

int SymbolToString(lua_State* L) {
    (void)ScriptManager::ToSymbol(L, 1);
    lua_settop(L, 0);
    lua_pushstring(L, "");
    return 1;
}

int SymbolToCRC(lua_State* L) {
    const Symbol symbol = ScriptManager::ToSymbol(L, 1);
    lua_settop(L, 0);
    char text[32];
    // A 64-bit value has at most 20 decimal digits, so the buffer has room to spare.
    std::snprintf(text, sizeof(text), "%" PRIu64, symbol.GetCRC());
    lua_pushstring(L, text);
    return 1;
}

int CRCToSymbol(lua_State* L) {
    const String text = ValueToText(L, 1);
    lua_settop(L, 0);
    // Reads back the decimal text that SymbolToCRC writes. Reading stops at the first character
    // that is not a digit; text without a leading number gives 0, and a value too large for 64
    // bits gives the largest one.
    ScriptManager::PushSymbol(L, Symbol(static_cast<uint64_t>(std::strtoull(text.c_str(), nullptr, 10))));
    return 1;
}

int Base64ToSymbol(lua_State* L) {
    const String text = ValueToText(L, 1);
    lua_settop(L, 0);
    size_t length = 0;
    uint8_t* bytes = text.empty() ? nullptr : Base64Decode(text.c_str(), text.size(), &length);
    // A Symbol takes exactly 8 bytes, so any other length answers nil. The decoded buffer belongs
    // to this function and is deleted on both paths; deleting null is harmless.
    if (bytes == nullptr || length != 8) {
        delete[] bytes;
        lua_pushnil(L);
        return 1;
    }
    // The first byte is the most significant: six zero bytes followed by 01 02 give 258.
    uint64_t value = 0;
    for (size_t i = 0; i < 8; ++i)
        value = (value << 8) | bytes[i];
    delete[] bytes;
    ScriptManager::PushSymbol(L, Symbol(value));
    return 1;
}

int Hex64ToDec(lua_State* L) {
    const String text = ValueToText(L, 1);
    lua_settop(L, 0);
    // Only an optional "0x" and the hexadecimal digits after it are read: strtoull alone would
    // also take white space and a sign, and "-1" would come back as the largest value.
    const char* digits = text.c_str();
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits += 2;
    // "0x1F" gives 31 and "12G" gives 18, as reading stops at the G; "0x" alone or "zz" gives 0.
    // The cast to unsigned char is required because isxdigit is undefined for negative values.
    const unsigned long long value = std::isxdigit(static_cast<unsigned char>(digits[0])) ? std::strtoull(digits, nullptr, 16) : 0;
    char out[32];
    std::snprintf(out, sizeof(out), "%llu", value);
    lua_pushstring(L, out);
    return 1;
}

String HashText(const String& text) {
    uint8_t mac[32];
    // The length 64 covers the key's characters without the terminating zero.
    HMACSHA256(reinterpret_cast<const uint8_t*>(kValueDigestKey), 64, reinterpret_cast<const uint8_t*>(text.c_str()),
               static_cast<uint32_t>(text.size()), mac, sizeof(mac));
    // Room for 64 digits and a terminator. Each snprintf writes two digits and a zero that the
    // next pair overwrites, so a byte of 0x0a appears as "0a" and the last zero lands in hex[64].
    char hex[65];
    for (int i = 0; i < 32; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", mac[i]);
    return String(hex, 64);
}

int CogwellHashString(lua_State* L) {
    const String text = ValueToText(L, 1);
    lua_settop(L, 0);
    lua_pushstring(L, HashText(text).c_str());
    return 1;
}

// Runs one CRC through four arguments, each text starting from the value the last one left, so
// their order matters. Missing arguments are read as empty text.
int Gic(lua_State* L) {
    uint32_t crc = 0;
    for (int i = 1; i <= 4; ++i) {
        const String text = ValueToText(L, i);
        crc = CRC32(crc, text.c_str(), text.size());
    }
    lua_settop(L, 0);
    // The signed cast makes values from 0x80000000 up negative: 0xFFFFFFFF reaches the script as
    // -1.
    lua_pushnumber(L, static_cast<lua_Number>(static_cast<int32_t>(crc)));
    return 1;
}

int PerfReset(lua_State* L) {
    gValuePerfStart = Timer::ReadCycles();
    return lua_gettop(L);
}

// The time is pushed on top of the arguments and everything is returned, so PerfElapsed(5) gives 5
// first and the seconds second.
int PerfElapsed(lua_State* L) {
    lua_pushnumber(L, ValueSecondsSinceStart());
    return lua_gettop(L);
}

int PerfElapsedAndReset(lua_State* L) {
    lua_pushnumber(L, ValueSecondsSinceStart());
    // Must follow the reading above, which still measures from the old start.
    gValuePerfStart = Timer::ReadCycles();
    return lua_gettop(L);
}

// Alpha is 1 when fewer than four arguments are given, but an explicit nil in fourth place counts
// as 0, like any component that is not a number. Inside this function the plain name means the
// function, so the type needs its leading "::".
int Color(lua_State* L) {
    const int count = lua_gettop(L);
    ::Color color(static_cast<float>(lua_tonumber(L, 1)), static_cast<float>(lua_tonumber(L, 2)),
                  static_cast<float>(lua_tonumber(L, 3)), count >= 4 ? static_cast<float>(lua_tonumber(L, 4)) : 1.0f);
    lua_settop(L, 0);
    ScriptManager::PushColor(L, color);
    return 1;
}

int TypeName(lua_State* L) {
    const int count = lua_gettop(L);
    String name;
    if (count >= 1) {
        const int type = lua_type(L, 1);
        if (type == LUA_TTABLE) {
            // A script object leaves the name empty on purpose, which sends it to the lookup below
            // for its own type name.
            if (!ScriptManager::IsScriptObject(L, 1))
                name = "table";
        } else if (type == LUA_TLIGHTUSERDATA) {
            // Named by hand because lua_typename calls both kinds of userdata "userdata".
            name = "lightuserdata";
        } else {
            name = lua_typename(L, type);
        }
    }
    // Also reached without any argument: the missing object is then reported and the script gets
    // an empty string. An explicit nil was already named "nil" above.
    if (name.empty()) {
        if (Ptr<ScriptObject> object = ValueToScriptObject(L))
            name = object->GetTypeName();
    }
    lua_settop(L, 0);
    lua_pushstring(L, name.c_str());
    return 1;
}

int IsScriptObject(lua_State* L) {
    const bool is = ScriptManager::IsScriptObject(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, is);
    return 1;
}

// Unlike IsScriptObject, this fetches the object itself, and a nil argument is reported as an
// error besides answering false.
int ValidateK3Object(lua_State* L) {
    const bool is = ValueToScriptObject(L) != nullptr;
    lua_settop(L, 0);
    lua_pushboolean(L, is);
    return 1;
}

int ScriptEnumSetValues(lua_State* L) {
    const int count = lua_gettop(L);
    const String name = ValueToText(L, 1);
    // Arguments from the second on become the values in order. One that is neither string nor
    // number becomes an empty entry, so the later values keep their positions.
    std::vector<String> values;
    for (int i = 2; i <= count; ++i)
        values.push_back(ValueToText(L, i));
    lua_settop(L, 0);
    if (name.empty()) {
        ScriptManager::Report("ScriptError", "ScriptEnumSetValues: no enumeration name\n");
        return 0;
    }
    // With a name alone the count is 0, and data() may then be null.
    ScriptEnum::SetValues(name, values.data(), static_cast<int32_t>(values.size()));
    return 0;
}

}  // namespace ScriptValueFunctions
