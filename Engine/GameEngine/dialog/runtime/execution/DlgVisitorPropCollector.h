#pragma once
// Gathers, in an evaluation run, the property sets of one kind of every node and child the run
// enters into one set: later objects overwrite earlier ones key by key. With a filter set that
// has keys of its own only those keys are taken (a choice's presentation properties take the
// keys of "module_dlg_choice_presentation.prop"); without one the visited sets' parents become
// parents of the collected set too.
#include "dialog/runtime/execution/DlgContextVisitor.h"
#include "resource/handles/Handle.h"
#include "resource/propertyset/PropertySet.h"

class DlgObjectPropsOwner;

class DlgVisitorPropCollector : public DlgContextVisitor {
public:
    void VisitInstance(const Ptr<DlgInstance>& /*instance*/) override { ++mNumVisited; }
    void VisitNodeInstance(const Ptr<DlgNodeInstance>& instance) override;
    void VisitChildInstance(const Ptr<DlgChildInstance>& instance) override;

    PropertySet mCollected;
    Handle<PropertySet> mhFilter;
    int32_t mPropsKind = 1;

private:
    void Collect(DlgObjectPropsOwner* owner);
};

class DlgVisitorPropCollectorFactory : public DlgContextVisitorFactory {
public:
    Ptr<DlgContextVisitor> CreateVisitor() override { return Ptr<DlgContextVisitor>(new DlgVisitorPropCollector()); }
    static DlgVisitorPropCollectorFactory& Get();
};
