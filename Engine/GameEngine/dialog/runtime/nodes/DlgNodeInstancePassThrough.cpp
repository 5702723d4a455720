#include "dialog/runtime/nodes/DlgNodeInstancePassThrough.h"

#include "core/console/ConsoleBase.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "dialog/runtime/nodes/DlgNodeInstanceActions.h"
#include "dialog/runtime/nodes/DlgNodeInstanceChoices.h"
#include "dialog/runtime/nodes/DlgNodeInstanceExchange.h"
#include "dialog/runtime/nodes/DlgNodeInstanceScript.h"
#include "core/text/SymbolTable.h"

int32_t DlgNodeInstancePassThrough::Update() {
    RunVisitorsOnce();
    DlgNode* node = mpNode.Get();
    if (CountsVisits() && mState == eNotStarted && node != nullptr) {
        IncrementExecutionCount(node->mDlgObjID);
        if (PreloadsOnStart() && mMode == eModeLive)
            Preload();
    }
    mState = eComplete;
    return mState;
}

namespace {

template <class T>
Ptr<DlgNodeInstance> DlgPassThroughMake(DlgNode* node, Ptr<DlgContext> parent, const Handle<Dlg>& dlg) {
    return Ptr<DlgNodeInstance>(new T(parent, dlg, node));
}

}  // namespace

Ptr<DlgNodeInstance> DlgCreateNodeInstance(DlgNode* node, Ptr<DlgContext> parent, const Handle<Dlg>& dlg) {
    if (node == nullptr || !parent)
        return nullptr;
    Ptr<DlgNodeInstance> instance;
    switch (node->GetClassID()) {
    case 1: instance = DlgPassThroughMake<DlgNodeInstanceChoices>(node, parent, dlg); break;
    case 15: instance = DlgPassThroughMake<DlgNodeInstanceCancelChoices>(node, parent, dlg); break;
    case 4: instance = DlgPassThroughMake<DlgNodeInstanceExchange>(node, parent, dlg); break;
    case 5: instance = DlgPassThroughMake<DlgNodeInstanceExit>(node, parent, dlg); break;
    case 8: instance = DlgPassThroughMake<DlgNodeInstanceLogic>(node, parent, dlg); break;
    case 14: instance = DlgPassThroughMake<DlgNodeInstanceNotes>(node, parent, dlg); break;
    case 9: instance = DlgPassThroughMake<DlgNodeInstanceScript>(node, parent, dlg); break;
    case 11: instance = DlgPassThroughMake<DlgNodeInstanceStart>(node, parent, dlg); break;
    case 12: instance = DlgPassThroughMake<DlgNodeInstanceText>(node, parent, dlg); break;
    case 17: instance = DlgPassThroughMake<DlgNodeInstanceMarker>(node, parent, dlg); break;
    case 18: instance = DlgPassThroughMake<DlgNodeInstanceStoryBoard>(node, parent, dlg); break;
    case 19: instance = DlgPassThroughMake<DlgNodeInstanceStats>(node, parent, dlg); break;
    default:
        ConsolePrintf("Dialog node %s: class %d does not run yet; the chain ends there\n",
                      SymbolTable::NameOf(node->mName).c_str(), node->GetClassID());
        return nullptr;
    }
    instance->RegisterStateKeys();
    return instance;
}

void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceStart>& instance) { VisitNodeInstance(instance); }
void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceText>& instance) { VisitNodeInstance(instance); }
void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceMarker>& instance) { VisitNodeInstance(instance); }
void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceStoryBoard>& instance) { VisitNodeInstance(instance); }
void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceStats>& instance) { VisitNodeInstance(instance); }
