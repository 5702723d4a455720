/*
 * Decides whether the nodes of a dialog chain belong together and fills in the criteria for nodes
 * that may join it. A typed context goes back to the chain's first node and then checks forward
 * from there; the unspecified one has the dialog classify the chain and hands the question to the
 * typed context found in the registry. InitChainContexts must run before that lookup, otherwise
 * the registry is empty and the unspecified context gives its own permissive answers for action
 * and data chains too.
 */
#include "dialog/nodes/DlgNodeChainContext.h"

#include "containers/Map.h"
#include "dialog/dlg/Dlg.h"
#include "dialog/nodes/DlgNodeCriteria.h"

namespace {

// The contexts have no fields, so one instance of each can serve every dialog.
DlgNodeChainContextUnspecified sChainUnspecified;
DlgNodeChainContextAction sChainAction;
DlgNodeChainContextData sChainData;

Map<int, Ptr<DlgNodeChainContext>>& DlgChainRegistry() {
    static Map<int, Ptr<DlgNodeChainContext>> sRegistry;
    return sRegistry;
}

bool DlgChainIsNeutral(int32_t flags) { return (flags & (DlgNode::eNeutralNode | DlgNode::eNeutralAnnotationNode)) != 0; }

// The first node of the chain holding node `id`: back along mPrev to the node marked first.
// Null when the dialog does not load, a step leads nowhere or the chain loops.
DlgNode* DlgChainFirstNode(Dlg* dlg, const DlgObjID& id) {
    DlgNode* node = dlg != nullptr ? dlg->FindNode(id) : nullptr;
    Set<DlgObjID> visited;
    while (node != nullptr && !node->mFlags.Test(DlgNode::kFirstInChain)) {
        // A failed insert means the node was seen before. If A and B name each other as previous
        // and neither is marked first, the walk goes A, B, A and gives up instead of running
        // forever.
        if (!visited.insert(node->mDlgObjID).second)
            return nullptr;
        node = dlg->FindNode(node->mPrev.mDlgObjID);
    }
    return node;
}

// Overwrites ids, mask, test type, thresholds and default together, so a reused pOut keeps none of
// them from an earlier call.
void DlgChainSetCriteria(DlgNodeCriteria& pOut, int32_t classFlags) {
    pOut.mClassIDs.clear();
    pOut.mClassFlags = Flags(classFlags);
    pOut.mTestType = DlgNodeCriteria::eRequired;
    pOut.mFlagsThreshold = DlgNodeCriteria::eAny;
    pOut.mCriteriaThreshold = DlgNodeCriteria::eAny;
    pOut.mDefaultResult = DlgNodeCriteria::eDefaultToNotPass;
}

}  // namespace

// ---- The typed kinds -------------------------------------------------------------------------

template <int32_t Category>
bool DlgNodeChainContextCatTyped<Category>::IsChainValid(Handle<Dlg> dlg, const DlgObjID& id) {
    Dlg* dialog = dlg.GetObject();
    DlgNode* node = DlgChainFirstNode(dialog, id);
    if (node == nullptr)
        return false;
    Set<DlgObjID> visited;
    // Meeting a node again ends the walk without failing it: a forward loop of fitting nodes is
    // valid, whereas a loop on the way back to the first node makes the chain invalid.
    for (; node != nullptr && visited.insert(node->mDlgObjID).second; node = dialog->FindNode(node->mNext.mDlgObjID)) {
        const int32_t flags = *node->GetNodeTypeFlags();
        // For the action kind, a 0x01 node passes whatever its own context, a 0x02 node passes
        // only with context 2, and a 0x04 node fails.
        const bool acceptable =
            (flags & Category) != 0 || (DlgChainIsNeutral(flags) && node->mChainContextTypeID == kTypeID);
        if (!acceptable)
            return false;
    }
    return true;
}

template <int32_t Category>
void DlgNodeChainContextCatTyped<Category>::GetNodeCriteria(DlgNodeCriteria& pOut, Handle<Dlg>, const DlgObjID&) {
    // The category bit plus both neutral bits: 0x1 + 0x2 + 0x8 = 0xB for action, 0x4 + 0x2 + 0x8 =
    // 0xE for data.
    DlgChainSetCriteria(pOut, Category == 1 ? 0xB : 0xE);
}

template <int32_t Category>
void DlgNodeChainContextCatTyped<Category>::GetPrecedingNodeCriteria(Handle<Dlg>, const DlgObjID&,
                                                                      DlgNodeCriteria& pOut) {
    // Empty arguments suffice because the typed GetNodeCriteria ignores the dialog and id.
    GetNodeCriteria(pOut, Handle<Dlg>(), DlgObjID());
}

template <int32_t Category>
void DlgNodeChainContextCatTyped<Category>::GetFollowingNodeCriteria(Handle<Dlg>, const DlgObjID&,
                                                                      DlgNodeCriteria& pOut) {
    GetNodeCriteria(pOut, Handle<Dlg>(), DlgObjID());
}

template <int32_t Category>
bool DlgNodeChainContextCatTyped<Category>::NodeFits(Handle<Dlg> dlg, const DlgObjID& id) {
    Dlg* dialog = dlg.GetObject();
    DlgNode* node = dialog != nullptr ? dialog->FindNode(id) : nullptr;
    if (node == nullptr)
        return false;
    const int32_t flags = *node->GetNodeTypeFlags();
    if (DlgChainIsNeutral(flags) && node->mChainContextTypeID == kTypeID)
        return true;
    // More lenient than IsChainValid: a data node whose context is still unspecified fits an
    // action chain, but with context 3 it does not.
    return node->mChainContextTypeID == DlgNode::eChainContextUnspecified || (flags & Category) != 0;
}

// The member bodies live in this source file, so other files can link only to the categories
// instantiated here.
template class DlgNodeChainContextCatTyped<1>;
template class DlgNodeChainContextCatTyped<4>;

// ---- The unspecified kind ----------------------------------------------------------------------

DlgNodeChainContext* DlgNodeChainContextUnspecified::Resolve(const Handle<Dlg>& dlg, const DlgObjID& id) {
    Dlg* dialog = dlg.GetObject();
    if (dialog == nullptr)
        return nullptr;
    DlgNode* first = dialog->FindChainFirstNode(id);
    if (first == nullptr)
        return nullptr;
    const int32_t type = dialog->ClassifyChainFrom(first->mDlgObjID);
    // Returning null for its own type prevents endless recursion, since the registry would give
    // back this same object and the methods below would call themselves.
    return type == GetTypeID() ? nullptr : FindChainContext(type).Get();
}

bool DlgNodeChainContextUnspecified::IsChainValid(Handle<Dlg> dlg, const DlgObjID& id) {
    DlgNodeChainContext* context = Resolve(dlg, id);
    return context == nullptr || context->IsChainValid(dlg, id);
}

void DlgNodeChainContextUnspecified::GetNodeCriteria(DlgNodeCriteria& pOut, Handle<Dlg> dlg, const DlgObjID& id) {
    // An empty dialog or id asks for the general criteria, which the methods below use as their
    // fallback.
    if (dlg.GetObject() != nullptr && id != DlgObjID()) {
        if (DlgNodeChainContext* context = Resolve(dlg, id)) {
            context->GetNodeCriteria(pOut, Handle<Dlg>(), DlgObjID());
            return;
        }
    }
    // All four bits, 0x1 + 0x2 + 0x4 + 0x8, so both categories and both neutral kinds are
    // admitted.
    DlgChainSetCriteria(pOut, 0xF);
}

void DlgNodeChainContextUnspecified::GetPrecedingNodeCriteria(Handle<Dlg> dlg, const DlgObjID& id,
                                                              DlgNodeCriteria& pOut) {
    if (DlgNodeChainContext* context = Resolve(dlg, id))
        context->GetPrecedingNodeCriteria(dlg, id, pOut);
    else
        GetNodeCriteria(pOut, Handle<Dlg>(), DlgObjID());
}

void DlgNodeChainContextUnspecified::GetFollowingNodeCriteria(Handle<Dlg> dlg, const DlgObjID& id,
                                                              DlgNodeCriteria& pOut) {
    if (DlgNodeChainContext* context = Resolve(dlg, id))
        context->GetFollowingNodeCriteria(dlg, id, pOut);
    else
        GetNodeCriteria(pOut, Handle<Dlg>(), DlgObjID());
}

bool DlgNodeChainContextUnspecified::NodeFits(Handle<Dlg> dlg, const DlgObjID& id) {
    Dlg* dialog = dlg.GetObject();
    return dialog != nullptr && dialog->FindNode(id) != nullptr;
}

// Null from Resolve counts as permission, even when the dialog did not load; NodeFits answers
// false in that case.
bool DlgNodeChainContextUnspecified::CanPrecede(Handle<Dlg> dlg, const DlgObjID& id) {
    DlgNodeChainContext* context = Resolve(dlg, id);
    return context == nullptr || context->CanPrecede(dlg, id);
}

bool DlgNodeChainContextUnspecified::CanFollow(Handle<Dlg> dlg, const DlgObjID& id) {
    DlgNodeChainContext* context = Resolve(dlg, id);
    return context == nullptr || context->CanFollow(dlg, id);
}

// ---- The registry ----------------------------------------------------------------------------

void InitChainContexts() {
    auto& registry = DlgChainRegistry();
    // Clearing first makes repeated calls harmless. Each key must equal the GetTypeID of its
    // context.
    registry.clear();
    registry[1] = Ptr<DlgNodeChainContext>(&sChainUnspecified);
    registry[2] = Ptr<DlgNodeChainContext>(&sChainAction);
    registry[3] = Ptr<DlgNodeChainContext>(&sChainData);
}

Ptr<DlgNodeChainContext> FindChainContext(int32_t typeID) {
    const auto& registry = DlgChainRegistry();
    // Uses find, so an unknown id adds no entry.
    const auto found = registry.find(typeID);
    return found != registry.end() ? found->second : nullptr;
}
