#include "dialog/runtime/execution/DlgContextVisitor.h"

#include "dialog/runtime/execution/DlgNodeInstanceActions.h"
#include "dialog/runtime/execution/DlgNodeInstanceChoices.h"
#include "dialog/runtime/execution/DlgNodeInstanceExchange.h"
#include "dialog/runtime/execution/DlgNodeInstancePassThrough.h"
#include "dialog/runtime/execution/DlgNodeInstanceScript.h"

void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceCancelChoices>& instance) { VisitNodeInstance(instance); }
void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceChoices>& instance) { VisitNodeInstance(instance); }
void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceExchange>& instance) { VisitNodeInstance(instance); }
void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceExit>& instance) { VisitNodeInstance(instance); }
void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceLogic>& instance) { VisitNodeInstance(instance); }
void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceNotes>& instance) { VisitNodeInstance(instance); }
void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceScript>& instance) { VisitNodeInstance(instance); }
void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceStart>& instance) { VisitNodeInstance(instance); }
void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceText>& instance) { VisitNodeInstance(instance); }
void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceMarker>& instance) { VisitNodeInstance(instance); }
void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceStoryBoard>& instance) { VisitNodeInstance(instance); }
void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceStats>& instance) { VisitNodeInstance(instance); }

void PtrModifyRefCount(DlgContextVisitor* visitor, int delta) {
    if (visitor->mRefCount.Modify(delta) == 0 && delta < 0)
        delete visitor;
}
