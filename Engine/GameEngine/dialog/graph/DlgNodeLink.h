#pragma once
// References between dialog objects, always by identifier so that a dialog can be loaded,
// copied and edited without fixing up addresses.
//
// DlgNodeLink: the identifier of the node linked to (in its DlgObjIDOwner part; the default
// identifier names nothing) and the chain context the linked chain requires (1 unspecified,
// 2 action, 3 data). DlgChainHead: an object with an identity of its own that starts a chain,
// with mLink to the chain's first node.
//
// Stored layouts, in member order:
//   DlgNodeLink   Baseclass_DlgObjIDOwner (0x10), mRequiredCCType (int32)
//   DlgChainHead  Baseclass_DlgObjIDOwner (0x10), mLink (DlgNodeLink)
#include <cstdint>

#include "dialog/ids/DlgObjIDOwner.h"

class DlgNodeLink : public DlgObjIDOwner {
public:
    DlgNodeLink() = default;
    DlgNodeLink(const DlgObjID& id, int32_t requiredCCType) : DlgObjIDOwner(id), mRequiredCCType(requiredCCType) {}

    MetaClassDescription* GetMetaClassDescription() const override;

    // Changes only the identifier linked to.
    void SetID(const DlgObjID& id) { mDlgObjID = id; }
    // Whether the link names a node.
    bool IsSet() const { return mDlgObjID != DlgObjID(); }

    int32_t mRequiredCCType = 1;
};

class DlgChainHead : public DlgObjIDOwner {
public:
    // The default identity, or a fresh one with `assignNewID`; the link names nothing.
    explicit DlgChainHead(bool assignNewID = false);

    MetaClassDescription* GetMetaClassDescription() const override;

    void ClearLink() { mLink.SetID(DlgObjID()); }
    void SetLink(const DlgObjID& id) { mLink.SetID(id); }

    DlgNodeLink mLink;
};

KV_META_CLASS_NAME(DlgNodeLink)
KV_META_CLASS_NAME(DlgChainHead)
KV_META_DECLARE_TYPE(DlgNodeLink)
KV_META_DECLARE_TYPE(DlgChainHead)
