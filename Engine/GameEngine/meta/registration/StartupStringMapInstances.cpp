// The rows of maps keyed by String of the start-up container registration.
#include "meta/registration/StartupContainerInstances.h"

// Compiles Meta_RequestType for the String-keyed maps that the included header declares extern, so
// the container table only links to them.
template void Meta_RequestType<Map<String, DCArray<uint8_t>>>();
template void Meta_RequestType<Map<String, bool>>();
template void Meta_RequestType<Map<String, float>>();
template void Meta_RequestType<Map<String, int>>();
template void Meta_RequestType<Map<String, Map<String, DCArray<String>>>>();
template void Meta_RequestType<Map<String, Set<String>>>();
template void Meta_RequestType<Map<String, Set<Symbol>>>();
template void Meta_RequestType<Map<String, String>>();
template void Meta_RequestType<Map<String, DCArray<String>>>();
template void Meta_RequestType<Map<String, Vector3>>();
// The comparator is part of the map's type, so this is a separate instantiation from the
// Set<Symbol> map above.
template void Meta_RequestType<Map<String, Set<Symbol>, StringCompareCaseInsensitive>>();
