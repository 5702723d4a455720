/*
 * Answers engine-wide resource queries by fetching the root location and passing the question to
 * it. The root and the default location are kept as raw pointers that own nothing, so both must be
 * cleared or replaced before the locations they name are deleted. When no root pointer is set, the
 * root is looked up by name in the global list of logical locations, so searches work before
 * CreateRootLocation as soon as such a location exists.
 */
#include "resource/locations/ResourceFinder.h"

#include "os/sync/CriticalSection.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/ResourceLogicalLocation.h"

namespace {

CriticalSection sResourceLock;
ResourceLogicalLocation* spRoot = nullptr;
ResourceConcreteLocation* spDefault = nullptr;

// Built on first use rather than at program start, so it does not depend on the order in which
// static objects of different source files are constructed.
const Symbol& RootName() {
    static const Symbol sName("<>");
    return sName;
}

}  // namespace

CriticalSection& ResourceFinder::GetLock() {
    return sResourceLock;
}

void ResourceFinder::CreateRootLocation() {
    // Held from the test to the assignment, so two callers cannot both create a root. Find and the
    // constructor take the location lock inside it, which sets the order: this lock first, then
    // that one.
    CriticalSectionGuard guard(sResourceLock);
    if (spRoot != nullptr)
        return;
    Ptr<ResourceLogicalLocation> existing = ResourceLogicalLocation::Find(RootName());
    // The registry owns the location and destroys it at shutdown.
    spRoot = existing ? existing.Get() : new ResourceLogicalLocation(RootName());
}

void ResourceFinder::ReleaseRootLocation() {
    CriticalSectionGuard guard(sResourceLock);
    // DestroyAll deletes the root without knowing of this pointer, so it has to be forgotten here
    // first. While the location is still listed, GetRootLocation goes on finding it by name.
    spRoot = nullptr;
}

Ptr<ResourceLogicalLocation> ResourceFinder::GetRootLocation() {
    if (spRoot != nullptr)
        return Ptr<ResourceLogicalLocation>(spRoot);
    return ResourceLogicalLocation::Find(RootName());
}

Ptr<ResourceConcreteLocation> ResourceFinder::LocateConcrete(const Symbol& name) {
    Ptr<ResourceLogicalLocation> root = GetRootLocation();
    return root ? root->LocateConcrete(name) : nullptr;
}

bool ResourceFinder::Exists(const Symbol& name) {
    CriticalSectionGuard guard(sResourceLock);
    return static_cast<bool>(LocateConcrete(name));
}

ResourceAddress ResourceFinder::LocateAddress(const Symbol& name) {
    Ptr<ResourceConcreteLocation> location = LocateConcrete(name);
    return location ? location->GetAddress().GetChildAddress(name) : ResourceAddress();
}

// The result of the walk is dropped, so true does not mean that something was found, nor that each
// location could answer. The other three enumerations do the same.
bool ResourceFinder::GetResourceNames(Set<String>* pOutNames, const String* mask) {
    if (Ptr<ResourceLogicalLocation> root = GetRootLocation())
        root->GetResourceNameStrings(pOutNames, mask);
    return true;
}

bool ResourceFinder::GetResourceSymbols(Set<Symbol>* pOutNames, const String* mask) {
    if (Ptr<ResourceLogicalLocation> root = GetRootLocation())
        root->GetResourceNames(pOutNames, mask);
    return true;
}

bool ResourceFinder::GetResourceAddresses(Map<Symbol, ResourceAddress>* pOutAddresses, const String* mask) {
    if (Ptr<ResourceLogicalLocation> root = GetRootLocation())
        root->GetResourceAddresses(pOutAddresses, mask);
    return true;
}

bool ResourceFinder::GetResourceLocations(Map<Symbol, Ptr<ResourceConcreteLocation>>* pOutLocations,
                                          const String* mask) {
    if (Ptr<ResourceLogicalLocation> root = GetRootLocation())
        root->GetResourceLocations(pOutLocations, mask);
    return true;
}

void ResourceFinder::SetDefaultLocation(Ptr<ResourceConcreteLocation> location) {
    CriticalSectionGuard guard(sResourceLock);
    // The reference held by the parameter ends with this call. Whoever owns the location must set
    // another default, or null, before deleting it.
    spDefault = location.Get();
}

Ptr<ResourceConcreteLocation> ResourceFinder::GetDefaultLocation() {
    CriticalSectionGuard guard(sResourceLock);
    return Ptr<ResourceConcreteLocation>(spDefault);
}
