/*
 * Keeps concrete locations on two intrusive linked lists so that they can be found by name or by
 * address. The constructor links a location at the front of its list and the destructor unlinks
 * it; the lists own nothing. One lock, sConcreteLock, guards both heads and the links between
 * locations, so code that walks or changes a list must hold it.
 */
#include "resource/ResourceConcreteLocation.h"

#include "os/CriticalSection.h"

namespace {

CriticalSection sConcreteLock;
ResourceConcreteLocation* spFirstConcrete[2] = {nullptr, nullptr};

}  // namespace

ResourceConcreteLocation::ResourceConcreteLocation(const Symbol& name, int32_t listIndex)
    : ResourceLogicalLocation(name), mListIndex(listIndex == 0 ? 0 : 1) {
    CriticalSectionGuard guard(sConcreteLock);
    // New locations go to the front, so within one list the newest of two with the same name or
    // address is found first.
    mpNextConcrete = spFirstConcrete[mListIndex];
    if (mpNextConcrete != nullptr)
        mpNextConcrete->mpPrevConcrete = this;
    spFirstConcrete[mListIndex] = this;
}

ResourceConcreteLocation::~ResourceConcreteLocation() {
    CriticalSectionGuard guard(sConcreteLock);
    // A location without a predecessor is the head of its list, so the head moves on to the next
    // one.
    if (mpPrevConcrete != nullptr)
        mpPrevConcrete->mpNextConcrete = mpNextConcrete;
    else if (spFirstConcrete[mListIndex] == this)
        spFirstConcrete[mListIndex] = mpNextConcrete;
    if (mpNextConcrete != nullptr)
        mpNextConcrete->mpPrevConcrete = mpPrevConcrete;
}

Ptr<ResourceConcreteLocation> ResourceConcreteLocation::LocateConcrete(const Symbol& name) {
    // The base search runs before sConcreteLock is taken; a child that holds the name wins over
    // this location.
    if (Ptr<ResourceConcreteLocation> found = ResourceLogicalLocation::LocateConcrete(name))
        return found;
    CriticalSectionGuard guard(sConcreteLock);
    return HasResource(name) ? Ptr<ResourceConcreteLocation>(this) : nullptr;
}

Ptr<DataStream> ResourceConcreteLocation::Create(const Symbol& name, int32_t mode) {
    return CreateStream(name, mode);
}

Ptr<ResourceConcreteLocation> ResourceConcreteLocation::Find(const Symbol& name) {
    CriticalSectionGuard guard(sConcreteLock);
    for (ResourceConcreteLocation* first : spFirstConcrete) {
        for (ResourceConcreteLocation* location = first; location != nullptr; location = location->mpNextConcrete) {
            if (location->GetName() == name)
                return Ptr<ResourceConcreteLocation>(location);
        }
    }
    return nullptr;
}

Ptr<ResourceConcreteLocation> ResourceConcreteLocation::FindByAddress(const ResourceAddress& address) {
    CriticalSectionGuard guard(sConcreteLock);
    for (ResourceConcreteLocation* location = spFirstConcrete[1]; location != nullptr;
         location = location->mpNextConcrete) {
        if (location->GetAddress() == address)
            return Ptr<ResourceConcreteLocation>(location);
    }
    return nullptr;
}
