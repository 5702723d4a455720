#pragma once
// Visitors that an invisible evaluation run carries to find nodes ahead of a start:
// DlgVisitorNodeFinderCrit records every node instance it is shown whose node meets its
// criteria (and, stopping at the first, asks the run to halt: request type 4, priority 2000);
// DlgVisitorNodeFinder<T> finds the first node of class T (the first exchange a choice leads
// to, say) and halts the run there.
#include "containers/DCArray.h"
#include "dialog/nodes/DlgNodeCriteria.h"
#include "dialog/runtime/execution/DlgInstance.h"
#include "dialog/runtime/execution/DlgNodeInstance.h"

class DlgVisitorNodeFinderCrit : public DlgContextVisitor {
public:
    explicit DlgVisitorNodeFinderCrit(bool stopAtFirst = true) : mbStopAtFirst(stopAtFirst) {}

    void VisitInstance(const Ptr<DlgInstance>& /*instance*/) override { ++mNumVisited; }
    void VisitNodeInstance(const Ptr<DlgNodeInstance>& instance) override;

    DlgNodeCriteria mCriteria;
    DCArray<DlgStructs::DlgObjIDAndDlg> mFound;
    bool mbStopAtFirst = true;
};

class DlgVisitorNodeFinderCritFactory : public DlgContextVisitorFactory {
public:
    Ptr<DlgContextVisitor> CreateVisitor() override { return Ptr<DlgContextVisitor>(new DlgVisitorNodeFinderCrit(true)); }
    static DlgVisitorNodeFinderCritFactory& Get();
};

// Marks `instance` as found: it ends at its next halt check and the run halts.
void DlgRequestHaltAt(const Ptr<DlgNodeInstance>& instance);

template <class T>
class DlgVisitorNodeFinder : public DlgContextVisitor {
public:
    void VisitInstance(const Ptr<DlgInstance>& /*instance*/) override { ++mNumVisited; }
    void VisitNodeInstance(const Ptr<DlgNodeInstance>& instance) override {
        ++mNumVisited;
        T* node = dynamic_cast<T*>(instance->GetNode());
        if (node == nullptr)
            return;
        mpFoundNode = node;
        mhFoundDlg = Handle<Dlg>(instance->mhDlg);
        DlgRequestHaltAt(instance);
    }

    T* mpFoundNode = nullptr;
    Handle<Dlg> mhFoundDlg;
};

template <class T>
class DlgVisitorNodeFinderFactory : public DlgContextVisitorFactory {
public:
    Ptr<DlgContextVisitor> CreateVisitor() override { return Ptr<DlgContextVisitor>(new DlgVisitorNodeFinder<T>()); }
    static DlgVisitorNodeFinderFactory& Get() {
        static DlgVisitorNodeFinderFactory sFactory;
        return sFactory;
    }
};
