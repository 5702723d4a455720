// The script runtime's Lua is built with 32-bit float numbers; these cases pin that down.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

namespace {

std::string RunToString(const char* chunk) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    std::string result;
    if (luaL_loadstring(L, chunk) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
        result = std::string("error: ") + lua_tostring(L, -1);
    else
        result = luaL_tolstring(L, -1, nullptr);
    lua_close(L);
    return result;
}

}  // namespace

TEST(LuaNumbers, AreSinglePrecisionFloats) {
    EXPECT_EQ(sizeof(lua_Number), 4u);
    EXPECT_EQ(RunToString("return 16777217 == 16777216"), "true");
    EXPECT_EQ(RunToString("return 16777216 + 1 == 16777216"), "true");
    EXPECT_EQ(RunToString("return 0.1 + 0.2 == 0.3"), "true");  // equal in single precision
}

TEST(LuaNumbers, FormatAndParseMatchTheFloatType) {
    struct Case { const char* chunk; const char* text; } cases[] = {
        {"return 16777216", "16777216"},
        {"return -42", "-42"},
        {"return 0.5", "0.5"},
        {"return 0.1", "0.1"},
        {"return 1/3", "0.3333333"},
        {"return tonumber('1.25')", "1.25"},
        {"return tonumber('0x10')", "16"},
        {"return 1e20", "1e+20"},
        {"return math.floor(2.75)", "2"},
        {"return tostring(1/0)", "inf"},
        {"return tonumber(tostring(0.1)) == 0.1", "true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunToString(c.chunk), c.text) << c.chunk;
}

// Numbers beyond the integer range, NaN and the infinities used to reach plain float-to-integer
// casts (undefined behaviour) at load time and in the libraries; the conversions saturate now.
TEST(LuaNumbers, IntegerConversionsSaturate) {
    struct Case { const char* chunk; const char* text; } cases[] = {
        {"local r = {9999999999, 2} return r[2]", "2"},  // a constant key of 2^33 at load time
        {"local t = {} t[1e30] = 1 t[-1e30] = 2 t[0/0 ~= 0/0 and 1 or 2] = 3 return t[1e30] + t[-1e30]", "3"},
        {"local t = {} t[1/0] = 5 return t[1/0]", "5"},
        {"return select('#', table.unpack({}, 1, 0))", "0"},
        {"return string.rep('a', 3, nil)", "aaa"},
        {"return ('abc'):sub(-1e30, 1e30)", "abc"},
        {"return ('abc'):sub(0/0)", "abc"},
        {"return bit32.band(1e30, 255)", "0"},
        {"return bit32.band(-1, 255)", "255"},
        {"return bit32.bor(1/0, 0)", "0"},
        {"return string.format('%d', 3)", "3"},
        // Found by the Lua fuzz target: the constant -2^31 is looked up as integer key INT_MIN,
        // and the table's array check computed INT_MIN - 1.
        {"return -2^31", "-2147483648"},
        {"local t = {} t[-2^31] = 1 return t[-2^31]", "1"},
        {"return select(2, pcall(string.format, '%d', 1e30))",
         "bad argument #2 to 'string.format' (not a number in proper range)"},
        {"return select(2, pcall(string.format, '%x', 0/0))",
         "bad argument #2 to 'string.format' (not a non-negative number in proper range)"},
        {"return select(2, pcall(string.format, '%x', -1))",
         "bad argument #2 to 'string.format' (not a non-negative number in proper range)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunToString(c.chunk), c.text) << c.chunk;
}
