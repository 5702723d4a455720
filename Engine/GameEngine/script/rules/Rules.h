#pragma once
// Game logic that designers author without script text. A Rule holds three logic groups:
// conditions, actions and else-actions. A condition group compares the values its items
// expect with the current values of property sets; an action group writes values into them
// (set, add, subtract). A run-once rule marks itself inactive in a runtime property set that
// is saved with the game. Rules holds named rules. Main thread only.
//
//     Rules rules;
//     Rule* rule = rules.AddRule(String("OpenDoor"));
//     rule->mConditions.GetItem(String("Game Logic"), true)->mKeys.SetKeyValue<bool>(Symbol("Has Key"), true);
//     rule->mActions.GetItem(String("Door"), true)->mKeys.SetKeyValue<bool>(Symbol("Open"), true);
//     rule->Execute();
//
// An item's target comes from its name: "Game Logic" is the set handed to the group; a
// dialog object id ("{........-....-....-....-............}") reads that object's
// "Execution Count"; any other name is the agent of that name (its property set), or the set
// handed to the group when no such agent exists.
//
// Rules is a resource ("rules"). Stored form, each member through its type's serialisation:
//
//   Rules      mFlags, mhLogicProps, then one block: the rule names (Set<String>) and, per
//              name in that order, the Rule
//   Rule       mName, mRuntimePropName, mFlags, mConditions, mActions, mElse, mAgentCategory
//   LogicGroup mOperator, mItems (Map<String, LogicItem>), mLogicGroups (DCArray<LogicGroup>),
//              mGroupOperator, mType, mName
//   LogicItem  Baseclass_PropertySet (its keys), mName, mKeyNegateList, mKeyComparisonList,
//              mKeyActionList
//
// A loaded rule binds its runtime set (unless eNoRuntimeProperties) and the game-logic set; a
// group that holds items and nested groups at once loses the nested groups (the stream is
// marked converted).
#include <cstdint>
#include <map>
#include <memory>

#include "containers/DCArray.h"
#include "containers/Map.h"
#include "core/base/Flags.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "resource/propertyset/PropertySet.h"

class MetaStream;

class LogicGroup {
public:
    enum Operator : int32_t { eAnd = 1, eOr = 2 };
    enum Type : int32_t { eCondition = 1, eAction = 2 };
    // Per-key comparison codes; a negated test takes the opposite code (1<->4, 2<->3).
    enum Comparison : int32_t { eEqual = 0, eLess = 1, eGreater = 2, eLessOrEqual = 3, eGreaterOrEqual = 4 };
    enum Action : int32_t { eSet = 0, eAdd = 1, eSubtract = 2 };

    // One item: the values it expects or writes are its own keys; per key a negation, a
    // comparison code and an action code (absent: false, equal, set).
    class LogicItem {
    public:
        // Bit of the item's key set that marks it as an item's.
        static constexpr int32_t kItemSetFlag = 0x20;

        LogicItem() { mKeys.mPropertyFlags.Set(kItemSetFlag); }
        LogicItem(const LogicItem& other);
        // Takes the other item's keys (not its parents), name and per-key codes.
        LogicItem& operator=(const LogicItem& other);

        PropertySet mKeys;  // stored as the item's base class
        String mName;
        Map<Symbol, bool> mKeyNegateList;
        Map<Symbol, int32_t> mKeyComparisonList;
        Map<Symbol, int32_t> mKeyActionList;

        // The item's test of `target` (the group's set) with operator `op`.
        bool Evaluate(const Handle<PropertySet>& target, int32_t op);
        // The item's actions on `target`; true when no key failed.
        bool PerformActions(const Handle<PropertySet>& target);
        // Copies the keys, values and parents of `keys`; each of its own keys that has no codes
        // yet becomes an un-negated equality test and a set action.
        void AddKeysFrom(const PropertySet& keys);
    };

    LogicGroup() = default;
    LogicGroup(int32_t op, int32_t type) : mOperator(op), mGroupOperator(op), mType(type) {}

    // Operators and type 1, no items, no nested groups.
    void Clear();
    // No items, and every nested group empty.
    bool IsEmpty() const;
    // The condition test on the set `handle` names: false for an empty or unloadable handle,
    // true for an empty group.
    bool Evaluate(const Handle<PropertySet>& handle);
    // Every item (or, without items, every nested group) performs its actions; true when all
    // succeeded. An empty group succeeds.
    bool PerformActions(const Handle<PropertySet>& handle);
    // The item named "Game Logic" (else every nested group's) takes the set as its parent.
    void SetPropertySet(const Handle<PropertySet>& handle);
    void ReleasePropertySet();
    // A group with both items and nested groups loses the nested groups; sets *pOutRemoved.
    void RemoveMixedGroups(bool* pOutRemoved);
    // The item `name` ("Game Logic" for an empty name); with `create` made when absent.
    LogicItem* GetItem(const String& name, bool create);
    // The item `name` (made when absent) takes the keys and parents of `keys`; nothing when
    // it has no keys.
    void AddItemFromProperties(const PropertySet& keys, const String& name);
    // Whether `props` (with its parents) holds every key of every item named "Game Logic";
    // a group without items answers for its nested groups.
    bool HasGameLogicKeys(const Handle<PropertySet>& props) const;

    int32_t mOperator = eAnd;
    Map<String, LogicItem> mItems;   // by name
    DCArray<LogicGroup> mLogicGroups;  // used only without items
    int32_t mGroupOperator = eAnd;
    int32_t mType = eCondition;
    String mName{"0"};

private:
    bool Test(const Handle<PropertySet>& handle);
};

class Rule {
public:
    enum Flag : int32_t {
        eRunOnce = 0x20,                // after its actions ran the rule becomes inactive
        eNoRuntimeProperties = 0x40,    // the runtime set is not bound when the rule is loaded
    };

    // Bound to the game-logic set.
    Rule();
    Rule(const Rule& other) = default;
    Rule& operator=(const Rule& other) = default;
    // Scripts that still hold the rule's table find no rule there any more.
    ~Rule();

    // True unless the runtime set is bound and holds "Inactive" true.
    bool IsActive();
    // Sets "Inactive" true in the bound runtime set.
    void SetInactive();
    // False when inactive; else the condition group's test.
    bool TestConditions();
    // True (nothing done) when inactive; else the actions; a run-once rule then goes inactive.
    bool PerformActions();
    bool PerformElseActions();
    // The actions when active and the conditions hold, else the else-actions.
    bool Execute();
    bool IsEmpty() const { return mActions.IsEmpty() && mConditions.IsEmpty(); }
    void ClearGroups();
    // The set the groups read and write by default.
    void SetPropertySet(const Handle<PropertySet>& handle);
    // Binds the runtime set named mRuntimePropName (what loading a rule does unless
    // eNoRuntimeProperties); creates "Inactive" false there when absent.
    void BindRuntimeProperties();

    Handle<PropertySet> mhLogicProps;
    String mName;
    String mRuntimePropName;
    String mAgentCategory;
    Flags mFlags;
    int32_t mScriptLockCount = 0;
    Handle<PropertySet> mhRuntimeProps;
    LogicGroup mConditions{LogicGroup::eAnd, LogicGroup::eCondition};
    LogicGroup mActions{LogicGroup::eAnd, LogicGroup::eAction};
    LogicGroup mElse{LogicGroup::eAnd, LogicGroup::eAction};

private:
    bool RunGroup(LogicGroup& group);
};

// Named rules, owned.
class Rules {
public:
    // What rules need of areas above the script runtime, installed at start-up: an agent's
    // property set by name (null when there is none), a dialog object's execution count, and
    // the runtime property set of a name (made when absent).
    struct Services {
        PropertySet* (*mpFindAgentProperties)(const Symbol& name) = nullptr;
        int32_t (*mpGetExecutionCount)(const Symbol& dialogObject) = nullptr;
        Handle<PropertySet> (*mpGetRuntimeProperties)(const Symbol& name) = nullptr;
    };
    static void SetServices(const Services* services);
    static const Services& GetServices();

    Rules();
    ~Rules();
    // A deep copy: the copy owns copies of the rules.
    Rules(const Rules& other);
    Rules& operator=(const Rules&) = delete;

    // A new rule named so, bound to mhLogicProps; the existing one when the name is taken.
    Rule* AddRule(const String& name);
    Rule* FindRule(const String& name) const;
    void RemoveRule(const String& name);
    // The rule takes the new name. Refused (false, reported) when another rule has it; false
    // when no rule has the old name.
    bool RenameRule(const String& oldName, const String& newName);
    void ToggleRunOnce(const String& name);
    void SetPropertySet(const Handle<PropertySet>& handle);
    void SetActive(bool active);
    // Every rule in name order: its actions when its conditions hold, else its else-actions.
    void ExecuteAll();

    // Reads or writes the rules after the members (the rule names, then each rule); reading
    // replaces rules of the same name. 0 when a rule or the names do not read.
    int SerializeRules(MetaStream* stream);

    Flags mFlags;
    Handle<PropertySet> mhLogicProps;
    std::map<String, std::unique_ptr<Rule>> mRuleMap;  // owning; stored by SerializeRules
};

KV_META_CLASS_NAME(LogicGroup)
KV_META_CLASS_NAME(LogicGroup::LogicItem)
KV_META_CLASS_NAME(Rule)
KV_META_CLASS_NAME(Rules)
KV_META_DECLARE_TYPE(LogicGroup)
KV_META_DECLARE_TYPE(LogicGroup::LogicItem)
KV_META_DECLARE_TYPE(Rule)
KV_META_DECLARE_TYPE(Rules)
