#pragma once
// A resource set: a named, prioritised list of mappings, each hanging one location (the
// source) under a logical location (the destination). Enabling the set inserts its mappings
// into the location tree that every resource search walks; disabling takes them out again.
// Game data, patches, downloadable content, localisations and the user folder are layered
// this way: under one destination a higher priority is searched first, equal priorities in
// the order they were enabled.
//
// Because switching a set changes which file a name resolves to, Enable (with check) and
// Disable first unload the affected resources that are loaded and not in use, and refuse
// (unless forced) when some cannot be unloaded.
//
// The enabled sets are recorded in the preferences ("Resource Active Sets": name to priority;
// "Resource Sticky Sets": the enabled sticky sets), in the property set given to
// SetPreferences. Sets live until DestroyAll. Main thread only: nothing here locks except the
// location tree itself.
#include <cstdint>
#include <vector>

#include "containers/DCArray.h"
#include "containers/LinkedList.h"
#include "containers/Map.h"
#include "containers/Set.h"
#include "core/text/MetaTypeName.h"
#include "core/base/Ptr.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/locations/ResourceAddress.h"

class PropertySet;
class ResourceConcreteLocation;

class ResourcePatchSet {
public:
    enum Flags : uint32_t {
        eFlag_Enabled = 0x2,
        eFlag_Dynamic = 0x4,   // reported to the scripts only
        eFlag_Bootable = 0x8,  // its enabled state belongs to the game state
        eFlag_Sticky = 0x10,   // recorded in "Resource Sticky Sets" while enabled
    };

    // One mapping: the source location hangs under the destination location.
    struct SetData {
        Symbol mSrcLocation;
        Symbol mDstLocation;
    };

    // What enabling and disabling tell the services above this layer; any may be null.
    struct Hooks {
        // The sound system re-reads its bank maps (and, when `refreshData`, its loaded data).
        void (*mpReloadSoundBankMaps)(bool refreshData) = nullptr;
        // The disk cache runs one update.
        void (*mpUpdateDiskCache)() = nullptr;
    };
    // Replaces every hook; a service that owns one field reads `GetHooks()` first and changes
    // only its own, so the sound system and the disk cache do not undo each other.
    static void InstallHooks(const Hooks* hooks);
    static Hooks GetHooks();
    // The preference set the enabled sets are recorded in; null records nothing.
    static void SetPreferences(PropertySet* preferences);
    static PropertySet* GetPreferences();

    // An empty, disabled set appended to the list of all sets.
    ResourcePatchSet();
    virtual ~ResourcePatchSet();
    ResourcePatchSet(const ResourcePatchSet&) = delete;
    ResourcePatchSet& operator=(const ResourcePatchSet&) = delete;

    // The first set in creation order named `name`, or null.
    static Ptr<ResourcePatchSet> Find(const Symbol& name);
    // A new set with `name` and `priority` (the framer's and the scripts' way in).
    static ResourcePatchSet* Create(const Symbol& name, int32_t priority, uint32_t flags);

    void SetName(const Symbol& name) { mName = name; }
    const Symbol& GetName() const { return mName; }
    // A change does not move records an enabled set has inserted already.
    void SetPriority(int32_t priority) { mPriority = priority; }
    int32_t GetPriority() const { return mPriority; }
    uint32_t& Flags() { return mFlags; }
    bool IsEnabled() const { return (mFlags & eFlag_Enabled) != 0; }
    const DCArray<SetData>& GetMappings() const { return mMappings; }

    // Appends a mapping; it takes effect at the next Enable.
    void AddMapping(const Symbol& source, const Symbol& destination);
    // Inserts the mappings into the tree. False (and the set pending) while a location is
    // missing; false with `check` when affected resources stay loaded, unless `force`. True
    // when the set is enabled afterwards.
    bool Enable(bool check, bool force);
    // Takes the mappings out. False when affected resources stay loaded (their names appended
    // to `pBlocking`) and not `force`; the set is then left as it was.
    bool Disable(bool force, DCArray<Symbol>* pBlocking = nullptr);
    // Unloads the loaded resources reachable through the set's mappings, pass after pass;
    // true when none stays loaded, else the names of those that do go to `pBlocking` and the
    // console.
    bool ReleaseAffectedResources(DCArray<Symbol>* pBlocking = nullptr);
    // The location among the set's own sources (mapping by mapping) that holds `name`, whether
    // the set is enabled or not; null when none does.
    Ptr<ResourceConcreteLocation> LocateConcrete(const Symbol& name);
    ResourceAddress LocateAddress(const Symbol& name);
    // Writes the name and each mapping (destination and source) to the console.
    virtual void Print();

    static void GetAllNames(Set<Symbol>* pOutNames);
    // Name to set in creation order; of two sets with one name the later stays in the map.
    static void GetAll(Map<Symbol, Ptr<ResourcePatchSet>>* pOutSets);
    static void GetPendingSets(std::vector<Ptr<ResourcePatchSet>>* pOutSets);
    // Shutdown: empties the pending list, then deletes every set in creation order.
    static void DestroyAll();

    // Counts only: reaching 0 deletes nothing.
    void ModifyRefCount(int32_t delta) { mRefCount.Modify(delta); }
    friend void PtrModifyRefCount(ResourcePatchSet* set, int delta) { set->ModifyRefCount(delta); }

    // The preference keys.
    static const Symbol& ActiveSetsKey();
    static const Symbol& StickySetsKey();

private:
    bool IsPending() const;
    void AddToPending();
    void RemoveFromPending();
    void RecordInPreferences(bool enabled);
    // Failed records retry, unlocated records look again, the sound banks are re-read.
    void TellDependants(bool refreshSoundData);

    friend class LinkedList<ResourcePatchSet>;  // the list of every set links through these
    ResourcePatchSet* mpPrev = nullptr;
    ResourcePatchSet* mpNext = nullptr;
    ResourcePatchSet* mpPrevPending = nullptr;
    ResourcePatchSet* mpNextPending = nullptr;
    AtomicRefCount mRefCount;
    Symbol mName;
    int32_t mPriority = 0;
    uint32_t mFlags = 0;
    DCArray<SetData> mMappings;
};

KV_META_STRUCT_NAME(ResourcePatchSet::SetData)
KV_META_DECLARE_TYPE(ResourcePatchSet::SetData)
