#include "meta/reflection/descriptions/ContainerInterfaceDescription.h"

#include "meta/reflection/descriptions/MetaOperation.h"

namespace {

void* CreateAbstract() { return nullptr; }
void DeleteContainer(void* pObj) { delete static_cast<ContainerInterface*>(pObj); }
void ConstructNothing(void*) {}
void CopyConstructNothing(void*, const void*) {}
void DestroyContainer(void* pObj) { static_cast<ContainerInterface*>(pObj)->~ContainerInterface(); }
void ResolveConcrete(void** ppObj, MetaClassDescription** ppClassDesc) {
    ContainerInterface::MetaResolveConcrete(ppObj, ppClassDesc);
}

constexpr MetaLifecycleTable kLifecycle{&CreateAbstract,       &DeleteContainer,  &ConstructNothing,
                                        &CopyConstructNothing, &DestroyContainer, &ResolveConcrete};

void Describe(MetaClassDescription* desc) {
    static MetaOperationEntry sOps[4];
    desc->mpLifecycle = &kLifecycle;
    MetaAddOperation(desc, sOps[0], eMetaOperation_AttachScript, &ContainerInterface::MetaOperation_ScriptLock);
    MetaAddOperation(desc, sOps[1], eMetaOperation_DetachScript, &ContainerInterface::MetaOperation_ScriptUnlock);
    MetaAddOperation(desc, sOps[2], eMetaOperation_CollectByType,
                     &ContainerInterface::MetaOperation_CollectObjectsOfType);
    MetaAddOperation(desc, sOps[3], eMetaOperation_StateCrc, &ContainerInterface::MetaOperation_StateCrc);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<ContainerInterface>::Get() {
    return MetaBuildDescription<ContainerInterface>(&Describe);
}
