/*
 * Runs the visible elements of a parallel node side by side, each chain in an executor of its own,
 * and completes when no executor holds an instance any more. RegisterStateKeys picks the elements
 * and fills mElemInstances and mExecutors, two arrays that share their indexes. The first Update
 * starts the chains and later ones step them, within the organizer's depth and step limits. The
 * description at the end makes the element data known to reflection.
 */
#include "dialog/runtime/organizers/DlgNodeInstanceParallel.h"

#include "dialog/graph/DlgChildSet.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "dialog/runtime/organizers/DlgNodeInstanceOrganizer.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/types/MetaLifecycles.h"

DlgNodeInstanceParallel::ElemInstance::ElemInstance(Ptr<DlgContext> parent, const Handle<Dlg>& dlg, DlgNode* node,
                                                    const DlgObjID& elemID)
    : DlgChildInstance(parent, dlg, node, elemID) {
    // The id goes to the base and into mData as well, since mData is the part that is described to
    // reflection.
    mData.mElemID = elemID;
}

DlgNodeInstanceParallel::ElemInstance::ElemInstance(Ptr<DlgContext> parent, const Handle<Dlg>& dlg, DlgNode* node,
                                                    const ElemInstanceData& data)
    : DlgChildInstance(parent, dlg, node, data.mElemID), mData(data) {}

DlgNodeInstanceParallel::ElemInstance::~ElemInstance() = default;

DlgNodeInstanceParallel::~DlgNodeInstanceParallel() {
    // Executors go first: the instances in them have the element instances as their parent
    // contexts.
    mExecutors.clear();
    mElemInstances.ClearElements();
}

Ptr<DlgChildInstance> DlgNodeInstanceParallel::GetChildInstance(const DlgObjID& elemID) {
    DlgNode* node = GetNode();
    if (node == nullptr)
        return nullptr;
    Ptr<DlgChildInstance> instance(new ElemInstance(Ptr<DlgContext>(this), Handle<Dlg>(), node, elemID));
    if (!instance->GetChild())
        return nullptr;  // not an element of this node
    instance->RegisterStateKeys();
    return instance;
}

bool DlgNodeInstanceParallel::IsElementVisible(ElemInstance& element) {
    Ptr<DlgChild> child = element.GetChild();
    // A child of another class counts as not visible, which keeps it out of the element list.
    if (!child || dynamic_cast<DlgNodeParallel::PElement*>(child.Get()) == nullptr)
        return false;
    return element.IsVisible(child.Get(), Ptr<DlgContext>(&element));
}

// Visibility is decided here, once per registration: an element whose conditions change later is
// neither added nor dropped. Calling it again puts the node back to not started and discards the
// executors with their sub-runs.
void DlgNodeInstanceParallel::RegisterStateKeys() {
    DlgNodeInstance::RegisterStateKeys();
    mState = eNotStarted;
    mExecutors.clear();
    mElemInstances.ClearElements();
    auto* node = dynamic_cast<DlgNodeParallel*>(GetNode());
    if (node == nullptr)
        return;
    for (int index = 0; index < node->mPElements.GetNumChildren(); ++index) {
        Ptr<DlgChild> child = node->mPElements.GetChild(index);
        if (!child)
            continue;
        Ptr<DlgChildInstance> instance = GetChildInstance(child->GetID());
        // GetChildInstance of this class creates nothing but ElemInstance objects, which the
        // static cast relies on; a null stays null.
        auto* element = static_cast<ElemInstance*>(instance.Get());
        if (element == nullptr || !IsElementVisible(*element))
            continue;
        // Both arrays grow together and hidden elements enter neither. If the second of three
        // elements is hidden, each array has two entries, and index 1 stands for the third
        // authored element.
        mElemInstances.AddElement(Ptr<ElemInstance>(element));
        mExecutors.push_back(std::make_unique<DlgExecutor>());
    }
}

void DlgNodeInstanceParallel::StartElements() {
    for (int index = 0; index < mElemInstances.GetSize(); ++index) {
        const Ptr<ElemInstance>& element = mElemInstances[index];
        // An element unloaded since the visit began has no chain left to start.
        Ptr<DlgChild> child = element->GetChild();
        // A skipped or refused element leaves its executor empty, which later counts as finished.
        // Entering and leaving for each element keeps siblings at the same depth, and each start
        // takes one step of the limit.
        if (!child || !DlgNodeInstanceOrganizer::EnterSubRun(*this))
            continue;
        // The element instance, not the node, is the parent context of its chain.
        mExecutors[static_cast<size_t>(index)]->RunByNode(Ptr<DlgContext>(element.Get()), child->mLink.GetID(), true);
        DlgNodeInstanceOrganizer::LeaveSubRun();
    }
}

int32_t DlgNodeInstanceParallel::GetRunningCount() const {
    int32_t running = 0;
    for (const std::unique_ptr<DlgExecutor>& executor : mExecutors)
        running += executor->GetInstanceCount();
    return running;
}

int32_t DlgNodeInstanceParallel::Update() {
    if (BeginUpdate())
        return mState;
    if (mState == eNotStarted) {
        if (CountsVisits())
            CountStart();
        StartElements();
        // The node stays running even if all chains ended in their first step, so it completes in
        // its second update at the earliest; the same goes for a node without visible elements.
        mState = eRunning;
        return mState;
    }
    if (mElemInstances.GetSize() > 0) {
        // One entry covers all executors: stepping three elements takes one step of the limit
        // here, where starting them took three.
        if (DlgNodeInstanceOrganizer::EnterSubRun(*this)) {
            for (const std::unique_ptr<DlgExecutor>& executor : mExecutors)
                executor->Update();
            DlgNodeInstanceOrganizer::LeaveSubRun();
        } else {
            // Stopping every chain brings the running count to 0, so the node completes in this
            // same update.
            for (const std::unique_ptr<DlgExecutor>& executor : mExecutors)
                executor->StopAllInstances();
        }
        if (GetRunningCount() == 0)
            mState = eComplete;
    } else {
        mState = eComplete;
    }
    return mState;
}

void DlgNodeInstanceParallel::Interrupt() {
    for (const std::unique_ptr<DlgExecutor>& executor : mExecutors)
        executor->StopAllInstances();
    StopPlayback();
}

// Looks at the first element only: once its chain has ended the answer is null, even while others
// still run.
Ptr<DlgInstance> DlgNodeInstanceParallel::GetSubInstance() {
    if (mExecutors.empty() || mExecutors.front()->GetInstanceCount() != 1)
        return nullptr;
    return *mExecutors.front()->mInstances.begin();
}

bool DlgNodeInstanceParallel::TestConditionSet() {
    DlgNode* node = GetNode();
    if (node == nullptr)
        return false;
    // The node's own look-ahead requirement, searched along every element's chain (each
    // element asked), then along the chain after the node.
    const DlgDownstreamVisibilityConditions& lookAhead = node->mVisCond.mDownstreamVisCond;
    bool any = false;
    for (const Ptr<ElemInstance>& element : mElemInstances) {
        Ptr<DlgChild> child = element->GetChild();
        // An element that has been unloaded or is no longer a child of the node is left out of the
        // search.
        if (!child || !node->FindChild(child->GetID(), nullptr, nullptr))
            continue;
        // Each element starts with the full budget, so a long first chain takes nothing from the
        // second.
        int32_t budget = lookAhead.mMaxNumNodeEvals;
        // The call stands left of the `||` on purpose: the other way round, the first success
        // would keep the remaining elements from being asked.
        any = DlgEvaluateDownstream(lookAhead, Ptr<DlgContext>(this), budget, node, child) || any;
    }
    if (any)
        return true;
    int32_t budget = lookAhead.mMaxNumNodeEvals;
    return DlgEvaluateDownstream(lookAhead, Ptr<DlgContext>(this), budget, node, nullptr);
}

void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceParallel>& instance) { VisitNodeInstance(instance); }

MetaClassDescription* MetaTypeDescriptor<DlgNodeInstanceParallel::ElemInstanceData>::Get() {
    return MetaBuildDescription<DlgNodeInstanceParallel::ElemInstanceData>([](MetaClassDescription* desc) {
        using E = DlgNodeInstanceParallel::ElemInstanceData;
        // Static, so that the record outlives this function, which only fills it in.
        static MetaMemberRecord sMembers[1];
        desc->mpLifecycle = &MetaStandardLifecycle<E>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], "mElemID", KV_META_OFFSET_OF(E, mElemID), GetTypeDescription<DlgObjID>());
        // The node instance's array of element instances is not a member of anything described,
        // but its type is described like every container.
        GetTypeDescription<DCArray<Ptr<DlgNodeInstanceParallel::ElemInstance>>>();
    });
}
