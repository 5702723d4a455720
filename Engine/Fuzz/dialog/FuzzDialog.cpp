// Graph dialog files ("dlog") read from the binary meta stream: the dialog's members with its
// embedded language database, its folders and its typed nodes. A dialog that reads, completely
// or in part, is then asked every lookup and walk the runtime asks, from every node, child and
// folder, so that cyclic or dangling links in a file show as hangs or faults here; then a few of
// its nodes start evaluation runs that count visits, so that node instances of every kind
// (sub-runs reaching their own nodes among them) run over the file's graph.
#include "FuzzSupport.h"
#include "dialog/DlgClassRegistry.h"
#include "dialog/dlg/Dlg.h"
#include "dialog/graph/DlgChild.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "dialog/runtime/execution/DlgExecutor.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/handles/HandleObjectCache.h"

namespace {

void FuzzDlgExercise(Dlg& dlg, const DlgObjID& id) {
    (void)dlg.FindChainFirstNode(id);
    (void)dlg.FindChainLastNode(id);
    (void)dlg.FindChildOwningChain(id);
    (void)dlg.FindChildByChainStart(id);
    (void)dlg.GetTypeOf(id);
    (void)dlg.GetNextID(id);
    (void)dlg.ClassifyChainOf(id);
    (void)dlg.FindNodeInChain(nullptr, id, DlgObjID());
    int visits = 0;
    dlg.ForEachInSubtree(id, [&visits](const DlgObjID&) { ++visits; });
    dlg.ForEachReachableNode(id, [&visits](const DlgObjID&) { ++visits; });
    DCArray<DlgObjID> path;
    (void)dlg.FindPath(path, id);
}

// Evaluation runs from the first nodes of `dlg`, in a dialog state of their own.
void FuzzDlgRun(Dlg& dlg) {
    constexpr int kRunsPerInput = 4;
    HandleBase record = HandleObjectCache::Get()->AddGeneratedObject(&dlg, GetTypeDescription<Dlg>(), Symbol(), true);
    const Handle<Dlg> handle(record);
    PropertySet state;
    DlgExecutor executor;
    for (int i = 0; i < dlg.mNodes.GetSize() && i < kRunsPerInput; ++i) {
        Ptr<DlgContext> root(
            new DlgContext(handle, DlgContext::eModeEvaluateCounting, nullptr, Ptr<PropertySet>(&state)));
        executor.EvaluateRun(root, dlg.mNodes[i]->mDlgObjID);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sRegistered = [] {
        FuzzSetUpOnce();
        DlgRegisterNodeAndChildClasses();
        return true;
    }();
    (void)sRegistered;
    MetaStream stream;
    if (!stream.OpenOnStorage(FuzzMetaStorage(data, size), eMetaStream_Read, MetaStreamOpenParams()))
        return 0;
    Dlg dlg;
    Meta_SerializeFull(&stream, &dlg, GetTypeDescription<Dlg>());
    stream.Close();
    for (const Ptr<DlgNode>& node : dlg.mNodes) {
        FuzzDlgExercise(dlg, node->mDlgObjID);
        (void)dlg.FindNodeByName(node->mName);
        Set<DlgObjID> children;
        dlg.CollectChildIDsOfNode(node->mDlgObjID, children);
        for (const DlgObjID& child : children)
            FuzzDlgExercise(dlg, child);
    }
    for (const Ptr<DlgFolder>& folder : dlg.mFolders)
        FuzzDlgExercise(dlg, folder->mDlgObjID);
    DCArray<Ptr<DlgNode>> nodes;
    dlg.CollectNodesOfClass(nodes, 0);
    FuzzDlgRun(dlg);
    return 0;
}
