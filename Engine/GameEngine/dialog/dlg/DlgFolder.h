#pragma once
// DlgFolder: a named folder of a graph dialog. Its child set holds folder children, each of
// which heads a chain of nodes.
//
// Stored layout, in member order: Baseclass_DlgObjIDOwner (0x10, 0x20),
// Baseclass_DlgObjectPropsOwner (0x10), Baseclass_DlgChildSet (0x10, 0x20),
// Baseclass_TaskOwner (0x10), mName (Symbol), mProdReportProps (PropertySet).
#include "core/text/Symbol.h"
#include "dialog/attachments/DlgObjectProps.h"
#include "dialog/graph/DlgChildSet.h"
#include "dialog/ids/DlgObjIDOwner.h"
#include "dialog/ids/TaskOwner.h"
#include "resource/propertyset/PropertySet.h"

class DlgFolder : public DlgObjIDOwner, public DlgObjectPropsOwner, public DlgChildSet, public TaskOwner {
public:
    DlgFolder() = default;
    DlgFolder(const DlgFolder&) = default;
    DlgFolder& operator=(const DlgFolder&) = default;
    ~DlgFolder() override = default;

    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMostDerivedObject() override { return this; }
    MetaClassDescription* GetChildMetaClassDescription() const override;
    void* GetSelf() override { return this; }
    // The group sets of the dialog-system settings apply to folders; until those settings
    // exist there are none.
    void CollectGroupProps(int32_t kind, DCArray<Handle<PropertySet>>& pOutGroups) override;

    Symbol mName;
    PropertySet mProdReportProps;
};

KV_META_CLASS_NAME(DlgFolder)
KV_META_DECLARE_TYPE(DlgFolder)
