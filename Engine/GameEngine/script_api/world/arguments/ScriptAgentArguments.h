#pragma once
// Reading the agent and property-set functions' arguments: agents and property sets (reported
// with the function's name when missing), keys, vectors and quaternions with their defaults,
// and joints of an agent's skeleton.
#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector3.h"

#include "core/text/Symbol.h"

struct lua_State;
class Agent;
class Node;
class PropertySet;

namespace ScriptAgentArguments {

// The agent of argument `index`, or null: reported on "ScriptError" naming `function` only when
// the argument is missing or of another kind (not for a name no live agent holds, nor for nil).
Agent* ToAgent(lua_State* L, int index, const char* function);
// The property set of argument `index` (a set's script object, or its name), loaded; null,
// reported on "ScriptError" naming `function`, when it gives none.
PropertySet* ToPropertySet(lua_State* L, int index, const char* function);
// The same set, or null without a console line: most property-set functions simply do
// nothing for a set that does not load.
PropertySet* ReadPropertySet(lua_State* L, int index);
// The key of argument `index` (text or a Symbol); the empty Symbol, reported, for anything else.
Symbol ToKey(lua_State* L, int index, const char* function);
// The Vector3 of argument `index`: a vector value or a table with x, y and z; false (nothing
// stored) for anything else.
bool ReadVector3(lua_State* L, int index, Vector3* pOut);
// The Vector3 of argument `index`, or `fallback` when it gives none.
Vector3 ToVector3(lua_State* L, int index, const Vector3& fallback);
// The quaternion of argument `index`, or `fallback` when it is none.
Quaternion ToQuaternion(lua_State* L, int index, const Quaternion& fallback);
// The rotation of Euler angles in degrees (X, then Z, then Y).
Quaternion FromEulerDegrees(const Vector3& degrees);
Vector3 ToEulerDegrees(const Quaternion& rotation);
// Whether argument `index` names a joint (non-empty text, or a number as its text).
bool IsJointName(lua_State* L, int index);
// The node of the joint named by argument `index` in the agent's skeleton; null (reported,
// naming `function`) when the agent has no skeleton or the skeleton no such joint.
Node* ToJointNode(lua_State* L, int index, Agent* agent, const char* function);
// The agent's own node, or the joint's when argument `index` (read when the call has at least
// `index` arguments) names one. Null when a named joint is missing (reported).
Node* ToNodeOrJoint(lua_State* L, int index, Agent* agent, const char* function);

// Results: the stack is cleared, then the agent's script object (nil for none) or the boolean
// is pushed; one result.
int AnswerAgent(lua_State* L, Agent* agent);
int AnswerBoolean(lua_State* L, bool value);

}  // namespace ScriptAgentArguments
