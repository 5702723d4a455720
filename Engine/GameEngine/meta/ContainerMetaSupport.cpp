/*
 * Helpers that end a container's life through an untyped pointer, and the choice of the operation
 * run on container elements.
 */
#include "meta/ContainerMetaSupport.h"

void Meta_DeleteContainer(void* pObj) { delete static_cast<ContainerInterface*>(pObj); }

void Meta_DestroyContainer(void* pObj) {
    if (pObj != nullptr)
        static_cast<ContainerInterface*>(pObj)->~ContainerInterface();
}

MetaElementOperation::MetaElementOperation(MetaClassDescription* elementDesc, int32_t id)
    : mpElementDesc(elementDesc), mpOperation(elementDesc->FindOperation(id)) {
    // The element type's own operation wins; the default serves only types without one.
    if (mpOperation == nullptr)
        mpOperation = Meta_GetDefaultOperation(id);
}
