#pragma once
// Event-log stores: logs that copy the events passing their tag filters into a paged event
// storage (".estore" with ".epage" pages), kept by name in one registry. The registry also
// uploads a storage: every written page, and the page still collecting events, is written as
// a JSON document into "<Temp>/" and handed to the network resource manager under the upload
// name "elog_" + the lower-cased store name.
//
//     EventLogStores::Create();
//     EventLogStores::Get()->CreateStore("stats", storageHandle, storeTags, keepTags);
//     EventLogStores::Get()->UploadStore("stats", false, false);
//
// Stores are created, used and removed on the main thread; events reach them on any thread
// under the event log's registry lock, in batches. The registry's entry points hand the
// waiting events over first (EventLog_Flush), so a store is up to date wherever it is read.
#include <cstdint>

#include "app/events/EventLogTagFilter.h"
#include "app/events/EventStorage.h"
#include "containers/Map.h"
#include "containers/Set.h"
#include "core/base/Ptr.h"
#include "core/eventlog/EventLog.h"
#include "core/text/String.h"
#include "resource/handles/Handle.h"

class EventStoragePage;
class ResourceConcreteLocation;

class EventLog_Store : public EventLog {
public:
    // A store takes events in batches (it answers 1 to each): everything that reads its storage
    // or changes its filters calls EventLog_Flush first.
    EventLog_Store() : EventLog(EventLogDelivery::kInBatches) {}
    // Takes what waits for it, completes a pending page write and lets the storage be unloaded.
    ~EventLog_Store() override;

    int32_t OnEventData(EventLoggerEvent& event, EventDataItem& item) override;
    int32_t OnEventEnd(EventLoggerEvent& event) override;
    void Update() override;

    // Moves the lock from the old storage handle to `storage` and loads it at once.
    void SetStorage(const Handle<EventStorage>& storage);
    const Handle<EventStorage>& GetStorage() const { return mhStorage; }
    // The storage object, loaded on demand; null when it cannot be loaded.
    EventStorage* GetStorageObject() const;

    EventLogTagFilter mStoreFilter;  // which events are stored at all
    EventLogTagFilter mKeepFilter;   // which groups of a stored event are kept

private:
    void ReleaseStorage();

    Handle<EventStorage> mhStorage;
};

class EventLogStores {
public:
    static EventLogStores* Get();
    // Engine initialisation and shutdown (every store's storage is saved, then destroyed).
    static void Create();
    static void Destroy();

    // Creates and registers a store under `name`. A store already registered under the name
    // is destroyed first, so it neither leaks nor keeps logging (true).
    bool CreateStore(const String& name, const Handle<EventStorage>& storage, const Set<Symbol>& storeTags,
                     const Set<Symbol>& keepTags);
    // Destroys the named store, if any (true).
    bool RemoveStore(const String& name);
    Ptr<EventLog_Store> FindStore(const String& name);
    bool UploadStore(const String& name, bool skipCurrentPage, bool deferred);
    bool UploadStorage(const String& name, const Handle<EventStorage>& storage, bool skipCurrentPage, bool deferred);

    // "elog_" + `name` with ASCII letters lower-cased.
    static String MakeUploadName(const String& name);
    // The decimal text of the storage resource name's Symbol (empty for an empty handle).
    static String MakeStorageKey(const HandleBase& storage);
    // `stem` + ".tmp", or `stem` + "-<n>.tmp" while that file exists in `temp` (still staged).
    static String MakeFreeTempName(ResourceConcreteLocation& temp, const String& stem);
    // Writes `page` as a JSON document into the new file `fileName` of `temp`; the bytes
    // written, or -1 (with a message) when the file could not be created or written.
    static int64_t WritePageFile(ResourceConcreteLocation& temp, const String& fileName, EventStoragePage& page);
    // Reads a written page of `storage`; null when it cannot be read.
    static std::unique_ptr<EventStoragePage> LoadWrittenPage(EventStorage& storage,
                                                             const EventStorage::PageEntry& entry,
                                                             String* pOutName = nullptr);

    const Map<String, Ptr<EventLog_Store>>& GetStores() const { return mStores; }

private:
    EventLogStores() = default;
    ~EventLogStores();
    void DestroyStore(const String& name, bool save);

    Map<String, Ptr<EventLog_Store>> mStores;
};
