// A graph dialog run to its end in one frame: a chain of 1,000 text and marker nodes that pass
// at once, plain and with a visibility script on every node, in time per node; beside a walk of
// the same ids through a std::unordered_map of records that calls one virtual function each.
#include <benchmark/benchmark.h>

#include <memory>
#include <unordered_map>

#include "dialog/DlgClassRegistry.h"
#include "dialog/dlg/Dlg.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "dialog/runtime/execution/DlgExecutor.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/ResourceOperations.h"
#include "script/runtime/ScriptManager.h"

namespace {

constexpr int kDialogBenchNodes = 1000;

DlgObjID DialogBenchID(int i) { return DlgObjID(Symbol(String::Format("node%d", i).c_str())); }

// A dialog "chain.dlog" in the handle cache: Start, then text and marker nodes in turn.
struct DialogBenchWorld {
    Handle<Dlg> mHandle;

    explicit DialogBenchWorld(bool withScripts) {
        static const bool sReady = [] {
            Meta_RegisterIntrinsicSerialize();
            Meta_RegisterResourceOperations();
            HandleObjectCache::Create();
            ScriptManager::Initialize(false, false);
            DlgRegisterNodeAndChildClasses();
            return true;
        }();
        (void)sReady;
        auto* dlg = new Dlg();
        DlgFolder* folder = dlg->AddFolder(Symbol("f"), DlgObjID(Symbol("f")), false);
        DlgNode* previous = nullptr;
        for (int i = 0; i < kDialogBenchNodes; ++i) {
            DlgNode* node = i == 0 ? static_cast<DlgNode*>(new DlgNodeStart())
                                   : (i % 2 != 0 ? static_cast<DlgNode*>(new DlgNodeText())
                                                 : static_cast<DlgNode*>(new DlgNodeMarker()));
            node->mDlgObjID = DialogBenchID(i);
            if (withScripts && i > 0)
                node->mVisCond.mScriptVisCond = "1 > 0";
            dlg->AddNode(node);
            if (previous == nullptr) {
                node->mFlags.Set(DlgNode::kFirstInChain);
                node->mPrev.SetID(DlgObjID(Symbol("chain")));
            } else {
                node->mPrev.SetID(previous->mDlgObjID);
                previous->mNext.SetID(node->mDlgObjID);
            }
            previous = node;
        }
        auto* head = new DlgFolderChild();
        head->mDlgObjID = DlgObjID(Symbol("chain"));
        head->SetLink(DialogBenchID(0));
        folder->AddChild(head);
        dlg->RebuildParentIndex();
        mHandle.SetObject(Symbol(withScripts ? "scripted.dlog" : "chain.dlog"));
        mHandle.GetHandleObjectInfo()->SetHandleObjectPointer(dlg);
    }
};

void DialogBenchRun(benchmark::State& state, bool withScripts) {
    DialogBenchWorld world(withScripts);
    DlgExecutor executor;
    executor.mFlags = 3;
    for (auto _ : state) {
        Ptr<DlgContext> context(new DlgContext(world.mHandle, DlgContext::eModeEvaluate, nullptr, nullptr));
        executor.RunByNode(context, DialogBenchID(0), false);
        executor.Update();
    }
    state.SetItemsProcessed(state.iterations() * kDialogBenchNodes);
}

void BM_DialogRun_Chain(benchmark::State& state) { DialogBenchRun(state, false); }
BENCHMARK(BM_DialogRun_Chain);

void BM_DialogRun_ChainWithVisibilityScripts(benchmark::State& state) { DialogBenchRun(state, true); }
BENCHMARK(BM_DialogRun_ChainWithVisibilityScripts);

// The reference: the same ids through a hash map of records, one virtual call each.
struct DialogBenchRecord {
    virtual ~DialogBenchRecord() = default;
    virtual int Step() { return mState = 3; }
    uint64_t mNext = 0;
    int mState = 1;
};

void BM_DialogRun_UnorderedMapWalk(benchmark::State& state) {
    std::unordered_map<uint64_t, std::unique_ptr<DialogBenchRecord>> records;
    for (int i = 0; i < kDialogBenchNodes; ++i) {
        auto record = std::make_unique<DialogBenchRecord>();
        record->mNext = i + 1 < kDialogBenchNodes ? DialogBenchID(i + 1).mID.GetCRC() : 0;
        records[DialogBenchID(i).mID.GetCRC()] = std::move(record);
    }
    const uint64_t first = DialogBenchID(0).mID.GetCRC();
    for (auto _ : state) {
        int steps = 0;
        for (uint64_t id = first; id != 0;) {
            DialogBenchRecord* record = records.find(id)->second.get();
            steps += record->Step();
            id = record->mNext;
        }
        benchmark::DoNotOptimize(steps);
    }
    state.SetItemsProcessed(state.iterations() * kDialogBenchNodes);
}
BENCHMARK(BM_DialogRun_UnorderedMapWalk);

}  // namespace
