/*
 * Builds three pointer descriptions that differ in what their describe step adds: a flag, a
 * lifecycle table, or nothing, for which a null function is passed.
 */
#include "meta/types/PointerTypes.h"

namespace {

void DescribeSharedPtr(MetaClassDescription* desc) { desc->AddFlags(kMetaClass_NotSerialized); }

void DescribeUntypedPointer(MetaClassDescription* desc) { desc->mpLifecycle = &MetaStandardLifecycle<void*>::kTable; }

}  // namespace

MetaClassDescription* MetaTypeDescriptor<Ptr<PtrBase>>::Get() {
    // The build stops if Ptr grows beyond one plain pointer.
    static_assert(sizeof(Ptr<PtrBase>) == sizeof(void*));
    return MetaBuildDescription<Ptr<PtrBase>>(&DescribeSharedPtr);
}

MetaClassDescription* MetaTypeDescriptor<void*>::Get() { return MetaBuildDescription<void*>(&DescribeUntypedPointer); }

MetaClassDescription* MetaTypeDescriptor<JobThreadGroup*>::Get() {
    return MetaBuildDescription<JobThreadGroup*>(nullptr);
}
