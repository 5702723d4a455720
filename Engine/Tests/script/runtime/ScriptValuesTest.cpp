/*
 * Checks how C++ values become Lua values and come back through ScriptManager. The usual round
 * trip is SetGlobal, which pushes a value by its type description and names it, then a Lua chunk
 * that inspects it, then ReadChunk, which converts a chunk's result into a C++ variable. Refused
 * conversions matter as much as accepted ones, so many tests also look at the return value, the
 * console lines and the variable left behind. The tests share one Lua stack within a body, so each
 * removes what it pushed before relying on fixed indices or on collection.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstring>
#include <string>

#include "core/math/colour/Color.h"
#include "core/math/vectors/Polar.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/numbers/TRange.h"
#include "core/math/vectors/Vector2.h"
#include "core/math/vectors/Vector3.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptObject.h"
#include "script/ScriptTestSupport.h"
#include "support/engine/ConsoleCapture.h"

namespace {

class ScriptValuesTest : public ::testing::Test {
protected:
    // Must stay above L: members are initialised in declaration order, and L reads the state that
    // this one sets up.
    ScopedScriptState mState;
    lua_State* L = ScriptManager::GetState();
};

// Pushes `value` and stores it as the global `name`.
template <class T>
void SetGlobal(lua_State* L, const char* name, const T& value) {
    ScriptManager::PushValue(L, &value, GetTypeDescription<T>());
    lua_setglobal(L, name);
}

// Reads the result of `chunk` into a T; false when ToValue refuses it.
template <class T>
bool ReadChunk(lua_State* L, const char* chunk, T* pOut) {
    // Chunks given here have to compile and run cleanly, because lua_call is unprotected and an
    // error would not come back as false.
    luaL_loadstring(L, chunk);
    lua_call(L, 0, 1);
    const bool ok = ScriptManager::ToValue(L, -1, pOut, GetTypeDescription<T>());
    // One pop balances the stack whether or not the conversion succeeded, so calls can follow each
    // other freely.
    lua_pop(L, 1);
    return ok;
}

}  // namespace

TEST_F(ScriptValuesTest, NumbersBooleansAndStringsBothWays) {
    // 16777217 is 2^24 + 1, the first whole number a 32-bit float cannot hold. It comes out as
    // 16777216 both here and in the read below, so large integers lose precision in either
    // direction.
    SetGlobal(L, "gInt", int32_t(16777217));
    SetGlobal(L, "gFloat", 0.5f);
    SetGlobal(L, "gBool", true);
    // The explicit length keeps the zero byte inside the text; #gText then counts 3, where a
    // C-string path would stop at 1.
    SetGlobal(L, "gText", String("a\0b", 3));
    EXPECT_EQ(RunChunk("return gInt"), "16777216");
    EXPECT_EQ(RunChunk("return gFloat .. tostring(gBool) .. #gText"), "0.5true3");

    int32_t i = 0;
    float f = 0;
    bool b = false;
    String s;
    EXPECT_TRUE(ReadChunk(L, "return 16777217", &i));
    EXPECT_EQ(i, 16777216);
    EXPECT_TRUE(ReadChunk(L, "return 2.25", &f));
    EXPECT_EQ(f, 2.25f);
    EXPECT_TRUE(ReadChunk(L, "return true", &b));
    EXPECT_TRUE(b);
    // A number is accepted where text is wanted, but the reverse kinds below (boolean, table, nil)
    // are refused rather than converted.
    EXPECT_TRUE(ReadChunk(L, "return 12", &s));
    EXPECT_EQ(s, String("12"));
    EXPECT_TRUE(ReadChunk(L, "return 'x\\0y'", &s));
    EXPECT_EQ(s.length(), 3u);
    // Booleans go only into bool; tables only into their forms.
    EXPECT_FALSE(ReadChunk(L, "return true", &i));
    EXPECT_FALSE(ReadChunk(L, "return {}", &f));
    EXPECT_FALSE(ReadChunk(L, "return nil", &s));
}

TEST_F(ScriptValuesTest, SymbolsFoldCaseAndConcatenate) {
    SetGlobal(L, "gName", Symbol("Name"));
    // The same name in another case, pushed by the dedicated call instead of by type description;
    // both ways must give values that Lua's == treats as equal.
    ScriptManager::PushSymbol(L, Symbol("NAME"));
    lua_setglobal(L, "gUpper");
    EXPECT_EQ(RunChunk("return gName == gUpper"), "true");
    // The expected text comes from a Symbol built in lower case, so the printed form may not
    // depend on the case the name was first written in.
    EXPECT_EQ(RunChunk("return tostring(gName)"), std::string("symbol: \"") + Symbol("name").AsCString() + "\"");
    Symbol concatenated;
    EXPECT_TRUE(ReadChunk(L, "return gName .. 'abc'", &concatenated));
    EXPECT_EQ(concatenated, Symbol("Nameabc"));
    Symbol fromText;
    EXPECT_TRUE(ReadChunk(L, "return 'NAME'", &fromText));
    EXPECT_EQ(fromText, Symbol("name"));
    // RunChunk hands back the error message as its result, which is why a failing concatenation
    // can be searched like ordinary text.
    EXPECT_NE(RunChunk("return gName .. {}").find("string expected, got table"), std::string::npos);
    // A Symbol goes only into a Symbol.
    String text;
    EXPECT_FALSE(ReadChunk(L, "return gName", &text));
    lua_pushboolean(L, true);
    ConsoleCapture console;
    // A wrong kind gives the empty Symbol plus a line on the script error channel, so a caller
    // cannot tell it from a real empty name by the value alone.
    EXPECT_EQ(ScriptManager::ToSymbol(L, -1), Symbol());
    EXPECT_EQ(console.GetLines().back().mChannel, "ScriptError");
    lua_pop(L, 1);
}

TEST_F(ScriptValuesTest, Vector3UserdataAndItsOperators) {
    SetGlobal(L, "v", Vector3(1, 2, 3));
    // With v = (1, 2, 3), v * v is the dot product 1 + 4 + 9 = 14. Equality has a tolerance: a
    // difference of 0.00001 in x passes, 0.001 does not. A table with equal fields still compares
    // false, since Lua does not call __eq between a userdata and a table. In the last case the
    // unknown field q is ignored and the text 'no' stores 0 in y, hence "50".
    struct Case { const char* chunk; const char* result; } cases[] = {
        {"return v.x + v.y * 10 + v.z * 100", "321"},
        {"return tostring(v.w)", "nil"},
        {"local u = v + {x = 1, y = 2, z = 3} return u.x .. u.y .. u.z", "246"},
        {"local u = v - v return u.x .. u.y .. u.z", "000"},
        {"local u = v * 2 return u.x .. u.y .. u.z", "246"},
        {"local u = 2 * v return u.z", "6"},
        {"return v * v", "14"},
        {"local u = -v return u.x .. u.y .. u.z", "-1-2-3"},
        {"local u = v + 2 return u.x .. u.y .. u.z", "345"},  // "2" reads as (2, 2, 2)
        {"return v == v + {x = 0.00001}", "true"},
        {"return v == v + {x = 0.001}", "false"},
        {"return v == {x = 1, y = 2, z = 3}", "false"},
        {"local u = v + {} u.x = 5 u.q = 1 u.y = 'no' return u.x .. u.y", "50"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunChunk(c.chunk), c.result) << c.chunk;
    EXPECT_NE(RunChunk("return v + true").find("bad argument #2 to '__add' (Vector3 expected, got boolean)"),
              std::string::npos)
        << RunChunk("return v + true");
    EXPECT_NE(RunChunk("return v * nil").find("(Vector3 expected, got nil)"), std::string::npos);
    EXPECT_EQ(RunChunk("return tostring(v)"), "1.000000,2.000000,3.000000");
}

TEST_F(ScriptValuesTest, ATableWhereAVector3IsExpectedIsReplacedInItsSlot) {
    luaL_loadstring(L, "return {x = 1, y = 2}");
    lua_call(L, 0, 1);
    // The conversion writes a Vector3 over the table at index 1, so code that still needs the
    // original table must keep its own copy on the stack.
    const Vector3* v = ScriptManager::ToVector3(L, 1);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->x, 1.0f);
    EXPECT_EQ(v->y, 2.0f);
    EXPECT_EQ(v->z, 0.0f);
    EXPECT_TRUE(ScriptManager::IsVector3(L, 1));
    lua_pushboolean(L, false);
    ConsoleCapture console;
    EXPECT_EQ(ScriptManager::ToVector3(L, 2), nullptr);
    EXPECT_TRUE(console.Contains("Vector3 expected, got boolean"));
    lua_settop(L, 0);
}

TEST_F(ScriptValuesTest, TableFormsBothWays) {
    SetGlobal(L, "gColor", Color{0.25f, 0.5f, 0.75f, 1.0f});
    SetGlobal(L, "gQuat", Quaternion{0, 0, 0.5f, 1});
    SetGlobal(L, "gRange", TRange<float>{-1, 2});
    SetGlobal(L, "gV2", Vector2{3, 4});
    EXPECT_EQ(RunChunk("return gColor.r .. gColor.g .. gColor.b .. gColor.a"), "0.250.50.751");
    // Read the run-together digits as 0.5, 1, -1, 2, 3, 4.
    EXPECT_EQ(RunChunk("return gQuat.z .. gQuat.w .. gRange.min .. gRange.max .. gV2.x .. gV2.y"), "0.51-1234");
    Color c;
    EXPECT_TRUE(ReadChunk(L, "return {r = 1, b = 0.5}", &c));
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_EQ(c.b, 0.5f);
    EXPECT_EQ(c.a, 0.0f);  // missing fields read as 0
    Vector2 v2;
    SetGlobal(L, "gV3", Vector3(7, 8, 9));
    // A Vector3 userdata also serves as a Vector2, dropping z, while the same value is refused for
    // a Color further down.
    EXPECT_TRUE(ReadChunk(L, "return gV3", &v2));
    EXPECT_EQ(v2.x, 7.0f);
    EXPECT_EQ(v2.y, 8.0f);
    Vector3 v3;
    EXPECT_TRUE(ReadChunk(L, "return {x = 1, y = 2}", &v3));
    EXPECT_EQ(v3.y, 2.0f);
    EXPECT_FALSE(ReadChunk(L, "return gV3", &c));

    // Polar: {r, yaw, pitch} for the radius and the two angles.
    SetGlobal(L, "gPolar", Polar{2.0f, 0.5f, -0.25f});
    EXPECT_EQ(RunChunk("return gPolar.r .. ',' .. gPolar.yaw .. ',' .. gPolar.pitch"), "2,0.5,-0.25");
    Polar p;
    EXPECT_TRUE(ReadChunk(L, "return {r = 3, pitch = 1}", &p));
    EXPECT_EQ(p, (Polar{3.0f, 0.0f, 1.0f}));
    lua_createtable(L, 0, 0);
    lua_pushnumber(L, 4);
    lua_setfield(L, -2, "yaw");
    // p still holds {3, 0, 1} from the read above; the result {0, 4, 0} shows that absent fields
    // are overwritten with 0 instead of keeping old values.
    ASSERT_TRUE(ScriptManager::ToPolar(L, -1, &p));
    EXPECT_EQ(p, (Polar{0.0f, 4.0f, 0.0f}));
    lua_pop(L, 1);
    { // Not a table: reported, the value left alone.
        ConsoleCapture console;
        lua_pushnumber(L, 5);
        EXPECT_FALSE(ScriptManager::ToPolar(L, -1, &p));
        lua_pop(L, 1);
        EXPECT_EQ(p, (Polar{0.0f, 4.0f, 0.0f}));
        EXPECT_TRUE(console.Contains("Polar"));
    }
}

TEST_F(ScriptValuesTest, DialogIdsAndAttachmentKinds) {
    // The largest 64-bit id travels as text, since a floating-point Lua number could not carry all
    // its digits.
    ScriptManager::PushDlgObjID(L, 18446744073709551615ull);
    EXPECT_STREQ(lua_tostring(L, -1), "dlg_id: 18446744073709551615");
    uint64_t id = 0;
    Symbol name;
    EXPECT_TRUE(ScriptManager::ToDlgObjIDOrName(L, -1, &id, &name));
    EXPECT_EQ(id, 18446744073709551615ull);
    lua_pushstring(L, "dlg_xd: 5");
    // One letter off the id prefix makes the whole string a name. The id is set to 0 by this call,
    // as it held the previous id before.
    EXPECT_TRUE(ScriptManager::ToDlgObjIDOrName(L, -1, &id, &name));
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(name, Symbol("dlg_xd: 5"));
    lua_settop(L, 0);
    // Accepted numbers answer one more than themselves (0 gives 1, 3 gives 4), which leaves 0 free
    // to mean refused: out of range, fractional, or a string even when it looks numeric.
    const struct { const char* chunk; int kind; } cases[] = {{"return 0", 1}, {"return 3", 4}, {"return 4", 0},
                                                             {"return 1.5", 0}, {"return '1'", 0}};
    for (const auto& c : cases) {
        luaL_loadstring(L, c.chunk);
        lua_call(L, 0, 1);
        EXPECT_EQ(ScriptManager::ToAttachmentKind(L, -1), c.kind) << c.chunk;
        lua_pop(L, 1);
    }
}

TEST_F(ScriptValuesTest, ToStringUsesTostringAndSurvivesItsErrors) {
    luaL_loadstring(L, "return 1.5, setmetatable({}, {__tostring = function() return 'custom' end}), "
                       "setmetatable({}, {__tostring = function() error('no') end})");
    lua_call(L, 0, 3);
    EXPECT_EQ(ScriptManager::ToString(L, 1), String("1.5"));
    EXPECT_EQ(ScriptManager::ToString(L, 2), String("custom"));
    // An error raised inside __tostring is caught and becomes an empty String, and the stack
    // height checked next must be unchanged even after that failure.
    EXPECT_EQ(ScriptManager::ToString(L, 3), String());
    EXPECT_EQ(lua_gettop(L), 3);
    lua_settop(L, 0);
}

namespace {

// A described type without a script form: it travels as a class userdata copy.
struct Counted {
    static inline int sLive = 0;
    int mValue = 0;
    Counted() { ++sLive; }
    // Written out because a defaulted copy constructor would skip the increment, and the
    // destructor would then drive sLive below the true number of objects.
    Counted(const Counted& other) : mValue(other.mValue) { ++sLive; }
    ~Counted() { --sLive; }
};

}  // namespace

KV_META_STRUCT_NAME(Counted)
KV_META_DECLARE_TYPE(Counted)
MetaClassDescription* MetaTypeDescriptor<Counted>::Get() {
    // Only the lifecycle table is filled in, which gives the script side a way to copy and destroy
    // a Counted knowing just its description.
    return MetaBuildDescription<Counted>(
        [](MetaClassDescription* desc) { desc->mpLifecycle = &MetaStandardLifecycle<Counted>::kTable; });
}

TEST_F(ScriptValuesTest, ClassUserdataCopiesAreDestroyedWhenCollected) {
    {
        Counted original;
        original.mValue = 42;
        SetGlobal(L, "gCounted", original);
        // The original and the copy owned by Lua.
        EXPECT_EQ(Counted::sLive, 2);
        lua_getglobal(L, "gCounted");
        EXPECT_EQ(ScriptManager::GetUserdataClass(L, -1), GetTypeDescription<Counted>());
        const Counted* copy = static_cast<const Counted*>(ScriptManager::GetUserdataObject(L, -1));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(copy) % 16, 0u);
        EXPECT_EQ(copy->mValue, 42);
        Counted back;
        EXPECT_TRUE(ScriptManager::ToValue(L, -1, &back, GetTypeDescription<Counted>()));
        EXPECT_EQ(back.mValue, 42);
        int32_t other = 0;
        EXPECT_FALSE(ScriptManager::ToValue(L, -1, &other, GetTypeDescription<int>()));
        // The stack slot would otherwise keep the userdata reachable, and the collection below
        // could not destroy it.
        lua_pop(L, 1);
    }
    EXPECT_EQ(Counted::sLive, 1);  // the copy in Lua
    // Dropping the global removes the last reference, and the full collection then runs the
    // destructor at once, bringing the count from 1 to 0.
    RunChunk("gCounted = nil collectgarbage()");
    EXPECT_EQ(Counted::sLive, 0);
}

TEST_F(ScriptValuesTest, ScriptObjectTablesPrintAndResolve) {
    int32_t object = 5;
    Ptr<ScriptObject> binding = ScriptManager::GetOrCreateScriptObject(&object, GetTypeDescription<int>());
    ASSERT_TRUE(binding);
    // Bindings are found by object address: asking again returns the existing one instead of
    // making a second, and a null object gets none.
    EXPECT_EQ(ScriptManager::GetOrCreateScriptObject(&object, GetTypeDescription<int>()).Get(), binding.Get());
    EXPECT_EQ(ScriptManager::GetScriptObject(&object).Get(), binding.Get());
    EXPECT_FALSE(ScriptManager::GetOrCreateScriptObject(nullptr, GetTypeDescription<int>()));
    binding->PushTable(L);
    EXPECT_TRUE(ScriptManager::IsScriptObject(L, -1));
    EXPECT_EQ(ScriptManager::ToScriptObject(L, -1, false).Get(), binding.Get());
    lua_setglobal(L, "gObject");
    EXPECT_EQ(RunChunk("return tostring(gObject)"), "\"K3 Object\"");
    int32_t copy = 0;
    // Reading the table as an int copies the value out of the bound object, so the 5 comes from
    // the C++ variable.
    EXPECT_TRUE(ReadChunk(L, "return gObject", &copy));
    EXPECT_EQ(copy, 5);
    // The table in gObject outlives the link to its object, so scripts holding it see a different
    // text rather than an error.
    binding->ClearObject();
    EXPECT_EQ(RunChunk("return tostring(gObject)"), "\"unknown script object\"");

    ConsoleCapture console;
    lua_newtable(L);
    // The last argument silences the report: the line count stays 0 with true and rises to 1 with
    // false, though both calls answer null.
    EXPECT_FALSE(ScriptManager::ToScriptObject(L, -1, true));
    EXPECT_EQ(console.GetLineCount(), 0u);
    EXPECT_FALSE(ScriptManager::ToScriptObject(L, -1, false));
    EXPECT_EQ(console.GetLineCount(), 1u);
    lua_pop(L, 1);

    // A deleted binding leaves a table that no longer reaches it and prints nothing.
    ScriptObject* raw = binding.Get();
    // The smart pointer lets go first, so that it does not refer to the binding once it has been
    // destroyed.
    binding = nullptr;
    ScriptManager::DestroyScriptObject(raw);
    // The metamethod is called directly because tostring asks it for exactly one result, which
    // would hide that it returned none.
    EXPECT_EQ(RunChunk("return select('#', getmetatable(gObject).__tostring(gObject))"), "0");
    EXPECT_EQ(ScriptObject::GetCount(), 0);
}

// The short ways for floats answer as the whole conversion does, on random numbers, texts Lua
// may or may not read as numbers, and values of other kinds, at positive and negative indices.
TEST_F(ScriptValuesTest, FloatShortWaysAnswerAsTheWholeConversion) {
    // A fixed seed repeats the same sequence on each run, so the round number in a failure message
    // is enough to reproduce it.
    uint32_t state = 12345u;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    for (int round = 0; round < 2000; ++round) {
        const uint32_t bits = next();
        float number = 0.0f;
        // Raw random bits reach values that arithmetic rarely produces, such as NaN, infinities
        // and denormals.
        std::memcpy(&number, &bits, sizeof(number));
        switch (next() % 7) {
        case 0: lua_pushnumber(L, number); break;
        case 1: lua_pushnumber(L, static_cast<float>(int32_t(next()) % 100000) / 8.0f); break;
        case 2: lua_pushstring(L, std::to_string(int32_t(next()) % 1000).c_str()); break;
        case 3: lua_pushstring(L, (std::to_string(int32_t(next()) % 1000) + "x").c_str()); break;
        case 4: lua_pushstring(L, "0x1F"); break;
        case 5: lua_pushboolean(L, int(next() & 1)); break;
        default: lua_newtable(L); break;
        }
        // Both indices name the same slot, once counted from the top and once from the bottom.
        for (int index : {-1, lua_gettop(L)}) {
            // Equal starting values let the comparison cover refusals too: a conversion that fails
            // but writes something would show up as a difference.
            float fast = -1.0f, whole = -1.0f;
            const bool fastOk = ScriptManager::ToValue(L, index, &fast, GetTypeDescription<float>());
            const bool wholeOk = ScriptManager::ToValueOfAnyType(L, index, &whole, GetTypeDescription<float>());
            ASSERT_EQ(fastOk, wholeOk) << "round " << round;
            // Bits are compared because NaN is unequal to itself, while 0 and -0 compare equal
            // with ==.
            ASSERT_EQ(std::memcmp(&fast, &whole, sizeof(float)), 0) << "round " << round;
        }
        lua_pop(L, 1);
        // Pushed back both ways, the same Lua value.
        ScriptManager::PushValue(L, &number, GetTypeDescription<float>());
        ScriptManager::PushValueOfAnyType(L, &number, GetTypeDescription<float>());
        ASSERT_EQ(lua_type(L, -1), LUA_TNUMBER);
        ASSERT_EQ(lua_type(L, -2), LUA_TNUMBER);
        // Index -2 is the short way's result and -1 the whole conversion's, following the order of
        // the two pushes.
        const lua_Number a = lua_tonumber(L, -2), b = lua_tonumber(L, -1);
        ASSERT_EQ(std::memcmp(&a, &b, sizeof(a)), 0) << "round " << round;
        lua_pop(L, 2);
    }
}
