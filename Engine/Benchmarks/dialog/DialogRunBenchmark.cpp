// A graph dialog run to its end in one frame: a chain of 1,000 text and marker nodes that pass
// at once, plain, with a visibility script on every node (compiled once per text, called on
// every visit), and with a sequence and a conditional node per ten nodes (each running a
// one-node chain as a sub-run), in time per node; beside a walk of the same ids through a
// std::unordered_map of records that calls one virtual function each.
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

    enum Kind { ePlain, eScripts, eOrganizers };

    explicit DialogBenchWorld(Kind kind) {
        const bool withScripts = kind == eScripts;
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
            DlgNode* node = nullptr;
            if (kind == eOrganizers && i % 10 == 5)
                node = MakeSequence(*dlg, i);
            else if (kind == eOrganizers && i % 10 == 9)
                node = MakeConditional(*dlg, i);
            else
                node = i == 0 ? static_cast<DlgNode*>(new DlgNodeStart())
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
        static const char* const kNames[] = {"chain.dlog", "scripted.dlog", "organized.dlog"};
        mHandle.SetObject(Symbol(kNames[kind]));
        mHandle.GetHandleObjectInfo()->SetHandleObjectPointer(dlg);
    }

    // A one-node chain headed by `head`: a text node of its own.
    static void SubChain(Dlg& dlg, DlgChild& head, int i) {
        auto* text = new DlgNodeText();
        text->mDlgObjID = DlgObjID(Symbol(String::Format("sub%d", i).c_str()));
        text->mFlags.Set(DlgNode::kFirstInChain);
        text->mPrev.SetID(head.GetID());
        head.SetLink(text->mDlgObjID);
        dlg.AddNode(text);
    }
    static DlgNode* MakeSequence(Dlg& dlg, int i) {
        auto* sequence = new DlgNodeSequence();
        sequence->mLifetimeMode = DlgNodeSequence::eLooping;
        auto* element = new DlgNodeSequence::Element();
        element->mDlgObjID = DlgObjID(Symbol(String::Format("elem%d", i).c_str()));
        sequence->mElements.AddChild(element);
        SubChain(dlg, *element, i);
        return sequence;
    }
    static DlgNode* MakeConditional(Dlg& dlg, int i) {
        auto* conditional = new DlgNodeConditional();
        auto* branch = new DlgConditionalCase();
        branch->mDlgObjID = DlgObjID(Symbol(String::Format("case%d", i).c_str()));
        conditional->mCases.AddChild(branch);
        SubChain(dlg, *branch, i);
        return conditional;
    }
};

void DialogBenchRun(benchmark::State& state, DialogBenchWorld::Kind kind) {
    DialogBenchWorld world(kind);
    DlgExecutor executor;
    executor.mFlags = 3;
    for (auto _ : state) {
        Ptr<DlgContext> context(new DlgContext(world.mHandle, DlgContext::eModeEvaluate, nullptr, nullptr));
        executor.RunByNode(context, DialogBenchID(0), false);
        executor.Update();
    }
    state.SetItemsProcessed(state.iterations() * kDialogBenchNodes);
}

void BM_DialogRun_Chain(benchmark::State& state) { DialogBenchRun(state, DialogBenchWorld::ePlain); }
BENCHMARK(BM_DialogRun_Chain);

void BM_DialogRun_ChainWithVisibilityScripts(benchmark::State& state) {
    DialogBenchRun(state, DialogBenchWorld::eScripts);
}
BENCHMARK(BM_DialogRun_ChainWithVisibilityScripts);

void BM_DialogRun_ChainThroughSequencesAndConditionals(benchmark::State& state) {
    DialogBenchRun(state, DialogBenchWorld::eOrganizers);
}
BENCHMARK(BM_DialogRun_ChainThroughSequencesAndConditionals);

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
