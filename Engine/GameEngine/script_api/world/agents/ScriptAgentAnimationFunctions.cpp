/*
 * Lets scripts reseat an agent's skeleton from a resource and query its playback controllers. Both
 * queries go from argument 1 through the agent's node to its animation manager, then walk that
 * manager's controller list. Arguments are read before the Lua stack is cleared, so results are
 * pushed onto an empty stack.
 */
#include "script_api/world/agents/ScriptAgentAnimationFunctions.h"

#include <climits>
#include <lua.hpp>

#include "animation/Skeleton.h"
#include "animation/chores/AnimationManager.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "scene/world/Agent.h"
#include "script/runtime/PlaybackController.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/world/arguments/ScriptAgentArguments.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"

namespace {

// The animation manager of the agent at argument 1, or null; the stack is cleared.
AnimationManager* AgentAnimationManagerArgument(lua_State* L, const char* function) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, function);
    lua_settop(L, 0);
    return agent != nullptr ? AnimationManager::Find(agent->GetNode()) : nullptr;
}

}  // namespace

namespace ScriptAgentAnimationFunctions {

int AgentResetSkeletonHomogenousInfo(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentResetSkeletonHomogenousInfo");
    Handle<Skeleton> handle = ScriptWorldArguments::ToResourceHandle<Skeleton>(L, 2);
    lua_settop(L, 0);
    // A handle without object info is never asked for its object; it counts as no skeleton.
    Skeleton* skeleton = handle.GetHandleObjectInfo() != nullptr ? handle.GetObject() : nullptr;
    if (agent == nullptr || skeleton == nullptr)
        return 0;
    if (SkeletonInstance* instance = SkeletonInstance::FindOnAgent(agent))
        instance->ResetHomogeneousInfo(*skeleton);
    // Runs even when the agent has no skeleton instance; an agent without a node has no mesh to
    // invalidate.
    if (RenderObject_Mesh* mesh = agent->GetNode() != nullptr ? agent->GetNode()->GetObjData<RenderObject_Mesh>(Symbol()) : nullptr)
        mesh->InvalidateMeshes();
    return 0;
}

int AgentGetControllers(lua_State* L) {
    AnimationManager* manager = AgentAnimationManagerArgument(L, "AgentGetControllers");
    // The controller count only presizes the array part; the table is pushed before the null
    // check, so that early return still hands back a table.
    lua_createtable(L, manager != nullptr ? static_cast<int>(manager->mControllers.size()) : 0, 0);
    if (manager == nullptr)
        return 1;
    lua_Integer key = 1;
    for (const Ptr<PlaybackController>& controller : manager->mControllers) {
        ScriptManager::PushValue(L, controller.Get(), GetTypeDescription<PlaybackController>());
        // Pops the pushed value into the table, which is then back on top for the next round.
        lua_rawseti(L, -2, key++);
    }
    return 1;
}

int AgentGetPriorityOfHighestPriorityContoller(lua_State* L) {
    AnimationManager* manager = AgentAnimationManagerArgument(L, "AgentGetPriorityOfHighestPriorityContoller");
    // Starting at the lowest int32 lets negative priorities win: -20 and -5 give -5, where a start
    // of 0 would give 0.
    int32_t highest = INT32_MIN;
    if (manager != nullptr)
        for (const Ptr<PlaybackController>& controller : manager->mControllers)
            if (controller && controller->GetPriority() > highest)
                highest = controller->GetPriority();
    lua_pushnumber(L, static_cast<lua_Number>(highest));
    return 1;
}

}  // namespace ScriptAgentAnimationFunctions
