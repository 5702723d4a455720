// Rules as a resource: the type descriptions of Rules, Rule, LogicGroup and its items, and the
// serialisation of a rule (its groups unhooked from the game-logic set while they are moved)
// and of a rule set (its named rules after the members).
#include <new>

#include "app/prefs/GameLogicProperties.h"
#include "containers/Set.h"
#include "core/console/ConsoleBase.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "script/rules/Rules.h"
#include "core/text/SymbolTable.h"

namespace {

// 74: the groups leave the game-logic set for the member pass (its keys are no part of the
// rule); a read drops nested groups that items hide, binds the runtime set and the game logic.
int RuleSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    Rule& rule = *static_cast<Rule*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    // These two groups are unhooked here and hooked up again further down: a write goes back to
    // the rule's own handle, a read goes to the current game logic. The early return after a
    // failed read is the one path that leaves them unhooked.
    rule.mConditions.ReleasePropertySet();
    rule.mActions.ReleasePropertySet();
    // RuleSerialize takes the place of the default operation, so the standard member pass has to
    // be called by hand. It moves the members in the order DescribeRule lists them.
    const int result = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (result != eMetaOp_Succeed) {
        if (stream == nullptr || !stream->IsReading())
            rule.SetPropertySet(rule.mhLogicProps);  // a failed write leaves the rule as it was
        // After a failed read SerializeRules drops the half-filled rule with its unique_ptr and
        // never puts it in the map, so nothing is hooked up for it.
        return result;
    }
    // One flag is handed to both calls. If it comes back true, on a write as well as on a read,
    // the stream is marked as converted.
    bool removed = false;
    rule.mConditions.RemoveMixedGroups(&removed);
    rule.mActions.RemoveMixedGroups(&removed);
    if (removed && stream != nullptr)
        stream->AddFlags(eMetaStreamFlag_Converted);
    // The runtime properties are bound before the groups get their set. A null stream takes the
    // else branch and is treated like a write.
    if (stream != nullptr && stream->IsReading()) {
        rule.BindRuntimeProperties();
        rule.SetPropertySet(GameEngine::GetGameLogicProps());
    } else {
        // The handle is not a stored member, so it still names the set the rule had before the
        // member pass.
        rule.SetPropertySet(rule.mhLogicProps);
    }
    return eMetaOp_Succeed;
}

// 18 and 19: the script layer's hold on the rule.
int RuleAttachScript(void* pObj, MetaClassDescription*, MetaMemberRecord*, void*) {
    // This is a count and not a flag: after two attaches it takes two detaches to get back to the
    // old value.
    ++static_cast<Rule*>(pObj)->mScriptLockCount;
    return eMetaOp_Succeed;
}
int RuleDetachScript(void* pObj, MetaClassDescription*, MetaMemberRecord*, void*) {
    // A plain decrement without a floor, so a detach must pair with an earlier attach.
    --static_cast<Rule*>(pObj)->mScriptLockCount;
    return eMetaOp_Succeed;
}

// 74: the members, then the rules.
int RulesSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    // The members come first in the stream and the rules follow directly, so reading and writing
    // must keep this order. If the members fail, the stream position means nothing for the rules
    // and they are not tried.
    const int result = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (result != eMetaOp_Succeed)
        return result;
    return static_cast<Rules*>(pObj)->SerializeRules(static_cast<MetaStream*>(pUserData));
}

// 75: the members' finish, then every rule's.
int RulesSerializeFinish(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    // A failing rule does not end the loop: the remaining rules are still finished and the failure
    // is reported at the end. When only the members fail, their own result code is returned.
    int result = MetaOperation_SerializeFinish(pObj, pClassDesc, pMember, pUserData);
    MetaClassDescription* ruleType = GetTypeDescription<Rule>();
    for (auto& entry : static_cast<Rules*>(pObj)->mRuleMap) {
        if (Meta_RunOperation(eMetaOperation_SerializeFinish, entry.second.get(), ruleType, nullptr, pUserData) !=
            eMetaOp_Succeed)
            result = eMetaOp_Fail;
    }
    return result;
}

// The record array is static so that the records outlive this call. Its size must match the Add
// calls, so a new member needs a larger array and the next index.
void DescribeItem(MetaClassDescription* desc) {
    using Item = LogicGroup::LogicItem;
    static MetaMemberRecord sMembers[5];
    desc->mpLifecycle = &MetaStandardLifecycle<Item>::kTable;
    MetaMemberList members(desc);
    // The property set is entered as a base class under a base-class name, although the offset is
    // that of the mKeys member.
    members.Add(sMembers[0], "Baseclass_PropertySet", KV_META_OFFSET_OF(Item, mKeys), GetTypeDescription<PropertySet>(),
                kMetaMember_BaseClass);
    members.Add(sMembers[1], "mName", KV_META_OFFSET_OF(Item, mName), GetTypeDescription<String>());
    members.Add(sMembers[2], "mKeyNegateList", KV_META_OFFSET_OF(Item, mKeyNegateList),
                GetTypeDescription<Map<Symbol, bool>>());
    members.Add(sMembers[3], "mKeyComparisonList", KV_META_OFFSET_OF(Item, mKeyComparisonList),
                GetTypeDescription<Map<Symbol, int32_t>>());
    members.Add(sMembers[4], "mKeyActionList", KV_META_OFFSET_OF(Item, mKeyActionList),
                GetTypeDescription<Map<Symbol, int32_t>>());
}

// A group holds an array of its own type, so the description is recursive: a nested group is
// stored through the same six members as the outer one, to whatever depth the data has.
void DescribeGroup(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[6];
    desc->mpLifecycle = &MetaStandardLifecycle<LogicGroup>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mOperator", KV_META_OFFSET_OF(LogicGroup, mOperator), GetTypeDescription<int32_t>());
    members.Add(sMembers[1], "mItems", KV_META_OFFSET_OF(LogicGroup, mItems),
                GetTypeDescription<Map<String, LogicGroup::LogicItem>>());
    members.Add(sMembers[2], "mLogicGroups", KV_META_OFFSET_OF(LogicGroup, mLogicGroups),
                GetTypeDescription<DCArray<LogicGroup>>());
    members.Add(sMembers[3], "mGroupOperator", KV_META_OFFSET_OF(LogicGroup, mGroupOperator),
                GetTypeDescription<int32_t>());
    members.Add(sMembers[4], "mType", KV_META_OFFSET_OF(LogicGroup, mType), GetTypeDescription<int32_t>());
    members.Add(sMembers[5], "mName", KV_META_OFFSET_OF(LogicGroup, mName), GetTypeDescription<String>());
}

// The Serialize entry is how SerializeRules reaches RuleSerialize for a single rule through
// Meta_RunOperation; without it the groups would be moved while still hooked to the property set.
void DescribeRule(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[7];
    static MetaOperationEntry sOps[4];
    // A rule's script object starts weak: the attach and detach counts below keep it.
    desc->AddFlags(kMetaClass_WeakScriptObject | kMetaClass_Marker4);
    desc->mpLifecycle = &MetaStandardLifecycle<Rule>::kTable;
    MetaAddOperation(desc, sOps[0], eMetaOperation_Serialize, &RuleSerialize);
    MetaAddOperation(desc, sOps[1], eMetaOperation_SerializeFinish, &MetaOperation_SerializeFinish);
    MetaAddOperation(desc, sOps[2], eMetaOperation_AttachScript, &RuleAttachScript);
    MetaAddOperation(desc, sOps[3], eMetaOperation_DetachScript, &RuleDetachScript);
    // In stored order; the property-set handles and the script hold are not stored.
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mName", KV_META_OFFSET_OF(Rule, mName), GetTypeDescription<String>());
    members.Add(sMembers[1], "mRuntimePropName", KV_META_OFFSET_OF(Rule, mRuntimePropName),
                GetTypeDescription<String>());
    members.Add(sMembers[2], "mFlags", KV_META_OFFSET_OF(Rule, mFlags), GetTypeDescription<Flags>());
    members.Add(sMembers[3], "mConditions", KV_META_OFFSET_OF(Rule, mConditions), GetTypeDescription<LogicGroup>());
    members.Add(sMembers[4], "mActions", KV_META_OFFSET_OF(Rule, mActions), GetTypeDescription<LogicGroup>());
    members.Add(sMembers[5], "mElse", KV_META_OFFSET_OF(Rule, mElse), GetTypeDescription<LogicGroup>());
    members.Add(sMembers[6], "mAgentCategory", KV_META_OFFSET_OF(Rule, mAgentCategory), GetTypeDescription<String>());
}

// The rule map is not listed as a member. Its values are owned pointers, and RulesSerialize moves
// them by calling SerializeRules after the two members below.
void DescribeRules(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    static MetaOperationEntry sOps[3];
    desc->mpLifecycle = &MetaStandardLifecycle<Rules>::kTable;
    desc->mpExt = "rules";
    MetaAddOperation(desc, sOps[0], eMetaOperation_Serialize, &RulesSerialize);
    MetaAddOperation(desc, sOps[1], eMetaOperation_SerializeFinish, &RulesSerializeFinish);
    MetaAddOperation(desc, sOps[2], eMetaOperation_SetName, &MetaOperation_AnswerDone);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mFlags", KV_META_OFFSET_OF(Rules, mFlags), GetTypeDescription<Flags>());
    members.Add(sMembers[1], "mhLogicProps", KV_META_OFFSET_OF(Rules, mhLogicProps),
                GetTypeDescription<Handle<PropertySet>>());
}

}  // namespace

// Stores the set of names and then one rule per name, in the order the set is walked. For rules a
// and b the block holds the names {a, b}, rule a, rule b. A reader gets the names first and walks
// them the same way, so the set must give the same order on both sides.
int Rules::SerializeRules(MetaStream* stream) {
    MetaClassDescription* ruleType = GetTypeDescription<Rule>();
    // Left empty for a read, where the operation below fills it from the stream.
    Set<String> names;
    if (stream->IsWriting()) {
        for (const auto& entry : mRuleMap)
            names.insert(entry.first);
    }
    // The loop leaves by break and never by return, so the block opened here is closed on failures
    // too.
    stream->BeginBlock();
    int result = Meta_RunOperation(eMetaOperation_Serialize, &names, GetTypeDescription<Set<String>>(), nullptr, stream);
    for (const String& name : names) {
        if (result != eMetaOp_Succeed)
            break;
        if (stream->IsWriting()) {
            result = Meta_RunOperation(eMetaOperation_Serialize, mRuleMap[name].get(), ruleType, nullptr, stream);
            continue;
        }
        // The non-throwing form turns a failed allocation into a result code, which still passes
        // through EndBlock. Until the rule is stored in the map the unique_ptr deletes it if
        // reading fails.
        auto rule = std::unique_ptr<Rule>(new (std::nothrow) Rule());
        if (!rule) {
            result = eMetaOp_OutOfMemory;
            break;
        }
        result = Meta_RunOperation(eMetaOperation_Serialize, rule.get(), ruleType, nullptr, stream);
        // A rule of the same name is replaced, and rules whose names are not in the stream stay.
        // Rules read before a later failure stay in the map as well.
        if (result == eMetaOp_Succeed)
            mRuleMap[name] = std::move(rule);
    }
    stream->EndBlock();
    // A read error may have been noted by the stream without any operation failing. This test also
    // replaces an earlier, more specific code such as out of memory.
    if (stream->HasReadError())
        result = eMetaOp_Fail;
    if (result != eMetaOp_Succeed && stream->IsReading())
        ConsolePrintf("Rules '%s': the rules cannot be read\n", SymbolTable::NameOf(stream->GetName()).c_str());
    // Set after RulesSerialize has moved mFlags, so a read cannot overwrite the bit and a write
    // stores the flags as they were before this call. It is set on failure too.
    mFlags.Set(0x1);
    return result;
}

MetaClassDescription* MetaTypeDescriptor<LogicGroup::LogicItem>::Get() {
    return MetaBuildDescription<LogicGroup::LogicItem>(&DescribeItem);
}
MetaClassDescription* MetaTypeDescriptor<LogicGroup>::Get() {
    return MetaBuildDescription<LogicGroup>(&DescribeGroup);
}
MetaClassDescription* MetaTypeDescriptor<Rule>::Get() {
    return MetaBuildDescription<Rule>(&DescribeRule);
}
MetaClassDescription* MetaTypeDescriptor<Rules>::Get() {
    return MetaBuildDescription<Rules>(&DescribeRules);
}
