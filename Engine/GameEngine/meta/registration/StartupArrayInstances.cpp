// The DCArray rows of the start-up container registration.
#include "meta/registration/StartupContainerInstances.h"

// Compiles the Meta_RequestType bodies for ten DCArray types in this unit alone. The included
// header declares the same ten extern, so a line missing here would leave its table row unresolved
// at link time.
template void Meta_RequestType<DCArray<bool>>();
template void Meta_RequestType<DCArray<Color>>();
template void Meta_RequestType<DCArray<DCArray<String>>>();
template void Meta_RequestType<DCArray<float>>();
template void Meta_RequestType<DCArray<Map<String, String>>>();
template void Meta_RequestType<DCArray<int>>();
template void Meta_RequestType<DCArray<String>>();
template void Meta_RequestType<DCArray<Symbol>>();
template void Meta_RequestType<DCArray<uint8_t>>();
template void Meta_RequestType<DCArray<Vector3>>();
