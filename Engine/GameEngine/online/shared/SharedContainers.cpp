/*
 * Asks for the map's type description and drops the result: the call alone matters.
 */
#include "online/shared/SharedContainers.h"

#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/IntrinsicTypes.h"

void SharedContainers_Register() {
    GetTypeDescription<Map<String, int>>();
}
