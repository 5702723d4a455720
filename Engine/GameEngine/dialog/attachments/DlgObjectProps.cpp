/*
 * Manages up to three optional property sets per object, each with an owning pointer and a bit in
 * mFlags, and stores them as the flags followed by the sets whose bits are set. Sets without keys
 * of their own are left out of writes and state CRCs. On reading, the flags arrive first and
 * decide which sets are deleted, made and filled. An owner also keeps each set's parents in step
 * with the groups it collects, which on reading happens before the second serialize pass.
 */
#include "dialog/attachments/DlgObjectProps.h"

#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/types/MetaLifecycles.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/propertyset/PropertySet.h"

DlgObjectProps::DlgObjectProps(const DlgObjectProps& other) { ImportFrom(other, false); }

DlgObjectProps& DlgObjectProps::operator=(const DlgObjectProps& other) {
    // Assigning an object to itself would otherwise delete the sets before they could be copied.
    if (this != &other)
        ImportFrom(other, true);
    return *this;
}

DlgObjectProps::~DlgObjectProps() { DeleteAll(); }

PropertySet** DlgObjectProps::Slot(int32_t kind) {
    switch (kind) {
    case eUserProps: return &mpUserProps;
    case eProductionProps: return &mpProductionProps;
    case eToolProps: return &mpToolProps;
    // Methods taking a kind from outside must check for this null; loops over kKinds dereference
    // the slot directly.
    default: return nullptr;
    }
}

PropertySet* const* DlgObjectProps::Slot(int32_t kind) const { return const_cast<DlgObjectProps*>(this)->Slot(kind); }

Ptr<PropertySet> DlgObjectProps::GetPropertySet(int32_t kind) {
    PropertySet** slot = Slot(kind);
    if (slot == nullptr)
        return nullptr;
    if (*slot == nullptr)
        *slot = new PropertySet();
    // Set on every call, not just on creation, so the bit and the pointer agree again after a read
    // has replaced the flags.
    mFlags.Set(kind);
    return Ptr<PropertySet>(*slot);
}

Ptr<PropertySet> DlgObjectProps::FindPropertySet(int32_t kind) const {
    PropertySet* const* slot = Slot(kind);
    // Unlike GetPropertySet, this neither makes a set nor touches its bit.
    return Ptr<PropertySet>(slot != nullptr ? *slot : nullptr);
}

// Goes by the bit, not the pointer; while a read is under way the bit can be set before the set
// exists.
bool DlgObjectProps::HasPropertySet(int32_t kind) const { return Slot(kind) != nullptr && mFlags.Test(kind); }

void DlgObjectProps::DeletePropertySet(int32_t kind) {
    PropertySet** slot = Slot(kind);
    if (slot == nullptr)
        return;
    // The slot owns the set, so this ends it even if a Ptr from GetPropertySet is still around; do
    // not keep one across this call.
    delete *slot;
    *slot = nullptr;
    mFlags.Clear(kind);
}

void DlgObjectProps::DeleteAll() {
    for (int32_t kind : kKinds)
        DeletePropertySet(kind);
}

void DlgObjectProps::DropIfEmpty(int32_t kind) {
    PropertySet** slot = Slot(kind);
    // Keys from parents do not count, so a set that has nothing but parents is dropped too.
    if (slot != nullptr && *slot != nullptr && (*slot)->GetNumKeys(false) == 0)
        DeletePropertySet(kind);
}

void DlgObjectProps::ImportFrom(const DlgObjectProps& other, bool clearFirst) {
    if (clearFirst)
        DeleteAll();
    for (int32_t kind : kKinds) {
        const Ptr<PropertySet> source = other.FindPropertySet(kind);
        // GetPropertySet makes the target on demand; a kind missing from the source creates
        // nothing here. Without clearFirst, sets already held are imported into rather than
        // replaced.
        if (source)
            GetPropertySet(kind)->ImportFrom(*source, false, false, Handle<PropertySet>(), true);
    }
}

// Makes the set's parents match the collected groups in two steps. With parents A and C and groups
// A and B, C is removed first, then B is added and A stays as it is.
void DlgObjectPropsOwner::SyncGroupProps(int32_t kind) {
    DCArray<Handle<PropertySet>> groups;
    CollectGroupProps(kind, groups);
    if (Ptr<PropertySet> set = mDlgObjectProps.FindPropertySet(kind)) {
        // Gathered first and removed afterwards, so the parent list does not change while it is
        // being walked.
        DCArray<Handle<PropertySet>> stale;
        for (const PropertySet::ParentInfo& parent : set->GetParentList()) {
            bool isGroup = false;
            for (const Handle<PropertySet>& group : groups)
                isGroup = isGroup || group == parent.mhParent;
            if (!isGroup)
                stale.AddElement(parent.mhParent);
        }
        for (const Handle<PropertySet>& parent : stale)
            set->RemoveParent(parent, 0, false);
    }
    // Leaves before GetPropertySet, so an object without groups does not gain an empty set.
    if (groups.IsEmpty())
        return;
    Ptr<PropertySet> set = mDlgObjectProps.GetPropertySet(kind);
    for (const Handle<PropertySet>& group : groups) {
        if (!set->HasParent(group, true))
            set->AddParent(group, false, false, false, false);
    }
}

// Leaves the sets without keys of their own out of a write or state CRC and puts them back
// afterwards; when reading, they go for good.
struct DlgObjectPropsAccess {
    DlgObjectProps& mProps;
    bool mbRestore;
    // The set pointers in kKinds order, as they were before any were hidden.
    PropertySet* mpSaved[3];
    Flags mSavedFlags;

    DlgObjectPropsAccess(DlgObjectProps& props, bool restore) : mProps(props), mbRestore(restore) {
        mSavedFlags = props.mFlags;
        for (int i = 0; i < 3; ++i)
            mpSaved[i] = *props.Slot(DlgObjectProps::kKinds[i]);
        for (int32_t kind : DlgObjectProps::kKinds) {
            PropertySet** slot = props.Slot(kind);
            if (*slot != nullptr && (*slot)->GetNumKeys(false) == 0) {
                // Hiding takes away just the pointer and the bit; the set itself lives on through
                // mpSaved.
                if (restore) {
                    *slot = nullptr;
                    props.mFlags.Clear(kind);
                } else {
                    props.DeletePropertySet(kind);
                }
            }
        }
    }
    ~DlgObjectPropsAccess() {
        if (!mbRestore)
            return;
        // Overwrites all three slots, so nothing may make or delete a set while a restoring guard
        // is alive: a new set would be lost and a deleted one would come back as a dangling
        // pointer. Writes and CRCs therefore run RunOnSets with `make` false.
        for (int i = 0; i < 3; ++i)
            *mProps.Slot(DlgObjectProps::kKinds[i]) = mpSaved[i];
        mProps.mFlags = mSavedFlags;
    }
    DlgObjectPropsAccess(const DlgObjectPropsAccess&) = delete;
    DlgObjectPropsAccess& operator=(const DlgObjectPropsAccess&) = delete;

    // Runs operation `id` on every set whose bit is set, making it when `make`; true when
    // every one answered 1.
    static bool RunOnSets(DlgObjectProps& props, int32_t id, void* pUserData, bool make) {
        bool allDone = true;
        for (int32_t kind : DlgObjectProps::kKinds) {
            if (!props.mFlags.Test(kind))
                continue;
            // On reading, a bit may have come from the stream with no set behind it yet, so the
            // set is made here to be read into.
            PropertySet* set = make ? props.GetPropertySet(kind).Get() : *props.Slot(kind);
            if (set == nullptr)
                continue;
            if (Meta_RunOperation(id, set, GetTypeDescription<PropertySet>(), nullptr, pUserData) != eMetaOp_Succeed)
                allDone = false;
        }
        return allDone;
    }
    // After reading the flags: sets held before whose bit the stored flags lack go.
    static void DropUnstored(DlgObjectProps& props) {
        for (int32_t kind : DlgObjectProps::kKinds) {
            // Reading replaces the flags but not the pointers. If user and tool sets were held and
            // the stored flags name just the user set, the tool set is deleted here.
            if (!props.mFlags.Test(kind) && *props.Slot(kind) != nullptr) {
                props.DeletePropertySet(kind);
            }
        }
    }
};

namespace {

int DlgPropsSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    auto& props = *static_cast<DlgObjectProps*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    const bool reading = stream->IsReading();
    // Must come before the members are serialized: the flags are written there, and a bit left set
    // for a hidden set would make a reader expect data that was not written. It lasts until the
    // sets have been written too.
    DlgObjectPropsAccess access(props, !reading);
    const int members = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    // Without good flags there is no telling which sets follow, so none are touched.
    if (members != eMetaOp_Succeed)
        return eMetaOp_Fail;
    if (reading)
        DlgObjectPropsAccess::DropUnstored(props);
    return DlgObjectPropsAccess::RunOnSets(props, eMetaOperation_Serialize, pUserData, reading) ? eMetaOp_Succeed
                                                                                                : eMetaOp_Fail;
}

int DlgPropsSerializeFinish(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                            void* pUserData) {
    auto& props = *static_cast<DlgObjectProps*>(pObj);
    const int members = MetaOperation_SerializeFinish(pObj, pClassDesc, pMember, pUserData);
    // No guard here, so sets without keys of their own get this pass as well. It runs even if the
    // members failed; the result needs both to succeed.
    const bool sets = DlgObjectPropsAccess::RunOnSets(props, eMetaOperation_SerializeFinish, pUserData, false);
    return members == eMetaOp_Succeed && sets ? eMetaOp_Succeed : eMetaOp_Fail;
}

int DlgPropsStateCrc(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    auto& props = *static_cast<DlgObjectProps*>(pObj);
    // Always restores, since taking a CRC must not change the object. A set without its own keys
    // therefore adds nothing to the CRC, neither its contents nor its bit.
    DlgObjectPropsAccess access(props, true);
    const int members = Meta_GetDefaultOperation(eMetaOperation_StateCrc)(pObj, pClassDesc, pMember, pUserData);
    const bool sets = DlgObjectPropsAccess::RunOnSets(props, eMetaOperation_StateCrc, pUserData, false);
    return members == eMetaOp_Succeed && sets ? eMetaOp_Succeed : eMetaOp_Fail;
}

// 75 of the owner: a set just read gets its group parents before its own second pass.
int DlgPropsOwnerSerializeFinish(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                 void* pUserData) {
    // Parents are not part of what marks a set as worth storing, so they are rebuilt from the
    // groups on reading; a write leaves them alone.
    if (static_cast<MetaStream*>(pUserData)->IsReading())
        static_cast<DlgObjectPropsOwner*>(pObj)->SyncGroupProps(DlgObjectProps::eUserProps);
    return MetaOperation_SerializeFinish(pObj, pClassDesc, pMember, pUserData);
}

void DlgPropsDescribe(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    static MetaOperationEntry sOperations[3];
    desc->AddFlags(kMetaClass_Marker8);
    desc->mpLifecycle = &MetaStandardLifecycle<DlgObjectProps>::kTable;
    MetaMemberList members(desc);
    // The flags are the one described member. The set pointers are not described, which is why the
    // three operations below have to visit the sets themselves.
    members.Add(sMembers[0], "mFlags", KV_META_OFFSET_OF(DlgObjectProps, mFlags), GetTypeDescription<Flags>(),
                kMetaMember_Marker20);
    MetaAddOperation(desc, sOperations[0], eMetaOperation_Serialize, &DlgPropsSerialize);
    MetaAddOperation(desc, sOperations[1], eMetaOperation_SerializeFinish, &DlgPropsSerializeFinish);
    MetaAddOperation(desc, sOperations[2], eMetaOperation_StateCrc, &DlgPropsStateCrc);
}

void DlgPropsDescribeOwner(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    static MetaOperationEntry sOperations[2];
    desc->AddFlags(kMetaClass_Marker8);
    desc->mpLifecycle = &MetaOwnerMadeLifecycle::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mDlgObjectProps", KV_META_OFFSET_OF(DlgObjectPropsOwner, mDlgObjectProps),
                GetTypeDescription<DlgObjectProps>());
    MetaAddOperation(desc, sOperations[0], eMetaOperation_Serialize, &MetaOperation_Serialize);
    // The owner differs from the plain member-by-member handling in this second pass alone.
    MetaAddOperation(desc, sOperations[1], eMetaOperation_SerializeFinish, &DlgPropsOwnerSerializeFinish);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<DlgObjectProps>::Get() {
    return MetaBuildDescription<DlgObjectProps>(&DlgPropsDescribe);
}
MetaClassDescription* MetaTypeDescriptor<DlgObjectPropsOwner>::Get() {
    return MetaBuildDescription<DlgObjectPropsOwner>(&DlgPropsDescribeOwner);
}
