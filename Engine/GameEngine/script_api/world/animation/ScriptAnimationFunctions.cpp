#include "script_api/world/animation/ScriptAnimationFunctions.h"

#include <lua.hpp>

#include "animation/Animation.h"
#include "animation/values/LuaAnimatedValueBase.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"

KV_SCRIPT_LIBRARY(gScriptLibrary_Animations, nullptr);

namespace {

// AnimationAddLuaEntry(animation, table): a value made from the table joins the animation's
// values; true. An animation that does not load, or no table, adds nothing (still true, as
// scripts expect).
int luaAnimationAddLuaEntry(lua_State* L) {
    Handle<Animation> handle = ScriptWorldArguments::ToResourceHandle<Animation>(L, 1);
    Animation* animation = handle.GetObject();
    if (animation != nullptr && lua_istable(L, 2)) {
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

KV_SCRIPT_FUNCTION(gScriptLibrary_Animations, "AnimationAddLuaEntry", luaAnimationAddLuaEntry);
