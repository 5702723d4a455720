#include "acting/registration/ActingStartupRows.h"

#include "acting/TransitionMap.h"
#include "acting/props/ActingOverridablePropOwner.h"
#include "meta/registration/StartupTypeRegistration.h"

void Acting_ProvideStartupRows() {
    Meta_ProvideStartupRow(MetaStartupTable::eGameTypes, "ActingOverridablePropOwner",
                           &Meta_RequestType<ActingOverridablePropOwner>);
    Meta_ProvideStartupRow(MetaStartupTable::eGameTypes, "TransitionMap", &Meta_RequestType<TransitionMap>);
}
