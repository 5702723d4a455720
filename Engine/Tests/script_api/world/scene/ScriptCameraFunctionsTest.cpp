/*
 * Checks the camera and scene functions of the script interface on an open scene. The fixture
 * writes a small scene to storage, opens it through a request and two frames, and registers a Lua
 * callback that logs camera changes. Tests then run chunks and compare the returned text, the log,
 * the console lines or the C++ objects behind the agents. Reading the log empties it, so a check
 * of it covers what happened since the last reading.
 */
#include <gtest/gtest.h>

#include <string>

#include <lua.hpp>

#include "animation/navigation/NavCam.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "engine/GameEngine.h"
#include "scene/world/Camera.h"
#include "scene/world/contents/CameraLayer.h"
#include "scene/world/LocationInfo.h"
#include "scene/base/Node.h"
#include "scene/SceneTestGame.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "support/engine/ConsoleCapture.h"

namespace {

// "harbour" open: its scene agent, the camera agents CamA and CamB, "guy" (no camera) and
// "hat" attached to guy; the script global gCams logs camera-change callbacks.
class ScriptCameraFunctions : public SceneTestGame {
protected:
    // The order matters. The module sets are cached before the records name them, the scene is
    // written before it is opened, and the callback is added last, so that cameras chosen while
    // the scene opens are not logged.
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        // CamA and CamB have this set as a parent and count as cameras in the tests; guy has no
        // parent set and serves as the agent without one.
        CachedSet("module_camera.prop").SetKeyValue(Symbol("Field of View"), 60.0f);
        CachedSet("module_scene.prop");
        Scene harbour;
        harbour.mName = "harbour";
        AddRecord(harbour, "harbour", {"module_scene.prop"});
        AddRecord(harbour, "CamA", {"module_camera.prop"});
        AddRecord(harbour, "CamB", {"module_camera.prop"});
        AddRecord(harbour, "guy", {});
        // The attachment is stored in the record of the attached agent: hat names guy in its
        // location, and guy's record knows nothing of hat.
        LocationInfo onGuy;
        onGuy.mAttachmentAgent = "guy";
        AddRecord(harbour, "hat", {})->mAgentSceneProps.SetKeyValue(Symbol("Scene: Location Info"), onGuy);
        WriteScene(harbour, "harbour.scene");
        Scene::RequestOpen(ResourceAddress(String("harbour.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        // The scene was only requested above. Two frames run before it is looked up as an active
        // scene.
        Frame();
        Frame();
        mpScene = Scene::FindActiveScene(Symbol("harbour")).Get();
        ASSERT_NE(mpScene, nullptr);
        RunChunk("gCams = {} function OnCam(name) gCams[#gCams + 1] = name end "
                 "SceneAddOnCameraChangeCallback('harbour', 'OnCam')");
    }
    // Uses Find's result at once, so the name has to belong to an agent that exists in the scene.
    static Camera* CameraOf(const char* name) { return Find(name)->GetNode()->GetObjData<Camera>(Symbol()); }
    // Joins the names logged so far and starts a new log in the same chunk. After one change to
    // CamA it gives "CamA", and asked again at once, an empty text.
    static std::string Log() { return RunChunk("local s = table.concat(gCams, ',') gCams = {} return s"); }
    static std::string Active() { return RunChunk("return AgentGetName(SceneGetCamera('harbour'))"); }

    Scene* mpScene = nullptr;
};

}  // namespace

TEST_F(ScriptCameraFunctions, PushPopAndActivateChangeTheActiveCameraAndCallBackOnlyOnChanges) {
    // The whole sequence is CamA, CamB on top, then CamA again. A repeated activation or push in
    // between leaves both the active camera and the log alone.
    RunChunk("CameraActivate('CamA')");
    EXPECT_EQ(Active(), "CamA");
    EXPECT_EQ(Log(), "CamA");
    RunChunk("CameraActivate('CamA')");  // already the only camera
    EXPECT_EQ(Log(), "");
    RunChunk("CameraPush('CamB')");
    EXPECT_EQ(Active(), "CamB");
    EXPECT_EQ(Log(), "CamB");
    RunChunk("CameraPush('CamB')");  // already active
    EXPECT_EQ(Log(), "");
    RunChunk("CameraPop('CamB')");
    EXPECT_EQ(Active(), "CamA");
    EXPECT_EQ(Log(), "CamA");

    // A newer layer shows CamB: pushes and clears below it change no camera and call nothing.
    CameraLayer* top = mpScene->PushCameraLayer(String("Cutscene"), 7);
    // The new layer starts without a camera, so the callback comes with this push and not with the
    // layer.
    top->PushCamera(CameraOf("CamB"));
    EXPECT_EQ(Log(), "CamB");
    RunChunk("CameraPush('CamB') CameraPop('CamB')");
    EXPECT_EQ(Active(), "CamB");
    EXPECT_EQ(Log(), "");
    // Made directly and not through PushCameraLayer; giving it no camera must not count as a
    // change in the scene.
    CameraLayer empty(mpScene, String("Empty"), 1);
    empty.SetCamera(nullptr);
    EXPECT_EQ(Log(), "");
    // SceneGetSceneCamera still answers CamA while SceneGetCamera answers CamB, so it looks past
    // the newer layer.
    EXPECT_EQ(RunChunk("return AgentGetName(SceneGetSceneCamera('harbour'))"), "CamA");
    // Name and number are those given when the layer was pushed. Taking it away uncovers CamA,
    // which counts as a change and is logged once.
    mpScene->PopCameraLayer(String("Cutscene"), 7);
    EXPECT_EQ(Log(), "CamA");

    ConsoleCapture console;
    RunChunk("CameraPush('guy') CameraPop('guy') CameraActivate('nobody')");
    EXPECT_EQ(console.GetLineCount(), 2u);  // guy has no camera; a missing agent is not reported
    EXPECT_EQ(Active(), "CamA");
}

TEST_F(ScriptCameraFunctions, FieldOfViewAndNavigationKeys) {
    // A scale other than 1 separates the stored value from the reported one: the setter stores 60
    // as given, and the getter returns 60 * 1.5 = 90.
    CameraOf("CamA")->mHFOVScale = 1.5f;
    RunChunk("CameraSetFOV('CamA', 60)");
    EXPECT_FLOAT_EQ(CameraOf("CamA")->mHFOV, 60.0f);
    EXPECT_EQ(RunChunk("return CameraGetFOV('CamA')"), "90");
    {
        ConsoleCapture console;
        EXPECT_EQ(RunChunk("return CameraGetFOV('guy')"), "0");
        EXPECT_EQ(RunChunk("return CameraGetFOV()"), "0");
        EXPECT_EQ(RunChunk("return tostring(CameraGetScreenPosFromWorldPos('guy', Vector()))"), "nil");
        // Three calls without a usable camera print two lines in all, yet each still gives its
        // fallback: 0, 0 and nil.
        EXPECT_EQ(console.GetLineCount(), 2u);
    }
    // The input adds up to 6, so a sum of 0 shows that the point was not simply handed back.
    EXPECT_EQ(RunChunk("local v = CameraGetLogicalScreenPos('guy', Vector(1, 2, 3)) return v.x + v.y + v.z"), "0");
    EXPECT_EQ(RunChunk("return type(CameraGetScreenPosFromWorldPos('CamA', Vector(0, 0, 5)))"), "userdata");
    EXPECT_EQ(RunChunk("return type(CameraGetWorldPosFromLogicalScreenPos('CamA', {x = 0.5, y = 0.5}, 0))"), "userdata");

    { // A mode name of the wrong case and a field of view that is no number change nothing,
      // without a word.
        ConsoleCapture console;
        RunChunk("CameraSetNavMode('CamA', 'elookat') CameraSetFOV('CamA', 'wide')");
        EXPECT_EQ(console.GetLineCount(), 0u);
    }
    // The text 'wide' left the earlier 60 in place instead of turning into 0.
    EXPECT_FLOAT_EQ(CameraOf("CamA")->mHFOV, 60.0f);
    PropertySet* props = Find("CamA")->GetAgentProperties();
    // Null here shows that the misspelt mode did not even create the key, so the value found below
    // comes from the second call.
    EXPECT_EQ(props->GetKeyValue<NavCam::EnumMode>(Symbol("NavCam - Mode")), nullptr);
    // The third coordinate 'x' is no number and is taken as 0, which gives the home position (1,
    // 2, 0).
    RunChunk("CameraSetNavMode('CamA', 'eLookAt') CameraSetNavHome('CamA', 1, 2, 'x') "
             "CameraSetNavTarget('CamA', 'guy') CameraSetNavResetOnActivate('CamA', true)");
    // The mode is stored as the navigation camera's own mode type, as its module file holds it.
    ASSERT_NE(props->GetKeyValue<NavCam::EnumMode>(Symbol("NavCam - Mode")), nullptr);
    EXPECT_EQ(props->GetKeyValue<NavCam::EnumMode>(Symbol("NavCam - Mode"))->mVal, 2);
    EXPECT_EQ(*props->GetKeyValue<Vector3>(Symbol("NavCam - Home Position")), Vector3(1.0f, 2.0f, 0.0f));
    EXPECT_EQ(*props->GetKeyValue<String>(Symbol("NavCam - Target Agent")), String("guy"));
    EXPECT_TRUE(*props->GetKeyValue<bool>(Symbol("NavCam - Reset on Activate")));
}

// CameraSettle's flag is true unless exactly two arguments give another; CameraGetSettled is
// false only while a navigation camera moves.
TEST_F(ScriptCameraFunctions, SettleRequestsAndSettledAnswers) {
    EXPECT_EQ(RunChunk("return tostring(CameraGetSettled('guy'))"), "true");  // no navigation camera
    EXPECT_EQ(RunChunk("return tostring(CameraGetSettled())"), "true");
    RunChunk("CameraSettle('guy') CameraSettle()");
    auto* nav = new NavCam();
    // Stored under the empty Symbol, the same form of lookup that CameraOf uses for a Camera on
    // the node.
    ASSERT_NE(Find("CamA")->GetNode()->AddObjData(nav, Symbol()), nullptr);
    nav->SetAgent(Find("CamA"));
    struct Case {
        const char* call;
        bool pending;
    };
    // The last row passes false and still expects true: with three arguments the flag is not read.
    // A nil as second argument does count as given and means false.
    const Case cases[] = {
        {"CameraSettle('CamA', false)", false}, {"CameraSettle('CamA')", true},
        {"CameraSettle('CamA', nil)", false},   {"CameraSettle('CamA', true)", true},
        {"CameraSettle('CamA', false, 1)", true},
    };
    for (const Case& c : cases) {
        // Starts from the opposite of the expected value, so a call that did nothing would fail
        // its row.
        nav->mbResetPending = !c.pending;
        RunChunk(c.call);
        EXPECT_EQ(nav->mbResetPending, c.pending) << c.call;
    }
    nav->mbMoving = true;
    EXPECT_EQ(RunChunk("return tostring(CameraGetSettled('CamA'))"), "false");
    nav->mbMoving = false;
    EXPECT_EQ(RunChunk("return tostring(CameraGetSettled('CamA'))"), "true");
}

TEST_F(ScriptCameraFunctions, SceneRecordsCaptureAndStartValues) {
    Agent* guy = Find("guy");
    Transform moved;
    moved.mTrans = Vector3(4.0f, 5.0f, 6.0f);
    // Moves and hides the live agent only. The scene record keeps its old values until a capture
    // copies them, which is what the next steps tell apart.
    guy->GetNode()->SetLocalTransform(moved);
    guy->SetHidden(true);
    Scene::AgentInfo* record = mpScene->FindAgentInfo(Symbol("guy"));
    // Set to the opposite of the agent's present state, so that a capture of the visibility would
    // show.
    record->mAgentSceneProps.SetKeyValue(Symbol("Scene: Start Visibility"), true);
    RunChunk("SceneCaptureAgentInfo('harbour', 'guy', 1.9)");  // location only
    const LocationInfo* location = record->mAgentSceneProps.GetKeyValue<LocationInfo>(Symbol("Scene: Location Info"));
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(location->mInitialLocalTransform.mTrans, Vector3(4.0f, 5.0f, 6.0f));
    EXPECT_TRUE(*record->mAgentSceneProps.GetKeyValue<bool>(Symbol("Scene: Start Visibility")));
    // Without the third argument the visibility is captured too, and the hidden agent turns the
    // recorded true into false.
    RunChunk("SceneCaptureAgentInfo('harbour', 'guy')");
    EXPECT_FALSE(*record->mAgentSceneProps.GetKeyValue<bool>(Symbol("Scene: Start Visibility")));

    RunChunk("SceneSetAgentStartQuaternion('harbour', 'guy', 0, 0, 0, 2) "
             "SceneSetAgentStartPosition('harbour', 'guy', 7, 8, 9)");
    // Fetched again, as the script calls may have replaced the stored value. The w of 2 must come
    // back as given, not normalised, and setting the position must leave the rotation alone.
    location = record->mAgentSceneProps.GetKeyValue<LocationInfo>(Symbol("Scene: Location Info"));
    EXPECT_EQ(location->mInitialLocalTransform.mRot, Quaternion(0.0f, 0.0f, 0.0f, 2.0f));
    EXPECT_EQ(location->mInitialLocalTransform.mTrans, Vector3(7.0f, 8.0f, 9.0f));

    // The agent is shown while its record says hidden, so the false found below can only be the
    // work of the restore.
    guy->SetHidden(false);
    RunChunk("SceneRestoreAllAgents('harbour')");
    EXPECT_FALSE(*guy->GetAgentProperties()->GetKeyValue<bool>(Symbol("Runtime: Visible")));

    RunChunk("SceneAddAgent('harbour', 'crab', 'module_scene.prop') SceneAddAgent('harbour', 'eel', 'missing.prop')");
    ASSERT_NE(mpScene->FindAgentInfo(Symbol("crab")), nullptr);
    EXPECT_EQ(mpScene->FindAgentInfo(Symbol("eel")), nullptr);
    EXPECT_EQ(Find("crab"), nullptr);  // the record only
    EXPECT_EQ(RunChunk("return AgentGetName(SceneGetAgentAttachAgent('harbour', 'hat'))"), "guy");
    RunChunk("SceneDeleteAgent('harbour', 'crab') SceneDeleteAgent('harbour', 'guy')");
    EXPECT_EQ(mpScene->FindAgentInfo(Symbol("crab")), nullptr);
    EXPECT_EQ(mpScene->FindAgentInfo(Symbol("guy")), nullptr);
    EXPECT_EQ(Find("guy"), nullptr);  // its agent went with it
    // hat's record still names guy, but the name no longer leads to an agent. The next line asks
    // about guy itself, whose record is gone.
    EXPECT_EQ(RunChunk("return tostring(SceneGetAgentAttachAgent('harbour', 'hat'))"), "nil");
    EXPECT_EQ(RunChunk("return tostring(SceneGetAgentAttachAgent('harbour', 'guy'))"), "nil");
    EXPECT_EQ(RunChunk("return tostring(SceneGetReferencedScene('harbour', -1))"), "nil");
    EXPECT_EQ(RunChunk("return tostring(SceneGetReferencedScene('harbour'))"), "nil");
    EXPECT_EQ(RunChunk("return tostring(SceneGetAgentSceneProps('harbour', 'nobody'))"), "nil");
    // CamA's record has one parent, module_camera.prop, and one name comes back for it.
    EXPECT_EQ(RunChunk("return select('#', SceneGetAgentScenePropNames('harbour', 'CamA'))"), "1");
    // The priority lands on the scene's own agent as an int32, with the fraction of 3.7 cut off.
    RunChunk("SceneSetRenderPriority('harbour', 3.7)");
    const int32_t* priority =
        Find("harbour")->GetAgentProperties()->GetKeyValue<int32_t>(Symbol("Scene Render Priority"));
    ASSERT_NE(priority, nullptr);
    EXPECT_EQ(*priority, 3);
}

// A record with more parents than the script stack can still take: the call fails with a Lua
// error naming the function, and what it gathered in C++ is let go first (LeakSanitizer finds
// nothing).
TEST_F(ScriptCameraFunctions, PropNamesBeyondTheStacksRoomFailCleanly) {
    Scene::AgentInfo* info = mpScene->FindAgentInfo(Symbol("CamA"));
    ASSERT_NE(info, nullptr);
    // With module_camera.prop from SetUp this makes 41 parents, and so 41 names to return.
    for (int i = 0; i < 40; ++i) {
        const std::string name = "extra" + std::to_string(i) + ".prop";
        CachedSet(name.c_str());
        info->mAgentSceneProps.AddParent(SetHandle(name.c_str()), false, true, false, false);
    }
    lua_State* L = ScriptManager::GetState();
    // A thread has its own stack, so that one can be filled without touching the main one. Its
    // place on L's stack keeps it from being collected while it is in use.
    lua_State* thread = lua_newthread(L);
    // Fills in blocks of 1000 while these fit, then one by one, until lua_checkstack grants no
    // further slot.
    while (lua_checkstack(thread, 1000))
        for (int i = 0; i < 1000; ++i)
            lua_pushnil(thread);
    while (lua_checkstack(thread, 1))
        lua_pushnil(thread);
    // The function and its two arguments take 3 of the 30 slots and Lua's minimum for a C function
    // 20 more, so the call itself can start.
    lua_pop(thread, 30);  // room for the call and the function's own minimum, not for 41 names
    lua_getglobal(thread, "SceneGetAgentScenePropNames");
    lua_pushstring(thread, "harbour");
    lua_pushstring(thread, "CamA");
    EXPECT_EQ(lua_pcall(thread, 2, LUA_MULTRET, 0), LUA_ERRRUN);
    // The text belongs to the thread's stack, so it is copied into a std::string before the thread
    // is popped and collected.
    const char* message = lua_tostring(thread, -1);
    EXPECT_NE(std::string(message != nullptr ? message : "").find("SceneGetAgentScenePropNames"), std::string::npos);
    lua_pop(L, 1);  // the thread
    lua_gc(L, LUA_GCCOLLECT, 0);
}

// Activating a camera holds rendering for the next frame: a delay below 2 becomes 1, a longer
// one is kept, also when the camera already is the only one.
TEST_F(ScriptCameraFunctions, ActivatingHoldsTheNextFrame) {
    // The delay is static state of the engine, shared beyond this test, so it is put back at the
    // end.
    const int32_t saved = GameEngine::GetFrameDelay();
    const struct {
        int32_t mBefore;
        int32_t mAfter;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {5, 5}};
    for (const auto& c : cases) {
        // Set anew for each row, since the activation before may have changed it. From the second
        // row on, CamA already is the active camera.
        GameEngine::SetFrameDelay(c.mBefore);
        RunChunk("CameraActivate('CamA')");
        EXPECT_EQ(GameEngine::GetFrameDelay(), c.mAfter) << c.mBefore;
    }
    // Starting from 0 makes a wrongly held frame visible: activating a missing agent must leave it
    // at 0 and not raise it to 1.
    GameEngine::SetFrameDelay(0);
    RunChunk("CameraActivate('nobody')");
    EXPECT_EQ(GameEngine::GetFrameDelay(), 0);
    GameEngine::SetFrameDelay(saved);
}
