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

/// Cameras are agents with a camera module; each scene shows the world through its active camera,
/// the top one of a stack kept per camera layer. `CameraActivate` makes an agent's camera the
/// scene's one, `CameraPush`/`CameraPop` stack one over it for a while, and the `CameraSetNav...`
/// functions steer a navigation camera (one that follows a target, orbits or plays a chore).
/// Screen positions are logical: x and y from 0 to 1 across the game view, y downwards.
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
    // A value that is not a number is ignored without a word, as the camera's own setters do.
    const bool hasNumber = lua_isnumber(L, 2) != 0;
    const float fov = CameraNumber(L, 2);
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
            CameraSetNavKey(agent, "NavCam - Mode", NavCam::EnumMode(mode + 1));
            return 0;
        }
    }
    return 0;  // another name writes nothing, quietly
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

/// CameraActivate(camera: agent) -> nothing
/// Makes the agent's camera the only camera of its scene's own camera layer, so that the scene
/// shows it (unless a layer pushed over it holds a camera). The next frame is not drawn, even when
/// the camera already was the active one.
/// Bad: an agent without a camera reports "CameraActivate: <agent> has no camera"; a missing agent
/// does nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraActivate", luaCameraActivate);
/// CameraGetScreenPosFromWorldPos(camera: agent, position: vector) -> vector|nil
/// Where the world `position` appears through the agent's camera: x and y from 0 to 1 across the
/// game view (y downwards), z the depth in front of the camera (negative behind it).
/// Bad: an agent without a camera reports "CameraGetScreenPosFromWorldPos: <agent> has no camera"
/// and gives nil; a missing agent gives nil quietly; a position that is not a vector (or an {x, y,
/// z} table) reports "Vector3 expected, got <type>" and counts as (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraGetScreenPosFromWorldPos", luaCameraGetScreenPosFromWorldPos);
/// CameraPush(camera: agent) -> nothing
/// Puts the agent's camera on top of its scene's own camera layer, over the cameras already there;
/// `CameraPop` takes it off again and the camera below shows once more.
/// Bad: an agent without a camera reports "CameraPush: <agent> has no camera"; a missing agent
/// does nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraPush", luaCameraPush);
/// CameraPop(camera: agent) -> nothing
/// Takes the agent's camera off its scene's own camera layer, wherever it is in the stack.
/// Bad: an agent without a camera reports "CameraPop: <agent> has no camera"; a missing agent, or
/// a camera not on the layer, does nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraPop", luaCameraPop);
/// CameraSettle(camera: agent, [settle: bool = true]) -> nothing
/// Makes the agent's navigation camera jump to where it is heading at once instead of moving
/// there over time; `false` cancels a jump asked for. The flag counts only when exactly two
/// arguments are given.
/// Bad: a missing agent, or one without a navigation camera, does nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraSettle", luaCameraSettle);
/// CameraGetFOV(camera: agent) -> number
/// The horizontal field of view the camera shows, in degrees: its own field of view times its
/// scale.
/// Bad: an agent without a camera reports "CameraGetFOV: <agent> has no camera" and gives 0; a
/// missing agent gives 0 quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraGetFOV", luaCameraGetFOV);
/// CameraSetFOV(camera: agent, degrees: number) -> nothing
/// Sets the camera's own horizontal field of view in degrees; its scale stays, so `CameraGetFOV`
/// gives this times the scale.
/// Bad: an agent without a camera reports "CameraSetFOV: <agent> has no camera" and changes
/// nothing; a value that is not a number, or a missing agent, changes nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraSetFOV", luaCameraSetFOV);
/// CameraSetNavTarget(camera: agent, target: agent) -> nothing
/// Makes the agent's navigation camera follow or look at `target`, by setting its "NavCam - Target
/// Agent" key (made when the agent lacks it).
/// Bad: a missing agent or target does nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraSetNavTarget", luaCameraSetNavTarget);
/// CameraSetNavTargetOffset(camera: agent, x: number, y: number, z: number) -> nothing
/// Sets the offset from the target that the navigation camera aims at, in world units (its
/// "NavCam - Target Offset" key, made when the agent lacks it).
/// Bad: a missing agent does nothing, quietly; a coordinate that is not a number counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraSetNavTargetOffset", luaCameraSetNavTargetOffset);
/// CameraSetNavHome(camera: agent, x: number, y: number, z: number) -> nothing
/// Sets the navigation camera's home position in world units (its "NavCam - Home Position" key,
/// made when the agent lacks it).
/// Bad: a missing agent does nothing, quietly; a coordinate that is not a number counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraSetNavHome", luaCameraSetNavHome);
/// CameraSetNavMode(camera: agent, mode: string) -> nothing
/// Sets how the navigation camera moves (its "NavCam - Mode" key): "eNone", "eLookAt", "eOrbit",
/// "eAnimation_Track", "eAnimation_Time" or "eAnimation_Pos_ProceduralLookAt", spelt exactly so.
/// Bad: any other name, or a missing agent, changes nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraSetNavMode", luaCameraSetNavMode);
/// CameraSetNavResetOnActivate(camera: agent, reset: bool) -> nothing
/// Whether the navigation camera jumps straight to its place each time it becomes active (its
/// "NavCam - Reset on Activate" key).
/// Bad: a missing agent does nothing, quietly; a missing `reset` counts as false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraSetNavResetOnActivate", luaCameraSetNavResetOnActivate);
/// CameraSetNavChore(camera: agent, chore: chore) -> nothing
/// Sets the chore that drives the navigation camera in its animation modes (its "NavCam -
/// Animation" key); a name without extension gets ".chore".
/// Bad: a missing agent does nothing, quietly; a value that is not a chore name or handle clears
/// the key's chore.
KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraSetNavChore", luaCameraSetNavChore);
/// CameraGetSettled(camera: agent) -> bool
/// False only while the agent's navigation camera is still moving to its place; true for an agent
/// without one.
/// Bad: a missing agent gives true quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraGetSettled", luaCameraGetSettled);
/// CameraGetLogicalScreenPos(camera: agent, position: vector) -> vector
/// As `CameraGetScreenPosFromWorldPos`: where the world `position` appears through the agent's
/// camera (x and y from 0 to 1 across the game view, z the depth), but (0, 0, 0) without a camera.
/// Bad: a missing agent, or one without a camera, gives (0, 0, 0) quietly; a position that is not
/// a vector reports "Vector3 expected, got <type>" and counts as (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraGetLogicalScreenPos", luaCameraGetLogicalScreenPos);
/// CameraGetWorldPosFromLogicalScreenPos(camera: agent, position: vector|table, [depth: number]) -> vector
/// The world point under the screen position (x and y from 0 to 1 across the game view) at
/// `depth` world units in front of the agent's camera; the depth is never nearer than the
/// camera's near clip (the default).
/// Bad: a missing agent, or one without a camera, gives (0, 0, 0) quietly; a position that is not
/// a vector or an {x, y} table reports "Vector2 expected, got <type>" and counts as (0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Cameras, "CameraGetWorldPosFromLogicalScreenPos",
                   luaCameraGetWorldPosFromLogicalScreenPos);
