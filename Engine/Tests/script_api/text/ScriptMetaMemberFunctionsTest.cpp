#include <gtest/gtest.h>

#include "meta/TypeDescription.h"
#include "scene/walk/PathSegment.h"
#include "script/ScriptObject.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "support/ConsoleCapture.h"

class ScriptMetaMemberBindings : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptApi_Register();
        ScriptManager::SetPrintToConsole(true);
        ScriptManager::Initialize(false, false);
        lua_State* L = ScriptManager::GetState();
        mObject = ScriptManager::GetOrCreateScriptObject(&mSegment, GetTypeDescription<PathSegment>());
        mObject->PushTable(L);
        lua_setglobal(L, "gSegment");
    }
    void TearDown() override {
        mObject = nullptr;
        ScriptManager::Shutdown();
    }
    PathSegment mSegment;
    Ptr<ScriptObject> mObject;
};

TEST_F(ScriptMetaMemberBindings, MembersAreReadAndWrittenByTheirExactNames) {
    mSegment.SetStart(Vector3(1.0f, 2.0f, 3.0f));
    struct Case {
        const char* mpChunk;
        const char* mpExpected;
    };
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
    EXPECT_EQ(mSegment.GetEnd().x, 1.0f);
}

TEST_F(ScriptMetaMemberBindings, AMissingObjectIsReported) {
    ConsoleCapture console;
    EXPECT_EQ(RunChunk("return MetaDescribedObjectGetMember(nil, 'mStart')"), "nil");
    EXPECT_TRUE(console.Contains("script object expected"));
    EXPECT_EQ(RunChunk("return MetaDescribedObjectGetMember('text', 'mStart')"), "nil");
    EXPECT_EQ(RunChunk("MetaDescribedObjectSetMember({}, 'mStart', 1) return 1"), "1");
    EXPECT_EQ(RunChunk("return MetaDescribedObjectGetMember()"), "nil");
}
