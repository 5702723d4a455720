/*
 * Supplies the lifecycle table and the operations that let code holding only a description handle
 * an abstract container. Get passes Describe to MetaBuildDescription, and Describe fills in the
 * description it receives. Creating and constructing do nothing here, while deleting, destroying
 * and resolving work on the actual container.
 */
#include "meta/reflection/descriptions/ContainerInterfaceDescription.h"

#include "meta/reflection/descriptions/MetaOperation.h"

namespace {

void* CreateAbstract() { return nullptr; }
void ConstructNothing(void*) {}
void CopyConstructNothing(void*, const void*) {}
void ResolveConcrete(void** ppObj, MetaClassDescription** ppClassDesc) {
    ContainerInterface::MetaResolveConcrete(ppObj, ppClassDesc);
}

constexpr MetaLifecycleTable kLifecycle{&CreateAbstract,        &Meta_DeleteContainer,  &ConstructNothing,
                                        &CopyConstructNothing,  &Meta_DestroyContainer, &ResolveConcrete};

void Describe(MetaClassDescription* desc) {
    // Static because AddOperation links entries into the description's list by address, so they
    // must outlive this call.
    static MetaOperationEntry sOps[4];
    desc->mpLifecycle = &kLifecycle;
    MetaAddOperation(desc, sOps[0], eMetaOperation_AttachScript, &ContainerInterface::MetaOperation_ScriptLock);
    MetaAddOperation(desc, sOps[1], eMetaOperation_DetachScript, &ContainerInterface::MetaOperation_ScriptUnlock);
    MetaAddOperation(desc, sOps[2], eMetaOperation_CollectByType,
                     &ContainerInterface::MetaOperation_CollectObjectsOfType);
    MetaAddOperation(desc, sOps[3], eMetaOperation_StateCrc, &ContainerInterface::MetaOperation_StateCrc);
}

}  // namespace

void Meta_DeleteContainer(void* pObj) { delete static_cast<ContainerInterface*>(pObj); }

void Meta_DestroyContainer(void* pObj) {
    // Unlike delete, an explicit destructor call does not accept null. The storage stays allocated
    // afterwards.
    if (pObj != nullptr)
        static_cast<ContainerInterface*>(pObj)->~ContainerInterface();
}

MetaClassDescription* MetaTypeDescriptor<ContainerInterface>::Get() {
    return MetaBuildDescription<ContainerInterface>(&Describe);
}
