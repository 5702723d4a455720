/*
 * Hands the start-up registration one row per acting type, each pairing a table and a type name
 * with a request function.
 */
#include "acting/registration/ActingStartupRows.h"

#include "acting/TransitionMap.h"
#include "acting/props/ActingOverridablePropOwner.h"
#include "acting/style/StyleGuideRef.h"
#include "acting/styleidles/StyleIdleTransitions.h"
#include "meta/containers/MapDescription.h"
#include "meta/registration/StartupTypeRegistration.h"

void Acting_ProvideStartupRows() {
    // Only the function's address is passed, so providing a row does not itself request the type.
    Meta_ProvideStartupRow(MetaStartupTable::eGameTypes, "ActingOverridablePropOwner",
                           &Meta_RequestType<ActingOverridablePropOwner>);
    Meta_ProvideStartupRow(MetaStartupTable::eGameTypes, "TransitionMap", &Meta_RequestType<TransitionMap>);
    Meta_ProvideStartupRow(MetaStartupTable::eGameTypes, "StyleIdleTransitionsRes",
                           &Meta_RequestType<StyleIdleTransitionsRes>);
    // The map goes into the container table, unlike the three rows above.
    Meta_ProvideStartupRow(MetaStartupTable::eContainers, "Map<String,StyleGuideRef>",
                           &Meta_RequestType<Map<String, StyleGuideRef>>);
}
