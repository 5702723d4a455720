/*
 * Keeps a global list of named locations and, in each, a priority-ordered list of children through
 * which searches and enumerations pass. The base class holds no resources: it forwards each
 * question to its children through virtual calls, and an answer comes from a derived location
 * further down. One lock covers the global list and the child lists; queries copy the children
 * under it and then walk the copy without it, while activation and dumping keep it throughout.
 * Reference counts never delete a location, so lifetime rests with the owners and, at the end,
 * with DestroyAll.
 */
#include "resource/locations/ResourceLogicalLocation.h"

#include <utility>

#include "core/console/ConsoleBase.h"
#include "core/console/ErrorMacros.h"
#include "os/sync/CriticalSection.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "core/text/SymbolTable.h"

namespace {

CriticalSection sLogicalLock;
ResourceLogicalLocation* spFirstLogical = nullptr;

}  // namespace

CriticalSection& ResourceLogicalLocation::GetLock() {
    return sLogicalLock;
}

// Linking at the front means that Find meets the newest location first: after two of the same name
// are made, the later one answers.
ResourceLogicalLocation::ResourceLogicalLocation(const Symbol& name) : mName(name) {
    CriticalSectionGuard guard(sLogicalLock);
    mpNext = spFirstLogical;
    if (spFirstLogical != nullptr)
        spFirstLogical->mpPrev = this;
    spFirstLogical = this;
}

ResourceLogicalLocation::~ResourceLogicalLocation() {
    CriticalSectionGuard guard(sLogicalLock);
    // Without a predecessor this is the head of the list, so the head moves on. DestroyAll relies
    // on that to reach its end.
    if (mpPrev != nullptr)
        mpPrev->mpNext = mpNext;
    else if (spFirstLogical == this)
        spFirstLogical = mpNext;
    if (mpNext != nullptr)
        mpNext->mpPrev = mpPrev;
    mChildren.Truncate(0);
}

// Children come first, so a location reports active only after its children were activated. The
// lock stays held through the recursion, which works because it is recursive. mActive is a flag
// and not a count: activating twice equals activating once.
void ResourceLogicalLocation::Activate() {
    CriticalSectionGuard guard(sLogicalLock);
    for (ChildEntry& entry : mChildren)
        entry.mpChild->Activate();
    mActive = 1;
}

void ResourceLogicalLocation::Deactivate() {
    CriticalSectionGuard guard(sLogicalLock);
    for (ChildEntry& entry : mChildren)
        entry.mpChild->Deactivate();
    mActive = 0;
}

// The copy protects a walk from entries being added, removed or moved meanwhile. It does not keep
// a child alive, since a count deletes nothing; the child's owner must see to that.
DCArray<ResourceLogicalLocation::ChildEntry> ResourceLogicalLocation::CopyChildren() {
    CriticalSectionGuard guard(sLogicalLock);
    return mChildren;
}

ResourceAddress ResourceLogicalLocation::LocateAddress(const Symbol& name) {
    Ptr<ResourceConcreteLocation> location = LocateConcrete(name);
    if (!location)
        return ResourceAddress();
    return location->GetAddress().GetChildAddress(name);
}

bool ResourceLogicalLocation::GetResourceAddresses(Map<Symbol, ResourceAddress>* pOutAddresses, const String* mask) {
    if (pOutAddresses == nullptr)
        return false;
    bool result = true;
    // The call stands left of && so that it runs even after an earlier child answered false. With
    // answers false, then true, both children are asked and the result is false. The temporary
    // copy lives until the loop ends. The three enumerations below work alike.
    for (ChildEntry& entry : CopyChildren())
        result = entry.mpChild->GetResourceAddresses(pOutAddresses, mask) && result;
    return result;
}

bool ResourceLogicalLocation::GetResourceLocations(Map<Symbol, Ptr<ResourceConcreteLocation>>* pOutLocations,
                                                   const String* mask) {
    if (pOutLocations == nullptr)
        return false;
    bool result = true;
    for (ChildEntry& entry : CopyChildren())
        result = entry.mpChild->GetResourceLocations(pOutLocations, mask) && result;
    return result;
}

bool ResourceLogicalLocation::GetResourceNames(Set<Symbol>* pOutNames, const String* mask) {
    if (pOutNames == nullptr)
        return false;
    bool result = true;
    for (ChildEntry& entry : CopyChildren())
        result = entry.mpChild->GetResourceNames(pOutNames, mask) && result;
    return result;
}

bool ResourceLogicalLocation::GetResourceNameStrings(Set<String>* pOutNames, const String* mask) {
    if (pOutNames == nullptr)
        return false;
    bool result = true;
    for (ChildEntry& entry : CopyChildren())
        result = entry.mpChild->GetResourceNameStrings(pOutNames, mask) && result;
    return result;
}

// Depth first: a child searches its whole subtree before the next child is asked, so a hit deep
// under priority 10 beats a direct one under priority 5. The children must not form a loop, or a
// name that nobody holds would recurse without end.
Ptr<ResourceConcreteLocation> ResourceLogicalLocation::LocateConcrete(const Symbol& name) {
    // Walked outside the lock: a slow child never blocks changes to the tree.
    DCArray<ChildEntry> children = CopyChildren();
    for (ChildEntry& entry : children) {
        if (Ptr<ResourceConcreteLocation> found = entry.mpChild->LocateConcrete(name))
            return found;
    }
    return nullptr;
}

void ResourceLogicalLocation::AddChild(const Symbol& entryName, int32_t priority, ResourceLogicalLocation* child) {
    if (child == nullptr)
        return;
    CriticalSectionGuard guard(sLogicalLock);
    if (mActive != 0)
        child->Activate();
    // Passing entries of equal priority keeps them in the order they were added. Adding 5 to 10,
    // 5, 5, 1 gives index 3: the entry is appended at 4 and one swap puts it before the 1.
    int index = 0;
    while (index < mChildren.GetSize() && mChildren[index].mPriority >= priority)
        ++index;
    ChildEntry entry;
    entry.mEntryName = entryName;
    entry.mPriority = priority;
    entry.mpChild = child;
    if (mChildren.AddElement(entry) == nullptr)
        return;
    // Move it from the end to its place.
    for (int i = mChildren.GetSize() - 1; i > index; --i)
        std::swap(mChildren[i], mChildren[i - 1]);
}

void ResourceLogicalLocation::RemoveChild(const Symbol& entryName, ResourceLogicalLocation* child) {
    CriticalSectionGuard guard(sLogicalLock);
    for (int i = 0; i < mChildren.GetSize(); ++i) {
        // Both must match, because one child may hang here under several entry names. AddChild
        // refuses null children, so a null child matches nothing and is never dereferenced.
        if (mChildren[i].mEntryName == entryName && mChildren[i].mpChild.Get() == child) {
            child->Deactivate();
            mChildren.RemoveElement(i);
            return;
        }
    }
}

void ResourceLogicalLocation::ClearChildren() {
    CriticalSectionGuard guard(sLogicalLock);
    mChildren.Truncate(0);
}

// Any of the arrays may be null. Those given are appended to, not cleared, so arrays that start
// out empty line up by index.
void ResourceLogicalLocation::GetChildren(DCArray<Symbol>* pOutChildNames, DCArray<Symbol>* pOutEntryNames,
                                          DCArray<int>* pOutPriorities) {
    for (const ChildEntry& entry : CopyChildren()) {
        if (pOutChildNames != nullptr)
            pOutChildNames->AddElement(entry.mpChild->GetName());
        if (pOutEntryNames != nullptr)
            pOutEntryNames->AddElement(entry.mEntryName);
        if (pOutPriorities != nullptr)
            pOutPriorities->AddElement(entry.mPriority);
    }
}

Ptr<ResourceLogicalLocation> ResourceLogicalLocation::Find(const Symbol& name) {
    CriticalSectionGuard guard(sLogicalLock);
    for (ResourceLogicalLocation* location = spFirstLogical; location != nullptr; location = location->mpNext) {
        if (location->mName == name)
            return Ptr<ResourceLogicalLocation>(location);
    }
    return nullptr;
}

void ResourceLogicalLocation::CollectNames(Set<Symbol>* pOutNames) {
    if (pOutNames == nullptr)
        return;
    CriticalSectionGuard guard(sLogicalLock);
    for (ResourceLogicalLocation* location = spFirstLogical; location != nullptr; location = location->mpNext)
        pOutNames->insert(location->mName);
}

void ResourceLogicalLocation::DestroyAll() {
    // All child entries go before any location is deleted. An entry adjusts its child's count when
    // released, so deleting a child ahead of its parent would make the parent write to freed
    // memory.
    for (ResourceLogicalLocation* location = spFirstLogical; location != nullptr; location = location->mpNext)
        location->ClearChildren();
    // Each destructor unlinks its location from the front of the list.
    while (spFirstLogical != nullptr)
        delete spFirstLogical;
}

void ResourceLogicalLocation::DumpTree() {
    // Walks the live child lists rather than copies, so the lock is held until the whole tree is
    // printed.
    CriticalSectionGuard guard(sLogicalLock);
    DumpTreeAt(0);
}

void ResourceLogicalLocation::DumpTreeAt(int depth) {
    // A tree this deep has a loop in it.
    KV_FAIL_COND_MSG(depth > 64, "The location tree is too deep to dump");
    // A width of depth * 2 with an empty string prints just the indent. The root stands at column
    // 0, its entries at 2, and their children, called with depth 2, at 4.
    ConsolePrintf("%*slocation %s\n", depth * 2, "", SymbolTable::NameOf(mName).c_str());
    for (ChildEntry& entry : mChildren) {
        ConsolePrintf("%*sentry %s priority %d\n", depth * 2 + 2, "", SymbolTable::NameOf(entry.mEntryName).c_str(),
                      static_cast<int>(entry.mPriority));
        // Each level adds 2 to depth, so the limit of 64 lets 33 nested levels print, depths 0 to
        // 64.
        entry.mpChild->DumpTreeAt(depth + 2);
    }
}

// ResourceDirectory_Local filters its files and folders through this as well, so a change of the
// rule changes what directories list.
bool ResourceLogicalLocation::MatchesMask(const String& fileName, const String* mask) {
    // The engine's one wildcard rule: case-folded, '*' any run, '?' one character but never '.'
    // (so "hero?note" does not take "hero.note").
    return mask == nullptr || String::WildcardMatch(mask->c_str(), fileName.c_str());
}
