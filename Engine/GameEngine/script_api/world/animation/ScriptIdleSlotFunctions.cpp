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

/// Changing the defaults of idle slots: how idles in a slot fade in, change and fade out, the
/// slot's base priority and its display name. The defaults live in the preferences (from the
/// project's "project_idle.prop"), under keys such as "Idle Defaults: Background Slot" and "Idle
/// Defaults: Idle Slot 1" to "10"; `IdleGetSlotDefaults` gives them, and the setters change them in
/// place for every idle started afterwards.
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
/// IdleGetSlotDefaults(slotKey: string) -> any
/// The defaults stored under the preference key `slotKey` ("Idle Defaults: Idle Slot 1"), as a
/// script object of the stored value: the setters below change the preferences' defaults through
/// it.
/// Bad: a key with no idle slot defaults (missing, or holding another type) reports
/// "IdleGetSlotDefaults: no defaults for slot "<slotKey>"" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_IdleSlots, "IdleGetSlotDefaults", luaIdleGetSlotDefaults);
/// IdleSetSlotDefaultsBasePriority(defaults: any, priority: integer) -> nothing
/// Sets the base priority of the slot's idles (-99999 means unset: priority 100 is then used).
/// Bad: a `defaults` that is not a script object reports "script object expected, got <type>" (a
/// plain table "table is no script object") and a resource of another type "expected idle slot
/// defaults, got a resource of another type"; each changes nothing; a `priority` that is not a
/// number sets 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_IdleSlots, "IdleSetSlotDefaultsBasePriority", luaIdleSetSlotDefaultsBasePriority);
/// IdleSetSlotDefaultsFriendlyName(defaults: any, name: string) -> nothing
/// Sets the slot's display name.
/// Bad: a `defaults` that is not a script object reports "script object expected, got <type>" (a
/// plain table "table is no script object") and a resource of another type "expected idle slot
/// defaults, got a resource of another type"; each changes nothing; a name that is not a string or
/// number sets "".
KV_SCRIPT_FUNCTION(gScriptLibrary_IdleSlots, "IdleSetSlotDefaultsFriendlyName", luaIdleSetSlotDefaultsFriendlyName);
/// IdleSetSlotDefaultsTransitionStyle(defaults: any, transition: string, style: string) -> nothing
/// Sets how one of the slot's transitions blends: `transition` is "in" (an idle starting),
/// "transition" (one idle changing to another) or "out" (stopping); `style` is "ease", "immediate"
/// or "linear" (any case).
/// Bad: an unknown transition or style changes nothing, quietly; a `defaults` that is not idle slot
/// defaults is reported as for `IdleSetSlotDefaultsBasePriority`.
KV_SCRIPT_FUNCTION(gScriptLibrary_IdleSlots, "IdleSetSlotDefaultsTransitionStyle", luaIdleSetSlotDefaultsTransitionStyle);
/// IdleSetSlotDefaultsTransitionTime(defaults: any, transition: string, seconds: number) -> nothing
/// Sets how long one of the slot's transitions ("in", "transition" or "out", any case) takes, in
/// seconds (-1 means unset: the slot's default, then 0.25 s, is used).
/// Bad: an unknown transition changes nothing, quietly; a `seconds` that is not a number sets 0; a
/// `defaults` that is not idle slot defaults is reported as for `IdleSetSlotDefaultsBasePriority`.
KV_SCRIPT_FUNCTION(gScriptLibrary_IdleSlots, "IdleSetSlotDefaultsTransitionTime", luaIdleSetSlotDefaultsTransitionTime);
