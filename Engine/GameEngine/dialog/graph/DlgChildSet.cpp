/*
 * Manages an owned, ordered array of children and moves it to and from a stream. Children enter
 * through AddChild, whether cloned from another set or read from storage, and leave through
 * ClearChildren, which deletes them. The array is typed by the abstract base, so the meta
 * operations here go to each child's complete object with that object's own class description. On
 * a read the stored type name is checked first, then the object is created, filled and only then
 * added to the set.
 */
#include "dialog/graph/DlgChildSet.h"

#include <algorithm>

#include "core/console/ErrorMacros.h"
#include "dialog/DlgClassRegistry.h"
#include "dialog/graph/DlgAbstractLifecycle.h"
#include "dialog/graph/DlgChild.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/containers/ContainerMetaSupport.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "core/text/SymbolTable.h"

// Clone keeps each child's concrete class. Null slots are not copied, so a source holding A, null,
// B gives a copy holding A, B, with B at position 1 instead of 2.
DlgChildSet::DlgChildSet(const DlgChildSet& other) : mParent(other.mParent) {
    for (const Ptr<DlgChild>& child : other.mChildren) {
        if (child)
            AddChild(child->Clone());
    }
}

DlgChildSet& DlgChildSet::operator=(const DlgChildSet& other) {
    // Assigning a set to itself must stop here: ClearChildren would otherwise delete the very
    // children about to be cloned.
    if (this != &other) {
        ClearChildren();
        mParent = other.mParent;
        for (const Ptr<DlgChild>& child : other.mChildren) {
            if (child)
                AddChild(child->Clone());
        }
    }
    return *this;
}

DlgChildSet::~DlgChildSet() { ClearChildren(); }

bool DlgChildSet::AddChild(DlgChild* child) {
    if (child == nullptr)
        return false;
    // Room is requested only when the array is full, with max(10, capacity) as the argument: 10
    // for a capacity of 0, 40 for a capacity of 40. A false answer leaves the child with the
    // caller, who has to delete it.
    if (mChildren.GetSize() == mChildren.GetCapacity() && !mChildren.Resize(std::max(10, mChildren.GetCapacity())))
        return false;
    return mChildren.AddElement(Ptr<DlgChild>(child)) != nullptr;
}

// Null slots are passed over, and if two children share an identifier the earlier one is answered.
Ptr<DlgChild> DlgChildSet::FindChild(const DlgObjID& id, int* pOutIndex) const {
    for (int i = 0; i < mChildren.GetSize(); ++i) {
        if (mChildren[i] && mChildren[i]->mDlgObjID == id) {
            if (pOutIndex != nullptr)
                *pOutIndex = i;
            return mChildren[i];
        }
    }
    if (pOutIndex != nullptr)
        *pOutIndex = -1;
    return nullptr;
}

// Looks at the node each child leads to, not at the child's own identifier. When several children
// lead to the same node, the first in array order wins.
Ptr<DlgChild> DlgChildSet::FindChildByLink(const DlgObjID& nodeID) const {
    for (const Ptr<DlgChild>& child : mChildren) {
        if (child && child->mLink.mDlgObjID == nodeID)
            return child;
    }
    return nullptr;
}

int DlgChildSet::CollectChildIDs(DCArray<DlgObjID>& pOutIDs) const {
    for (const Ptr<DlgChild>& child : mChildren)
        pOutIDs.AddElement(child->mDlgObjID);
    return mChildren.GetSize();
}

int DlgChildSet::CollectChildIDs(Set<DlgObjID>& pOutIDs) const {
    for (const Ptr<DlgChild>& child : mChildren)
        pOutIDs.insert(child->mDlgObjID);
    // Counts the children, not the new entries: with three children, one of whose identifiers is
    // already in the set, the answer is 3 although the set grows by 2.
    return mChildren.GetSize();
}

void DlgChildSet::ClearChildren() {
    for (Ptr<DlgChild>& slot : mChildren) {
        DlgChild* child = slot.Get();
        // The slot lets go before the delete, so the array never points at a child whose
        // destructor is running or done. The pointer is kept in a local for that reason.
        slot = nullptr;
        delete child;
    }
    mChildren.Truncate(0);
}

namespace {

// The most children a count may announce: each stores at least its type Symbol.
constexpr uint64_t kDlgChildSetMinChildBytes = 8;

// Reads one stored child of `set`: answers the child, or null with the read's answer in
// `pOutResult`. A type that is not the set's registered child class is refused before
// anything is made.
DlgChild* DlgChildSetReadChild(DlgChildSet& set, MetaStream* stream, int* pOutResult) {
    // The type name comes first in the stream because it decides which class to create for the
    // data that follows.
    Symbol typeName;
    if (!stream->SerializeSymbol(&typeName)) {
        *pOutResult = eMetaOp_Fail;
        return nullptr;
    }
    MetaClassDescription* type = MetaClassDescription::FindByTypeNameCrc(typeName.GetCRC());
    // The match is exact: a class derived from the expected one is refused too. Where the set
    // names no expected class, any registered child class is accepted.
    MetaClassDescription* expected = set.GetChildMetaClassDescription();
    // Quietly: the load that reads the set reports its own failure (the resource that does not
    // load), and a dialog of the other dialog system lands here for every set it holds.
    if (type == nullptr || FindChildClassInfoByType(type) == nullptr || (expected != nullptr && type != expected)) {
        *pOutResult = eMetaOp_Fail;
        return nullptr;
    }
    void* object = type->CreateObject();
    if (object == nullptr) {
        *pOutResult = eMetaOp_OutOfMemory;
        return nullptr;
    }
    // The object is created as its concrete class, so its address need not be that of its DlgChild
    // part. Reading and deleting use the object with its own type; only the set needs the shifted
    // pointer.
    auto* child = static_cast<DlgChild*>(type->OffsetToBase(object, GetTypeDescription<DlgChild>()));
    const int result = Meta_RunOperation(eMetaOperation_Serialize, object, type, nullptr, stream);
    // A stream error counts as failure even when the operation answered success, and is then
    // reported as eMetaOp_Fail. A failing answer from the operation itself is passed on unchanged.
    if (result != eMetaOp_Succeed || stream->HasReadError()) {
        type->DeleteObject(object);
        *pOutResult = result != eMetaOp_Succeed ? result : eMetaOp_Fail;
        return nullptr;
    }
    // Success leaves pOutResult untouched, so the caller must start it at eMetaOp_Succeed.
    return child;
}

int DlgChildSetSerialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto& set = *static_cast<DlgChildSet*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    // Serves both directions: a write sends the current size, a read replaces it with the stored
    // count.
    int32_t count = set.mChildren.GetSize();
    if (!MetaSerializeCount(stream, count))
        return eMetaOp_Fail;
    if (stream->IsWriting()) {
        for (const Ptr<DlgChild>& child : set.mChildren) {
            // The class is asked of the child itself, and its type name goes out before its body,
            // the order in which DlgChildSetReadChild takes them back. The first child that fails
            // ends the write.
            MetaClassDescription* type = child->GetMetaClassDescription();
            Symbol typeName = type->mHash;
            stream->SerializeSymbol(&typeName);
            const int result =
                Meta_RunOperation(eMetaOperation_Serialize, child->GetMostDerivedObject(), type, nullptr, stream);
            if (result != eMetaOp_Succeed)
                return result;
        }
        return eMetaOp_Succeed;
    }
    if (count == 0)
        return eMetaOp_Succeed;
    // Both checks come before the array is sized, so a damaged count cannot ask for a huge
    // allocation. At 8 bytes per child, a count of 1000 needs at least 8000 bytes left in the
    // stream.
    KV_FAIL_COND_V_MSG(count < 0, eMetaOp_Fail, "Child set: negative child count %d", count);
    if (!MetaCountFits(stream, count, kDlgChildSetMinChildBytes, "dialog children"))
        return eMetaOp_Fail;
    if (!set.mChildren.Resize(count))
        return eMetaOp_OutOfMemory;
    // The read stops at the first child that fails, which is deleted; the children read whole
    // before it stay (a folder whose set fails keeps its earlier chains).
    int result = eMetaOp_Succeed;
    // DlgChildSetReadChild reports through result, which the loop condition tests before the next
    // child is read.
    for (int32_t i = 0; i < count && result == eMetaOp_Succeed; ++i) {
        DlgChild* child = DlgChildSetReadChild(set, stream, &result);
        // A refused child still belongs to this function, so it is deleted here and the loop ends
        // with the out-of-memory answer.
        if (child != nullptr && !set.AddChild(child)) {
            delete child;
            result = eMetaOp_OutOfMemory;
        }
    }
    return result;
}

// Runs `id` on every child through its own type; answers whether every one answered 1.
bool DlgChildSetRunOnChildren(DlgChildSet& set, int32_t id, void* pUserData) {
    // A failure does not stop the pass: if the second of three children fails, the third still
    // runs and the answer is false. An empty set answers true.
    bool allDone = true;
    for (const Ptr<DlgChild>& child : set.mChildren) {
        if (!child)
            continue;
        const int result = Meta_RunOperation(id, child->GetMostDerivedObject(), child->GetMetaClassDescription(),
                                             nullptr, pUserData);
        if (result != eMetaOp_Succeed)
            allDone = false;
    }
    return allDone;
}

int DlgChildSetSerializeFinish(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // Reduces the children's separate answers to one: a single failing child makes the whole set
    // fail, though its siblings have all been finished.
    return DlgChildSetRunOnChildren(*static_cast<DlgChildSet*>(pObj), eMetaOperation_SerializeFinish, pUserData)
               ? eMetaOp_Succeed
               : eMetaOp_Fail;
}

int DlgChildSetStateCrc(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // The children work on the same user data in array order, and their answers are dropped.
    DlgChildSetRunOnChildren(*static_cast<DlgChildSet*>(pObj), eMetaOperation_StateCrc, pUserData);
    return eMetaOp_Succeed;
}

int DlgChildSetCollectByType(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                             void* pUserData) {
    // The default operation handles the set itself first, then the children follow with the same
    // user data. Neither answer affects the result.
    Meta_GetDefaultOperation(eMetaOperation_CollectByType)(pObj, pClassDesc, pMember, pUserData);
    DlgChildSetRunOnChildren(*static_cast<DlgChildSet*>(pObj), eMetaOperation_CollectByType, pUserData);
    return eMetaOp_Succeed;
}

// 31: the set's own members keep their values (mParent is a link); every child gets fresh
// identifiers. Answers 1 whatever the children answered.
int DlgChildSetRegenerate(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord*, void* pUserData) {
    auto& set = *static_cast<DlgChildSet*>(pObj);
    MetaOperation_RegenerateDlgObjIDs(pObj, pClassDesc, nullptr, pUserData);
    for (const Ptr<DlgChild>& child : set.mChildren) {
        if (!child)
            continue;
        MetaClassDescription* type = child->GetMetaClassDescription();
        void* object = child->GetMostDerivedObject();
        // A class that registers its own version of this operation has it used; the others get the
        // general one. Both receive the complete object and its concrete class, so members beyond
        // the DlgChild part are reached.
        const MetaOperation op = type->FindOperation(eMetaOperation_RegenerateDlgObjIDs);
        if (op != nullptr)
            op(object, type, nullptr, pUserData);
        else
            MetaOperation_RegenerateDlgObjIDs(object, type, nullptr, pUserData);
    }
    return eMetaOp_Succeed;
}

void DlgChildSetDescribe(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    // The array size must match the operations registered below; adding one means enlarging it as
    // well. The same holds for the member records.
    static MetaOperationEntry sOperations[5];
    desc->mpLifecycle = &DlgAbstractLifecycle<DlgChildSet>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mChildren", KV_META_OFFSET_OF(DlgChildSet, mChildren),
                GetTypeDescription<DCArray<Ptr<DlgChild>>>(), kMetaMember_Marker20);
    members.Add(sMembers[1], "mParent", KV_META_OFFSET_OF(DlgChildSet, mParent), GetTypeDescription<DlgNodeLink>(),
                kMetaMember_Marker20);
    // This replaces the default member pass for storage, which is why mParent can be described
    // below the children without being written.
    MetaAddOperation(desc, sOperations[0], eMetaOperation_Serialize, &DlgChildSetSerialize);
    MetaAddOperation(desc, sOperations[1], eMetaOperation_SerializeFinish, &DlgChildSetSerializeFinish);
    MetaAddOperation(desc, sOperations[2], eMetaOperation_CollectByType, &DlgChildSetCollectByType);
    MetaAddOperation(desc, sOperations[3], eMetaOperation_RegenerateDlgObjIDs, &DlgChildSetRegenerate);
    MetaAddOperation(desc, sOperations[4], eMetaOperation_StateCrc, &DlgChildSetStateCrc);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<DlgChildSet>::Get() {
    return MetaBuildDescription<DlgChildSet>(&DlgChildSetDescribe);
}

Ptr<DlgChild> DlgChildSet::GetChild(int index) const { return mChildren[index]; }
