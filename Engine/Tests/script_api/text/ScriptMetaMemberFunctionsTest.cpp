/*
 * Runs small Lua chunks that read and write the members of described C++ objects by name, and
 * checks the results from both sides. The fixture owns a path segment and a probe struct, wraps
 * each in a script object and publishes it as a Lua global, so a write made by a chunk lands in a
 * C++ field the test can look at directly. The probe's hand-written description is what lets the
 * script find its members and their types. Script API registration comes before the script manager
 * starts, and the script objects are released before it shuts down.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "scene/walk/PathSegment.h"
#include "script/runtime/ScriptObject.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "support/engine/ConsoleCapture.h"

// A described object with a member of every numeric width and a bool.
struct ScriptMemberProbe {
    int8_t mInt8 = 0;
    uint8_t mUint8 = 0;
    int16_t mInt16 = 0;
    uint16_t mUint16 = 0;
    int32_t mInt32 = 0;
    uint32_t mUint32 = 0;
    int64_t mInt64 = 0;
    uint64_t mUint64 = 0;
    float mFloat = 0.0f;
    double mDouble = 0.0;
    bool mBool = false;
};
KV_META_STRUCT_NAME(ScriptMemberProbe)
template <>
struct MetaTypeDescriptor<ScriptMemberProbe> {
    static MetaClassDescription* Get() {
        return MetaBuildDescription<ScriptMemberProbe>([](MetaClassDescription* desc) {
            // Static, so the records outlive the lambda that fills them. The array size has to
            // grow with the member list: the last index used below is 10.
            static MetaMemberRecord sMembers[11];
            desc->mpLifecycle = &MetaStandardLifecycle<ScriptMemberProbe>::kTable;
            MetaMemberList members(desc);
            // The offset and the type description are passed separately, so the type named here
            // has to match the field's width and sign by hand.
            members.Add(sMembers[0], "mInt8", offsetof(ScriptMemberProbe, mInt8), GetTypeDescription<signed char>());
            members.Add(sMembers[1], "mUint8", offsetof(ScriptMemberProbe, mUint8), GetTypeDescription<unsigned char>());
            members.Add(sMembers[2], "mInt16", offsetof(ScriptMemberProbe, mInt16), GetTypeDescription<short>());
            members.Add(sMembers[3], "mUint16", offsetof(ScriptMemberProbe, mUint16),
                        GetTypeDescription<unsigned short>());
            members.Add(sMembers[4], "mInt32", offsetof(ScriptMemberProbe, mInt32), GetTypeDescription<int>());
            members.Add(sMembers[5], "mUint32", offsetof(ScriptMemberProbe, mUint32), GetTypeDescription<unsigned int>());
            // int64_t is described as long, which is 64 bits wide on LP64 platforms such as Linux;
            // the 2^53 and 2^63 cases further down need that width.
            members.Add(sMembers[6], "mInt64", offsetof(ScriptMemberProbe, mInt64), GetTypeDescription<long>());
            members.Add(sMembers[7], "mUint64", offsetof(ScriptMemberProbe, mUint64),
                        GetTypeDescription<unsigned long>());
            members.Add(sMembers[8], "mFloat", offsetof(ScriptMemberProbe, mFloat), GetTypeDescription<float>());
            members.Add(sMembers[9], "mDouble", offsetof(ScriptMemberProbe, mDouble), GetTypeDescription<double>());
            members.Add(sMembers[10], "mBool", offsetof(ScriptMemberProbe, mBool), GetTypeDescription<bool>());
        });
    }
};

class ScriptMetaMemberBindings : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptApi_Register();
        ScriptManager::SetPrintToConsole(true);
        ScriptManager::Initialize(false, false);
        lua_State* L = ScriptManager::GetState();
        mObject = ScriptManager::GetOrCreateScriptObject(&mSegment, GetTypeDescription<PathSegment>());
        mObject->PushTable(L);
        // Setting the global pops the table just pushed, so the Lua stack is level again before
        // the probe's table goes on it.
        lua_setglobal(L, "gSegment");
        mProbeObject = ScriptManager::GetOrCreateScriptObject(&mProbe, GetTypeDescription<ScriptMemberProbe>());
        mProbeObject->PushTable(L);
        lua_setglobal(L, "gProbe");
    }
    void TearDown() override {
        // Both references are dropped while the Lua state holding their tables still exists;
        // Shutdown comes last.
        mObject = nullptr;
        mProbeObject = nullptr;
        ScriptManager::Shutdown();
    }
    // The script objects are made from the addresses of mSegment and mProbe, so both are fixture
    // fields, which stay in place until after TearDown.
    PathSegment mSegment;
    Ptr<ScriptObject> mObject;
    ScriptMemberProbe mProbe;
    Ptr<ScriptObject> mProbeObject;

    // The probe's member as text.
    std::string ProbeMember(const std::string& name) const {
        const ScriptMemberProbe& p = mProbe;
        if (name == "mInt8") return std::to_string(p.mInt8);
        // The 8-bit members are promoted to int by to_string, so 255 prints as "255" and not as a
        // character.
        if (name == "mUint8") return std::to_string(p.mUint8);
        if (name == "mInt16") return std::to_string(p.mInt16);
        if (name == "mUint16") return std::to_string(p.mUint16);
        if (name == "mInt32") return std::to_string(p.mInt32);
        if (name == "mUint32") return std::to_string(p.mUint32);
        if (name == "mInt64") return std::to_string(p.mInt64);
        if (name == "mUint64") return std::to_string(p.mUint64);
        // to_string prints floating values with six decimals, hence expected texts such as
        // "0.250000".
        if (name == "mFloat") return std::to_string(p.mFloat);
        if (name == "mDouble") return std::to_string(p.mDouble);
        // A name that matches none of the above also ends here and answers with the bool, so a
        // misspelt member in a case would not fail by itself.
        return p.mBool ? "true" : "false";
    }
};

TEST_F(ScriptMetaMemberBindings, MembersAreReadAndWrittenByTheirExactNames) {
    mSegment.SetStart(Vector3(1.0f, 2.0f, 3.0f));
    struct Case {
        const char* mpChunk;
        const char* mpExpected;
    };
    // The cases share one segment and run in order. The base class part is reached by its full
    // member name only, and an unknown name or a number reads as nil.
    const Case kCases[] = {
        {"return MetaDescribedObjectGetMember(gSegment, 'mStart').y", "2"},
        {"return MetaDescribedObjectGetMember(gSegment, 'mstart')", "nil"},  // case counts
        {"return MetaDescribedObjectGetMember(gSegment, 'Baseclass_PathBase') ~= nil", "true"},
        {"return MetaDescribedObjectGetMember(gSegment, 'PathBase')", "nil"},
        {"return MetaDescribedObjectGetMember(gSegment, 'mNoSuch')", "nil"},
        {"return MetaDescribedObjectGetMember(gSegment, 12)", "nil"},
        {"MetaDescribedObjectSetMember(gSegment, 'mEnd', MetaDescribedObjectGetMember(gSegment, 'mStart'))"
         " return MetaDescribedObjectGetMember(gSegment, 'mEnd').z", "3"},
        {"MetaDescribedObjectSetMember(gSegment, 'mNoSuch', 1) return 1", "1"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(RunChunk(c.mpChunk), c.mpExpected) << c.mpChunk;
    // The case that copied mStart into mEnd ran through Lua; seeing its x of 1 here shows the
    // write reached the fixture's own segment.
    EXPECT_EQ(mSegment.GetEnd().x, 1.0f);
    // A value the member's type cannot hold is reported and leaves the member as it was; a
    // table of x, y and z is a vector.
    {
        ConsoleCapture console;
        RunChunk("MetaDescribedObjectSetMember(gSegment, 'mEnd', 'abc')");
        EXPECT_TRUE(console.Contains("cannot be set"));
    }
    EXPECT_EQ(mSegment.GetEnd(), Vector3(1.0f, 2.0f, 3.0f));
    RunChunk("MetaDescribedObjectSetMember(gSegment, 'mEnd', {x = 4, y = 5, z = 6})");
    EXPECT_EQ(mSegment.GetEnd(), Vector3(4.0f, 5.0f, 6.0f));
}

TEST_F(ScriptMetaMemberBindings, AMissingObjectIsReported) {
    ConsoleCapture console;
    EXPECT_EQ(RunChunk("return MetaDescribedObjectGetMember(nil, 'mStart')"), "nil");
    EXPECT_TRUE(console.Contains("script object expected"));
    EXPECT_EQ(RunChunk("return MetaDescribedObjectGetMember('text', 'mStart')"), "nil");
    // A plain table is not a script object either. The chunk still gets to its return, so a bad
    // object does not abort the script.
    EXPECT_EQ(RunChunk("MetaDescribedObjectSetMember({}, 'mStart', 1) return 1"), "1");
    EXPECT_EQ(RunChunk("return MetaDescribedObjectGetMember()"), "nil");
}

// Each numeric width takes a number (or text Lua reads as a number) truncated when it fits and
// keeps its old value otherwise; a bool takes true/false and their words only.
TEST_F(ScriptMetaMemberBindings, NumbersAreStoredIntoEveryWidthWithinItsRange) {
    struct Case {
        const char* mpMember;
        const char* mpValue;  // Lua expression
        const char* mpExpected;  // the member read back; the old value 7 (true for the bool) when refused
    };
    // Limits are tried on both sides: 2^31 is one past the int32_t maximum, and 2^63 is refused by
    // mInt64 but held by mUint64, which first refuses 2^64. Near 2^32 neighbouring 32-bit floats
    // are 256 apart, so large values are chosen to be exact. For mBool, 'yes' and 1 give the same
    // true the member started with, so only the false results show a store.
    const Case kCases[] = {
        {"mUint32", "4000000000", "4000000000"},
        {"mUint32", "4294967040", "4294967040"},  // script numbers are 32-bit floats: 2^32 - 256 is one
        {"mUint32", "4294967296", "7"},
        {"mUint32", "-1", "7"},
        {"mUint32", "12.9", "12"},
        {"mInt32", "-2147483648", "-2147483648"},
        {"mInt32", "2147483648", "7"},
        {"mInt32", "0/0", "7"},  // NaN
        {"mInt32", "'42'", "42"},
        {"mInt32", "' 0x10 '", "16"},
        {"mInt32", "'seven'", "7"},
        {"mInt32", "true", "7"},
        {"mInt8", "-128", "-128"},
        {"mInt8", "128", "7"},
        {"mUint8", "255", "255"},
        {"mUint8", "256", "7"},
        {"mInt16", "-32769", "7"},
        {"mUint16", "65535", "65535"},
        {"mInt64", "-2^53", "-9007199254740992"},
        {"mInt64", "2^63", "7"},
        {"mUint64", "2^63", "9223372036854775808"},
        {"mUint64", "2^64", "7"},
        {"mUint64", "-0.5", "0"},  // truncated to 0, which fits
        {"mFloat", "0.25", "0.250000"},
        {"mFloat", "'1e2'", "100.000000"},
        {"mFloat", "'x1'", "7.000000"},
        {"mDouble", "-1.5", "-1.500000"},
        {"mBool", "false", "false"},
        {"mBool", "'false'", "false"},
        {"mBool", "'yes'", "true"},
        {"mBool", "1", "true"},
    };
    for (const Case& c : kCases) {
        // Every case starts from 7, which fits all widths, so a refused store shows as 7 and
        // nothing carries over from the case before. Assigning in place keeps gProbe tied to the
        // same object.
        mProbe = ScriptMemberProbe{7, 7, 7, 7, 7, 7, 7, 7, 7.0f, 7.0, true};
        // The value is pasted in as Lua source, which is why the text cases carry their own
        // quotes.
        const std::string chunk =
            std::string("MetaDescribedObjectSetMember(gProbe, '") + c.mpMember + "', " + c.mpValue + ") return 1";
        EXPECT_EQ(RunChunk(chunk.c_str()), "1");
        EXPECT_EQ(ProbeMember(c.mpMember), c.mpExpected) << c.mpMember << " = " << c.mpValue;
    }
    // Every width reads back as a Lua number.
    mProbe = ScriptMemberProbe{-3, 250, -300, 60000, -5, 4000000000u, -6, 1u << 20, 0.5f, 0.25, true};
    // The format '%.17g' writes 4000000000 in full, without an exponent. mBool is left out because
    // the format needs a number.
    EXPECT_EQ(RunChunk("local t = {} for _, m in ipairs({'mInt8', 'mUint8', 'mInt16', 'mUint16', 'mInt32', 'mUint32',"
                       " 'mInt64', 'mUint64', 'mFloat', 'mDouble'}) do"
                       " t[#t + 1] = string.format('%.17g', MetaDescribedObjectGetMember(gProbe, m)) end"
                       " return table.concat(t, ' ')"),
              "-3 250 -300 60000 -5 4000000000 -6 1048576 0.5 0.25");
}
