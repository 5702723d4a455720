/*
 * Imports the properties of visited nodes and children into one collected set, with both kinds of
 * visit going through Collect.
 */
#include "dialog/runtime/execution/DlgVisitorPropCollector.h"

#include "dialog/runtime/execution/DlgChildInstance.h"

void DlgVisitorPropCollector::VisitNodeInstance(const Ptr<DlgNodeInstance>& instance) {
    ++mNumVisited;
    Collect(instance->GetNode());
}

void DlgVisitorPropCollector::VisitChildInstance(const Ptr<DlgChildInstance>& instance) {
    ++mNumVisited;
    if (instance)
        Collect(instance->GetChild().Get());
}

void DlgVisitorPropCollector::Collect(DlgObjectPropsOwner* owner) {
    if (owner == nullptr)
        return;
    Ptr<PropertySet> source = owner->mDlgObjectProps.FindPropertySet(mPropsKind);
    // An object without a set of this kind adds nothing.
    if (!source)
        return;
    const PropertySet* filter = mhFilter.GetObject();
    // A missing filter and one without keys are treated alike: an empty handle goes to ImportFrom
    // in place of mhFilter.
    const bool filtered = filter != nullptr && filter->GetNumKeys(false) > 0;
    mCollected.ImportFrom(*source, false, true, filtered ? mhFilter : Handle<PropertySet>(), true);
}

DlgVisitorPropCollectorFactory& DlgVisitorPropCollectorFactory::Get() {
    static DlgVisitorPropCollectorFactory sFactory;
    return sFactory;
}
