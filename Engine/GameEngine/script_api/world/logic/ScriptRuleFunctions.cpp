#include "script_api/world/logic/ScriptRuleFunctions.h"

#include <lua.hpp>

#include "resource/handles/HandleObjectInfo.h"
#include "script/rules/Rules.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptObject.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"

/// Rules: game logic authored without script text. A rule set (a ".rules" resource) holds named rules; each
/// rule has conditions that compare property values (of the game logic or of agents named in the rule, or
/// the "Execution Count" of a graph dialog node named by its id: how often that node ran in the game),
/// actions that set, add to or subtract from them, and else-actions. A run-once rule becomes inactive once it
/// has run, and that mark is kept in a runtime property set saved with the game. Start with
/// RulesExecute for a whole set and RuleExecute for one rule.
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

/// RulesSetActive(ruleSet: resource, active: bool) -> nothing
/// Sets the rule set's active mark. Nothing in the engine runs rule sets on its own, and RulesExecute runs a
/// set whether it is marked active or not, so the mark changes no behaviour here.
/// Bad: a rule set that does not exist or does not load reports "RulesSetActive: no rule set for argument 1
/// (<type>)" and does nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Rules, "RulesSetActive", luaRulesSetActive);
/// RulesExecute(ruleSet: resource) -> nothing
/// Runs every rule of the set (".rules" is added to a name without an extension) in the order of their
/// names: the actions of each rule whose conditions hold, the else-actions of the others. Inactive rules
/// (run-once rules that ran) do nothing.
/// Bad: a rule set that does not exist or does not load reports "RulesExecute: no rule set for argument 1
/// (<type>)" and runs nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Rules, "RulesExecute", luaRulesExecute);
/// RuleExecute(rule: table) -> nothing
/// Runs one rule, given as its script object: its actions when it is active and its conditions hold, else
/// its else-actions. An inactive rule does nothing.
/// Bad: nil does nothing; anything that is not a rule reports "RuleExecute: argument 1 is no rule (<type>)"
/// and does nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Rules, "RuleExecute", luaRuleExecute);
/// RuleTestCondition(rule: table) -> bool
/// Whether the rule is active and its conditions hold now; nothing is changed.
/// Bad: nil answers true; anything that is not a rule reports "RuleTestCondition: argument 1 is no rule
/// (<type>)" and answers true.
KV_SCRIPT_FUNCTION(gScriptLibrary_Rules, "RuleTestCondition", luaRuleTestCondition);
/// RulePerformActions(rule: table) -> nothing
/// Runs the rule's actions without testing its conditions; an inactive rule does nothing, and a run-once rule
/// becomes inactive.
/// Bad: nil does nothing; anything that is not a rule reports "RulePerformActions: argument 1 is no rule
/// (<type>)" and does nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Rules, "RulePerformActions", luaRulePerformActions);
/// RulesEdit(ruleSet: any) -> nothing
/// Does nothing here (there is no rule editor); kept so that games that call it run.
/// Bad: any argument is accepted and ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_Rules, "RulesEdit", luaIgnoreArguments);
/// RulesAddAgentSelectionFilter(first: any, second: any) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: any arguments are accepted and ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_Rules, "RulesAddAgentSelectionFilter", luaIgnoreArguments);
