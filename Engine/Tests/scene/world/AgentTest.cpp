/*
 * Runs agents inside small scenes and checks their property sets, name lookup, destruction, script
 * tables, attached cameras, type descriptions and attachment to nodes. The fixture starts the
 * handle cache, the script manager and three scenes, and Make creates an agent from a record in
 * one of them. A new agent waits in a pending list until SetupPendingAgents applies its start
 * visibility and runs its callbacks. The agent list, name lookup, camera list and Lua state are
 * shared by the whole program, so TearDown has to empty them before the next test.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <memory>
#include <string>

#include "app/window/DisplaySettings.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectCache.h"
#include "scene/world/Agent.h"
#include "scene/world/Camera.h"
#include "scene/world/LocationInfo.h"
#include "scene/base/Node.h"
#include "scene/world/Scene.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptObject.h"
#include "script/ScriptTestSupport.h"
#include "support/engine/ConsoleCapture.h"

namespace {

// A class set with "Speed" 2, parent of each agent's record, whose scene set holds "Scene:
// Weight" 70 and "Scene: Start Visibility" false.
class AgentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // If this fails, the rest of SetUp and the test body are skipped, so no test runs without
        // the handle cache.
        ASSERT_TRUE(HandleObjectCache::Create());
        ScriptManager::SetPrintToConsole(true);
        ScriptManager::Initialize(false, false);
        const float speed = 2;
        mClass.SetKeyValue(Symbol("Speed"), &speed, GetTypeDescription<float>(), true);
        // Two scenes share priority 10 and one has 20, so the name tests can try both a tie and a
        // clear winner.
        mTown = std::make_unique<Scene>(String("Town"), 10);
        mTown2 = std::make_unique<Scene>(String("Town2"), 10);
        mForest = std::make_unique<Scene>(String("Forest"), 20);
    }
    void TearDown() override {
        // The scenes are removed first, then the remaining agents are destroyed, and only then are
        // the scene objects freed, because an agent keeps a pointer to its scene.
        for (Scene* scene : {mTown.get(), mTown2.get(), mForest.get()})
            scene->Remove();
        // Asks for the first agent again after each destruction, so no pointer into the changing
        // list is kept. The loop ends only because DestroyNow takes the agent off the list at
        // once.
        for (Agent* agent = Agent::GetFirst(); agent != nullptr; agent = Agent::GetFirst()) {
            Ptr<Agent> doomed = agent;
            Agent::DestroyNow(doomed);
        }
        mTown.reset();
        mTown2.reset();
        mForest.reset();
        // The script manager and the cache go last, in the reverse order of SetUp, since the
        // agents destroyed above still use script objects and cached sets.
        ScriptManager::Shutdown();
        HandleObjectCache::Destroy();
    }

    // An agent built from its record in `scene` (class set mClass, "Scene: Weight" 70, hidden).
    Ptr<Agent> Make(const char* name, Scene* scene, bool callbacks = false) {
        // The record gets the shared class set as its parent; the agent itself is built only by
        // CreateAgent below.
        Scene::AgentInfo* info = scene->CreateAgentInfo(String(name), mClass.GetHandle(), Vector3(), Quaternion(),
                                                        false, true, Map<String, String>());
        // The weight goes into the record's own scene set before the agent exists, so the agent
        // finds it from the start.
        const int32_t weight = 70;
        info->mAgentSceneProps.SetKeyValue(Symbol("Scene: Weight"), &weight, GetTypeDescription<int>(), true);
        scene->CreateAgent(info, callbacks);
        // CreateAgent leaves the new agent in its record, and that is where it is fetched from.
        return info->mpAgent;
    }

    // Agents use this set as a parent, so it has to outlive them. It does, because TearDown
    // destroys the agents before the fixture's members are destructed.
    PropertySet mClass;
    std::unique_ptr<Scene> mTown;
    std::unique_ptr<Scene> mTown2;
    std::unique_ptr<Scene> mForest;
};

}  // namespace

TEST_F(AgentTest, CreatedFromPropertySetsThroughTheChain) {
    Ptr<Agent> guy = Make("Guy", mTown.get());
    ASSERT_TRUE(guy);
    PropertySet* props = guy->GetAgentProperties();
    ASSERT_NE(props, nullptr);
    // Neither value is stored in the agent's own set. Speed is found in the class set and the
    // weight in the record's scene set, both through the chain of parents.
    EXPECT_EQ(*props->GetKeyValue<float>(Symbol("Speed")), 2.0f);
    EXPECT_EQ(*props->GetKeyValue<int32_t>(Symbol("Scene: Weight")), 70);
    // Comparing addresses shows that the agent uses the record's set itself, not a copy, so a
    // change to the record reaches the agent.
    EXPECT_EQ(guy->GetSceneProperties().GetObject(), &mTown->FindAgentInfo(Symbol("Guy"))->mAgentSceneProps);
    EXPECT_EQ(guy->GetClassPropertyList().size(), 1u);
    EXPECT_EQ(guy->GetClassPropertyList()[0].GetObject(), &mClass);
    EXPECT_EQ(guy->GetSceneRecordProperties().GetObject(), guy->GetSceneProperties().GetObject());
    // The sets carry their names in the handle cache.
    EXPECT_EQ(guy->GetAgentPropertiesHandle().GetObjectName(), Symbol("\"Guy:Town\" Agent Properties"));
    EXPECT_TRUE(HandleObjectCache::Get()->Exists(ResourceAddress(Symbol("\"Guy:Town\" Runtime Properties"),
                                                                 ResourceAddress::eScheme_Cache)));
    // The record says "Guy" and the test asks for "guy": symbols compare without regard to case.
    EXPECT_EQ(guy->GetNode()->GetName(), Symbol("guy"));
    EXPECT_EQ(guy->GetNode()->GetAgent(), guy.Get());

    // Set-up writes the start visibility once and applies it.
    EXPECT_EQ(Agent::GetPendingCount(), 1);
    Agent::SetupPendingAgents();
    EXPECT_EQ(Agent::GetPendingCount(), 0);
    EXPECT_TRUE(guy->IsHidden());
    EXPECT_FALSE(*guy->GetRuntimeProperties()->GetKeyValue<bool>(Symbol("Runtime: Visible"), false));
    // Shows the agent after set-up, then applies the start visibility again. If the record's false
    // were written a second time, an agent made visible during play would vanish.
    const bool visible = true;
    guy->GetRuntimeProperties()->SetKeyValue(Symbol("Runtime: Visible"), &visible, GetTypeDescription<bool>(), true);
    guy->ApplyStartVisibility();  // never overwrites
    EXPECT_TRUE(*guy->GetRuntimeProperties()->GetKeyValue<bool>(Symbol("Runtime: Visible"), false));
}

TEST_F(AgentTest, FoundByNameByScenePriority) {
    Ptr<Agent> townGuy = Make("Guy", mTown.get());
    Ptr<Agent> forestGuy = Make("Guy", mForest.get());
    // The third agent differs only in the case of its name, so all three compete for one name, in
    // scenes of priority 10, 20 and 10.
    Ptr<Agent> townGuy2 = Make("guy", mTown2.get());
    EXPECT_EQ(Agent::FindAgent(Symbol("GUY")).Get(), forestGuy.Get());
    // A search within one scene ignores priority and finds that scene's own agent, although the
    // name as a whole belongs to the one in Forest.
    EXPECT_EQ(Agent::FindAgentInScene(Symbol("Guy"), mTown.get(), false).Get(), townGuy.Get());
    EXPECT_FALSE(Agent::FindAgentInScene(Symbol("Nobody"), mTown.get(), false));
    // The holder goes: the best other takes the name (the later one among equals).
    Agent::DestroyNow(forestGuy);
    // DestroyNow also leaves the pointer it was given empty.
    EXPECT_FALSE(forestGuy);
    EXPECT_EQ(Agent::FindAgent(Symbol("Guy")).Get(), townGuy2.Get());

    // A scene opening step by step gives its agents no names until it qualifies.
    Scene opening(String("Opening"), 50);
    opening.mbActive = false;
    opening.mbStepByStep = true;
    Ptr<Agent> late = Make("Guy", &opening);
    EXPECT_EQ(Agent::FindAgent(Symbol("Guy")).Get(), townGuy2.Get());
    opening.mbActive = true;
    // Setting the flag does not hand out names by itself; the rebuild goes over the agents again
    // and lets the scene compete.
    Agent::RebuildAgentSet();
    EXPECT_EQ(Agent::FindAgent(Symbol("Guy")).Get(), late.Get());

    // Renaming into a name held by a higher-priority scene leaves that holder.
    late->ApplyName(String("Boss"));
    EXPECT_EQ(Agent::FindAgent(Symbol("Boss")).Get(), late.Get());
    EXPECT_EQ(Agent::FindAgent(Symbol("Guy")).Get(), townGuy2.Get());
    townGuy->ApplyName(String("Boss"));
    EXPECT_EQ(Agent::FindAgent(Symbol("Boss")).Get(), late.Get());
    // Losing the contest affects only the lookup: the agent and its node still carry the new name.
    EXPECT_EQ(townGuy->GetNode()->GetName(), Symbol("Boss"));
}

TEST_F(AgentTest, ANameGoesToTheLaterOfEqualsInListOrderAfterRenames) {
    Ptr<Agent> first = Make("Guy", mTown.get());
    Ptr<Agent> middle = Make("Cat", mTown.get());
    Ptr<Agent> last = Make("Guy", mTown.get());
    middle->ApplyName(String("Guy"));  // renamed into the name: its place in the list counts
    // An equal priority does not take a name from its holder. The first agent keeps it although
    // another was created later and a third was renamed into it.
    EXPECT_EQ(Agent::FindAgent(Symbol("Guy")).Get(), first.Get());
    Agent::DestroyNow(first);
    // The agents left stand in the list as middle, last. The later one wins, even though middle
    // was given the name more recently.
    EXPECT_EQ(Agent::FindAgent(Symbol("Guy")).Get(), last.Get());
    last->ApplyName(String("Dog"));
    EXPECT_EQ(Agent::FindAgent(Symbol("Guy")).Get(), middle.Get());
    // Middle holds the name at this point, so last only gets it back once middle is destroyed.
    last->ApplyName(String("Guy"));
    Agent::DestroyNow(middle);
    EXPECT_EQ(Agent::FindAgent(Symbol("Guy")).Get(), last.Get());
    // A name whose agents are all gone is free for the next.
    Agent::DestroyNow(last);
    EXPECT_FALSE(Agent::FindAgent(Symbol("Guy")));
    // A new agent must be able to take the name, so no entry for the destroyed ones may linger.
    Ptr<Agent> again = Make("Guy", mTown.get());
    EXPECT_EQ(Agent::FindAgent(Symbol("Guy")).Get(), again.Get());
    Agent::DestroyNow(again);
}

TEST_F(AgentTest, DestroyedWithNodesAndScriptObjectsReleased) {
    Ptr<Agent> horse = Make("Horse", mTown.get());
    Ptr<Agent> rider = Make("Rider", mTown.get());
    horse->GetNode()->SetLocalPosition(Vector3(10, 0, 0));
    rider->GetNode()->SetLocalPosition(Vector3(0, 2, 0));
    // After attaching, the rider's local position counts from the horse: 10 + 0 gives a world x of
    // 10.
    rider->GetNode()->AttachTo(horse->GetNode(), false, false);
    EXPECT_EQ(rider->GetWorldPos().x, 10.0f);
    // This reference keeps the node alive after its agent is gone, so that its state can be
    // checked.
    Ptr<Node> horseNode = horse->GetNode();
    lua_State* L = ScriptManager::GetState();
    // Handing the agent to a script creates its table and counts as one script lock.
    horse->PushScriptObject(L);
    lua_setglobal(L, "gHorse");
    EXPECT_EQ(horse->GetScriptLockCount(), 1);
    // Counted while the horse's script object exists, so its release shows up as exactly one less.
    const int32_t bindings = ScriptObject::GetCount();

    Agent::DestroyNow(horse);
    EXPECT_EQ(ScriptObject::GetCount(), bindings - 1);
    EXPECT_EQ(horseNode->GetAgent(), nullptr);
    EXPECT_EQ(horseNode->GetRefCount(), 1);  // only this test's reference is left
    EXPECT_EQ(horseNode->GetFirstChild(), nullptr);
    // The rider becomes a root again. To stay at x = 10 in the world, its local x must change from
    // 0 to 10.
    EXPECT_EQ(rider->GetNode()->GetParent(), nullptr);
    EXPECT_EQ(rider->GetWorldPos().x, 10.0f);  // kept its place in the world
    EXPECT_FALSE(Agent::FindAgent(Symbol("Horse")));
    EXPECT_EQ(Agent::GetCount(), 1);

    // Script calls through the dead agent's table are reported and get nil.
    ConsoleCapture console;
    EXPECT_EQ(RunChunk("return tostring(gHorse.Speed)"), "nil");
    EXPECT_TRUE(console.Contains("no longer exists"));
    EXPECT_EQ(console.GetLines().back().mChannel, "ScriptError");
}

TEST_F(AgentTest, AgentTablesReadAndWriteTheirPropertiesAndRunSetupCallbacks) {
    RunChunk("gSeen = '' function OnSetupAgent(agent) gSeen = gSeen .. tostring(agent) .. ' ' .. agent.Speed end");
    lua_State* L = ScriptManager::GetState();
    lua_getglobal(L, "OnSetupAgent");
    // luaL_ref pops the function and returns its key in the registry, and that number is what gets
    // registered as the callback.
    ScriptManager::AddAgentSetupCallback(luaL_ref(L, LUA_REGISTRYINDEX));
    // This is LUA_REFNIL, the value luaL_ref returns for nil. It must add nothing: the text below
    // has a single entry per run.
    ScriptManager::AddAgentSetupCallback(-1);
    Ptr<Agent> guy = Make("Guy", mTown.get(), true);
    Ptr<Agent> quiet = Make("Quiet", mTown.get(), false);
    Agent::SetupPendingAgents();
    // Both agents are set up here, but only the one created with callbacks runs them.
    EXPECT_EQ(RunChunk("return gSeen"), "\"Agent: Guy\" 2");
    guy->RunSetupCallbacks();    // ran already: nothing
    guy->RerunSetupCallbacks();  // runs them again
    quiet->RunSetupCallbacks();  // created without: a direct request runs them once
    quiet->RunSetupCallbacks();
    quiet->RerunSetupCallbacks();
    quiet->RerunSetupCallbacks();
    // Guy appears twice, from set-up and one rerun. Quiet appears three times, from its first
    // direct request and two reruns; the repeated RunSetupCallbacks calls add nothing.
    EXPECT_EQ(RunChunk("return gSeen"), "\"Agent: Guy\" 2\"Agent: Guy\" 2\"Agent: Quiet\" 2\"Agent: Quiet\" 2\"Agent: Quiet\" 2");

    guy->PushScriptObject(L);
    lua_setglobal(L, "guy");
    // The cases run in order on the same table, so the 5 written by the second is read by the
    // last. Writing a known property goes to the property set and leaves no raw field, while an
    // unknown key such as note stays in the Lua table. Reading mProps stores it in the table, so
    // the raw read after it finds the same object.
    struct Case { const char* chunk; const char* result; } cases[] = {
        {"return guy.Speed", "2"},
        {"guy.Speed = 5 return guy.Speed", "5"},
        {"guy.note = 'raw' return rawget(guy, 'note')", "raw"},
        {"return tostring(rawget(guy, 'Speed'))", "nil"},
        {"return tostring(guy.mProps) == tostring(rawget(guy, 'mProps'))", "true"},
        {"return guy.mProps.Speed", "5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunChunk(c.chunk), c.result) << c.chunk;
    EXPECT_EQ(*guy->GetAgentProperties()->GetKeyValue<float>(Symbol("Speed")), 5.0f);
    // The agent set forwards its writes to the runtime set.
    EXPECT_EQ(*guy->GetRuntimeProperties()->GetKeyValue<float>(Symbol("Speed"), false), 5.0f);
    // With false the lookup stays in the set itself: the agent's set has no Speed of its own and
    // finds the 5 in the runtime set.
    EXPECT_FALSE(guy->GetAgentProperties()->HasKey(Symbol("Speed"), false));
    // The class set is shared by its agents, so a write through one of them must not reach it.
    EXPECT_EQ(*mClass.GetKeyValue<float>(Symbol("Speed")), 2.0f);
    // Agent arguments: a name, a Symbol or a table.
    lua_pushstring(L, "GUY");
    EXPECT_EQ(ScriptManager::GetAgent(L, -1), guy.Get());
    lua_getglobal(L, "guy");
    EXPECT_EQ(ScriptManager::GetAgent(L, -1), guy.Get());
    // A boolean cannot name an agent, so the result is null.
    lua_pushboolean(L, true);
    EXPECT_EQ(ScriptManager::GetAgent(L, -1), nullptr);
    lua_settop(L, 0);
}

TEST_F(AgentTest, AttachedCameraFollowsItsAgentsNode) {
    Ptr<Agent> agent = Make("Eye", mTown.get());
    ASSERT_NE(agent, nullptr);
    // The list is shared by the whole program, so the checks compare with the count before this
    // camera.
    const int listedBefore = Camera::GetCameraListCount();
    Camera render;  // no agent: never in the camera list
    {
        Camera camera;
        camera.SetNearClip(1.0f);
        camera.SetFarClip(100.0f);
        camera.SetAspectRatio(1.0f);
        camera.SetHFOV(60.0f);
        // Attaching puts the camera in the list and marks its matrices as out of date, so the next
        // getter works them out from the agent's node.
        camera.AttachToAgent(agent.Get());
        EXPECT_EQ(camera.GetAgent(), agent.Get());
        EXPECT_EQ(Camera::GetCameraListCount(), listedBefore + 1);
        EXPECT_TRUE(camera.mbWorldMatrixDirty);
        EXPECT_EQ(camera.GetWorldMatrix()[3][2], 0.0f);
        // These getters bring the cached values up to date and clear their dirty flags. Otherwise
        // the checks after the move could not tell what the move itself marked.
        camera.GetViewMatrix();
        camera.GetFrustumPlanes();
        camera.GetProjectionMatrix();

        agent->GetNode()->SetWorldPosition(Vector3{1.0f, 2.0f, 3.0f}, false);
        EXPECT_TRUE(camera.mbWorldMatrixDirty);
        EXPECT_TRUE(camera.mbViewMatrixDirty);
        EXPECT_TRUE(camera.mbFrustumDirty);
        // The projection depends on the lens and the view size, not on the position, so moving the
        // node leaves it valid.
        EXPECT_FALSE(camera.mbProjectionDirty);
        const Matrix4& world = camera.GetWorldMatrix();
        // Row 3 of the matrix holds the translation.
        EXPECT_EQ(world[3][0], 1.0f);
        EXPECT_EQ(world[3][1], 2.0f);
        EXPECT_EQ(world[3][2], 3.0f);
        // The camera stands at z = 3 and looks along +Z. A point at z = 13 is 10 units ahead,
        // between the clip planes at 1 and 100; one at z = -7 is 10 units behind.
        EXPECT_TRUE(camera.IsPointVisible(Vector3{1.0f, 2.0f, 13.0f}));
        EXPECT_FALSE(camera.IsPointVisible(Vector3{1.0f, 2.0f, -7.0f}));

        // Brings this camera's projection up to date first, so its flag can show that the call
        // below reaches only the cameras in the list.
        render.GetProjectionMatrix();
        Camera::InvalidateAllProjections();
        EXPECT_TRUE(camera.mbProjectionDirty);
        EXPECT_FALSE(render.mbProjectionDirty);

        Camera copy(camera);  // a copy listens to nothing and is not listed
        EXPECT_EQ(Camera::GetCameraListCount(), listedBefore + 1);
        EXPECT_EQ(copy.mNearClip, 1.0f);
    }
    EXPECT_EQ(Camera::GetCameraListCount(), listedBefore);
    // The camera is gone but its agent's node lives on. If the camera had stayed registered there,
    // this move would call into a destroyed object.
    agent->GetNode()->SetWorldPosition(Vector3{0.0f, 0.0f, 0.0f}, false);  // no listener left behind
}

namespace {

// A fixed view of 1280 x 720 pixels at the origin makes the expected screen positions independent
// of a real window.
void GameView1280x720(Vector2* pOffset, Vector2* pSize) {
    *pOffset = Vector2(0.0f, 0.0f);
    *pSize = Vector2(1280.0f, 720.0f);
}

}  // namespace

TEST_F(AgentTest, CameraMapsWorldAndLogicalScreenPositions) {
    // The source is a global setting, so it is set back to null at the end. The checks in between
    // are EXPECTs, which do not leave the test early.
    DisplaySettings::SetGameViewSource(&GameView1280x720);
    Ptr<Agent> agent = Make("Eye", mTown.get());
    Camera camera;
    camera.SetHFOV(60.0f);  // f = 360 / tan(pi/8) = 869.11688 pixels
    EXPECT_EQ(camera.WorldPosToLogicalScreenPos(Vector3{0, 0, 10}), Vector3{});  // no agent yet
    camera.AttachToAgent(agent.Get());
    // Screen positions are fractions of the view and z is the depth. One unit at depth 10 covers
    // 869.11688 / 10 = 86.91 pixels: 0.0679 of the width, so x = 0.5 - 0.0679 = 0.4321, and 0.1207
    // of the height, so y = 0.5 - 0.1207 = 0.3793.
    struct Case {
        Vector3 world;
        Vector3 screen;
    } const cases[] = {
        {{0, 0, 10}, {0.5f, 0.5f, 10}},
        {{1, 0, 10}, {0.43210024f, 0.5f, 10}},  // the agent's +X is on the left
        {{0, 1, 10}, {0.5f, 0.37928932f, 10}},  // +Y is up, y runs downwards
    };
    for (const Case& c : cases) {
        const Vector3 screen = camera.WorldPosToLogicalScreenPos(c.world);
        EXPECT_NEAR(screen.x, c.screen.x, 1e-5f);
        EXPECT_NEAR(screen.y, c.screen.y, 1e-5f);
        EXPECT_NEAR(screen.z, c.screen.z, 1e-5f);
        // Mapping back with the same depth must return the starting point.
        const Vector3 back = camera.LogicalScreenPosToWorldPos(screen.x, screen.y, screen.z);
        EXPECT_NEAR(back.x, c.world.x, 1e-4f);
        EXPECT_NEAR(back.y, c.world.y, 1e-4f);
        EXPECT_NEAR(back.z, c.world.z, 1e-4f);
    }
    // This point lies in the camera's own plane, at depth 0. A depth of -0.000001 takes its place,
    // so the division stays finite.
    const Vector3 inPlane = camera.WorldPosToLogicalScreenPos(Vector3{1, 0, 0});
    EXPECT_FLOAT_EQ(inPlane.z, -0.000001f);
    EXPECT_TRUE(std::isfinite(inPlane.x));
    DisplaySettings::SetGameViewSource(nullptr);
}

TEST_F(AgentTest, DescriptionsOfAgentsNodesAndAttachments) {
    const struct {
        MetaClassDescription* mpType;
        std::vector<std::string> mMembers;
    } cases[] = {
        {GetTypeDescription<Agent>(),
         {"mName", "mNameSymbol", "mpNode", "mpScene", "mhAgentProps", "mAgentTransientProps", "mhRuntimeProps",
          "mbHidden", "mbReferenced", "mScriptLockCount"}},
        {GetTypeDescription<Node>(), {"mName", "mFlags", "mLocalXform", "mGlobalXform"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> names;
        for (const MetaMemberRecord* m = c.mpType->mpFirstMember; m != nullptr; m = m->mpNextMember)
            names.push_back(m->mpName);
        // Comparing the whole vectors checks the order of the members as well as their names.
        EXPECT_EQ(names, c.mMembers);
        // Only scenes make agents and nodes.
        EXPECT_EQ(c.mpType->CreateObject(), nullptr);
    }
    EXPECT_EQ(GetTypeDescription<LocationInfo>()->FindMember("mAttachmentAgent")->mFlags & 0x1000u, 0x1000u);

    // Two scripts attached and one detached leave one lock.
    Ptr<Agent> agent = Make("Crab", mTown.get());
    // Counted first, because only the change made by the three operations matters: two attached
    // and one detached add 1.
    const int32_t locks = agent->GetScriptLockCount();
    for (int32_t op : {eMetaOperation_AttachScript, eMetaOperation_AttachScript, eMetaOperation_DetachScript})
        Meta_RunOperation(op, agent.Get(), GetTypeDescription<Agent>(), nullptr, nullptr);
    EXPECT_EQ(agent->GetScriptLockCount(), locks + 1);
    String name;
    // The operation writes its result through the last argument.
    Meta_RunOperation(eMetaOperation_GetName, agent.Get(), GetTypeDescription<Agent>(), nullptr, &name);
    EXPECT_EQ(name, String("Agent: Crab"));
}

// A location naming a node that is no joint of its agent hangs on the agent's node, wherever
// another node of that name stands (an agent beside it, or one attached below it).
TEST_F(AgentTest, LocationsOnNodesThatAreNoJointsHangOnTheAgent) {
    Ptr<Agent> joe = Make("Joe", mTown.get());
    Ptr<Agent> sam = Make("Sam", mTown.get());
    Ptr<Agent> hat = Make("Hat", mTown.get());
    // The three nodes stand on different axes, so the world position shows which one was used.
    // With the offset (0, 1, 0), Joe gives (1, 1, 0), Sam would give (0, 6, 0) and Hat (0, 1, 9).
    joe->GetNode()->SetWorldPosition(Vector3(1, 0, 0), true);
    sam->GetNode()->SetWorldPosition(Vector3(0, 5, 0), true);
    // Puts Hat's node below Joe's, so a plain search through Joe's children would find it although
    // it belongs to another agent.
    hat->GetNode()->AttachTo(joe->GetNode(), false, true);
    hat->GetNode()->SetWorldPosition(Vector3(0, 0, 9), true);
    for (const char* node : {"sam", "hat"}) {
        SCOPED_TRACE(node);
        LocationInfo location;
        location.mAttachmentAgent = "Joe";
        location.mAttachmentNode = Symbol(node);
        location.SetInitialLocalPosition(Vector3(0, 1, 0));
        EXPECT_EQ(location.GetAttachedNode(mTown.get()).Get(), joe->GetNode());
        EXPECT_EQ(location.GetAttachNode().Get(), Agent::GetAttachNode(location, nullptr));
        EXPECT_EQ(location.GetWorldTransform(mTown.get()).mTrans, Vector3(1, 1, 0));
    }
    // In another scene the agent is not found: the location is its own world transform.
    LocationInfo elsewhere;
    elsewhere.mAttachmentAgent = "Joe";
    // Joe exists, but in Town. The search stays within the scene it is given and returns null
    // instead of falling back to the other scene.
    EXPECT_EQ(elsewhere.GetAttachedNode(mForest.get()), nullptr);
}
