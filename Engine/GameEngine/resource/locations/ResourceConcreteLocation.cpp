/*
 * Keeps the live concrete locations on two linked lists and puts each location's own content
 * behind whatever its ResourceLogicalLocation base finds. One lock guards the list links and most
 * reads of a location's own names. Both Create forms open a stream and then refresh the handle
 * object record of that name, and CopyAllFrom writes through the text form. Two static lookups are
 * handed to the address layer so that it can resolve addresses without knowing this class.
 */
#include "resource/locations/ResourceConcreteLocation.h"

#include "core/console/ErrorMacros.h"
#include "core/text/SymbolTable.h"
#include "os/sync/CriticalSection.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/locations/ResourceFinder.h"

namespace {

CriticalSection sConcreteLock;
// Find walks list 0 before list 1, so a name present in both resolves to the entry in list 0.
// FindByAddress looks at list 1 alone.
ResourceConcreteLocation* spFirstConcrete[2] = {nullptr, nullptr};

// Searches for the location that holds a resource called `name`. The output stays untouched on
// failure.
bool LocateConcreteAddress(const Symbol& name, ResourceAddress* pOutLocation) {
    Ptr<ResourceConcreteLocation> location = ResourceFinder::LocateConcrete(name);
    if (!location)
        return false;
    *pOutLocation = location->GetAddress();
    return true;
}

// Here `name` is the location's own name, not that of a resource inside it.
bool FindConcreteAddress(const Symbol& name, ResourceAddress* pOutLocation) {
    Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::Find(name);
    if (!location)
        return false;
    *pOutLocation = location->GetAddress();
    return true;
}

}  // namespace

CriticalSection& ResourceConcreteLocation::GetConcreteLock() {
    return sConcreteLock;
}

// Any nonzero index becomes 1, so 5 lands in list 1 and the array is never indexed out of range.
// New entries go to the head, so of two equal names in one list the later one is found first.
ResourceConcreteLocation::ResourceConcreteLocation(const Symbol& name, int32_t listIndex)
    : ResourceLogicalLocation(name), mListIndex(listIndex == 0 ? 0 : 1) {
    CriticalSectionGuard guard(sConcreteLock);
    mpNextConcrete = spFirstConcrete[mListIndex];
    if (mpNextConcrete != nullptr)
        mpNextConcrete->mpPrevConcrete = this;
    spFirstConcrete[mListIndex] = this;
}

ResourceConcreteLocation::~ResourceConcreteLocation() {
    CriticalSectionGuard guard(sConcreteLock);
    // With no previous entry the head moves only if it points here. Destroying A in A, B, C makes
    // B the head and clears B's back link.
    if (mpPrevConcrete != nullptr)
        mpPrevConcrete->mpNextConcrete = mpNextConcrete;
    else if (spFirstConcrete[mListIndex] == this)
        spFirstConcrete[mListIndex] = mpNextConcrete;
    if (mpNextConcrete != nullptr)
        mpNextConcrete->mpPrevConcrete = mpPrevConcrete;
}

// The base fills the map before the lock is taken. Names already present, from the base or the
// caller, keep their address. True means only that a map was given, even if nothing matched.
bool ResourceConcreteLocation::GetResourceAddresses(Map<Symbol, ResourceAddress>* pOutAddresses,
                                                    const String* mask) {
    if (pOutAddresses == nullptr)
        return false;
    ResourceLogicalLocation::GetResourceAddresses(pOutAddresses, mask);
    CriticalSectionGuard guard(sConcreteLock);
    Set<Symbol> own;
    GetResourceNames(&own, mask);
    const ResourceAddress self = GetAddress();
    for (const Symbol& name : own) {
        if (pOutAddresses->count(name) == 0)
            pOutAddresses->insert({name, self.GetChildAddress(name)});
    }
    return true;
}

bool ResourceConcreteLocation::GetResourceLocations(Map<Symbol, Ptr<ResourceConcreteLocation>>* pOutLocations,
                                                    const String* mask) {
    if (pOutLocations == nullptr)
        return false;
    ResourceLogicalLocation::GetResourceLocations(pOutLocations, mask);
    CriticalSectionGuard guard(sConcreteLock);
    Set<Symbol> own;
    GetResourceNames(&own, mask);
    for (const Symbol& name : own) {
        if (pOutLocations->count(name) == 0)
            pOutLocations->insert({name, Ptr<ResourceConcreteLocation>(this)});
    }
    return true;
}

// Unlike the two methods above, this asks only the location itself and never the base.
bool ResourceConcreteLocation::GetResourceNameStrings(Set<String>* pOutNames, const String* mask) {
    if (pOutNames == nullptr)
        return false;
    CriticalSectionGuard guard(sConcreteLock);
    Set<Symbol> own;
    GetResourceNames(&own, mask);
    for (const Symbol& name : own) {
        // A name for which the location has no text is skipped, so CopyAllFrom does not see it
        // either.
        String fileName = GetResourceName(name);
        if (!fileName.empty())
            pOutNames->insert(fileName);
    }
    return true;
}

// The location's own content is asked only after the base finds nothing, the same precedence as in
// the maps above.
Ptr<ResourceConcreteLocation> ResourceConcreteLocation::LocateConcrete(const Symbol& name) {
    if (Ptr<ResourceConcreteLocation> found = ResourceLogicalLocation::LocateConcrete(name))
        return found;
    CriticalSectionGuard guard(sConcreteLock);
    return HasResource(name) ? Ptr<ResourceConcreteLocation>(this) : nullptr;
}

// While this version is in effect, CommitTemporary always ends by deleting the temporary and
// returning false.
bool ResourceConcreteLocation::RenameResource(const Symbol&, const String&) {
    return false;
}

void ResourceConcreteLocation::SetCacheMode(int32_t) {}

bool ResourceConcreteLocation::IsCachingPending() {
    return false;
}

// Only the Symbol is passed on, so the spelling of `fileName` does not reach CreateStream.
Ptr<DataStream> ResourceConcreteLocation::CreateStreamNamed(const String& fileName, int32_t mode) {
    return CreateStream(Symbol(fileName), mode);
}

Ptr<DataStream> ResourceConcreteLocation::Create(const Symbol& name, int32_t mode) {
    Ptr<DataStream> stream = CreateStream(name, mode);
    // The refresh must follow a successful creation, because the record looks up a resource that
    // has to exist by then.
    if (stream)
        RefreshRecordOf(name);
    return stream;
}

Ptr<DataStream> ResourceConcreteLocation::Create(const String& fileName, int32_t mode) {
    if (!IsSafeResourceName(fileName))
        return nullptr;
    Ptr<DataStream> stream = CreateStreamNamed(fileName, mode);
    if (stream)
        RefreshRecordOf(Symbol(fileName));
    return stream;
}

void ResourceConcreteLocation::RefreshRecordOf(const Symbol& name) {
    // A record made while the resource did not exist yet has no location; now that it exists,
    // a record found by name looks it up again (one that has its location keeps it).
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (cache == nullptr)
        return;
    // The full address inside this location is tried first, and the bare locator name only when
    // that finds no object. At most one record is refreshed.
    HandleBase record = cache->FindHandle(GetAddress().GetChildAddress(name));
    if (record.GetHandleObjectInfo() == nullptr)
        record = cache->FindHandle(ResourceAddress(name));
    if (HandleObjectInfo* info = record.GetHandleObjectInfo())
        info->RefreshLocation();
}

// Returns how many resources were copied whole. Names that cannot be opened, are refused by Create
// or arrive short are skipped without stopping the loop.
int32_t ResourceConcreteLocation::CopyAllFrom(ResourceConcreteLocation* source, bool deleteOthers) {
    KV_FAIL_COND_V_MSG(source == nullptr || source == this, 0, "CopyAllFrom needs another location as its source");
    Set<String> names;
    source->GetResourceNameStrings(&names, nullptr);
    Set<Symbol> copied;
    int32_t count = 0;
    for (const String& fileName : names) {
        const Symbol name(fileName);
        Ptr<DataStream> from = source->OpenStream(name, eStreamMode_Read, 0);
        if (!from)
            continue;
        Ptr<DataStream> to = Create(fileName, eStreamMode_Write);
        if (!to)
            continue;
        // A resource counts once every byte arrived; an empty one arrives whole at once.
        const uint64_t size = from->GetSize();
        // If 60 of 100 bytes arrive, the name is neither counted nor added to `copied`.
        if (size != 0 && from->CopyTo(to, 0, 0, size) != size)
            continue;
        copied.insert(name);
        ++count;
    }
    // Deletes what the source lacks and also names whose copy failed, since both are absent from
    // `copied`. The names are gathered first, so deleting does not disturb the set being walked.
    if (deleteOthers) {
        Set<Symbol> own;
        GetResourceNames(&own, nullptr);
        for (const Symbol& name : own) {
            if (!copied.contains(name))
                DeleteResource(name);
        }
    }
    return count;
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

// Prefers the text stored by the location and falls back to the symbol table when the location is
// null or has none.
String ResourceConcreteLocation::NameText(ResourceConcreteLocation* location, const Symbol& name) {
    if (location != nullptr && !name.IsEmpty()) {
        String stored = location->GetResourceName(name);
        if (!stored.empty())
            return stored;
    }
    return SymbolTable::NameOf(name);
}

Ptr<ResourceConcreteLocation> ResourceConcreteLocation::FindByAddress(const ResourceAddress& address) {
    CriticalSectionGuard guard(sConcreteLock);
    for (ResourceConcreteLocation* location = spFirstConcrete[1]; location != nullptr;
         location = location->mpNextConcrete) {
        // Parents compare by pointer, which works because equal parent addresses are interned to
        // one copy.
        if (location->GetAddress() == address)
            return Ptr<ResourceConcreteLocation>(location);
    }
    return nullptr;
}

void ResourceConcreteLocation::CollectNames(Set<Symbol>* pOutNames) {
    if (pOutNames == nullptr)
        return;
    CriticalSectionGuard guard(sConcreteLock);
    for (ResourceConcreteLocation* first : spFirstConcrete) {
        for (ResourceConcreteLocation* location = first; location != nullptr; location = location->mpNextConcrete)
            pOutNames->insert(location->GetName());
    }
}

// Expects the content to be complete under `tempName` already. If writing failed, the rename is
// never tried and `fileName` is left alone; either failure removes the temporary.
bool ResourceConcreteLocation::CommitTemporary(const String& tempName, const String& fileName, bool written) {
    if (written && RenameResource(Symbol(tempName), fileName))
        return true;
    DeleteResource(Symbol(tempName));
    return false;
}

bool ResourceConcreteLocation::IsSafeResourceName(const String& fileName) {
    KV_FAIL_COND_V_MSG(fileName.empty(), false, "Refused an empty resource name");
    // Only the whole names "." and ".." are refused here, so "a..b" passes while "a/b" fails on
    // its slash below.
    KV_FAIL_COND_V_MSG(fileName == "." || fileName == "..", false, "Refused the resource name '%s'", fileName.c_str());
    for (const char c : fileName) {
        // Without the cast, a byte such as 0xC3 would be -61 where char is signed and would be
        // refused as a control character.
        const bool control = static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        const bool refused = c == '/' || c == '\\' || c == ':' || c == '<' || c == '>' || c == '"' || c == '|' ||
                             c == '?' || c == '*';
        KV_FAIL_COND_V_MSG(control || refused, false,
                           "Refused the resource name '%s': it must name a file inside its location",
                           fileName.c_str());
    }
    return true;
}

void ResourceConcreteLocation::InstallAddressLookup() {
    ResourceLocationLookup lookup;
    lookup.mpLocateConcrete = &LocateConcreteAddress;
    lookup.mpFindConcrete = &FindConcreteAddress;
    // Passing a local is fine because Install copies the struct.
    ResourceLocationLookup::Install(&lookup);
}

// From here on, locator and logical addresses no longer resolve.
void ResourceConcreteLocation::RemoveAddressLookup() {
    ResourceLocationLookup::Install(nullptr);
}
