// DlgCreateNodeInstance (declared with the node instance base): the instance of each node
// class, made where every node-instance kind is known.
#include "dialog/runtime/execution/DlgNodeInstance.h"
#include "dialog/runtime/nodes/DlgNodeInstanceActions.h"
#include "dialog/runtime/nodes/DlgNodeInstanceChoices.h"
#include "dialog/runtime/nodes/DlgNodeInstanceChore.h"
#include "dialog/runtime/nodes/DlgNodeInstanceExchange.h"
#include "dialog/runtime/nodes/DlgNodeInstanceIdle.h"
#include "dialog/runtime/nodes/DlgNodeInstancePassThrough.h"
#include "dialog/runtime/nodes/DlgNodeInstanceScript.h"
#include "dialog/runtime/nodes/DlgNodeInstanceWait.h"
#include "dialog/runtime/organizers/DlgNodeInstanceConditional.h"
#include "dialog/runtime/organizers/DlgNodeInstanceJump.h"
#include "dialog/runtime/organizers/DlgNodeInstanceParallel.h"
#include "dialog/runtime/organizers/DlgNodeInstanceSequence.h"

namespace {

// One instantiation per instance class gives every maker the same signature, which lets a single
// table hold them. The arguments are reordered here for the constructors, which take the parent
// first and the node last.
template <class T>
Ptr<DlgNodeInstance> DlgFactoryMake(DlgNode* node, Ptr<DlgContext> parent, const Handle<Dlg>& dlg) {
    return Ptr<DlgNodeInstance>(new T(parent, dlg, node));
}

using DlgFactoryFunction = Ptr<DlgNodeInstance> (*)(DlgNode*, Ptr<DlgContext>, const Handle<Dlg>&);

// By node class id, 1 to 19.
constexpr DlgFactoryFunction kDlgFactoryByClass[] = {
    nullptr,
    &DlgFactoryMake<DlgNodeInstanceChoices>,        // 1
    &DlgFactoryMake<DlgNodeInstanceConditional>,    // 2
    &DlgFactoryMake<DlgNodeInstanceChore>,          // 3
    &DlgFactoryMake<DlgNodeInstanceExchange>,       // 4
    &DlgFactoryMake<DlgNodeInstanceExit>,           // 5
    &DlgFactoryMake<DlgNodeInstanceIdle>,           // 6
    &DlgFactoryMake<DlgNodeInstanceJump>,           // 7
    &DlgFactoryMake<DlgNodeInstanceLogic>,          // 8
    &DlgFactoryMake<DlgNodeInstanceScript>,         // 9
    &DlgFactoryMake<DlgNodeInstanceSequence>,       // 10
    &DlgFactoryMake<DlgNodeInstanceStart>,          // 11
    &DlgFactoryMake<DlgNodeInstanceText>,           // 12
    &DlgFactoryMake<DlgNodeInstanceWait>,           // 13
    &DlgFactoryMake<DlgNodeInstanceNotes>,          // 14
    &DlgFactoryMake<DlgNodeInstanceCancelChoices>,  // 15
    &DlgFactoryMake<DlgNodeInstanceParallel>,       // 16
    &DlgFactoryMake<DlgNodeInstanceMarker>,         // 17
    &DlgFactoryMake<DlgNodeInstanceStoryBoard>,     // 18
    &DlgFactoryMake<DlgNodeInstanceStats>,          // 19
};

}  // namespace

// Null for a missing node or parent and for a class id without an entry, so callers must test the
// result, as the jump's visibility probe does.
Ptr<DlgNodeInstance> DlgCreateNodeInstance(DlgNode* node, Ptr<DlgContext> parent, const Handle<Dlg>& dlg) {
    if (node == nullptr || !parent)
        return nullptr;
    const int32_t classID = node->GetClassID();
    // Taken from the table itself: 20 entries with the unused slot 0, so ids 1 to 19 pass and 20
    // gives null. An entry added at the end widens the range by itself.
    constexpr int32_t kCount = static_cast<int32_t>(sizeof(kDlgFactoryByClass) / sizeof(kDlgFactoryByClass[0]));
    if (classID <= 0 || classID >= kCount)
        return nullptr;
    // The id is the index, so the order of the table must follow the class ids: 13 makes a wait
    // instance.
    Ptr<DlgNodeInstance> instance = kDlgFactoryByClass[classID](node, parent, dlg);
    // Called after construction, when the virtual call reaches the finished class. Conditional and
    // parallel instances build their cases and elements in it; without it the first would find no
    // case and the second would have nothing to run.
    instance->RegisterStateKeys();
    return instance;
}
