#include "online/shared/SharedContainers.h"

#include "meta/ContainerDescriptions.h"
#include "meta/IntrinsicTypes.h"

void SharedContainers_Register() {
    GetTypeDescription<Map<String, int>>();
}
