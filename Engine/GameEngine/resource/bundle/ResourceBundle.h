#pragma once
// A resource bundle ("*.bundle"): one file holding other resources, a table of named members
// with their types and the place of each member's serialised data. Save games are bundles.
//
// The file is a meta stream. Its main section holds `mVersion` (the default member pass) and,
// when `mVersion` > 0, the member table:
//
//     count int32, count x {mStreamOffset uint32, mStreamSize uint32, short name 16 bytes,
//                           mResNameSymbol Symbol, mDescSymbol Symbol}
//
// The payload section holds the members' data back to back in table order, each member one
// nested meta stream (or raw bytes copied from an earlier bundle).
//
// A bundle is never written in place: Save writes "<file>.saving" in the same location,
// flushes it to the device and renames it over the file, so a crash or a full disk at any
// moment leaves either the old file or the new one.
#include <cstdint>

#include <unordered_map>
#include <vector>

#include "containers/DCArray.h"
#include "containers/Set.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "resource/streams/base/DataStream.h"

class DeferredCall;
class MetaStream;
class MetaClassDescription;
class ResourceConcreteLocation;

class ResourceBundle {
public:
    // States of a member.
    enum State : int32_t {
        eState_Empty = 0,
        eState_Stored = 1,   // its bytes are in the payload
        eState_Live = 2,     // added from a live object, written at the next save
        eState_Created = 3,  // created in the bundle (the bundle owns the object)
        eState_Copy = 4,     // to be copied from the copy-source bundle at the next save
    };
    static constexpr uint32_t kShortNameSize = 16;
    // Attempts of one save before it is reported failed; the old file is kept meanwhile.
    static constexpr int32_t kSaveAttempts = 3;

    struct ResourceInfo {
        int32_t mState = eState_Empty;
        char mShortName[kShortNameSize] = {};
        Symbol mResNameSymbol;
        uint32_t mStreamOffset = 0;
        uint32_t mStreamSize = 0;
        MetaClassDescription* mpType = nullptr;
        void* mpObject = nullptr;  // state 2: the caller's object; state 3: owned
        // The member's record in the handle object cache, made on demand (GetResourceHandle);
        // a member loaded through it is written from its object at the next save.
        HandleBase mHandle;
    };
    // Members whose records are kept (reloaded after a bundle copy).
    static constexpr const char* kKeptMemberNames[2] = {"metadata_save.prop", "metadata_slot.prop"};

    ResourceBundle();
    ~ResourceBundle();
    ResourceBundle(const ResourceBundle&) = delete;
    ResourceBundle& operator=(const ResourceBundle&) = delete;

    int32_t mVersion = 0;
    String mName;

    // The first member named `name`, or null. Found through an index by name kept with the
    // member table, so a save of many members looks each one up in constant time.
    ResourceInfo* FindResourceInfo(const Symbol& name);
    // The member's handle (GetResourceHandle), or the null handle when there is no such member.
    HandleBase GetResource(const Symbol& name);
    // The entry's handle, made on demand as the cache's record of the member's address (the
    // child of the bundle location's address) with the member's type; the kept members' records
    // are kept. The null handle while no location serves the bundle.
    HandleBase GetResourceHandle(ResourceInfo& entry);
    int32_t GetResourceCount() const { return mResourceInfo.GetSize(); }
    const ResourceInfo& GetResourceInfo(int32_t index) const { return mResourceInfo[index]; }
    // A new member owned by the bundle, an object of `type` created empty; the existing
    // member's object when the name is taken. Null for an empty name or a type that cannot
    // be created.
    void* CreateResource(const String& name, MetaClassDescription* type);
    template <class T>
    T* CreateResource(const String& name) {
        return static_cast<T*>(CreateResource(name, GetTypeDescription<T>()));
    }
    // Puts a live object into the bundle under `name` (state 2); the caller keeps it alive
    // until the next save has written it.
    void AddResource(const String& name, void* object, MetaClassDescription* type);
    // The same for a member known by its name Symbol alone (its short name is the Symbol's text).
    void AddResource(const Symbol& name, void* object, MetaClassDescription* type);
    // Marks `name` to be copied from the copy source at the next save (state 4).
    void AddResourceCopy(const String& name, MetaClassDescription* type);
    void AddResourceCopy(const Symbol& name, MetaClassDescription* type);
    // Removes every member named `name`; the order of the others may change. True when one
    // was removed.
    bool RemoveResource(const Symbol& name);
    // The names of all members, or of those of `type`.
    void CollectResourceNames(Set<Symbol>* pOutNames, MetaClassDescription* type) const;
    String GetResourceFileName(const Symbol& name) const;

    // A stored member's bytes (one nested meta stream) as a window of the payload; null for a
    // member not stored or a bundle without payload.
    Ptr<DataStream> OpenResourceStream(const Symbol& name);
    // Reads a stored member into `object` of `type` through its own reader. False (with a
    // console message) when it is absent, of another type or damaged.
    bool ReadResource(const Symbol& name, void* object, MetaClassDescription* type);
    template <class T>
    bool ReadResource(const Symbol& name, T* object) {
        return ReadResource(name, object, GetTypeDescription<T>());
    }

    // Writes (MetaStream writing) or reads (reading) the bundle. Reading checks every count
    // and range against the bytes present before it allocates; a damaged bundle answers 0
    // with a console message and leaves the bundle empty.
    int Serialize(MetaStream* stream);
    // Takes the payload section of `stream` (open for reading, past the main section) as the
    // payload from which stored members are read.
    void AttachPayload(MetaStream* stream);
    void DetachPayload() { mpPayload = nullptr; }
    bool HasPayload() const { return mpPayload != nullptr; }

    // Writes the whole bundle image into `target` from offset 0; false when any write failed.
    bool WriteTo(const Ptr<DataStream>& target);
    // Reads a bundle image; false (with a message) when it is not a readable bundle.
    bool ReadFrom(const Ptr<DataStream>& source);
    // Saves as `fileName` in `location` through "<fileName>.saving", flushed and renamed over
    // the file. A failed attempt is retried up to kSaveAttempts times; when all fail the old
    // file is untouched, a console message says so and the answer is false. After a save the
    // members are read from the new file.
    bool Save(ResourceConcreteLocation& location, const String& fileName);
    // Reads `fileName` of `location`; false (with a message) when absent or damaged.
    bool Load(ResourceConcreteLocation& location, const String& fileName);
    // Removes the temporaries ("*.bundle.saving") of saves into `location` that a stopped
    // process never finished; the saves themselves are whole. Called at start-up, once no save
    // can be running (one game runs at a time); answers how many went.
    static int32_t RemoveUnfinishedSaves(ResourceConcreteLocation& location);

    // The location serving this bundle's members (registered by Save and Load under the
    // holding location's name, the file name and "/"); null before.
    ResourceConcreteLocation* GetLocation() const;

    // Stores the deferred call of a write or copy in flight (null: none); operations that would
    // conflict with it complete it first.
    void SetPendingSave(const Ptr<DeferredCall>& call);
    // Every live bundle: completes its pending deferred call now (the engine's flush of pending
    // saves).
    static void CompleteAllPendingSaves();
    // The cache record that holds this bundle (null: none).
    HandleObjectInfo* GetOwnRecord() const { return mpOwnRecord; }

    // Meta operations of the bundle type: 68 saves the bundle as the request's name in its
    // location; 70 copies the source record's bundle, table and stored bytes, into the
    // destination location (the new bundle is the request's result); 71 unloads the members
    // loaded from the bundle and deletes its file; 72 registers the bundle with its record and
    // gives it its location.
    static int MetaOperation_SaveResource(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                          void* pUserData);
    static int MetaOperation_CopyToLocation(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                            void* pUserData);
    static int MetaOperation_DeleteFromLocation(void* pObj, MetaClassDescription* pClassDesc,
                                                MetaMemberRecord* pMember, void* pUserData);
    static int MetaOperation_RegisterEmbedded(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                              void* pUserData);

    // The bundle whose stored data state-4 members are copied from (null: none).
    static void SetCopySource(ResourceBundle* source);
    static ResourceBundle* GetCopySource();
    // Saves in flight (a script's IsSaving).
    static int32_t GetPendingOperations();

private:
    void ResetResourceInfo(ResourceInfo& entry);
    // The place of the first member named `name` in the table, or -1.
    int32_t FindEntry(const Symbol& name) const;
    // Makes the index by name again from the table (after it was read or filled whole).
    void IndexEntries();
    // Resets every member and empties the table and its index.
    void ClearEntries();
    // The new last entry; null when the table cannot grow.
    ResourceInfo* AppendEntry(const String& name, MetaClassDescription* type, int32_t state);
    ResourceInfo* AppendEntry(const Symbol& name, const String& shortName, MetaClassDescription* type, int32_t state);
    void AddLiveEntry(const Symbol& name, const String& shortName, void* object, MetaClassDescription* type);
    void AddCopyEntry(const Symbol& name, const String& shortName, MetaClassDescription* type);
    int WriteMembers(MetaStream* stream);
    bool WriteMember(MetaStream* stream, ResourceInfo& entry);
    bool CopyStoredBytes(MetaStream* stream, DataStream& payload, uint32_t offset, uint32_t size);
    int SerializeTable(MetaStream* stream);
    bool ReadTableEntry(MetaStream* stream, ResourceInfo& entry);
    bool CheckRanges();
    // Served by the location "<holder's name><file name>/" over the file in `holder`.
    void AttachLocation(ResourceConcreteLocation& holder, const String& fileName);
    // Served by the location `name` over the bundle resource at `bundleAddress`; one location
    // per name: a location left by an earlier bundle of that name is taken over.
    void AttachLocationAs(const Symbol& name, const ResourceAddress& bundleAddress);
    // Writes the image into `target`; `inPlace` writes the payload's pages straight into it as
    // they are compressed. *pOutSerialised: false when a member or the table could not be written.
    bool WriteImage(const Ptr<DataStream>& target, bool inPlace, bool* pOutSerialised);
    static Ptr<DataStream> CreateTemporary(ResourceConcreteLocation& location, const String& tempName);
    bool SaveOnce(ResourceConcreteLocation& location, const String& fileName, const Ptr<DataStream>& image);
    bool SaveInPlace(ResourceConcreteLocation& location, const String& fileName, bool* pOutSerialised);

    void CompletePendingSave();

    DCArray<ResourceInfo> mResourceInfo;
    // The place in mResourceInfo of the first member of each name, by the name's value; kept
    // in step with every change of the table.
    std::unordered_map<uint64_t, uint32_t> mEntryIndex;
    // Whether two members share a name: only a table read from a file (or copied from one)
    // can hold such; removals then walk the table as it stands.
    bool mbRepeatedNames = false;
    Ptr<DataStream> mpPayload;
    Ptr<ResourceConcreteLocation> mpLocation;
    Ptr<DeferredCall> mpPendingSave;
    HandleObjectInfo* mpOwnRecord = nullptr;
    // The live bundles, linked in construction order.
    ResourceBundle* mpPrevLive = nullptr;
    ResourceBundle* mpNextLive = nullptr;

public:
    // Fills the type description (members "mVersion", then "mName" and "mResourceInfo", which
    // the default member pass leaves out: the bundle writes its table itself).
    static void DescribeType(MetaClassDescription* desc);
};

KV_META_CLASS_NAME(ResourceBundle)
KV_META_DECLARE_TYPE(ResourceBundle)
// A member entry is described by its stored members "mResNameSymbol", "mStreamOffset" and
// "mStreamSize"; the table is the ordinary DCArray instance of it.
KV_META_STRUCT_NAME(ResourceBundle::ResourceInfo)
KV_META_DECLARE_TYPE(ResourceBundle::ResourceInfo)
