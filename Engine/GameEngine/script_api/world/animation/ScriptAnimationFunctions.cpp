#include "script_api/world/animation/ScriptAnimationFunctions.h"

#include <lua.hpp>

#include "animation/Animation.h"
#include "animation/chores/AnimationManager.h"
#include "animation/values/LuaAnimatedValueBase.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"
#include "script/runtime/PlaybackController.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptThread.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"

/// Playing single animations (.anm files) on agents and reading them. An animation argument is its
/// name (".anm" is added when the name has no extension), a symbol or a handle. `PlayAnimation`
/// binds the animation to an agent under a new playback controller and plays it on the agent's
/// scene time (so it pauses with the scene); `PlayAnimationAndWait` blocks a script thread until it
/// ends.
KV_SCRIPT_LIBRARY(gScriptLibrary_Animations, nullptr);

namespace {

// The loaded animation of argument `index`; null for anything that names none that loads.
Animation* AnimationScriptArgument(lua_State* L, int index, Handle<Animation>* pHandle = nullptr) {
    Handle<Animation> handle = ScriptWorldArguments::ToResourceHandle<Animation>(L, index);
    Animation* animation = handle.GetHandleObjectInfo() != nullptr ? handle.GetObject() : nullptr;
    if (pHandle != nullptr)
        *pHandle = handle;
    return animation;
}

struct AnimationPlayOptions {
    int32_t mPriority = 0;
    bool mbLooping = false;
    bool mbMirrored = false;
};

// Binds the animation to the agent under a new controller and plays it; null without agent
// or animation.
Ptr<PlaybackController> AnimationScriptPlay(Agent* agent, const Handle<Animation>& handle, Animation* animation,
                                            const AnimationPlayOptions& options) {
    if (agent == nullptr || animation == nullptr)
        return nullptr;
    AnimationManager* manager = AnimationManager::GetOrCreate(agent->GetNode());
    if (manager == nullptr)
        return nullptr;
    manager->SetAgent(Ptr<Agent>(agent));
    Ptr<PlaybackController> controller(new PlaybackController());
    // The controller keeps the animation loaded while its values are bound.
    controller->HoldHandle(handle);
    controller->SetLength(animation->mLength);
    controller->SetPriority(options.mPriority);
    if (options.mbLooping)
        controller->mFlags.Set(ePlaybackLooping);
    else
        controller->mFlags.Clear(ePlaybackLooping);
    if (options.mbMirrored)
        controller->mFlags.Set(ePlaybackMirrored);
    else
        controller->mFlags.Clear(ePlaybackMirrored);
    manager->ApplyAnimation(controller, animation, eApplyAll, HandleBase());
    // The play runs on its agent's scene time (paused with the scene).
    if (controller->GetRootOwnerObject() == nullptr && agent->GetScene() != nullptr)
        controller->SetRootOwnerObject(agent->GetScene());
    controller->SetName(animation->mName);
    controller->Play();
    return controller;
}

// Reads agent (1) and animation (2), clears the stack, plays and pushes the controller (nil
// for none).
int AnimationScriptPlayAndPush(lua_State* L, const AnimationPlayOptions& options) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    Handle<Animation> handle;
    Animation* animation = AnimationScriptArgument(L, 2, &handle);
    lua_settop(L, 0);
    Ptr<PlaybackController> controller = AnimationScriptPlay(agent, handle, animation, options);
    ScriptManager::PushValue(L, controller.Get(), controller ? GetTypeDescription<PlaybackController>() : nullptr);
    return 1;
}

// AnimationCreate(...) -> its arguments, then false: animations are not made by scripts.
int luaAnimationCreate(lua_State* L) {
    lua_pushboolean(L, 0);
    return lua_gettop(L);
}

// AnimationGetName(animation) -> Symbol, or nil
int luaAnimationGetName(lua_State* L) {
    Animation* animation = AnimationScriptArgument(L, 1);
    lua_settop(L, 0);
    if (animation == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    Symbol name = animation->mName;
    ScriptManager::PushValue(L, &name, GetTypeDescription<Symbol>());
    return 1;
}

// AnimationGetLength(animation) -> seconds; 0 without an animation
int luaAnimationGetLength(lua_State* L) {
    Animation* animation = AnimationScriptArgument(L, 1);
    lua_settop(L, 0);
    lua_pushnumber(L, animation != nullptr ? animation->mLength : 0.0f);
    return 1;
}

// AnimationClear(animation) -> whether there was an animation to empty
int luaAnimationClear(lua_State* L) {
    Animation* animation = AnimationScriptArgument(L, 1);
    lua_settop(L, 0);
    if (animation != nullptr)
        animation->ClearValues();
    lua_pushboolean(L, animation != nullptr);
    return 1;
}

// PlayAnimationAndWait(agent, animation [, priority]): the priority counts only with exactly
// three arguments. The thread resumes when the controller ends; nil at once without one.
// Outside a script thread the yield is Lua's error.
int luaPlayAnimationAndWait(lua_State* L) {
    {
        AnimationPlayOptions options;
        if (lua_gettop(L) == 3)
            options.mPriority = ScriptManager::ToInt32(L, 3);
        Agent* agent = ScriptManager::GetAgent(L, 1);
        Handle<Animation> handle;
        Animation* animation = AnimationScriptArgument(L, 2, &handle);
        lua_settop(L, 0);
        Ptr<PlaybackController> controller = AnimationScriptPlay(agent, handle, animation, options);
        if (!controller) {
            lua_pushnil(L);
            return 1;
        }
        if (ScriptThread* thread = ScriptManager::GetCurrentThread(L))
            thread->WaitOnController(controller);
    }
    // Lua leaves by a long jump: nothing with a destructor may be alive here.
    return ScriptManager::YieldForWait(L, "PlayAnimationAndWait");
}

// PlayAnimation(agent, animation [, priority [, looping [, mirrored]]]) -> controller or nil
int luaPlayAnimation(lua_State* L) {
    const int n = lua_gettop(L);
    AnimationPlayOptions options;
    if (n >= 3)
        options.mPriority = ScriptManager::ToInt32(L, 3);  // truncated, held to the int32 range
    options.mbLooping = lua_toboolean(L, 4) != 0;
    options.mbMirrored = lua_toboolean(L, 5) != 0;
    return AnimationScriptPlayAndPush(L, options);
}

// PlayAnimationLooping(agent, animation [, mirrored]) -> controller or nil
int luaPlayAnimationLooping(lua_State* L) {
    AnimationPlayOptions options;
    options.mbLooping = true;
    options.mbMirrored = lua_toboolean(L, 3) != 0;
    return AnimationScriptPlayAndPush(L, options);
}

// PlayAnimationMirrored(agent, animation [, looping]) -> controller or nil
int luaPlayAnimationMirrored(lua_State* L) {
    AnimationPlayOptions options;
    options.mbMirrored = true;
    options.mbLooping = lua_toboolean(L, 3) != 0;
    return AnimationScriptPlayAndPush(L, options);
}

// AnimationAddLuaEntry(animation, table): a value made from the table joins the animation's
// values; true. An animation that does not load adds nothing (still true, as scripts expect).
// An entry that is not a table fails as Lua's own field read does ("attempt to index ...");
// one that can be indexed without being a table (a text) adds nothing.
int luaAnimationAddLuaEntry(lua_State* L) {
    // Before anything with a destructor lives: Lua's error leaves by a long jump.
    if (!lua_istable(L, 2)) {
        lua_getfield(L, 2, "name");
        lua_pop(L, 1);
    }
    Handle<Animation> handle = ScriptWorldArguments::ToResourceHandle<Animation>(L, 1);
    Animation* animation = handle.GetObject();
    // An entry an earlier game added (its table closed with that game's state) is re-made.
    if (animation != nullptr && lua_istable(L, 2) && !LuaAnimatedValueBase::RemakeEntryWithoutTable(*animation, L, 2)) {
        auto* value = new LuaAnimatedValueBase();
        value->InitFromTable(L, 2);
        if (animation->mValues.AddElement(Ptr<AnimationValueInterfaceBase>(value)) == nullptr)
            delete value;
    }
    lua_settop(L, 0);
    lua_pushboolean(L, 1);
    return 1;
}

}  // namespace

// In the order of the library's name table.
/// AnimationCreate(...) -> ..., bool
/// Does nothing here, since scripts do not make animations; kept so that games that call it run. It
/// gives back its arguments followed by false.
/// Bad: arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_Animations, "AnimationCreate", luaAnimationCreate);
/// AnimationGetName(animation: resource) -> symbol|nil
/// The name the animation holds, as a symbol.
/// Bad: an animation that does not load gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Animations, "AnimationGetName", luaAnimationGetName);
/// AnimationGetLength(animation: resource) -> number
/// The animation's length in seconds.
/// Bad: an animation that does not load gives 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Animations, "AnimationGetLength", luaAnimationGetLength);
/// AnimationClear(animation: resource) -> bool
/// Empties the loaded animation of every value it animates (until it is loaded again); true when it
/// loaded.
/// Bad: an animation that does not load gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Animations, "AnimationClear", luaAnimationClear);
/// PlayAnimationAndWait(agent: agent, animation: resource, [priority: integer = 0]) -> nothing
/// Plays the animation once on the agent and blocks the calling script thread until its controller
/// ends. It must run in a script thread.
/// Bad: an agent that does not exist or an animation that does not load gives nil at once; outside
/// a script thread the animation starts, "PlayAnimationAndWait outside a script thread does not
/// wait" is printed and the call returns at once. `priority` counts only as the third of exactly three arguments.
KV_SCRIPT_FUNCTION(gScriptLibrary_Animations, "PlayAnimationAndWait", luaPlayAnimationAndWait);
/// PlayAnimation(agent: agent, animation: resource, [priority: integer = 0], [looping: bool = false],
/// [mirrored: bool = false]) -> controller|nil
/// Plays the animation on the agent under a new controller and gives it back; a higher `priority`
/// wins where animations move the same values. With `looping` it repeats until stopped; with
/// `mirrored` it plays left for right.
/// Bad: an agent that does not exist or an animation that does not load gives nil; a `priority` of
/// nil or not a number counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Animations, "PlayAnimation", luaPlayAnimation);
/// PlayAnimationLooping(agent: agent, animation: resource, [mirrored: bool = false]) -> controller|nil
/// Plays the animation on the agent at priority 0, repeating until its controller is stopped, and
/// gives the controller back.
/// Bad: an agent that does not exist or an animation that does not load gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Animations, "PlayAnimationLooping", luaPlayAnimationLooping);
/// PlayAnimationMirrored(agent: agent, animation: resource, [looping: bool = false]) -> controller|nil
/// Plays the animation mirrored (left for right) on the agent at priority 0 and gives the
/// controller back.
/// Bad: an agent that does not exist or an animation that does not load gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Animations, "PlayAnimationMirrored", luaPlayAnimationMirrored);
/// AnimationAddLuaEntry(animation: resource, entry: table) -> bool
/// Adds to the loaded animation a value computed by script: `entry` holds "name" (the animated
/// value's name, such as a property key), "data_type" (its value type's name, such as "float"),
/// "type" (the value kind, a number), "behaviour" (1, or 2 for a value that returns to the agent's
/// own once no controller drives it) and "ComputeValue", a function called each frame as
/// `ComputeValue(entry, controller, time)` whose first result is the value. A number given for a
/// text field is read as its text, a text of digits for a number field as that number. An entry
/// added by an earlier game is made again from the new table. A `ComputeValue` that raises an
/// error is not reported: that evaluation contributes nothing.
/// Bad: an `entry` that is not a table raises Lua's error of indexing it ("attempt to index a
/// number value" and the like; a text adds nothing); an animation that does not load adds nothing
/// and the answer is still true.
KV_SCRIPT_FUNCTION(gScriptLibrary_Animations, "AnimationAddLuaEntry", luaAnimationAddLuaEntry);
