#pragma once
// Runs a parallel node: the chains of all its elements that are visible when the run reaches
// it start in the same update, each as a sub-run in an executor of its own, and the node
// completes in the first later update at whose end no executor holds an instance any more.
// The node answers 2 on its first update even when it has no elements.
#include <memory>
#include <vector>

#include "containers/DCArray.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "dialog/runtime/execution/DlgChildInstance.h"
#include "dialog/runtime/execution/DlgExecutor.h"

class DlgNodeInstanceParallel : public DlgNodeInstance {
public:
    struct ElemInstanceData {
        DlgObjID mElemID;
    };
    // One element of the node in a run.
    class ElemInstance : public DlgChildInstance {
    public:
        ElemInstance(Ptr<DlgContext> parent, const Handle<Dlg>& dlg, DlgNode* node, const DlgObjID& elemID);
        ElemInstance(Ptr<DlgContext> parent, const Handle<Dlg>& dlg, DlgNode* node, const ElemInstanceData& data);
        ~ElemInstance() override;
        ElemInstanceData mData;
    };

    using DlgNodeInstance::DlgNodeInstance;
    ~DlgNodeInstanceParallel() override;

    void Accept(const Ptr<DlgContextVisitor>& visitor) override {
        visitor->Visit(Ptr<DlgNodeInstanceParallel>(this));
    }
    // Fixes the elements of this visit: those visible now.
    void RegisterStateKeys() override;
    int32_t Update() override;
    Ptr<DlgChildInstance> GetChildInstance(const DlgObjID& elemID) override;
    void Interrupt() override;
    // The first element's sub-run while it runs; null otherwise.
    Ptr<DlgInstance> GetSubInstance() override;
    // Whether the node's look-ahead requirement is met along the chain of any element, or
    // else along the chain after the node.
    bool TestConditionSet() override;

    bool IsElementVisible(ElemInstance& element);
    // The sub-runs still running, over every element.
    int32_t GetRunningCount() const;

    DCArray<Ptr<ElemInstance>> mElemInstances;
    std::vector<std::unique_ptr<DlgExecutor>> mExecutors;

private:
    void StartElements();
};

KV_META_CLASS_NAME(DlgNodeInstanceParallel::ElemInstance)
KV_META_STRUCT_NAME(DlgNodeInstanceParallel::ElemInstanceData)
KV_META_DECLARE_TYPE(DlgNodeInstanceParallel::ElemInstanceData)
