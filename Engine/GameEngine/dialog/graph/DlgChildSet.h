#pragma once
// DlgChildSet: the ordered set of children a node (or folder) owns. The set owns its
// children: clearing or destroying it deletes them, and a copy holds copies.
//
// Stored form (its own operation 74): int32 count, then per child the Symbol of its class's
// type name and the child in its class's layout. A stored type must be the child class the set
// holds, and the count must fit in the bytes left. A read stops at the first child that fails
// (deleted); the children read before it stay. mParent is described but not stored.
#include <cstdint>

#include "containers/DCArray.h"
#include "containers/Set.h"
#include "core/base/Ptr.h"
#include "dialog/graph/DlgNodeLink.h"

class DlgChild;

class DlgChildSet {
public:
    DlgChildSet() = default;
    // Copies every child through its class.
    DlgChildSet(const DlgChildSet& other);
    DlgChildSet& operator=(const DlgChildSet& other);
    virtual ~DlgChildSet();

    // The description of the child class this kind of set holds.
    virtual MetaClassDescription* GetChildMetaClassDescription() const = 0;
    virtual MetaClassDescription* GetMetaClassDescription() const = 0;
    virtual void* GetSelf() = 0;

    int GetNumChildren() const { return mChildren.GetSize(); }
    // The child at `index` (0 to the count - 1).
    Ptr<DlgChild> GetChild(int index) const;
    // Appends `child`, which the set then owns. False for null, or when the array cannot grow
    // (the child is then not taken).
    bool AddChild(DlgChild* child);
    // The child named by `id`; its position goes to `pOutIndex` (-1 when absent; may be null).
    Ptr<DlgChild> FindChild(const DlgObjID& id, int* pOutIndex) const;
    // The first child whose chain starts at node `nodeID`, or null.
    Ptr<DlgChild> FindChildByLink(const DlgObjID& nodeID) const;
    // Appends (or inserts) every child's identifier; answers the child count.
    int CollectChildIDs(DCArray<DlgObjID>& pOutIDs) const;
    int CollectChildIDs(Set<DlgObjID>& pOutIDs) const;
    // Deletes every child, first to last, and empties the array.
    void ClearChildren();

    DCArray<Ptr<DlgChild>> mChildren;
    DlgNodeLink mParent;
};

// The description of DlgChildSet (abstract: creation makes nothing).
KV_META_CLASS_NAME(DlgChildSet)
KV_META_DECLARE_TYPE(DlgChildSet)

