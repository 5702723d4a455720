/*
 * Tests the state one dialog run carries: its request queue, id, node budget, execution counts and
 * visitors. A root DlgContext creates that state and child contexts made from it point to the same
 * objects, so a change through one shows in the others. Execution counts live in the PropertySet
 * handed to the root, which lets them be saved, loaded and read without a context. Reading or
 * resetting counts can also change the set, since a map of the older type is replaced on first
 * use.
 */
#include <gtest/gtest.h>

#include <vector>

#include "dialog/dlg/DlgTestSupport.h"
#include "dialog/ids/DlgObjIDOwner.h"
#include "dialog/runtime/execution/DlgContext.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "dialog/runtime/execution/DlgChildInstance.h"
#include "meta/containers/MapDescription.h"

namespace dlg_context_test {

using namespace layouttest;
using DlgContextTest = DlgResourceTest;

// Flattens the linked list from front to back into (type, priority) pairs, so that order and
// content are compared in one step. An empty queue gives an empty vector; parameters are left out.
std::vector<std::pair<int32_t, int32_t>> QueueOf(const DlgRequestQueue& queue) {
    std::vector<std::pair<int32_t, int32_t>> requests;
    for (const DlgRequest* request = queue.Front(); request != nullptr; request = request->mpNext)
        requests.emplace_back(request->mType, request->mPriority);
    return requests;
}

// The handle gets a name and no Dlg object, which is enough here because these tests compare names
// and run no nodes.
Handle<Dlg> ContextDialog(const char* name) {
    Handle<Dlg> handle;
    handle.SetObject(Symbol(name));
    return handle;
}

TEST_F(DlgContextTest, RequestsComeOutByPriorityThenArrival) {
    DlgRequestQueue queue;
    queue.Insert(DlgRequest::eJump, 500);
    queue.Insert(DlgRequest::eCancelNode, 500);
    queue.Insert(DlgRequest::eStop, 1000);
    queue.Insert(DlgRequest::eHalt, 2000);
    using Pairs = std::vector<std::pair<int32_t, int32_t>>;
    // In each pair the type comes first: jump is 1, cancel 2, stop 3, halt 4. The two requests of
    // priority 500 keep their order of insertion, so the jump stays ahead of the cancel.
    EXPECT_EQ(QueueOf(queue), (Pairs{{4, 2000}, {3, 1000}, {1, 500}, {2, 500}}));
    // Priority 700 belongs between 1000 and the two 500s, so this covers an insertion in the
    // middle of the list.
    queue.Insert(DlgRequest::eStop, 700);
    EXPECT_EQ(QueueOf(queue), (Pairs{{4, 2000}, {3, 1000}, {3, 700}, {1, 500}, {2, 500}}));
    queue.Front()->mParams.SetKeyValue<int32_t>(Symbol("x"), 1);
    const DlgRequestQueue copy(queue);
    EXPECT_EQ(QueueOf(copy), QueueOf(queue));
    EXPECT_EQ(copy.Front()->mParams.GetKeyValue<int32_t>(Symbol("x")), nullptr) << "parameters are not copied";
    queue.Pop();
    EXPECT_EQ(queue.GetCount(), 4);
    EXPECT_EQ(queue.Front()->mPriority, 1000);
    queue.Clear();
    EXPECT_EQ(queue.Front(), nullptr);
}

TEST_F(DlgContextTest, ARunHasOneIdAndSharesItsStateWithItsChildContexts) {
    UID::Generator generator;
    // The constructor takes the generator's current value as the run's id and moves the generator
    // on: the run gets 7 and the next one would get 8.
    generator.miNextUniqueID = 7;
    Ptr<DlgContext> root(new DlgContext(ContextDialog("intro.dlog"), DlgContext::eModeLive, &generator, nullptr));
    EXPECT_EQ(root->miUniqueID, 7);
    EXPECT_EQ(generator.miNextUniqueID, 8);
    EXPECT_EQ(root->GetContextSymbol(), Symbol("DlgContext7"));
    // Pins the hash value itself. The comparison above hashes both sides the same way and would
    // still hold if the hashing changed.
    EXPECT_EQ(root->GetContextSymbol().GetCRC(), 0x02232C932863ACC8ull);

    // An empty dialog handle means "the parent's dialog", so `same` reports intro.dlog, while
    // `other` keeps the dialog it was given.
    Ptr<DlgContext> same(new DlgContext(root, Handle<Dlg>()));
    Ptr<DlgContext> other(new DlgContext(root, ContextDialog("other.dlog")));
    EXPECT_EQ(same->mhDlg.GetObjectName(), Symbol("intro.dlog"));
    EXPECT_EQ(other->mhDlg.GetObjectName(), Symbol("other.dlog"));
    for (const Ptr<DlgContext>& child : {same, other}) {
        EXPECT_EQ(child->miUniqueID, 7);
        // These compare addresses, not contents: a child with an equal copy of the state would
        // fail.
        EXPECT_EQ(child->mpExecState.Get(), root->mpExecState.Get());
        EXPECT_EQ(child->mpRequests.Get(), root->mpRequests.Get());
        EXPECT_EQ(child->mUserTable.GetSlot(), root->mUserTable.GetSlot());
        EXPECT_EQ(child->mMode, DlgContext::eModeLive);
    }
    other->PushStopRequest(DlgRequest::ePriorityStop);
    EXPECT_EQ(root->GetRequestQueue()->GetCount(), 1) << "one queue for the run";
    other->AddPostExitScriptCall(String("print('bye')"));
    DCArray<String> calls;
    root->GetPostExitScriptCalls(calls);
    ASSERT_EQ(calls.GetSize(), 1);
    EXPECT_EQ(calls[0], String("print('bye')"));

    // The shared state outlives the root while a child holds it.
    Ptr<DlgExecutionState> state = root->mpExecState;
    // `state` holds a reference of the test's own, so the address compared below belongs to a live
    // object whatever the contexts let go of.
    root = nullptr;
    EXPECT_EQ(same->mpExecState.Get(), state.Get());
}

// ConsumeNodeBudget answers with what is left after taking one node: a budget of 1 gives 0, and
// the next call gives -1 for a refusal. Callers must tell -1 from -999, since both are negative
// but -999 means there is no limit.
TEST_F(DlgContextTest, NodeBudgets) {
    Ptr<DlgContext> run(new DlgContext(ContextDialog("b.dlog"), DlgContext::eModeEvaluate, nullptr, nullptr));
    EXPECT_EQ(run->GetNodeBudget(), DlgContext::kUnlimitedBudget);
    EXPECT_EQ(run->ConsumeNodeBudget(), -999) << "no budget: unlimited";
    run->SetNodeBudget(1);
    EXPECT_EQ(run->ConsumeNodeBudget(), 0);
    EXPECT_EQ(run->ConsumeNodeBudget(), -1) << "at 0: no further node";
    const DlgContext bare;
    EXPECT_EQ(bare.GetNodeBudget(), DlgContext::kUnlimitedBudget);
    EXPECT_FALSE(run->CountsVisits());
}

TEST_F(DlgContextTest, ExecutionCountsLiveInTheDialogState) {
    PropertySet state;
    // The run gets a Ptr to a set on the stack, so `state` is declared first and outlives it.
    Ptr<DlgContext> run(new DlgContext(ContextDialog("c.dlog"), DlgContext::eModeLive, nullptr, Ptr<PropertySet>(&state)));
    const DlgObjID node(Symbol("node"));
    EXPECT_EQ(run->GetExecutionCount(node), 0);
    run->IncrementExecutionCount(node);
    run->IncrementExecutionCount(node);
    EXPECT_EQ(run->GetExecutionCount(node), 2);
    // The free function finds the same count through the PropertySet alone, which is how counts
    // are read where no run exists.
    EXPECT_EQ(GetExecutionCount(&state, node), 2);
    ResetExecutionCount(&state, node);
    EXPECT_EQ(GetExecutionCount(&state, node), 0);
    EXPECT_EQ(GetExecutionCount(nullptr, node), 0);
    const DlgContext bare;
    // A context without a dialog state has nowhere to keep counts and answers null instead of
    // making a map.
    EXPECT_EQ(const_cast<DlgContext&>(bare).GetExecutionCountMap(), nullptr);

    // Clearing a node's state forgets its keys and its count; other objects keep theirs.
    DlgNodeText text;
    text.mDlgObjID = node;
    // The key is built from the node's id and registered under its kind; GetKey then gives back
    // the name under which the flag is stored in the state.
    text.RegisterKey(node.mID, DlgStatePropKeyOwner::eVisDiedOff, "vis died off");
    state.SetKeyValue<bool>(text.GetKey(DlgStatePropKeyOwner::eVisDiedOff), true);
    const DlgObjID other(Symbol("other"));
    // The count was reset to 0 above, so `node` and `other` both stand at 1 when the state is
    // cleared.
    run->IncrementExecutionCount(node);
    run->IncrementExecutionCount(other);
    text.ClearState(&state);
    EXPECT_EQ(GetExecutionCount(&state, node), 0);
    EXPECT_EQ(GetExecutionCount(&state, other), 1);
    EXPECT_FALSE(state.HasKey(text.GetKey(DlgStatePropKeyOwner::eVisDiedOff), false));
    run = nullptr;
}

// Builds the expected file bytes by hand for both map types, compares them with what is written,
// and then loads them. This fixes the saved format as well as the move from the older type to the
// stored one.
TEST_F(DlgContextTest, CountsAreStoredUnderTheirOwnMapTypeAndOlderSavesStillLoad) {
    MetaClassDescription* stored = GetTypeDescription<DlgExecutionCountMap>();
    MetaClassDescription* older = GetTypeDescription<DlgExecutionCountMapOld>();
    EXPECT_EQ(stored->GetCleanTypeName(), "Map<DlgObjID,int,DlgObjIDLess>");
    EXPECT_EQ(older->GetCleanTypeName(), "Map<DlgObjID,int,less<DlgObjID>>");
    // Ids order by their 64-bit value as an unsigned number.
    const DlgObjID low(Symbol(uint64_t{1})), middle(Symbol(uint64_t{2})), high(Symbol(uint64_t{0x8000000000000000ull}));
    // Each value is the expected place of its id. `high` has its top bit set, so a signed
    // comparison would take it for a negative number and the walk would give 3, 1, 2.
    DlgExecutionCountMap ordered;
    ordered[high] = 3;
    ordered[low] = 1;
    ordered[middle] = 2;
    std::vector<int> walk;
    for (const auto& entry : ordered)
        walk.push_back(entry.second);
    EXPECT_EQ(walk, (std::vector<int>{1, 2, 3}));

    // A dialog state saved with the older map type: one group of that type holding the key
    // "id_execution_count_map" with two counts (pairs of an id and an int32).
    const DlgObjID node(Symbol("node")), other(Symbol("other"));
    // The expected image must list the ids in the map's own order, ascending by hash. Which of the
    // two hashes is smaller is worked out here rather than assumed.
    auto stateBytes = [&](MetaClassDescription* type) {
        ByteWriter counts;
        counts.I32(2);
        for (const DlgObjID& id : (node.mID.GetCRC() < other.mID.GetCRC() ? std::vector<DlgObjID>{node, other}
                                                                            : std::vector<DlgObjID>{other, node}))
            counts.U64(id.mID.GetCRC()).I32(id == node ? 4 : 1);
        return OneKeyPropertyFile(type, "id_execution_count_map", counts.Get());
    };
    // A set holding the counts of `node` (4) and `other` (1) in a map of type M, written.
    auto writeState = [&](auto counts) {
        counts[node] = 4;
        counts[other] = 1;
        PropertySet set;
        // The key takes its type from `counts`, so the same lambda writes either map type,
        // depending on the argument.
        set.SetKeyValue(Symbol("id_execution_count_map"), counts);
        return WriteImage(set);
    };
    const StreamImage oldImage = writeState(DlgExecutionCountMapOld());
    EXPECT_EQ(oldImage.mMain, stateBytes(older));

    PropertySet state;
    ASSERT_EQ(ReadBytes(state, oldImage.With(stateBytes(older))), eMetaOp_Succeed);
    // Loading alone leaves the older type in place; the first count read through the run converts
    // it.
    EXPECT_EQ(state.GetKeyValueType(Symbol("id_execution_count_map")), older);
    Ptr<DlgContext> run(new DlgContext(ContextDialog("e.dlog"), DlgContext::eModeLive, nullptr, Ptr<PropertySet>(&state)));
    EXPECT_EQ(run->GetExecutionCount(node), 4);  // the counts move over on first use
    EXPECT_EQ(state.GetKeyValueType(Symbol("id_execution_count_map")), stored);
    run->IncrementExecutionCount(other);
    // 1 from the file plus 1 from the increment: the second entry was carried over too, not just
    // the one that was asked for.
    EXPECT_EQ(GetExecutionCount(&state, other), 2);
    run = nullptr;

    // Saved again, the state names the map's own type, and reads back as it.
    const StreamImage newImage = writeState(DlgExecutionCountMap());
    EXPECT_EQ(newImage.mMain, stateBytes(stored));
    PropertySet reread;
    ASSERT_EQ(ReadBytes(reread, newImage.With(stateBytes(stored))), eMetaOp_Succeed);
    EXPECT_EQ(GetExecutionCount(&reread, node), 4);
    ResetExecutionCount(&reread, node);
    EXPECT_EQ(GetExecutionCount(&reread, node), 0);
    // An older map met by a reset moves over too, without the id.
    PropertySet oldReset;
    ASSERT_EQ(ReadBytes(oldReset, oldImage.With(stateBytes(older))), eMetaOp_Succeed);
    // This reset has no context to work with and still converts the map: `other` is dropped and
    // `node` keeps its 4.
    ResetExecutionCount(&oldReset, other);
    EXPECT_EQ(oldReset.GetKeyValueType(Symbol("id_execution_count_map")), stored);
    EXPECT_EQ(GetExecutionCount(&oldReset, other), 0);
    EXPECT_EQ(GetExecutionCount(&oldReset, node), 4);
}

TEST_F(DlgContextTest, RequestSnapshotsRestoreTheQueue) {
    Ptr<DlgContext> run(new DlgContext(ContextDialog("d.dlog"), DlgContext::eModeLive, nullptr, nullptr));
    // Taken before anything was pushed. Restoring it must clear what was queued since, not leave
    // the queue as it stands.
    std::unique_ptr<DlgRequestSnapshot> none = run->SaveRequests();
    run->PushRequest(DlgRequest::eHalt, DlgRequest::ePriorityHalt);
    EXPECT_TRUE(run->IsHaltRequested());
    run->RestoreRequests(std::move(none));
    EXPECT_EQ(run->GetRequestQueue()->GetCount(), 0) << "no queue before: emptied";
    EXPECT_FALSE(run->IsHaltRequested());

    run->PushStopRequest(DlgRequest::ePriorityStop);
    std::unique_ptr<DlgRequestSnapshot> one = run->SaveRequests();
    run->PushRequest(DlgRequest::eHalt, DlgRequest::ePriorityHalt);
    // The snapshot is moved in, so it serves for one restore. The halt pushed after it was taken
    // is dropped, and the earlier stop is the one request left.
    run->RestoreRequests(std::move(one));
    ASSERT_EQ(run->GetRequestQueue()->GetCount(), 1);
    EXPECT_EQ(run->GetRequestQueue()->Front()->mType, DlgRequest::eStop);
}

class CountingVisitor : public DlgContextVisitor {
public:
    void VisitChildInstance(const Ptr<DlgChildInstance>&) override { ++mVisits; }
    int mVisits = 0;
};
class CountingFactory : public DlgContextVisitorFactory {
public:
    Ptr<DlgContextVisitor> CreateVisitor() override { return Ptr<DlgContextVisitor>(new CountingVisitor()); }
};
// Stands in for a real child instance: Accept reports one child visit with a null pointer, which
// CountingVisitor never looks at. One accepted visitor therefore adds exactly one to the count.
class VisitedContext : public DlgContext {
public:
    using DlgContext::DlgContext;
    void Accept(const Ptr<DlgContextVisitor>& visitor) override { visitor->VisitChildInstance(nullptr); }
};

// The visitor is added to the root before the child is made, and the child shows itself to the
// same visitor. The root's second call adds nothing, so the total is 1 for the root and 1 for the
// child; without the once-rule it would be 3.
TEST_F(DlgContextTest, VisitorsAreShownEachContextOnce) {
    CountingFactory factory;
    Ptr<DlgContext> root(new VisitedContext(ContextDialog("v.dlog"), DlgContext::eModeEvaluate, nullptr, nullptr));
    Ptr<DlgContextVisitor> visitor = root->AddVisitor(factory);
    Ptr<DlgContext> child(new VisitedContext(root, Handle<Dlg>()));
    root->RunVisitorsOnce();
    root->RunVisitorsOnce();
    child->RunVisitorsOnce();
    EXPECT_EQ(static_cast<CountingVisitor*>(visitor.Get())->mVisits, 2);
}

}  // namespace dlg_context_test
