#include "acting/registration/ActingStartupRows.h"

#include "acting/TransitionMap.h"
#include "meta/registration/StartupTypeRegistration.h"

void Acting_ProvideStartupRows() {
    Meta_ProvideStartupRow(MetaStartupTable::eGameTypes, "TransitionMap", &Meta_RequestType<TransitionMap>);
}
