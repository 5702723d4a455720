// The List rows of the start-up container registration.
#include "meta/registration/StartupContainerInstances.h"

// Holds the one compiled copy of Meta_RequestType for ten List types. A type added here also needs
// its extern line in the included header, or units using it would instantiate it again themselves.
template void Meta_RequestType<List<bool>>();
template void Meta_RequestType<List<Color>>();
template void Meta_RequestType<List<DCArray<String>>>();
template void Meta_RequestType<List<List<Symbol>>>();
template void Meta_RequestType<List<float>>();
template void Meta_RequestType<List<Map<String, String>>>();
template void Meta_RequestType<List<int>>();
template void Meta_RequestType<List<String>>();
template void Meta_RequestType<List<uint32_t>>();
template void Meta_RequestType<List<Vector3>>();
