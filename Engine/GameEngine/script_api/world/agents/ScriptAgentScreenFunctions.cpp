#include "script_api/world/agents/ScriptAgentScreenFunctions.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>

#include "app/window/DisplaySettings.h"
#include "app/window/GameWindow.h"
#include "core/math/vectors/Vector2.h"
#include "scene/world/Agent.h"
#include "scene/world/Camera.h"
#include "scene/base/Node.h"
#include "scene/modules/Selectable.h"
#include "scene/world/Scene.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/world/arguments/ScriptAgentArguments.h"

namespace {

constexpr float kScreenMinimumDepth = 0.001f;

// The active camera of the agent's scene; null without one.
Camera* ScreenSceneCamera(Agent* agent) {
    return agent != nullptr && agent->GetScene() != nullptr ? agent->GetScene()->GetActiveCamera() : nullptr;
}

// The camera module of the agent of argument `index`; null (reported) without one.
Camera* ScreenCameraOfAgent(lua_State* L, int index, const char* function) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, index, function);
    Camera* camera = agent != nullptr && agent->GetNode() != nullptr ? agent->GetNode()->GetObjData<Camera>(Symbol())
                                                                     : nullptr;
    if (agent != nullptr && camera == nullptr)
        ScriptManager::Report("ScriptError", "%s: agent %s has no camera\n", function, agent->GetName().c_str());
    return camera;
}

// Places the agent at `world` unless the point is not finite (a game view of size 0 gives NaN),
// which would spoil the agent's transform for good; reported.
bool ScreenPlace(Agent* agent, const Vector3& world, const char* function) {
    if (!std::isfinite(world.x) || !std::isfinite(world.y) || !std::isfinite(world.z)) {
        ScriptManager::Report("ScriptError", "%s: no world position there (is there a game view?)\n", function);
        return false;
    }
    agent->GetNode()->SetWorldPosition(world, false);
    return true;
}

// The depth of the agent in front of the camera.
float ScreenDepthOf(Camera* camera, Agent* agent) {
    return camera->WorldPosToLogicalScreenPos(agent->GetWorldPos()).z;
}

Vector2 ScreenArgument(lua_State* L, int index) {
    Vector2 position;
    if (lua_gettop(L) < index || !ScriptManager::ToVector2(L, index, &position))
        position = Vector2();
    return position;
}

int PushScreenVector(lua_State* L, const Vector3& value) {
    lua_settop(L, 0);
    ScriptManager::PushVector3(L, value);
    return 1;
}

int ScreenNil(lua_State* L) {
    lua_settop(L, 0);
    lua_pushnil(L);
    return 1;
}

// The world position under cursor 0 at the agent's depth; false without a game window.
bool ScreenCursorWorldPos(Camera* camera, Agent* agent, Vector3* pOut) {
    GameWindow* window = GameWindow::Get();
    if (window == nullptr)
        return false;
    const NativePoint cursor = window->GetCursorPos(0);
    const Vector2 offset = DisplaySettings::GetGameViewOffset();
    const Vector2 size = DisplaySettings::GetGameViewSize();
    // A cursor outside the game view stands at its nearest edge.
    const float x = std::clamp(static_cast<float>(cursor.x) - offset.x, 0.0f, std::max(size.x, 0.0f));
    const float y = std::clamp(static_cast<float>(cursor.y) - offset.y, 0.0f, std::max(size.y, 0.0f));
    *pOut = camera->ScreenPosToWorldPos(static_cast<int32_t>(x), static_cast<int32_t>(y), ScreenDepthOf(camera, agent));
    return true;
}

}  // namespace

// AgentGetScreenPos(agent) -> the agent's logical screen position; (0, 0, 0) without a camera
// or a game window.
int ScriptAgentScreenFunctions::AgentGetScreenPos(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentGetScreenPos");
    if (agent == nullptr)
        return ScreenNil(L);
    Camera* camera = ScreenSceneCamera(agent);
    return PushScreenVector(L, camera != nullptr ? camera->GetScreenPos(agent->GetWorldPos()) : Vector3());
}

// AgentGetLogicalScreenPos(agent, [camera agent]).
int ScriptAgentScreenFunctions::AgentGetLogicalScreenPos(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentGetLogicalScreenPos");
    if (agent == nullptr)
        return ScreenNil(L);
    Camera* camera = lua_gettop(L) >= 2 ? ScreenCameraOfAgent(L, 2, "AgentGetLogicalScreenPos") : ScreenSceneCamera(agent);
    if (ScreenSceneCamera(agent) == nullptr)
        camera = nullptr;
    return PushScreenVector(L, camera != nullptr ? camera->WorldPosToLogicalScreenPos(agent->GetWorldPos()) : Vector3());
}

// AgentSetWorldPosFromLogicalScreenPos(agent, screen position, [depth], [camera agent]): a
// depth below 0.001 keeps the agent's depth; the depth is never nearer than the near clip.
int ScriptAgentScreenFunctions::AgentSetWorldPosFromLogicalScreenPos(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentSetWorldPosFromLogicalScreenPos");
    if (agent == nullptr) {
        lua_settop(L, 0);
        return 0;
    }
    const Vector2 screen = ScreenArgument(L, 2);
    float depth = lua_gettop(L) >= 3 ? static_cast<float>(lua_tonumber(L, 3)) : 0.0f;
    Camera* camera = lua_gettop(L) >= 4 ? ScreenCameraOfAgent(L, 4, "AgentSetWorldPosFromLogicalScreenPos")
                                        : ScreenSceneCamera(agent);
    lua_settop(L, 0);
    if (camera == nullptr)
        return 0;
    if (!(depth >= kScreenMinimumDepth))
        depth = ScreenDepthOf(camera, agent);
    depth = std::max(depth, camera->mNearClip);
    ScreenPlace(agent, camera->LogicalScreenPosToWorldPos(screen.x, screen.y, depth),
                "AgentSetWorldPosFromLogicalScreenPos");
    return 0;
}

// AgentGetSelectionScreenPos(agent) -> the logical screen position of the world centre of the
// agent's selection box (the agent's own position without one); (0, 0, 0) without a camera.
int ScriptAgentScreenFunctions::AgentGetSelectionScreenPos(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentGetSelectionScreenPos");
    if (agent == nullptr)
        return ScreenNil(L);
    Camera* camera = ScreenSceneCamera(agent);
    Vector3 place = agent->GetWorldPos();
    if (const Selectable* selectable = Selectable::FindForAgent(agent)) {
        const BoundingBox& box = selectable->GetBoundingBox();
        place = agent->GetWorldTransform().TransformPoint((box.mMin + box.mMax) * 0.5f);
    }
    return PushScreenVector(L, camera != nullptr ? camera->WorldPosToLogicalScreenPos(place) : Vector3());
}

// AgentSetWorldPosFromScreenPos(agent, screen position, [depth]).
int ScriptAgentScreenFunctions::AgentSetWorldPosFromScreenPos(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentSetWorldPosFromScreenPos");
    const Vector2 screen = ScreenArgument(L, 2);
    float depth = lua_gettop(L) >= 3 ? static_cast<float>(lua_tonumber(L, 3)) : 0.0f;
    lua_settop(L, 0);
    Camera* camera = ScreenSceneCamera(agent);
    if (camera == nullptr)
        return 0;
    if (!(depth >= kScreenMinimumDepth))
        depth = ScreenDepthOf(camera, agent);
    depth = std::max(depth, camera->mNearClip);
    ScreenPlace(agent, camera->LogicalScreenPosToWorldPos(screen.x, screen.y, depth), "AgentSetWorldPosFromScreenPos");
    return 0;
}

// AgentGetWorldPosFromScreenPos(agent, screen position, [depth = near clip]) -> the world
// position there; the agent is placed there too.
int ScriptAgentScreenFunctions::AgentGetWorldPosFromScreenPos(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentGetWorldPosFromScreenPos");
    const Vector2 screen = ScreenArgument(L, 2);
    Camera* camera = ScreenSceneCamera(agent);
    const float depth = lua_gettop(L) >= 3 ? static_cast<float>(lua_tonumber(L, 3))
                                           : (camera != nullptr ? camera->mNearClip : 0.0f);
    if (camera == nullptr)
        return ScreenNil(L);
    const Vector3 world = camera->LogicalScreenPosToWorldPos(screen.x, screen.y, depth);
    if (!ScreenPlace(agent, world, "AgentGetWorldPosFromScreenPos"))
        return ScreenNil(L);
    return PushScreenVector(L, world);
}

// AgentSetWorldPosFromCursorPos(agent): the agent moves under the cursor at its depth; without
// a game window nothing moves.
int ScriptAgentScreenFunctions::AgentSetWorldPosFromCursorPos(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentSetWorldPosFromCursorPos");
    lua_settop(L, 0);
    Camera* camera = ScreenSceneCamera(agent);
    Vector3 world;
    if (camera != nullptr && ScreenCursorWorldPos(camera, agent, &world))
        ScreenPlace(agent, world, "AgentSetWorldPosFromCursorPos");
    return 0;
}

// AgentGetWorldPosFromCursorPos(agent) -> the world position under the cursor at the agent's
// depth; nil without a camera, (0, 0, 0) without a game window (as the pixel conversion answers).
int ScriptAgentScreenFunctions::AgentGetWorldPosFromCursorPos(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentGetWorldPosFromCursorPos");
    Camera* camera = ScreenSceneCamera(agent);
    if (camera == nullptr)
        return ScreenNil(L);
    Vector3 world;
    if (!ScreenCursorWorldPos(camera, agent, &world))
        world = Vector3();
    return PushScreenVector(L, world);
}

// AgentGetPixelScale(agent) -> the size factor at the agent's depth; 1 without a camera.
int ScriptAgentScreenFunctions::AgentGetPixelScale(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentGetPixelScale");
    Camera* camera = ScreenSceneCamera(agent);
    const float scale = camera != nullptr ? camera->GetPixelScale(agent->GetWorldPos()) : 1.0f;
    lua_settop(L, 0);
    lua_pushnumber(L, scale);
    return 1;
}
