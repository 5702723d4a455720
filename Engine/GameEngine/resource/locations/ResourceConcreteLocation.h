#pragma once
// A concrete resource location: a logical location that also holds resources itself (a
// mounted directory, a game-data archive, a bundle). Each kind implements the abstract
// operations; every concrete location is on one of two registration lists, where it is
// found by name or by its address. The kinds of this engine register in list 1.
//
// Lock order, outermost first: the logical lock, the concrete lock, a kind's own lock (an
// archive's index lock, a directory's lock). Activating an archive under the logical lock
// opens its file through the concrete lock; nothing takes the logical lock while holding the
// concrete lock, and a kind never takes the concrete lock (Find, FindByAddress) while holding
// its own: the own-name queries run under the concrete lock and take the kind's lock.
#include <cstdint>

#include "resource/streams/base/DataStream.h"
#include "resource/locations/ResourceFileInfo.h"
#include "resource/locations/ResourceLogicalLocation.h"

class ResourceConcreteLocation : public ResourceLogicalLocation {
public:
    // Modes of OpenStream and CreateStream: access bits.
    enum StreamMode : int32_t {
        eStreamMode_Read = 1,
        eStreamMode_Write = 2,
        eStreamMode_ReadWrite = 3,
    };
    // Bits of GetResourceAccess and SetResourceAccess.
    enum Access : int32_t {
        eAccess_Readable = 1,
        eAccess_Writable = 2,
    };

    // Links the location at the front of registration list `listIndex` (0 or 1).
    ResourceConcreteLocation(const Symbol& name, int32_t listIndex);
    ~ResourceConcreteLocation() override;

    // The children first, then this location's own names (under the concrete lock) not yet
    // in the map, each with its address in this location. True.
    bool GetResourceAddresses(Map<Symbol, ResourceAddress>* pOutAddresses, const String* mask) override;
    // The same, each own name mapped to this location. True.
    bool GetResourceLocations(Map<Symbol, Ptr<ResourceConcreteLocation>>* pOutLocations,
                              const String* mask) override;
    // Only this location's own names (not its children's), as file names. True.
    bool GetResourceNameStrings(Set<String>* pOutNames, const String* mask) override;
    // The children first, then this location when it holds `name`.
    Ptr<ResourceConcreteLocation> LocateConcrete(const Symbol& name) override;

    // The address of the location itself.
    virtual ResourceAddress GetAddress() = 0;
    virtual bool HasResource(const Symbol& name) = 0;
    // eAccess_Readable, plus eAccess_Writable when it may be written; 0 when absent.
    virtual int32_t GetResourceAccess(const Symbol& name) = 0;
    // Makes the resource writable when `flags` has eAccess_Writable, else read-only. False
    // when it is absent or the change is refused.
    virtual bool SetResourceAccess(const Symbol& name, int32_t flags) = 0;
    // SetResourceAccess with eAccess_Writable when the resource exists; else false.
    virtual bool MakeWritable(const Symbol& name) = 0;
    // Whether the resources live on another machine; false for every kind of this engine.
    virtual bool IsRemote() = 0;
    // Size and times of the resource; false (and `pOutInfo` untouched) when absent.
    virtual bool GetResourceInfo(const Symbol& name, ResourceFileInfo* pOutInfo) = 0;
    // The resource's file name as stored; empty when absent.
    virtual String GetResourceName(const Symbol& name) = 0;
    // The name as text for the console: as stored here, else as the symbol table knows it,
    // else the Symbol's number. `location` may be null.
    static String NameText(ResourceConcreteLocation* location, const Symbol& name);
    // The resource's stream opened in `mode` (eStreamMode_*); flags other than 0 truncate it.
    // Null when it cannot be opened.
    virtual Ptr<DataStream> OpenStream(const Symbol& name, int32_t mode, int32_t flags) = 0;
    virtual bool DeleteResource(const Symbol& name) = 0;
    // Renames the resource to the file name `newName`; the base refuses (false).
    virtual bool RenameResource(const Symbol& name, const String& newName);
    // Cache control of kinds that keep a disk cache; nothing and false in the base.
    virtual void SetCacheMode(int32_t mode);
    virtual bool IsCachingPending();
    // A stream for a new (or emptied) resource, opened for writing; null when refused. The
    // kind must already know the resource's file name (an existing resource).
    virtual Ptr<DataStream> CreateStream(const Symbol& name, int32_t mode) = 0;
    // The same for the file name `fileName`, which the caller has checked with
    // IsSafeResourceName. The base forwards to CreateStream with the name's Symbol.
    virtual Ptr<DataStream> CreateStreamNamed(const String& fileName, int32_t mode);

    // CreateStream; null when no stream was created. A cached record of the new resource that
    // has no location yet looks it up again.
    Ptr<DataStream> Create(const Symbol& name, int32_t mode);
    // CreateStreamNamed after checking the name (a refused name prints a message and gives null).
    Ptr<DataStream> Create(const String& fileName, int32_t mode);
    // Copies every own resource of `source` here (opened for reading there, created here,
    // then copied whole) and returns how many were copied whole, empty ones included. With
    // `deleteOthers`, then deletes every resource here that was not among them.
    int32_t CopyAllFrom(ResourceConcreteLocation* source, bool deleteOthers);
    int32_t GetListIndex() const { return mListIndex; }

    // The first location of list 0, then list 1, named `name`; null when none.
    static Ptr<ResourceConcreteLocation> Find(const Symbol& name);
    // The first location of list 1 whose address equals `address`; null when none.
    static Ptr<ResourceConcreteLocation> FindByAddress(const ResourceAddress& address);
    // Inserts the name of every registered concrete location.
    static void CollectNames(Set<Symbol>* pOutNames);
    // Whether `fileName` may name a resource inside a location: not empty, not "." or "..",
    // no separator, drive colon, control character or character a file system refuses
    // (<>"|?*). A refused name prints a console message naming it.
    static bool IsSafeResourceName(const String& fileName);
    // The last step of every save that must never leave a half-written file (resources, bundles,
    // preferences): the finished temporary file `tempName` replaces `fileName` (on a folder the
    // file's bytes and then the folder's entry reach the disk). On failure the temporary file is
    // removed and the old file is left as it was. `written` false only cleans up.
    bool CommitTemporary(const String& tempName, const String& fileName, bool written = true);
    // Installs (or removes) the lookups through which locator and logical addresses resolve:
    // locator names through the resource search from "<>", logical names through Find.
    static void InstallAddressLookup();
    static void RemoveAddressLookup();
    // The lock over both registration lists and the own-name queries (recursive).
    static CriticalSection& GetConcreteLock();

    // Counted separately from the logical count; 0 deletes nothing.
    void ModifyConcreteRefCount(int32_t delta) { mConcreteRefCount.Modify(delta); }
    int32_t GetConcreteRefCount() const { return mConcreteRefCount.Get(); }
    friend void PtrModifyRefCount(ResourceConcreteLocation* location, int delta) {
        location->ModifyConcreteRefCount(delta);
    }

private:
    // After a resource was created here: the cached record of it refreshes its location.
    void RefreshRecordOf(const Symbol& name);
    ResourceConcreteLocation* mpPrevConcrete = nullptr;
    ResourceConcreteLocation* mpNextConcrete = nullptr;
    AtomicRefCount mConcreteRefCount;
    int32_t mListIndex;
};
