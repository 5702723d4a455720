#include "script_api/world/scene/ScriptWalkBoxFunctions.h"

#include <lua.hpp>

#include "app/window/GameWindow.h"
#include "core/math/shapes/BoundingBox.h"
#include "scene/world/Agent.h"
#include "scene/world/Camera.h"
#include "scene/world/Scene.h"
#include "scene/modules/Selectable.h"
#include "scene/walk/WalkBoxes.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"

/// Walk boxes are the triangles of a scene's floor that agents walk on (a ".wbox" resource; the
/// scene names its own through its "Walk Boxes" key, see `SceneSetWalkBoxes`). Scripts snap points
/// onto them (`WalkBoxesPosOnWalkBoxes`), find where the pointer clicks on them
/// (`WalkBoxesGetClickPos`), and switch triangles off and on to block paths (`WalkBoxesDisableTri`,
/// `WalkBoxesDisableAreaAroundAgent`). Triangles are counted from 0.
KV_SCRIPT_LIBRARY(gScriptLibrary_WalkBoxes, nullptr);

namespace {

constexpr const char* kWalkBoxScriptError = "ScriptError";

// The walk boxes of the argument (a name, "wbox" added when it has none, a Symbol or a handle
// record), loaded; null when there are none.
WalkBoxes* WalkBoxArgument(lua_State* L, int index) {
    Handle<WalkBoxes> handle = ScriptWorldArguments::ToResourceHandle<WalkBoxes>(L, index);
    return handle.GetObject();
}

// The walk boxes named by the scene agent's "Walk Boxes" key.
WalkBoxes* WalkBoxesOfScene(Scene* scene) {
    return scene != nullptr ? scene->mhWalkBoxes.GetObject() : nullptr;
}

Vector3 WalkBoxVector(lua_State* L, int index) {
    Vector3 value;
    ScriptManager::ReadVector3(L, index, &value);
    return value;
}

// A number truncated toward zero (2.9 names triangle 2); -1 for anything else.
int32_t WalkBoxIndex(lua_State* L, int index) {
    if (!lua_isnumber(L, index))
        return -1;
    const lua_Number value = lua_tonumber(L, index);
    return value > -1.0 && value < 2147483647.0 ? static_cast<int32_t>(value) : -1;
}

// WalkBoxesGetClickPos([walk boxes | anything, scene]): the point under cursor 0 seen from the
// scene's active camera; nil (reported) without walk boxes, scene, camera or cursor.
int luaWalkBoxesGetClickPos(lua_State* L) {
    const int count = lua_gettop(L);
    Scene* scene = count == 2 ? ScriptWorldArguments::ToScene(L, 2) : Scene::GetBottomScene().Get();
    WalkBoxes* walkBoxes = count == 1 ? WalkBoxArgument(L, 1) : WalkBoxesOfScene(scene);
    lua_settop(L, 0);
    Camera* camera = scene != nullptr ? scene->GetActiveCamera() : nullptr;
    GameWindow* window = GameWindow::Get();
    if (walkBoxes == nullptr || camera == nullptr || camera->GetAgent() == nullptr || window == nullptr ||
        window->GetCursorDeviceCount() < 1) {
        ScriptManager::Report(kWalkBoxScriptError, "WalkBoxesGetClickPos: no walk boxes, camera or cursor\n");
        lua_pushnil(L);
        return 1;
    }
    const NativePoint cursor = window->GetCursorPos(0);
    const Vector3 origin = camera->GetAgent()->GetWorldPos();
    const Vector3 direction = camera->WindowPosToWorldDir(cursor.x, cursor.y);
    Vector3 point;
    walkBoxes->GetPosAlongLine(origin, direction, 0.0f, &point, false, -1.0f);
    ScriptManager::PushVector3(L, point);
    return 1;
}

// WalkBoxesPosOnWalkBoxes(position, radius, [walk boxes], [height]): the nearest point on
// the enabled triangles; (0, 0, 0) without walk boxes or triangles.
int luaWalkBoxesPosOnWalkBoxes(lua_State* L) {
    const int count = lua_gettop(L);
    const Vector3 position = WalkBoxVector(L, 1);
    const float radius = lua_isnumber(L, 2) ? static_cast<float>(lua_tonumber(L, 2)) : 0.0f;
    WalkBoxes* walkBoxes = nullptr;
    if (count >= 3)
        walkBoxes = WalkBoxArgument(L, 3);
    else if (count == 2)
        walkBoxes = WalkBoxesOfScene(Scene::GetBottomScene().Get());
    const float height = lua_isnumber(L, 4) ? static_cast<float>(lua_tonumber(L, 4)) : -1.0f;
    lua_settop(L, 0);
    Vector3 result;
    if (walkBoxes != nullptr && walkBoxes->mTris.GetSize() > 0)
        walkBoxes->GetPosOnWalkBoxes(position, radius, &result, false, height);
    ScriptManager::PushVector3(L, result);
    return 1;
}

int luaWalkBoxesEnableAll(lua_State* L) {
    WalkBoxes* walkBoxes = WalkBoxArgument(L, 1);
    lua_settop(L, 0);
    if (walkBoxes != nullptr)
        walkBoxes->EnableAllTris();
    return 0;
}

// WalkBoxesDisableTri(walk boxes, index, disable = true).
int luaWalkBoxesDisableTri(lua_State* L) {
    WalkBoxes* walkBoxes = WalkBoxArgument(L, 1);
    const int32_t tri = WalkBoxIndex(L, 2);
    const bool disable = lua_isnone(L, 3) || lua_toboolean(L, 3) != 0;
    lua_settop(L, 0);
    if (walkBoxes == nullptr || tri < 0 || tri >= walkBoxes->mTris.GetSize())
        return 0;
    if (disable)
        walkBoxes->mTris[tri].mFlags.Set(WalkBoxes::kTriDisabled);
    else
        walkBoxes->mTris[tri].mFlags.Clear(WalkBoxes::kTriDisabled);
    return 0;
}

// Switches the triangles that overlap the agent's selection box, grown by `margin` on every
// side, in the space of the agent's world placement. Nothing without walk boxes, agent or
// selection module.
void SetAreaAroundAgentEnabled(WalkBoxes* walkBoxes, Agent* agent, const Vector3& margin, bool enable) {
    const Selectable* module = Selectable::FindForAgent(agent);
    if (walkBoxes == nullptr || module == nullptr)
        return;
    BoundingBox area = module->GetBoundingBox();
    area.mMin = area.mMin - margin;
    area.mMax = area.mMax + margin;
    walkBoxes->SetTrisInBoxEnabled(area, agent->GetWorldTransform(), enable);
}

// WalkBoxesDisableAreaAroundAgent(walk boxes, agent, margin): the margin is a number added on
// every axis, or a Vector3 (one amount per axis); none is 0.
int luaWalkBoxesDisableAreaAroundAgent(lua_State* L) {
    WalkBoxes* walkBoxes = WalkBoxArgument(L, 1);
    Agent* agent = ScriptManager::GetAgent(L, 2);
    Vector3 margin;
    if (lua_gettop(L) >= 3) {
        if (lua_type(L, 3) == LUA_TNUMBER) {
            const float scalar = static_cast<float>(lua_tonumber(L, 3));
            margin = Vector3(scalar, scalar, scalar);
        } else if (!ScriptManager::ReadVector3(L, 3, &margin)) {
            margin = Vector3();
        }
    }
    lua_settop(L, 0);
    if (agent == nullptr)
        ScriptManager::Report(kWalkBoxScriptError, "WalkBoxesDisableAreaAroundAgent: agent expected\n");
    SetAreaAroundAgentEnabled(walkBoxes, agent, margin, false);
    return 0;
}

// WalkBoxesEnableAreaAroundAgent(walk boxes, agent): no margin.
int luaWalkBoxesEnableAreaAroundAgent(lua_State* L) {
    WalkBoxes* walkBoxes = WalkBoxArgument(L, 1);
    Agent* agent = ScriptManager::GetAgent(L, 2);
    lua_settop(L, 0);
    if (agent == nullptr)
        ScriptManager::Report(kWalkBoxScriptError, "WalkBoxesEnableAreaAroundAgent: agent expected\n");
    SetAreaAroundAgentEnabled(walkBoxes, agent, Vector3(), true);
    return 0;
}

// True when a triangle holds the position and it is not disabled.
int luaWalkBoxesValidatePosition(lua_State* L) {
    WalkBoxes* walkBoxes = WalkBoxArgument(L, 1);
    const Vector3 position = WalkBoxVector(L, 2);
    lua_settop(L, 0);
    const int32_t tri = walkBoxes != nullptr ? walkBoxes->FindTri(position) : -1;
    lua_pushboolean(L, tri >= 0 && !walkBoxes->mTris[tri].mFlags.Test(WalkBoxes::kTriDisabled));
    return 1;
}

// Moves one vertex; nothing derived from it is rebuilt.
int luaWalkBoxesSetVertexPos(lua_State* L) {
    WalkBoxes* walkBoxes = WalkBoxArgument(L, 1);
    const int32_t vertex = WalkBoxIndex(L, 2);
    const Vector3 position = WalkBoxVector(L, 3);
    lua_settop(L, 0);
    if (walkBoxes != nullptr && vertex >= 0 && vertex < walkBoxes->mVerts.GetSize())
        walkBoxes->mVerts[vertex].mPos = position;
    return 0;
}

}  // namespace

/// WalkBoxesGetClickPos([walkBoxes: resource], [scene: string|resource]) -> vector|nil
/// The world point where the ray from the scene's active camera through the mouse pointer meets
/// the walk boxes. With no argument: the bottom scene and its walk boxes; with one: those walk
/// boxes, seen from the bottom scene; with two: the second argument's scene and its own walk boxes
/// (the first is not used).
/// Bad: no walk boxes, no scene with an active camera, or no game window with a pointer reports
/// "WalkBoxesGetClickPos: no walk boxes, camera or cursor" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_WalkBoxes, "WalkBoxesGetClickPos", luaWalkBoxesGetClickPos);
/// WalkBoxesPosOnWalkBoxes(position: vector, radius: number, [walkBoxes: resource],
/// [height: number]) -> vector
/// The point of the enabled walk-box triangles under `position` (dropped straight down, or with
/// `height` along the line down from `height` above it), kept `radius` inside the edges; the
/// nearest such point when none lies under it. With two arguments the bottom scene's walk boxes
/// are used.
/// Bad: a position alone (one argument), walk boxes that cannot be loaded, or walk boxes without
/// triangles give (0, 0, 0) quietly; a position that is not a vector reports "Vector3 expected,
/// got <type>" and counts as (0, 0, 0); a radius that is not a number counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_WalkBoxes, "WalkBoxesPosOnWalkBoxes", luaWalkBoxesPosOnWalkBoxes);
/// WalkBoxesEnableAll(walkBoxes: resource) -> nothing
/// Enables every triangle of the walk boxes again.
/// Bad: walk boxes that cannot be loaded change nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_WalkBoxes, "WalkBoxesEnableAll", luaWalkBoxesEnableAll);
/// WalkBoxesDisableTri(walkBoxes: resource, triangle: integer, [disable: bool = true]) -> nothing
/// Disables the triangle (counted from 0; a number is truncated toward zero), so that no path
/// crosses it, or enables it again with `false`. The change is made to the loaded walk boxes,
/// shared by every scene that uses them.
/// Bad: walk boxes that cannot be loaded, or a triangle number that is not a number or out of
/// range, change nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_WalkBoxes, "WalkBoxesDisableTri", luaWalkBoxesDisableTri);
/// WalkBoxesDisableAreaAroundAgent(walkBoxes: resource, agent: agent, [margin: number|vector = 0]) -> nothing
/// Disables every triangle that overlaps the agent's selection box, as placed in the world, grown
/// on every side by `margin` world units (a vector gives one amount per axis).
/// Bad: a missing agent reports "WalkBoxesDisableAreaAroundAgent: agent expected"; walk boxes that
/// cannot be loaded, or an agent without a selection box, change nothing; a margin that is neither
/// a number nor a vector counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_WalkBoxes, "WalkBoxesDisableAreaAroundAgent", luaWalkBoxesDisableAreaAroundAgent);
/// WalkBoxesEnableAreaAroundAgent(walkBoxes: resource, agent: agent) -> nothing
/// Enables every triangle that overlaps the agent's selection box as placed in the world (with no
/// margin: triangles a larger margin disabled stay off).
/// Bad: a missing agent reports "WalkBoxesEnableAreaAroundAgent: agent expected"; walk boxes that
/// cannot be loaded, or an agent without a selection box, change nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_WalkBoxes, "WalkBoxesEnableAreaAroundAgent", luaWalkBoxesEnableAreaAroundAgent);
/// WalkBoxesValidatePosition(walkBoxes: resource, position: vector) -> bool
/// Whether a triangle lies under (or over) the world `position` and that triangle is enabled.
/// Bad: walk boxes that cannot be loaded give false quietly; a position that is not a vector
/// reports "Vector3 expected, got <type>" and counts as (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_WalkBoxes, "WalkBoxesValidatePosition", luaWalkBoxesValidatePosition);
/// WalkBoxesSetVertexPos(walkBoxes: resource, vertex: integer, position: vector) -> nothing
/// Moves one vertex (counted from 0) of the walk boxes to `position`. Nothing derived from it (edge
/// data, the triangles' planes) is rebuilt, so paths may not follow the move exactly.
/// Bad: walk boxes that cannot be loaded, or a vertex number that is not a number or out of range,
/// change nothing, quietly; a position that is not a vector reports "Vector3 expected, got <type>"
/// and counts as (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_WalkBoxes, "WalkBoxesSetVertexPos", luaWalkBoxesSetVertexPos);
