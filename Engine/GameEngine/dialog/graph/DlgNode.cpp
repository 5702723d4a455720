/*
 * Implements what the dialog nodes share: their links to the chain they stand in, the chain
 * context, and lookups over their child sets. The map of child sets is filled by name through
 * AddChildSet, and the searches and collectors walk it in map order, then each set in array order.
 * The chain context is held by the node and by both of its links, so changes go through
 * SetChainContextTypeID. The description at the end lists the stored parts, which do not include
 * the child set map.
 */
#include "dialog/graph/DlgNode.h"

#include "dialog/attachments/DlgObjectPropsMap.h"
#include "dialog/graph/DlgAbstractLifecycle.h"
#include "dialog/graph/DlgChild.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"

// Node and links start with the same context, the agreement that SetChainContextTypeID later
// keeps.
DlgNode::DlgNode(int32_t chainContextTypeID)
    : mPrev(DlgObjID(), chainContextTypeID),
      mNext(DlgObjID(), chainContextTypeID),
      mChainContextTypeID(chainContextTypeID) {}

// mChildSets is left out, so the copy starts with an empty map. Copied entries would point at the
// source's sets; the copy's own sets have to be registered with AddChildSet. The identifier is
// copied with DlgObjIDOwner.
DlgNode::DlgNode(const DlgNode& other)
    : WeakPointerID(other),
      DlgObjIDOwner(other),
      DlgObjectPropsOwner(other),
      DlgVisibilityConditionsOwner(other),
      DlgStatePropKeyOwner(other),
      TaskOwner(other),
      mPrev(other.mPrev),
      mNext(other.mNext),
      mName(other.mName),
      mFlags(other.mFlags),
      mChainContextTypeID(other.mChainContextTypeID) {}

DlgNode& DlgNode::operator=(const DlgNode& other) {
    if (this != &other) {
        // The WeakPointerID base and mChildSets are not assigned: the target keeps the sets
        // already registered with it, and their children are not touched here.
        DlgObjIDOwner::operator=(other);
        DlgObjectPropsOwner::operator=(other);
        DlgVisibilityConditionsOwner::operator=(other);
        DlgStatePropKeyOwner::operator=(other);
        TaskOwner::operator=(other);
        mPrev = other.mPrev;
        mNext = other.mNext;
        mName = other.mName;
        mFlags = other.mFlags;
        mChainContextTypeID = other.mChainContextTypeID;
    }
    return *this;
}

DlgNode::~DlgNode() { mChildSets.clear(); }

void DlgNode::Initialize() {
    // Only an unspecified context is filled in, so one chosen earlier stays. The action flag is
    // tested first and wins if both are set; with neither, the node stays unspecified and can
    // still adopt a context later.
    if (mChainContextTypeID == eChainContextUnspecified) {
        const int32_t flags = *GetNodeTypeFlags();
        if ((flags & eActionNode) != 0)
            SetChainContextTypeID(eChainContextAction);
        else if ((flags & eDataNode) != 0)
            SetChainContextTypeID(eChainContextData);
    }
    SyncGroupProps(DlgObjectProps::eUserProps);
}

void DlgNode::CollectGroupProps(int32_t kind, DCArray<Handle<PropertySet>>& pOutGroups) {
    DlgSystemSettings::CollectGroupProps(kind, DlgObjectPropsMap::eNode, GetClassID(), pOutGroups);
}

// All three values must change together. Setting mChainContextTypeID alone would leave the links
// requiring the former context.
void DlgNode::SetChainContextTypeID(int32_t id) {
    mChainContextTypeID = id;
    mPrev.mRequiredCCType = id;
    mNext.mRequiredCCType = id;
}

// An unspecified node takes the given context and answers true. A node that already has one is
// never changed: an action node answers true for action and false for data.
bool DlgNode::AdoptChainContextTypeID(int32_t id) {
    if (mChainContextTypeID != eChainContextUnspecified)
        return id == mChainContextTypeID;
    SetChainContextTypeID(id);
    return true;
}

// In the first node of a chain, mPrev names the chain's head instead of a preceding node, and the
// flag tells the two uses apart. Other nodes answer an empty identifier.
const DlgObjID& DlgNode::GetChainHeadID() const {
    // Static because the function returns a reference, which must outlive the call.
    static const DlgObjID kDlgNodeNoHead;
    return mFlags.Test(kFirstInChain) ? mPrev.mDlgObjID : kDlgNodeNoHead;
}

// A name already in use has its entry replaced. A null set can be stored too, which is why the
// searches below test each entry.
void DlgNode::AddChildSet(const Symbol& name, Ptr<DlgChildSet> set) { mChildSets[name] = set; }

bool DlgNode::RemoveChildSet(const Symbol& name) {
    auto entry = mChildSets.find(name);
    if (entry == mChildSets.end())
        return false;
    // Only the map entry goes; the set's children are not cleared here.
    mChildSets.erase(entry);
    return true;
}

// Descriptions are compared by address, so a set of a derived or base child class does not match.
// The first match in map order is answered.
Ptr<DlgChildSet> DlgNode::FindChildSetByChildType(const MetaClassDescription* childType) const {
    for (const auto& [name, set] : mChildSets) {
        if (set && set->GetChildMetaClassDescription() == childType)
            return set;
    }
    return nullptr;
}

// Answers the set that holds the child, not the child; with the position it can be fetched through
// GetChild. The outputs are reset first, so they are defined even for a node without sets.
Ptr<DlgChildSet> DlgNode::FindChild(const DlgObjID& id, Symbol* pOutSetName, int* pOutIndex) const {
    if (pOutSetName != nullptr)
        *pOutSetName = Symbol::EmptySymbol;
    if (pOutIndex != nullptr)
        *pOutIndex = -1;
    for (const auto& [name, set] : mChildSets) {
        // Each set searched writes pOutIndex itself. If the child is at position 1 of the second
        // set, the first search writes -1 and the second writes 1, and the loop stops before
        // another set can overwrite it.
        if (set && set->FindChild(id, pOutIndex)) {
            if (pOutSetName != nullptr)
                *pOutSetName = name;
            return set;
        }
    }
    if (pOutIndex != nullptr)
        *pOutIndex = -1;
    return nullptr;
}

// Names need not be unique: the first match is answered, by map order of the sets and then by
// position.
Ptr<DlgChild> DlgNode::FindChildByName(const Symbol& name) const {
    for (const auto& entry : mChildSets) {
        if (!entry.second)
            continue;
        for (const Ptr<DlgChild>& child : entry.second->mChildren) {
            if (child && child->mName == name)
                return child;
        }
    }
    return nullptr;
}

// A registered set that is empty does not count; one child in any set is enough.
bool DlgNode::HasChildren() const {
    for (const auto& entry : mChildSets) {
        if (entry.second && entry.second->GetNumChildren() > 0)
            return true;
    }
    return false;
}

int DlgNode::CollectChildSets(Set<Ptr<DlgChildSet>>& pOutSets) const {
    int visited = 0;
    for (const auto& entry : mChildSets) {
        pOutSets.insert(entry.second);
        // Counts map entries, not insertions: one set registered under two names adds 2 here but
        // appears once in pOutSets.
        ++visited;
    }
    return visited;
}

bool DlgNode::CollectChildren(Set<Ptr<DlgChild>>& pOutChildren) const {
    bool inserted = false;
    for (const auto& entry : mChildSets) {
        if (!entry.second)
            continue;
        // The insert must stand on the left of the "or". With inserted tested first, the first
        // success would short-circuit the rest and no later child would be added.
        for (const Ptr<DlgChild>& child : entry.second->mChildren)
            inserted = pOutChildren.insert(child).second || inserted;
    }
    return inserted;
}

// The node's own identifier, when asked for, comes before those of the children. With sets of 2
// and 3 children and includeSelf, 6 are appended and 6 is answered.
int DlgNode::CollectIDs(DCArray<DlgObjID>& pOutIDs, bool includeSelf) const {
    int appended = 0;
    if (includeSelf) {
        pOutIDs.AddElement(mDlgObjID);
        ++appended;
    }
    for (const auto& entry : mChildSets) {
        if (entry.second)
            appended += entry.second->CollectChildIDs(pOutIDs);
    }
    return appended;
}

// Links of the children come first, then mNext; unset links are skipped and repeated targets are
// kept. Three children, one without a link, and a set mNext give 3 entries.
int DlgNode::CollectOutgoingLinks(DCArray<DlgObjID>& pOutIDs) {
    DCArray<Ptr<DlgChildSet>> sets;
    GetChildSets(sets);
    int appended = 0;
    for (const Ptr<DlgChildSet>& set : sets) {
        for (const Ptr<DlgChild>& child : set->mChildren) {
            if (child && child->mLink.IsSet()) {
                pOutIDs.AddElement(child->mLink.mDlgObjID);
                ++appended;
            }
        }
    }
    if (mNext.IsSet()) {
        pOutIDs.AddElement(mNext.mDlgObjID);
        ++appended;
    }
    return appended;
}

// The link holds a copy of the node's identifier, so this has to run again after the identifier
// changes or a set is added. The unspecified context puts no demand on the parent's kind.
void DlgNode::UpdateChildSetParents() {
    for (const auto& entry : mChildSets) {
        if (entry.second)
            entry.second->mParent = DlgNodeLink(mDlgObjID, eChainContextUnspecified);
    }
}

namespace {

// 74: the default member pass, answered 1 or 0.
int DlgNodeSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    // Every failing answer, out of memory included, becomes eMetaOp_Fail, so a caller cannot tell
    // the causes apart.
    return MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData) == eMetaOp_Succeed ? eMetaOp_Succeed
                                                                                            : eMetaOp_Fail;
}

void DlgNodeDescribe(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[9];
    static MetaOperationEntry sOperations[1];
    desc->AddFlags(kMetaClass_Marker8);
    desc->mpLifecycle = &DlgAbstractLifecycle<DlgNode>::kTable;
    MetaMemberList members(desc);
    // These entries fix the stored order, and neither mChildSets nor the state key base is among
    // them. A node class with children therefore has to describe its sets itself if they are to be
    // stored.
    members.Add(sMembers[0], "Baseclass_DlgObjIDOwner", MetaBaseClassOffset<DlgNode, DlgObjIDOwner>(),
                GetTypeDescription<DlgObjIDOwner>(), kMetaMember_BaseClass | kMetaMember_Marker20);
    members.Add(sMembers[1], "Baseclass_DlgVisibilityConditionsOwner",
                MetaBaseClassOffset<DlgNode, DlgVisibilityConditionsOwner>(),
                GetTypeDescription<DlgVisibilityConditionsOwner>(), kMetaMember_BaseClass);
    members.Add(sMembers[2], "Baseclass_DlgObjectPropsOwner", MetaBaseClassOffset<DlgNode, DlgObjectPropsOwner>(),
                GetTypeDescription<DlgObjectPropsOwner>(), kMetaMember_BaseClass);
    members.Add(sMembers[3], "Baseclass_TaskOwner", MetaBaseClassOffset<DlgNode, TaskOwner>(),
                GetTypeDescription<TaskOwner>(), kMetaMember_BaseClass);
    members.Add(sMembers[4], "mPrev", KV_META_OFFSET_OF(DlgNode, mPrev), GetTypeDescription<DlgNodeLink>(),
                kMetaMember_Marker20);
    members.Add(sMembers[5], "mNext", KV_META_OFFSET_OF(DlgNode, mNext), GetTypeDescription<DlgNodeLink>(),
                kMetaMember_Marker20);
    members.Add(sMembers[6], "mName", KV_META_OFFSET_OF(DlgNode, mName), GetTypeDescription<Symbol>(),
                kMetaMember_Marker20);
    members.Add(sMembers[7], "mFlags", KV_META_OFFSET_OF(DlgNode, mFlags), GetTypeDescription<Flags>(),
                kMetaMember_Marker20);
    members.Add(sMembers[8], "mChainContextTypeID", KV_META_OFFSET_OF(DlgNode, mChainContextTypeID),
                GetTypeDescription<int>(), kMetaMember_Marker20);
    MetaAddOperation(desc, sOperations[0], eMetaOperation_Serialize, &DlgNodeSerialize);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<DlgNode>::Get() { return MetaBuildDescription<DlgNode>(&DlgNodeDescribe); }
