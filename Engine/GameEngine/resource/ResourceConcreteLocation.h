#pragma once
// A concrete resource location: a logical location that also holds resources itself (a
// mounted directory, a game-data archive, a bundle). Each kind implements the abstract
// operations; every concrete location is on one of two registration lists, where it is
// found by name or by its address.
#include <cstdint>

#include "resource/DataStream.h"
#include "resource/ResourceLogicalLocation.h"

class ResourceConcreteLocation : public ResourceLogicalLocation {
public:
    // Modes of OpenStream and CreateStream.
    enum StreamMode : int32_t {
        eStreamMode_Read = 1,
        eStreamMode_Write = 2,
    };

    // Links the location at the front of registration list `listIndex` (0 or 1).
    ResourceConcreteLocation(const Symbol& name, int32_t listIndex);
    ~ResourceConcreteLocation() override;

    // The address of the location itself.
    virtual ResourceAddress GetAddress() = 0;
    virtual bool HasResource(const Symbol& name) = 0;
    // The resource's stream opened in `mode`; null when it cannot be opened.
    virtual Ptr<DataStream> OpenStream(const Symbol& name, int32_t mode, int32_t flags) = 0;
    // A stream for a new (or emptied) resource, opened for writing; null when refused.
    virtual Ptr<DataStream> CreateStream(const Symbol& name, int32_t mode) = 0;

    // The children first, then this location when it holds `name`.
    Ptr<ResourceConcreteLocation> LocateConcrete(const Symbol& name) override;
    // CreateStream; null when no stream was created.
    Ptr<DataStream> Create(const Symbol& name, int32_t mode);
    int32_t GetListIndex() const { return mListIndex; }

    // The first location of list 0, then list 1, named `name`; null when none.
    static Ptr<ResourceConcreteLocation> Find(const Symbol& name);
    // The first location of list 1 whose address equals `address`; null when none.
    static Ptr<ResourceConcreteLocation> FindByAddress(const ResourceAddress& address);

    // Counted separately from the logical count; 0 deletes nothing.
    void ModifyConcreteRefCount(int32_t delta) { mConcreteRefCount.Modify(delta); }
    friend void PtrModifyRefCount(ResourceConcreteLocation* location, int delta) {
        location->ModifyConcreteRefCount(delta);
    }

private:
    ResourceConcreteLocation* mpPrevConcrete = nullptr;
    ResourceConcreteLocation* mpNextConcrete = nullptr;
    AtomicRefCount mConcreteRefCount;
    int32_t mListIndex;
};
