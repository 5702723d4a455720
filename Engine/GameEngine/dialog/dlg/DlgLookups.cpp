// The lookups and walks of Dlg. Every walk over links keeps a visited set and iterates: a
// cyclic chain read from a file ends the walk, and a node reached along several paths is
// visited once.
#include <vector>

#include "core/console/ConsoleBase.h"
#include "dialog/DlgClassRegistry.h"
#include "dialog/dlg/Dlg.h"
#include "dialog/graph/DlgChild.h"
#include "core/text/SymbolTable.h"

namespace {

const char* const kDlgLookupBrokenChain =
    "Error, node chain ended abruptly when traversing backwards in Dlg::FindChainFirstNode";

// The names for which the ambiguity warning was given, shared by every dialog.
Set<Symbol>& DlgLookupWarnedNames() {
    // Built on first use and kept for the rest of the run, so a name shared by nodes in two
    // dialogs is still reported once.
    static Set<Symbol> sNames;
    return sNames;
}

// The indices are written and read through this one key; a map filled with another key would miss
// in each lookup below.
uint64_t DlgLookupKey(const DlgObjID& id) { return id.mID.GetCRC(); }

// The node's child sets in the order its class lists them.
DCArray<Ptr<DlgChildSet>> DlgLookupChildSets(DlgNode& node) {
    DCArray<Ptr<DlgChildSet>> sets;
    // GetChildSets is asked only of node classes that declare child sets; other nodes give an
    // empty array, so callers can loop without a test.
    if ((*node.GetNodeTypeFlags() & DlgNode::eHasChildSets) != 0)
        node.GetChildSets(sets);
    return sets;
}

// The chains leaving `node`: each child's mLink target, then mNext, sentinels skipped.
void DlgLookupSuccessors(DlgNode& node, std::vector<DlgObjID>& out) {
    // Callers reuse one vector across steps, so the previous node's successors have to go first.
    out.clear();
    for (const Ptr<DlgChildSet>& set : DlgLookupChildSets(node)) {
        for (const Ptr<DlgChild>& child : set->mChildren) {
            if (child && child->mLink.IsSet())
                out.push_back(child->mLink.mDlgObjID);
        }
    }
    if (node.mNext.IsSet())
        out.push_back(node.mNext.mDlgObjID);
}

}  // namespace

// ---- Indices -------------------------------------------------------------------------------

void Dlg::IndexNode(DlgNode* node) {
    // While indexing is suspended nothing is recorded, so lookups by ID or name do not find nodes
    // that were passed in during that time.
    if (node == nullptr || mIndexSuspendCount >= 1)
        return;
    // A later node with the same ID replaces the earlier one here, while the name list below keeps
    // both. Index a node once only, or its name counts as ambiguous.
    mNodeByID[DlgLookupKey(node->mDlgObjID)] = node;
    mNodesByName[node->mName.GetCRC()].AddElement(node);
}

// Fills the map from child ID to owner ID by going through the sets themselves. Folders come
// first, so if a child ID occurs under a folder and under a node, the node is the recorded owner.
// Existing entries are overwritten, and nothing happens while indexing is suspended.
void Dlg::RebuildParentIndex() {
    if (mIndexSuspendCount >= 1)
        return;
    for (const Ptr<DlgFolder>& folder : mFolders) {
        for (const Ptr<DlgChild>& child : folder->mChildren)
            mParentByChildID[DlgLookupKey(child->mDlgObjID)] = folder->mDlgObjID;
    }
    for (const Ptr<DlgNode>& node : mNodes) {
        for (const Ptr<DlgChildSet>& set : DlgLookupChildSets(*node)) {
            for (const Ptr<DlgChild>& child : set->mChildren)
                mParentByChildID[DlgLookupKey(child->mDlgObjID)] = node->mDlgObjID;
        }
    }
}

// Records one owner without a full rebuild; the owner may be a node or a folder, as the lookups
// try both.
void Dlg::SetParent(const DlgObjID& childID, const DlgObjID& ownerID) {
    if (mIndexSuspendCount <= 0)
        mParentByChildID[DlgLookupKey(childID)] = ownerID;
}

// ---- Lookups -------------------------------------------------------------------------------

DlgNode* Dlg::FindNode(const DlgObjID& id) const {
    const auto found = mNodeByID.find(DlgLookupKey(id));
    return found != mNodeByID.end() ? found->second : nullptr;
}

// Returns the node indexed first under the name. The warning needs two or more nodes and a name
// other than the default Symbol; insert comes last in the test, so a name is marked as warned only
// when the message is really printed.
DlgNode* Dlg::FindNodeByName(const Symbol& name) const {
    const auto found = mNodesByName.find(name.GetCRC());
    if (found == mNodesByName.end() || found->second.GetSize() == 0)
        return nullptr;
    if (found->second.GetSize() > 1 && name != Symbol() && DlgLookupWarnedNames().insert(name).second)
        ConsolePrintf("Dialog %s: more than one node is named %s; the first is used\n", mName.c_str(),
                      SymbolTable::NameOf(name).c_str());
    return found->second[0];
}

// Scans in folder order. The index output is optional and gets -1 when nothing matches, so callers
// need not preset it.
DlgFolder* Dlg::FindFolder(const DlgObjID& id, int* pOutIndex) const {
    for (int i = 0; i < mFolders.GetSize(); ++i) {
        if (mFolders[i]->mDlgObjID == id) {
            if (pOutIndex != nullptr)
                *pOutIndex = i;
            return mFolders[i].Get();
        }
    }
    if (pOutIndex != nullptr)
        *pOutIndex = -1;
    return nullptr;
}

DlgFolder* Dlg::FindFolderByName(const String& name, int* pOutIndex) const {
    // Hashed once before the loop; folders store their name as a Symbol, so the comparison is
    // between symbols and not text.
    const Symbol sought(name.c_str());
    for (int i = 0; i < mFolders.GetSize(); ++i) {
        if (mFolders[i]->mName == sought) {
            if (pOutIndex != nullptr)
                *pOutIndex = i;
            return mFolders[i].Get();
        }
    }
    if (pOutIndex != nullptr)
        *pOutIndex = -1;
    return nullptr;
}

DlgFolder* Dlg::GetFolder(int index) const {
    return index >= 0 && index < mFolders.GetSize() ? mFolders[index].Get() : nullptr;
}

// Asks the folders' own child sets and not the parent index, so the answer does not depend on the
// index being up to date.
DlgFolder* Dlg::FindFolderOfChild(const DlgObjID& childID) const {
    for (const Ptr<DlgFolder>& folder : mFolders) {
        if (folder->FindChild(childID, nullptr))
            return folder.Get();
    }
    return nullptr;
}

// Matches the link of a folder child, so only the head of a folder's chain is found; a node
// further along, or one heading a choice's chain, gives null.
DlgFolder* Dlg::FindFolderOfChainStart(const DlgObjID& nodeID) const {
    for (const Ptr<DlgFolder>& folder : mFolders) {
        if (folder->FindChildByLink(nodeID))
            return folder.Get();
    }
    return nullptr;
}

// The recorded owner may be a folder. FindNode knows only nodes, so a child of a folder gives null
// here; FindOwner tells the two cases apart.
DlgNode* Dlg::FindOwnerNode(const DlgObjID& childID) const {
    const auto found = mParentByChildID.find(DlgLookupKey(childID));
    return found != mParentByChildID.end() ? FindNode(found->second) : nullptr;
}

// The index names the owner, then only that owner's sets are searched. A child that is in a set
// but not in the index is not found.
DlgChild* Dlg::FindChild(const DlgObjID& childID) const {
    const auto found = mParentByChildID.find(DlgLookupKey(childID));
    if (found == mParentByChildID.end())
        return nullptr;
    if (DlgNode* owner = FindNode(found->second)) {
        for (const Ptr<DlgChildSet>& set : DlgLookupChildSets(*owner)) {
            if (Ptr<DlgChild> child = set->FindChild(childID, nullptr))
                return child.Get();
        }
        // The owner is a node, so folders need no search.
        return nullptr;
    }
    if (DlgFolder* folder = FindFolder(found->second))
        return folder->FindChild(childID, nullptr).Get();
    return nullptr;
}

// Covers children of nodes only, in node order; children of folders are not looked at.
DlgChild* Dlg::FindChildByName(const Symbol& name) const {
    for (const Ptr<DlgNode>& node : mNodes) {
        for (const Ptr<DlgChildSet>& set : DlgLookupChildSets(*node)) {
            for (const Ptr<DlgChild>& child : set->mChildren) {
                if (child->mName == name)
                    return child.Get();
            }
        }
    }
    return nullptr;
}

// On success exactly one output is set, the node taking precedence over the folder; on failure
// both are null. Both pointers must be valid, as they are written without a test.
bool Dlg::FindOwner(const DlgObjID& childID, DlgNode** pOutNode, DlgFolder** pOutFolder) const {
    *pOutNode = nullptr;
    *pOutFolder = nullptr;
    const auto found = mParentByChildID.find(DlgLookupKey(childID));
    if (found == mParentByChildID.end())
        return false;
    *pOutNode = FindNode(found->second);
    if (*pOutNode == nullptr)
        *pOutFolder = FindFolder(found->second);
    return *pOutNode != nullptr || *pOutFolder != nullptr;
}

DlgObjID Dlg::FindOwnerNodeID(const DlgObjID& childID) const {
    DlgNode* owner = FindOwnerNode(childID);
    return owner != nullptr ? owner->mDlgObjID : DlgObjID();
}

// For the first node of a chain, mPrev holds the ID of the child that heads the chain, so the
// result is not always a node ID.
DlgObjID Dlg::GetPrevNodeID(const DlgObjID& nodeID) const {
    DlgNode* node = FindNode(nodeID);
    return node != nullptr ? node->mPrev.mDlgObjID : DlgObjID();
}

// Follows mNext for a node and mLink for a child. The ID comes back as stored, so it is unset at
// the end of a chain.
DlgObjID Dlg::GetNextID(const DlgObjID& id) const {
    if (DlgNode* node = FindNode(id))
        return node->mNext.mDlgObjID;
    if (DlgChild* child = FindChild(id))
        return child->mLink.mDlgObjID;
    return DlgObjID();
}

// Climbs to the first node of the outermost chain, the one headed by a folder child. Say folder
// child F links to A, A is followed by B, and B's choice C links to D, then E. From E the walk
// goes to D, which is first in its chain with mPrev C; C's owner is B, so it goes on to B and A.
// A's mPrev is F, owned by a folder, so A is returned.
DlgNode* Dlg::FindChainFirstNode(const DlgObjID& id) const {
    DlgNode* current = FindNode(id);
    if (current == nullptr) {
        // The ID may also name a child; the climb then starts at the node that owns it. A child of
        // a folder has no such node and gives null, without a message.
        current = FindOwnerNode(id);
        if (current == nullptr)
            return nullptr;
    }
    Set<DlgObjID> visited;
    while (current != nullptr) {
        // Checked on each step, including those that jump to an owner, so a loop across nested
        // chains ends the walk too.
        if (!visited.insert(current->mDlgObjID).second) {
            ConsolePrintf("%s (dialog %s: the chain loops)\n", kDlgLookupBrokenChain, mName.c_str());
            return nullptr;
        }
        if (current->mFlags.Test(DlgNode::kFirstInChain)) {
            // In a first node mPrev names a child, so it is looked up in the parent index and not
            // among the nodes.
            const auto owner = mParentByChildID.find(DlgLookupKey(current->mPrev.mDlgObjID));
            if (owner != mParentByChildID.end()) {
                if (DlgNode* ownerNode = FindNode(owner->second)) {
                    current = ownerNode;
                    continue;
                }
                // A folder as owner means there is nothing further up, which is the only
                // successful end of the walk.
                if (FindFolder(owner->second) != nullptr)
                    return current;
            }
            ConsolePrintf("%s\n", kDlgLookupBrokenChain);
            return nullptr;
        }
        DlgNode* previous = FindNode(current->mPrev.mDlgObjID);
        if (previous == nullptr) {
            ConsolePrintf("%s\n", kDlgLookupBrokenChain);
            return nullptr;
        }
        current = previous;
    }
    return nullptr;
}

// Follows mNext only and does not enter child sets. In a loop A, B, C, A started at A, the walk
// stops when A cannot be inserted again and returns C. A next ID that names no node also ends it
// at the current node.
DlgObjID Dlg::FindChainLastNode(const DlgObjID& nodeID) const {
    DlgNode* node = FindNode(nodeID);
    if (node == nullptr)
        return DlgObjID();
    Set<DlgObjID> visited;
    visited.insert(node->mDlgObjID);
    for (DlgNode* next = FindNode(node->mNext.mDlgObjID); next != nullptr && visited.insert(next->mDlgObjID).second;
         next = FindNode(node->mNext.mDlgObjID))
        node = next;
    return node->mDlgObjID;
}

// Finds the child that heads the chain the node stands in. Unlike FindChainFirstNode it stays
// within this one chain, prints nothing, and gives null for a loop or a broken chain. An ID that
// is not a node is taken as the child itself.
DlgChild* Dlg::FindChildOwningChain(const DlgObjID& id) const {
    DlgNode* node = FindNode(id);
    if (node == nullptr)
        return FindChild(id);
    Set<DlgObjID> visited;
    while (!node->mFlags.Test(DlgNode::kFirstInChain)) {
        if (!visited.insert(node->mDlgObjID).second)
            return nullptr;
        node = FindNode(node->mPrev.mDlgObjID);
        if (node == nullptr)
            return nullptr;
    }
    return FindChild(node->mPrev.mDlgObjID);
}

DlgChild* Dlg::FindChildByChainStart(const DlgObjID& nodeID) const {
    DlgNode* node = FindNode(nodeID);
    // A first node names its child in mPrev, which saves the search. Otherwise the node may still
    // be the target of some link, so the sets are searched, folders before nodes.
    if (node != nullptr && node->mFlags.Test(DlgNode::kFirstInChain))
        return FindChild(node->mPrev.mDlgObjID);
    for (const Ptr<DlgFolder>& folder : mFolders) {
        if (Ptr<DlgChild> child = folder->FindChildByLink(nodeID))
            return child.Get();
    }
    for (const Ptr<DlgNode>& owner : mNodes) {
        for (const Ptr<DlgChildSet>& set : DlgLookupChildSets(*owner)) {
            if (Ptr<DlgChild> child = set->FindChildByLink(nodeID))
                return child.Get();
        }
    }
    return nullptr;
}

// The stop node is not part of the range: in A, B, C with stop C, B is found but C is not. The
// start may be a node, or a child whose link leads to the first node.
DlgNode* Dlg::FindNodeInChain(const DlgNode* sought, const DlgObjID& startID, const DlgObjID& stopID) const {
    DlgNode* node = FindNode(startID);
    if (node == nullptr) {
        DlgChild* child = FindChild(startID);
        node = child != nullptr ? FindNode(child->mLink.mDlgObjID) : nullptr;
    }
    Set<DlgObjID> visited;
    while (node != nullptr && node->mDlgObjID != stopID && visited.insert(node->mDlgObjID).second) {
        if (node == sought)
            return node;
        node = FindNode(node->mNext.mDlgObjID);
    }
    return nullptr;
}

// The dialog's own ID is tested first, then nodes, folders and children; the first kind that knows
// the ID decides.
MetaClassDescription* Dlg::GetTypeOf(const DlgObjID& id) const {
    if (id == mDlgObjID)
        return GetMetaClassDescription();
    if (DlgNode* node = FindNode(id))
        return node->GetMetaClassDescription();
    if (DlgFolder* folder = FindFolder(id))
        return folder->GetMetaClassDescription();
    if (DlgChild* child = FindChild(id))
        return child->GetMetaClassDescription();
    return nullptr;
}

// ---- Walks ---------------------------------------------------------------------------------

void Dlg::ForEachInSubtree(const DlgObjID& id, const IDCallback& callback) {
    // Each entry: an identifier and the depth it is visited at. Children are pushed after the
    // continuation so that they come first, in order; each object is visited once.
    struct Entry {
        DlgObjID mID;
        int32_t mDepth;
    };
    // The start gets the current depth, so a walk begun while mDumpDepth is 2 counts on from 2.
    std::vector<Entry> stack{{id, mDumpDepth}};
    Set<DlgObjID> visited;
    const int32_t savedDepth = mDumpDepth;
    while (!stack.empty()) {
        const Entry entry = stack.back();
        stack.pop_back();
        DlgNode* node = FindNode(entry.mID);
        DlgChild* child = node == nullptr ? FindChild(entry.mID) : nullptr;
        DlgFolder* folder = node == nullptr && child == nullptr ? FindFolder(entry.mID) : nullptr;
        // The test for existence comes before the insert, so links to absent objects are skipped
        // and do not enter the visited set.
        if ((node == nullptr && child == nullptr && folder == nullptr) || !visited.insert(entry.mID).second)
            continue;
        // The callback gets only an ID and reads the depth from this member, as DumpObject does
        // for its indent.
        mDumpDepth = entry.mDepth;
        callback(entry.mID);
        if (node != nullptr && node->mNext.IsSet())
            stack.push_back({node->mNext.mDlgObjID, entry.mDepth});
        // A chain keeps the depth of the child that heads it; only the step from an owner to its
        // children adds one.
        if (child != nullptr && child->mLink.IsSet())
            stack.push_back({child->mLink.mDlgObjID, entry.mDepth});
        DCArray<Ptr<DlgChildSet>> sets;
        if (folder != nullptr)
            sets.AddElement(Ptr<DlgChildSet>(folder));
        else if (node != nullptr)
            sets = DlgLookupChildSets(*node);
        // Pushed backwards because the stack returns the last entry first. A node with children
        // c1, c2 and a next node n pushes n, c2, c1, so c1 and its chain come out before c2, and n
        // last.
        for (int s = sets.GetSize() - 1; s >= 0; --s) {
            for (int c = sets[s]->mChildren.GetSize() - 1; c >= 0; --c)
                stack.push_back({sets[s]->mChildren[c]->mDlgObjID, entry.mDepth + 1});
        }
    }
    // Puts back the depth that was in force on entry.
    mDumpDepth = savedDepth;
}

// Visits nodes only, each before its successors: child links first, then mNext. An unknown start
// calls nothing.
void Dlg::ForEachReachableNode(const DlgObjID& startID, const IDCallback& callback) const {
    std::vector<DlgNode*> stack;
    if (DlgNode* start = FindNode(startID))
        stack.push_back(start);
    Set<DlgObjID> visited;
    std::vector<DlgObjID> successors;
    while (!stack.empty()) {
        DlgNode* node = stack.back();
        stack.pop_back();
        // A node can be pushed by several predecessors before its first visit, so this test is
        // needed besides the one made before pushing.
        if (!visited.insert(node->mDlgObjID).second)
            continue;
        callback(node->mDlgObjID);
        // Read after the callback, so the callback must leave the node alive, and changes it makes
        // to the links are followed.
        DlgLookupSuccessors(*node, successors);
        for (auto it = successors.rbegin(); it != successors.rend(); ++it) {
            DlgNode* next = FindNode(*it);
            if (next != nullptr && !visited.contains(next->mDlgObjID))
                stack.push_back(next);
        }
    }
}

// Extends path to the target and returns true, or returns false with path as it was given. An
// empty path gets the dialog's ID, which stays in it after a failure. With folder F linking to A
// and A followed by B, a search for B gives dialog, F, A, B.
bool Dlg::FindPath(DCArray<DlgObjID>& path, const DlgObjID& targetID) const {
    // Depth first from the dialog through its folders (or onward from the path given), each
    // object entered once: the path is the route of the first visit, so diamonds and cycles
    // cost one visit per object.
    struct Frame {
        std::vector<DlgObjID> mNext;
        size_t mIndex = 0;
    };
    const bool fromDialog = path.GetSize() == 0;
    if (fromDialog)
        path.AddElement(mDlgObjID);
    if (path[path.GetSize() - 1] == targetID)
        return true;
    Set<DlgObjID> visited;
    const auto successorsOf = [this](const DlgObjID& id, bool top) {
        std::vector<DlgObjID> next;
        if (top) {
            for (const Ptr<DlgFolder>& folder : mFolders)
                next.push_back(folder->mDlgObjID);
        } else if (DlgFolder* folder = FindFolder(id)) {
            // The children of a folder are stepped over: the path goes from the folder straight to
            // the linked node, while children of nodes get their own entry.
            for (const Ptr<DlgChild>& child : folder->mChildren) {
                if (child->mLink.IsSet())
                    next.push_back(child->mLink.mDlgObjID);
            }
        } else if (DlgNode* node = FindNode(id)) {
            for (const Ptr<DlgChildSet>& set : DlgLookupChildSets(*node)) {
                for (const Ptr<DlgChild>& child : set->mChildren)
                    next.push_back(child->mDlgObjID);
            }
            if (node->mNext.IsSet())
                next.push_back(node->mNext.mDlgObjID);
        } else if (DlgChild* child = FindChild(id)) {
            if (child->mLink.IsSet())
                next.push_back(child->mLink.mDlgObjID);
        }
        return next;
    };
    std::vector<Frame> frames;
    // A path that ends at the dialog (as one a failed search left) goes on through its folders.
    const DlgObjID& base = path[path.GetSize() - 1];
    // base refers to an element of path, so it is used before path can grow.
    frames.push_back({successorsOf(base, fromDialog || base == mDlgObjID), 0});
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.mIndex >= frame.mNext.size()) {
            // Each frame but the first stands for the object appended before it.
            frames.pop_back();
            // Undoes the AddElement that came with this frame. The first frame added nothing, so
            // nothing is removed for it.
            if (!frames.empty())
                path.RemoveElement(path.GetSize() - 1);
            continue;
        }
        // The index moves on before the push below, because push_back may move the frames and
        // leave this reference invalid.
        const DlgObjID id = frame.mNext[frame.mIndex++];
        if (!visited.insert(id).second)
            continue;
        path.AddElement(id);
        if (id == targetID)
            return true;
        frames.push_back({successorsOf(id, false), 0});
    }
    return false;
}

// Looks for mSearchTargetID among the node's own ID and those of its children. It only raises the
// flag, so the target must be set and the flag lowered before a search begins.
void Dlg::NoteSearchHit(const DlgObjID& nodeID) {
    DlgNode* node = FindNode(nodeID);
    if (node == nullptr)
        return;
    Set<DlgObjID> ids;
    ids.insert(node->mDlgObjID);
    for (const Ptr<DlgChildSet>& set : DlgLookupChildSets(*node))
        set->CollectChildIDs(ids);
    if (ids.contains(mSearchTargetID))
        mbSearchHit = 1;
}

int32_t Dlg::ClassifyChainFrom(const DlgObjID& nodeID) {
    // 1 stays as the result when no visited node is an action or data node.
    mClassification = 1;
    ForEachReachableNode(nodeID, [this](const DlgObjID& id) {
        const int32_t flags = *FindNode(id)->GetNodeTypeFlags();
        // Within one node the action flag wins over the data flag; between nodes, the one visited
        // last decides, as the walk does not stop at a match.
        if ((flags & DlgNode::eActionNode) != 0)
            mClassification = DlgNode::eChainContextAction;
        else if ((flags & DlgNode::eDataNode) != 0)
            mClassification = DlgNode::eChainContextData;
    });
    return mClassification;
}

int32_t Dlg::ClassifyChainOf(const DlgObjID& id) {
    if (FindNode(id) != nullptr)
        return ClassifyChainFrom(id);
    // A child of a node is classified from its owner, so the sibling chains and the owner's
    // continuation count as well. A folder's child has no owner node and is classified from its
    // link.
    if (DlgNode* owner = FindOwnerNode(id))
        return ClassifyChainFrom(owner->mDlgObjID);
    if (DlgChild* child = FindChild(id))
        return ClassifyChainFrom(child->mLink.mDlgObjID);
    return 1;
}

// Climbs to the outermost chain first, so nodes at different nesting levels under one folder child
// start from the same node.
int32_t Dlg::GetChainContext(const DlgObjID& nodeID) {
    DlgNode* first = FindChainFirstNode(nodeID);
    return first != nullptr ? ClassifyChainFrom(first->mDlgObjID) : 1;
}

void Dlg::CollectNodesOfClass(DCArray<Ptr<DlgNode>>& pOut, int32_t classID) {
    pOut.Truncate(0);
    mpCollectOut = &pOut;
    mCollectClassID = classID;
    // Class IDs from 1 to 19 filter; values outside, such as 0 or 20, collect nodes of every
    // class.
    const bool anyClass = classID < 1 || classID > 19;
    for (const Ptr<DlgFolder>& folder : mFolders) {
        for (const Ptr<DlgChild>& child : folder->mChildren) {
            // Each folder child starts a walk with its own visited set, so a node that two chains
            // reach is listed once for each.
            ForEachReachableNode(child->mLink.mDlgObjID, [this, anyClass](const DlgObjID& id) {
                DlgNode* node = FindNode(id);
                if (anyClass || node->GetClassID() == mCollectClassID)
                    mpCollectOut->AddElement(Ptr<DlgNode>(node));
            });
        }
    }
    // The pointer refers to the caller's array, so it is not kept past this call.
    mpCollectOut = nullptr;
    mCollectClassID = kCollectNoClass;
}

void Dlg::CollectChildIDsOfNode(const DlgObjID& nodeID, Set<DlgObjID>& pOutIDs) const {
    pOutIDs.clear();
    if (DlgNode* node = FindNode(nodeID)) {
        for (const Ptr<DlgChildSet>& set : DlgLookupChildSets(*node))
            set->CollectChildIDs(pOutIDs);
    }
}

// Goes through the nodes and their children; folders and their children are not included.
void Dlg::RefreshAllObjectProps() {
    for (const Ptr<DlgNode>& node : mNodes) {
        node->SyncGroupProps(1);
        for (const Ptr<DlgChildSet>& set : DlgLookupChildSets(*node)) {
            for (const Ptr<DlgChild>& child : set->mChildren)
                child->SyncGroupProps(1);
        }
    }
}

void Dlg::DumpObject(const DlgObjID& id) const {
    // Two spaces for each level, so depth 3 gives six. A negative depth counts as 0, since the
    // conversion to size_t would turn it into a huge length.
    const String indent(static_cast<size_t>(std::max(0, mDumpDepth)) * 2, ' ');
    if (DlgNode* node = FindNode(id)) {
        DlgNodeClassInfo* info = node->GetClassInfo();
        ConsolePrintf("%s%s %s %s\n", indent.c_str(),
                      info != nullptr ? SymbolTable::NameOf(info->mClassName).c_str() : "?",
                      SymbolTable::NameOf(node->mName).c_str(), SymbolTable::NameOf(id.mID).c_str());
    } else if (DlgChild* child = FindChild(id)) {
        ConsolePrintf("%s%s %s %s\n", indent.c_str(),
                      SymbolTable::NameOf(child->GetMetaClassDescription()->mHash).c_str(),
                      SymbolTable::NameOf(child->mName).c_str(), SymbolTable::NameOf(id.mID).c_str());
    } else if (DlgFolder* folder = FindFolder(id)) {
        ConsolePrintf("%s%s %s\n", indent.c_str(), SymbolTable::NameOf(folder->mName).c_str(),
                      SymbolTable::NameOf(id.mID).c_str());
    }
}
