#pragma once
// The engine-wide resource search. Every question of which storage place holds a name starts
// at one logical location, the root "<>": its child records are searched in descending
// priority (equal priorities in the order they were added), depth first, a concrete location's
// own children before its own contents; the first answer wins. Enumerations walk the same
// tree in the same order, so a name maps to the location the search answers for it.
//
// The finder does not build the tree: resource sets, the standard locations and the framer
// hang locations under the root. A location named "<>" registered by other code serves as the
// root until CreateRootLocation adopts it.
//
// Threads: any thread may search. The resource-system lock guards the root and default
// pointers and the whole search of Exists; it is always taken before the location lock.
#include "containers/Map.h"
#include "containers/Set.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "resource/locations/ResourceAddress.h"

class CriticalSection;
class ResourceConcreteLocation;
class ResourceLogicalLocation;

class ResourceFinder {
public:
    // Creates the root "<>" (or adopts a registered location of that name) unless there is one.
    static void CreateRootLocation();
    // Forgets the root; the location itself belongs to the location registry.
    static void ReleaseRootLocation();
    // The root, or null when there is none.
    static Ptr<ResourceLogicalLocation> GetRootLocation();

    // The storage place that serves `name`, or null.
    static Ptr<ResourceConcreteLocation> LocateConcrete(const Symbol& name);
    // Whether some storage place serves `name`; the whole search runs under the lock.
    static bool Exists(const Symbol& name);
    // The full address of `name` in the place that serves it; empty when none does.
    static ResourceAddress LocateAddress(const Symbol& name);

    // Enumerations of everything reachable from the root (a null mask matches every name);
    // each answers true, also without a root (the output is then unchanged).
    static bool GetResourceNames(Set<String>* pOutNames, const String* mask);
    static bool GetResourceSymbols(Set<Symbol>* pOutNames, const String* mask);
    static bool GetResourceAddresses(Map<Symbol, ResourceAddress>* pOutAddresses, const String* mask);
    static bool GetResourceLocations(Map<Symbol, Ptr<ResourceConcreteLocation>>* pOutLocations, const String* mask);

    // Keeps `location` (may be null) as the default location, without a reference of its own.
    static void SetDefaultLocation(Ptr<ResourceConcreteLocation> location);
    static Ptr<ResourceConcreteLocation> GetDefaultLocation();

    // The resource-system lock.
    static CriticalSection& GetLock();
};
