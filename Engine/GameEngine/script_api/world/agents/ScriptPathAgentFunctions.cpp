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
    if (local.LengthSquared() < 1e-12f)
        return;
    const Vector3 flat = rotation * local;
    Quaternion facing;
    facing.SetDirection(flat * (1.0f / flat.Length()));
    node->SetWorldRotation(facing, false);
}

// Sets the calling script thread waiting on `controller` (the stack cleared); false without
// a controller. The reference ends here: the caller yields, and a yield leaves by a long
// jump, which runs no destructor (a call from the main state fails in that yield).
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
    return lua_yield(L, 0);
}

int luaPathAgentWait(lua_State* L) {
    if (!PathAgentStartWaiting(L, PathAgentCurrentMove(L)))
        return PathAgentAnswer(L);
    return lua_yield(L, 0);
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

KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentTo", luaPathAgentTo);
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentToAndWait", luaPathAgentToAndWait);
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentWait", luaPathAgentWait);
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentFacePos", luaPathAgentFacePos);
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentFaceAgent", luaPathAgentFaceAgent);
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentMatchAgent", luaPathAgentMatchAgent);
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentFaceCamera", luaPathAgentFaceCamera);
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentIsPathing", luaPathAgentIsPathing);
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentStop", luaPathAgentStop);
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentGetSpeedScale", luaPathAgentGetSpeedScale);
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentSetSpeedScale", luaPathAgentSetSpeedScale);
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentGetUsePosition", luaPathAgentGetUsePosition);
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentSetMaxPathLength", luaPathAgentSetMaxPathLength);
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentGetWalkBoxes", luaPathAgentGetWalkBoxes);
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentDoesPathReachDestination",
                   luaPathAgentDoesPathReachDestination);
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentIsBlocked", luaPathAgentIsBlocked);
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentGetPathDistanceRemaining",
                   luaPathAgentGetPathDistanceRemaining);
KV_SCRIPT_FUNCTION(gScriptLibrary_PathAgents, "PathAgentSamplePath", luaPathAgentSamplePath);
