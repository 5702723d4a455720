#pragma once
// How the graph-dialog script functions read their arguments and give back dialog objects:
// the dialog (a name, a Symbol or a resource handle's script object), the object inside it (a
// "dlg_id: " text or a name, nodes searched before children), running instances by id, and
// the node reference table ("Node ID", "NodeID", "Dlog", "Type").
#include <cstdint>

#include "core/text/DlgObjID.h"
#include "core/text/Symbol.h"
#include "core/base/Ptr.h"
#include "resource/handles/Handle.h"

struct lua_State;
class Dlg;
class DlgChild;
class DlgInstance;
class DlgNode;
class DlgNodeInstance;

namespace ScriptDialogArguments {

// The dialog argument at `index`: a resource name ("dlog" added when it has no extension), a
// Symbol, or the script object of a resource handle; the empty handle for anything else.
Handle<Dlg> ToDlgHandle(lua_State* L, int index);

// The object a dialog and object argument name: a node, or else a child, never both.
struct FoundObject {
    Handle<Dlg> mhDlg;
    Dlg* mpDlg = nullptr;  // null when the dialog cannot be loaded
    DlgNode* mpNode = nullptr;
    DlgChild* mpChild = nullptr;

    bool Found() const { return mpNode != nullptr || mpChild != nullptr; }
    // The node's or the child's id; the default id when nothing was found.
    DlgObjID GetID() const;
    // The id of the node that owns the child; the default id for a node or nothing.
    DlgObjID GetOwnerNodeID() const;
};

// Reads the dialog at `dialogIndex` and the object at `objectIndex` and finds the object,
// loading the dialog; a name is looked up among nodes first, then children.
FoundObject FindObject(lua_State* L, int dialogIndex, int objectIndex);

// The running instance of the id at `index` (a number, truncated toward zero); null when the
// dialog manager has none.
Ptr<DlgInstance> ToInstance(lua_State* L, int index);
// The innermost active node instance of `instance`; null when it runs no node.
Ptr<DlgNodeInstance> GetActiveNodeInstance(const Ptr<DlgInstance>& instance);

// The name of the child's class from its class record ("Choice", "Folder Child", ...): the
// dialog settings' name table leaves the folder child out.
Symbol ChildClassName(const DlgChild& child);
// Pushes the reference table of object `id` of `dlg`; "Type" is the node's class name, else
// the child's, and absent when the dialog holds neither.
void PushNodeRef(lua_State* L, const DlgObjID& id, const Handle<Dlg>& dlg);
// The node class id of the class name at `index` (21, no class, for any other name).
int32_t ToNodeClassID(lua_State* L, int index);

}  // namespace ScriptDialogArguments
