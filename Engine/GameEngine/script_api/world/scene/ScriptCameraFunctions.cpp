#include "script_api/world/scene/ScriptCameraFunctions.h"

#include <algorithm>
#include <cstring>

#include <lua.hpp>

#include "engine/GameEngine.h"

#include "animation/chores/Chore.h"
#include "animation/navigation/NavCam.h"
#include "animation/procedural/AnimOrChore.h"
#include "core/math/vectors/Vector2.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "scene/world/Camera.h"
#include "scene/base/Node.h"
#include "scene/world/Scene.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"

KV_SCRIPT_LIBRARY(gScriptLibrary_Cameras, nullptr);

namespace {

constexpr const char* kCameraScriptError = "ScriptError";

// The camera module of an agent: the Camera object of its node under the empty name.
Camera* CameraOfAgent(Agent* agent) {
    Node* node = agent != nullptr ? agent->GetNode() : nullptr;
    return node != nullptr ? node->GetObjData<Camera>(Symbol()) : nullptr;
}

// The camera of the agent argument; an agent without one is reported, a missing agent not.
Camera* CameraArgument(lua_State* L, int index, const char* function, Agent** pOutAgent = nullptr) {
    Agent* agent = ScriptManager::GetAgent(L, index);
    if (pOutAgent != nullptr)
        *pOutAgent = agent;
    Camera* camera = CameraOfAgent(agent);
    if (agent != nullptr && camera == nullptr)
        ScriptManager::Report(kCameraScriptError, "%s: %s has no camera\n", function, agent->GetName().c_str());
    return camera;
}

float CameraNumber(lua_State* L, int index) {
    return lua_isnumber(L, index) ? static_cast<float>(lua_tonumber(L, index)) : 0.0f;
}

Vector3 CameraVectorArgument(lua_State* L, int index) {
    Vector3 value;
    ScriptManager::ReadVector3(L, index, &value);
    return value;
}

// Stores a navigation key in the camera agent's own property set, creating it there.
template <class T>
void CameraSetNavKey(Agent* agent, const char* key, const T& value) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props != nullptr)
        props->SetKeyValue(Symbol(key), value);
}

// Activates, pushes or pops the agent's camera in its scene's base layer.
int ChangeSceneCamera(lua_State* L, const char* function, void (Scene::*change)(Camera*)) {
    Camera* camera = CameraArgument(L, 1, function);
    lua_settop(L, 0);
    if (camera != nullptr && camera->GetScene() != nullptr)
        (camera->GetScene()->*change)(camera);
    return 0;
}

// CameraActivate(agent): the agent's camera becomes the only camera of its scene, and the next
// frame is not drawn (a hold of 1 unless a longer one is pending), also when it already was.
int luaCameraActivate(lua_State* L) {
    Camera* camera = CameraArgument(L, 1, "CameraActivate");
    lua_settop(L, 0);
    if (camera == nullptr || camera->GetScene() == nullptr)
        return 0;
    camera->GetScene()->ActivateCamera(camera);
    if (GameEngine::GetFrameDelay() < 2)
        GameEngine::SetFrameDelay(1);
    return 0;
}

int luaCameraGetScreenPosFromWorldPos(lua_State* L) {
    Camera* camera = CameraArgument(L, 1, "CameraGetScreenPosFromWorldPos");
    const Vector3 world = CameraVectorArgument(L, 2);
    lua_settop(L, 0);
    if (camera == nullptr)
        lua_pushnil(L);
    else
        ScriptManager::PushVector3(L, camera->WorldPosToLogicalScreenPos(world));
    return 1;
}

int luaCameraPush(lua_State* L) {
    return ChangeSceneCamera(L, "CameraPush", &Scene::PushCamera);
}

int luaCameraPop(lua_State* L) {
    return ChangeSceneCamera(L, "CameraPop", &Scene::PopCamera);
}

// The field of view seen: the camera's own times its scale, in degrees.
int luaCameraGetFOV(lua_State* L) {
    Camera* camera = CameraArgument(L, 1, "CameraGetFOV");
    lua_settop(L, 0);
    lua_pushnumber(L, camera != nullptr ? static_cast<lua_Number>(camera->mHFOV * camera->mHFOVScale) : 0.0);
    return 1;
}

// Sets the camera's own field of view; its scale stays.
int luaCameraSetFOV(lua_State* L) {
    Camera* camera = CameraArgument(L, 1, "CameraSetFOV");
    const bool hasNumber = lua_isnumber(L, 2) != 0;
    const float fov = CameraNumber(L, 2);
    if (camera != nullptr && !hasNumber)
        ScriptManager::Report(kCameraScriptError, "CameraSetFOV: number expected, got %s\n", luaL_typename(L, 2));
    lua_settop(L, 0);
    if (camera != nullptr && hasNumber)
        camera->SetHFOV(fov);
    return 0;
}

int luaCameraSetNavTarget(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    Agent* target = ScriptManager::GetAgent(L, 2);
    lua_settop(L, 0);
    if (agent != nullptr && target != nullptr)
        CameraSetNavKey(agent, "NavCam - Target Agent", target->GetName());
    return 0;
}

int SetNavVector(lua_State* L, const char* key) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    const Vector3 value(CameraNumber(L, 2), CameraNumber(L, 3), CameraNumber(L, 4));
    lua_settop(L, 0);
    CameraSetNavKey(agent, key, value);
    return 0;
}

int luaCameraSetNavTargetOffset(lua_State* L) {
    return SetNavVector(L, "NavCam - Target Offset");
}

int luaCameraSetNavHome(lua_State* L) {
    return SetNavVector(L, "NavCam - Home Position");
}

// The six modes a script may choose, numbered 1 to 6; names keep their case.
int luaCameraSetNavMode(lua_State* L) {
    static constexpr const char* kModes[] = {"eNone", "eLookAt", "eOrbit", "eAnimation_Track", "eAnimation_Time",
                                             "eAnimation_Pos_ProceduralLookAt"};
    Agent* agent = ScriptManager::GetAgent(L, 1);
    const String name = lua_type(L, 2) == LUA_TSTRING ? String(lua_tostring(L, 2)) : String();
    lua_settop(L, 0);
    for (int32_t mode = 0; mode < 6; ++mode) {
        if (name == kModes[mode]) {
            CameraSetNavKey(agent, "NavCam - Mode", mode + 1);
            return 0;
        }
    }
    if (agent != nullptr)
        ScriptManager::Report(kCameraScriptError, "CameraSetNavMode: no mode named \"%s\"\n", name.c_str());
    return 0;
}

int luaCameraSetNavResetOnActivate(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    const bool reset = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    CameraSetNavKey(agent, "NavCam - Reset on Activate", reset);
    return 0;
}

int luaCameraSetNavChore(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    AnimOrChore animation;
    animation.mhChore = ScriptWorldArguments::ToResourceHandle<Chore>(L, 2);
    lua_settop(L, 0);
    CameraSetNavKey(agent, "NavCam - Animation", animation);
    return 0;
}

// Settles the agent's navigation camera: the flag (true unless exactly two arguments give
// another) becomes its reset request, and a true one updates it at once.
int luaCameraSettle(lua_State* L) {
    const int count = lua_gettop(L);
    Agent* agent = ScriptManager::GetAgent(L, 1);
    const bool settle = count == 2 ? lua_toboolean(L, 2) != 0 : true;
    lua_settop(L, 0);
    if (NavCam* camera = NavCam::FindOnAgent(agent))
        camera->Settle(settle);
    return 0;
}

// False only while the agent's navigation camera still moves.
int luaCameraGetSettled(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    lua_settop(L, 0);
    const NavCam* camera = NavCam::FindOnAgent(agent);
    lua_pushboolean(L, camera == nullptr || !camera->mbMoving);
    return 1;
}

// Like CameraGetScreenPosFromWorldPos, but (0, 0, 0) and no report without a camera.
int luaCameraGetLogicalScreenPos(lua_State* L) {
    Camera* camera = CameraOfAgent(ScriptManager::GetAgent(L, 1));
    const Vector3 world = CameraVectorArgument(L, 2);
    lua_settop(L, 0);
    ScriptManager::PushVector3(L, camera != nullptr ? camera->WorldPosToLogicalScreenPos(world) : Vector3());
    return 1;
}

// The world position at a logical screen position and depth (never nearer than the near clip).
int luaCameraGetWorldPosFromLogicalScreenPos(lua_State* L) {
    Camera* camera = CameraOfAgent(ScriptManager::GetAgent(L, 1));
    Vector2 screen;
    if (!ScriptManager::ToVector2(L, 2, &screen))
        screen = Vector2();
    const float depth = CameraNumber(L, 3);
    lua_settop(L, 0);
    Vector3 world;
    if (camera != nullptr)
        world = camera->LogicalScreenPosToWorldPos(screen.x, screen.y, std::max(depth, camera->mNearClip));
    ScriptManager::PushVector3(L, world);
    return 1;
}

}  // namespace

KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraActivate", luaCameraActivate);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraGetScreenPosFromWorldPos", luaCameraGetScreenPosFromWorldPos);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraPush", luaCameraPush);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraPop", luaCameraPop);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraSettle", luaCameraSettle);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraGetFOV", luaCameraGetFOV);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraSetFOV", luaCameraSetFOV);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraSetNavTarget", luaCameraSetNavTarget);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraSetNavTargetOffset", luaCameraSetNavTargetOffset);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraSetNavHome", luaCameraSetNavHome);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraSetNavMode", luaCameraSetNavMode);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraSetNavResetOnActivate", luaCameraSetNavResetOnActivate);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraSetNavChore", luaCameraSetNavChore);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraGetSettled", luaCameraGetSettled);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraGetLogicalScreenPos", luaCameraGetLogicalScreenPos);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraGetWorldPosFromLogicalScreenPos",
                   luaCameraGetWorldPosFromLogicalScreenPos);
