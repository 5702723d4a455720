#include <gtest/gtest.h>

#include <string>

#include "app/movie/HLSMoviePlayer.h"
#include "movie/MovieStream.h"
#include "app/window/DisplaySettings.h"
#include "core/text/SymbolTable.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "scene/world/Camera.h"
#include "scene/base/Node.h"
#include "scene/SceneTestGame.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "script_api/world/agents/ScriptAgentMovieFunctions.h"
#include "support/engine/ConsoleCapture.h"

namespace {

struct AgentCase {
    const char* mpChunk;
    const char* mpExpected;
};

// "yard" open with the camera agent "cam" and the agents "box", "crate" (whose scene set
// inherits the class sets "kind.prop" (Weight = 2) and "size.prop" (Size = 1)) and "ball".
// Every agent starts at the origin, unturned. The Lua function V prints a vector rounded to
// three decimals.
class ScriptAgentBindings : public SceneTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        CachedSet("module_camera.prop").SetKeyValue(Symbol("Field of View"), 60.0f);
        CachedSet("module_scene.prop");
        CachedSet("kind.prop").SetKeyValue(Symbol("Weight"), 2.0f);
        CachedSet("size.prop").SetKeyValue(Symbol("Size"), 1.0f);
        CachedSet("other.prop").SetKeyValue(Symbol("Other"), 1.0f);
        Scene yard;
        yard.mName = "yard";
        AddRecord(yard, "yard", {"module_scene.prop"});
        AddRecord(yard, "cam", {"module_camera.prop"});
        AddRecord(yard, "box", {});
        AddRecord(yard, "crate", {"kind.prop", "size.prop"});
        AddRecord(yard, "ball", {});
        WriteScene(yard, "yard.scene");
        Scene::RequestOpen(ResourceAddress(String("yard.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
        Frame();
        ASSERT_NE(Find("ball"), nullptr);
        DisplaySettings::SetGameViewSource(+[](Vector2* pOffset, Vector2* pSize) {
            *pOffset = Vector2();
            *pSize = Vector2(640.0f, 480.0f);
        });
        RunChunk("local function r(x) x = math.floor(x * 1000 + 0.5) / 1000 if x == 0 then x = 0 end return x end "
                 "function V(v) if v == nil then return 'nil' end "
                 "return string.format('%g %g %g', r(v.x), r(v.y), r(v.z)) end");
    }
    void TearDown() override {
        DisplaySettings::SetGameViewSource(nullptr);
        SceneTestGame::TearDown();
    }
    static void RunCases(const AgentCase* cases, size_t count) {
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(RunChunk(cases[i].mpChunk), cases[i].mpExpected) << cases[i].mpChunk;
    }
};

}  // namespace

TEST_F(ScriptAgentBindings, TransformsMoveAndTurnTheAgentsNode) {
    const AgentCase kCases[] = {
        {"AgentSetPos('box', Vector(1, 2, 3)) return V(AgentGetPos('box'))", "1 2 3"},
        {"return V(AgentGetPos('box', ''))", "1 2 3"},  // the empty name is the agent's own node
        {"return V(AgentGetPos('box', 'head'))", "nil"},  // no skeleton, no joint
        {"return V(AgentGetRot('box', 'head'))", "0 0 0"},
        {"return select('#', AgentGetQuat('box', 'head'))", "0"},
        {"AgentSetRot('box', Vector(0, 90, 0)) return V(AgentGetForwardVec('box'))", "1 0 0"},
        {"return V(AgentGetRightVec('box'))", "0 0 1"},
        {"return V(AgentGetRot('box'))", "0 90 0"},
        {"local q = AgentGetQuat('box') return string.format('%.4f %.4f', q.y, q.w)", "0.7071 0.7071"},
        // Only the turn is normalised, not the axis: (0, 2, 0) and 90 degrees turn by 126.87.
        {"AgentSetRot('ball', Vector(0, 0, 0)) AgentIncRot('ball', Vector(0, 2, 0), 90) "
         "return string.format('%.2f', AgentGetRot('ball').y)",
         "126.87"},
        {"AgentSetRot('ball', Vector(0, 90, 0)) AgentIncRot('ball', Vector(0, 0, 0), 45) return V(AgentGetRot('ball'))",
         "0 90 0"},
        {"AgentIncYRot('ball', -90) return V(AgentGetRot('ball'))", "0 0 0"},
        {"AgentSetRotFromQuat('ball', Quaternion(0, 0.7071068, 0, 0.7071068)) return V(AgentGetRot('ball'))",
         "0 90 0"},
        {"AgentSetRot('ball') return V(AgentGetRot('ball'))", "0 0 0"},  // default (0, 0, 0)
        // Conversions through box at (1, 2, 3) turned 90 degrees about Y.
        {"return V(AgentLocalToWorld('box', Vector(0, 0, 1)))", "2 2 3"},
        {"return V(AgentWorldToLocal('box', Vector(2, 2, 3)))", "0 0 1"},
        {"return V(AgentRotateToWorld('box', Vector(0, 0, 1)))", "1 0 0"},
        {"return V(AgentRotateToLocal('box', Vector(1, 0, 0)))", "0 0 1"},
        {"return V(AgentLocalToWorld('box', 'x'))", "nil"},
        // Yaw and pitch as the first two of a vector.
        {"local y, p = AgentGetAnglesTo('box', Vector(2, 2, 3)) return V(Vector(y, p, 0))", "0 0 0"},  // ahead
        {"local y, p = AgentGetAnglesTo('box', Vector(1, 3, 3)) return V(Vector(y, p, 0))", "0 -90 0"},  // above
        {"local y, p = AgentGetAnglesTo('box', Vector(1, 2, 4)) return V(Vector(y, p, 0))", "-90 0 0"},
        {"local y, p = AgentGetAnglesTo('box', Vector(2, 2, 2), Vector(0, 0, -1)) return V(Vector(y, p, 0))",
         "0 0 0"},  // seen from the offset point
        {"return string.format('%.4f', AgentDistanceToAgent('box', 'ball'))", "3.7417"},  // sqrt(14)
        {"return AgentDistanceToAgent('box', 'nobody')", "0"},
        // Facing a point; facing the agent's own position gives no rotation.
        {"AgentFacePos('ball', Vector(5, 0, 0)) return V(AgentGetForwardVec('ball'))", "1 0 0"},
        {"AgentFacePos('ball', Vector(0, 0, 0)) return V(AgentGetRot('ball'))", "0 0 0"},
    };
    RunCases(kCases, std::size(kCases));
}

TEST_F(ScriptAgentBindings, WorldPlacementAndTurnsOfAnAttachedAgent) {
    RunChunk("AgentSetPos('box', Vector(1, 2, 3)) AgentSetRot('box', Vector(0, 90, 0)) AgentAttach('crate', 'box')");
    const AgentCase kCases[] = {
        {"AgentSetWorldPos('crate', Vector(1, 2, 4)) return V(AgentGetPos('crate'))", "-1 0 0"},
        {"return V(AgentGetWorldPos('crate'))", "1 2 4"},
        {"AgentSetWorldRot('crate', Vector(0, 90, 0)) return V(AgentGetRot('crate'))", "0 0 0"},
        {"return V(AgentGetWorldRot('crate'))", "0 90 0"},
        {"AgentSetWorldRotFromQuat('crate', Quaternion(0, 0, 0, 1)) return V(AgentGetRot('crate'))", "0 -90 0"},
        {"return V(AgentGetForwardVec('crate', true))", "0 0 1"},  // world
        {"return V(AgentGetForwardVec('crate', true, 0))", "-1 0 0"},  // three arguments: local
        {"local q = AgentGetWorldRotQuat('crate') return string.format('%.3f', q.w)", "1.000"},
    };
    RunCases(kCases, std::size(kCases));
}

TEST_F(ScriptAgentBindings, TurningTowardsAPointIsBoundedByTheFrameStep) {
    Frame(100);  // frame time 0.1 s
    const AgentCase kCases[] = {
        {"return AgentTurnTowards('ball', 0, Vector(0, 0, 5))", "false"},  // speed 0: never facing
        {"return AgentTurnTowards('ball', 90, Vector(5, 0, 0))", "false"},  // 9 degrees of 90
        {"return V(AgentGetRot('ball'))", "0 9 0"},
        {"return AgentTurnTowards('ball', 100000, Vector(5, 0, 0))", "true"},
        {"return V(AgentGetRot('ball'))", "0 90 0"},
        {"return AgentTurnTowards('nobody', 90, Vector(5, 0, 0))", "false"},
    };
    RunCases(kCases, std::size(kCases));
}

TEST_F(ScriptAgentBindings, AttachmentsAndTheHierarchy) {
    const AgentCase kCases[] = {
        {"return AgentGetParent('crate')", "nil"},
        {"return AgentHasChild('box')", "false"},
        {"AgentAttach('crate', 'box') return AgentGetName(AgentGetParent('crate'))", "box"},  // at once
        {"return AgentGetParentNode('crate') ~= nil", "true"},
        {"return AgentHasChild('box')", "true"},
        {"return AgentGetName(AgentGetChild('box'))", "crate"},
        {"return #AgentGetChildren('box')", "1"},
        {"AgentAttach('ball', 'crate') return #AgentGetAttachments('box')", "1"},  // crate's own tree not entered
        {"return AgentGetName(AgentGetAttachments('crate')[1])", "ball"},
        {"return AgentIsAncestor('ball', 'box')", "true"},
        {"return AgentIsAncestor('box', 'ball')", "false"},
        {"return AgentIsAncestor('ball', 'ball')", "false"},
        {"return AgentIsAncestor('ball', 'nobody')", "nil"},
        {"AgentAttachToNode('ball', 'box', 'hand') return AgentGetName(AgentGetParent('ball'))", "crate"},  // no node
        {"AgentAttach('box', 'box') return AgentGetParent('box')", "nil"},  // not onto itself
        {"return AgentHasNode('box', '')", "false"},
        {"return AgentHasNode('box', 'head')", "false"},
        {"return AgentGetChild('ball')", "nil"},
        {"return AgentGetChildren('nobody')", "nil"},
    };
    RunCases(kCases, std::size(kCases));

    // Detaching keeps the world place unless told not to.
    RunChunk("AgentSetPos('box', Vector(0, 0, 4)) AgentDetach('crate')");
    EXPECT_EQ(RunChunk("return V(AgentGetWorldPos('crate'))"), "0 0 4");
    EXPECT_EQ(RunChunk("return AgentGetParent('crate')"), "nil");
    RunChunk("AgentAttach('crate', 'box') AgentSetPos('crate', Vector(1, 0, 0)) AgentDetach('crate', false)");
    EXPECT_EQ(RunChunk("return AgentGetParent('crate')"), "nil");
}

// A parent node that belongs to no agent gives no value at all, not nil.
TEST_F(ScriptAgentBindings, AParentNodeOfNoAgentGivesNoValue) {
    Ptr<Node> loose = Node::Create();
    Find("ball")->GetNode()->SetParent(loose.Get());
    EXPECT_EQ(RunChunk("return select('#', AgentGetParent('ball'))"), "0");
    Find("ball")->GetNode()->SetParent(nullptr);
    EXPECT_EQ(RunChunk("return select('#', AgentGetParent('ball')) .. tostring(AgentGetParent('ball'))"), "1nil");
}

TEST_F(ScriptAgentBindings, PropertySetsOfAnAgent) {
    const AgentCase kCases[] = {
        {"return AgentGetTransientProperties('box') ~= nil", "true"},
        {"return AgentGetTransientProperties('nobody')", "nil"},
        {"return select('#', AgentGetClassProperties('crate'))", "2"},
        {"return select('#', AgentGetClassProperties('box'))", "0"},
        {"return AgentIsParentProperty('crate', 'kind.prop')", "true"},
        {"return AgentIsParentProperty('crate', 'other.prop')", "false"},
        {"return AgentIsParentProperty('nobody', 'kind.prop')", "false"},
        {"AgentSetSceneProperty('crate', 'Weight', 3) return PropertyGet(AgentGetSceneProperties('crate'), 'Weight')",
         "3"},
        {"return PropertyGet('kind.prop', 'Weight')", "2"},
        // Imported into the agent's own set, then removed so that the class value shows again.
        {"PropertySet(AgentGetSceneProperties('crate'), 'Weight', 2)"
         " PropertySet('kind.prop', 'Weight', 5) AgentImportPropertyKeyValues('crate', 'kind.prop')"
         " return PropertyIsLocal(AgentGetRuntimeProperties('crate'), 'Weight')",  // the agent's set writes there
         "true"},
        {"PropertySet('kind.prop', 'Weight', 6) return AgentGetProperty('crate', 'Weight')", "5"},
        {"AgentRemovePropertyKeyValues('crate', 'kind.prop') return AgentGetProperty('crate', 'Weight')", "2"},
        {"AgentRemovePropertyKeyValues('crate', AgentGetProperties('crate')) return AgentHasProperty('crate', 'Size')",
         "true"},  // the agent's own set as its source changes nothing
        {"PropertyCreate(AgentGetProperties('crate'), 'Mark', 'String', 'x') AgentImportAgentPropertyKeyValues('ball', 'crate')"
         " return AgentGetProperty('ball', 'Mark')",
         "x"},
        {"return AgentGetProperty('ball', 'Weight')", "2"},
        {"return AgentGetCamera('box')", "nil"},  // no camera active yet
        {"CameraActivate('cam') return AgentGetName(AgentGetCamera('box'))", "cam"},
        {"return AgentGetCamera('nobody')", "nil"},
    };
    RunCases(kCases, std::size(kCases));

    // Without a set that loads these do nothing, without a console line.
    ConsoleCapture console;
    EXPECT_EQ(RunChunk("AgentRemovePropertyKeyValues('crate', nil) AgentImportPropertyKeyValues('crate', 'kind.prop', nil)"
                       " AgentImportAgentPropertyKeyValues('ball', 'crate', nil)"
                       " return tostring(AgentIsParentProperty('crate', nil))"),
              "false");
    EXPECT_EQ(console.GetLineCount(), 0u);
}

// Camera "cam" at the origin looking along +Z with a 640 x 480 game view.
TEST_F(ScriptAgentBindings, ScreenPositionsThroughTheScenesCamera) {
    RunChunk("AgentSetPos('box', Vector(0, 0, 5))");
    EXPECT_EQ(RunChunk("return V(AgentGetLogicalScreenPos('box'))"), "0 0 0") << "no camera active yet";
    EXPECT_EQ(RunChunk("return AgentGetPixelScale('box')"), "1");
    RunChunk("CameraActivate('cam')");
    Camera* camera = Find("cam")->GetNode()->GetObjData<Camera>(Symbol());
    ASSERT_NE(camera, nullptr);
    const std::string nearClip = RunChunk(("return V(Vector(0, 0, " + std::to_string(camera->mNearClip) + "))").c_str());
    const AgentCase kCases[] = {
        {"return V(AgentGetLogicalScreenPos('box'))", "0.5 0.5 5"},  // straight ahead
        {"return V(AgentGetLogicalScreenPos('box', 'cam'))", "0.5 0.5 5"},
        {"return V(AgentGetLogicalScreenPos('box', 'ball'))", "0 0 0"},  // ball has no camera
        {"return V(AgentGetScreenPos('box'))", "0 0 0"},  // no game window
        {"return V(AgentGetSelectionScreenPos('box'))", "0.5 0.5 5"},  // logical: no window needed
        // Left of the view centre at the agent's own depth.
        {"AgentSetWorldPosFromLogicalScreenPos('box', {x = 0.25, y = 0.5}) return V(AgentGetLogicalScreenPos('box'))",
         "0.25 0.5 5"},
        {"AgentSetWorldPosFromLogicalScreenPos('box', {x = 0.5, y = 0.5}, 0.0005) return V(AgentGetPos('box'))",
         "0 0 5"},  // a depth below 0.001 keeps the agent's depth
        {"AgentSetWorldPosFromScreenPos('box', {x = 0.5, y = 0.5}, 8) return V(AgentGetPos('box'))", "0 0 8"},
        {"AgentSetWorldPosFromScreenPos('box', {x = 0.5, y = 0.5}) return V(AgentGetPos('box'))", "0 0 8"},
        {"return V(AgentGetWorldPosFromScreenPos('ball', {x = 0.5, y = 0.5}))", nearClip.c_str()},
        {"return V(AgentGetPos('ball'))", nearClip.c_str()},  // placed there too
        {"return V(AgentGetWorldPosFromCursorPos('box'))", "0 0 0"},  // no game window
        {"AgentSetWorldPosFromCursorPos('box') return V(AgentGetPos('box'))", "0 0 8"},
        {"return AgentGetPixelScale('box') > 0", "true"},
    };
    RunCases(kCases, std::size(kCases));
}

TEST_F(ScriptAgentBindings, MissingAgentsAreReportedWithTheFunctionName) {
    const char* kFunctions[] = {
        "AgentGetPos",         "AgentSetPos",         "AgentSetRot",          "AgentIncRot",
        "AgentGetForwardVec",  "AgentSetWorldPos",    "AgentFacePos",         "AgentGetParent",
        "AgentGetChildren",    "AgentAttachToNode",   "AgentGetScreenPos",    "AgentGetPixelScale",
        "AgentGetCamera",      "AgentIsParentProperty", "AgentGetClassProperties", "AgentTurnTowards",
    };
    for (const char* function : kFunctions) {
        ConsoleCapture console;
        EXPECT_EQ(RunChunk((std::string("local r = ") + function + "(true, {}, 3) return 1").c_str()), "1") << function;
        EXPECT_TRUE(console.Contains(function)) << function;
    }
}

// A name that no live agent holds, or an explicit nil, is an ordinary answer: nothing is printed.
// A missing argument is reported, and the few functions that report any call without an agent do.
TEST_F(ScriptAgentBindings, OnlyAMissingAgentArgumentIsReported) {
    const struct {
        const char* mpChunk;
        int mLines;
    } kCases[] = {
        {"AgentDestroy('nobody')", 0},
        {"AgentPreLoad(nil)", 0},
        {"return AgentGetPos('nobody')", 0},
        {"return AgentIsValid('nobody')", 0},
        {"return AgentGetName(nil)", 0},
        {"return AgentIsHidden('nobody')", 0},
        {"return AgentGetParent('nobody')", 0},
        {"return AgentGetScreenPos('nobody')", 0},
        {"return AgentGetProperties('nobody')", 0},
        {"return AgentIsUnderCursor('nobody')", 0},
        {"AgentDestroy()", 1},
        {"return AgentGetName()", 1},
        {"AgentSetName('nobody', 'x')", 1},
        {"AgentEnableMover('nobody', true)", 1},
        {"return AgentDuplicate('copy', 'nobody')", 1},
    };
    for (const auto& test : kCases) {
        ConsoleCapture console;
        RunChunk(test.mpChunk);
        EXPECT_EQ(static_cast<int>(console.GetLineCount()), test.mLines) << test.mpChunk;
    }
}

// An empty game view maps screen positions to no world position: the agent stays where it is.
TEST_F(ScriptAgentBindings, AnEmptyGameViewMovesNoAgent) {
    DisplaySettings::SetGameViewSource(+[](Vector2* pOffset, Vector2* pSize) {
        *pOffset = Vector2();
        *pSize = Vector2();
    });
    RunChunk("CameraActivate('cam') AgentSetPos('box', Vector(0, 0, 5))");
    ConsoleCapture console;
    const AgentCase kCases[] = {
        {"AgentSetWorldPosFromScreenPos('box', {x = 0.2, y = 0.5}) return V(AgentGetPos('box'))", "0 0 5"},
        {"AgentSetWorldPosFromLogicalScreenPos('box', {x = 0.2, y = 0.5}) return V(AgentGetPos('box'))", "0 0 5"},
        {"return AgentGetWorldPosFromScreenPos('box', {x = 0.2, y = 0.5}, 3)", "nil"},
        {"return V(AgentGetPos('box'))", "0 0 5"},
    };
    RunCases(kCases, std::size(kCases));
    EXPECT_TRUE(console.Contains("AgentSetWorldPosFromScreenPos: no world position there"));
}

// Without a movie player every agent reports "none" and zeros; with one, its status and times.
TEST_F(ScriptAgentBindings, MoviesAnswerThroughTheAgentsPlayer) {
    const AgentCase kNeutral[] = {
        {"return table.concat({MovieGetStatus('box')}, ' ')", "none 0"},
        {"return MovieGetTime('box')", "0"},
        {"return MovieGetDuration('box')", "0"},
        {"MovieSetTime('box', 5) return MovieGetTime('nobody')", "0"},
    };
    RunCases(kNeutral, std::size(kNeutral));
    static HLSMoviePlayer* spPlayer = nullptr;
    HLSMoviePlayer player;
    spPlayer = &player;
    ScriptAgentMovieFunctions::SetMovieLookup(
        +[](Agent& agent) { return agent.GetName() == String("box") ? spPlayer : nullptr; });
    player.EventNotify(static_cast<int32_t>(MovieEvent::eError));
    const AgentCase kPlayer[] = {
        {"return table.concat({MovieGetStatus('box')}, ' ')", "error 0"},
        {"return table.concat({MovieGetStatus('ball')}, ' ')", "none 0"},  // no player on the ball
        {"MovieSetTime('box', 1000) return MovieGetDuration('box')", "0"},  // no movie loaded
    };
    RunCases(kPlayer, std::size(kPlayer));
    ScriptAgentMovieFunctions::SetMovieLookup(nullptr);
    spPlayer = nullptr;
}

TEST_F(ScriptAgentBindings, AMissedFindNamesTheAgentAsGiven) {
    ConsoleCapture console;
    EXPECT_EQ(RunChunk("return tostring(AgentFind('Nobody Here'))"), "nil");
    EXPECT_TRUE(console.Contains("AgentFind: no agent Nobody Here"));
    // A Symbol is named as the engine knows its name (an agent that was gone, say).
    ASSERT_TRUE(SymbolTable::Create());
    SymbolTable::RegisterName("Gone Agent");
    EXPECT_EQ(RunChunk("return tostring(AgentFind(StringToSymbol('Gone Agent')))"), "nil");
    EXPECT_TRUE(console.Contains("AgentFind: no agent Gone Agent"));
    SymbolTable::Destroy();
}

TEST_F(ScriptAgentBindings, NamesReadAsTextAndAGivenRestoreMode) {
    const AgentCase kCases[] = {
        {"return AgentGetName(AgentCreate(5, 'kind.prop'))", "5"},
        {"AgentSetName('ball', 7) return AgentGetName(AgentFind(7))", "7"},
        {"return AgentGetName(AgentDuplicate(8, 'crate'))", "8"},
        // A mode given as nil reads as 0: the placement comes back, the visibility does not.
        {"AgentSetPos('crate', Vector(1, 2, 3)) AgentHide('crate', true) AgentRestore('crate', nil) "
         "return V(AgentGetPos('crate')) .. ' ' .. tostring(AgentGetProperty('crate', 'Runtime: Visible'))",
         "0 0 0 false"},
    };
    RunCases(kCases, std::size(kCases));
}

TEST_F(ScriptAgentBindings, KeysTheAgentsSetsLackAreToldByTheSetsName) {
    ASSERT_TRUE(SymbolTable::Create());  // console lines print the names it records
    RunChunk("AgentCreate('lamp', 'kind.prop')");
    ConsoleCapture console;
    EXPECT_EQ(RunChunk("AgentSetProperty('lamp', 'No Such Key', 1) return tostring(AgentGetProperty('lamp', 'No Such Key'))"),
              "nil");
    // The set is named by its agent and scene; an absent key is no fault to read.
    EXPECT_TRUE(console.Contains("Property No Such Key is not in \"lamp:yard\" Agent Properties: nothing set"));
    EXPECT_FALSE(console.Contains("No property"));
    SymbolTable::Destroy();
}

TEST_F(ScriptAgentBindings, TransformsReadTablesAndNumberJoints) {
    const AgentCase kCases[] = {
        {"AgentSetPos('ball', {x = 1, y = 2, z = 3}) return V(AgentGetPos('ball'))", "1 2 3"},
        {"AgentSetWorldPos('ball', {x = 4, y = 5, z = 6}) return V(AgentGetWorldPos('ball'))", "4 5 6"},
        {"AgentSetWorldPos('ball', '1 1 1') return V(AgentGetWorldPos('ball'))", "4 5 6"},  // text is none
        {"return V(AgentLocalToWorld('ball', {x = 0, y = 1, z = 0}))", "4 6 6"},
        {"AgentSetRot('ball', {x = 0, y = 90, z = 0}) return V(AgentGetRot('ball'))", "0 90 0"},
        // A number names the joint of its text; the ball has no skeleton.
        {"return V(AgentGetPos('ball', 5))", "nil"},
    };
    RunCases(kCases, std::size(kCases));
}

TEST_F(ScriptAgentBindings, HidingReachesTheAttachedAgentsWhenAsked) {
    RunChunk("AgentAttach('crate', 'box') AgentAttach('ball', 'crate')");
    const AgentCase kCases[] = {
        {"AgentHide('box', true) return tostring(AgentIsHidden('box')) .. ' ' .. tostring(AgentIsHidden('crate'))",
         "true false"},
        // The box is hidden already; the agents below still follow, at every depth.
        {"AgentHide('box', true, true) return tostring(AgentIsHidden('crate')) .. ' ' .. tostring(AgentIsHidden('ball'))",
         "true true"},
        // A missing flag reads as false: the box is shown, the others stay hidden.
        {"AgentHide('box') return tostring(AgentIsHidden('box')) .. ' ' .. tostring(AgentIsHidden('ball'))",
         "false true"},
        {"return tostring(AgentGetProperty('box', 'Runtime: Visible'))", "true"},
    };
    RunCases(kCases, std::size(kCases));
}

TEST_F(ScriptAgentBindings, HiddenStateAndLightingGroupsReadTheirArguments) {
    EXPECT_EQ(RunChunk("return tostring(AgentIsHidden('nobody'))"), "nil");
    const Symbol key("Render Lighting Groups");
    Map<Symbol, Symbol> groups;
    groups[Symbol("bark")] = Symbol("day");
    CachedSet("kind.prop").SetKeyValue(key, groups);
    const auto group = [&]() {
        const Map<Symbol, Symbol>* found = Find("crate")->GetAgentProperties()->GetKeyValue<Map<Symbol, Symbol>>(key, true);
        return found != nullptr && !found->empty() ? found->begin()->second : Symbol("none");
    };
    RunChunk("AgentSetLightingForAllTextures('crate', 5)");
    EXPECT_EQ(group(), Symbol("5"));  // a number is its text
    RunChunk("AgentSetLightingForAllTextures('crate', nil)");
    EXPECT_EQ(group(), Symbol(""));
}
