/*
 * Picks which element of a sequence node plays next and keeps that position in the dialog's state
 * property set. RegisterStateKeys loads the saved cycle or builds one, then settles on a playable
 * element; SelectTarget hands out the current element's link and, in the consuming modes, takes a
 * use and moves on. mCurElemIndex indexes mElemInstances, which StartNewCycle replaces as a whole,
 * so element pointers taken before it must not be used after it. Progress goes back through
 * SaveState, as a later run starts from what is stored.
 */
#include "dialog/runtime/organizers/DlgNodeInstanceSequence.h"

#include <type_traits>

#include "core/console/ConsoleBase.h"
#include "core/math/numbers/RandomGenerator.h"
#include "core/text/SymbolTable.h"
#include "dialog/graph/DlgChildSet.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/types/MetaLifecycles.h"

namespace {

using DlgSequenceElement = DlgNodeSequence::Element;
using DlgSequenceRecords = DCArray<DlgNodeInstanceSequence::ElemInstanceData>;

// The uses an element starts a cycle with: -1 for unlimited, 1 to 6; a value outside the
// settings plays once.
int32_t DlgSequenceInitialUses(const DlgSequenceElement* element) {
    if (element == nullptr)
        return 0;
    const int32_t repeat = element->mRepeat;
    if (repeat == DlgSequenceElement::eIndefinitely)
        return -1;
    if (repeat >= DlgSequenceElement::eOne && repeat <= DlgSequenceElement::eSix)
        return repeat - DlgSequenceElement::eOne + 1;
    ConsolePrintf("Dialog sequence element %s: repeat %d is not a setting; it plays once\n",
                  SymbolTable::NameOf(element->mName).c_str(), repeat);
    return 1;
}

// Answers null for a null node, a node of another class and an id that is not among the elements.
// The pointer is not owning: the node has to keep the child alive while the caller uses it.
const DlgSequenceElement* DlgSequenceFindElement(DlgNode* node, const DlgObjID& id) {
    auto* sequence = dynamic_cast<DlgNodeSequence*>(node);
    if (sequence == nullptr)
        return nullptr;
    int index = -1;
    Ptr<DlgChild> child = sequence->mElements.FindChild(id, &index);
    return dynamic_cast<DlgSequenceElement*>(child.Get());
}

}  // namespace

// ---- Element instance ----------------------------------------------------------------------

DlgNodeInstanceSequence::ElemInstance::ElemInstance(Ptr<DlgContext> parent, const Handle<Dlg>& dlg, DlgNode* node,
                                                    const DlgObjID& elemID)
    : DlgChildInstance(parent, dlg, node, elemID) {
    mData.mElemID = elemID;
    mData.miCurNumUsesRemaining = DlgSequenceInitialUses(DlgSequenceFindElement(node, elemID));
}

// Takes the saved record as it is, without asking the node for its repeat setting, so that a
// half-used element goes on where it stopped.
DlgNodeInstanceSequence::ElemInstance::ElemInstance(Ptr<DlgContext> parent, const Handle<Dlg>& dlg, DlgNode* node,
                                                    const ElemInstanceData& data)
    : DlgChildInstance(parent, dlg, node, data.mElemID), mData(data) {}

DlgNodeInstanceSequence::ElemInstance::~ElemInstance() = default;

// ---- Sequence ------------------------------------------------------------------------------

DlgNodeInstanceSequence::DlgNodeInstanceSequence(Ptr<DlgContext> parent, const Handle<Dlg>& dlg, DlgNode* node)
    : DlgNodeInstance(parent, dlg, node) {}

DlgNodeInstanceSequence::~DlgNodeInstanceSequence() {
    mElemInstances.ClearElements();
    mExecutor.RemoveAllInstances();
}

DlgNodeSequence* DlgNodeInstanceSequence::GetSequence() const { return dynamic_cast<DlgNodeSequence*>(GetNode()); }

void DlgNodeInstanceSequence::RegisterStateKeys() {
    DlgNodeInstance::RegisterStateKeys();
    // Defaults go in before loading because LoadState leaves a field alone when its key is
    // missing.
    mState = eNotStarted;
    mCurElemIndex = 0;
    mCompleteCycles = 0;
    mbFinished = false;
    mElemUsesInCycle = 0;
    mFinalShuffleID = DlgObjID();
    // Has to come before HasSavedState, LoadState and SaveState, which all ask the node for these
    // keys.
    RegisterSequenceStateKeys();
    if (HasSavedState())
        LoadState();
    else
        StartNewCycle();
    // A trial selection whose answers are dropped. It is made for its side effect: if the restored
    // element is hidden or used up, SelectTarget moves on to a playable one, and eModeEvaluate
    // takes no use.
    DlgObjID target;
    DlgObjID chosen;
    SelectTarget(target, eModeEvaluate, chosen, false, false, nullptr);
    SaveState();
}

void DlgNodeInstanceSequence::RegisterSequenceStateKeys() {
    DlgNodeSequence* node = GetSequence();
    if (node == nullptr)
        return;
    for (int32_t kind : {DlgStatePropKeyOwner::eCompleteCycles, DlgStatePropKeyOwner::eCurElemIndex,
                         DlgStatePropKeyOwner::eFinished, DlgStatePropKeyOwner::eFinalShuffle,
                         DlgStatePropKeyOwner::eElemData, DlgStatePropKeyOwner::eElemUsesInCycle})
        node->EnsureStatePropKey(node->mDlgObjID, kind, DlgStatePropKeyOwner::GetKindSuffix(kind));
}

// One key stands for the whole saved position, which works because SaveState writes all six
// together.
bool DlgNodeInstanceSequence::HasSavedState() {
    DlgNodeSequence* node = GetSequence();
    PropertySet* state = GetStateSet();
    return node != nullptr && state != nullptr &&
           state->HasKey(node->GetKey(DlgStatePropKeyOwner::eCompleteCycles), true);
}

void DlgNodeInstanceSequence::LoadState() {
    DlgNodeSequence* node = GetSequence();
    PropertySet* state = GetStateSet();
    if (node == nullptr || state == nullptr)
        return;
    // T comes from the field, so each field's type must stay the one SaveState writes under the
    // same key.
    const auto read = [&](int32_t kind, auto& field) {
        using T = std::remove_reference_t<decltype(field)>;
        if (const T* value = state->GetKeyValue<T>(node->GetKey(kind), true))
            field = *value;
    };
    read(DlgStatePropKeyOwner::eCompleteCycles, mCompleteCycles);
    read(DlgStatePropKeyOwner::eCurElemIndex, mCurElemIndex);
    read(DlgStatePropKeyOwner::eFinished, mbFinished);
    read(DlgStatePropKeyOwner::eFinalShuffle, mFinalShuffleID);
    read(DlgStatePropKeyOwner::eElemUsesInCycle, mElemUsesInCycle);
    mElemInstances.ClearElements();
    const auto* records = state->GetKeyValue<DlgSequenceRecords>(node->GetKey(DlgStatePropKeyOwner::eElemData), true);
    // Without element records the list stays empty, GetCurrentElement answers null and, unless the
    // sequence is finished, the next selection builds a cycle.
    if (records == nullptr)
        return;
    // The records are in play order, so a shuffled cycle resumes in the order it was dealt.
    for (int index = 0; index < records->GetSize(); ++index) {
        Ptr<ElemInstance> element(new ElemInstance(Ptr<DlgContext>(this), Handle<Dlg>(), node, (*records)[index]));
        element->RegisterStateKeys();
        mElemInstances.AddElement(element);
    }
    // The restart resets the index and the uses in the cycle but keeps mbFinished, so a finished
    // sequence stays finished even if elements were added to the node.
    if (IsStateStale() || !MatchesNode())
        StartNewCycle();
}

void DlgNodeInstanceSequence::SaveState() {
    DlgNodeSequence* node = GetSequence();
    PropertySet* state = GetStateSet();
    if (node == nullptr || state == nullptr)
        return;
    state->SetKeyValue<int32_t>(node->GetKey(DlgStatePropKeyOwner::eCompleteCycles), mCompleteCycles);
    state->SetKeyValue<int32_t>(node->GetKey(DlgStatePropKeyOwner::eCurElemIndex), mCurElemIndex);
    state->SetKeyValue<bool>(node->GetKey(DlgStatePropKeyOwner::eFinished), mbFinished);
    state->SetKeyValue<DlgObjID>(node->GetKey(DlgStatePropKeyOwner::eFinalShuffle), mFinalShuffleID);
    state->SetKeyValue<int32_t>(node->GetKey(DlgStatePropKeyOwner::eElemUsesInCycle), mElemUsesInCycle);
    DlgSequenceRecords records;
    for (const Ptr<ElemInstance>& element : mElemInstances)
        records.AddElement(element->mData);
    state->SetKeyValue<DlgSequenceRecords>(node->GetKey(DlgStatePropKeyOwner::eElemData), records);
}

bool DlgNodeInstanceSequence::IsStateStale() const {
    DlgNodeSequence* node = GetSequence();
    const int count = mElemInstances.GetSize();
    for (int index = 0; index < count; ++index) {
        const ElemInstance& element = *mElemInstances[index];
        const DlgSequenceElement* authored = DlgSequenceFindElement(node, element.mData.mElemID);
        if (authored == nullptr)
            return true;
        // BuildCycle gives the final element -1 under repeat-final whatever its own repeat, so
        // there -1 proves nothing. With three elements, a limited one holding -1 is stale at index
        // 0 or 1 but not at index 2. The node cannot be null here, since an element was found in
        // it.
        const bool finalRepeats = index == count - 1 && node->mLifetimeMode == DlgNodeSequence::eSingleSequenceRepeatFinal;
        if (authored->mRepeat != DlgSequenceElement::eIndefinitely && element.mData.miCurNumUsesRemaining == -1 &&
            !finalRepeats)
            return true;
    }
    return false;
}

// Compares counts and ids but not order, because shuffling and play positions make the cycle's
// order differ from the node's. The count check is what notices an added element: every old id
// would still be found.
bool DlgNodeInstanceSequence::MatchesNode() const {
    DlgNodeSequence* node = GetSequence();
    if (node == nullptr)
        return true;
    if (mElemInstances.GetSize() != node->mElements.GetNumChildren())
        return false;
    for (const Ptr<ElemInstance>& element : mElemInstances) {
        int index = -1;
        if (!node->mElements.FindChild(element->mData.mElemID, &index))
            return false;
    }
    return true;
}

// Clears first because BuildCycle only appends. mCompleteCycles and mFinalShuffleID are left, the
// second so that BuildCycle can hold the new shuffle against the last one.
void DlgNodeInstanceSequence::StartNewCycle() {
    mElemInstances.ClearElements();
    BuildCycle();
    mElemUsesInCycle = 0;
    SaveState();
}

void DlgNodeInstanceSequence::ResetElements() { StartNewCycle(); }

void DlgNodeInstanceSequence::BuildCycle() {
    DlgNodeSequence* node = GetSequence();
    if (node == nullptr)
        return;
    DCArray<Ptr<ElemInstance>> first;
    DCArray<Ptr<ElemInstance>> middle;
    DCArray<Ptr<ElemInstance>> last;
    for (int index = 0; index < node->mElements.GetNumChildren(); ++index) {
        auto* authored = dynamic_cast<DlgSequenceElement*>(node->mElements.GetChild(index).Get());
        if (authored == nullptr)
            continue;
        Ptr<DlgChildInstance> instance = GetChildInstance(authored->GetID());
        if (!instance)
            continue;
        Ptr<ElemInstance> element(static_cast<ElemInstance*>(instance.Get()));
        if (authored->mPlayPosition == DlgSequenceElement::eFirst)
            first.AddElement(element);
        else if (authored->mPlayPosition == DlgSequenceElement::eLast)
            last.AddElement(element);
        else
            middle.AddElement(element);
    }
    for (const Ptr<ElemInstance>& element : first)
        mElemInstances.AddElement(element);
    if (node->mPlaybackMode == DlgNodeSequence::eSequential) {
        for (const Ptr<ElemInstance>& element : middle)
            mElemInstances.AddElement(element);
    } else if (node->mPlaybackMode == DlgNodeSequence::eShuffle) {
        const bool hadMiddle = middle.GetSize() > 0;
        // Needs two candidates: with a single middle element equal to mFinalShuffleID the loop
        // would draw it again for ever.
        bool avoid = middle.GetSize() >= 2 && mFinalShuffleID != DlgObjID();
        while (middle.GetSize() > 0) {
            const int pick = static_cast<int>(RandomGenerator::Global().NextUInt32() %
                                              static_cast<uint32_t>(middle.GetSize()));
            // A draw that hits the last shuffle's final element is repeated, for the first place
            // only. With A, B, C left and C last time, index 2 is drawn again; once A is taken at
            // index 0, C may come next.
            if (avoid && middle[pick]->mData.mElemID == mFinalShuffleID)
                continue;
            mElemInstances.AddElement(middle[pick]);
            middle.RemoveElement(pick);
            avoid = false;
        }
        // Must run before the last-placed elements are appended, while the array still ends with a
        // middle one. By now middle is empty, hence hadMiddle; without it a first-placed element
        // could be recorded, or index -1 read.
        if (hadMiddle)
            mFinalShuffleID = mElemInstances[mElemInstances.GetSize() - 1]->mData.mElemID;
    }
    for (const Ptr<ElemInstance>& element : last)
        mElemInstances.AddElement(element);
    if (node->mLifetimeMode == DlgNodeSequence::eSingleSequenceRepeatFinal && mElemInstances.GetSize() > 0)
        mElemInstances[mElemInstances.GetSize() - 1]->mData.miCurNumUsesRemaining = -1;
    mCurElemIndex = 0;
}

// Builds a new instance on each call, with its uses at the starting count, not the one held in
// mElemInstances. BuildCycle depends on this to refill the uses for a new cycle.
Ptr<DlgChildInstance> DlgNodeInstanceSequence::GetChildInstance(const DlgObjID& elemID) {
    DlgNode* node = GetNode();
    if (node == nullptr)
        return nullptr;
    Ptr<DlgChildInstance> instance(new ElemInstance(Ptr<DlgContext>(this), Handle<Dlg>(), node, elemID));
    if (!instance->GetChild())
        return nullptr;  // not an element of this node
    instance->RegisterStateKeys();
    return instance;
}

DlgNodeInstanceSequence::ElemInstance* DlgNodeInstanceSequence::GetCurrentElement() const {
    if (mbFinished || mCurElemIndex < 0 || mCurElemIndex >= mElemInstances.GetSize())
        return nullptr;
    return mElemInstances[mCurElemIndex].Get();
}

bool DlgNodeInstanceSequence::IsPlayable(ElemInstance& element) {
    Ptr<DlgChild> child = element.GetChild();
    if (!child || dynamic_cast<DlgSequenceElement*>(child.Get()) == nullptr)
        return false;
    if (!element.IsVisible(child.Get(), Ptr<DlgContext>(&element)))
        return false;
    return element.mData.miCurNumUsesRemaining > 0 || element.mData.miCurNumUsesRemaining == -1;
}

bool DlgNodeInstanceSequence::IsCurrentPlayable() {
    ElemInstance* current = GetCurrentElement();
    return current != nullptr && IsPlayable(*current);
}

// Takes one use: 2 becomes 1 and the element stays usable; 1 becomes 0 and, if record is set, the
// element is recorded as died off; -1 stays -1. Unlimited uses raise mElemUsesInCycle too, because
// AdvanceToPlayable decides by it whether the cycle counts.
bool DlgNodeInstanceSequence::ConsumeUse(bool record) {
    ElemInstance* current = GetCurrentElement();
    Ptr<DlgChild> child = current != nullptr ? current->GetChild() : nullptr;
    if (!child)
        return false;
    const int32_t uses = current->mData.miCurNumUsesRemaining;
    bool usable = true;
    if (uses > 0) {
        current->mData.miCurNumUsesRemaining = uses - 1;
        usable = uses - 1 > 0;
    } else if (uses != -1) {
        return false;
    }
    if (!usable && record)
        current->RecordDiedOff(child.Get(), Ptr<DlgContext>(current));
    ++mElemUsesInCycle;
    return true;
}

// Moves to the next element that can play, building new cycles as needed; false means none was
// found. Call it only when the current element is not playable, as it steps past that element
// without looking at it again.
bool DlgNodeInstanceSequence::AdvanceToPlayable() {
    DlgNodeSequence* node = GetSequence();
    if (node == nullptr || node->mElements.GetNumChildren() == 0)
        return false;
    // With no current element, the new cycle's first one is tried before the index moves, or it
    // would be skipped.
    if (GetCurrentElement() == nullptr) {
        StartNewCycle();
        if (GetCurrentElement() == nullptr)
            return false;
        if (IsCurrentPlayable())
            return true;
    }
    int32_t rebuilds = 0;
    ++mCurElemIndex;
    while (true) {
        if (mCurElemIndex < mElemInstances.GetSize()) {
            if (IsPlayable(*mElemInstances[mCurElemIndex]))
                return true;
            ++mCurElemIndex;
            continue;
        }
        // A cycle in which nothing took a use, for instance with all elements hidden, is not
        // counted.
        if (mElemUsesInCycle > 0)
            ++mCompleteCycles;
        if (node->mLifetimeMode == DlgNodeSequence::eSingleSequence) {
            mbFinished = true;
            mCurElemIndex = 0;
            return false;
        }
        StartNewCycle();
        // Stops an endless search when nothing can play. From index 2 of three the old cycle ends,
        // the first rebuild is searched from 0 to 2, and the second rebuild answers false, leaving
        // a fresh cycle at index 0.
        if (++rebuilds == 2)
            return false;
    }
}

void DlgNodeInstanceSequence::SelectTarget(DlgObjID& target, int32_t mode, DlgObjID& chosenChild, bool runVisitors,
                                           bool record, Handle<Dlg>* dialog) {
    // Other modes take no use, but they can still leave an unplayable element, and that move is
    // saved.
    const bool consume = mode == eModeLive || mode == eModeEvaluateCounting;
    chosenChild = DlgObjID();
    target = DlgObjID();
    if (mbFinished)
        return;
    if (dialog != nullptr)
        *dialog = Handle<Dlg>(mhDlg);
    bool playable = IsCurrentPlayable();
    if (!playable) {
        playable = AdvanceToPlayable();
        SaveState();
    }
    if (playable) {
        ElemInstance* current = GetCurrentElement();
        Ptr<DlgChild> child = current != nullptr ? current->GetChild() : nullptr;
        if (child) {
            if (runVisitors)
                current->RunVisitors();
            // Read before the use is taken: the step after it may build a new cycle and drop this
            // instance.
            target = child->mLink.GetID();
            chosenChild = child->GetID();
        }
    }
    if (!consume)
        return;
    if (playable)
        ConsumeUse(record);
    // Steps on as soon as the uses run out, so what is saved is already the next element. A single
    // sequence with no playable element left becomes finished here, when its last use is handed
    // out and before the caller has acted on the target.
    if (!IsCurrentPlayable())
        AdvanceToPlayable();
    SaveState();
}

// False for an element whose link is empty, though out then still holds that element's id.
bool DlgNodeInstanceSequence::GetActiveChildID(DlgObjID& out) {
    DlgObjID target;
    SelectTarget(target, eModeEvaluate, out, false, false, nullptr);
    return target != DlgObjID();
}

bool DlgNodeInstanceSequence::IsVisible(DlgStatePropKeyOwner* keys, const Ptr<DlgContext>& context) {
    return DlgNodeInstance::IsVisible(keys, context) && !mbFinished;
}

int32_t DlgNodeInstanceSequence::Update() {
    if (BeginUpdate())
        return mState;
    return Organize(Ptr<DlgNodeInstance>(this));
}

void DlgNodeInstanceSequence::Interrupt() {
    mExecutor.StopAllInstances();
    StopPlayback();
}

void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceSequence>& instance) { VisitNodeInstance(instance); }

MetaClassDescription* MetaTypeDescriptor<DlgNodeInstanceSequence::ElemInstanceData>::Get() {
    return MetaBuildDescription<DlgNodeInstanceSequence::ElemInstanceData>([](MetaClassDescription* desc) {
        using E = DlgNodeInstanceSequence::ElemInstanceData;
        static MetaMemberRecord sMembers[2];
        desc->mpLifecycle = &MetaStandardLifecycle<E>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], "mElemID", KV_META_OFFSET_OF(E, mElemID), GetTypeDescription<DlgObjID>());
        members.Add(sMembers[1], "miCurNumUsesRemaining", KV_META_OFFSET_OF(E, miCurNumUsesRemaining),
                    GetTypeDescription<int32_t>());
        // The node instance's array of element instances is not a member of anything described,
        // but its type is described like every container.
        GetTypeDescription<DCArray<Ptr<DlgNodeInstanceSequence::ElemInstance>>>();
    });
}
