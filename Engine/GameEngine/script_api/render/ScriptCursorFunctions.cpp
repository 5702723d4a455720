#include "script_api/render/ScriptCursorFunctions.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>

#include "app/window/DisplaySettings.h"
#include "app/window/GameWindow.h"
#include "core/console/ConsoleBase.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector2.h"
#include "core/math/vectors/Vector3.h"
#include "render/cursors/GameCursor.h"
#include "render/mesh/texture/K3Texture.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/modules/Selectable.h"
#include "scene/world/Agent.h"
#include "scene/world/Camera.h"
#include "scene/world/Scene.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/world/arguments/ScriptAgentArguments.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"

/// The game's own mouse cursors, drawn by the engine, and rays from the camera through them.
/// Cursor 0 always exists; more come with `CursorEnableMultiple`. Most functions take the cursor's
/// index as an optional last argument (0 when left out); an index no cursor has is reported as
/// "<Function>: no cursor <index>" and changes nothing. Positions are fractions of the game view
/// (0 to 1 from its top left) unless an entry says pixels; a cursor's look comes from a property
/// set (`CursorSet`) or the functions that set texture, size, colour and hot spot.
KV_SCRIPT_LIBRARY(gScriptLibrary_Cursor, nullptr);

namespace {

// The cursor index of argument `index` when at least `needed` arguments were given, else 0.
int32_t CursorIndexArgument(lua_State* L, int index, int needed) {
    if (lua_gettop(L) < needed)
        return 0;
    int isNumber = 0;
    const lua_Integer value = lua_tointegerx(L, index, &isNumber);
    if (!isNumber)
        return 0;
    // Out-of-range values stay out of range (GameCursor::Get answers null for them).
    return int32_t(std::clamp<lua_Integer>(value, -1, 0x7fffffff));
}

// The cursor at `index`, or null reported on "ScriptError" naming the function.
GameCursor* CursorOrReport(int32_t index, const char* function) {
    GameCursor* cursor = GameCursor::Get(index);
    if (cursor == nullptr)
        ScriptManager::Report("ScriptError", "%s: no cursor %d\n", function, int(index));
    return cursor;
}

// A 2D argument (a table with x and y, or a Vector3); (0, 0) reported when it is neither.
Vector2 PositionArgument(lua_State* L, int index, const char* function) {
    Vector2 at(0.0f, 0.0f);
    if (!ScriptManager::ToVector2(L, index, &at)) {
        ScriptManager::Report("ScriptError", "%s: argument %d is not a position\n", function, index);
        at = Vector2(0.0f, 0.0f);
    }
    return at;
}

float ClampUnit(float value) {
    return value >= 0.0f ? std::min(value, 1.0f) : 0.0f;  // NaN becomes 0
}

int PushNil(lua_State* L) {
    lua_settop(L, 0);
    lua_pushnil(L);
    return 1;
}

int PushVector(lua_State* L, const Vector3& v) {
    lua_settop(L, 0);
    ScriptManager::PushVector3(L, v);
    return 1;
}

// The scene of argument `index` when present, else the bottom scene.
Scene* SceneArgument(lua_State* L, int index, bool present) {
    if (present)
        return ScriptWorldArguments::ToScene(L, index);
    return Scene::GetBottomScene().Get();
}

Camera* ActiveCamera(Scene* scene) {
    Camera* camera = scene != nullptr ? scene->GetActiveCamera() : nullptr;
    return camera != nullptr && camera->GetAgent() != nullptr ? camera : nullptr;
}

Vector3 CameraOrigin(Camera* camera) {
    return camera->GetAgent()->GetWorldPos();
}

// The world direction from the camera through cursor 0.
Vector3 CursorRayDirection(Camera* camera) {
    const Vector2 at = GameCursor::GetGameViewPosition(0);
    return camera->ScreenPosToWorldDir(int32_t(at.x), int32_t(at.y));
}

int luaCursorEnableMultiple(lua_State* L) {
    const bool enable = lua_toboolean(L, 1) != 0;
    int isNumber = 0;
    const lua_Integer count = lua_tointegerx(L, 2, &isNumber);
    lua_settop(L, 0);
    // A count beyond a few hundred cursors is a script fault, not a request.
    GameCursor::EnableMultipleCursors(enable, isNumber ? int32_t(std::clamp<lua_Integer>(count, 0, 256)) : 1);
    return 0;
}

int luaCursorSet(lua_State* L) {
    const Handle<PropertySet> set = ScriptWorldArguments::ToResourceHandle<PropertySet>(L, 1);
    const int32_t index = CursorIndexArgument(L, 2, 2);
    lua_settop(L, 0);
    GameCursor* cursor = CursorOrReport(index, "CursorSet");
    if (cursor != nullptr && set.GetObject() != nullptr)
        cursor->SetPropertySet(set);
    return 0;
}

int luaCursorReset(lua_State* L) {
    const int32_t index = CursorIndexArgument(L, 1, 1);
    lua_settop(L, 0);
    if (GameCursor* cursor = CursorOrReport(index, "CursorReset"))
        cursor->ApplyAppearance();
    return 0;
}

// A normalized position in window pixels, truncated; (0, 0) without a game window.
void WindowPixel(const Vector2& at, int32_t* x, int32_t* y) {
    const NativePoint p = GameWindow::NormalizedToPixel(at.x, at.y);
    *x = p.x;
    *y = p.y;
}

int luaCursorConfine(lua_State* L) {
    GameWindow* window = GameWindow::Get();
    const int count = lua_gettop(L);
    if (window != nullptr) {
        if (count == 0) {
            window->ConfineCursor(true);
        } else if (count == 1) {
            if (lua_isboolean(L, 1))
                window->ConfineCursor(lua_toboolean(L, 1) != 0);
        } else if (count == 2) {
            if (lua_istable(L, 1) && lua_istable(L, 2)) {
                int32_t left = 0, top = 0, right = 0, bottom = 0;
                WindowPixel(PositionArgument(L, 1, "CursorConfine"), &left, &top);
                WindowPixel(PositionArgument(L, 2, "CursorConfine"), &right, &bottom);
                window->ConfineCursorToRect(left, top, right, bottom);
            }
        } else {
            ConsolePrintf("CursorConfine: %d arguments; give none, a boolean or two corners\n", count);
        }
    }
    lua_settop(L, 0);
    return 0;
}

int luaCursorGetPos(lua_State* L) {
    const int32_t index = CursorIndexArgument(L, 1, 1);
    if (CursorOrReport(index, "CursorGetPos") == nullptr)
        return PushNil(L);
    const Vector2 at = GameCursor::GetNormalizedPosition(index);
    return PushVector(L, Vector3(at.x, at.y, 0.0f));
}

int luaCursorGetDevicePos(lua_State* L) {
    const int32_t index = CursorIndexArgument(L, 1, 1);
    if (CursorOrReport(index, "CursorGetDevicePos") == nullptr)
        return PushNil(L);
    const Vector2 at = GameCursor::GetGameViewPosition(index);
    return PushVector(L, Vector3(at.x, at.y, 0.0f));
}

int luaCursorSetAtScreenCenter(lua_State* L) {
    const int32_t index = CursorIndexArgument(L, 1, 1);
    lua_settop(L, 0);
    GameWindow* window = GameWindow::Get();
    if (CursorOrReport(index, "CursorSetAtScreenCenter") == nullptr)
        return 0;
    if (window == nullptr) {
        ScriptManager::Report("ScriptError", "CursorSetAtScreenCenter: no game window\n");
        return 0;
    }
    const NativeRect rect = window->GetClientRect();
    GameCursor::SetGameViewPosition(index, int32_t(float(rect.mRight - rect.mLeft) * 0.5f),
                                    int32_t(float(rect.mBottom - rect.mTop) * 0.5f));
    return 0;
}

int luaCursorSetPos(lua_State* L) {
    const Vector2 at = PositionArgument(L, 1, "CursorSetPos");
    const int32_t index = CursorIndexArgument(L, 2, 2);
    lua_settop(L, 0);
    if (CursorOrReport(index, "CursorSetPos") == nullptr)
        return 0;
    // Fractions of the game view, as CursorGetPos answers and as logical screen positions are.
    const NativePoint p = GameCursor::NormalizedToGameView(ClampUnit(at.x), ClampUnit(at.y));
    GameCursor::SetGameViewPosition(index, p.x, p.y);
    return 0;
}

int luaCursorHide(lua_State* L) {
    const bool hide = lua_toboolean(L, 1) != 0;
    const int32_t index = CursorIndexArgument(L, 2, 2);
    lua_settop(L, 0);
    if (GameCursor* cursor = CursorOrReport(index, "CursorHide"))
        cursor->SetHidden(hide);
    return 0;
}

int luaCursorHidden(lua_State* L) {
    GameCursor* cursor = GameCursor::Get(CursorIndexArgument(L, 1, 1));
    if (cursor == nullptr)
        return PushNil(L);
    return ScriptAgentArguments::AnswerBoolean(L, cursor->IsHidden());
}

int luaCursorEnable(lua_State* L) {
    const bool enable = lua_toboolean(L, 1) != 0;
    const int32_t index = CursorIndexArgument(L, 2, 2);
    lua_settop(L, 0);
    if (GameCursor* cursor = CursorOrReport(index, "CursorEnable"))
        cursor->SetEnabled(enable);
    return 0;
}

int luaCursorIsEnabled(lua_State* L) {
    GameCursor* cursor = CursorOrReport(CursorIndexArgument(L, 1, 1), "CursorIsEnabled");
    if (cursor == nullptr)
        return PushNil(L);
    return ScriptAgentArguments::AnswerBoolean(L, cursor->IsEnabled());
}

int luaCursorSetTexture(lua_State* L) {
    const Handle<K3Texture> texture = ScriptWorldArguments::ToResourceHandle<K3Texture>(L, 1);
    const int32_t index = CursorIndexArgument(L, 2, 2);
    lua_settop(L, 0);
    if (GameCursor* cursor = CursorOrReport(index, "CursorSetTexture"))
        cursor->SetTexture(texture);
    return 0;
}

int luaCursorSetOffset(lua_State* L) {
    const auto x = float(lua_tonumber(L, 1));
    const auto y = float(lua_tonumber(L, 2));
    const int32_t index = CursorIndexArgument(L, 3, 3);
    lua_settop(L, 0);
    if (GameCursor* cursor = CursorOrReport(index, "CursorSetOffset"))
        cursor->SetOffset(x, y);
    return 0;
}

int luaCursorGetTexture(lua_State* L) {
    GameCursor* cursor = CursorOrReport(CursorIndexArgument(L, 1, 1), "CursorGetTexture");
    if (cursor == nullptr)
        return PushNil(L);
    lua_settop(L, 0);
    const Handle<K3Texture> texture = cursor->GetTexture();
    ScriptManager::PushValue(L, &texture, GetTypeDescription<Handle<K3Texture>>());
    return 1;
}

int luaCursorSetSize(lua_State* L) {
    const auto size = float(lua_tonumber(L, 1));
    const int32_t index = CursorIndexArgument(L, 2, 2);
    lua_settop(L, 0);
    if (GameCursor* cursor = CursorOrReport(index, "CursorSetSize"))
        cursor->SetSize(size);
    return 0;
}

int luaCursorSetColor(lua_State* L) {
    const Color color(float(lua_tonumber(L, 1)), float(lua_tonumber(L, 2)), float(lua_tonumber(L, 3)),
                      float(lua_tonumber(L, 4)));
    const int32_t index = CursorIndexArgument(L, 5, 5);
    lua_settop(L, 0);
    if (GameCursor* cursor = CursorOrReport(index, "CursorSetColor"))
        cursor->SetColor(color);
    return 0;
}

int luaScreenPosToWorldDir(lua_State* L) {
    const Vector2 at = PositionArgument(L, 1, "ScreenPosToWorldDir");
    Camera* camera = ActiveCamera(SceneArgument(L, 2, lua_gettop(L) >= 2));
    if (camera == nullptr) {
        ScriptManager::Report("ScriptError", "ScreenPosToWorldDir: no scene with an active camera\n");
        return PushVector(L, Vector3(0.0f, 0.0f, 0.0f));
    }
    const Vector2 view = DisplaySettings::GetGameViewSize();
    return PushVector(L, camera->ScreenPosToWorldDir(int32_t(ClampUnit(at.x) * view.x),
                                                     int32_t(ClampUnit(at.y) * view.y)));
}

int luaCursorGet3DOrigin(lua_State* L) {
    Camera* camera = ActiveCamera(SceneArgument(L, 1, lua_gettop(L) == 1));
    return PushVector(L, camera != nullptr ? CameraOrigin(camera) : Vector3(0.0f, 0.0f, 0.0f));
}

int luaCursorGet3DDirection(lua_State* L) {
    Camera* camera = ActiveCamera(SceneArgument(L, 1, lua_gettop(L) == 1));
    return PushVector(L, camera != nullptr ? CursorRayDirection(camera) : Vector3(0.0f, 0.0f, 0.0f));
}

// The agent under a game cursor, picked where the cursor is drawn (as its rollover picks), so
// that a cursor moved by a script finds what it is over even where the system pointer cannot
// follow; without a game cursor the window's pointer is read.
WeakPointerID* CursorAgentUnder(int32_t index) {
    if (GameCursor::Get(index) == nullptr)
        return GetAgentAtCursor(index, true);
    const Vector2 at = GameCursor::GetGameViewPosition(index);
    return GetAgentAtScreenPos(int32_t(at.x), int32_t(at.y), true);
}

int luaCursorGetAgent(lua_State* L) {
    const int32_t index = CursorIndexArgument(L, 1, 1);
    WeakPointerID* found = CursorAgentUnder(index);
    return ScriptAgentArguments::AnswerAgent(L, static_cast<Agent*>(found));
}

// Where the segment from `from` to `to` first enters the box (slab clipping); false when it
// misses. `from` lies outside the box.
bool SegmentEntersBox(const Vector3& from, const Vector3& to, const BoundingBox& box, Vector3* pOut) {
    const float a[3] = {from.x, from.y, from.z};
    const float b[3] = {to.x, to.y, to.z};
    const float lo[3] = {box.mMin.x, box.mMin.y, box.mMin.z};
    const float hi[3] = {box.mMax.x, box.mMax.y, box.mMax.z};
    float enter = 0.0f, leave = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float d = b[axis] - a[axis];
        if (d == 0.0f) {
            if (a[axis] < lo[axis] || a[axis] > hi[axis])
                return false;
            continue;
        }
        float t0 = (lo[axis] - a[axis]) / d;
        float t1 = (hi[axis] - a[axis]) / d;
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave)
            return false;
    }
    *pOut = from + (to - from) * enter;
    return true;
}

bool InsideBox(const Vector3& p, const BoundingBox& box) {
    return p.x >= box.mMin.x && p.x <= box.mMax.x && p.y >= box.mMin.y && p.y <= box.mMax.y &&
           p.z >= box.mMin.z && p.z <= box.mMax.z;
}

int luaCursorGetPointOnAgent(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "CursorGetPointOnAgent");
    const Vector3 none(0.0f, 0.0f, 0.0f);
    Selectable* module = agent != nullptr ? Selectable::FindForAgent(agent) : nullptr;
    if (module == nullptr || !module->IsGameSelectable())
        return PushVector(L, none);
    Camera* camera = ActiveCamera(agent->GetScene());
    if (camera == nullptr)
        return PushVector(L, none);
    const Vector3 origin = CameraOrigin(camera);
    const Vector3 far = origin + CursorRayDirection(camera) * 10000.0f;
    const Vector3 position = agent->GetWorldPos();
    const Quaternion rotation = agent->GetWorldRot();
    const Vector3 localOrigin = rotation.Conjugate() * (origin - position);
    const Vector3 localFar = rotation.Conjugate() * (far - position);
    const BoundingBox& box = module->GetBoundingBox();
    Vector3 hit = localOrigin;
    if (!InsideBox(localOrigin, box) && !SegmentEntersBox(localOrigin, localFar, box, &hit))
        return PushVector(L, none);
    return PushVector(L, rotation * hit + position);
}

// Relative mouse mode is not offered on this window.
int luaCursorEnableRelativeMode(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

}  // namespace

/// CursorEnableMultiple(enable: bool, [count: integer = 1]) -> nothing
/// Records whether several cursors are in use and adds cursors until there are at least `count`
/// (none is ever removed).
/// Bad: a `count` that is not a number counts as 1; it is held to 0 to 256.
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorEnableMultiple", luaCursorEnableMultiple);
/// CursorSet(props: propertyset, [cursor: integer = 0]) -> nothing
/// Gives the cursor its look from a property set (keys "Cursor Texture", "Cursor Size", "Cursor
/// Color", "Cursor Offset X" and "Cursor Offset Y"; "module_cursor.prop" holds the defaults): it
/// becomes the cursor's base set, which it returns to after a rollover.
/// Bad: a set that cannot be loaded changes nothing, quietly; a cursor that does not exist reports
/// "CursorSet: no cursor <index>".
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorSet", luaCursorSet);
/// CursorReset([cursor: integer = 0]) -> nothing
/// Reads the cursor's look again from its current property set (a missing texture key clears the
/// texture).
/// Bad: a cursor that does not exist reports "CursorReset: no cursor <index>".
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorReset", luaCursorReset);
/// CursorConfine([confine: bool | corner1: vector, corner2: vector]) -> nothing
/// Keeps the system pointer inside the game window: with no argument or true, the whole window;
/// false frees it; two corners (tables with x and y, fractions of the window) confine it to that
/// rectangle.
/// Bad: one argument that is not a boolean, or two that are not both tables, does nothing; three
/// or more print "CursorConfine: <n> arguments; give none, a boolean or two corners"; a corner
/// without x and y reports "CursorConfine: argument <n> is not a position" and counts as (0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorConfine", luaCursorConfine);
/// CursorGetPos([cursor: integer = 0]) -> vector|nil
/// The cursor's position in fractions of the game view as a vector (x, y from the top left, z
/// 0); (0, 0) without a game window.
/// Bad: a cursor that does not exist reports "CursorGetPos: no cursor <index>" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorGetPos", luaCursorGetPos);
/// CursorGetDevicePos([cursor: integer = 0]) -> vector|nil
/// The cursor's position in pixels of the game view as a vector (x, y from its top left, z 0).
/// Bad: a cursor that does not exist reports "CursorGetDevicePos: no cursor <index>" and gives
/// nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorGetDevicePos", luaCursorGetDevicePos);
/// CursorSetAtScreenCenter([cursor: integer = 0]) -> nothing
/// Moves the cursor (and the system pointer with it) to the middle of the window, measured from
/// the game view's corner (so letterbox bars shift it by their size).
/// Bad: a cursor that does not exist reports "CursorSetAtScreenCenter: no cursor <index>"; with no
/// game window it reports "CursorSetAtScreenCenter: no game window"; neither moves anything.
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorSetAtScreenCenter", luaCursorSetAtScreenCenter);
/// CursorSetPos(position: vector, [cursor: integer = 0]) -> nothing
/// Moves the cursor (and the system pointer with it) to `position`, fractions of the game view
/// (x, y); it stays there until the mouse itself moves.
/// Bad: values outside 0 to 1 are held to it (NaN counts as 0); a position without x and y reports
/// "CursorSetPos: argument 1 is not a position" and counts as (0, 0); a cursor that does not exist
/// reports "CursorSetPos: no cursor <index>".
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorSetPos", luaCursorSetPos);
/// CursorHide(hide: bool, [cursor: integer = 0]) -> nothing
/// Hides the cursor (`hide` true) or shows it again; a hidden cursor still moves with the mouse.
/// Bad: a missing `hide` counts as false and shows; a cursor that does not exist reports
/// "CursorHide: no cursor <index>".
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorHide", luaCursorHide);
/// CursorHidden([cursor: integer = 0]) -> bool|nil
/// Whether the cursor is hidden.
/// Bad: a cursor that does not exist gives nil, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorHidden", luaCursorHidden);
/// CursorEnable(enable: bool, [cursor: integer = 0]) -> nothing
/// Whether the cursor follows its pointing device; a disabled cursor stays where it is.
/// Bad: a missing `enable` counts as false; a cursor that does not exist reports "CursorEnable: no
/// cursor <index>".
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorEnable", luaCursorEnable);
/// CursorIsEnabled([cursor: integer = 0]) -> bool|nil
/// Whether the cursor follows its pointing device.
/// Bad: a cursor that does not exist reports "CursorIsEnabled: no cursor <index>" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorIsEnabled", luaCursorIsEnabled);
/// CursorSetTexture(texture: resource, [cursor: integer = 0]) -> nothing
/// Draws the cursor with `texture` (".d3dtx" added when the name has no extension).
/// Bad: a texture that cannot be found leaves the cursor drawn with cursor 0's texture; a cursor
/// that does not exist reports "CursorSetTexture: no cursor <index>".
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorSetTexture", luaCursorSetTexture);
/// CursorSetOffset(x: number, y: number, [cursor: integer = 0]) -> nothing
/// Sets the cursor's hot spot: where its picture is drawn against the pointer, in pixels (x to the
/// right, y up).
/// Bad: non-numbers count as 0; a cursor that does not exist reports "CursorSetOffset: no cursor
/// <index>".
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorSetOffset", luaCursorSetOffset);
/// CursorGetTexture([cursor: integer = 0]) -> resource|nil
/// The handle of the cursor's texture, nil when it has none.
/// Bad: a cursor that does not exist reports "CursorGetTexture: no cursor <index>" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorGetTexture", luaCursorGetTexture);
/// CursorSetSize(size: number, [cursor: integer = 0]) -> nothing
/// Sets the size the cursor is drawn at, in pixels (it is square; a new cursor is 24).
/// Bad: a non-number counts as 0; a cursor that does not exist reports "CursorSetSize: no cursor
/// <index>".
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorSetSize", luaCursorSetSize);
/// CursorSetColor(r: number, g: number, b: number, a: number, [cursor: integer = 0]) -> nothing
/// Tints the cursor with the colour (r, g, b, a), each 0 to 1; white is untinted.
/// Bad: a non-number component counts as 0; a cursor that does not exist reports "CursorSetColor:
/// no cursor <index>".
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorSetColor", luaCursorSetColor);
/// ScreenPosToWorldDir(position: vector, [scene: string]) -> vector
/// The world-space direction from the scene's active camera through `position` (fractions of the
/// game view, x and y); the bottom scene unless `scene` is given.
/// Bad: a scene without an active camera reports "ScreenPosToWorldDir: no scene with an active
/// camera" and gives (0, 0, 0); a position without x and y reports "ScreenPosToWorldDir: argument
/// 1 is not a position" and counts as (0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "ScreenPosToWorldDir", luaScreenPosToWorldDir);
/// CursorGet3DOrigin([scene: string]) -> vector
/// The world position of the scene's active camera, where a ray through the cursor starts; the
/// bottom scene unless `scene` is given.
/// Bad: a scene that is not found or has no active camera gives (0, 0, 0), quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorGet3DOrigin", luaCursorGet3DOrigin);
/// CursorGet3DDirection([scene: string]) -> vector
/// The world-space direction from the scene's active camera through cursor 0; the bottom scene
/// unless `scene` is given.
/// Bad: a scene that is not found or has no active camera gives (0, 0, 0), quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorGet3DDirection", luaCursorGet3DDirection);
/// CursorGetAgent([cursor: integer = 0]) -> agent|nil
/// The selectable agent under the cursor, picked where the cursor is drawn; nil when there is
/// none.
/// Bad: a cursor that does not exist asks the window's pointer of that index instead, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorGetAgent", luaCursorGetAgent);
/// CursorGetPointOnAgent(agent: agent) -> vector
/// Where the ray from the camera through cursor 0 first meets the agent's selection box, in world
/// space; the camera's position when the camera is inside the box.
/// Bad: a missing agent argument reports "CursorGetPointOnAgent: no agent for argument 1"; it, a
/// name no agent holds, an agent that is not selectable, one whose scene has no active camera, or a ray that misses
/// gives (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorGetPointOnAgent", luaCursorGetPointOnAgent);
/// CursorEnableRelativeMode(enable: bool) -> nothing
/// Does nothing here (relative mouse mode is not offered); kept so that games that call it run.
/// Bad: any arguments are ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorEnableRelativeMode", luaCursorEnableRelativeMode);
