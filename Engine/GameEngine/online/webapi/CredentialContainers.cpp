/*
 * Requests two container type descriptions for their registering effect; the returned values are
 * unused.
 */
#include "online/webapi/CredentialContainers.h"

#include "meta/containers/ContainerDescriptions.h"
#include "resource/propertyset/PropertySet.h"

void CredentialContainers_Register() {
    GetTypeDescription<Map<String, PropertySet>>();
    GetTypeDescription<DCArray<Map<String, String>>>();
}
