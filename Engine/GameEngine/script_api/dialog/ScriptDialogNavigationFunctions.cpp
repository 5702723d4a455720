// Graph-dialog script functions that look inside a dialog without playing it: finding nodes
// and children, stepping along links, chain heads, visibility now, and evaluations that find
// the nodes a run from an object would reach.
#include <lua.hpp>

#include "dialog/dlg/Dlg.h"
#include "dialog/dlg/DlgFolder.h"
#include "dialog/graph/DlgChild.h"
#include "dialog/graph/DlgChildSet.h"
#include "dialog/graph/DlgNode.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "dialog/nodes/DlgNodeCriteria.h"
#include "dialog/runtime/execution/DlgChildInstance.h"
#include "dialog/runtime/execution/DlgManager.h"
#include "dialog/runtime/execution/DlgNodeInstance.h"
#include "dialog/settings/DlgSystemSettings.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/dialog/ScriptDialogArguments.h"
#include "script_api/dialog/ScriptDialogBindings.h"

namespace ScriptDialogBindings {

using ScriptDialogArguments::ChildClassName;
using ScriptDialogArguments::FindObject;
using ScriptDialogArguments::FoundObject;
using ScriptDialogArguments::PushNodeRef;

// Pushes the reference of `id` in `dlg` when the dialog holds a node with it, else nil.
int ScriptDlgNavPushNodeOrNil(lua_State* L, const DlgObjID& id, const Handle<Dlg>& dlg, const Dlg* resource) {
    if (resource == nullptr || id == DlgObjID() || resource->FindNode(id) == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    PushNodeRef(L, id, dlg);
    return 1;
}

// Whether a fresh live instance of the found node or child passes its visibility test.
bool ScriptDlgNavIsVisible(const FoundObject& found) {
    Ptr<DlgContext> context(new DlgContext(found.mhDlg, DlgContext::eModeLive, nullptr, nullptr));
    if (found.mpNode != nullptr) {
        Ptr<DlgNodeInstance> instance = DlgCreateNodeInstance(found.mpNode, context, found.mhDlg);
        return instance && instance->IsVisible(found.mpNode, Ptr<DlgContext>(instance.Get()));
    }
    DlgNode* owner = found.mpChild != nullptr ? found.mpDlg->FindNode(found.GetOwnerNodeID()) : nullptr;
    if (owner == nullptr)
        return false;
    Ptr<DlgChildInstance> instance = DlgCreateChildInstance(owner, found.mpChild->mDlgObjID, context, found.mhDlg);
    return instance && instance->IsVisible(found.mpChild, Ptr<DlgContext>(instance.Get()));
}

// The criteria of the evaluating functions: a node of one of the classes added.
DlgNodeCriteria ScriptDlgNavCriteria() {
    DlgNodeCriteria criteria;
    criteria.mTestType = DlgNodeCriteria::eRequired;
    criteria.mFlagsThreshold = DlgNodeCriteria::eAny;
    criteria.mCriteriaThreshold = DlgNodeCriteria::eAny;
    criteria.mDefaultResult = DlgNodeCriteria::eDefaultToNotPass;
    return criteria;
}

// DlgFindNode(dialog, object) -> the reference of the node or child, or nil.
int luaDlgFindNode(lua_State* L) {
    const FoundObject found = FindObject(L, 1, 2);
    lua_settop(L, 0);
    if (!found.Found()) {
        lua_pushnil(L);
        return 1;
    }
    PushNodeRef(L, found.GetID(), found.mhDlg);
    return 1;
}

// DlgNodeGetNextNode(dialog, object) -> a node's next node, or a child's first node, or nil.
int luaDlgNodeGetNextNode(lua_State* L) {
    const FoundObject found = FindObject(L, 1, 2);
    lua_settop(L, 0);
    DlgObjID next;
    if (found.mpNode != nullptr)
        next = found.mpNode->mNext.GetID();
    else if (found.mpChild != nullptr)
        next = found.mpChild->mLink.GetID();
    return ScriptDlgNavPushNodeOrNil(L, next, found.mhDlg, found.mpDlg);
}

// DlgNodeGetPrevNode(dialog, node) -> the node before, or the child whose chain it heads.
int luaDlgNodeGetPrevNode(lua_State* L) {
    const FoundObject found = FindObject(L, 1, 2);
    lua_settop(L, 0);
    const DlgObjID prev = found.mpNode != nullptr ? found.mpNode->mPrev.GetID() : DlgObjID();
    if (prev == DlgObjID()) {
        lua_pushnil(L);
        return 1;
    }
    if (found.mpDlg->FindNode(prev) != nullptr) {
        PushNodeRef(L, prev, found.mhDlg);
        return 1;
    }
    const DlgChild* child = found.mpDlg->FindChild(prev);
    if (child == nullptr || ChildClassName(*child) == Symbol()) {
        lua_pushnil(L);
        return 1;
    }
    PushNodeRef(L, prev, found.mhDlg);
    return 1;
}

// DlgNodeGetParentNode(dialog, child) -> the node that holds the child, or nil.
int luaDlgNodeGetParentNode(lua_State* L) {
    const FoundObject found = FindObject(L, 1, 2);
    lua_settop(L, 0);
    const DlgObjID parent = found.mpChild != nullptr ? found.mpChild->mParent.GetID() : DlgObjID();
    return ScriptDlgNavPushNodeOrNil(L, parent, found.mhDlg, found.mpDlg);
}

// DlgNodeGetChildNodes(dialog, node [, visible only]) -> {1 = ref, ..., "PreChoice" = ref,
// "PostChoice" = ref}, or nil. The flag counts only as exactly the third argument.
int luaDlgNodeGetChildNodes(lua_State* L) {
    const bool visibleOnly = lua_gettop(L) == 3 && lua_toboolean(L, 3) != 0;
    const FoundObject found = FindObject(L, 1, 2);
    lua_settop(L, 0);
    DCArray<Ptr<DlgChildSet>> sets;
    if (found.mpNode == nullptr || found.mpNode->mDlgObjID == DlgObjID() || found.mpNode->GetChildSets(sets) == 0) {
        lua_pushnil(L);
        return 1;
    }
    lua_newtable(L);
    int listed = 0;
    int numbered = 0;
    for (const Ptr<DlgChildSet>& set : sets) {
        const char* key = nullptr;
        if (dynamic_cast<DlgChildSetChoicesChildPre*>(set.Get()) != nullptr)
            key = "PreChoice";
        else if (dynamic_cast<DlgChildSetChoicesChildPost*>(set.Get()) != nullptr)
            key = "PostChoice";
        for (int index = 0; index < set->GetNumChildren(); ++index) {
            Ptr<DlgChild> child = set->GetChild(index);
            if (!child)
                continue;
            if (visibleOnly) {
                FoundObject probe = found;
                probe.mpNode = nullptr;
                probe.mpChild = child.Get();
                if (!ScriptDlgNavIsVisible(probe))
                    continue;
            }
            PushNodeRef(L, child->mDlgObjID, found.mhDlg);
            if (key != nullptr)
                lua_setfield(L, -2, key);
            else
                lua_rawseti(L, -2, ++numbered);
            ++listed;
        }
    }
    if (listed == 0) {
        lua_settop(L, 0);
        lua_pushnil(L);
    }
    return 1;
}

// DlgNodeGetJumpTarget(dialog, jump node) -> the node it leads to, in the dialog it lies in.
int luaDlgNodeGetJumpTarget(lua_State* L) {
    const FoundObject found = FindObject(L, 1, 2);
    lua_settop(L, 0);
    const auto* jump = dynamic_cast<const DlgNodeJump*>(found.mpNode);
    Handle<Dlg> targetDlg;
    bool resolved = false;
    const DlgObjID target = jump != nullptr ? jump->ResolveTarget(found.mhDlg, &targetDlg, &resolved) : DlgObjID();
    Handle<Dlg> where = targetDlg.GetHandleObjectInfo() != nullptr ? targetDlg : found.mhDlg;
    const Dlg* resource = resolved ? where.GetObject() : nullptr;
    return ScriptDlgNavPushNodeOrNil(L, target, where, resource);
}

// DlgObjectLeadsToUnplayedNode(class name, dialog, object [, depth = 0]) -> boolean.
int luaDlgObjectLeadsToUnplayedNode(lua_State* L) {
    const int32_t classID = ScriptDialogArguments::ToNodeClassID(L, 1);
    const FoundObject found = FindObject(L, 2, 3);
    const int32_t depth = lua_isnumber(L, 4) ? static_cast<int32_t>(lua_tonumber(L, 4)) : 0;
    lua_settop(L, 0);
    const DlgObjID from = found.mpNode != nullptr ? found.mpNode->mDlgObjID : found.GetOwnerNodeID();
    const DlgObjID child = found.mpChild != nullptr ? found.mpChild->mDlgObjID : DlgObjID();
    DlgManager* manager = DlgManager::GetManager();
    bool leads = false;
    if (manager != nullptr && classID != kDlgNodeTypeNone && found.mpDlg != nullptr && from != DlgObjID() &&
        depth >= 0) {
        Ptr<DlgContext> context(new DlgContext(found.mhDlg, DlgContext::eModeEvaluate, nullptr, nullptr));
        DlgNodeCriteria criteria = ScriptDlgNavCriteria();
        criteria.AddClassID(classID);
        leads = manager->LeadsToUnplayedNode(context, found.mhDlg, criteria, from, child, depth, false);
    }
    lua_pushboolean(L, leads);
    return 1;
}

// The first node meeting `criteria` that a run from the found object reaches, or nil.
int ScriptDlgNavEvaluate(lua_State* L, const FoundObject& found, const DlgNodeCriteria& criteria, bool counting) {
    DlgManager* manager = DlgManager::GetManager();
    if (manager == nullptr || !found.Found() || found.mpDlg == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    Ptr<DlgContext> context(new DlgContext(
        found.mhDlg, counting ? DlgContext::eModeEvaluateCounting : DlgContext::eModeEvaluate, nullptr, nullptr));
    const DlgFoundNode reached =
        found.mpNode != nullptr
            ? manager->EvaluateToNode(context, found.mhDlg, criteria, found.mpNode->mDlgObjID, counting)
            : manager->EvaluateToNode(context, found.mhDlg, criteria, found.GetOwnerNodeID(), counting,
                                      found.mpChild->mDlgObjID);
    if (reached.mpNode == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    const Handle<Dlg> where = reached.mhDlg.GetHandleObjectInfo() != nullptr ? reached.mhDlg : found.mhDlg;
    PushNodeRef(L, reached.mpNode->mDlgObjID, where);
    return 1;
}

// DlgEvaluateToNode(dialog, object, class name [, counting = false]) -> ref or nil.
int luaDlgEvaluateToNode(lua_State* L) {
    const FoundObject found = FindObject(L, 1, 2);
    const int32_t classID = ScriptDialogArguments::ToNodeClassID(L, 3);
    const bool counting = lua_toboolean(L, 4) != 0;
    lua_settop(L, 0);
    DlgNodeCriteria criteria = ScriptDlgNavCriteria();
    criteria.AddClassID(classID);
    return ScriptDlgNavEvaluate(L, found, criteria, counting);
}

// DlgEvaluateToNodeMultiType(dialog, object, class name, ...) -> ref or nil.
int luaDlgEvaluateToNodeMultiType(lua_State* L) {
    const FoundObject found = FindObject(L, 1, 2);
    DlgNodeCriteria criteria = ScriptDlgNavCriteria();
    for (int index = 3; index <= lua_gettop(L); ++index)
        criteria.AddClassID(ScriptDialogArguments::ToNodeClassID(L, index));
    lua_settop(L, 0);
    return ScriptDlgNavEvaluate(L, found, criteria, false);
}

// DlgCollectNodesOfType(dialog, object, class name [, counting = false]) -> {ref, ...} or nil.
int luaDlgCollectNodesOfType(lua_State* L) {
    const FoundObject found = FindObject(L, 1, 2);
    const bool counting = lua_toboolean(L, 4) != 0;
    const int32_t classID = ScriptDialogArguments::ToNodeClassID(L, 3);
    lua_settop(L, 0);
    DlgManager* manager = DlgManager::GetManager();
    DCArray<DlgStructs::DlgObjIDAndDlg> reached;
    if (manager != nullptr && found.Found() && found.mpDlg != nullptr && classID != kDlgNodeTypeNone) {
        Ptr<DlgContext> context(new DlgContext(
            found.mhDlg, counting ? DlgContext::eModeEvaluateCounting : DlgContext::eModeEvaluate, nullptr, nullptr));
        DlgNodeCriteria criteria = ScriptDlgNavCriteria();
        criteria.AddClassID(classID);
        if (found.mpNode != nullptr)
            manager->CollectNodes(reached, context, found.mhDlg, criteria, found.mpNode->mDlgObjID, counting);
        else
            manager->CollectNodes(reached, context, found.mhDlg, criteria, found.GetOwnerNodeID(), counting,
                                  found.mpChild->mDlgObjID);
    }
    if (reached.GetSize() == 0) {
        lua_pushnil(L);
        return 1;
    }
    lua_newtable(L);
    int index = 0;
    for (const DlgStructs::DlgObjIDAndDlg& entry : reached) {
        PushNodeRef(L, entry.mID, entry.mDlg.GetHandleObjectInfo() != nullptr ? entry.mDlg : found.mhDlg);
        lua_rawseti(L, -2, ++index);
    }
    return 1;
}

// DlgCollectAllNodesInChain(...) -> nil.
int luaDlgCollectAllNodesInChain(lua_State* L) {
    lua_settop(L, 0);
    lua_pushnil(L);
    return 1;
}

// DlgGetChainHeadNodes(dialog [, folder name]) -> {"dlg_id: ...", ...}; nothing when the
// dialog does not load. Without a folder name the folder "cut" is left out.
int luaDlgGetChainHeadNodes(lua_State* L) {
    Handle<Dlg> dialog = ScriptDialogArguments::ToDlgHandle(L, 1);
    const bool named = lua_gettop(L) > 1;
    const Symbol folderName = named ? ScriptManager::ToSymbol(L, 2) : Symbol();
    lua_settop(L, 0);
    const Dlg* resource = dialog.GetHandleObjectInfo() != nullptr ? dialog.GetObject() : nullptr;
    if (resource == nullptr)
        return 0;
    static const Symbol sCut("cut");
    lua_newtable(L);
    int index = 0;
    for (const Ptr<DlgFolder>& folder : resource->mFolders) {
        if (!folder || (named ? folder->mName != folderName : folder->mName == sCut))
            continue;
        for (int child = 0; child < folder->GetNumChildren(); ++child) {
            Ptr<DlgChild> head = folder->GetChild(child);
            if (!head || head->mLink.GetID() == DlgObjID())
                continue;
            ScriptManager::PushDlgObjID(L, head->mLink.GetID().mID.GetCRC());
            lua_rawseti(L, -2, ++index);
        }
    }
    return 1;
}

// DlgGetNodeName(dialog, object) -> "?anonymous?".
int luaDlgGetNodeName(lua_State* L) {
    FindObject(L, 1, 2);
    lua_settop(L, 0);
    lua_pushstring(L, "?anonymous?");
    return 1;
}

// DlgIsObjVisible(dialog, object) -> whether the node or child is visible now.
int luaDlgIsObjVisible(lua_State* L) {
    const FoundObject found = FindObject(L, 1, 2);
    lua_settop(L, 0);
    lua_pushboolean(L, found.Found() && ScriptDlgNavIsVisible(found));
    return 1;
}

}  // namespace ScriptDialogBindings

