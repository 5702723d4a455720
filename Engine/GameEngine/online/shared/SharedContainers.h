#pragma once
// Container instances that the online services share with the rest of the engine:
// Map<String,int> holds the per-name counters of the network resources and the value of the
// preference "Kelvane Resource API Version".
#include "containers/Map.h"
#include "core/text/String.h"

// Builds and registers the type description of Map<String,int> (the start-up type
// registration).
void SharedContainers_Register();
