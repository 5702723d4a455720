#include "script_api/world/animation/ScriptIdleSlotFunctions.h"

#include <lua.hpp>

#include "animation/idles/IdleSlotDefaults.h"
#include "engine/GameEngine.h"
#include "core/text/String.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptObject.h"
#include "resource/handles/Handle.h"

KV_SCRIPT_LIBRARY(gScriptLibrary_IdleSlots, nullptr);

namespace {

// The defaults the script object at `index` stands for: the value itself, or the object of a
// resource record of that type (loaded). Null, reported, for a record of another type; null
// for anything else.
IdleSlotDefaults* IdleSlotScriptDefaults(lua_State* L, int index) {
    MetaClassDescription* wanted = GetTypeDescription<IdleSlotDefaults>();
    Ptr<ScriptObject> object = ScriptManager::ToScriptObject(L, index, false);
    if (object && object->GetType() == wanted)
        return static_cast<IdleSlotDefaults*>(object->GetObject());
    if (lua_type(L, index) != LUA_TTABLE)
        return nullptr;
    HandleBase record = ScriptManager::GetHandle(L, index);
    if (record.GetHandleObjectInfo() == nullptr)
        return nullptr;
    if (record.GetHandleMetaClassDescription() != wanted) {
        ScriptManager::Report("ScriptError", "expected idle slot defaults, got a resource of another type\n");
        return nullptr;
    }
    return static_cast<IdleSlotDefaults*>(record.GetHandleObjectInfo()->GetHandleObject());
}

String IdleSlotScriptText(lua_State* L, int index) {
    const char* text = lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER
                           ? lua_tolstring(L, index, nullptr)
                           : nullptr;
    return text != nullptr ? String(text) : String();
}

// The transition the word names ("in", "transition", "out", any case); null for others.
IdleTransitionSettings* IdleSlotTransition(IdleSlotDefaults& defaults, const String& which) {
    if (which.EqualsNoCase("in"))
        return &defaults.mTransitionInDefault;
    if (which.EqualsNoCase("transition"))
        return &defaults.mTransitionDefault;
    if (which.EqualsNoCase("out"))
        return &defaults.mTransitionOutDefault;
    return nullptr;
}

// IdleGetSlotDefaults(slot name) -> the stored defaults' script object, or nil
int luaIdleGetSlotDefaults(lua_State* L) {
    const String name = IdleSlotScriptText(L, 1);
    lua_settop(L, 0);
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    // The first set holding the key decides: a value of another type there is no answer.
    IdleSlotDefaults* found = prefs != nullptr ? prefs->GetKeyValue<IdleSlotDefaults>(Symbol(name.c_str()), true)
                                               : nullptr;
    if (found == nullptr) {
        ScriptManager::Report("ScriptError", "IdleGetSlotDefaults: no defaults for slot \"%s\"\n", name.c_str());
        lua_pushnil(L);
        return 1;
    }
    ScriptManager::PushValue(L, found, GetTypeDescription<IdleSlotDefaults>());
    return 1;
}

// IdleSetSlotDefaultsBasePriority(defaults, priority)
int luaIdleSetSlotDefaultsBasePriority(lua_State* L) {
    IdleSlotDefaults* defaults = IdleSlotScriptDefaults(L, 1);
    const int32_t priority = ScriptManager::ToInt32(L, 2);
    lua_settop(L, 0);
    if (defaults != nullptr)
        defaults->mBasePriority = priority;
    return 0;
}

// IdleSetSlotDefaultsFriendlyName(defaults, name)
int luaIdleSetSlotDefaultsFriendlyName(lua_State* L) {
    IdleSlotDefaults* defaults = IdleSlotScriptDefaults(L, 1);
    const String name = IdleSlotScriptText(L, 2);
    lua_settop(L, 0);
    if (defaults != nullptr)
        defaults->mSlotFriendlyName = Symbol(name.c_str());
    return 0;
}

// IdleSetSlotDefaultsTransitionStyle(defaults, "in"|"transition"|"out", "ease"|"immediate"|"linear")
int luaIdleSetSlotDefaultsTransitionStyle(lua_State* L) {
    IdleSlotDefaults* defaults = IdleSlotScriptDefaults(L, 1);
    const String which = IdleSlotScriptText(L, 2);
    const String style = IdleSlotScriptText(L, 3);
    lua_settop(L, 0);
    IdleTransitionSettings* transition = defaults != nullptr ? IdleSlotTransition(*defaults, which) : nullptr;
    if (transition == nullptr)
        return 0;
    if (style.EqualsNoCase("ease"))
        transition->mTransitionStyle = IdleTransitionSettings::eStyleEased;
    else if (style.EqualsNoCase("immediate"))
        transition->mTransitionStyle = IdleTransitionSettings::eStyleImmediate;
    else if (style.EqualsNoCase("linear"))
        transition->mTransitionStyle = IdleTransitionSettings::eStyleLinear;
    return 0;
}

// IdleSetSlotDefaultsTransitionTime(defaults, "in"|"transition"|"out", seconds)
int luaIdleSetSlotDefaultsTransitionTime(lua_State* L) {
    IdleSlotDefaults* defaults = IdleSlotScriptDefaults(L, 1);
    const String which = IdleSlotScriptText(L, 2);
    const float seconds = static_cast<float>(lua_tonumber(L, 3));
    lua_settop(L, 0);
    if (IdleTransitionSettings* transition = defaults != nullptr ? IdleSlotTransition(*defaults, which) : nullptr)
        transition->mTransitionTime = seconds;
    return 0;
}

}  // namespace

// In the order of the library's name table.
KV_SCRIPT_FUNCTION(gScriptLibrary_IdleSlots, "IdleGetSlotDefaults", luaIdleGetSlotDefaults);
KV_SCRIPT_FUNCTION(gScriptLibrary_IdleSlots, "IdleSetSlotDefaultsBasePriority", luaIdleSetSlotDefaultsBasePriority);
KV_SCRIPT_FUNCTION(gScriptLibrary_IdleSlots, "IdleSetSlotDefaultsFriendlyName", luaIdleSetSlotDefaultsFriendlyName);
KV_SCRIPT_FUNCTION(gScriptLibrary_IdleSlots, "IdleSetSlotDefaultsTransitionStyle", luaIdleSetSlotDefaultsTransitionStyle);
KV_SCRIPT_FUNCTION(gScriptLibrary_IdleSlots, "IdleSetSlotDefaultsTransitionTime", luaIdleSetSlotDefaultsTransitionTime);
