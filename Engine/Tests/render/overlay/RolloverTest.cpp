// The rollover module on the agents of a scene: the crab inherits "module_rollover.prop" and
// names a cursor set, the rock does not. The crab's Rollover holds one lock on the set it names
// while it names one, moving it when the key changes, and gives it back with the agent.
#include <gtest/gtest.h>

#include "app/prefs/GamePreferences.h"
#include "core/math/colour/Color.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/mesh/data/D3DMesh.h"
#include "render/overlay/Rollover.h"
#include "resource/handles/HandleObjectInfo.h"
#include "scene/SceneTestGame.h"

// Opens a scene of three agents before each test and watches the lock counts of two cached cursor
// sets while one agent's key is rewritten. SetUp registers the module's setup routine, caches the
// sets and writes the scene before requesting it, because the agents are built from those pieces.
// The lock test then works through the static helpers: one finds the object data on an agent's
// node, one rewrites the key and delivers the change, one reads a count. TearDown empties the
// handles first and clears the routine last.
class RolloverTest : public SceneTestGame {
protected:
    void SetUp() override {
        SceneTestGame::SetUp();
        AgentModuleAttach::SetRoutine(Rollover::kModuleFile, 0, &Rollover::SetupAgent);
        CachedSet("module_scene.prop");
        Rollover::CreateModuleProps(CachedSet(Rollover::kModuleFile));
        CachedSet("cursor_claw.prop");
        CachedSet("cursor_hand.prop");
        mhClaw.SetObject(ResourceAddress(Symbol("cursor_claw.prop")), GetTypeDescription<PropertySet>());
        mhHand.SetObject(ResourceAddress(Symbol("cursor_hand.prop")), GetTypeDescription<PropertySet>());
        Scene quay;
        quay.mName = "quay";
        AddRecord(quay, "quay", {"module_scene.prop"});
        AddRecord(quay, "crab", {Rollover::kModuleFile})
            ->mAgentSceneProps.SetKeyValue(Rollover::kKeyCursorProps, mhClaw);
        AddRecord(quay, "rock", {});
        WriteScene(quay, "quay.scene");
        Scene::RequestOpen(ResourceAddress(String("quay.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
        // A fatal failure here makes gtest skip the test body, so the tests can dereference
        // Find("crab") without a check of their own.
        ASSERT_NE(Find("crab"), nullptr);
    }
    void TearDown() override {
        mhClaw = Handle<PropertySet>();
        mhHand = Handle<PropertySet>();
        SceneTestGame::TearDown();
        AgentModuleAttach::SetRoutine(Rollover::kModuleFile, 0, nullptr);
    }

    // Gives null for an agent without the module, such as the rock. The agent itself must exist,
    // since Find's result is dereferenced.
    static Rollover* RolloverOf(const char* agent) { return Find(agent)->GetNode()->GetObjData<Rollover>(Symbol()); }
    // The flush delivers the property change at once; without it the counts could be read before
    // the rollover has reacted to the new key.
    static void SetCursorProps(const Handle<PropertySet>& props) {
        Find("crab")->GetAgentProperties()->SetKeyValue(Rollover::kKeyCursorProps, props);
        PropertySet::FlushPendingCallbacks();
    }
    // Needs a handle that names a set, because an empty one has no object info to ask.
    static int32_t Locks(const Handle<PropertySet>& handle) { return handle.GetHandleObjectInfo()->GetLockCount(); }

    Handle<PropertySet> mhClaw, mhHand;
};

TEST_F(RolloverTest, TheCursorSetStaysLockedWhileTheAgentNamesIt) {
    EXPECT_EQ(RolloverOf("rock"), nullptr);
    Rollover* rollover = RolloverOf("crab");
    ASSERT_NE(rollover, nullptr);
    EXPECT_EQ(rollover->GetAgent(), Find("crab"));
    EXPECT_EQ(rollover->GetCursorProps().GetHandleObjectInfo(), mhClaw.GetHandleObjectInfo());
    // The fixture's handle names this set too, yet the count is 1: a plain handle adds no lock.
    EXPECT_EQ(Locks(mhClaw), 1);
    EXPECT_NE(mhClaw.GetHandleObjectInfo()->PeekHandleObject(), nullptr);  // loaded on attach

    struct Step {
        const Handle<PropertySet>* mpSet;
        int32_t mClawLocks, mHandLocks;
    };
    const Handle<PropertySet> none;
    // The steps name the same set again (the count stays 1, not 2), move from claw to hand, clear
    // the key, then name a set after none. Each starts from the state the previous one left, so
    // their order matters.
    for (const Step& step : {Step{&mhClaw, 1, 0}, Step{&mhHand, 0, 1}, Step{&none, 0, 0}, Step{&mhHand, 0, 1}}) {
        SetCursorProps(*step.mpSet);
        EXPECT_EQ(Locks(mhClaw), step.mClawLocks);
        EXPECT_EQ(Locks(mhHand), step.mHandLocks);
        EXPECT_EQ(rollover->GetCursorProps().GetHandleObjectInfo(), step.mpSet->GetHandleObjectInfo());
    }
    // A copy (as the object data's description makes one) holds a lock of its own.
    {
        Rollover copy(*rollover);
        EXPECT_EQ(Locks(mhHand), 2);
    }
    EXPECT_EQ(Locks(mhHand), 1);
    // Once the agent is destroyed, the rollover pointer must not be used. The released lock is
    // read through the fixture's own handle, which outlives the agent.
    Ptr<Agent> crab = Agent::FindAgent(Symbol("crab"));
    Agent::DestroyNow(crab);
    EXPECT_EQ(Locks(mhHand), 0);
}

TEST_F(RolloverTest, TheModuleSetHoldsItsFiveKeys) {
    // A fresh local set, so all five keys come from CreateModuleProps: the cursor set, the mesh,
    // the text and two colours.
    PropertySet set;
    Rollover::CreateModuleProps(set);
    EXPECT_EQ(set.GetNumKeys(false), 5);
    const Handle<PropertySet>* cursor = set.GetKeyValue<Handle<PropertySet>>(Rollover::kKeyCursorProps, false);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->GetHandleObjectInfo(), nullptr);
    const Handle<D3DMesh>* mesh = set.GetKeyValue<Handle<D3DMesh>>(Rollover::kKeyMesh, false);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetHandleObjectInfo(), nullptr);
    ASSERT_NE(set.GetKeyValue<String>(Rollover::kKeyText, false), nullptr);
    EXPECT_TRUE(set.GetKeyValue<String>(Rollover::kKeyText, false)->empty());
    for (const Symbol& key : {Rollover::kKeyTextColor, Rollover::kKeyTextBackgroundColor}) {
        const Color* color = set.GetKeyValue<Color>(key, false);
        ASSERT_NE(color, nullptr);
        EXPECT_EQ(*color, Color(0.0f, 0.0f, 0.0f, 1.0f));
    }
}
