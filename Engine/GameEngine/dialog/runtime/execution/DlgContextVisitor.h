#pragma once
// A visitor observes a dialog run from the inside: every runtime object of the run (the dialog
// instance, each node instance, each child instance) shows itself to the visitors of its
// context through Accept, which calls the operation of its own kind (double dispatch).
//
// Every per-class Visit forwards to VisitNodeInstance, so a visitor that treats all node
// instances alike overrides VisitNodeInstance only; one that cares about a class overrides that
// class's Visit. Child instances arrive at VisitChildInstance, never at VisitNodeInstance. Each
// overload is defined beside its node-instance class.
//
// mNumVisited counts the objects shown to a derived visitor: each operation a derived visitor
// overrides adds 1 first; the base operations leave it alone.
#include <cstdint>

#include "core/base/Ptr.h"
#include "dialog/runtime/base/DlgRuntimeRefCounts.h"

class DlgChildInstance;
class DlgContextVisitor;
class DlgInstance;
class DlgNodeInstance;
class DlgNodeInstanceCancelChoices;
class DlgNodeInstanceChoices;
class DlgNodeInstanceChore;
class DlgNodeInstanceConditional;
class DlgNodeInstanceExchange;
class DlgNodeInstanceExit;
class DlgNodeInstanceIdle;
class DlgNodeInstanceJump;
class DlgNodeInstanceLogic;
class DlgNodeInstanceMarker;
class DlgNodeInstanceNotes;
class DlgNodeInstanceParallel;
class DlgNodeInstanceScript;
class DlgNodeInstanceSequence;
class DlgNodeInstanceStart;
class DlgNodeInstanceStats;
class DlgNodeInstanceStoryBoard;
class DlgNodeInstanceText;
class DlgNodeInstanceWait;

class DlgContextVisitor {
public:
    virtual ~DlgContextVisitor() = default;

    virtual void VisitInstance(const Ptr<DlgInstance>& /*instance*/) {}
    virtual void Visit(const Ptr<DlgNodeInstanceCancelChoices>& instance);
    virtual void Visit(const Ptr<DlgNodeInstanceChoices>& instance);
    virtual void Visit(const Ptr<DlgNodeInstanceConditional>& instance);
    virtual void Visit(const Ptr<DlgNodeInstanceChore>& instance);
    virtual void Visit(const Ptr<DlgNodeInstanceExchange>& instance);
    virtual void Visit(const Ptr<DlgNodeInstanceExit>& instance);
    virtual void Visit(const Ptr<DlgNodeInstanceIdle>& instance);
    virtual void Visit(const Ptr<DlgNodeInstanceJump>& instance);
    virtual void Visit(const Ptr<DlgNodeInstanceLogic>& instance);
    virtual void Visit(const Ptr<DlgNodeInstanceNotes>& instance);
    virtual void Visit(const Ptr<DlgNodeInstanceScript>& instance);
    virtual void Visit(const Ptr<DlgNodeInstanceSequence>& instance);
    virtual void Visit(const Ptr<DlgNodeInstanceParallel>& instance);
    virtual void Visit(const Ptr<DlgNodeInstanceStart>& instance);
    virtual void Visit(const Ptr<DlgNodeInstanceWait>& instance);
    virtual void Visit(const Ptr<DlgNodeInstanceText>& instance);
    virtual void Visit(const Ptr<DlgNodeInstanceMarker>& instance);
    virtual void Visit(const Ptr<DlgNodeInstanceStoryBoard>& instance);
    virtual void Visit(const Ptr<DlgNodeInstanceStats>& instance);
    virtual void VisitChildInstance(const Ptr<DlgChildInstance>& /*instance*/) {}
    virtual void VisitNodeInstance(const Ptr<DlgNodeInstance>& /*instance*/) {}

    int32_t mNumVisited = 0;

    friend void PtrModifyRefCount(DlgContextVisitor* visitor, int delta);

private:
    AtomicRefCount mRefCount;
};

class DlgContextVisitorFactory {
public:
    virtual ~DlgContextVisitorFactory() = default;
    virtual Ptr<DlgContextVisitor> CreateVisitor() = 0;
};
