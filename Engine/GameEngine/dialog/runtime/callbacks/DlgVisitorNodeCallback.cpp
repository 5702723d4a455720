#include "dialog/runtime/callbacks/DlgVisitorNodeCallback.h"

#include "dialog/graph/DlgNode.h"
#include "dialog/runtime/execution/DlgNodeInstance.h"
#include "meta/reflection/descriptions/MetaOperation.h"

void DlgVisitorNodeCallback::VisitNodeInstance(const Ptr<DlgNodeInstance>& instance) {
    ++mNumVisited;
    DlgNode* node = instance->GetNode();
    if (node == nullptr)
        return;
    DlgNodeAndInstanceID record(WeakPtr<DlgNode>(node), instance->miUniqueID);
    mCallbacks.Call(&record, GetTypeDescription<DlgNodeAndInstanceID>());
}

DlgVisitorNodeCallbackFactory& DlgVisitorNodeCallbackFactory::Get() {
    static DlgVisitorNodeCallbackFactory sFactory;
    return sFactory;
}

namespace {

void DlgVisitorNodeCallbackDescribeRecord(MetaClassDescription* desc) {
    desc->mpLifecycle = &MetaStandardLifecycle<DlgNodeAndInstanceID>::kTable;
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<DlgNodeAndInstanceID>::Get() {
    return MetaBuildDescription<DlgNodeAndInstanceID>(&DlgVisitorNodeCallbackDescribeRecord);
}
