/*
 * Implements the set that owns authored dialog conditions, and gives the set and the condition
 * classes their reflection descriptions. A set is copied by cloning, and its stored form is
 * handled by its own operations rather than by described members. Each condition is written under
 * its concrete type name and made again from that name on reading, so the concrete classes must be
 * described first; describing the set does this. Code that reaches an object through a base
 * description uses the resolve hooks to get the complete object and its own description, which
 * belong together. The copy, lookup and write loops dereference entries unchecked, relying on
 * AddCondition to refuse null.
 */
#include "dialog/conditions/DlgCondition.h"

#include "core/console/ConsoleBase.h"
#include "dialog/conditions/DlgConditionInstance.h"
#include "dialog/ids/DlgTypedStream.h"
#include "meta/containers/ContainerMetaSupport.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "core/text/SymbolTable.h"

MetaClassDescription* DlgConditionRule::GetMetaClassDescription() const {
    return GetTypeDescription<DlgConditionRule>();
}
MetaClassDescription* DlgConditionTime::GetMetaClassDescription() const {
    return GetTypeDescription<DlgConditionTime>();
}
MetaClassDescription* DlgConditionInput::GetMetaClassDescription() const {
    return GetTypeDescription<DlgConditionInput>();
}

// ---- DlgConditionSet -----------------------------------------------------------------------

DlgConditionSet::DlgConditionSet(const DlgConditionSet& other) {
    // Clone makes each copy in its own concrete class, and AddCondition takes ownership of it at
    // once.
    for (const Ptr<DlgCondition>& condition : other.mConditions)
        AddCondition(condition->Clone());
}

DlgConditionSet& DlgConditionSet::operator=(const DlgConditionSet& other) {
    // On self-assignment, ClearConditions would delete the very conditions that are about to be
    // cloned.
    if (this != &other) {
        ClearConditions();
        for (const Ptr<DlgCondition>& condition : other.mConditions)
            AddCondition(condition->Clone());
    }
    return *this;
}

MetaClassDescription* DlgConditionSet::GetMetaClassDescription() const { return GetTypeDescription<DlgConditionSet>(); }

// Ownership passes with the call for every non-null condition, whatever the result: the caller
// must not delete it after a false return.
bool DlgConditionSet::AddCondition(DlgCondition* condition) {
    if (condition == nullptr)
        return false;
    // Room is made before the append, so a failed allocation is noticed while the condition can
    // still be disposed of.
    if (mConditions.GetSize() == mConditions.GetCapacity() &&
        !mConditions.Resize(std::max(4, mConditions.GetCapacity()))) {
        // The set already owns the condition here, so it is deleted rather than leaked.
        delete condition;
        return false;
    }
    mConditions.AddElement(Ptr<DlgCondition>(condition));
    return true;
}

// Deletes the conditions explicitly, then drops the emptied slots. Raw pointers obtained from
// FindCondition are dangling afterwards.
void DlgConditionSet::ClearConditions() {
    for (Ptr<DlgCondition>& slot : mConditions) {
        DlgCondition* condition = slot.Get();
        // The slot lets go first, so no Ptr in the array still refers to the condition while it is
        // being destroyed.
        slot = nullptr;
        delete condition;
    }
    mConditions.Truncate(0);
}

// Linear search that returns the first match, or null when no identifier matches. The set keeps
// ownership of the result.
DlgCondition* DlgConditionSet::FindCondition(const DlgObjID& id) const {
    for (const Ptr<DlgCondition>& condition : mConditions) {
        if (condition->mDlgObjID == id)
            return condition.Get();
    }
    return nullptr;
}

namespace {

// Each stored condition takes at least its type Symbol.
constexpr uint64_t kDlgConditionMinBytes = 8;

// Reads one condition; null when the read failed (`pOutFailed` then set).
DlgCondition* DlgConditionRead(MetaStream* stream, bool* pOutFailed) {
    // Passing the description of DlgCondition makes it the expected base; a stored type outside it
    // is reported through mbWrongType.
    DlgTypedReadResult read;
    auto* condition = static_cast<DlgCondition*>(DlgReadTyped(stream, GetTypeDescription<DlgCondition>(), &read));
    if (read.mbWrongType) {
        // Nothing tells how many bytes the unknown object takes, so the read cannot go on past it.
        ConsolePrintf("Dialog condition set: condition type %s is not a condition class; it is not kept\n",
                      SymbolTable::NameOf(read.mTypeName).c_str());
    }
    *pOutFailed = condition == nullptr;
    // Failure is judged by the null result alone, so a condition that fails for another reason
    // also stops the set's read, just without the message above.
    return condition;
}

// Serves both directions: the count goes first, then the conditions in array order. Reading
// replaces the former contents.
int DlgConditionSetSerialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto& set = *static_cast<DlgConditionSet*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    // When writing, this is the value stored; when reading, MetaSerializeCount replaces it with
    // the stored count.
    int32_t count = set.mConditions.GetSize();
    if (!MetaSerializeCount(stream, count))
        return eMetaOp_Fail;
    if (stream->IsWriting()) {
        // The complete object's address is paired with its concrete description. A DlgCondition
        // pointer with that description could be wrong, since member offsets count from the start
        // of the complete object.
        for (const Ptr<DlgCondition>& condition : set.mConditions)
            DlgWriteTyped(stream, condition->GetMostDerivedObject(), condition->GetMetaClassDescription());
        return eMetaOp_Succeed;
    }
    // The old conditions go before the count is judged, so a refused count leaves an empty set,
    // not the previous contents.
    set.ClearConditions();
    // With at least 8 bytes per condition, a count of 3 needs 24 bytes left in the stream. This
    // stops a damaged count before the loop starts creating objects.
    if (count < 0 || !MetaCountFits(stream, count, kDlgConditionMinBytes, "dialog conditions")) {
        ConsolePrintf("Dialog condition set: %d conditions cannot be read\n", count);
        return eMetaOp_Fail;
    }
    for (int32_t i = 0; i < count; ++i) {
        bool failed = false;
        DlgCondition* condition = DlgConditionRead(stream, &failed);
        // Conditions read before the failure stay in the set, so after eMetaOp_Fail it may be
        // partly filled.
        if (failed)
            return eMetaOp_Fail;
        set.AddCondition(condition);
    }
    return eMetaOp_Succeed;
}

// 31: every condition gets a fresh identifier; answers 1 only when every walk did.
int DlgConditionSetRegenerate(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    bool allDone = true;
    for (const Ptr<DlgCondition>& condition : static_cast<DlgConditionSet*>(pObj)->mConditions) {
        // The compound &= does not short-circuit, so after one failed walk the remaining
        // conditions are still given new identifiers.
        allDone &= MetaOperation_RegenerateDlgObjIDs(condition->GetMostDerivedObject(),
                                                     condition->GetMetaClassDescription(), nullptr,
                                                     pUserData) == eMetaOp_Succeed;
    }
    return allDone ? eMetaOp_Succeed : eMetaOp_Fail;
}

// A set is also the base of the classes that hold one (a choice, a wait node): reached
// through the set's description, they resolve to themselves and their own description.
void DlgConditionSetResolveConcrete(void** ppObj, MetaClassDescription** ppClassDesc) {
    // A null object leaves both outputs as they came. Otherwise the virtual calls answer for the
    // complete object, which for a set used as a base may start at another address.
    auto* set = static_cast<DlgConditionSet*>(*ppObj);
    if (set == nullptr)
        return;
    *ppClassDesc = set->GetMetaClassDescription();
    *ppObj = set->GetSelf();
}

// The standard lifecycle of a set, with only the last entry replaced, so that a derived holder is
// found from a set pointer.
struct DlgConditionSetLifecycle {
    using Standard = MetaStandardLifecycle<DlgConditionSet>;
    static constexpr MetaLifecycleTable kTable{&Standard::Create,        &Standard::Delete,  &Standard::Construct,
                                               &Standard::CopyConstruct, &Standard::Destroy, &DlgConditionSetResolveConcrete};
};

void DlgConditionDescribeSet(MetaClassDescription* desc) {
    // Static, so the entries remain valid after this function returns.
    static MetaOperationEntry sOperations[2];
    desc->mpLifecycle = &DlgConditionSetLifecycle::kTable;
    // No member is added for mConditions; its contents are reached through these two operations. A
    // new field of the set would likewise have to be handled in them.
    MetaAddOperation(desc, sOperations[0], eMetaOperation_Serialize, &DlgConditionSetSerialize);
    MetaAddOperation(desc, sOperations[1], eMetaOperation_RegenerateDlgObjIDs, &DlgConditionSetRegenerate);
    // A set reads its conditions by type name: the condition classes are known from now on.
    GetTypeDescription<DlgConditionRule>();
    // A new concrete condition class needs a line here too, or its type name may still be unknown
    // when a set is read.
    GetTypeDescription<DlgConditionTime>();
    GetTypeDescription<DlgConditionInput>();
    // The runtime array of a set's condition instances is not a member, but its type is
    // described like every container.
    GetTypeDescription<DCArray<DlgConditionInstance*>>();
}

// A condition reached through a base description resolves to the complete condition and its
// own description.
void DlgConditionResolveConcrete(void** ppObj, MetaClassDescription** ppClassDesc) {
    // Works like the set's hook: null changes nothing, and otherwise object and description are
    // replaced together.
    auto* condition = static_cast<DlgCondition*>(*ppObj);
    if (condition == nullptr)
        return;
    *ppClassDesc = condition->GetMetaClassDescription();
    *ppObj = condition->GetMostDerivedObject();
}

// The abstract base: made only as part of a concrete condition.
struct DlgConditionAbstractLifecycle {
    // DlgCondition has a pure virtual Clone and cannot be instantiated, so creation gives null and
    // the two construct entries do nothing.
    static void* Create() { return nullptr; }
    // Deleting through the base pointer is correct because the destructor is virtual; the concrete
    // condition is destroyed completely.
    static void Delete(void* pObj) { delete static_cast<DlgCondition*>(pObj); }
    static void Ignore(void*) {}
    static void IgnoreCopy(void*, const void*) {}
    // Runs the virtual destructor without freeing the memory, which stays with the caller.
    static void Destroy(void* pObj) { static_cast<DlgCondition*>(pObj)->~DlgCondition(); }
    static constexpr MetaLifecycleTable kTable{&Create, &Delete, &Ignore, &IgnoreCopy, &Destroy, &DlgConditionResolveConcrete};
};

// The lifecycle shared by the concrete conditions: standard creation and copying for T, with the
// resolve hook of the base.
template <class T>
struct DlgConditionLifecycle {
    using Standard = MetaStandardLifecycle<T>;
    static constexpr MetaLifecycleTable kTable{&Standard::Create,        &Standard::Delete,  &Standard::Construct,
                                               &Standard::CopyConstruct, &Standard::Destroy, &DlgConditionResolveConcrete};
};

void DlgConditionDescribeBase(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    desc->AddFlags(kMetaClass_Marker8);
    desc->mpLifecycle = &DlgConditionAbstractLifecycle::kTable;
    MetaMemberList members(desc);
    // DlgObjIDOwner is the second base of DlgCondition, so its offset is computed rather than
    // taken as 0. The WeakPointerID base is not listed, which keeps weak-pointer state out of the
    // description.
    members.Add(sMembers[0], "Baseclass_DlgObjIDOwner", MetaBaseClassOffset<DlgCondition, DlgObjIDOwner>(),
                GetTypeDescription<DlgObjIDOwner>(), kMetaMember_BaseClass | kMetaMember_Marker20);
}

// Does the part common to the concrete conditions: sets the lifecycle and adds the base as first
// member. The returned list lets the caller append its own fields after it. The caller supplies
// the record, which must be static like its others.
template <class T>
MetaMemberList DlgConditionDescribeDerived(MetaClassDescription* desc, MetaMemberRecord& base) {
    desc->mpLifecycle = &DlgConditionLifecycle<T>::kTable;
    MetaMemberList members(desc);
    members.Add(base, "Baseclass_DlgCondition", MetaBaseClassOffset<T, DlgCondition>(),
                GetTypeDescription<DlgCondition>(), kMetaMember_BaseClass);
    return members;
}

void DlgConditionDescribeRule(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    // The base takes record 0 and mRule record 1, which gives the stored order; swapping them
    // would change the layout.
    MetaMemberList members = DlgConditionDescribeDerived<DlgConditionRule>(desc, sMembers[0]);
    members.Add(sMembers[1], "mRule", KV_META_OFFSET_OF(DlgConditionRule, mRule), GetTypeDescription<Rule>());
}

void DlgConditionDescribeTime(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[3];
    static MetaValueName sNames[2];
    MetaMemberList members = DlgConditionDescribeDerived<DlgConditionTime>(desc, sMembers[0]);
    // The reference is kept because the value names below are attached to this member.
    MetaMemberRecord& duration = members.Add(sMembers[1], "mDurationClass",
                                             KV_META_OFFSET_OF(DlgConditionTime, mDurationClass),
                                             GetTypeDescription<int>(), kMetaMember_EnumValues);
    // The names stand for the stored values 1 and 2; 0 has no name.
    MetaMemberList::AddValueName(duration, sNames[0], "eTimed", DlgConditionTime::eTimed);
    MetaMemberList::AddValueName(duration, sNames[1], "eIndefinitely", DlgConditionTime::eIndefinitely);
    members.Add(sMembers[2], "mSeconds", KV_META_OFFSET_OF(DlgConditionTime, mSeconds), GetTypeDescription<float>());
}

void DlgConditionDescribeInput(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    // Input has no fields of its own, so the base is the only member and the returned list is not
    // needed.
    DlgConditionDescribeDerived<DlgConditionInput>(desc, sMembers[0]);
}

}  // namespace

// The descriptors pair each type with the function that fills in its description. The base gets
// its own function, as its lifecycle cannot create objects.
MetaClassDescription* MetaTypeDescriptor<DlgCondition>::Get() {
    return MetaBuildDescription<DlgCondition>(&DlgConditionDescribeBase);
}
MetaClassDescription* MetaTypeDescriptor<DlgConditionRule>::Get() {
    return MetaBuildDescription<DlgConditionRule>(&DlgConditionDescribeRule);
}
MetaClassDescription* MetaTypeDescriptor<DlgConditionTime>::Get() {
    return MetaBuildDescription<DlgConditionTime>(&DlgConditionDescribeTime);
}
MetaClassDescription* MetaTypeDescriptor<DlgConditionInput>::Get() {
    return MetaBuildDescription<DlgConditionInput>(&DlgConditionDescribeInput);
}
MetaClassDescription* MetaTypeDescriptor<DlgConditionSet>::Get() {
    return MetaBuildDescription<DlgConditionSet>(&DlgConditionDescribeSet);
}
