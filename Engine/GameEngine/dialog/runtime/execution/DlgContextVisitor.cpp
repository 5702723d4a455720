#include "dialog/runtime/execution/DlgContextVisitor.h"

// The per-class Visit overloads forward to VisitNodeInstance; each is defined beside its
// node-instance class, where the class is complete, so this family never includes the node
// kinds.

void PtrModifyRefCount(DlgContextVisitor* visitor, int delta) {
    if (visitor->mRefCount.Modify(delta) == 0 && delta < 0)
        delete visitor;
}
