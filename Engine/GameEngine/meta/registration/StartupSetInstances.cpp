// The Set rows of the start-up container registration.
#include "meta/registration/StartupContainerInstances.h"

template void Meta_RequestType<Set<Symbol>>();
template void Meta_RequestType<Set<int>>();
template void Meta_RequestType<Set<String>>();
template void Meta_RequestType<Set<Color>>();
