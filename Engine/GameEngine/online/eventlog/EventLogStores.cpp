/*
 * Collects finished events into named stores, each with its own filters and event storage, and
 * uploads the pages of a storage as JSON files. Each event reaches a store through OnEventEnd,
 * which passes accepted ones to the storage, and Update writes pending pages. Calls that swap,
 * read, upload or destroy a storage flush the event log first, so that events which have already
 * ended are not missed. An upload writes each page to a temporary file, registers that file with
 * the network resource manager and, unless deferred, starts the sending.
 */
#include "online/eventlog/EventLogStores.h"

#include <cinttypes>
#include <cstdio>

#include "app/events/EventStoragePage.h"
#include "core/console/ConsoleBase.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/json/MetaStream_JSON.h"
#include "online/webapi/NetworkResourceManager.h"
#include "core/threads/Thread.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/streams/base/DataStream.h"

namespace {

EventLogStores* sEventLogStores = nullptr;

constexpr const char* kEventLogStoresTemp = "<Temp>/";

// Key "77" with index 4 gives "77_4".
String EventLogStoresNumbered(const String& key, int64_t index) {
    char suffix[32];
    std::snprintf(suffix, sizeof(suffix), "_%" PRId64, index);
    return key + suffix;
}

}  // namespace

// ---- EventLog_Store ----------------------------------------------------------------------------

EventLog_Store::~EventLog_Store() {
    // The order matters: the flush can still add events, finishing the page needs the storage, and
    // ReleaseStorage empties the handle through which both reach it.
    EventLog_Flush();
    if (EventStorage* storage = GetStorageObject())
        storage->FinishPendingPage();
    ReleaseStorage();
}

// Single data items need no work here, because the whole event is handled in OnEventEnd.
int32_t EventLog_Store::OnEventData(EventLoggerEvent&, EventDataItem&) {
    return 1;
}

int32_t EventLog_Store::OnEventEnd(EventLoggerEvent& event) {
    EventStorage* storage = GetStorageObject();
    if (storage == nullptr)
        return 1;
    if (mStoreFilter.AcceptsEvent(event))
        storage->AddEvent(mKeepFilter, event);
    // This runs for events the filter turned down as well, so the storage is told about each event
    // that ends while it is available.
    storage->ForgetSourceId(event);
    return 1;
}

void EventLog_Store::Update() {
    if (EventStorage* storage = GetStorageObject())
        storage->WritePendingPage();
}

EventStorage* EventLog_Store::GetStorageObject() const {
    HandleObjectInfo* info = mhStorage.GetHandleObjectInfo();
    if (info == nullptr)
        return nullptr;
    // Off the main thread only a storage already loaded is used: loads belong to the main thread.
    if (!info->IsLoaded() && !Thread::IsMainThread())
        return nullptr;
    // On the main thread this call may load the storage; callers must still expect null.
    return mhStorage.GetObject();
}

void EventLog_Store::SetStorage(const Handle<EventStorage>& storage) {
    EventLog_Flush();  // what ended before goes to the old storage
    HandleObjectInfo* next = storage.GetHandleObjectInfo();
    // The new storage is locked before the old one is released. When both are the same, its lock
    // count goes from 1 to 2 and back to 1 instead of touching 0.
    if (next != nullptr)
        HandleLock_ModifyLock(next, 1);
    ReleaseStorage();
    // The call that follows lets the main thread load the storage now, since events ending on
    // other threads can use it only once it is loaded.
    mhStorage = storage;
    (void)GetStorageObject();
}

void EventLog_Store::ReleaseStorage() {
    // Undoes the lock taken in SetStorage. The handle is emptied afterwards, so a second call
    // finds nothing to unlock.
    if (HandleObjectInfo* info = mhStorage.GetHandleObjectInfo())
        HandleLock_ModifyLock(info, -1);
    mhStorage = Handle<EventStorage>();
}

// ---- EventLogStores ----------------------------------------------------------------------------

EventLogStores* EventLogStores::Get() {
    return sEventLogStores;
}

void EventLogStores::Create() {
    if (sEventLogStores == nullptr)
        sEventLogStores = new EventLogStores();
}

void EventLogStores::Destroy() {
    delete sEventLogStores;
    sEventLogStores = nullptr;
}

EventLogStores::~EventLogStores() {
    // DestroyStore erases the entry it is given, so the loop takes the first one anew each time
    // instead of stepping an iterator.
    while (!mStores.empty())
        DestroyStore(mStores.begin()->first, true);
}

// With `save` false the storage is not saved here, and a loaded one is made purgable again. An
// unknown name does nothing.
void EventLogStores::DestroyStore(const String& name, bool save) {
    auto found = mStores.find(name);
    if (found == mStores.end())
        return;
    EventLog_Flush();  // the saved storage holds every event that ended before
    EventLog_PushThreadSuppression();
    EventLog_Store* store = found->second.Get();
    HandleBase storage = store->GetStorage();
    EventStorage* object = store->GetStorageObject();
    // Only storages with a folder are written back: a log kept in memory has nowhere to go.
    if (save && object != nullptr && object->GetLocation() != nullptr)
        storage.Save();
    else if (HandleObjectInfo* info = storage.GetHandleObjectInfo(); info != nullptr && object != nullptr)
        info->SetNonPurgable(false);
    // `name` may be the map's own key, as in the destructor above, so it must not be read after
    // this erase. The store leaves the map before its destructor flushes and releases the storage.
    mStores.erase(found);
    delete store;
    EventLog_PopThreadSuppression();
}

bool EventLogStores::CreateStore(const String& name, const Handle<EventStorage>& storage, const Set<Symbol>& storeTags,
                                 const Set<Symbol>& keepTags) {
    // A second store of one name would keep logging (and hold its storage) unreachable.
    DestroyStore(name, false);
    auto* store = new EventLog_Store();
    store->SetStorage(storage);
    for (const Symbol& tag : storeTags)
        store->mStoreFilter.Include(tag);
    for (const Symbol& tag : keepTags)
        store->mKeepFilter.Include(tag);
    // The store can be found by name only from here on, when its storage and both filters are set.
    mStores[name] = Ptr<EventLog_Store>(store);
    return true;
}

// Also returns true when no store has this name.
bool EventLogStores::RemoveStore(const String& name) {
    DestroyStore(name, false);
    return true;
}

Ptr<EventLog_Store> EventLogStores::FindStore(const String& name) {
    EventLog_Flush();  // the caller may read the store's storage or change its filters
    auto found = mStores.find(name);
    return found != mStores.end() ? found->second : Ptr<EventLog_Store>();
}

bool EventLogStores::UploadStore(const String& name, bool skipCurrentPage, bool deferred) {
    Ptr<EventLog_Store> store = FindStore(name);
    if (!store)
        return false;
    return UploadStorage(name, store->GetStorage(), skipCurrentPage, deferred);
}

// "Run-A1" becomes "elog_run-a1". Only the letters A to Z are lowered; other characters stay as
// they are.
String EventLogStores::MakeUploadName(const String& name) {
    String result = String("elog_") + name;
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return result;
}

// The key is the storage name's 64-bit CRC in decimal, at most 20 digits, so it fits the buffer
// and holds no character that a file name could not take.
String EventLogStores::MakeStorageKey(const HandleBase& storage) {
    char text[32];
    std::snprintf(text, sizeof(text), "%" PRIu64, storage.GetObjectName().GetCRC());
    return String(text);
}

String EventLogStores::MakeFreeTempName(ResourceConcreteLocation& temp, const String& stem) {
    // For the stem "77" the names tried are "77.tmp", "77-1.tmp", "77-2.tmp" and so on.
    String name = stem + ".tmp";
    // A file of an earlier upload may still wait for its reply, which deletes it: never reuse it.
    for (int32_t n = 1; temp.HasResource(Symbol(name)) && n < 1000; ++n) {
        char suffix[32];
        std::snprintf(suffix, sizeof(suffix), "-%d.tmp", int(n));
        name = stem + suffix;
    }
    return name;
}

// Returns the length written, or -1 on failure, in which case a partly written file is deleted.
int64_t EventLogStores::WritePageFile(ResourceConcreteLocation& temp, const String& fileName, EventStoragePage& page) {
    Ptr<DataStream> file = temp.Create(fileName, ResourceConcreteLocation::eStreamMode_Write);
    if (!file) {
        ConsolePrintf("Event-log upload: could not create '%s'\n", fileName.c_str());
        return -1;
    }
    bool written = false;
    // This value means that no length is known; it stays when the stream cannot be opened, and the
    // check below treats it as a failure.
    uint64_t length = uint64_t(-1);
    {
        MetaStream_JSON json(1);
        if (json.OpenOnStream(file, eMetaStream_Write, MetaStreamOpenParams())) {
            written = Meta_SerializeFull(&json, &page, GetTypeDescription<EventStoragePage>()) == eMetaOp_Succeed;
            length = json.Close();
        }
    }
    // The JSON stream has ended with its scope and the file reference is dropped here, so this
    // function no longer holds the file when it is deleted or uploaded.
    file = nullptr;
    if (!written || length == uint64_t(-1)) {
        ConsolePrintf("Event-log upload: could not write '%s'\n", fileName.c_str());
        temp.DeleteResource(Symbol(fileName));
        return -1;
    }
    return int64_t(length);
}

// Reads a page back from the storage's folder into an object the caller owns. It gives null when
// the storage has no folder or the page's file is not there.
std::unique_ptr<EventStoragePage> EventLogStores::LoadWrittenPage(EventStorage& storage,
                                                                  const EventStorage::PageEntry& entry,
                                                                  String* pOutName) {
    HandleObjectInfo* info = entry.mhPage.GetHandleObjectInfo();
    Ptr<ResourceConcreteLocation> location = storage.GetLocation();
    if (info == nullptr || !location)
        return nullptr;
    // The page's file name as the storage made it: the handle's name may be known only as a number.
    String name = EventStorage::MakePageName(storage.mName, entry.mMaxEventID);
    if (name.empty())
        name = info->GetObjectNameText();
    // The name is handed out before the file is looked for, so a caller learns it even when the
    // page turns out to be missing.
    if (pOutName != nullptr)
        *pOutName = name;
    if (!location->HasResource(info->GetObjectName()))
        return nullptr;
    // A page size of 0 in the storage stands for the default.
    const int32_t pageSize = storage.mEventStoragePageSize != 0 ? storage.mEventStoragePageSize
                                                                : EventStorage::kDefaultPageSize;
    return EventStoragePage::Load(*location, info->GetObjectName(), pageSize);
}

bool EventLogStores::UploadStorage(const String& name, const Handle<EventStorage>& storage, bool skipCurrentPage,
                                   bool deferred) {
    EventLog_Flush();  // the pages hold every event that ended before
    Ptr<ResourceConcreteLocation> temp = ResourceConcreteLocation::Find(Symbol(kEventLogStoresTemp));
    NetworkResourceManager* manager = NetworkResourceManager::Get();
    EventStorage* object = storage.GetObject();
    if (!temp || object == nullptr || manager == nullptr)
        return false;
    const String uploadName = MakeUploadName(name);
    const String key = MakeStorageKey(storage);
    // The loop below reads the pages from their files, so a page still waiting to be written has
    // to be finished first.
    object->FinishPendingPage();
    bool registered = false;
    // A file that could not be written is not registered: it would be sent empty or stale.
    auto upload = [&](const String& fileName, EventStoragePage& page) {
        if (WritePageFile(*temp, fileName, page) < 0)
            return;
        const ResourceAddressString address = temp->GetAddress().GetChildAddressString(fileName);
        // One accepted file is enough to set the flag, and a failed page does not stop the ones
        // after it.
        if (manager->UploadResource(address, uploadName, true, nullptr, nullptr))
            registered = true;
    };
    // The number is the page's index, so a skipped page leaves a gap: with key "77" and page 1
    // missing, the files are "77_0.tmp" and "77_2.tmp". A storage without a folder gives no pages
    // here, only its current one below.
    for (int32_t i = 0; i < object->mPages.GetSize(); ++i) {
        std::unique_ptr<EventStoragePage> page = LoadWrittenPage(*object, object->mPages[i]);
        if (page != nullptr)
            upload(MakeFreeTempName(*temp, EventLogStoresNumbered(key, i)), *page);
    }
    if (!skipCurrentPage) {
        // The current page is taken from memory and gets the bare key as its stem, which keeps it
        // apart from the numbered pages.
        EventStoragePage* current = object->GetCurrentPage();
        if (current != nullptr)
            upload(MakeFreeTempName(*temp, key), *current);
    }
    // When sending starts at once, the result is that of the send. A deferred upload reports
    // whether any file was registered, and with none registered the result is false either way.
    if (registered && !deferred)
        return manager->UploadPendingObjectsToServer(nullptr, nullptr);
    return registered;
}
