#include "script_api/world/agents/ScriptPathAgentFunctions.h"

#include <lua.hpp>

#include <cmath>

#include "animation/mover/PathMover.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/Node.h"
#include "scene/modules/PathTo.h"
#include "scene/walk/WalkBoxes.h"
#include "scene/walk/WalkPath.h"
#include "scene/world/Agent.h"
#include "scene/world/Camera.h"
#include "scene/world/Scene.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptThread.h"

/// Path agents walk on the walk boxes of their scene (or their own "Walk Animator - Walk Boxes"):
/// `PathAgentTo` finds a path to a world point and walks the agent along it at the speed of its
/// walk cycle, `PathAgentToAndWait` does the same and blocks the calling script thread until it
/// arrives. Each call gives the agent a path mover when it has none; the walk is a playback
/// controller, so the controller functions can wait on it or stop it.
KV_SCRIPT_LIBRARY(gScriptLibrary_PathAgents, nullptr);

namespace {

const Symbol kPathAgentMaxPathLengthKey("Max Path Length");

Agent* PathAgentArgument(lua_State* L, int index) {
    return lua_gettop(L) >= index ? ScriptManager::GetAgent(L, index) : nullptr;
}

// The Vector3 at `index`; the origin (reported) when it cannot be read.
Vector3 PathAgentVector(lua_State* L, int index) {
    if (lua_gettop(L) < index) {
        ScriptManager::Report("ScriptError", "Vector3 argument %d missing\n", index);
        return Vector3();
    }
    const Vector3* value = ScriptManager::ToVector3(L, index);
    return value != nullptr ? *value : Vector3();
}

PathMover* PathAgentMover(Agent* agent) {
    return PathMover::FindOrCreate(agent);
}

int PathAgentAnswer(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

int PathAgentBool(lua_State* L, bool value) {
    lua_settop(L, 0);
    lua_pushboolean(L, value ? 1 : 0);
    return 1;
}

int PathAgentNumber(lua_State* L, float value) {
    lua_settop(L, 0);
    lua_pushnumber(L, value);
    return 1;
}

int PathAgentVectorAnswer(lua_State* L, const Vector3& value) {
    lua_settop(L, 0);
    ScriptManager::PushVector3(L, value);
    return 1;
}

int PathAgentController(lua_State* L, const Ptr<PlaybackController>& controller) {
    lua_settop(L, 0);
    if (controller)
        ScriptManager::PushValue(L, controller.Get(), GetTypeDescription<PlaybackController>());
    else
        lua_pushnil(L);
    return 1;
}

// Turns the agent toward `target` projected onto its own horizontal plane.
void PathAgentFace(Agent* agent, const Vector3& target) {
    Node* node = agent != nullptr ? agent->GetNode() : nullptr;
    if (node == nullptr)
        return;
    const Vector3 position = node->GetWorldPosition();
    const Quaternion rotation = node->GetWorldRot();
    Vector3 local = rotation.Conjugate() * (target - position);
    local.y = 0.0f;
    // A target straight above or below has no direction to turn to: the facing stays.
    if (local.LengthSquared() < 1e-12f)
        return;
    // The node turns in its parent's space, so an agent under a tilted parent keeps its tilt.
    node->FacePos(position + rotation * local);
}

// Sets the calling script thread waiting on `controller` (the stack cleared); false without
// a controller. The reference ends here: the caller yields, and a yield leaves by a long
// jump, which runs no destructor.
bool PathAgentStartWaiting(lua_State* L, Ptr<PlaybackController> controller) {
    lua_settop(L, 0);
    if (!controller)
        return false;
    if (ScriptThread* thread = ScriptManager::GetCurrentThread(L))
        thread->WaitOnController(std::move(controller));
    return true;
}

// The controller of a move to arguments 1 and 2, or null.
Ptr<PlaybackController> PathAgentMoveToArguments(lua_State* L) {
    Agent* agent = PathAgentArgument(L, 1);
    const Vector3 target = PathAgentVector(L, 2);
    PathMover* mover = PathAgentMover(agent);
    return mover != nullptr ? mover->MoveTo(target) : Ptr<PlaybackController>();
}

// The controller of the move the agent of argument 1 makes, or null.
Ptr<PlaybackController> PathAgentCurrentMove(lua_State* L) {
    PathMover* mover = PathAgentMover(PathAgentArgument(L, 1));
    return mover != nullptr ? mover->GetController() : Ptr<PlaybackController>();
}

int luaPathAgentTo(lua_State* L) { return PathAgentController(L, PathAgentMoveToArguments(L)); }

int luaPathAgentToAndWait(lua_State* L) {
    if (!PathAgentStartWaiting(L, PathAgentMoveToArguments(L)))
        return PathAgentAnswer(L);
    return ScriptManager::YieldForWait(L, "PathAgentToAndWait");
}

int luaPathAgentWait(lua_State* L) {
    if (!PathAgentStartWaiting(L, PathAgentCurrentMove(L)))
        return PathAgentAnswer(L);
    return ScriptManager::YieldForWait(L, "PathAgentWait");
}

int luaPathAgentStop(lua_State* L) {
    if (PathMover* mover = PathAgentMover(PathAgentArgument(L, 1)))
        mover->SetPath(nullptr);
    return PathAgentAnswer(L);
}

int luaPathAgentIsPathing(lua_State* L) {
    PathMover* mover = PathAgentMover(PathAgentArgument(L, 1));
    return PathAgentBool(L, mover != nullptr && mover->IsPathing());
}

int luaPathAgentGetSpeedScale(lua_State* L) {
    PathMover* mover = PathAgentMover(PathAgentArgument(L, 1));
    return PathAgentNumber(L, mover != nullptr ? mover->mScale : 0.0f);
}

int luaPathAgentSetSpeedScale(lua_State* L) {
    PathMover* mover = PathAgentMover(PathAgentArgument(L, 1));
    const float scale = lua_gettop(L) >= 2 && lua_isnumber(L, 2) ? static_cast<float>(lua_tonumber(L, 2)) : 0.0f;
    if (mover != nullptr && scale != 0.0f)
        mover->mScale = scale;
    return PathAgentAnswer(L);
}

int luaPathAgentSetMaxPathLength(lua_State* L) {
    Agent* agent = PathAgentArgument(L, 1);
    PathAgentMover(agent);
    const float length = lua_gettop(L) >= 2 && lua_isnumber(L, 2) ? static_cast<float>(lua_tonumber(L, 2)) : 0.0f;
    if (PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr)
        props->SetKeyValue(kPathAgentMaxPathLengthKey, length);
    return PathAgentAnswer(L);
}

int luaPathAgentGetPathDistanceRemaining(lua_State* L) {
    PathMover* mover = PathAgentMover(PathAgentArgument(L, 1));
    return PathAgentNumber(L, mover != nullptr ? mover->GetRemainingDistance() : 0.0f);
}

int luaPathAgentSamplePath(lua_State* L) {
    PathMover* mover = PathAgentMover(PathAgentArgument(L, 1));
    const float distance = lua_gettop(L) >= 2 && lua_isnumber(L, 2) ? static_cast<float>(lua_tonumber(L, 2)) : 0.0f;
    const WalkPath* path = mover != nullptr ? mover->GetPath() : nullptr;
    return PathAgentVectorAnswer(L, path != nullptr ? path->GetPosAtDistance(distance) : Vector3());
}

int luaPathAgentDoesPathReachDestination(lua_State* L) {
    PathMover* mover = PathAgentMover(PathAgentArgument(L, 1));
    const WalkPath* path = mover != nullptr ? mover->GetPath() : nullptr;
    return PathAgentBool(L, path != nullptr && path->ReachesDestination());
}

int luaPathAgentIsBlocked(lua_State* L) {
    PathMover* mover = PathAgentMover(PathAgentArgument(L, 1));
    const WalkPath* path = mover != nullptr ? mover->GetPath() : nullptr;
    const WalkBoxes* boxes = path != nullptr ? path->GetWalkBoxes().GetObject() : nullptr;
    bool blocked = false;
    if (boxes != nullptr) {
        for (const int tri : path->GetWalkBoxTris()) {
            if (tri >= 0 && tri < boxes->mTris.GetSize() &&
                boxes->mTris[tri].mFlags.Test(WalkBoxes::kTriDisabled | WalkBoxes::kTriDegenerate)) {
                blocked = true;
                break;
            }
        }
    }
    return PathAgentBool(L, blocked);
}

int luaPathAgentGetWalkBoxes(lua_State* L) {
    Agent* agent = PathAgentArgument(L, 1);
    PathAgentMover(agent);
    const Handle<WalkBoxes> boxes = PathMover::FindWalkBoxes(agent);
    lua_settop(L, 0);
    if (agent == nullptr || boxes.GetHandleObjectInfo() == nullptr)
        lua_pushnil(L);
    else
        ScriptManager::PushValue(L, &boxes, GetTypeDescription<Handle<WalkBoxes>>());
    return 1;
}

int luaPathAgentGetUsePosition(lua_State* L) {
    Agent* agent = PathAgentArgument(L, 1);
    Agent* target = PathAgentArgument(L, 2);
    PathAgentMover(agent);
    if (agent == nullptr || target == nullptr || target->GetNode() == nullptr)
        return PathAgentVectorAnswer(L, Vector3());
    const PathTo* own = PathTo::FindForAgent(agent);
    const PathTo* other = PathTo::FindForAgent(target);
    const float radius = (own != nullptr ? own->mRadius : 0.0f) + (other != nullptr ? other->mRadius : 0.0f);
    Node* node = target->GetNode();
    Vector3 use = node->GetWorldRot() * (other != nullptr ? other->mUseDir : Vector3(0.0f, 0.0f, 1.0f));
    const float lengthSquared = use.LengthSquared();
    if (lengthSquared - 1e-20f >= 0.0f)
        use = use * (1.0f / std::sqrt(lengthSquared));
    return PathAgentVectorAnswer(L, node->GetWorldPosition() + use * radius);
}

int luaPathAgentFacePos(lua_State* L) {
    Agent* agent = PathAgentArgument(L, 1);
    const Vector3 target = PathAgentVector(L, 2);
    PathAgentMover(agent);
    PathAgentFace(agent, target);
    return PathAgentAnswer(L);
}

int luaPathAgentFaceAgent(lua_State* L) {
    Agent* agent = PathAgentArgument(L, 1);
    Agent* target = PathAgentArgument(L, 2);
    PathAgentMover(agent);
    if (target != nullptr && target->GetNode() != nullptr)
        PathAgentFace(agent, target->GetWorldPos());
    return PathAgentAnswer(L);
}

int luaPathAgentFaceCamera(lua_State* L) {
    Agent* agent = PathAgentArgument(L, 1);
    PathAgentMover(agent);
    Scene* scene = agent != nullptr ? agent->GetScene() : nullptr;
    Camera* camera = scene != nullptr ? scene->GetActiveCamera() : nullptr;
    Agent* cameraAgent = camera != nullptr ? camera->GetAgent() : nullptr;
    if (cameraAgent != nullptr && cameraAgent->GetNode() != nullptr)
        PathAgentFace(agent, cameraAgent->GetWorldPos());
    return PathAgentAnswer(L);
}

int luaPathAgentMatchAgent(lua_State* L) {
    Agent* agent = PathAgentArgument(L, 1);
    Agent* target = PathAgentArgument(L, 2);
    PathAgentMover(agent);
    if (agent != nullptr && agent->GetNode() != nullptr && target != nullptr && target->GetNode() != nullptr)
        agent->GetNode()->SetWorldTransform(target->GetNode()->GetWorldTransform(), false);
    return PathAgentAnswer(L);
}

}  // namespace

/// PathAgentTo(agent: agent, position: vector) -> controller|nil
/// Starts the agent walking along a walk-box path to the world `position` (a walk already under way
/// ends first) and returns the walk's controller, which finishes on arrival. Nil when no walk
/// starts: no walk boxes, pathing off for the agent, no path there, or a path of length 0 (the
/// agent stands exactly where the path would end; there is no tolerance). The walk ends where the
/// path does: on `position` when it lies inside the walk boxes; for a point on their outer edge,
/// at the nearest point the path search reaches, which can be a fraction of a millimetre short
/// (6.8e-5 m measured), and the same call again then starts a walk of that length. To ask
/// whether the agent is there, compare `AgentGetPos` with the point within a tolerance.
/// Bad: a missing agent gives nil quietly; a missing position reports "Vector3 argument 2 missing",
/// one that is not a vector reports "Vector3 expected, got <type>"; either counts as (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentTo", luaPathAgentTo);
/// PathAgentToAndWait(agent: agent, position: vector) -> nothing
/// As `PathAgentTo`, then blocks the calling script thread until the walk ends: on arrival, or when
/// `PathAgentStop` or a new walk ends it. It must run in a thread (`ThreadStart`); when no walk
/// starts it returns at once.
/// Bad: called outside a script thread, the walk starts, "PathAgentToAndWait outside a script thread
/// does not wait" is printed and the call returns at once; a missing agent returns at once; a
/// position that is not a vector is reported as for `PathAgentTo`.
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentToAndWait", luaPathAgentToAndWait);
/// PathAgentWait(agent: agent) -> nothing
/// Blocks the calling script thread until the agent's current walk ends; returns at once when it
/// is not walking. It must run in a thread (`ThreadStart`).
/// Bad: a missing agent returns at once; waiting on a walk outside a script thread prints
/// "PathAgentWait outside a script thread does not wait" and returns at once.
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentWait", luaPathAgentWait);
/// PathAgentFacePos(agent: agent, position: vector) -> nothing
/// Turns the agent about its up axis only, so that it faces the world `position` seen level (a
/// point above or below counts as level with it); a point straight above or at it turns nothing.
/// Bad: a missing agent turns nothing, quietly; a missing position reports "Vector3 argument 2
/// missing", one that is not a vector "Vector3 expected, got <type>", and counts as (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentFacePos", luaPathAgentFacePos);
/// PathAgentFaceAgent(agent: agent, target: agent) -> nothing
/// As `PathAgentFacePos` toward the target agent's world position: a level turn about the up axis.
/// Bad: a missing agent or target turns nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentFaceAgent", luaPathAgentFaceAgent);
/// PathAgentMatchAgent(agent: agent, target: agent) -> nothing
/// Puts the agent exactly where the target agent is in the world, turned as it is.
/// Bad: a missing agent or target changes nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentMatchAgent", luaPathAgentMatchAgent);
/// PathAgentFaceCamera(agent: agent) -> nothing
/// As `PathAgentFacePos` toward the active camera of the agent's scene: a level turn about the up
/// axis.
/// Bad: a missing agent, or a scene without an active camera, turns nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentFaceCamera", luaPathAgentFaceCamera);
/// PathAgentIsPathing(agent: agent) -> bool
/// Whether the agent is walking a path now.
/// Bad: a missing agent gives false quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentIsPathing", luaPathAgentIsPathing);
/// PathAgentStop(agent: agent) -> nothing
/// Ends the agent's walk where it is; threads waiting on the walk wake up.
/// Bad: a missing agent does nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentStop", luaPathAgentStop);
/// PathAgentGetSpeedScale(agent: agent) -> number
/// The factor the agent's walking speed is multiplied by (1 unless set).
/// Bad: a missing agent gives 0 quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentGetSpeedScale", luaPathAgentGetSpeedScale);
/// PathAgentSetSpeedScale(agent: agent, scale: number) -> nothing
/// Multiplies the agent's walking speed (that of its walk cycle) by `scale` from now on, also
/// during a walk.
/// Bad: a missing agent does nothing, quietly; a scale of 0, or one that is not a number, keeps
/// the old scale.
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentSetSpeedScale", luaPathAgentSetSpeedScale);
/// PathAgentGetUsePosition(agent: agent, target: agent) -> vector
/// Where the agent should stand to use the target: the target's world position moved along its
/// use direction (turned with it; its forward axis by default) by the two agents' walk radii added
/// together.
/// Bad: a missing agent or target gives (0, 0, 0) quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentGetUsePosition", luaPathAgentGetUsePosition);
/// PathAgentSetMaxPathLength(agent: agent, length: number) -> nothing
/// Sets how far, in world units, the agent walks of a path at most (its "Max Path Length" key,
/// made when it lacks it); a walk stops there even short of its end. It counts from the next walk.
/// Bad: a missing agent does nothing, quietly; a length that is not a number counts as 0, which
/// lets the agent walk no distance.
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentSetMaxPathLength", luaPathAgentSetMaxPathLength);
/// PathAgentGetWalkBoxes(agent: agent) -> resource|nil
/// The walk boxes the agent walks on: its own "Walk Animator - Walk Boxes" when that loads, else
/// its scene's; nil when it has none.
/// Bad: a missing agent gives nil quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentGetWalkBoxes", luaPathAgentGetWalkBoxes);
/// PathAgentDoesPathReachDestination(agent: agent) -> bool
/// Whether the agent's current path ends where the walk asked to go (within 0.01 world units),
/// rather than at the nearest point the walk boxes allow.
/// Bad: a missing agent, or one without a path, gives false quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentDoesPathReachDestination",
                   luaPathAgentDoesPathReachDestination);
/// PathAgentIsBlocked(agent: agent) -> bool
/// Whether the agent's current path crosses a walk-box triangle that is now disabled (or
/// degenerate).
/// Bad: a missing agent, or one without a path, gives false quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentIsBlocked", luaPathAgentIsBlocked);
/// PathAgentGetPathDistanceRemaining(agent: agent) -> number
/// How far the agent still has to walk on its current path, in world units; 0 when it walks none.
/// Bad: a missing agent gives 0 quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentGetPathDistanceRemaining",
                   luaPathAgentGetPathDistanceRemaining);
/// PathAgentSamplePath(agent: agent, distance: number) -> vector
/// The world point `distance` world units along the agent's current path from its start (its start
/// for a negative distance, its end past the end); (0, 0, 0) without a path.
/// Bad: a missing agent gives (0, 0, 0) quietly; a distance that is not a number counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentSamplePath", luaPathAgentSamplePath);
