// The rows of maps keyed by numbers and symbols of the start-up container registration.
#include "meta/registration/StartupContainerInstances.h"

template void Meta_RequestType<Map<Symbol, Symbol>>();
template void Meta_RequestType<Map<int, int>>();
template void Meta_RequestType<Map<int, String>>();
template void Meta_RequestType<Map<int, Symbol>>();
template void Meta_RequestType<Map<Symbol, bool>>();
template void Meta_RequestType<Map<Symbol, int>>();
template void Meta_RequestType<Map<Symbol, String>>();
template void Meta_RequestType<Map<uint32_t, Set<Symbol>>>();
template void Meta_RequestType<Map<Symbol, Map<Symbol, int>>>();
