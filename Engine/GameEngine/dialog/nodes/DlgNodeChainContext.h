#pragma once
// The rules of the three chain contexts: unspecified (1), action (2) and data (3). The typed
// kinds accept nodes of their category bit (0x01 action, 0x04 data) and neutral nodes (0x02,
// 0x08) whose own context is theirs; the unspecified kind resolves the chain's actual context
// from the dialog and asks that one. One shared instance of each kind is registered by type id.
//
// A dialog that cannot be loaded, or an id without a node, counts as "not found": the typed
// kinds answer false, the unspecified kind falls back to its own answers.
#include <cstdint>

#include "core/base/Ptr.h"
#include "dialog/ids/DlgObjIDOwner.h"
#include "resource/handles/Handle.h"

class Dlg;
class DlgNode;
class DlgNodeCriteria;

class DlgNodeChainContext {
public:
    virtual ~DlgNodeChainContext() = default;
    virtual int32_t GetTypeID() const = 0;
    virtual bool IsChainValid(Handle<Dlg> dlg, const DlgObjID& id) = 0;
    virtual void GetNodeCriteria(DlgNodeCriteria& pOut, Handle<Dlg> dlg, const DlgObjID& id) = 0;
    virtual void GetPrecedingNodeCriteria(Handle<Dlg> dlg, const DlgObjID& id, DlgNodeCriteria& pOut) = 0;
    virtual void GetFollowingNodeCriteria(Handle<Dlg> dlg, const DlgObjID& id, DlgNodeCriteria& pOut) = 0;
    virtual bool NodeFits(Handle<Dlg> dlg, const DlgObjID& id) = 0;
    virtual bool CanPrecede(Handle<Dlg> dlg, const DlgObjID& id) = 0;
    virtual bool CanFollow(Handle<Dlg> dlg, const DlgObjID& id) = 0;
};

// The action (category 1, type 2) and data (category 4, type 3) kinds.
template <int32_t Category>
class DlgNodeChainContextCatTyped : public DlgNodeChainContext {
public:
    static constexpr int32_t kTypeID = Category == 1 ? 2 : 3;

    int32_t GetTypeID() const override { return kTypeID; }
    bool IsChainValid(Handle<Dlg> dlg, const DlgObjID& id) override;
    void GetNodeCriteria(DlgNodeCriteria& pOut, Handle<Dlg> dlg, const DlgObjID& id) override;
    void GetPrecedingNodeCriteria(Handle<Dlg> dlg, const DlgObjID& id, DlgNodeCriteria& pOut) override;
    void GetFollowingNodeCriteria(Handle<Dlg> dlg, const DlgObjID& id, DlgNodeCriteria& pOut) override;
    bool NodeFits(Handle<Dlg> dlg, const DlgObjID& id) override;
    bool CanPrecede(Handle<Dlg> dlg, const DlgObjID& id) override { return NodeFits(dlg, id); }
    bool CanFollow(Handle<Dlg> dlg, const DlgObjID& id) override { return NodeFits(dlg, id); }
};

class DlgNodeChainContextAction : public DlgNodeChainContextCatTyped<1> {};
class DlgNodeChainContextData : public DlgNodeChainContextCatTyped<4> {};

class DlgNodeChainContextUnspecified : public DlgNodeChainContext {
public:
    int32_t GetTypeID() const override { return 1; }
    bool IsChainValid(Handle<Dlg> dlg, const DlgObjID& id) override;
    void GetNodeCriteria(DlgNodeCriteria& pOut, Handle<Dlg> dlg, const DlgObjID& id) override;
    void GetPrecedingNodeCriteria(Handle<Dlg> dlg, const DlgObjID& id, DlgNodeCriteria& pOut) override;
    void GetFollowingNodeCriteria(Handle<Dlg> dlg, const DlgObjID& id, DlgNodeCriteria& pOut) override;
    bool NodeFits(Handle<Dlg> dlg, const DlgObjID& id) override;
    bool CanPrecede(Handle<Dlg> dlg, const DlgObjID& id) override;
    bool CanFollow(Handle<Dlg> dlg, const DlgObjID& id) override;

private:
    // The context the chain of `id` actually has; null when it is unspecified or not found.
    DlgNodeChainContext* Resolve(const Handle<Dlg>& dlg, const DlgObjID& id);
};

// Fills the registry with the three shared contexts (again at every dialog-system start).
void InitChainContexts();
// The context of `typeID` (1, 2 or 3); null for any other.
Ptr<DlgNodeChainContext> FindChainContext(int32_t typeID);
