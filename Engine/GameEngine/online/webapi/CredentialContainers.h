#pragma once
// The two container instances that the credential store keeps and no other part of the
// engine uses: Map<String,PropertySet> (credential name to credential set, the store key
// "credentials") and DCArray<Map<String,String>> (the entitlements of one credential). Both
// behave like every other instance of their templates; registering them at start-up lets
// property sets that hold them be read, written, compared and reached by scripts.
#include "containers/DCArray.h"
#include "containers/Map.h"
#include "core/text/String.h"

class PropertySet;

using CredentialMap = Map<String, PropertySet>;
using EntitlementArray = DCArray<Map<String, String>>;

// Builds and registers both type descriptions (the start-up type registration).
void CredentialContainers_Register();
