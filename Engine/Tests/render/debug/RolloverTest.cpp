// The rollover module on agents of an open scene (its cursor set held with one lock) and the
// cursors rolling on and off those agents: the module's cursor appearance or a script
// function, nothing for agents without the module or destroyed ones.
#include <gtest/gtest.h>

#include <string>

#include "core/math/colour/Color.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/debug/GameCursor.h"
#include "render/debug/Rollover.h"
#include "render/mesh/data/D3DMesh.h"
#include "resource/handles/HandleObjectInfo.h"
#include "scene/SceneTestGame.h"

namespace {

// Opens a scene in which crab has the rollover module and rock does not, then makes the default
// cursor. The cursor sets differ in size (crab 48, other 16, base 20), so the size alone tells
// which set a cursor took its look from.
class RolloverTest : public SceneTestGame {
protected:
    void SetUp() override {
        SceneTestGame::SetUp();
        Rollover::Register();
        Rollover::BuildModuleProps(CachedSet(Rollover::kModuleFile));
        PropertySet& crabCursor = CachedSet("crab_cursor.prop");
        crabCursor.SetKeyValue(Symbol("Cursor Size"), 48.0f);
        crabCursor.SetKeyValue(Symbol("Cursor Color"), Color(1.0f, 0.0f, 0.0f, 1.0f));
        CachedSet("other_cursor.prop").SetKeyValue(Symbol("Cursor Size"), 16.0f);
        CachedSet("base_cursor.prop").SetKeyValue(Symbol("Cursor Size"), 20.0f);
        Scene beach;
        beach.mName = "beach";
        AddRecord(beach, "crab", {Rollover::kModuleFile})
            ->mAgentSceneProps.SetKeyValue(Symbol("Rollover Cursor Props"), SetHandle("crab_cursor.prop"));
        AddRecord(beach, "rock", {});
        WriteScene(beach, "beach.scene");
        // The request is carried out in the Frame() that follows; after it both agents can be
        // found by name.
        Scene::RequestOpen(ResourceAddress(String("beach.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
        GameCursor::CreateDefault();
    }
    void TearDown() override {
        GameCursor::DestroyAll();
        SceneTestGame::TearDown();
        // The attach routine is static state that would outlast the fixture, so it is set back to
        // null.
        AgentModuleAttach::SetRoutine(Rollover::kModuleFile, 0, nullptr);
    }
    // Gives null both for an agent that does not exist and for one without the module.
    static Rollover* RolloverOf(const char* agent) {
        Agent* found = Find(agent);
        return found != nullptr ? found->GetNode()->GetObjData<Rollover>(Symbol()) : nullptr;
    }
    // Gives -1 when the handle has no object info, which keeps a missing set apart from one with 0
    // locks. The temporary handle takes no lock itself, or the 0 expected in the test could not be
    // reached.
    static int32_t Locks(const char* set) {
        HandleObjectInfo* info = SetHandle(set).GetHandleObjectInfo();
        return info != nullptr ? info->GetLockCount() : -1;
    }
    static void SetCursorProps(const char* agent, const char* set) {
        Find(agent)->GetAgentProperties()->SetKeyValue(Symbol("Rollover Cursor Props"), SetHandle(set));
        // Property callbacks are queued; without this flush the module would not yet have seen the
        // new set when the test counts locks.
        PropertySet::FlushPendingCallbacks();
    }
    // The value goes through tostring, so a counter of 1 comes back as "1" and a global that was
    // never set as "nil".
    static std::string Global(const char* name) {
        const DCArray<String> results = ScriptManager::RunString(String("return tostring(") + name + ")");
        return results.GetSize() > 0 ? results[0].c_str() : "";
    }
};

TEST_F(RolloverTest, TheModuleHoldsItsCursorSetWithOneLock) {
    PropertySet defaults;
    Rollover::BuildModuleProps(defaults);
    EXPECT_EQ(defaults.GetKeyValue<Handle<PropertySet>>(Symbol("Rollover Cursor Props"))->GetHandleObjectInfo(), nullptr);
    EXPECT_EQ(defaults.GetKeyValue<Handle<D3DMesh>>(Symbol("Rollover Mesh"))->GetHandleObjectInfo(), nullptr);
    EXPECT_TRUE(defaults.GetKeyValue<String>(Symbol("Rollover Text"))->empty());
    EXPECT_EQ(*defaults.GetKeyValue<Color>(Symbol("Rollover Text Color")), Color(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(*defaults.GetKeyValue<Color>(Symbol("Rollover Text Background Color")), Color(0.0f, 0.0f, 0.0f, 1.0f));

    EXPECT_EQ(RolloverOf("rock"), nullptr);
    ASSERT_NE(RolloverOf("crab"), nullptr);
    EXPECT_EQ(RolloverOf("crab")->GetAgent(), Find("crab"));
    EXPECT_EQ(Locks("crab_cursor.prop"), 1);
    SetCursorProps("crab", "crab_cursor.prop");  // the same set again
    // Taking a new lock without letting go of the old one would show as 2 here.
    EXPECT_EQ(Locks("crab_cursor.prop"), 1);
    SetCursorProps("crab", "other_cursor.prop");  // the lock moves
    EXPECT_EQ(Locks("crab_cursor.prop"), 0);
    EXPECT_EQ(Locks("other_cursor.prop"), 1);
    Scene::RemoveAll();  // the agent goes: its lock with it
    EXPECT_EQ(Locks("other_cursor.prop"), 0);
}

TEST_F(RolloverTest, CursorsRollOnAndOff) {
    GameCursor* cursor = GameCursor::GetFirst();
    cursor->SetPropertySet(SetHandle("base_cursor.prop"));
    ASSERT_EQ(cursor->GetSize(), 20.0f);

    cursor->RollOn(Find("rock"));  // no module: nothing
    EXPECT_EQ(cursor->GetRolledOverAgent(), nullptr);
    EXPECT_EQ(cursor->GetSize(), 20.0f);
    cursor->SetAgentUnder(Find("crab"));
    EXPECT_EQ(cursor->GetRolledOverAgent(), Find("crab"));
    EXPECT_EQ(cursor->GetSize(), 48.0f);
    EXPECT_EQ(cursor->GetColor(), Color(1.0f, 0.0f, 0.0f, 1.0f));
    cursor->SetAgentUnder(Find("crab"));  // still over it: nothing changes
    // Rolling off brings back the look of the set given with SetPropertySet.
    cursor->SetAgentUnder(nullptr);
    EXPECT_EQ(cursor->GetRolledOverAgent(), nullptr);
    EXPECT_EQ(cursor->GetSize(), 20.0f);

    // Callbacks instead of the appearance.
    ScriptManager::RunString("function OnCrab(agent) onCalls = (onCalls or 0) + 1 end "
                             "function OffCrab(agent) offCalls = (offCalls or 0) + 1 end");
    // These are names of global script functions that receive the agent. While they are set,
    // crab's size of 48 is not applied, as the check for 20 below shows.
    cursor->SetRolledOnCallback("OnCrab");
    cursor->SetRolledOffCallback("OffCrab");
    cursor->RollOn(Find("crab"));
    EXPECT_EQ(Global("onCalls"), "1");
    EXPECT_EQ(cursor->GetSize(), 20.0f);
    cursor->RollOff();
    EXPECT_EQ(Global("offCalls"), "1");
    EXPECT_EQ(cursor->GetRolledOverAgent(), nullptr);

    // Rolling off an agent that has been destroyed calls nothing.
    cursor->RollOn(Find("crab"));
    EXPECT_EQ(Global("onCalls"), "2");
    Scene::RemoveAll();
    // The cursor was over an agent that no longer exists; the off count staying at 1 shows that
    // the script function is not called for it.
    cursor->RollOff();
    EXPECT_EQ(Global("offCalls"), "1");
}

}  // namespace
