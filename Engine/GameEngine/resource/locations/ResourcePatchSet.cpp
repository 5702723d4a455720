/*
 * Switches named sets of location mappings in and out of the resource location tree and keeps the
 * records around that. Two linked lists run through the sets: sSets holds each one from
 * constructor to destructor, the pending list those for which Enable found a location missing.
 * Enable checks the locations, releases affected resources on request, edits the tree, then sets
 * the flag, writes the preferences and tells the dependants. Disable tries the release first, then
 * undoes the same steps. Hooks and preferences are globals given from outside, and either may be
 * absent.
 */
#include "resource/locations/ResourcePatchSet.h"

#include <algorithm>

#include "core/console/ConsoleBase.h"
#include "core/time/EngineFrameCounters.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/locations/ResourceLogicalLocation.h"
#include "core/text/SymbolTable.h"

namespace {

LinkedList<ResourcePatchSet> sSets;  // in creation order
// Ends of the pending list, which is linked through mpPrevPending and mpNextPending. Both are null
// when it is empty, and sPendingCount follows its length.
ResourcePatchSet* spFirstPending = nullptr;
ResourcePatchSet* spLastPending = nullptr;
int32_t sPendingCount = 0;
ResourcePatchSet::Hooks sPatchSetHooks;
PropertySet* spPreferences = nullptr;

// Appends one element, growing the array by the larger of 10 and its capacity when full.
template <class T>
void Append(DCArray<T>& array, const T& value) {
    // A full array of capacity 4 grows by 10, one of capacity 40 by 40. When Resize fails, the
    // element is not added.
    if (array.GetSize() == array.GetCapacity() && !array.Resize(std::max(10, array.GetCapacity())))
        return;
    array.AddElement(value);
}

bool IsRoot(const Ptr<ResourceLogicalLocation>& location) {
    // Compared by object, not by name, so another location that carries the root's name does not
    // count. Without a root the answer is false.
    Ptr<ResourceLogicalLocation> root = ResourceFinder::GetRootLocation();
    return root && root.Get() == location.Get();
}

// A copy of the value under `key` when it holds a T, else an empty T.
template <class T>
T ReadPreference(const Symbol& key) {
    // Needs spPreferences to be set, which RecordInPreferences checks first. The `true` searches
    // the parents too, so an inherited list is the starting point of the edit.
    T* held = spPreferences->GetKeyValue<T>(key, true);
    return held != nullptr ? *held : T();
}

}  // namespace

void ResourcePatchSet::InstallHooks(const Hooks* hooks) {
    // Null installs a Hooks with both fields null, which switches the notifications off.
    sPatchSetHooks = hooks != nullptr ? *hooks : Hooks();
}

ResourcePatchSet::Hooks ResourcePatchSet::GetHooks() {
    return sPatchSetHooks;
}

void ResourcePatchSet::SetPreferences(PropertySet* preferences) {
    // Only the pointer is kept, so the property set must outlive its use here or be replaced by
    // null first.
    spPreferences = preferences;
}

PropertySet* ResourcePatchSet::GetPreferences() {
    return spPreferences;
}

const Symbol& ResourcePatchSet::ActiveSetsKey() {
    // Built at the first call, so the key can be used whatever the order in which other statics
    // are initialised.
    static const Symbol sKey("Resource Active Sets");
    return sKey;
}

const Symbol& ResourcePatchSet::StickySetsKey() {
    static const Symbol sKey("Resource Sticky Sets");
    return sKey;
}

ResourcePatchSet::ResourcePatchSet() {
    // A set made with plain `new` is registered just like one from Create. Sets must live on the
    // heap, since DestroyAll deletes what the list holds.
    sSets.Append(this);
}

ResourcePatchSet::~ResourcePatchSet() {
    // The pending list holds raw pointers, so the set has to leave it before its memory goes.
    RemoveFromPending();
    sSets.Remove(this);
}

ResourcePatchSet* ResourcePatchSet::Create(const Symbol& name, int32_t priority, uint32_t flags) {
    auto* set = new ResourcePatchSet();
    set->mName = name;
    set->mPriority = priority;
    // The enabled bit states that the mappings are in the tree, which is Enable's work, so it is
    // masked out here: flags 0x12 are stored as 0x10.
    set->mFlags = flags & ~uint32_t(eFlag_Enabled);
    return set;
}

Ptr<ResourcePatchSet> ResourcePatchSet::Find(const Symbol& name) {
    for (ResourcePatchSet* set = sSets.GetFirst(); set != nullptr; set = set->mpNext) {
        if (set->mName == name)
            return Ptr<ResourcePatchSet>(set);
    }
    return nullptr;
}

void ResourcePatchSet::AddMapping(const Symbol& source, const Symbol& destination) {
    // Only names are stored. Enable and Disable look the locations up each time, so a mapping may
    // name locations that do not exist yet.
    SetData data;
    data.mSrcLocation = source;
    data.mDstLocation = destination;
    Append(mMappings, data);
}

bool ResourcePatchSet::IsPending() const {
    // The first pending set has no predecessor, so it needs the second test; a set outside the
    // list fails both.
    return mpPrevPending != nullptr || spFirstPending == this;
}

void ResourcePatchSet::AddToPending() {
    // Enable may fail several times in a row; linking the set a second time would break the chain.
    if (IsPending())
        return;
    mpPrevPending = spLastPending;
    mpNextPending = nullptr;
    if (spLastPending != nullptr)
        spLastPending->mpNextPending = this;
    else
        spFirstPending = this;
    spLastPending = this;
    ++sPendingCount;
}

void ResourcePatchSet::RemoveFromPending() {
    if (!IsPending())
        return;
    // A missing neighbour means the set is an end of the list, so the global moves instead of a
    // link. A lone set takes both else branches and leaves both ends null.
    if (mpPrevPending != nullptr)
        mpPrevPending->mpNextPending = mpNextPending;
    else
        spFirstPending = mpNextPending;
    if (mpNextPending != nullptr)
        mpNextPending->mpPrevPending = mpPrevPending;
    else
        spLastPending = mpPrevPending;
    // IsPending reads this link, so a stale one would make the set count as pending for ever.
    mpPrevPending = nullptr;
    mpNextPending = nullptr;
    --sPendingCount;
}

bool ResourcePatchSet::Enable(bool check, bool force) {
    if (IsEnabled())
        return true;
    // All locations are checked before the tree is touched, so that a missing one in the last
    // mapping does not leave the earlier mappings half enabled.
    for (const SetData& mapping : mMappings) {
        if (!ResourceLogicalLocation::Find(mapping.mSrcLocation) || !ResourceLogicalLocation::Find(mapping.mDstLocation)) {
            AddToPending();
            return false;
        }
    }
    RemoveFromPending();
    // The release runs whenever `check` is set; `force` only decides whether its failure ends the
    // call. A refusal here leaves the set disabled and no longer pending.
    if (check && !ReleaseAffectedResources(nullptr) && !force)
        return false;
    for (const SetData& mapping : mMappings) {
        Ptr<ResourceLogicalLocation> source = ResourceLogicalLocation::Find(mapping.mSrcLocation);
        Ptr<ResourceLogicalLocation> destination = ResourceLogicalLocation::Find(mapping.mDstLocation);
        // A source hung directly under the root is activated here. Disable deactivates it under
        // the same test, which keeps the two calls paired.
        if (IsRoot(destination))
            source->Activate();
        // The set's name marks the child record, and Disable passes the same name to RemoveChild,
        // so the name must not change while the set is enabled.
        destination->AddChild(mName, mPriority, source.Get());
    }
    mFlags |= eFlag_Enabled;
    RecordInPreferences(true);
    // Told last, because the dependants look names up again and must meet the new tree.
    TellDependants(false);
    if (sPatchSetHooks.mpUpdateDiskCache != nullptr)
        sPatchSetHooks.mpUpdateDiskCache();
    return true;
}

bool ResourcePatchSet::Disable(bool force, DCArray<Symbol>* pBlocking) {
    // The release is tried even with `force`, which only lets the removal go on when some
    // resources stay loaded.
    if (!ReleaseAffectedResources(pBlocking) && !force)
        return false;
    for (const SetData& mapping : mMappings) {
        Ptr<ResourceLogicalLocation> source = ResourceLogicalLocation::Find(mapping.mSrcLocation);
        Ptr<ResourceLogicalLocation> destination = ResourceLogicalLocation::Find(mapping.mDstLocation);
        // A mapping with a missing location is passed over, so the remaining ones are still taken
        // out.
        if (!source || !destination)
            continue;
        destination->RemoveChild(mName, source.Get());
        if (IsRoot(destination))
            source->Deactivate();
    }
    mFlags &= ~uint32_t(eFlag_Enabled);
    RecordInPreferences(false);
    // Taking a set out also asks the sound system to refresh its loaded data; Enable passes false.
    TellDependants(true);
    return true;
}

void ResourcePatchSet::RecordInPreferences(bool enabled) {
    if (spPreferences == nullptr)
        return;
    // A key holding another type is read as absent and overwritten with the right one.
    auto active = ReadPreference<Map<Symbol, int>>(ActiveSetsKey());
    // `active` is a copy, so the edit takes effect only through SetKeyValue below. The priority
    // stored is the one at this moment.
    if (enabled)
        active[mName] = mPriority;
    else
        active.erase(mName);
    spPreferences->SetKeyValue(ActiveSetsKey(), active);
    // For a set without the sticky flag the second list is neither read nor written.
    if ((mFlags & eFlag_Sticky) == 0)
        return;
    auto sticky = ReadPreference<Set<Symbol>>(StickySetsKey());
    if (enabled)
        sticky.insert(mName);
    else
        sticky.erase(mName);
    spPreferences->SetKeyValue(StickySetsKey(), sticky);
}

void ResourcePatchSet::TellDependants(bool refreshSoundData) {
    // Without a handle cache only the sound hook is called.
    if (HandleObjectCache* cache = HandleObjectCache::Get()) {
        cache->RetryFailedLoads();
        cache->RefreshLocations();
    }
    if (sPatchSetHooks.mpReloadSoundBankMaps != nullptr)
        sPatchSetHooks.mpReloadSoundBankMaps(refreshSoundData);
}

namespace {

// One pass over the affected names; answers how many changed.
int32_t ReleasePass(Map<Symbol, ResourceAddress>& affected) {
    // A name leaves the map when it is not loaded, has no locator address, or was just unloaded.
    // Only unloading and newly added parents count as changes, so a pass that merely drops names
    // answers 0 and ends the caller's loop.
    HandleObjectCache* cache = HandleObjectCache::Get();
    int32_t changes = 0;
    // std::map iterators survive insertions: names added here may be visited in this pass.
    for (auto it = affected.begin(); it != affected.end();) {
        HandleBase handle =
            cache != nullptr ? cache->FindHandle(ResourceAddress(it->first, ResourceAddress::eScheme_Locator))
                             : HandleBase();
        HandleObjectInfo* info = handle.GetHandleObjectInfo();
        if (!handle.IsLoaded() || !info->HasFlags(eHandleLocatorAddress)) {
            it = affected.erase(it);
            continue;
        }
        if (handle.CanUnload() && info->Unload()) {
            // Forget where the name resolved: once the tree has changed, the refresh of the
            // dependants finds the location that serves it now.
            info->DropLocatorLocation();
            it = affected.erase(it);
            ++changes;
            continue;
        }
        if (info->mpDescription == GetTypeDescription<PropertySet>()) {
            // A set that stays keeps its parents loaded: offer those too.
            auto* set = static_cast<PropertySet*>(handle.GetHandleObjectPointer());
            if (set != nullptr) {
                for (const auto& parent : set->GetParentList()) {
                    HandleObjectInfo* parentInfo = parent.mhParent.GetHandleObjectInfo();
                    ResourceAddress address;
                    parent.mhParent.GetObjectAddress(&address);
                    // A parent is added only when it is loaded, has an address, is found by
                    // locator and is not listed yet. Without the last test `changes` would rise on
                    // each pass for the same parent and the caller would never stop.
                    if (!parent.mhParent.IsLoaded() || address == ResourceAddress() ||
                        !parentInfo->HasFlags(eHandleLocatorAddress) ||
                        affected.find(parentInfo->mObjectName) != affected.end())
                        continue;
                    affected.insert({parentInfo->mObjectName, address});
                    ++changes;
                }
            }
        }
        ++it;
    }
    return changes;
}

}  // namespace

bool ResourcePatchSet::ReleaseAffectedResources(DCArray<Symbol>* pBlocking) {
    Map<Symbol, ResourceAddress> affected;
    for (const SetData& mapping : mMappings) {
        Ptr<ResourceLogicalLocation> source = ResourceLogicalLocation::Find(mapping.mSrcLocation);
        Ptr<ResourceLogicalLocation> destination = ResourceLogicalLocation::Find(mapping.mDstLocation);
        // Sources under an inactive destination add no names, so they cannot block the release.
        if (source && destination && destination->IsActive())
            source->GetResourceAddresses(&affected, nullptr);
    }
    // Several passes are needed because one unload can make the next possible. A property set
    // stays locked while it has children, so a parent visited before its child fails in one pass
    // and may go in the next.
    while (!affected.empty() && ReleasePass(affected) != 0) {
    }
    if (affected.empty())
        return true;
    // Resources that earlier passes unloaded stay unloaded, although the answer is false.
    ConsolePrintf("Resource set %s cannot release:\n", SymbolTable::NameOf(mName).c_str());
    for (const auto& [name, address] : affected) {
        if (pBlocking != nullptr)
            Append(*pBlocking, name);
        ConsolePrintf("    %s\n", SymbolTable::NameOf(name).c_str());
    }
    return false;
}

Ptr<ResourceConcreteLocation> ResourcePatchSet::LocateConcrete(const Symbol& name) {
    // Sources are asked in the order their mappings were added, so the first one that holds the
    // name wins; the set's priority plays no part.
    for (const SetData& mapping : mMappings) {
        Ptr<ResourceLogicalLocation> source = ResourceLogicalLocation::Find(mapping.mSrcLocation);
        if (!source)
            continue;
        if (Ptr<ResourceConcreteLocation> found = source->LocateConcrete(name))
            return found;
    }
    return nullptr;
}

ResourceAddress ResourcePatchSet::LocateAddress(const Symbol& name) {
    Ptr<ResourceConcreteLocation> location = LocateConcrete(name);
    return location ? location->GetAddress().GetChildAddress(name) : ResourceAddress();
}

void ResourcePatchSet::Print() {
    ConsolePrintf("Resource set %s\n", SymbolTable::NameOf(mName).c_str());
    for (const SetData& mapping : mMappings)
        ConsolePrintf("    %s <- %s\n", SymbolTable::NameOf(mapping.mDstLocation).c_str(),
                      SymbolTable::NameOf(mapping.mSrcLocation).c_str());
}

void ResourcePatchSet::GetAllNames(Set<Symbol>* pOutNames) {
    for (ResourcePatchSet* set = sSets.GetFirst(); set != nullptr; set = set->mpNext)
        pOutNames->insert(set->mName);
}

void ResourcePatchSet::GetAll(Map<Symbol, Ptr<ResourcePatchSet>>* pOutSets) {
    for (ResourcePatchSet* set = sSets.GetFirst(); set != nullptr; set = set->mpNext)
        (*pOutSets)[set->mName] = Ptr<ResourcePatchSet>(set);
}

void ResourcePatchSet::GetPendingSets(std::vector<Ptr<ResourcePatchSet>>* pOutSets) {
    // The caller gets a copy of the list, so it can call Enable on the sets, which unlinks them,
    // without disturbing the walk.
    for (ResourcePatchSet* set = spFirstPending; set != nullptr; set = set->mpNextPending)
        pOutSets->push_back(Ptr<ResourcePatchSet>(set));
}

void ResourcePatchSet::DestroyAll() {
    // Both loops start again from the head, since each step unlinks it. No set is disabled on the
    // way, so the preferences keep their record of the active ones.
    while (spFirstPending != nullptr)
        spFirstPending->RemoveFromPending();
    while (sSets.GetFirst() != nullptr)
        delete sSets.GetFirst();  // the destructor unlinks it
}

// ---- Type description ------------------------------------------------------------------------

MetaClassDescription* MetaTypeDescriptor<ResourcePatchSet::SetData>::Get() {
    return MetaBuildDescription<ResourcePatchSet::SetData>([](MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[2];
        desc->mpLifecycle = &MetaStandardLifecycle<ResourcePatchSet::SetData>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], "mSrcLocation", KV_META_OFFSET_OF(ResourcePatchSet::SetData, mSrcLocation),
                    GetTypeDescription<Symbol>());
        members.Add(sMembers[1], "mDstLocation", KV_META_OFFSET_OF(ResourcePatchSet::SetData, mDstLocation),
                    GetTypeDescription<Symbol>());
    });
}
