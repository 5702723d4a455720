#pragma once
// DlgObjIDOwner: something a dialog names by a DlgObjID (folders, children, nodes; links hold
// the identifier of what they point at in the same base). GenerateDlgObjID mints identifiers
// for new objects.
//
// Stored layouts, in member order:
//   DlgObjID        mID (Symbol)
//   DlgObjIDOwner   mDlgObjID (DlgObjID, member flag 0x20)
#include "core/text/DlgObjID.h"
#include "meta/reflection/descriptions/TypeDescription.h"

// A fresh identifier: the Symbol of a new braced identifier text such as
// "{1B4E28BA-2FA1-11D2-883F-0016D3CCA427}", random on every call, so that two objects given
// fresh identifiers never share one (the empty Symbol would make every regenerated object
// collide in a dialog's indices).
DlgObjID GenerateDlgObjID();

class DlgObjIDOwner {
public:
    DlgObjIDOwner() = default;
    explicit DlgObjIDOwner(const DlgObjID& id) : mDlgObjID(id) {}
    DlgObjIDOwner(const DlgObjIDOwner&) = default;
    DlgObjIDOwner& operator=(const DlgObjIDOwner&) = default;
    virtual ~DlgObjIDOwner() = default;

    // The description of the complete object's class and the complete object's address: with
    // both, code that reached the object through this part finds its dynamic type.
    virtual MetaClassDescription* GetMetaClassDescription() const;
    virtual void* GetMostDerivedObject() { return this; }

    DlgObjID& GetID() { return mDlgObjID; }
    const DlgObjID& GetID() const { return mDlgObjID; }

    DlgObjID mDlgObjID;
};

// Meta operation 31 for a type that registers none: operation 31 on every member through the
// member's type (a member type without it is walked one level deeper). Answers 1 only when
// every member did. A DlgObjIDOwner first takes a fresh identifier, then walks the same way;
// links register an operation that keeps their target.
int MetaOperation_RegenerateDlgObjIDs(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                      void* pUserData);
// Installs the walk above as the default of operation 31; the dialog system does it when it
// starts.
void Dlg_InstallRegenerateDefault();

// The meta operation id that gives every DlgObjIDOwner inside an object a fresh identifier.
constexpr int32_t eMetaOperation_RegenerateDlgObjIDs = 31;
// The meta operation id that writes an object's own DlgObjID into the user data (a DlgObjID).
constexpr int32_t eMetaOperation_GetObjectDlgObjID = 36;

KV_META_CLASS_NAME(DlgObjIDOwner)
KV_META_DECLARE_TYPE(DlgObjID)
KV_META_DECLARE_TYPE(DlgObjIDOwner)
