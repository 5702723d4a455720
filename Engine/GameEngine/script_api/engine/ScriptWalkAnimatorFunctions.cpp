/*
 * Lets scripts read an agent's walk animator, reset its last position and find the agent's look-at
 * point. The functions that need an animator get it through WalkAnimatorArgument, where null
 * stands for a missing one, and each turns that null into nil, 0 or no action. The two priority
 * functions call static members of WalkAnimator and take no agent.
 */
#include "script_api/engine/ScriptWalkAnimatorFunctions.h"

#include <lua.hpp>

#include "animation/skeletal/SkeletonInstance.h"
#include "animation/walking/WalkAnimator.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptObject.h"

namespace {

// Reads the stack, so callers must use it before they clear the arguments.
WalkAnimator* WalkAnimatorArgument(lua_State* L) {
    return lua_gettop(L) >= 1 ? WalkAnimator::Find(ScriptManager::GetAgent(L, 1)) : nullptr;
}

// The controller is held by the caller's Ptr until this returns, so the raw pointer handed to
// PushValue stays valid during the call.
int PushController(lua_State* L, const Ptr<PlaybackController>& controller) {
    lua_settop(L, 0);
    if (!controller)
        lua_pushnil(L);
    else
        ScriptManager::PushValue(L, controller.Get(), GetTypeDescription<PlaybackController>());
    return 1;
}

}  // namespace

namespace ScriptWalkAnimatorFunctions {

int AgentGetWalkAnimatorIdleController(lua_State* L) {
    WalkAnimator* animator = WalkAnimatorArgument(L);
    return PushController(L, animator != nullptr ? animator->mpIdleController : Ptr<PlaybackController>());
}

int AgentGetWalkAnimatorForwardController(lua_State* L) {
    WalkAnimator* animator = WalkAnimatorArgument(L);
    return PushController(L, animator != nullptr ? animator->mpForwardController : Ptr<PlaybackController>());
}

int AgentGetForwardAnimVelocity(lua_State* L) {
    WalkAnimator* animator = WalkAnimatorArgument(L);
    // Only the length is kept, so the direction is lost: a velocity of (3, 0, 4) gives 5.
    const float speed = animator != nullptr ? animator->GetForwardAnimVelocity().Length() : 0.0f;
    lua_settop(L, 0);
    lua_pushnumber(L, speed);
    return 1;
}

int AgentSetWalkAnimatorPrevPos(lua_State* L) {
    WalkAnimator* animator = WalkAnimatorArgument(L);
    if (animator != nullptr) {
        // Without a second argument the previous position becomes the origin.
        Vector3 position(0.0f, 0.0f, 0.0f);
        if (lua_gettop(L) >= 2)
            ScriptManager::ReadVector3(L, 2, &position);
        animator->mPrevPos = position;
    }
    lua_settop(L, 0);
    return 0;
}

int WalkAnimatorUseCurrentPriorities(lua_State* L) {
    // Acts on the class as a whole, not on one agent's animator.
    WalkAnimator::UseCurrentPriorities();
    return lua_gettop(L);
}

int WalkAnimatorUsePrioritiesVer2(lua_State* L) {
    WalkAnimator::UsePrioritiesVer2();
    return lua_gettop(L);
}

int AgentGetLookAtPosition(lua_State* L) {
    Agent* agent = lua_gettop(L) >= 1 ? ScriptManager::GetAgent(L, 1) : nullptr;
    lua_settop(L, 0);
    SkeletonInstance* instance = agent != nullptr ? SkeletonInstance::FindOnAgent(agent) : nullptr;
    // The instance is set only when the agent is, so using the agent here is valid. The test below
    // then covers a missing agent, skeleton or property set at once.
    PropertySet* props = instance != nullptr ? agent->GetAgentProperties() : nullptr;
    const Symbol key("Look-at Target Node Name");
    if (props == nullptr || !props->HasKey(key, true)) {
        lua_pushnil(L);
        return 1;
    }
    // The key can exist and still give no String, hence the fallback name in the lookup that
    // follows.
    const String* name = props->GetKeyValue<String>(key, true);
    SkeletonInstance::AdditionalNode* target =
        instance->FindAdditionalNode(Symbol(name != nullptr ? name->c_str() : "LookHere"), true);
    ScriptManager::PushVector3(L, target->mData.mNode.GetWorldPosition());
    return 1;
}

}  // namespace ScriptWalkAnimatorFunctions
