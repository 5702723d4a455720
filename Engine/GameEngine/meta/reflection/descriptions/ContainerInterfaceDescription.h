#pragma once
// The description of ContainerInterface, the abstract base of every container: reached
// through each container's "Baseclass_ContainerInterface" member. It is abstract (create
// answers null); its resolve entry turns a ContainerInterface pointer into the concrete
// container and its own description. Operations, in this order: 18 and 19 set and clear the
// script binding, 28 collects objects of a type from the elements, 15 continues the state CRC
// over the elements.
#include "containers/ContainerInterface.h"
#include "meta/reflection/descriptions/TypeDescription.h"

KV_META_CLASS_NAME(ContainerInterface)
KV_META_DECLARE_TYPE(ContainerInterface)

// The delete and destroy-in-place entries shared by every container kind and by this
// description: the container's virtual (deleting) destructor. Nothing for null.
void Meta_DeleteContainer(void* pObj);
void Meta_DestroyContainer(void* pObj);

