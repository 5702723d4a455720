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

KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorEnableMultiple", luaCursorEnableMultiple);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorSet", luaCursorSet);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorReset", luaCursorReset);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorConfine", luaCursorConfine);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorGetPos", luaCursorGetPos);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorGetDevicePos", luaCursorGetDevicePos);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorSetAtScreenCenter", luaCursorSetAtScreenCenter);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorSetPos", luaCursorSetPos);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorHide", luaCursorHide);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorHidden", luaCursorHidden);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorEnable", luaCursorEnable);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorIsEnabled", luaCursorIsEnabled);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorSetTexture", luaCursorSetTexture);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorSetOffset", luaCursorSetOffset);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorGetTexture", luaCursorGetTexture);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorSetSize", luaCursorSetSize);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorSetColor", luaCursorSetColor);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "ScreenPosToWorldDir", luaScreenPosToWorldDir);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorGet3DOrigin", luaCursorGet3DOrigin);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorGet3DDirection", luaCursorGet3DDirection);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorGetAgent", luaCursorGetAgent);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorGetPointOnAgent", luaCursorGetPointOnAgent);
KV_SCRIPT_FUNCTION(gScriptLibrary_Cursor, "CursorEnableRelativeMode", luaCursorEnableRelativeMode);
