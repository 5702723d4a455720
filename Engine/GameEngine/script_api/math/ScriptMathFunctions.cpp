#include "script_api/math/ScriptMathFunctions.h"

#include <cmath>

#include <lua.hpp>

#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector3.h"
#include "scene/world/Agent.h"
#include "scene/modules/Selectable.h"
#include "script/runtime/ScriptManager.h"

/// Vectors, quaternions and a few geometric tests, in 32-bit floats. A vector, as `Vector(x, y,
/// z)` makes it, is an engine value with the fields x, y and z that supports `+`, `-`, `*` (by a
/// number, or two vectors for their dot product), unary `-` and `==` (equal within 0.0001); a
/// table {x = ..., y = ..., z = ...} or a text is accepted wherever a vector is read. A
/// quaternion is a table {x, y, z, w}. Angles are in radians except where an entry says
/// degrees; the engine's forward direction is +Z and up is +Y. Start with `Vector`,
/// `VectorAdd`, `VectorNormalize` and `Quaternion`.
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
        // The reader reports a value of the wrong kind itself; text that does not parse is ours.
        if (lua_type(L, index) == LUA_TSTRING)
            ScriptManager::Report("ScriptError", "Quaternion expected, got '%s'\n", lua_tostring(L, index));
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


/// MathRayAgentIntersect(origin: vector, direction: vector, agent: agent) -> number|nil
/// Tests the segment from `origin` to `origin + direction` (world space) against the agent's
/// selection box: the fraction 0..1 along the segment where it enters the box (0 when it starts
/// inside), or nil when it misses. `direction` sets the segment's length, so a unit vector tests
/// one unit only.
/// Bad: an agent that does not exist, or has no selection box, gives nil quietly; a vector
/// argument that is not a vector reports "Vector3 expected, got <type>" and counts as (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "MathRayAgentIntersect", luaMathRayAgentIntersect);
/// MathPointLineDistance(point: vector, a: vector, b: vector) -> number
/// The distance from `point` to the infinite line through `a` and `b`.
/// Bad: `a` equal to `b` gives not-a-number; a vector argument that is not a vector reports
/// "Vector3 expected, got <type>" and counts as (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "MathPointLineDistance", luaMathPointLineDistance);
/// MathRayPlaneIntersect(origin: vector, direction: vector, point: vector, normal: vector) -> vector
/// Where the line through `origin` along `direction` meets the plane through `point` with the
/// normal `normal`. The whole line counts: the answer may lie behind `origin`. A line parallel
/// to the plane gives (0, 0, 0); `MathDoRayAndPlaneIntersect` tells that case apart.
/// Bad: a vector argument that is not a vector reports "Vector3 expected, got <type>" and counts
/// as (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "MathRayPlaneIntersect", luaMathRayPlaneIntersect);
/// MathDoRayAndPlaneIntersect(origin: vector, direction: vector, point: vector, normal: vector) -> bool
/// Whether the line along `direction` meets the plane with the normal `normal` at all, that is,
/// is not parallel to it. Only `direction` and `normal` are read: a plane behind the origin
/// counts too.
/// Bad: a `direction` or `normal` that is not a vector reports "Vector3 expected, got <type>"
/// and counts as (0, 0, 0), which gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "MathDoRayAndPlaneIntersect", luaMathDoRayAndPlaneIntersect);
/// MathRotateAroundAxis(v: vector, axis: vector, degrees: number) -> vector
/// `v` turned by `degrees` about `axis` (through the origin), counter-clockwise when the axis
/// points at the viewer. `axis` must have length 1: it is not normalised, and another length
/// turns by a different angle.
/// Bad: a vector argument that is not a vector reports "Vector3 expected, got <type>" and counts
/// as (0, 0, 0) (a zero axis turns nothing); an angle that is not a number counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "MathRotateAroundAxis", luaMathRotateAroundAxis);
/// MathGetEulars(direction: vector) -> vector
/// The angles, in degrees, that turn +Z onto `direction`: x is the pitch (positive looking
/// down), y the yaw about +Y, z always 0. A zero direction gives (0, 0, 0).
/// Bad: a direction that is not a vector reports "Vector3 expected, got <type>" and gives
/// (0, 0, 0).
/// Spelling: "Eulars" stands for "Euler angles"; the name is kept as games call it (the
/// quaternion function is spelt `QuaternionGetEuler`).
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "MathGetEulars", luaMathGetEulars);
/// Quaternion([direction: vector] | [axis: vector, radians: number] | [x: number, y: number, z: number,
///     w: number]) -> quaternion
/// A new quaternion table {x, y, z, w}: with no argument the identity (0, 0, 0, 1); with a
/// direction, the rotation that turns +Z onto it (no roll); with an axis and an angle in
/// radians, that rotation (the axis is normalised); with four numbers, those, normalised. A
/// zero direction, axis or quaternion gives the identity.
/// Bad: three, or more than four, arguments are given back unchanged, quietly; a vector that is
/// not a vector reports "Vector3 expected, got <type>" and counts as (0, 0, 0); a number that is
/// not a number counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "Quaternion", luaQuaternion);
/// QuaternionGetEuler(q: quaternion) -> vector
/// The angles in radians about X, Y and Z (as x, y and z) that make up the rotation `q`. At
/// straight up or down the answer is (0, +-2 atan2(x, w), +-pi/2).
/// Bad: a q that is not a quaternion table (or text) reports "Quaternion expected, got <type>"
/// and counts as the identity; a table's missing fields count as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "QuaternionGetEuler", luaQuaternionGetEuler);
/// QuaternionGetForward(q: quaternion) -> vector
/// The forward direction +Z turned by `q`: where something with that rotation faces. `q` should
/// have length 1 (as `Quaternion` makes them).
/// Bad: a q that is not a quaternion table (or text) reports "Quaternion expected, got <type>"
/// and counts as the identity, giving (0, 0, 1).
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "QuaternionGetForward", luaQuaternionGetForward);
/// QuaternionSlerp(from: quaternion, to: quaternion, t: number) -> quaternion
/// The rotation a fraction `t` of the way from `from` to `to`, along the shorter arc (0 gives
/// `from`, 1 gives `to`). `t` is not clamped, so values outside 0..1 go beyond; the result is
/// not normalised.
/// Bad: a quaternion argument that is not one reports "Quaternion expected, got <type>" and
/// counts as the identity; a t that is not a number counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "QuaternionSlerp", luaQuaternionSlerp);
/// QuaternionComposite(a: quaternion, b: quaternion) -> quaternion
/// The rotation of `b` followed by that of `a` (the product a * b).
/// Bad: a quaternion argument that is not one reports "Quaternion expected, got <type>" and
/// counts as the identity.
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "QuaternionComposite", luaQuaternionComposite);
/// Vector([x: number], [y: number], [z: number]) -> vector
/// A new vector with the fields x, y and z: (0, 0, 0) with no argument, (x, y, 0) with two, (x,
/// y, z) with three. With one argument, a copy of it: a vector, a table {x = ..., y = ..., z =
/// ...} (missing fields count as 0) or the vector's text.
/// Bad: four or more arguments are given back unchanged, quietly; with one argument that is no
/// vector it reports "Vector3 expected, got <type>" and gives (0, 0, 0); a coordinate that is
/// not a number counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "Vector", luaVector);
/// VectorSet(v: vector|table, [x: number], [y: number], [z: number]) -> nothing
/// Sets the fields x, y and z of `v` itself, a vector or a plain table; a missing or non-number
/// value sets 0.
/// Bad: a `v` that is neither reports "VectorSet: Vector3 expected, got <type>" and changes
/// nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorSet", luaVectorSet);
/// VectorIsFinite(v: vector) -> bool
/// False when a component is infinite or not-a-number, as after a division by zero.
/// Bad: a v that is not a vector reports "Vector3 expected, got <type>" and counts as (0, 0, 0),
/// which is finite.
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorIsFinite", luaVectorIsFinite);
/// VectorGetPitchDelta(from: vector, to: vector) -> number
/// The signed angle in radians (-pi..pi) from `from` to `to`, about the +X axis (positive from +Z
/// towards -Y); only the part of the turn about that axis counts. The vectors need not have
/// length 1.
/// Bad: a vector argument that is not a vector reports "Vector3 expected, got <type>" and counts
/// as (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorGetPitchDelta", luaVectorGetPitchDelta);
/// VectorGetYawDelta(from: vector, to: vector) -> number
/// The signed angle in radians (-pi..pi) from `from` to `to`, about the +Y axis (positive from +Z
/// towards +X); only the part of the turn about that axis counts. The vectors need not have
/// length 1.
/// Bad: a vector argument that is not a vector reports "Vector3 expected, got <type>" and counts
/// as (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorGetYawDelta", luaVectorGetYawDelta);
/// VectorGetRollDelta(from: vector, to: vector) -> number
/// The signed angle in radians (-pi..pi) from `from` to `to`, about the +Z axis (positive from +X
/// towards +Y); only the part of the turn about that axis counts. The vectors need not have
/// length 1.
/// Bad: a vector argument that is not a vector reports "Vector3 expected, got <type>" and counts
/// as (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorGetRollDelta", luaVectorGetRollDelta);
/// VectorCompare(a: vector, b: vector) -> bool
/// Whether `a` and `b` are the same within a distance of 0.0001 (as `a == b` on two vectors).
/// Bad: a vector argument that is not a vector reports "Vector3 expected, got <type>" and counts
/// as (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorCompare", luaVectorCompare);
/// VectorProject(v: vector, onto: vector) -> vector
/// The part of `v` along `onto`: its projection on the line of `onto`.
/// Bad: a zero `onto` gives not-a-number components; a vector argument that is not a vector
/// reports "Vector3 expected, got <type>" and counts as (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorProject", luaVectorProject);
/// VectorSubtract(a: vector, b: vector) -> vector
/// A new vector a - b.
/// Bad: a vector argument that is not a vector reports "Vector3 expected, got <type>" and counts
/// as (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorSubtract", luaVectorSubtract);
/// VectorSubtractInPlace(a: vector, b: vector) -> nothing
/// Sets `a` to a - b. Only a vector made by `Vector` changes: a plain table passed as `a` stays
/// as it was, and the result is lost.
/// Bad: a vector argument that is not a vector reports "Vector3 expected, got <type>" and counts
/// as (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorSubtractInPlace", luaVectorSubtractInPlace);
/// VectorCross(a: vector, b: vector) -> vector
/// The cross product a x b: perpendicular to both, of length |a| |b| sin(angle); the cross
/// product of Vector(1, 0, 0) and Vector(0, 1, 0) is (0, 0, 1).
/// Bad: a vector argument that is not a vector reports "Vector3 expected, got <type>" and counts
/// as (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorCross", luaVectorCross);
/// VectorCrossInPlace(a: vector, b: vector) -> nothing
/// Sets `a` to the cross product a x b. Only a vector made by `Vector` changes: a plain table
/// passed as `a` stays as it was.
/// Bad: a vector argument that is not a vector reports "Vector3 expected, got <type>" and counts
/// as (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorCrossInPlace", luaVectorCrossInPlace);
/// VectorDot(a: vector, b: vector) -> number
/// The dot product a.x * b.x + a.y * b.y + a.z * b.z.
/// Bad: a vector argument that is not a vector reports "Vector3 expected, got <type>" and counts
/// as (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorDot", luaVectorDot);
/// VectorDistance(a: vector, b: vector) -> number
/// The distance between the points `a` and `b`.
/// Bad: a vector argument that is not a vector reports "Vector3 expected, got <type>" and counts
/// as (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorDistance", luaVectorDistance);
/// VectorDistanceSq(a: vector, b: vector) -> number
/// The square of the distance between `a` and `b`: cheaper than `VectorDistance` for comparing
/// distances.
/// Bad: a vector argument that is not a vector reports "Vector3 expected, got <type>" and counts
/// as (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorDistanceSq", luaVectorDistanceSq);
/// VectorLength(v: vector) -> number
/// The length of `v`.
/// Bad: a v that is not a vector reports "Vector3 expected, got <type>" and gives 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorLength", luaVectorLength);
/// VectorLengthSq(v: vector) -> number
/// The square of the length of `v`.
/// Bad: a v that is not a vector reports "Vector3 expected, got <type>" and gives 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorLengthSq", luaVectorLengthSq);
/// VectorAdd(a: vector, b: vector) -> vector
/// A new vector a + b.
/// Bad: a vector argument that is not a vector reports "Vector3 expected, got <type>" and counts
/// as (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorAdd", luaVectorAdd);
/// VectorAddInPlace(a: vector, b: vector) -> nothing
/// Sets `a` to a + b. Only a vector made by `Vector` changes: a plain table passed as `a` stays
/// as it was, and the result is lost.
/// Bad: a vector argument that is not a vector reports "Vector3 expected, got <type>" and counts
/// as (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorAddInPlace", luaVectorAddInPlace);
/// VectorClamp(v: vector, maximum: number, [minimum: number = 0]) -> vector
/// A new vector in the direction of `v` whose length is kept within minimum..maximum: a longer
/// one is shortened to `maximum`, a shorter one lengthened to `minimum` (tested first). A zero
/// vector stays zero.
/// Bad: `minimum` is read only when it is the third and last argument; a value that is not a
/// number counts as 0; a v that is not a vector reports "Vector3 expected, got <type>" and
/// counts as (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorClamp", luaVectorClamp);
/// VectorClampInPlace(v: vector, maximum: number, [minimum: number = 0]) -> nothing
/// Clamps the length of `v` itself to minimum..maximum, as `VectorClamp` does. Only a vector
/// made by `Vector` changes: a plain table stays as it was.
/// Bad: `minimum` is read only when it is the third and last argument; a value that is not a
/// number counts as 0; a v that is not a vector reports "Vector3 expected, got <type>".
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorClampInPlace", luaVectorClampInPlace);
/// VectorScale(v: vector, factor: number) -> vector
/// A new vector v * factor.
/// Bad: a factor that is not a number counts as 0, giving (0, 0, 0); a v that is not a vector
/// reports "Vector3 expected, got <type>" and counts as (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorScale", luaVectorScale);
/// VectorScaleInPlace(v: vector, factor: number) -> nothing
/// Multiplies `v` itself by `factor`. Only a vector made by `Vector` changes: a plain table stays
/// as it was.
/// Bad: a factor that is not a number counts as 0; a v that is not a vector reports "Vector3
/// expected, got <type>".
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorScaleInPlace", luaVectorScaleInPlace);
/// VectorNegate(v: vector) -> vector
/// A new vector -v, pointing the other way.
/// Bad: a v that is not a vector reports "Vector3 expected, got <type>" and gives (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorNegate", luaVectorNegate);
/// VectorNegateInPlace(v: vector) -> nothing
/// Turns `v` itself round to -v. Only a vector made by `Vector` changes: a plain table stays as
/// it was.
/// Bad: a v that is not a vector reports "Vector3 expected, got <type>".
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorNegateInPlace", luaVectorNegateInPlace);
/// VectorNormalize(v: vector, [length: number = 1]) -> vector
/// A new vector in the direction of `v` with the length `length`. A zero vector (length below
/// 1e-10) stays as it is.
/// Bad: a length that is not a number counts as 0; a v that is not a vector reports "Vector3
/// expected, got <type>" and gives (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorNormalize", luaVectorNormalize);
/// VectorNormalizeInPlace(v: vector) -> nothing
/// Gives `v` itself the length 1, keeping its direction; a zero vector stays as it is. Only a
/// vector made by `Vector` changes: a plain table stays as it was.
/// Bad: a v that is not a vector reports "Vector3 expected, got <type>".
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorNormalizeInPlace", luaVectorNormalizeInPlace);
/// VectorSetLength(v: vector, length: number) -> vector
/// A new vector in the direction of `v` with the length `length`; a zero vector stays as it is.
/// Bad: a length that is not a number counts as 0; a v that is not a vector reports "Vector3
/// expected, got <type>" and gives (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorSetLength", luaVectorSetLength);
/// VectorSetLengthInPlace(v: vector, length: number) -> nothing
/// Gives `v` itself the length `length`, keeping its direction; a zero vector stays as it is.
/// Only a vector made by `Vector` changes: a plain table stays as it was.
/// Bad: a length that is not a number counts as 0; a v that is not a vector reports "Vector3
/// expected, got <type>".
KV_SCRIPT_FUNCTION(gScriptLibrary_Math, "VectorSetLengthInPlace", luaVectorSetLengthInPlace);
