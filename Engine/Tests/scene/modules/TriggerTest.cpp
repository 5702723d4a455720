#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <lua.hpp>

#include "core/math/colour/Color.h"
#include "core/math/shapes/BoundingBox.h"
#include "core/math/transforms/Transform.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "scene/SceneTestGame.h"
#include "scene/modules/Selectable.h"
#include "scene/modules/Trigger.h"

namespace {

Transform TriggerTestPlace(const Vector3& at, float yawDegrees = 0.0f) {
    const float half = yawDegrees * 3.14159265f / 360.0f;
    return Transform(Quaternion(0.0f, std::sin(half), 0.0f, std::cos(half)), at);
}

// Two boxes placed by rigid transforms, worked by hand: unit cubes side by side, a cube turned
// 45 degrees whose corner reaches a neighbour its axis-aligned box would miss (and the other
// way), and a box off its origin that the two-corner radius would reject.
TEST(BoundingBoxPlaced, OverlapFollowsBothPlacements) {
    const BoundingBox unit{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    const BoundingBox offOrigin{{-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.1f}};
    struct Case {
        const char* mpWhat;
        BoundingBox mA;
        Transform mPlaceA;
        BoundingBox mB;
        Transform mPlaceB;
        bool mbOverlap;
    };
    const Case cases[] = {
        {"same place", unit, TriggerTestPlace({0, 0, 0}), unit, TriggerTestPlace({0, 0, 0}), true},
        {"touching faces", unit, TriggerTestPlace({0, 0, 0}), unit, TriggerTestPlace({1, 0, 0}), true},
        {"apart on x", unit, TriggerTestPlace({0, 0, 0}), unit, TriggerTestPlace({1.01f, 0, 0}), false},
        {"turned corner reaches", unit, TriggerTestPlace({0, 0, 0}, 45.0f), unit, TriggerTestPlace({1.15f, 0, 0}),
         true},
        {"turned corner misses past it", unit, TriggerTestPlace({0, 0, 0}, 45.0f), unit,
         TriggerTestPlace({1.25f, 0, 0}), false},
        {"diagonal neighbours, one turned", unit, TriggerTestPlace({0, 0, 0}, 45.0f), unit,
         TriggerTestPlace({0.95f, 0, 0.95f}), false},
        {"box beside its origin", offOrigin, TriggerTestPlace({0, 0, 0}), unit, TriggerTestPlace({-1.35f, 1.35f, 0}),
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BoundingBox::IntersectsTransformed(c.mA, c.mPlaceA, c.mB, c.mPlaceB), c.mbOverlap) << c.mpWhat;
        EXPECT_EQ(BoundingBox::IntersectsTransformed(c.mB, c.mPlaceB, c.mA, c.mPlaceA), c.mbOverlap) << c.mpWhat;
    }
}

TEST(PointInPolygon, EvenOddOnXAndY) {
    // A "U": the notch between the arms is outside.
    const Vector3 shape[] = {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {2, 3, 0}, {2, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}};
    struct Case {
        Vector3 mPoint;
        bool mbInside;
    };
    const Case cases[] = {{{0.5f, 2, 9}, true}, {{1.5f, 2, 0}, false}, {{1.5f, 0.5f, 0}, true},
                          {{2.5f, 2.5f, -4}, true}, {{3.5f, 1, 0}, false}, {{-0.5f, 1, 0}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsPointInPolygon2D(8, shape, c.mPoint), c.mbInside) << c.mPoint.x << "," << c.mPoint.y;
    EXPECT_FALSE(IsPointInPolygon2D(0, shape, {0.5f, 0.5f, 0}));
}

// "quay": a trigger agent "gate" (its box, by the module defaults, 1 x 0.25 x 1 around its
// origin), two selectable agents "crab" and "rock", and "post", whose set inherits only the
// selectable module. Script functions record the calls in the global `calls`.
class TriggerTest : public SceneTestGame {
protected:
    void SetUp() override {
        SceneTestGame::SetUp();
        AgentModuleAttach::SetRoutine(Selectable::kModuleFile, 0, &Selectable::CreateForAgent);
        AgentModuleAttach::SetRoutine(TriggerModule::kModuleFile, 0, &TriggerModule::AttachToAgent);
        CachedSet("module_camera.prop");
        CachedSet("module_scene.prop");
        Selectable::CreateModuleProps(CachedSet(Selectable::kModuleFile));
        TriggerModule::CreateModuleProps(CachedSet(TriggerModule::kModuleFile));
        Scene scene;
        scene.mName = "quay";
        AddRecord(scene, "quay", {"module_scene.prop"});
        AddRecord(scene, "gate", {TriggerModule::kModuleFile});
        AddRecord(scene, "crab", {Selectable::kModuleFile});
        AddRecord(scene, "rock", {Selectable::kModuleFile});
        AddRecord(scene, "post", {Selectable::kModuleFile});
        WriteScene(scene, "quay.scene");
        Scene::RequestOpen(ResourceAddress(String("quay.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
        Frame();
        ASSERT_NE(Find("gate"), nullptr);
        Place("crab", {5, 0, 0});
        Place("rock", {-5, 0, 0});
        Place("post", {0, 0, 5});
        Run("calls = ''\n"
            "function crabEnteredgate() calls = calls .. 'crab in;' end\n"
            "function crabExitedgate() calls = calls .. 'crab out;' end\n"
            "function rockEnteredgate() calls = calls .. 'rock in;' end\n"
            "function rockExitedgate() calls = calls .. 'rock out;' end\n"
            "function Named(...) calls = calls .. 'named ' .. select('#', ...) .. ';' end\n");
    }

    void TearDown() override {
        SceneTestGame::TearDown();
        AgentModuleAttach::SetRoutine(Selectable::kModuleFile, 0, nullptr);
        AgentModuleAttach::SetRoutine(TriggerModule::kModuleFile, 0, nullptr);
    }

    static void Run(const char* text) {
        lua_State* L = ScriptManager::GetState();
        ASSERT_EQ(luaL_dostring(L, text), 0) << lua_tostring(L, -1);
    }
    static std::string Calls() {
        lua_State* L = ScriptManager::GetState();
        lua_getglobal(L, "calls");
        std::string calls = lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        Run("calls = ''");
        return calls;
    }
    static void Place(const char* agent, const Vector3& position) {
        Find(agent)->GetNode()->SetWorldPosition(position, true);
    }
    template <class T>
    static void SetGateKey(const char* key, const T& value) {
        Find("gate")->GetAgentProperties()->SetKeyValue(Symbol(key), value);
        PropertySet::FlushPendingCallbacks();
    }
    static Trigger& Gate() { return *Trigger::FindForAgent(Find("gate")); }
    static std::string Inside() {
        std::string out;
        for (const Ptr<Selectable>& entry : Gate().GetInside())
            out += (out.empty() ? "" : " ") + std::string(entry->GetAgent()->GetName().c_str());
        return out;
    }
};

TEST_F(TriggerTest, OnlyAgentsInheritingTheModuleGetATrigger) {
    EXPECT_EQ(Trigger::GetCount(), 1);
    ASSERT_NE(Trigger::FindForAgent(Find("gate")), nullptr);
    EXPECT_EQ(Trigger::FindForAgent(Find("post")), nullptr);
    // The gate is selectable through the module's parent, but not game-selectable.
    ASSERT_NE(Selectable::FindForAgent(Find("gate")), nullptr);
    EXPECT_FALSE(Selectable::FindForAgent(Find("gate"))->IsGameSelectable());
    EXPECT_TRUE(Gate().mbEnabled);
}

TEST_F(TriggerTest, EnteredAndExitedFireOnceEachInTheirFirstFrames) {
    TriggerModule::UpdateAll();
    EXPECT_EQ(Calls(), "");
    Place("crab", {0.4f, 0.1f, 0.0f});
    TriggerModule::UpdateAll();
    EXPECT_EQ(Calls(), "crab in;");
    EXPECT_EQ(Inside(), "crab");
    TriggerModule::UpdateAll();
    EXPECT_EQ(Calls(), "");
    Place("rock", {-0.4f, 0.0f, 0.3f});
    TriggerModule::UpdateAll();
    EXPECT_EQ(Calls(), "rock in;");
    EXPECT_EQ(Inside(), "crab rock");
    Place("crab", {3, 0, 0});
    TriggerModule::UpdateAll();
    EXPECT_EQ(Calls(), "crab out;");
    EXPECT_EQ(Inside(), "rock");
}

TEST_F(TriggerTest, HidingLeavesAndShowingEntersAgain) {
    Place("crab", {0, 0, 0});
    TriggerModule::UpdateAll();
    Find("crab")->SetHidden(true);
    TriggerModule::UpdateAll();
    TriggerModule::UpdateAll();
    EXPECT_EQ(Calls(), "crab in;crab out;");
    Find("crab")->SetHidden(false);
    TriggerModule::UpdateAll();
    EXPECT_EQ(Calls(), "crab in;");
}

TEST_F(TriggerTest, ADisabledTriggerOrAnInactiveSceneChangesNothing) {
    Place("crab", {0, 0, 0});
    TriggerModule::UpdateAll();
    EXPECT_EQ(Calls(), "crab in;");
    SetGateKey("Trigger Enabled", false);
    Place("crab", {4, 0, 0});
    TriggerModule::UpdateAll();
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(Inside(), "crab");
    SetGateKey("Trigger Enabled", true);
    Find("gate")->GetScene()->mbActive = false;
    TriggerModule::UpdateAll();
    EXPECT_EQ(Calls(), "");
    Find("gate")->GetScene()->mbActive = true;
    TriggerModule::UpdateAll();
    EXPECT_EQ(Calls(), "crab out;");
}

TEST_F(TriggerTest, ATargetNameTestsOnlyThatAgentAndNamedCallbacksGetTheirArguments) {
    SetGateKey("Trigger Target Name", String("rock"));
    Place("crab", {0, 0, 0});
    Place("rock", {0.2f, 0, 0});
    TriggerModule::UpdateAll();
    EXPECT_EQ(Calls(), "rock in;");  // the default name still applies
    SetGateKey("Trigger Exited Callback", String("Named"));
    Place("rock", {9, 0, 0});
    TriggerModule::UpdateAll();
    EXPECT_EQ(Calls(), "named 1;");  // only the trigger's agent
    SetGateKey("Trigger Target Name", String("nobody"));
    Place("rock", {0, 0, 0});
    TriggerModule::UpdateAll();
    EXPECT_EQ(Calls(), "");
    SetGateKey("Trigger Target Name", String());
    SetGateKey("Trigger Entered Callback", String("Named"));
    TriggerModule::UpdateAll();
    EXPECT_EQ(Calls(), "named 2;named 2;");  // crab and rock: the agent, then the trigger's
    SetGateKey("Trigger Exited Callback", String("NotAFunction"));
    Place("crab", {7, 0, 0});
    TriggerModule::UpdateAll();
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(Inside(), "rock");  // the list changes without a function to call
}

TEST_F(TriggerTest, RemovedAgentsAndRemovedScenesLeaveWithoutCallbacks) {
    Place("crab", {0, 0, 0});
    Place("rock", {0, 0, 0.2f});
    TriggerModule::UpdateAll();
    EXPECT_EQ(Calls(), "rock in;crab in;");  // in the selectable list's order: newest first
    TriggerModule::OnAgentRemoved(Find("crab"));
    EXPECT_EQ(Inside(), "rock");
    Find("rock")->GetScene()->DestroyAgent(Agent::FindAgent(Symbol("rock")));
    Frame();
    EXPECT_EQ(Find("rock"), nullptr);
    EXPECT_EQ(Inside(), "");
    EXPECT_EQ(Calls(), "");
    TriggerModule::UpdateAll();  // the crab is still there: it enters again
    EXPECT_EQ(Calls(), "crab in;");
    TriggerModule::ResetAll();
    EXPECT_EQ(Inside(), "");
    EXPECT_EQ(Calls(), "");
}

// A callback that takes the whole scene out at once: its trigger and the crab go while the
// frame's crossings are being called (the rock's comes first: the selectable list runs newest
// first), and the crab's crossing is dropped with them.
int TriggerTestRemoveQuay(lua_State*) {
    if (Scene* quay = Scene::FindActiveScene(Symbol("quay")).Get())
        quay->Remove();
    return 0;
}

TEST_F(TriggerTest, ACallbackMayDestroyTheTriggerAndAgentsOfTheSameFrame) {
    lua_State* L = ScriptManager::GetState();
    lua_pushcfunction(L, &TriggerTestRemoveQuay);
    lua_setglobal(L, "rockEnteredgate");
    Place("crab", {0, 0, 0});
    Place("rock", {0, 0, 0.2f});
    TriggerModule::UpdateAll();
    EXPECT_EQ(Find("crab"), nullptr);
    EXPECT_EQ(Find("gate"), nullptr);
    EXPECT_EQ(Trigger::GetCount(), 0);
    EXPECT_EQ(Calls(), "");
}

// Moves the crab to x = the global "crabTo" (a callback that changes what the tests after it see).
int TriggerTestMoveCrab(lua_State* L) {
    lua_getglobal(L, "crabTo");
    const float x = float(lua_tonumber(L, -1));
    lua_pop(L, 1);
    if (Ptr<Agent> crab = Agent::FindAgent(Symbol("crab")))
        crab->GetNode()->SetWorldPosition(Vector3(x, 0, 0), true);
    return 0;
}

// A callback runs at the test that finds its crossing: the rock (first in the selectable
// list) enters and its callback moves the crab before the crab is tested, in the same frame.
TEST_F(TriggerTest, TestsAfterACallbackSeeWhatItChanged) {
    lua_State* L = ScriptManager::GetState();
    lua_pushcfunction(L, &TriggerTestMoveCrab);
    lua_setglobal(L, "MoveCrab");
    Run("function rockEnteredgate() calls = calls .. 'rock in;' MoveCrab() end");
    const struct {
        const char* mpWhat;
        float mCrabFrom, mCrabTo;
        const char* mpCalls;
        const char* mpInside;
    } cases[] = {
        {"moved out before its test", 0.2f, 9.0f, "rock in;", "rock"},
        {"moved in from far away before its test", 9.0f, 0.2f, "rock in;crab in;", "rock crab"},
    };
    for (const auto& c : cases) {
        Place("rock", {-5, 0, 0});
        Place("crab", {5, 0, 0});
        TriggerModule::UpdateAll();
        Calls();
        Run(("crabTo = " + std::to_string(c.mCrabTo)).c_str());
        Place("crab", {c.mCrabFrom, 0, 0});
        Place("rock", {0, 0, 0});
        TriggerModule::UpdateAll();
        EXPECT_EQ(Calls(), c.mpCalls) << c.mpWhat;
        EXPECT_EQ(Inside(), c.mpInside) << c.mpWhat;
    }
}

TEST_F(TriggerTest, TheModuleDefaultsFollowTheTable) {
    PropertySet set;
    TriggerModule::CreateModuleProps(set);
    EXPECT_EQ(*set.GetKeyValue<bool>(Symbol("Game Selectable"), false), false);
    const Color colour = *set.GetKeyValue<Color>(Symbol("Selection Color"), false);
    EXPECT_EQ(colour, Color(1.0f, 0.25f, 0.25f, 1.0f));
    EXPECT_EQ(*set.GetKeyValue<Vector3>(Symbol("Extents Max"), false), Vector3(0.5f, 0.25f, 0.5f));
    EXPECT_EQ(*set.GetKeyValue<Vector3>(Symbol("Extents Min"), false), Vector3(-0.5f, 0.0f, -0.5f));
    for (const char* key : {"Trigger Entered Callback", "Trigger Exited Callback", "Trigger Target Name"})
        EXPECT_TRUE(set.GetKeyValue<String>(Symbol(key), false)->empty()) << key;
    EXPECT_TRUE(*set.GetKeyValue<bool>(Symbol("Trigger Enabled"), false));
    EXPECT_TRUE(set.HasParent(SetHandle(Selectable::kModuleFile), false));
}

// A copied trigger or selectable keeps its values but has links of its own.
TEST_F(TriggerTest, CopiesJoinTheirListsWithTheirOwnLinks) {
    Place("crab", {0, 0, 0});
    TriggerModule::UpdateAll();
    Calls();
    {
        Trigger copy(Gate());
        EXPECT_EQ(Trigger::GetCount(), 2);
        EXPECT_EQ(copy.GetAgent(), Find("gate"));
        EXPECT_TRUE(copy.IsInside(Selectable::FindForAgent(Find("crab"))));
        EXPECT_EQ(Gate().GetNext(), &copy);
        const int32_t before = Selectable::GetCount();
        {
            Selectable selectable(*Selectable::FindForAgent(Find("rock")));
            EXPECT_EQ(Selectable::GetCount(), before + 1);
            EXPECT_EQ(selectable.GetAgent(), Find("rock"));
        }
        EXPECT_EQ(Selectable::GetCount(), before);
    }
    EXPECT_EQ(Trigger::GetCount(), 1);
    EXPECT_EQ(Gate().GetNext(), nullptr);
}

}  // namespace

namespace {

// Many triggers and selectables of varied sizes, moving, turning, growing and hiding over many
// frames: each frame's Entered and Exited calls, and their order, are those of testing every
// trigger (oldest first) against every selectable of its scene (in the list's order).
class TriggerCrowdTest : public TriggerTest {
protected:
    static constexpr int kTriggers = 7;
    static constexpr int kSelectables = 90;

    void SetUp() override {
        TriggerTest::SetUp();
        mpScene = Scene::FindActiveScene(Symbol("quay"));
        ASSERT_TRUE(mpScene);
        for (int i = 0; i < kTriggers + kSelectables; ++i) {
            const bool trigger = i < kTriggers;
            const std::string name = (trigger ? "g" : "s") + std::to_string(trigger ? i : i - kTriggers);
            Ptr<Agent> agent = mpScene->AgentCreate(
                String(name.c_str()), SetHandle(trigger ? TriggerModule::kModuleFile : Selectable::kModuleFile),
                Vector3(), Quaternion(), true, false, Map<String, String>());
            ASSERT_TRUE(agent);
            mAgents.push_back(agent.Get());
        }
        // One trigger takes in the whole quay; the others vary in size.
        SetExtents(0, 60.0f);
        for (int i = 1; i < kTriggers; ++i)
            SetExtents(i, 0.3f + 0.6f * float(i));
        // Every trigger, the fixture's gate (which stays put) too, calls the same functions.
        for (Trigger* trigger = Trigger::GetFirst(); trigger != nullptr; trigger = trigger->GetNext()) {
            PropertySet* props = trigger->GetAgent()->GetAgentProperties();
            props->SetKeyValue(Symbol("Trigger Entered Callback"), String("In"));
            props->SetKeyValue(Symbol("Trigger Exited Callback"), String("Out"));
        }
        PropertySet::FlushPendingCallbacks();
        Run("calls = ''\n"
            "names = {}\n"
            "function In(agent, gate) calls = calls .. names[agent] .. '>' .. names[gate] .. ';' end\n"
            "function Out(agent, gate) calls = calls .. names[agent] .. '<' .. names[gate] .. ';' end\n");
        // The callbacks name the agents by their tables.
        lua_State* L = ScriptManager::GetState();
        lua_getglobal(L, "names");
        for (Agent* agent = Agent::GetFirst(); agent != nullptr; agent = agent->GetNext()) {
            agent->PushScriptObject(L);
            lua_pushstring(L, agent->GetName().c_str());
            lua_rawset(L, -3);
        }
        lua_pop(L, 1);
    }

    void SetExtents(int agent, float half) {
        PropertySet* props = mAgents[size_t(agent)]->GetAgentProperties();
        props->SetKeyValue(Symbol("Extents Min"), Vector3(-half, -0.5f, -half));
        props->SetKeyValue(Symbol("Extents Max"), Vector3(half, 0.5f, half));
    }

    // Frame `frame`'s places: the selectables drift on circles of their own, some turn, some
    // grow, every seventh hides for a while; the small triggers wander too.
    void Arrange(int frame) {
        for (int i = 0; i < kTriggers + kSelectables; ++i) {
            Agent* agent = mAgents[size_t(i)];
            const float t = float(frame) * 0.35f + float(i) * 1.7f;
            const float radius = 1.0f + float(i % 5);
            const Vector3 centre(float(i % 10) * 2.0f - 10.0f, 0.0f, float(i / 10) * 2.0f - 10.0f);
            const Vector3 at = i == 0 ? Vector3() : centre + Vector3(radius * std::cos(t), 0.0f, radius * std::sin(t));
            agent->GetNode()->SetWorldPosition(at, true);
            if (i % 3 == 0)
                agent->GetNode()->SetWorldRotation(TriggerTestPlace(at, float(frame * 17 + i)).mRot, true);
            if (i >= kTriggers && i % 4 == 0)
                SetExtents(i, 0.2f + 0.15f * float((frame + i) % 9));
            if (i >= kTriggers && i % 7 == 0)
                agent->SetHidden((frame / 3 + i) % 2 == 0);
        }
        PropertySet::FlushPendingCallbacks();
    }

    // What testing every pair gives, updating `inside` (by trigger, in order of entry).
    std::string Expected(std::vector<std::vector<const Selectable*>>& inside) const {
        std::string calls;
        int index = 0;
        for (Trigger* trigger = Trigger::GetFirst(); trigger != nullptr; trigger = trigger->GetNext(), ++index) {
            Agent* self = trigger->GetAgent();
            const Selectable* own = Selectable::FindForAgent(self);
            std::vector<const Selectable*>& in = inside[size_t(index)];
            for (Selectable* other = Selectable::GetFirst(); other != nullptr; other = other->GetNext()) {
                if (other == own || other->GetAgent()->GetScene() != self->GetScene())
                    continue;
                const bool overlaps = !other->GetAgent()->IsHidden() &&
                                      BoundingBox::IntersectsTransformed(
                                          own->GetBoundingBox(), self->GetNode()->GetWorldTransform(),
                                          other->GetBoundingBox(), other->GetAgent()->GetNode()->GetWorldTransform());
                auto at = std::find(in.begin(), in.end(), other);
                const std::string pair = std::string(other->GetAgent()->GetName().c_str()) +
                                         (overlaps ? ">" : "<") + self->GetName().c_str() + ";";
                if (overlaps && at == in.end()) {
                    in.push_back(other);
                    calls += pair;
                } else if (!overlaps && at != in.end()) {
                    in.erase(at);
                    calls += pair;
                }
            }
        }
        return calls;
    }

    Ptr<Scene> mpScene;
    std::vector<Agent*> mAgents;
};

TEST_F(TriggerCrowdTest, TheCallsAndTheirOrderAreThoseOfTestingEveryPair) {
    std::vector<std::vector<const Selectable*>> inside(static_cast<size_t>(Trigger::GetCount()));
    // The fixture's gate and agents stay in the crowd, at rest.
    int crossings = 0;
    for (int frame = 0; frame < 40; ++frame) {
        Arrange(frame);
        const std::string expected = Expected(inside);
        TriggerModule::UpdateAll();
        const std::string calls = Calls();
        ASSERT_EQ(calls, expected) << "frame " << frame;
        crossings += int(std::count(calls.begin(), calls.end(), ';'));
    }
    EXPECT_GT(crossings, 200);  // the crowd does cross
}

}  // namespace
