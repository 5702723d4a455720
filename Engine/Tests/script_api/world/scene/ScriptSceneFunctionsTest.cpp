#include <gtest/gtest.h>

#include <string>

#include "core/callbacks/FunctionImpl.h"
#include "core/time/Timer.h"
#include "dialog/conditions/DlgConditionInstance.h"
#include "core/text/SymbolTable.h"
#include "app/prefs/GamePreferences.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/queued/MTQueuedActionQueue.h"
#include "scene/world/LocationInfo.h"
#include "scene/SceneTestGame.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "support/engine/ConsoleCapture.h"

namespace {

int gSpeedCallbacks = 0;
float gLastSpeed = 0.0f;

void OnSpeed(float speed) {
    ++gSpeedCallbacks;
    gLastSpeed = speed;
}

// A game folder with the scene "town" (its own agent, guy and hat on guy) and the class set
// "guy_class.prop" (Speed 2), and a script state with the world bindings.
class ScriptSceneFunctions : public SceneTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        CachedSet("module_scene.prop");
        CachedSet("guy_class.prop").SetKeyValue(Symbol("Speed"), 2.0f);
        for (const char* name : {"town", "field"}) {
            Scene scene;
            scene.mName = name;
            AddRecord(scene, name, {"module_scene.prop"});
            AddRecord(scene, "guy", {"guy_class.prop"});
            LocationInfo onGuy;
            onGuy.mAttachmentAgent = "guy";
            AddRecord(scene, "hat", {"guy_class.prop"})->mAgentSceneProps.SetKeyValue(Symbol("Scene: Location Info"), onGuy);
            WriteScene(scene, std::string(name) + ".scene");
        }
        gSpeedCallbacks = 0;
    }
};

}  // namespace

TEST_F(ScriptSceneFunctions, SceneOpenRunsTheOpenCallbacksWithArgumentsAsValues) {
    RunChunk(R"lua(
        gLog = {}
        function EngineOnScenePreOpen(name) gLog[#gLog + 1] = "pre " .. name end
        function EngineOnSceneOpenFinished(scene) gLog[#gLog + 1] = "finished " .. tostring(SceneIsActive(scene)) end
        function OnOpen(text) gLog[#gLog + 1] = "script " .. text end
        function town() gLog[#gLog + 1] = "town()" end
        SceneOpen("town", "OnOpen", 'say "hi" ]] end) os.exit(')
    )lua");
    // The pre-open callback runs inside the call; the open one frame later.
    EXPECT_EQ(RunChunk("return table.concat(gLog, '|')"), "pre town.scene");
    EXPECT_EQ(RunChunk("return tostring(SceneIsActiveByName('town'))"), "false");
    Frame();
    EXPECT_EQ(RunChunk("return table.concat(gLog, '|')"),
              "pre town.scene|script say \"hi\" ]] end) os.exit(|finished true");
    // By name the text is taken exactly; a scene argument may carry the extension.
    EXPECT_EQ(RunChunk("return tostring(SceneIsActiveByName('town')) .. ' ' .. tostring(SceneIsActiveByName('town.scene')) "
                       ".. ' ' .. tostring(SceneIsActive('town.scene'))"),
              "true false true");
    EXPECT_EQ(RunChunk("return AgentGetName(SceneGetSceneAgent(SceneGetBottomScene()))"), "town");

    // Without a script argument the function named like the scene runs; a chunk runs as it is.
    RunChunk("gLog = {} SceneOpen('field') ");
    Frame();
    EXPECT_EQ(RunChunk("return table.concat(gLog, '|')"), "pre field.scene|finished true");
    RunChunk("gLog = {} SceneOpen('town', 'table.insert(gLog, \"chunk\")') ");
    Frame();
    EXPECT_EQ(RunChunk("return table.concat(gLog, '|')"), "pre town.scene|chunk|finished true");
    RunChunk("gLog = {} SceneOpen('town.scene') ");
    Frame();
    EXPECT_EQ(RunChunk("return table.concat(gLog, '|')"), "pre town.scene|town()|finished true");
    EXPECT_EQ(RunChunk("return SceneGetActiveSceneNames()[1]"), "town");

    // A script that is no plain name is called as the line it starts; the argument stays one
    // string, whatever it holds.
    RunChunk(R"lua(
        gLog = {}
        Menu = {Open = function(text) gLog[#gLog + 1] = "Menu.Open " .. tostring(text) end}
        gMenu = {Show = function(self) gLog[#gLog + 1] = "gMenu:Show" end}
        SceneOpen("town", "Menu.Open", 'say "hi"\\ ]]\n')
    )lua");
    Frame();
    EXPECT_EQ(RunChunk("return table.concat(gLog, '|')"), "pre town.scene|Menu.Open say \"hi\"\\ ]]\n|finished true");
    RunChunk("gLog = {} SceneOpen('town', 'gMenu:Show') ");
    Frame();
    EXPECT_EQ(RunChunk("return table.concat(gLog, '|')"), "pre town.scene|gMenu:Show|finished true");
}

TEST_F(ScriptSceneFunctions, AddsRemovesAndStepByStepAdds) {
    RunChunk(R"(
        gAdded = {}
        function EngineOnSceneAddFinished(scene) gAdded[#gAdded + 1] = AgentGetName(SceneGetSceneAgent(scene)) end
        SceneAdd("town")
        SceneAdd("town")
        SceneSetAsyncAddSpeed(0)
        SceneAddWithOptions("field", {async = true, agentPriority = 5})
    )");
    Frame();
    EXPECT_EQ(RunChunk("return table.concat(gAdded, '|')"), "town");
    EXPECT_EQ(RunChunk("return tostring(SceneIsActiveByName('field'))"), "false");
    // An open finishes the step-by-step add first (its callback runs), then removes all.
    RunChunk("SceneOpen('town')");
    Frame();
    EXPECT_EQ(RunChunk("return table.concat(gAdded, '|')"), "town|field");
    EXPECT_EQ(RunChunk("return #SceneGetActiveSceneNames()"), "1");
    // Adding an active scene again calls its callback again without new agents.
    const int32_t agents = Agent::GetCount();
    RunChunk("SceneAdd('town')");
    Frame();
    EXPECT_EQ(RunChunk("return table.concat(gAdded, '|')"), "town|field|town");
    EXPECT_EQ(Agent::GetCount(), agents);
    RunChunk("SceneRemove('town')");
    Frame();
    EXPECT_EQ(RunChunk("return #SceneGetActiveSceneNames()"), "0");
    EXPECT_EQ(Agent::GetCount(), 0);
}

// An add runs a script only when one is given (unlike an open, none is named after the scene);
// an option counts as true for any value but nil and false; a requested name's extension is
// replaced by the scene's.
TEST_F(ScriptSceneFunctions, AddsRunNoDefaultScriptAndReadOptionsAsBooleans) {
    RunChunk(R"lua(
        gLog = {}
        function town() gLog[#gLog + 1] = "town()" end
        function field() gLog[#gLog + 1] = "field()" end
        SceneSetAsyncAddSpeed(0)
        SceneAdd("town")
        SceneAddWithOptions("field", {async = 1, callCallbacks = 0})
    )lua");
    Frame();
    EXPECT_EQ(RunChunk("return table.concat(gLog, '|')"), "");
    EXPECT_EQ(RunChunk("return tostring(SceneIsActiveByName('town')) .. ' ' .. tostring(SceneIsActiveByName('field'))"),
              "true false");
    // A speed that is no number at all (NaN) counts as 0.
    RunChunk("SceneSetAsyncAddSpeed(0 / 0) SceneSetAsyncRemoveSpeed(2)");
    EXPECT_EQ(Scene::GetAsyncAddSpeed(), 0.0f);
    EXPECT_EQ(Scene::GetAsyncRemoveSpeed(), 0.999999f);
    RunChunk("SceneSetAsyncAddSpeed(0.12) SceneSetAsyncRemoveSpeed(0.12)");
    // Whatever extension a requested name has, it names the scene file.
    RunChunk("gLog = {} function EngineOnScenePreOpen(name) gLog[#gLog + 1] = name end SceneOpen('town.old')");
    Frame();
    EXPECT_EQ(RunChunk("return table.concat(gLog, '|')"), "town.scene|town()");
}

// "Use Agent Metatables" (on unless a game turns it off): an agent's table reads and writes its
// keys through the agent metatable; turned off, a new table has no metatable and holds the
// agent's properties under "mProps" instead.
TEST_F(ScriptSceneFunctions, AgentTablesFollowTheAgentMetatablePreference) {
    RunChunk("SceneOpen('town')");
    Frame();
    EXPECT_TRUE(GetEnginePreferenceValues().mbUseAgentMetatables);
    EXPECT_EQ(RunChunk("guy = AgentFind('guy') return tostring(getmetatable(guy) ~= nil) .. ' ' .. tostring(guy.Speed)"),
              "true 2");
    GetEnginePreferenceValues().mbUseAgentMetatables = false;
    EXPECT_EQ(RunChunk("cart = AgentCreate('cart', 'guy_class') "
                       "return tostring(getmetatable(cart)) .. ' ' .. tostring(rawget(cart, 'mProps') ~= nil) .. ' ' .. "
                       "tostring(PropertyGet(cart.mProps, 'Speed')) .. ' ' .. AgentGetName(cart)"),
              "nil true 2 cart");
    GetEnginePreferenceValues().mbUseAgentMetatables = true;
}

TEST_F(ScriptSceneFunctions, AgentsAreCreatedFoundAndTheirKeysWrittenFromScript) {
    RunChunk("SceneOpen('town')");
    Frame();
    EXPECT_EQ(RunChunk("return AgentGetName(AgentFind('guy'))"), "guy");
    EXPECT_EQ(RunChunk("cart = AgentCreate('cart', 'guy_class') return AgentGetName(cart)"), "cart");
    EXPECT_EQ(RunChunk("return tostring(AgentFind('cart') == cart)"), "true");
    EXPECT_EQ(RunChunk("return tostring(AgentExistsInScene('cart', 'town'))"), "true");
    EXPECT_EQ(RunChunk("return tostring(AgentExists('nobody'))"), "false");
    EXPECT_EQ(RunChunk("return AgentGetName(AgentGetScene(cart) and SceneGetSceneAgent(AgentGetScene(cart)))"),
              "town");

    // Keys read and written through the agent's table and the property functions; the
    // agent set's key callbacks fire.
    Agent* cart = Agent::FindAgent(Symbol("cart")).Get();
    ASSERT_NE(cart, nullptr);
    cart->GetAgentProperties()->AddKeyCallback(Symbol("Speed"), new FunctionImpl<void (*)(float)>(&OnSpeed));
    EXPECT_EQ(RunChunk("return cart.Speed"), "2");
    RunChunk("cart.Speed = 4");
    Frame();
    EXPECT_EQ(gSpeedCallbacks, 1);
    EXPECT_EQ(gLastSpeed, 4.0f);
    RunChunk("AgentSetProperty(cart, 'Speed', 9)");
    Frame();
    EXPECT_EQ(gSpeedCallbacks, 2);
    EXPECT_EQ(RunChunk("return AgentGetProperty(cart, 'Speed')"), "9");
    EXPECT_EQ(RunChunk("return tostring(AgentHasProperty(cart, 'Speed'))"), "true");
    EXPECT_EQ(*cart->GetRuntimeProperties()->GetKeyValue<float>(Symbol("Speed"), false), 9.0f);
    { // A key neither the agent's set nor a parent has: nothing is stored, and one line names
      // the key and the set (a silent no-op hid such faults).
        ConsoleCapture console;
        RunChunk("AgentSetProperty(cart, 'Top Speed', 12) cart.Speed = 10");
        EXPECT_EQ(console.CountContaining("Property Top Speed is not in "), 1);
        EXPECT_EQ(console.GetLines().size(), 1u);
        EXPECT_TRUE(console.Contains(": nothing set"));
        EXPECT_FALSE(console.GetLines().front().mbHasChannel);
        EXPECT_FALSE(cart->GetAgentProperties()->HasKey(Symbol("Top Speed"), true));
        EXPECT_EQ(RunChunk("return AgentGetProperty(cart, 'Speed')"), "10");
    }

    // Hiding, renaming, attaching.
    RunChunk("AgentHide(cart, true)");
    Frame();
    EXPECT_TRUE(cart->IsHidden());
    RunChunk("AgentAttach(AgentFind('hat'), cart)");
    EXPECT_EQ(Agent::FindAgent(Symbol("hat"))->GetNode()->GetParent(), cart->GetNode());
    RunChunk("AgentSetName(cart, 'wagon')");
    EXPECT_EQ(RunChunk("return AgentGetName(AgentFind('wagon'))"), "wagon");

    // Destroyed at the next frame, with its destroy callback; the dead table reports, and its
    // properties' table, kept in it once read, goes with the agent.
    EXPECT_EQ(RunChunk("return tostring(cart.mProps ~= nil and rawget(cart, 'mProps') ~= nil)"), "true");
    RunChunk("AgentAddOnDestroyCallback(cart, function(agent) gGone = AgentGetName(agent) end) AgentDestroy(cart)");
    EXPECT_EQ(RunChunk("return AgentGetName(AgentFind('wagon'))"), "wagon");
    Frame();
    EXPECT_EQ(RunChunk("return gGone"), "wagon");
    ConsoleCapture console;
    EXPECT_EQ(RunChunk("return tostring(AgentFind('wagon'))"), "nil");
    EXPECT_TRUE(console.Contains("AgentFind"));
    EXPECT_EQ(RunChunk("return tostring(cart.Speed)"), "nil");
    EXPECT_EQ(console.GetLines().back().mChannel, "ScriptError");
    EXPECT_EQ(RunChunk("return tostring(AgentIsValid(cart))"), "nil");
    EXPECT_EQ(RunChunk("return tostring(rawget(cart, 'mProps'))"), "nil");

    // Copies from script.
    EXPECT_EQ(RunChunk("return AgentGetName(AgentDuplicate('', AgentFind('guy')))"), "_guy");
    EXPECT_EQ(RunChunk("return AgentGetName(AgentDuplicate('', AgentFind('guy')))"), "_guy1");
}

// A scene named by a script that does not load is named so on the console (a symbol's number
// told the game maker nothing); the call answers nil.
// The scene queries' answers without a scene, scenes found that are not open, record names
// sorted, a removal of every scene within the call, and the open and add scripts' arguments.
TEST_F(ScriptSceneFunctions, SceneQueriesRemoveAllAndScriptArguments) {
    RunChunk(R"lua(
        gLog = {}
        function field() gLog[#gLog + 1] = "field()" end
        function OnAdd(text) gLog[#gLog + 1] = "add " .. text end
        _G["7"] = function() gLog[#gLog + 1] = "seven" end
        SceneOpen("field", nil)
    )lua");
    Frame();
    RunChunk("SceneAddWithOptions('town', {agentPriority = 3}, 'OnAdd', 'x')");
    Frame();
    EXPECT_EQ(RunChunk("return table.concat(gLog, '|')"), "add x");
    RunChunk("gLog = {} SceneOpen('town', 7)");
    Frame();
    EXPECT_EQ(RunChunk("return table.concat(gLog, '|')"), "seven");
    const struct {
        const char* chunk;
        const char* answer;
    } cases[] = {
        {"return tostring(SceneGetAgentPriority('nowhere'))", "0"},
        {"return tostring(SceneIsHidden('nowhere'))", "nil"},
        {"return tostring(SceneIsHidden('town'))", "false"},
        {"SceneHide('town', true) return tostring(SceneIsHidden('town'))", "true"},
        {"SceneHide('town') return tostring(SceneIsHidden('town'))", "false"},  // no flag reads as false
        // An agent's table stands for the agent's scene.
        {"SceneHide(AgentFind('guy'), true) return tostring(SceneIsHidden(AgentFind('hat')))", "true"},
        {"SceneHide('town') return tostring(SceneIsHidden(AgentFind('guy')))", "false"},
        {"return tostring(SceneFind('field') ~= nil)", "true"},
        {"return table.concat(SceneGetAgentNames('town'), ',')", "guy,hat,town"},
        {"return select('#', SceneGetAgentNames('nowhere'))", "0"},
        {"SceneSetAsyncAddSpeed(0.5) SceneSetAsyncAddSpeed('fast') return tostring(SceneIsActive('town'))", "true"},
        {"return table.concat({SceneRemoveAll(1, 2)}, ',') .. ' ' .. #SceneGetActiveSceneNames()", "1,2 0"},
    };
    for (const auto& item : cases)
        EXPECT_EQ(RunChunk(item.chunk), item.answer) << item.chunk;
    EXPECT_EQ(Scene::GetAsyncAddSpeed(), 0.0f);
    // A name asked about is not loaded to answer.
    ASSERT_TRUE(SymbolTable::Create());
    ConsoleCapture console;
    EXPECT_EQ(RunChunk("return tostring(SceneIsActive('elsewhere'))"), "false");
    EXPECT_FALSE(console.Contains("Failed to load"));
    SymbolTable::Destroy();
}

// A scene's name as a Symbol finds the scene as its text does (once the scene has loaded, its
// name is known), both where a name is asked for and where a scene is.
TEST_F(ScriptSceneFunctions, ASceneNamedByASymbolIsFoundAsByItsText) {
    ASSERT_TRUE(SymbolTable::Create());
    RunChunk("SceneOpen('town')");
    Frame();
    EXPECT_EQ(RunChunk("return tostring(SceneIsActive(StringToSymbol('town.scene')))"), "true");
    EXPECT_EQ(RunChunk("return tostring(SceneIsHidden(StringToSymbol('town.scene')))"), "false");
    SymbolTable::Destroy();
}

TEST_F(ScriptSceneFunctions, AMissingSceneIsNamedOnTheConsole) {
    ASSERT_TRUE(SymbolTable::Create());
    ConsoleCapture console;
    EXPECT_EQ(RunChunk("return tostring(SceneGetSceneAgent('nowhere'))"), "nil");
    EXPECT_TRUE(console.Contains("Failed to load nowhere.scene"));
    // An open scene without its own agent is named too.
    RunChunk("SceneOpen('town')");
    Frame();
    RunChunk("AgentDestroy(SceneGetSceneAgent('town'))");
    Frame();
    EXPECT_EQ(RunChunk("return tostring(SceneGetSceneAgent('town'))"), "nil");
    EXPECT_TRUE(console.Contains("SceneGetSceneAgent: the scene town has no agent of its own"));
    SymbolTable::Destroy();
}

TEST_F(ScriptSceneFunctions, ScriptKeyCallbacksFireWhenAgentKeysChange) {
    RunChunk("SceneOpen('town')");
    Frame();
    RunChunk(R"lua(
        gSeen = {}
        cart = AgentCreate('cart', 'guy_class')
        function OnSpeed(key, value) gSeen[#gSeen + 1] = tostring(value) end
        PropertyAddKeyCallback(AgentGetProperties(cart), 'Speed', OnSpeed)
        PropertyAddKeyCallback(AgentGetProperties(cart), 'Speed', OnSpeed)
    )lua");
    RunChunk("cart.Speed = 4");
    Frame();
    RunChunk("AgentSetProperty(cart, 'Speed', 7)");
    Frame();
    EXPECT_EQ(RunChunk("return table.concat(gSeen, '|')"), "4|7");

    // A set that is not there adds nothing quietly; no function is reported.
    ConsoleCapture console;
    RunChunk("PropertyAddKeyCallback(nil, 'Speed', OnSpeed)");
    EXPECT_EQ(console.GetLineCount(), 0u);
    RunChunk("PropertyAddKeyCallback(AgentGetProperties(cart), 'Speed', 5)");
    EXPECT_TRUE(console.Contains("PropertyAddKeyCallback: function expected, got number"));
}

TEST_F(ScriptSceneFunctions, PropertySetWritesExistingKeysAndMakesNoNewOnes) {
    RunChunk("SceneOpen('town')");
    Frame();
    ConsoleCapture console;
    RunChunk(R"lua(
        cart = AgentCreate('cart', 'guy_class')
        local set = AgentGetProperties(cart)
        PropertySet(set, 'Speed', 5)          -- a key the set inherits keeps its type
        PropertySet(set, 'Label', 'Wagon')    -- no such key: nothing is made
        PropertyCreate(set, 'Weight', 'float', 2)
        PropertySet(set, 'Weight', 12.5)
        PropertySet(set, 'Weight', nil)       -- nil changes nothing
    )lua");
    EXPECT_EQ(RunChunk("return tostring(cart.Speed) .. ' ' .. tostring(cart.Weight)"), "5 12.5");
    EXPECT_EQ(RunChunk("return tostring(AgentHasProperty(cart, 'Label'))"), "false");
    EXPECT_TRUE(console.Contains("PropertySet: no key Label in the set or its parents; create it with PropertyCreate"));

    console.Clear();
    RunChunk("PropertySet('no_such_set', 'Crew', 1)");  // no set: PropertySet says nothing
    EXPECT_FALSE(console.Contains("PropertySet"));
}

// Functions added with EngineAddOnAgentSetupCallback run for every agent set up, in order.
TEST_F(ScriptSceneFunctions, AgentSetUpCallsTheEnginesSetUpFunctions) {
    RunChunk("gSetUp = '' function OnAgentSetUp(agent) gSetUp = gSetUp .. AgentGetName(agent) .. ' ' end"
             " EngineAddOnAgentSetupCallback(OnAgentSetUp)");
    RunChunk("SceneOpen('town')");
    Frame();
    RunChunk("AgentCreate('cart', 'guy_class')");
    Frame();
    const std::string seen = RunChunk("return gSetUp");
    EXPECT_NE(seen.find("cart "), std::string::npos) << seen;
    EXPECT_EQ(RunChunk("return EngineRemoveOnAgentSetupCallback(OnAgentSetUp)"), "true");
    RunChunk("gSetUp = '' AgentCreate('wagon', 'guy_class')");
    Frame();
    EXPECT_EQ(RunChunk("return gSetUp"), "");
}

TEST_F(ScriptSceneFunctions, ScenePreloadQueuesNamedScenesUnlessImmediate) {
    Handle<Scene> town;
    town.SetObject(ResourceAddress(String("town.scene")), GetTypeDescription<Scene>());
    Handle<Scene> field;
    field.SetObject(ResourceAddress(String("field.scene")), GetTypeDescription<Scene>());
    {
        ConsoleCapture console;
        RunChunk("ScenePreload('town', 2)");
        EXPECT_FALSE(town.IsLoaded());  // queued: nothing is loaded by the call
        EXPECT_TRUE(console.Contains("queued town.scene"));
        // Once both loads are over, the queued action finds the scene and asks for its package.
        MTQueuedActions_PumpConditional(8);
        EXPECT_TRUE(console.Contains("no preload package for town.scene"));
    }
    {
        ConsoleCapture console;
        RunChunk("ScenePreload('field', 2, 1, true)");
        EXPECT_TRUE(field.IsLoaded());  // immediate: the scene is had at once
        EXPECT_TRUE(console.Contains("no preload package for field"));
    }
    ConsoleCapture console;
    RunChunk("ScenePreload(42) ScenePrepareToRender('anything')");
    EXPECT_EQ(console.GetLineCount(), 1u);
}

// ControllerSetScene puts the controller on the named scene's clock: its time runs at the
// scene's time scale.
TEST_F(ScriptSceneFunctions, ControllerSetScenePutsTheControllerOnTheScenesClock) {
    RunChunk("SceneOpen('town')");
    Frame();
    Scene* town = Scene::FindActiveScene(Symbol("town")).Get();
    ASSERT_NE(town, nullptr);
    Ptr<PlaybackController> controller(new PlaybackController());
    controller->SetName(Symbol("clock"));
    controller->SetLength(10.0f);
    controller->Play();
    PlaybackController::UpdateAll(0.01f, 0.01f);  // past its pending start
    RunChunk("ControllerSetScene(ControllerFind('clock'), 'town')");
    EXPECT_EQ(controller->GetRootOwnerObject(), town);
    town->OnTimeScaleChanged(0.5f);
    PlaybackController::UpdateAll(1.0f, 1.0f);
    EXPECT_FLOAT_EQ(controller->GetTime(), 0.5f);
    controller->Stop();
}

namespace {
uint64_t gDialogClock = 0;
uint64_t DialogClock() { return gDialogClock; }
}  // namespace

// A graph dialog's timed wait counts the bottom scene's time: at time scale 0.5 a 2 s wait
// takes 4 s, and it stands still while the scene is inactive.
TEST_F(ScriptSceneFunctions, TimedDialogWaitsRunOnTheBottomScenesClock) {
    RunChunk("SceneOpen('town')");
    Frame();
    Scene* town = Scene::FindActiveScene(Symbol("town")).Get();
    ASSERT_NE(town, nullptr);
    DlgConditionInstanceTime::SetClockSource(&DialogClock);
    gDialogClock = 1000;
    DlgConditionSet set;
    auto* time = new DlgConditionTime();
    time->mSeconds = 2.0f;
    time->mDurationClass = DlgConditionTime::eTimed;
    set.AddCondition(time);
    const auto secondsUntilMet = [](DlgConditionSetInstance& instance) {
        for (int frame = 1; frame <= 6 * 60; ++frame) {
            gDialogClock += static_cast<uint64_t>(Timer::GetCyclesPerSecond() / 60.0);
            if (instance.Evaluate(nullptr))
                return frame / 60.0;
        }
        return -1.0;
    };
    town->OnTimeScaleChanged(0.5f);
    {
        DlgConditionSetInstance instance(&set);
        EXPECT_NEAR(secondsUntilMet(instance), 4.0, 1.0 / 30);
    }
    town->OnTimeScaleChanged(1.0f);
    town->mbActive = false;
    {
        DlgConditionSetInstance instance(&set);
        EXPECT_EQ(secondsUntilMet(instance), -1.0);
    }
    town->mbActive = true;
    DlgConditionInstanceTime::SetClockSource(nullptr);
}
