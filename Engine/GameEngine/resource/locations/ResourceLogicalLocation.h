#pragma once
// Logical resource locations: named search scopes ("<>", "<User>", "<Project>/Properties/")
// whose children, each with a priority, are searched highest priority first (equal priorities
// in the order they were added). Every logical location is on one global list, where Find
// looks it up by name. Concrete locations (ResourceConcreteLocation) are logical locations
// that hold resources themselves.
//
// Locations only count their references; their owners delete them (DestroyAll at shutdown).
// Masks are file-name patterns ('*' any run, '?' one character, case ignored); null is all.
#include <cstdint>

#include "containers/DCArray.h"
#include "containers/Map.h"
#include "containers/Set.h"
#include "core/base/Ptr.h"
#include "core/text/Symbol.h"
#include "resource/locations/ResourceAddress.h"

class CriticalSection;
class ResourceConcreteLocation;

class ResourceLogicalLocation {
public:
    // An inactive location without children, linked at the front of the global list.
    explicit ResourceLogicalLocation(const Symbol& name);
    // Unlinks the location and releases its child entries.
    virtual ~ResourceLogicalLocation();
    ResourceLogicalLocation(const ResourceLogicalLocation&) = delete;
    ResourceLogicalLocation& operator=(const ResourceLogicalLocation&) = delete;

    // Activate or deactivate every child (in search order), then this location.
    virtual void Activate();
    virtual void Deactivate();
    virtual bool IsActive() const { return mActive != 0; }
    // The children's resources in search order, each name mapped to its first holder (a key
    // already present is kept). True when every child answered true (also without children);
    // false for a null output.
    virtual bool GetResourceAddresses(Map<Symbol, ResourceAddress>* pOutAddresses, const String* mask);
    virtual bool GetResourceLocations(Map<Symbol, Ptr<ResourceConcreteLocation>>* pOutLocations,
                                      const String* mask);
    // The names the children hold; the AND of their results.
    virtual bool GetResourceNames(Set<Symbol>* pOutNames, const String* mask);
    virtual bool GetResourceNameStrings(Set<String>* pOutNames, const String* mask);
    // The address of `name` inside the concrete location that holds it; empty when none does.
    virtual ResourceAddress LocateAddress(const Symbol& name);
    // The concrete location that holds `name`, searched through the children in order; null
    // when none does.
    virtual Ptr<ResourceConcreteLocation> LocateConcrete(const Symbol& name);

    // Adds `child` under `entryName` after every entry of equal or higher priority; an active
    // location activates the child first. The child must outlive its entry.
    void AddChild(const Symbol& entryName, int32_t priority, ResourceLogicalLocation* child);
    // Removes the first entry with that entry name and child and deactivates the child;
    // nothing when there is none.
    void RemoveChild(const Symbol& entryName, ResourceLogicalLocation* child);
    // Removes every entry without deactivating the children.
    void ClearChildren();
    // Appends one value per entry to each array, in search order.
    void GetChildren(DCArray<Symbol>* pOutChildNames, DCArray<Symbol>* pOutEntryNames,
                     DCArray<int>* pOutPriorities);

    const Symbol& GetName() const { return mName; }

    // Prints this location's name and, indented below it, each entry's name with its child's
    // tree, to the console. Changes nothing.
    void DumpTree();

    // The first location of the global list named `name`, or null.
    static Ptr<ResourceLogicalLocation> Find(const Symbol& name);
    // Inserts the name of every logical location (concrete ones included).
    static void CollectNames(Set<Symbol>* pOutNames);
    // Shutdown: clears every location's children, then deletes every location on the list.
    // Only for locations made with new; nothing may use a location afterwards.
    static void DestroyAll();
    // Whether `fileName` matches `mask` ('*' any run, '?' one character, case ignored); a null
    // mask matches everything.
    static bool MatchesMask(const String& fileName, const String* mask);
    // The lock over the global list and every location's children (recursive).
    static CriticalSection& GetLock();

    // Counts only: a count of 0 deletes nothing.
    void ModifyRefCount(int32_t delta) { mRefCount.Modify(delta); }
    int32_t GetRefCount() const { return mRefCount.Get(); }
    friend void PtrModifyRefCount(ResourceLogicalLocation* location, int delta) { location->ModifyRefCount(delta); }

protected:
    struct ChildEntry {
        Symbol mEntryName;
        int32_t mPriority = 0;
        Ptr<ResourceLogicalLocation> mpChild;
    };
    // A copy of the entries taken under the lock, to walk outside it.
    DCArray<ChildEntry> CopyChildren();

private:
    void DumpTreeAt(int depth);

    ResourceLogicalLocation* mpPrev = nullptr;
    ResourceLogicalLocation* mpNext = nullptr;
    AtomicRefCount mRefCount;
    Symbol mName;
    DCArray<ChildEntry> mChildren;
    int32_t mActive = 0;
};
