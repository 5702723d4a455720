#pragma once
// DlgChild: the abstract child of a node or folder. A child heads a chain of its own (its
// DlgChainHead part: its identity and mLink, the first node of the chain), carries a name,
// property sets, visibility conditions and runtime state keys, and names the node that owns
// it. The concrete classes are in dialog/nodes/DlgNodeClasses.h.
//
// Stored layout, in member order: Baseclass_DlgChainHead (0x10, 0x20), mName (Symbol),
// Baseclass_DlgVisibilityConditionsOwner (0x10), Baseclass_DlgObjectPropsOwner (0x10),
// mParent (DlgNodeLink, 0x20). The state keys are never stored.
#include <cstdint>

#include "core/text/String.h"
#include "dialog/attachments/DlgObjectProps.h"
#include "dialog/attachments/DlgStatePropKeyOwner.h"
#include "dialog/attachments/DlgVisibilityConditions.h"
#include "dialog/graph/DlgNodeLink.h"

class PropertySet;
struct DlgChildClassInfo;

class DlgChild : public DlgChainHead,
                 public DlgObjectPropsOwner,
                 public DlgStatePropKeyOwner,
                 public DlgVisibilityConditionsOwner {
public:
    DlgChild() = default;
    // Copies every part, the identity included: a copy has the source's identifier until it
    // is given a new one.
    DlgChild(const DlgChild&) = default;
    DlgChild& operator=(const DlgChild&) = default;
    ~DlgChild() override = default;

    // Completes a new child: a fresh identity with `assignNewID`, then the parents of its user
    // property set brought in line with the property groups.
    virtual void Initialize(bool assignNewID);
    // The class id (100 to 107).
    virtual int32_t GetClassID() const = 0;
    // The class's registry record.
    virtual DlgChildClassInfo* GetClassInfo() const = 0;
    // The class's display prefix ("Choice:", "Element:", ...).
    virtual const String& GetNamePrefix() const = 0;
    // A new child of the same class with copies of every part (the set that owns a child
    // copies it this way).
    virtual DlgChild* Clone() const = 0;

    // The group sets of the dialog-system settings apply to children; until those settings
    // exist there are none.
    void CollectGroupProps(int32_t kind, DCArray<Handle<PropertySet>>& pOutGroups) override;

    // Removes the child's state keys and its start count from `stateSet`.
    void ClearState(PropertySet* stateSet) const { ClearStateOf(stateSet, mDlgObjID); }

    Symbol mName;
    DlgNodeLink mParent;
};

KV_META_CLASS_NAME(DlgChild)
KV_META_DECLARE_TYPE(DlgChild)
