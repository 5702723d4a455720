#pragma once
// A visitor that hands every node instance a run shows it to a list of callbacks, as a
// DlgNodeAndInstanceID: the authored node and the id of the run the instance belongs to. Node
// instances whose node is gone are skipped. The engine keeps a factory for it; nothing in the
// engine adds one to a run by itself.
#include <cstdint>
#include <utility>

#include "core/base/WeakPtr.h"
#include "core/callbacks/Callbacks.h"
#include "dialog/runtime/execution/DlgContextVisitor.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class DlgNode;

// A node and the id of a run that reached it (-1 when none). No stored form.
struct DlgNodeAndInstanceID {
    DlgNodeAndInstanceID() = default;
    DlgNodeAndInstanceID(WeakPtr<DlgNode> node, int32_t instanceID) : mpNode(std::move(node)), mInstanceID(instanceID) {}

    WeakPtr<DlgNode> mpNode;
    int32_t mInstanceID = -1;
};

class DlgVisitorNodeCallback : public DlgContextVisitor {
public:
    ~DlgVisitorNodeCallback() override { mCallbacks.Clear(); }

    void VisitInstance(const Ptr<DlgInstance>& /*instance*/) override { ++mNumVisited; }
    void VisitNodeInstance(const Ptr<DlgNodeInstance>& instance) override;

    // Each receives a DlgNodeAndInstanceID (typed through its description).
    Callbacks mCallbacks;
};

class DlgVisitorNodeCallbackFactory : public DlgContextVisitorFactory {
public:
    Ptr<DlgContextVisitor> CreateVisitor() override { return Ptr<DlgContextVisitor>(new DlgVisitorNodeCallback()); }
    static DlgVisitorNodeCallbackFactory& Get();
};

KV_META_STRUCT_NAME(DlgNodeAndInstanceID)
KV_META_DECLARE_TYPE(DlgNodeAndInstanceID)
