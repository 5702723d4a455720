/*
 * Runs authored rules: a condition group is tested against property sets, and then the action or
 * the else-action group writes values into them. Calls go from Rules to Rule to LogicGroup to
 * LogicItem, with the game-logic handle passed down and a bool passed back. An item resolves its
 * name to a target anew on each test or action, using the callbacks in gServices, which have to be
 * installed before agents, execution counts or runtime sets can be found. A run-once rule records
 * its use in its runtime set, so BindRuntimeProperties must come before execution for that to take
 * effect.
 */
#include "script/rules/Rules.h"

#include "app/prefs/GameLogicProperties.h"
#include "containers/Set.h"
#include "core/console/ConsoleBase.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/propertyset/PropertyValue.h"
#include "script/runtime/ScriptObject.h"

namespace {

constexpr const char kGameLogicItem[] = "Game Logic";
constexpr const char kExecutionCountKey[] = "Execution Count";
constexpr const char kInactiveKey[] = "Inactive";

// Shared by all rules. Each pointer may be null: agent names then fall back to the handed set,
// execution counts read as 0, and BindRuntimeProperties binds nothing.
Rules::Services gServices;

// Where an item reads and writes.
struct ItemTarget {
    PropertySet* mpSet = nullptr;  // the set that is read and written
    bool mbDialogObject = false;   // reads come from the dialog object's execution count
    // Snapshot taken when the name is resolved. ReadTarget hands out its address, so the
    // ItemTarget must outlive the value pointer read from it.
    int32_t mExecutionCount = 0;
};

ItemTarget ResolveTarget(const String& name, const Handle<PropertySet>& handed) {
    ItemTarget target;
    target.mpSet = handed.GetObject();
    // Decided before the agent lookup, so an agent called "Game Logic" cannot take the place of
    // the handed set.
    if (name == String(kGameLogicItem))
        return target;
    if (name.IsGuidText()) {  // a dialog object id
        target.mbDialogObject = true;
        if (gServices.mpGetExecutionCount != nullptr)
            target.mExecutionCount = gServices.mpGetExecutionCount(Symbol(name));
        return target;
    }
    if (gServices.mpFindAgentProperties != nullptr) {
        if (PropertySet* agentProps = gServices.mpFindAgentProperties(Symbol(name)))
            target.mpSet = agentProps;
    }
    return target;
}

// The target's value and type of `key` for reading; false when it lacks the key.
bool ReadTarget(ItemTarget& target, const Symbol& key, const void** pOutValue, MetaClassDescription** pOutType) {
    if (target.mbDialogObject) {
        // Any other key counts as missing on a dialog object, which makes a test false and an
        // action fail.
        if (key != Symbol(kExecutionCountKey))
            return false;
        *pOutValue = &target.mExecutionCount;
        *pOutType = GetTypeDescription<int32_t>();
        return true;
    }
    if (target.mpSet == nullptr)
        return false;
    PropertySet::KeyInfo* info = nullptr;
    PropertySet* owner = nullptr;
    target.mpSet->FindKeyInfo(key, &info, &owner, PropertySet::eFindSearchParents);
    // A key that exists without a value is treated as missing, so both outputs are filled in
    // whenever the result is true.
    if (info == nullptr || !info->mValue.HasValue())
        return false;
    *pOutValue = info->mValue.GetData();
    *pOutType = info->mValue.GetType();
    return true;
}

template <class V>
V ValueOr(const Map<Symbol, V>& map, const Symbol& key, V fallback) {
    // Uses find, not operator[], so that looking up an absent key does not insert an entry for it.
    auto found = map.find(key);
    return found != map.end() ? found->second : fallback;
}

// The item's own keys, ordered by Symbol.
Set<Symbol> OwnKeys(const PropertySet& keys) {
    Set<Symbol> names;
    // Leaves out parents: the game-logic set attached by LogicGroup::SetPropertySet would
    // otherwise turn each of its keys into a test or a write.
    keys.GetKeys(names, false);
    return names;
}

// A value of `type` made for the duration of an action.
class TemporaryValue {
public:
    explicit TemporaryValue(MetaClassDescription* type) : mpType(type), mpObject(type->CreateObject()) {}
    ~TemporaryValue() { mpType->DeleteObject(mpObject); }
    // Two copies would delete the same object twice.
    TemporaryValue(const TemporaryValue&) = delete;
    TemporaryValue& operator=(const TemporaryValue&) = delete;
    void* Get() const { return mpObject; }

private:
    MetaClassDescription* mpType;
    void* mpObject;
};

}  // namespace

// ---- LogicGroup::LogicItem ----

bool LogicGroup::LogicItem::Evaluate(const Handle<PropertySet>& handed, int32_t op) {
    ItemTarget target = ResolveTarget(mName, handed);
    const Set<Symbol> keys = OwnKeys(mKeys);
    // Starts false, so an item without keys fails its test under either operator.
    bool result = false;
    for (const Symbol& key : keys) {
        PropertySet::KeyInfo* expected = nullptr;
        mKeys.FindKeyInfo(key, &expected, nullptr, 0);
        const void* value = nullptr;
        MetaClassDescription* type = nullptr;
        if (expected == nullptr || !ReadTarget(target, key, &value, &type))
            return false;  // a missing key ends the test, whatever the operator
        const void* wanted = expected->mValue.GetDataAs(type);
        const bool negate = ValueOr(mKeyNegateList, key, false);
        int32_t code = ValueOr(mKeyComparisonList, key, int32_t(eEqual));
        // Comes before the negation is applied, so a type mismatch is false for a negated key too.
        if (wanted == nullptr) {
            result = false;  // values of different types never compare
        } else if (code == eEqual) {
            result = Meta_AreEqual(value, wanted, type) != negate;
        } else if (code >= eLess && code <= eGreaterOrEqual) {
            // The target's value is the left operand. Example: a key expecting 10 with eLess,
            // negated, gets code 5 - 1 = 4 (eGreaterOrEqual), so a target value of 10 passes and 9
            // fails.
            if (negate)
                code = 5 - code;  // < becomes >=, > becomes <=
            result = type->Compare(value, wanted, code);
        } else {
            result = false;
        }
        // Key order matters with eOr. Given A before B, a match on A stops here and a missing B is
        // never noticed, while a missing A has already returned false without B being tried.
        if ((op == eAnd && !result) || (op == eOr && result))
            break;
    }
    return result;
}

bool LogicGroup::LogicItem::PerformActions(const Handle<PropertySet>& handed) {
    ItemTarget target = ResolveTarget(mName, handed);
    // A dialog object's count is read from the dialog object, but the dialog system keeps it:
    // what the action makes of it is written into the handed set.
    PropertySet* writeSet = target.mbDialogObject ? handed.GetObject() : target.mpSet;
    // Failures are collected and do not stop the loop: the remaining keys still run, and values
    // already written stay written.
    bool ok = true;
    for (const Symbol& key : OwnKeys(mKeys)) {
        PropertySet::KeyInfo* item = nullptr;
        mKeys.FindKeyInfo(key, &item, nullptr, 0);
        const void* current = nullptr;
        MetaClassDescription* type = nullptr;
        // An action does not create keys: the target, or one of its parents, must already hold the
        // key with a value, even for a plain set.
        if (item == nullptr || !item->mValue.HasValue() || !ReadTarget(target, key, &current, &type)) {
            ok = false;
            continue;
        }
        MetaClassDescription* itemType = item->mValue.GetType();
        const void* itemValue = item->mValue.GetData();
        const int32_t action = ValueOr(mKeyActionList, key, int32_t(eSet));
        // Scoped to one pass of the loop, so each continue below destroys it, yet it is still
        // alive when SetValue reads newValue from it.
        TemporaryValue computed(itemType);
        const void* newValue = itemValue;
        if (action == eAdd || action == eSubtract) {
            // Arithmetic needs both operands to be of one type, so a mismatch fails the key. A
            // plain set has no such condition and hands the item's own type to SetValue.
            const void* left = itemType == type ? current : nullptr;
            const bool done = left != nullptr && computed.Get() != nullptr &&
                              (action == eAdd ? itemType->Add(left, itemValue, computed.Get())
                                              : itemType->Subtract(left, itemValue, computed.Get()));
            if (!done) {
                ok = false;
                continue;
            }
            // Example: a dialog object's count is 3 and the item adds 1, so 4 goes into the handed
            // set. Running again while the count is still 3 writes 4 again, not 5, because the
            // left operand is the count and not the earlier result.
            newValue = computed.Get();
        } else if (action != eSet) {
            continue;  // unknown actions leave the key as it is
        }
        if (itemType == type && Meta_AreEqual(current, newValue, type))
            continue;  // no change: nothing written, no callback
        PropertySet::KeyInfo* written = nullptr;
        PropertySet* owner = nullptr;
        if (writeSet != nullptr)
            writeSet->FindKeyInfo(key, &written, &owner, PropertySet::eFindForWriting);
        // Also reached when there is no set to write to, as with an empty handed handle.
        if (written == nullptr || owner == nullptr) {
            ok = false;
            continue;
        }
        written->SetValue(owner, newValue, itemType);
    }
    return ok;
}

// ---- LogicGroup ----

LogicGroup::LogicItem::LogicItem(const LogicItem& other)
    : mKeys(other.mKeys),
      mName(other.mName),
      mKeyNegateList(other.mKeyNegateList),
      mKeyComparisonList(other.mKeyComparisonList),
      mKeyActionList(other.mKeyActionList) {
    // Set here as well as in the default constructor, so an item carries the mark whichever way it
    // was constructed.
    mKeys.mPropertyFlags.Set(kItemSetFlag);
}

LogicGroup::LogicItem& LogicGroup::LogicItem::operator=(const LogicItem& other) {
    if (this == &other)
        return *this;
    // Only attaching the game logic gives an item's keys a parent: a copy starts without one.
    mKeys.ImportFrom(other.mKeys, false, false, Handle<PropertySet>(), true);
    mName = other.mName;
    mKeyNegateList = other.mKeyNegateList;
    mKeyComparisonList = other.mKeyComparisonList;
    mKeyActionList = other.mKeyActionList;
    return *this;
}

void LogicGroup::Clear() {
    mOperator = eAnd;
    mGroupOperator = eAnd;
    mType = eCondition;
    mItems.clear();
    mLogicGroups.ClearElements();
}

// Counts items, not keys: an item without keys still makes the group non-empty.
bool LogicGroup::IsEmpty() const {
    if (!mItems.empty())
        return false;
    for (const LogicGroup& group : mLogicGroups)
        if (!group.IsEmpty())
            return false;
    return true;
}

bool LogicGroup::Evaluate(const Handle<PropertySet>& handle) {
    if (handle.GetObject() == nullptr)
        return false;
    // Handled here and not in Test, so only the outermost group passes for being empty. Example:
    // an eAnd group nests A, which holds, and B, which is empty; B tests false, and so does the
    // whole.
    if (IsEmpty())
        return true;
    return Test(handle);
}

bool LogicGroup::Test(const Handle<PropertySet>& handle) {
    bool result = false;
    if (!mItems.empty()) {
        // mOperator joins the keys within an item and also the items with each other.
        // mGroupOperator joins nested groups, which are consulted only when there are no items.
        for (auto& entry : mItems) {
            result = entry.second.Evaluate(handle, mOperator);
            if ((mOperator == eAnd && !result) || (mOperator == eOr && result))
                break;
        }
        return result;
    }
    // A nested group with neither items nor groups tests false here.
    for (LogicGroup& group : mLogicGroups) {
        result = group.Test(handle);
        if ((mGroupOperator == eAnd && !result) || (mGroupOperator == eOr && result))
            break;
    }
    return result;
}

bool LogicGroup::PerformActions(const Handle<PropertySet>& handle) {
    bool ok = true;
    if (!mItems.empty()) {
        // The call stands left of && so that it runs even after an earlier item has failed.
        for (auto& entry : mItems)
            ok = entry.second.PerformActions(handle) && ok;
        return ok;
    }
    for (LogicGroup& group : mLogicGroups)
        ok = group.PerformActions(handle) && ok;
    return ok;
}

void LogicGroup::SetPropertySet(const Handle<PropertySet>& handle) {
    auto found = mItems.find(String(kGameLogicItem));
    if (found != mItems.end()) {
        PropertySet& keys = found->second.mKeys;
        // Earlier parents go first, otherwise binding a second set would add it beside the old
        // one. Tests and actions take their target from the handle passed to them, not from this
        // link.
        keys.ReleaseParentHooks(0);
        keys.AddParent(handle, false, true, false, false);
        return;
    }
    for (LogicGroup& group : mLogicGroups)
        group.SetPropertySet(handle);
}

// Walks the groups exactly as SetPropertySet does, so it reaches the items that were attached
// there.
void LogicGroup::ReleasePropertySet() {
    auto found = mItems.find(String(kGameLogicItem));
    if (found != mItems.end()) {
        found->second.mKeys.ReleaseParentHooks(0);
        return;
    }
    for (LogicGroup& group : mLogicGroups)
        group.ReleasePropertySet();
}

// Writes true or leaves the flag alone, so the caller has to start it at false.
void LogicGroup::RemoveMixedGroups(bool* pOutRemoved) {
    if (!mItems.empty() && !mLogicGroups.IsEmpty()) {
        mLogicGroups.ClearElements();
        *pOutRemoved = true;
    }
    for (LogicGroup& group : mLogicGroups)
        group.RemoveMixedGroups(pOutRemoved);
}

LogicGroup::LogicItem* LogicGroup::GetItem(const String& name, bool create) {
    const String key = name.empty() ? String(kGameLogicItem) : name;
    auto found = mItems.find(key);
    if (found != mItems.end())
        return &found->second;
    if (!create)
        return nullptr;
    LogicItem& made = mItems[key];
    // The name must match the map key: SetPropertySet finds items by key, while ResolveTarget and
    // HasGameLogicKeys go by mName.
    made.mName = key;
    return &made;
}

void LogicGroup::AddItemFromProperties(const PropertySet& keys, const String& name) {
    // Without this check a keyless set would create an item that tests false and stops the group
    // from being empty.
    if (keys.GetNumKeys(false) > 0)
        GetItem(name, true)->AddKeysFrom(keys);
}

bool LogicGroup::HasGameLogicKeys(const Handle<PropertySet>& props) const {
    PropertySet* target = props.GetObject();
    // Starts true, so a group with no "Game Logic" item is satisfied even when the set is null.
    bool result = true;
    if (!mItems.empty()) {
        for (const auto& [key, item] : mItems)
            if (item.mName == String(kGameLogicItem))
                result = result && target != nullptr && target->HasAllKeysOf(item.mKeys);
        return result;
    }
    for (const LogicGroup& group : mLogicGroups)
        result = group.HasGameLogicKeys(props) && result;
    return result;
}

void LogicGroup::LogicItem::AddKeysFrom(const PropertySet& keys) {
    mKeys.ImportFrom(keys, false, true, Handle<PropertySet>(), true);
    Set<Symbol> names;
    keys.GetKeys(names, false);
    // A key's codes already chosen stay: only a key new to the item gets the plain ones.
    for (const Symbol& name : names) {
        mKeyNegateList.emplace(name, false);
        mKeyComparisonList.emplace(name, int32_t(eEqual));
        mKeyActionList.emplace(name, int32_t(eSet));
    }
}

// ---- Rule ----

Rule::Rule() {
    mFlags.Set(0x3);
    SetPropertySet(GameEngine::GetGameLogicProps());
}

Rule::~Rule() {
    if (ScriptObject* object = ScriptObject::Find(this))
        object->ReleaseObject();
}

bool Rule::IsActive() {
    PropertySet* runtime = mhRuntimeProps.GetObject();
    if (runtime == nullptr)
        return true;
    const bool* inactive = runtime->GetKeyValue<bool>(Symbol(kInactiveKey), true);
    return inactive == nullptr || !*inactive;
}

void Rule::SetInactive() {
    if (PropertySet* runtime = mhRuntimeProps.GetObject())
        runtime->SetKeyValue<bool>(Symbol(kInactiveKey), true);
}

bool Rule::TestConditions() {
    return IsActive() && mConditions.Evaluate(mhLogicProps);
}

bool Rule::RunGroup(LogicGroup& group) {
    // Reports success, so that callers do not take an inactive rule for a failed one.
    if (!IsActive())
        return true;
    const bool ok = group.PerformActions(mhLogicProps);
    // A failure leaves the rule active, so it can run again, and keys that succeeded are then
    // acted on again: an eAdd of 5 beside a failing key adds 5 on each run.
    if (ok && mFlags.Test(eRunOnce))
        SetInactive();
    return ok;
}

bool Rule::PerformActions() {
    return RunGroup(mActions);
}

bool Rule::PerformElseActions() {
    return RunGroup(mElse);
}

bool Rule::Execute() {
    if (IsActive() && mConditions.Evaluate(mhLogicProps))
        return PerformActions();
    // An inactive rule comes this way too, and RunGroup then does nothing.
    return PerformElseActions();
}

void Rule::ClearGroups() {
    mConditions.Clear();
    mActions.Clear();
}

void Rule::SetPropertySet(const Handle<PropertySet>& handle) {
    mhLogicProps = handle;
    mConditions.SetPropertySet(handle);
    mActions.SetPropertySet(handle);
}

void Rule::BindRuntimeProperties() {
    if (mFlags.Test(eNoRuntimeProperties) || gServices.mpGetRuntimeProperties == nullptr)
        return;
    // Looks the set up by the name held now, so mRuntimePropName has to be filled in before this
    // call.
    mhRuntimeProps = gServices.mpGetRuntimeProperties(Symbol(mRuntimePropName));
    PropertySet* runtime = mhRuntimeProps.GetObject();
    // An existing value is kept, so a rule already marked inactive there stays inactive when it is
    // bound again.
    if (runtime != nullptr && !runtime->HasKey(Symbol(kInactiveKey), true))
        runtime->SetKeyValue<bool>(Symbol(kInactiveKey), false);
}

// ---- Rules ----

void Rules::SetServices(const Services* services) {
    // Copies the struct, so the caller's need not outlive the call. Null removes all services.
    gServices = services != nullptr ? *services : Services();
}

const Rules::Services& Rules::GetServices() {
    return gServices;
}

Rules::Rules() {
    SetPropertySet(GameEngine::GetGameLogicProps());
    mFlags.Set(0x1);
}

Rules::~Rules() = default;

Rules::Rules(const Rules& other) : mFlags(other.mFlags), mhLogicProps(other.mhLogicProps) {
    // The map holds unique_ptr, which cannot be copied, so each Rule is copied into a new
    // allocation.
    for (const auto& [name, rule] : other.mRuleMap)
        mRuleMap[name] = std::make_unique<Rule>(*rule);
}

Rule* Rules::AddRule(const String& name) {
    auto found = mRuleMap.find(name);
    if (found != mRuleMap.end())
        return found->second.get();
    auto rule = std::make_unique<Rule>();
    rule->mName = name;
    // The constructor bound the rule to the engine's game-logic set, but this Rules may have been
    // given another.
    rule->SetPropertySet(mhLogicProps);
    // Taken before the move below leaves `rule` null.
    Rule* made = rule.get();
    mRuleMap[name] = std::move(rule);
    return made;
}

// The map keeps ownership: the pointer is good until the rule is removed, and it survives
// RenameRule.
Rule* Rules::FindRule(const String& name) const {
    auto found = mRuleMap.find(name);
    return found != mRuleMap.end() ? found->second.get() : nullptr;
}

void Rules::RemoveRule(const String& name) {
    mRuleMap.erase(name);
}

bool Rules::RenameRule(const String& oldName, const String& newName) {
    auto found = mRuleMap.find(oldName);
    if (found == mRuleMap.end())
        return false;
    // Has to precede the check for a taken name, which would find the rule itself and refuse.
    if (oldName == newName)
        return true;
    if (mRuleMap.count(newName) != 0) {
        ConsolePrintf("Rule '%s' cannot be renamed '%s': another rule has that name\n", oldName.c_str(),
                      newName.c_str());
        return false;
    }
    // Ownership is moved out before the erase destroys the entry. The Rule keeps its address, so
    // pointers from FindRule and the script object looked up by that address still match.
    std::unique_ptr<Rule> rule = std::move(found->second);
    mRuleMap.erase(found);
    rule->mName = newName;
    mRuleMap[newName] = std::move(rule);
    return true;
}

// Leaves "Inactive" alone: a rule already used up stays inactive after the flag is cleared.
void Rules::ToggleRunOnce(const String& name) {
    if (Rule* rule = FindRule(name)) {
        if (rule->mFlags.Test(Rule::eRunOnce))
            rule->mFlags.Clear(Rule::eRunOnce);
        else
            rule->mFlags.Set(Rule::eRunOnce);
    }
}

// Rules added afterwards get the same set, because AddRule passes mhLogicProps on.
void Rules::SetPropertySet(const Handle<PropertySet>& handle) {
    mhLogicProps = handle;
    for (auto& entry : mRuleMap)
        entry.second->SetPropertySet(handle);
}

// The bit has the inverse sense: set means inactive, which is how the default constructor leaves
// it.
void Rules::SetActive(bool active) {
    if (active)
        mFlags.Clear(0x1);
    else
        mFlags.Set(0x1);
}

void Rules::ExecuteAll() {
    for (auto& entry : mRuleMap) {
        Rule& rule = *entry.second;
        // Each rule is tested just before it acts, so a later rule sees what earlier ones wrote in
        // the same pass. Nothing called from the actions may remove the current rule, since the
        // loop still holds its map entry.
        if (rule.TestConditions())
            rule.PerformActions();
        else
            rule.PerformElseActions();
    }
}
