#include "script_api/math/ScriptMathFunctions.h"

#include <cmath>

#include <lua.hpp>

#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector3.h"
#include "scene/world/Agent.h"
#include "scene/modules/Selectable.h"
#include "script/runtime/ScriptManager.h"

KV_SCRIPT_LIBRARY(gScriptLibrary_Math, nullptr);

namespace {

constexpr float kMathMinLengthSquared = 1e-20f;
constexpr float kMathDegreesToRadians = 0.017453292f;
constexpr float kMathRadiansToDegrees = 57.295776f;

// The Vector3 argument at `index`; unreadable ones (reported by the reader) give (0, 0, 0).
Vector3 MathVector(lua_State* L, int index) {
    Vector3 value;
    ScriptManager::ReadVector3(L, index, &value);
    return value;
}

// The quaternion argument at `index`; unreadable ones give the identity, reported.
Quaternion MathQuaternion(lua_State* L, int index) {
    Quaternion value;
    if (!ScriptManager::ToQuaternion(L, index, &value)) {
        ScriptManager::Report("ScriptError", "Quaternion expected, got %s\n", luaL_typename(L, index));
        value = Quaternion();
    }
    return value;
}

// A number argument; missing or other values read as 0.
float MathNumber(lua_State* L, int index) {
    return lua_isnumber(L, index) ? static_cast<float>(lua_tonumber(L, index)) : 0.0f;
}

int MathPushVector(lua_State* L, const Vector3& value) {
    lua_settop(L, 0);
    ScriptManager::PushVector3(L, value);
    return 1;
}

int MathPushQuaternion(lua_State* L, const Quaternion& value) {
    lua_settop(L, 0);
    ScriptManager::PushQuaternion(L, value);
    return 1;
}

int MathPushNumber(lua_State* L, float value) {
    lua_settop(L, 0);
    lua_pushnumber(L, static_cast<lua_Number>(value));
    return 1;
}

// Writes `value` into the first argument field by field (its metatable applies), then clears
// the stack. A table or text first argument was already replaced by a temporary Vector3.
int MathWriteInPlace(lua_State* L, const Vector3& value) {
    if (lua_type(L, 1) == LUA_TUSERDATA || lua_type(L, 1) == LUA_TTABLE) {
        lua_pushnumber(L, value.x);
        lua_setfield(L, 1, "x");
        lua_pushnumber(L, value.y);
        lua_setfield(L, 1, "y");
        lua_pushnumber(L, value.z);
        lua_setfield(L, 1, "z");
    }
    lua_settop(L, 0);
    return 0;
}

// `v` scaled to `length`; vectors too short to normalise stay as they are.
Vector3 MathWithLength(Vector3 v, float length) {
    v.SetLength(length);
    return v;
}

// Length clamp: below `minimum` grows to it, above `maximum` shrinks to it (minimum first).
Vector3 MathClamp(const Vector3& v, float maximum, float minimum) {
    const float length = v.Length();
    const float divisor = v.LengthSquared() - kMathMinLengthSquared >= 0.0f ? length : 1.0f;
    if (length < minimum)
        return v * (minimum / divisor);
    if (length > maximum)
        return v * (maximum / divisor);
    return v;
}

// Signed angle from `from` to `to` about `axis`, in radians.
float MathAngleDelta(lua_State* L, const Vector3& axis) {
    const Vector3 from = MathVector(L, 1).Normalized();
    const Vector3 to = MathVector(L, 2).Normalized();
    return std::atan2(Vector3::Dot(axis, Vector3::Cross(from, to)), Vector3::Dot(from, to));
}

// The rotation that turns +Z onto the direction; a zero direction gives the identity.
Quaternion MathDirectionQuaternion(const Vector3& direction) {
    Quaternion q;
    q.SetDirection(direction.Normalized());
    return q;
}

// MathRayAgentIntersect(origin, direction, agent): where the segment from origin to origin +
// direction enters the agent's selection box (0 when it starts inside, 1 when only its end is
// inside), or nil. The segment is taken into the agent's space, where the box lives.
int luaMathRayAgentIntersect(lua_State* L) {
    const Vector3 origin = MathVector(L, 1);
    const Vector3 direction = MathVector(L, 2);
    Agent* agent = ScriptManager::GetAgent(L, 3);
    lua_settop(L, 0);
    const Selectable* module = Selectable::FindForAgent(agent);
    const float t = module != nullptr ? module->IntersectWorldSegment(origin, origin + direction) : Selectable::kNoHit;
    if (t < Selectable::kNoHit)
        lua_pushnumber(L, t);
    else
        lua_pushnil(L);
    return 1;
}

int luaMathPointLineDistance(lua_State* L) {
    const Vector3 point = MathVector(L, 1);
    const Vector3 a = MathVector(L, 2);
    const Vector3 b = MathVector(L, 3);
    const Vector3 line = b - a;
    return MathPushNumber(L, Vector3::Cross(a - point, line).Length() / line.Length());
}

int luaMathRayPlaneIntersect(lua_State* L) {
    const Vector3 origin = MathVector(L, 1);
    const Vector3 direction = MathVector(L, 2);
    const Vector3 point = MathVector(L, 3);
    const Vector3 normal = MathVector(L, 4);
    const float g = Vector3::Dot(normal, direction);
    if (g == 0.0f)
        return MathPushVector(L, Vector3());
    const float t = (Vector3::Dot(normal, origin) - Vector3::Dot(normal, point)) / g;
    return MathPushVector(L, origin - direction * t);
}

int luaMathDoRayAndPlaneIntersect(lua_State* L) {
    const Vector3 direction = MathVector(L, 2);
    const Vector3 normal = MathVector(L, 4);
    lua_settop(L, 0);
    lua_pushboolean(L, Vector3::Dot(normal, direction) != 0.0f);
    return 1;
}

int luaMathRotateAroundAxis(lua_State* L) {
    Vector3 v = MathVector(L, 1);
    const Vector3 axis = MathVector(L, 2);
    const float half = MathNumber(L, 3) * kMathDegreesToRadians * 0.5f;
    const float s = std::sin(half);
    Quaternion q(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
    q.Normalize();
    return MathPushVector(L, v.RotateByQuaternion(q));
}

int luaMathGetEulars(lua_State* L) {
    const Vector3 d = MathVector(L, 1).Normalized();
    if (d.LengthSquared() == 0.0f)
        return MathPushVector(L, Vector3());
    const float yaw = std::atan2(d.x, d.z);
    const float pitch = -std::asin(d.y);
    return MathPushVector(L, Vector3(pitch * kMathRadiansToDegrees, yaw * kMathRadiansToDegrees, 0.0f));
}

int luaQuaternion(lua_State* L) {
    const int count = lua_gettop(L);
    switch (count) {
    case 0:
        return MathPushQuaternion(L, Quaternion());
    case 1:
        return MathPushQuaternion(L, MathDirectionQuaternion(MathVector(L, 1)));
    case 2: {
        const Vector3 axis = MathVector(L, 1).Normalized();
        const float half = MathNumber(L, 2) * 0.5f;
        const float s = std::sin(half);
        Quaternion q(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
        q.Normalize();
        return MathPushQuaternion(L, q);
    }
    case 4: {
        Quaternion q(MathNumber(L, 1), MathNumber(L, 2), MathNumber(L, 3), MathNumber(L, 4));
        q.Normalize();
        return MathPushQuaternion(L, q);
    }
    default:
        return count;  // nothing to compute: the arguments go back unchanged
    }
}

int luaQuaternionGetEuler(lua_State* L) {
    return MathPushVector(L, MathQuaternion(L, 1).GetEuler());
}

int luaQuaternionGetForward(lua_State* L) {
    Vector3 forward(0.0f, 0.0f, 1.0f);
    return MathPushVector(L, forward.RotateByQuaternion(MathQuaternion(L, 1)));
}

int luaQuaternionSlerp(lua_State* L) {
    const Quaternion a = MathQuaternion(L, 1);
    const Quaternion b = MathQuaternion(L, 2);
    Quaternion out;
    Quaternion::Slerp(out, a, b, MathNumber(L, 3));
    return MathPushQuaternion(L, out);
}

int luaQuaternionComposite(lua_State* L) {
    return MathPushQuaternion(L, MathQuaternion(L, 1) * MathQuaternion(L, 2));
}

int luaVector(lua_State* L) {
    const int count = lua_gettop(L);
    switch (count) {
    case 0: return MathPushVector(L, Vector3());
    case 1: return MathPushVector(L, MathVector(L, 1));
    case 2: return MathPushVector(L, Vector3(MathNumber(L, 1), MathNumber(L, 2), 0.0f));
    case 3: return MathPushVector(L, Vector3(MathNumber(L, 1), MathNumber(L, 2), MathNumber(L, 3)));
    default: return count;  // nothing to compute: the arguments go back unchanged
    }
}

// Sets the fields of its first argument as it is: a table's fields change too.
int luaVectorSet(lua_State* L) {
    const Vector3 value(MathNumber(L, 2), MathNumber(L, 3), MathNumber(L, 4));
    if (lua_type(L, 1) != LUA_TUSERDATA && lua_type(L, 1) != LUA_TTABLE) {
        ScriptManager::Report("ScriptError", "VectorSet: Vector3 expected, got %s\n", luaL_typename(L, 1));
        lua_settop(L, 0);
        return 0;
    }
    return MathWriteInPlace(L, value);
}

// Tests the components: a vector holding an infinity or not-a-number is not finite.
int luaVectorIsFinite(lua_State* L) {
    const Vector3 v = MathVector(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    return 1;
}

int luaVectorGetPitchDelta(lua_State* L) {
    return MathPushNumber(L, MathAngleDelta(L, Vector3(1.0f, 0.0f, 0.0f)));
}

int luaVectorGetYawDelta(lua_State* L) {
    return MathPushNumber(L, MathAngleDelta(L, Vector3(0.0f, 1.0f, 0.0f)));
}

int luaVectorGetRollDelta(lua_State* L) {
    return MathPushNumber(L, MathAngleDelta(L, Vector3(0.0f, 0.0f, 1.0f)));
}

int luaVectorCompare(lua_State* L) {
    const Vector3 a = MathVector(L, 1);
    const Vector3 b = MathVector(L, 2);
    lua_settop(L, 0);
    lua_pushboolean(L, (a - b).LengthSquared() < 1e-8f);
    return 1;
}

int luaVectorProject(lua_State* L) {
    const Vector3 a = MathVector(L, 1);
    const Vector3 b = MathVector(L, 2);
    return MathPushVector(L, b * (Vector3::Dot(a, b) / Vector3::Dot(b, b)));
}

int luaVectorSubtract(lua_State* L) {
    return MathPushVector(L, MathVector(L, 1) - MathVector(L, 2));
}

int luaVectorSubtractInPlace(lua_State* L) {
    return MathWriteInPlace(L, MathVector(L, 1) - MathVector(L, 2));
}

int luaVectorCross(lua_State* L) {
    return MathPushVector(L, Vector3::Cross(MathVector(L, 1), MathVector(L, 2)));
}

int luaVectorCrossInPlace(lua_State* L) {
    return MathWriteInPlace(L, Vector3::Cross(MathVector(L, 1), MathVector(L, 2)));
}

int luaVectorDot(lua_State* L) {
    return MathPushNumber(L, Vector3::Dot(MathVector(L, 1), MathVector(L, 2)));
}

int luaVectorDistance(lua_State* L) {
    return MathPushNumber(L, (MathVector(L, 1) - MathVector(L, 2)).Length());
}

int luaVectorDistanceSq(lua_State* L) {
    return MathPushNumber(L, (MathVector(L, 1) - MathVector(L, 2)).LengthSquared());
}

int luaVectorLength(lua_State* L) {
    return MathPushNumber(L, MathVector(L, 1).Length());
}

int luaVectorLengthSq(lua_State* L) {
    return MathPushNumber(L, MathVector(L, 1).LengthSquared());
}

int luaVectorAdd(lua_State* L) {
    return MathPushVector(L, MathVector(L, 1) + MathVector(L, 2));
}

int luaVectorAddInPlace(lua_State* L) {
    return MathWriteInPlace(L, MathVector(L, 1) + MathVector(L, 2));
}

// The minimum (argument 3) is read only when exactly three arguments are given.
Vector3 MathClampArguments(lua_State* L) {
    const float minimum = lua_gettop(L) == 3 ? MathNumber(L, 3) : 0.0f;
    return MathClamp(MathVector(L, 1), MathNumber(L, 2), minimum);
}

int luaVectorClamp(lua_State* L) {
    return MathPushVector(L, MathClampArguments(L));
}

int luaVectorClampInPlace(lua_State* L) {
    return MathWriteInPlace(L, MathClampArguments(L));
}

int luaVectorScale(lua_State* L) {
    return MathPushVector(L, MathVector(L, 1) * MathNumber(L, 2));
}

int luaVectorScaleInPlace(lua_State* L) {
    return MathWriteInPlace(L, MathVector(L, 1) * MathNumber(L, 2));
}

int luaVectorNegate(lua_State* L) {
    return MathPushVector(L, MathVector(L, 1) * -1.0f);
}

int luaVectorNegateInPlace(lua_State* L) {
    return MathWriteInPlace(L, MathVector(L, 1) * -1.0f);
}

int luaVectorNormalize(lua_State* L) {
    const float length = lua_gettop(L) >= 2 ? MathNumber(L, 2) : 1.0f;
    return MathPushVector(L, MathWithLength(MathVector(L, 1), length));
}

int luaVectorNormalizeInPlace(lua_State* L) {
    return MathWriteInPlace(L, MathWithLength(MathVector(L, 1), 1.0f));
}

int luaVectorSetLength(lua_State* L) {
    return MathPushVector(L, MathWithLength(MathVector(L, 1), MathNumber(L, 2)));
}

int luaVectorSetLengthInPlace(lua_State* L) {
    return MathWriteInPlace(L, MathWithLength(MathVector(L, 1), MathNumber(L, 2)));
}

}  // namespace


KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "MathRayAgentIntersect", luaMathRayAgentIntersect);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "MathPointLineDistance", luaMathPointLineDistance);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "MathRayPlaneIntersect", luaMathRayPlaneIntersect);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "MathDoRayAndPlaneIntersect", luaMathDoRayAndPlaneIntersect);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "MathRotateAroundAxis", luaMathRotateAroundAxis);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "MathGetEulars", luaMathGetEulars);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "Quaternion", luaQuaternion);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "QuaternionGetEuler", luaQuaternionGetEuler);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "QuaternionGetForward", luaQuaternionGetForward);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "QuaternionSlerp", luaQuaternionSlerp);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "QuaternionComposite", luaQuaternionComposite);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "Vector", luaVector);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorSet", luaVectorSet);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorIsFinite", luaVectorIsFinite);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorGetPitchDelta", luaVectorGetPitchDelta);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorGetYawDelta", luaVectorGetYawDelta);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorGetRollDelta", luaVectorGetRollDelta);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorCompare", luaVectorCompare);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorProject", luaVectorProject);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorSubtract", luaVectorSubtract);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorSubtractInPlace", luaVectorSubtractInPlace);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorCross", luaVectorCross);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorCrossInPlace", luaVectorCrossInPlace);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorDot", luaVectorDot);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorDistance", luaVectorDistance);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorDistanceSq", luaVectorDistanceSq);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorLength", luaVectorLength);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorLengthSq", luaVectorLengthSq);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorAdd", luaVectorAdd);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorAddInPlace", luaVectorAddInPlace);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorClamp", luaVectorClamp);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorClampInPlace", luaVectorClampInPlace);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorScale", luaVectorScale);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorScaleInPlace", luaVectorScaleInPlace);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorNegate", luaVectorNegate);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorNegateInPlace", luaVectorNegateInPlace);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorNormalize", luaVectorNormalize);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorNormalizeInPlace", luaVectorNormalizeInPlace);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorSetLength", luaVectorSetLength);
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorSetLengthInPlace", luaVectorSetLengthInPlace);
