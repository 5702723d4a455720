/*
 * Checks the conversion between JSON and Lua in both directions: the parser leaves one value on
 * the Lua stack, and the writer turns a stack slot into text. ParseIntoV and WriteJsonOf wrap them
 * for the case tables and put the stack back to its old height, so many cases can share one state.
 * Parsed values reach the checking chunks through the global v.
 */
#include <gtest/gtest.h>

#include <string>

#include <lua.hpp>

#include "online/webapi/ScriptJsonParser.h"
#include "online/webapi/ScriptJsonWriter.h"
#include "script/runtime/ScriptManager.h"
#include "script/ScriptTestSupport.h"

namespace {

// Parses `json` into the global `v`; "ok", or "fail: <error>".
std::string ParseIntoV(const std::string& json) {
    lua_State* L = ScriptManager::GetState();
    const int top = lua_gettop(L);
    ScriptJsonParser parser(L);
    if (!parser.Parse(String(json.c_str(), json.size()))) {
        // Drops whatever the parser had pushed before it failed.
        lua_settop(L, top);
        return std::string("fail: ") + parser.mError.c_str();
    }
    // Success must leave exactly one value; lua_setglobal then pops it, which brings the stack
    // back to top.
    EXPECT_EQ(lua_gettop(L), top + 1);
    lua_setglobal(L, "v");
    return "ok";
}

// The JSON text of the first result of `chunk`.
std::string WriteJsonOf(const char* chunk) {
    lua_State* L = ScriptManager::GetState();
    const int top = lua_gettop(L);
    EXPECT_EQ(luaL_dostring(L, chunk), LUA_OK) << chunk;
    ScriptJsonWriter writer;
    // The chunk's results start just above the old top, so top + 1 is the first one however many
    // it returns.
    const String text = writer.ToJson(L, top + 1);
    lua_settop(L, top);
    return text.c_str();
}

// MakeSymbol(n) -> the Symbol with the value n.
int luaMakeSymbol(lua_State* L) {
    ScriptManager::PushSymbol(L, Symbol(static_cast<uint64_t>(lua_tonumber(L, 1))));
    return 1;
}

class ScriptJsonTest : public ::testing::Test {
protected:
    // The state member is built with the fixture object, before SetUp runs, so there is a state to
    // register the function in.
    void SetUp() override { lua_register(ScriptManager::GetState(), "MakeSymbol", &luaMakeSymbol); }
    ScopedScriptState mState;
};

}  // namespace

TEST_F(ScriptJsonTest, ParsesTheReferenceValues) {
    struct Case {
        const char* mJson;
        const char* mCheck;  // a chunk over `v` that returns the expected text
        const char* mExpected;
    };
    // A null in an array is dropped and later elements move down, so [1,null,3] has length 2.
    // Object keys made only of digits become numbers ("012" is 12) and the empty key becomes 0,
    // while "1a", "-1" and "1.5" stay strings. Numbers keep single precision: 16777217 is 2^24 + 1
    // and comes back as 16777216.
    const Case cases[] = {
        {"[1,null,3]", "return #v .. ':' .. v[1] .. ',' .. v[2]", "2:1,3"},
        {"{\"a\":null,\"b\":2}", "return tostring(v.a) .. v.b", "nil2"},
        {"{\"012\":1,\"\":2,\"1a\":3,\"-1\":4,\"1.5\":5}",
         "return v[12] .. v[0] .. v['1a'] .. v['-1'] .. v['1.5']", "12345"},
        {"[16777217]", "return string.format('%d', v[1])", "16777216"},
        {"\"#symbol:FF\"", "return tostring(v == MakeSymbol(255) or v)", "true"},
        {"\"#symbol:00000000000000ff\"", "return type(v)", "userdata"},
        {"\"#symbol:xyz\"", "return v", "#symbol:xyz"},
        {"\"#Symbol:FF\"", "return v", "#Symbol:FF"},
        {"/* c */ {\"a\" : [true, false] // end\n}", "return tostring(v.a[1]) .. tostring(v.a[2])", "truefalse"},
        {"{\"x\":{\"y\":[[],{}]}}", "return type(v.x.y[1]) .. type(v.x.y[2])", "tabletable"},
        {"1e3", "return v", "1000"},
        // Past the range of a double: an infinity of the sign, or zero.
        {"[1e999,-1e999]", "return tostring(v[1] == math.huge and v[2] == -math.huge)", "true"},
        {"[1e-999]", "return v[1]", "0"},
    };
    for (const Case& c : cases) {
        // Stops at the first failed parse, because v would still hold the previous case's value.
        ASSERT_EQ(ParseIntoV(c.mJson), "ok") << c.mJson;
        EXPECT_EQ(RunChunk(c.mCheck), c.mExpected) << c.mJson;
    }
}

// Two digits are enough to read a symbol, but the writer pads to sixteen upper-case ones, so the
// value survives the trip and the spelling does not.
TEST_F(ScriptJsonTest, SymbolsRoundTrip) {
    ASSERT_EQ(ParseIntoV("\"#symbol:FF\""), "ok");
    lua_State* L = ScriptManager::GetState();
    lua_getglobal(L, "v");
    ASSERT_TRUE(ScriptManager::IsSymbol(L, -1));
    EXPECT_EQ(ScriptManager::ToSymbol(L, -1).GetCRC(), 255u);
    ScriptJsonWriter writer;
    EXPECT_STREQ(writer.ToJson(L, -1).c_str(), "\"#symbol:00000000000000FF\"");
    lua_pop(L, 1);
}

TEST_F(ScriptJsonTest, RefusesBadTextAndDeepNesting) {
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    for (const char* bad : {"[1,", "{\"a\" 1}", "nul", "\"\xff\xfe\"", "[1]]", "{\"a\":1,}"})
        EXPECT_EQ(ParseIntoV(bad).rfind("fail: ", 0), 0u) << bad;
    // Probes both sides of the limit: kMaxDepth nested arrays parse, one more is refused.
    const std::string deep = std::string(ScriptJsonParser::kMaxDepth + 1, '[') + std::string(ScriptJsonParser::kMaxDepth + 1, ']');
    EXPECT_EQ(ParseIntoV(deep).rfind("fail: ", 0), 0u);
    const std::string fits = std::string(ScriptJsonParser::kMaxDepth, '[') + std::string(ScriptJsonParser::kMaxDepth, ']');
    EXPECT_EQ(ParseIntoV(fits), "ok");
}

TEST_F(ScriptJsonTest, WritesTheReferenceTexts) {
    struct Case {
        const char* mChunk;
        const char* mJson;
    };
    // An empty table is written as an array, and a gap in the indices turns a table into an object
    // with string keys. A table already written becomes null even without a cycle, as the second s
    // in {s, s} shows.
    const Case cases[] = {
        {"return {}", "[]"},
        {"return {1, 2, 3}", "[1,2,3]"},
        {"return 1000000", "1e+06"},
        {"return 0.1", "0.1"},
        {"return true", "true"},
        {"return nil", "null"},
        {"return print", "null"},
        {"return coroutine.create(print)", "null"},
        {"return 'a\"b\\n'", "\"a\\\"b\\n\""},
        {"return {a = {b = 'c'}}", "{\"a\":{\"b\":\"c\"}}"},
        {"local t = {} t.self = t return t", "{\"self\":null}"},
        {"local s = {1} return {s, s}", "[[1],null]"},
        {"return {[1] = 'x', [3] = 'y'}", "{\"1\":\"x\",\"3\":\"y\"}"},
        // What JSON cannot hold makes the whole text empty, not a text with a part missing.
        {"return {[true] = 1}", ""},
        {"return {a = {[print] = 1}, b = 2}", ""},
        {"return 1/0", ""},
        {"return {1/0, 2}", ""},
        {"return {a = 0/0, b = 2}", ""},
        {"return MakeSymbol(171)", "\"#symbol:00000000000000AB\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WriteJsonOf(c.mChunk), c.mJson) << c.mChunk;
    // Deeper than the limit: the innermost tables are written as null.
    const std::string deep = WriteJsonOf("local t = {} for i = 1, 200 do t = {t} end return t");
    // The cut shows as a null inside the last array written; "[[]]" would mean that the innermost
    // empty table had been reached after all.
    EXPECT_NE(deep.find("[null]"), std::string::npos);
    EXPECT_EQ(deep.find("[[]]"), std::string::npos);
}
