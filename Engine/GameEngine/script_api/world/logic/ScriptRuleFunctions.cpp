#include "script_api/world/logic/ScriptRuleFunctions.h"

#include <lua.hpp>

#include "resource/handles/HandleObjectInfo.h"
#include "script/rules/Rules.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptObject.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"

KV_SCRIPT_LIBRARY(gScriptLibrary_Rules, nullptr);

namespace {

constexpr const char* kRuleScriptError = "ScriptError";

// The rule set named by the argument at `index`, loaded; null (reported) when there is none.
Rules* RulesArgument(lua_State* L, int index, const char* function) {
    const char* typeName = luaL_typename(L, index);  // before a number is read as its text
    Handle<Rules> handle = ScriptWorldArguments::ToResourceHandle<Rules>(L, index);
    Rules* rules = handle.GetHandleObjectInfo() != nullptr ? handle.GetObject() : nullptr;
    if (rules == nullptr)
        ScriptManager::Report(kRuleScriptError, "%s: no rule set for argument %d (%s)\n", function, index, typeName);
    return rules;
}

// The rule of the script object at `index`: a Rule, or a handle record of one (loaded on
// demand). Nil gives none silently; anything else gives none with a report.
Rule* RuleArgument(lua_State* L, int index, const char* function) {
    if (lua_isnoneornil(L, index))
        return nullptr;
    Ptr<ScriptObject> object =
        ScriptManager::IsScriptObject(L, index) ? ScriptManager::ToScriptObject(L, index, false) : Ptr<ScriptObject>();
    Rule* rule = nullptr;
    if (object && object->GetObject() != nullptr) {
        if (object->GetType() == GetTypeDescription<Rule>()) {
            rule = static_cast<Rule*>(object->GetObject());
        } else if (object->GetType() == GetTypeDescription<HandleObjectInfo>()) {
            auto* info = static_cast<HandleObjectInfo*>(object->GetObject());
            if (info->mpDescription == GetTypeDescription<Rule>()) {
                info->EnsureIsLoaded();
                rule = static_cast<Rule*>(info->mpObject);
            }
        }
    }
    if (rule == nullptr)
        ScriptManager::Report(kRuleScriptError, "%s: argument %d is no rule (%s)\n", function, index,
                              luaL_typename(L, index));
    return rule;
}

// RulesSetActive(ruleSet, active)
int luaRulesSetActive(lua_State* L) {
    Rules* rules = RulesArgument(L, 1, "RulesSetActive");
    const bool active = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (rules != nullptr)
        rules->SetActive(active);
    return 0;
}

// RulesExecute(ruleSet): every rule in name order, whether the set is active or not.
int luaRulesExecute(lua_State* L) {
    Rules* rules = RulesArgument(L, 1, "RulesExecute");
    lua_settop(L, 0);
    if (rules != nullptr)
        rules->ExecuteAll();
    return 0;
}

// RuleExecute(rule): the actions when the conditions hold, else the else-actions.
int luaRuleExecute(lua_State* L) {
    Rule* rule = RuleArgument(L, 1, "RuleExecute");
    lua_settop(L, 0);
    if (rule != nullptr)
        rule->Execute();
    return 0;
}

// RuleTestCondition(rule) -> bool; true without a rule.
int luaRuleTestCondition(lua_State* L) {
    Rule* rule = RuleArgument(L, 1, "RuleTestCondition");
    lua_settop(L, 0);
    lua_pushboolean(L, rule == nullptr || rule->TestConditions());
    return 1;
}

// RulePerformActions(rule): the actions without testing the conditions.
int luaRulePerformActions(lua_State* L) {
    Rule* rule = RuleArgument(L, 1, "RulePerformActions");
    lua_settop(L, 0);
    if (rule != nullptr)
        rule->PerformActions();
    return 0;
}

// RulesEdit(name) and RulesAddAgentSelectionFilter(a, b): accepted, nothing to do here.
int luaIgnoreArguments(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

}  // namespace

KV_SCRIPT_FUNCTION(gScriptLibrary_Rules, "RulesSetActive", luaRulesSetActive);
KV_SCRIPT_FUNCTION(gScriptLibrary_Rules, "RulesExecute", luaRulesExecute);
KV_SCRIPT_FUNCTION(gScriptLibrary_Rules, "RuleExecute", luaRuleExecute);
KV_SCRIPT_FUNCTION(gScriptLibrary_Rules, "RuleTestCondition", luaRuleTestCondition);
KV_SCRIPT_FUNCTION(gScriptLibrary_Rules, "RulePerformActions", luaRulePerformActions);
KV_SCRIPT_FUNCTION(gScriptLibrary_Rules, "RulesEdit", luaIgnoreArguments);
KV_SCRIPT_FUNCTION(gScriptLibrary_Rules, "RulesAddAgentSelectionFilter", luaIgnoreArguments);
