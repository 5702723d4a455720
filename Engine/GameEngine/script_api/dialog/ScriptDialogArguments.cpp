/*
 * Turns Lua stack values into dialog objects, and dialog objects back into Lua tables, for the
 * graph-dialog script functions. FindObject resolves the dialog through ToDlgHandle and then
 * searches it by name or id; the FoundObject it returns holds raw pointers next to the handle they
 * came from. Bad input gives an empty handle, a null pointer or a default id, so callers test the
 * result. Nothing here clears the stack, so callers read their arguments first and reset it
 * afterwards.
 */
#include "script_api/dialog/ScriptDialogArguments.h"

#include <lua.hpp>

#include "dialog/DlgClassRegistry.h"
#include "dialog/dlg/Dlg.h"
#include "dialog/graph/DlgChild.h"
#include "dialog/graph/DlgNode.h"
#include "dialog/runtime/execution/DlgInstance.h"
#include "dialog/runtime/execution/DlgManager.h"
#include "dialog/runtime/execution/DlgNodeInstance.h"
#include "dialog/settings/DlgSystemSettings.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "script/runtime/ScriptManager.h"

namespace ScriptDialogArguments {

Handle<Dlg> ToDlgHandle(lua_State* L, int index) {
    Handle<Dlg> handle;
    const int type = lua_type(L, index);
    // A number counts as a name too: the integer 12 becomes "12.dlog".
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        String name = ScriptManager::ToString(L, index);
        const size_t slash = name.find_last_of("/\\!");
        const size_t dot = name.rfind('.');
        // Only a dot after the last separator is an extension, and '!' separates like a slash:
        // "ep.1/intro" becomes "ep.1/intro.dlog", while "intro.dlog" stays as it is.
        if (dot == String::npos || (slash != String::npos && dot < slash))
            name += ".dlog";
        handle.SetObjectByName(name.c_str());
    } else if (ScriptManager::IsSymbol(L, index)) {
        handle.SetObject(ScriptManager::ToSymbol(L, index));
    } else if (type == LUA_TTABLE || type == LUA_TUSERDATA) {
        // A resource handle's script object names its record; its type is not checked.
        const HandleBase record = ScriptManager::GetHandle(L, index);
        if (record.GetHandleObjectInfo() != nullptr)
            handle = Handle<Dlg>(record);
    }
    return handle;
}

DlgObjID FoundObject::GetID() const {
    if (mpNode != nullptr)
        return mpNode->mDlgObjID;
    return mpChild != nullptr ? mpChild->mDlgObjID : DlgObjID();
}

DlgObjID FoundObject::GetOwnerNodeID() const {
    if (mpChild == nullptr || mpDlg == nullptr)
        return DlgObjID();
    return mpDlg->FindOwnerNodeID(mpChild->mDlgObjID);
}

FoundObject FindObject(lua_State* L, int dialogIndex, int objectIndex) {
    FoundObject found;
    found.mhDlg = ToDlgHandle(L, dialogIndex);
    uint64_t id = 0;
    Symbol name;
    const bool named = ScriptManager::ToDlgObjIDOrName(L, objectIndex, &id, &name);
    found.mpDlg = found.mhDlg.GetHandleObjectInfo() != nullptr ? found.mhDlg.GetObject() : nullptr;
    // The dialog pointer may be set although no object was found, so a loaded dialog does not
    // imply Found().
    if (found.mpDlg == nullptr || !named)
        return found;
    // A non-empty name settles the search; a miss does not fall back to the id.
    if (name != Symbol()) {
        found.mpNode = found.mpDlg->FindNodeByName(name);
        if (found.mpNode == nullptr)
            found.mpChild = found.mpDlg->FindChildByName(name);
        return found;
    }
    const DlgObjID objectID{Symbol(id)};
    // The default id stands for no object, so it is turned away before the search.
    if (objectID == DlgObjID())
        return found;
    found.mpNode = found.mpDlg->FindNode(objectID);
    if (found.mpNode == nullptr)
        found.mpChild = found.mpDlg->FindChild(objectID);
    return found;
}

Ptr<DlgInstance> ToInstance(lua_State* L, int index) {
    // lua_tonumber gives 0 for a value that is no number, so such an argument looks up instance 0.
    const int32_t id = static_cast<int32_t>(lua_tonumber(L, index));
    DlgManager* manager = DlgManager::GetManager();
    return manager != nullptr ? manager->FindInstance(id) : Ptr<DlgInstance>();
}

Ptr<DlgNodeInstance> GetActiveNodeInstance(const Ptr<DlgInstance>& instance) {
    if (!instance)
        return nullptr;
    // Goes down twice: to the innermost dialog instance, then from its current node instance to
    // the active one. Either step may give null.
    Ptr<DlgInstance> innermost = instance->GetInnermostInstance();
    Ptr<DlgNodeInstance> current = innermost ? innermost->GetCurrentNodeInstance() : nullptr;
    return current ? current->GetActiveNodeInstance() : nullptr;
}

Symbol ChildClassName(const DlgChild& child) {
    const DlgChildClassInfo* info = child.GetClassInfo();
    return info != nullptr ? info->mClassName : Symbol();
}

void PushNodeRef(lua_State* L, const DlgObjID& id, const Handle<Dlg>& dlg) {
    lua_newtable(L);
    ScriptManager::PushDlgObjID(L, id.mID.GetCRC());
    lua_setfield(L, -2, "Node ID");
    ScriptManager::PushDlgObjID(L, id.mID.GetCRC());
    lua_setfield(L, -2, "NodeID");
    ScriptManager::PushHandle(L, dlg);
    lua_setfield(L, -2, "Dlog");
    Handle<Dlg> handle = dlg;
    const Dlg* resource = handle.GetHandleObjectInfo() != nullptr ? handle.GetObject() : nullptr;
    // Without a loaded dialog the table still goes back to the script, holding the ids and the
    // handle but no "Type".
    if (resource == nullptr)
        return;
    Symbol type;
    if (const DlgNode* node = resource->FindNode(id)) {
        // A node whose class has no text still gets a "Type", the empty Symbol.
        const char* text = DlgNodeTypeText(node->GetClassID());
        type = text != nullptr ? Symbol(text) : Symbol();
    } else if (const DlgChild* child = resource->FindChild(id)) {
        type = ChildClassName(*child);
    } else {
        return;
    }
    ScriptManager::PushValue(L, &type, GetTypeDescription<Symbol>());
    lua_setfield(L, -2, "Type");
}

int32_t ToNodeClassID(lua_State* L, int index) {
    // Numbers are refused here, unlike in ToDlgHandle, which takes them as names.
    if (lua_type(L, index) != LUA_TSTRING && !ScriptManager::IsSymbol(L, index))
        return kDlgNodeTypeNone;
    return DlgNodeTypeFromName(ScriptManager::ToSymbol(L, index));
}

}  // namespace ScriptDialogArguments
