/*
 * Keeps a growing log of events as a storage file plus one file per finished page. AddEvent fills
 * the current page; StartFlush sets it aside as the pending page, and WritePendingPage writes it,
 * lists it in mPages and saves the storage file. mLock guards the ID counter, the reservations and
 * the pages. Calls that need the complete log first flush the event log, then finish the pending
 * page, and only then take the lock. The functions at the end let the resource system save, copy
 * and delete a storage through its type description.
 */
#include "app/events/EventStorage.h"

#include <cstdio>
#include <algorithm>
#include <ctime>
#include <cstring>
#include <vector>

#include "app/state/GameEngineState.h"
#include "app/events/EventLogTagFilter.h"
#include "app/events/EventStorageBudget.h"
#include "core/console/ConsoleBase.h"
#include "core/console/ErrorMacros.h"
#include "core/threads/Thread.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "meta/reflection/values/MetaStreamStorage.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/handles/MetaLoadRequest.h"
#include "resource/handles/ResourceOperations.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/streams/base/DataStream.h"

EventStorage::EventStorage(EventStorageBudget* budget)
    : mSessionID(static_cast<uint64_t>(GameEngine::GetEngineStartTime())), mpBudget(budget) {}

// The current page is duplicated in depth, as each storage owns its own. The pending page, the
// loaded pages and the attached record are not taken over.
EventStorage::EventStorage(const EventStorage& other)
    : mVersion(other.mVersion), mSessionID(other.mSessionID), mPages(other.mPages), mName(other.mName),
      mLastEventID(other.mLastEventID), mEventStoragePageSize(other.mEventStoragePageSize),
      mpLocation(other.mpLocation), mpBudget(other.mpBudget) {
    CriticalSectionGuard guard(other.mLock);
    mReservations = other.mReservations;
    if (other.mpCurrentPage != nullptr)
        mpCurrentPage = std::make_unique<EventStoragePage>(*other.mpCurrentPage);
}

EventStorage::~EventStorage() {
    // Writes a page already set aside and returns at once when there is none. Events still on the
    // current page are not written here; Save or ForceFlushPage has to come first.
    WritePendingPage();
}

uint32_t EventStorage::TakeEventID(uint32_t sourceNumber) {
    CriticalSectionGuard guard(mLock);
    // An event whose child came first already has an ID. With mLastEventID at 10, TakeParentID(7)
    // reserves 11; a later TakeEventID(7) returns that 11, and the next event without a
    // reservation gets 12. The reservation stays until ForgetSourceId, so further children still
    // find it.
    if (const unsigned int* reserved = mReservations.FindValue(sourceNumber))
        return *reserved;
    return ++mLastEventID;
}

uint32_t EventStorage::TakeParentID(uint32_t parentNumber) {
    CriticalSectionGuard guard(mLock);
    if (const unsigned int* reserved = mReservations.FindValue(parentNumber))
        return *reserved;
    // Reserves an ID for a parent that has not been stored yet. Repeated calls for the same parent
    // take the branch above, so all its children name one ID.
    return mReservations[parentNumber] = ++mLastEventID;
}

bool EventStorage::ForgetSourceId(const EventLoggerEvent& source) {
    CriticalSectionGuard guard(mLock);
    // True when a reservation existed. Once it is gone, the same source number counts as a new
    // event and gets a fresh ID.
    return mReservations.erase(uint32_t(source.mEventID)) != 0;
}

void EventStorage::AddEvent(const EventLogTagFilter& filter, const EventLoggerEvent& source) {
    CriticalSectionGuard guard(mLock);
    // Pages are made on demand: after StartFlush has moved the page away, or before the first
    // event, there is none.
    if (mpCurrentPage == nullptr) {
        mpCurrentPage = std::make_unique<EventStoragePage>(GetPageSize());
        mpCurrentPage->SetBudget(mpBudget);
    }
    mpCurrentPage->AddEvent(*this, filter, source);
    // Just one page can be pending, and only the main thread sets one aside here. Until both
    // conditions hold, events keep going onto the full page. StartFlush takes mLock again while
    // this method holds it, so the lock has to be re-entrant.
    if (mpPendingPage == nullptr && mpCurrentPage->IsFull() && Thread::IsMainThread())
        StartFlush();
}

// Only moves the page in memory; the disk is left to WritePendingPage. Does nothing without a
// current page or while another page is still pending.
void EventStorage::StartFlush() {
    CriticalSectionGuard guard(mLock);
    if (mpCurrentPage == nullptr || mpPendingPage != nullptr)
        return;
    const int32_t count = mPages.GetSize();
    // Each listed page carries the last ID given out when it was set aside. If the last page says
    // 40 and mLastEventID is still 40, there is nothing new to write; at 43 the current page
    // becomes pending under number 43.
    if (count > 0 && mPages[count - 1].mMaxEventID >= mLastEventID)
        return;  // no event since the last page
    mpPendingPage = std::move(mpCurrentPage);
    mPendingNumber = mLastEventID;
}

// Builds the page's file name from the storage's: "run.estore" and 40 give "run_Page40.epage".
// Just the last extension is cut, so "a.b.estore" gives "a.b_Page40.epage", and a name without a
// dot is used whole. An empty result means that the name was refused, which callers must treat as
// a failure.
String EventStorage::MakePageName(const String& storageName, uint32_t number) {
    const char* text = storageName.c_str();
    const char* dot = std::strrchr(text, '.');
    const String stem = dot != nullptr ? String(text, size_t(dot - text)) : storageName;
    // The longest suffix has 5 + 10 + 6 characters and a terminating zero, 22 bytes in all.
    char suffix[32];
    std::snprintf(suffix, sizeof(suffix), "_Page%u.epage", number);
    const String name = stem + suffix;
    if (!ResourceConcreteLocation::IsSafeResourceName(name))
        return String();
    return name;
}

// A null record detaches. Otherwise the record's location is adopted only if the storage has none,
// so a location set earlier stands.
void EventStorage::AttachRecord(HandleObjectInfo* record) {
    mpRecord = record;
    if (record == nullptr)
        return;
    record->SetEvictLast(true);
    if (mpLocation == nullptr)
        mpLocation = record->mpLocation;
}

bool EventStorage::ReserveRoom(const String& fileName, int32_t bytes) {
    // Without a budget there is always room.
    return mpBudget == nullptr || mpBudget->MakeRoom(fileName, bytes);
}

void EventStorage::WritePendingPage() {
    std::unique_ptr<EventStoragePage> page;
    uint32_t number = 0;
    {
        // The lock is held just long enough to take the page over. The page file is then written
        // without it, so that other threads can go on adding events meanwhile.
        CriticalSectionGuard guard(mLock);
        if (mpPendingPage == nullptr)
            return;
        page = std::move(mpPendingPage);
        number = mPendingNumber;
        mPendingNumber = 0;
    }
    if (mpLocation == nullptr) {
        ConsolePrintf("Event storage '%s' has no location: a page of events is dropped\n", mName.c_str());
        return;
    }
    PageEntry entry;
    entry.mMaxEventID = number;
    const String pageName = MakePageName(mName, number);
    // The page remembers its file name, which RemoveEvents uses later to write it back to the same
    // file.
    page->mFlushedNameOnDisk = pageName;
    page->SetBudget(mpBudget);
    if (!pageName.empty() && page->SaveWithinBudget(*mpLocation, pageName)) {
        entry.mhPage.SetObject(ResourceAddress(Symbol(pageName)), GetTypeDescription<EventStoragePage>());
        if (entry.mhPage.GetHandleObjectInfo() == nullptr)
            ConsolePrintf("Event storage '%s': page '%s' cannot be listed without a resource cache\n", mName.c_str(),
                          pageName.c_str());
    } else {
        ConsolePrintf("Event storage '%s': page %u could not be written, its events are dropped\n", mName.c_str(),
                      number);
    }
    // The storage file lists the new page and carries no current page. The lock is held
    // throughout, so that no event added meanwhile lands on a page set aside.
    CriticalSectionGuard guard(mLock);
    // The entry is listed even when the page could not be written. It then has no handle object,
    // and LoadPage, DeletePage and CopyContentsTo recognise it by that.
    mPages.AddElement(entry);
    // Serialize writes a current page whenever there is one, so it is moved out of the way for the
    // save and put back afterwards.
    std::unique_ptr<EventStoragePage> current = std::move(mpCurrentPage);
    SaveNow();
    mpCurrentPage = std::move(current);
}

void EventStorage::ForceFlushPage() {
    EventLog_Flush();  // a store taking batches holds every event that ended before
    // An older pending page has to be finished first, because StartFlush does nothing while the
    // pending slot is taken.
    FinishPendingPage();
    StartFlush();
    WritePendingPage();
}

// Drops the loaded copy and the file but leaves the entry in mPages; the caller shortens the list
// itself. An entry without a handle object has no file to delete.
void EventStorage::DeletePage(const PageEntry& entry) {
    mLoadedPages.erase(entry.mMaxEventID);
    if (mpLocation != nullptr && entry.mhPage.GetHandleObjectInfo() != nullptr)
        mpLocation->DeleteResource(entry.mhPage.GetObjectName());
}

// The page returned belongs to mLoadedPages and stays valid until its entry there is erased. Null
// means that the page was never written, cannot be read or has no location. A failed load leaves
// the slot null, so the next call tries again.
EventStoragePage* EventStorage::LoadPage(const PageEntry& entry) {
    if (entry.mhPage.GetHandleObjectInfo() == nullptr || mpLocation == nullptr)
        return nullptr;
    std::unique_ptr<EventStoragePage>& loaded = mLoadedPages[entry.mMaxEventID];
    if (loaded == nullptr)
        loaded = EventStoragePage::Load(*mpLocation, entry.mhPage.GetObjectName(), GetPageSize());
    return loaded.get();
}

void EventStorage::RemoveEvents(uint32_t first, int32_t limit) {
    EventLog_Flush();  // a store taking batches holds every event that ended before
    FinishPendingPage();
    CriticalSectionGuard guard(mLock);
    int32_t found = 0;
    // Skips the pages that end before `first`. With pages ending at 40, 80 and 120 and `first` 50,
    // the search stops at index 1, the page ending at 80.
    while (found < mPages.GetSize() && mPages[found].mMaxEventID < first)
        ++found;
    const uint32_t end = limit < 0 ? UINT32_MAX : uint32_t(limit);
    auto removeFrom = [&](EventStoragePage& page) {
        // The IDs are collected before anything is removed, since removing an event while walking
        // the list would invalidate the mpNext being followed.
        std::vector<uint32_t> ids;
        for (EventLoggerEvent* event = page.GetFirstEvent(); event != nullptr; event = event->mpNext)
            if (uint32_t(event->mEventID) >= first && uint32_t(event->mEventID) < end)
                ids.push_back(uint32_t(event->mEventID));
        for (uint32_t id : ids)
            page.RemoveEvent(id);
    };
    // `first` lies behind every listed page, so only the current page can hold such events. It
    // lives in memory, and no file is touched.
    if (found == mPages.GetSize()) {
        if (mpCurrentPage != nullptr && mLastEventID >= first)
            removeFrom(*mpCurrentPage);
        return;
    }
    if (mpCurrentPage != nullptr)
        mpCurrentPage->Trim(true);
    while (mPages.GetSize() > found + 1) {
        DeletePage(mPages[mPages.GetSize() - 1]);
        mPages.Truncate(mPages.GetSize() - 1);
    }
    const PageEntry entry = mPages[found];
    if (EventStoragePage* page = LoadPage(entry)) {
        removeFrom(*page);
        // A page left empty loses its file and its entry; otherwise it is written back under its
        // old name. The storage file is saved after that, so that its list matches the page files.
        if (page->GetEventCount() == 0) {
            DeletePage(entry);
            mPages.Truncate(found);
        } else if (mpLocation != nullptr) {
            page->Save(*mpLocation, page->mFlushedNameOnDisk);
        }
    }
    SaveNow();
}

// Visits the listed pages in order and then the current page. The visitor runs with mLock held and
// must not keep the reference, because a listed page is released as soon as it has been walked.
// Pages that cannot be loaded are passed over.
void EventStorage::VisitEvents(const std::function<void(const EventLoggerEvent&)>& visit) {
    EventLog_Flush();  // a store taking batches holds every event that ended before
    FinishPendingPage();
    CriticalSectionGuard guard(mLock);
    for (int32_t i = 0; i < mPages.GetSize(); ++i) {
        if (EventStoragePage* page = LoadPage(mPages[i]))
            for (EventLoggerEvent* event = page->GetFirstEvent(); event != nullptr; event = event->mpNext)
                visit(*event);
        // A walked page is read again when needed, so that long logs are not held in memory.
        mLoadedPages.erase(mPages[i].mMaxEventID);
    }
    if (mpCurrentPage != nullptr)
        for (EventLoggerEvent* event = mpCurrentPage->GetFirstEvent(); event != nullptr; event = event->mpNext)
            visit(*event);
}

// Measures by writing the whole storage into memory, with the same open parameters as
// WriteStorageFile. Costs a full serialization per call and gives 0 when the stream cannot be
// opened; sizes beyond INT32_MAX are cut to it.
int32_t EventStorage::GetApproxSizeOnDisk() {
    MetaStream stream;
    if (!stream.OpenInMemory(ResourceAddress(Symbol("EventStorage::GetApproxSizeOnDisk()")),
                             MetaStreamOpenParams{mpCurrentPage != nullptr}))
        return 0;
    Meta_SerializeFull(&stream, this, GetTypeDescription<EventStorage>());
    // Close answers 0 without a target: the size is that of the image the stream made.
    Ptr<MetaStreamStorage> image = stream.CloseAndDetachStorage();
    return image != nullptr ? static_cast<int32_t>(std::min<uint64_t>(image->GetSize(), INT32_MAX)) : 0;
}

bool EventStorage::Serialize(MetaStream& stream) {
    CriticalSectionGuard guard(mLock);
    // Moves the described members. The general operation is called directly because the storage's
    // own serialize operation leads back here and would recurse without end.
    if (MetaOperation_Serialize(this, GetTypeDescription<EventStorage>(), nullptr, &stream) != eMetaOp_Succeed)
        return false;
    // One flag tells whether a current page follows the members. When writing it reflects
    // mpCurrentPage; when reading it is replaced by the stored one, and a false flag ends the data
    // here.
    bool hasCurrent = mpCurrentPage != nullptr;
    if (!stream.SerializeBool(&hasCurrent))
        return false;
    if (!hasCurrent)
        return !stream.HasReadError();
    // Made after the members have been read, mEventStoragePageSize among them.
    if (stream.IsReading())
        mpCurrentPage = std::make_unique<EventStoragePage>(GetPageSize());
    return mpCurrentPage->Serialize(stream) && !stream.HasReadError();
}

bool EventStorage::Save() {
    // The log is flushed here and not in SaveNow, because WritePendingPage and RemoveEvents call
    // SaveNow with mLock held, and AddEvent needs that lock to deliver events.
    EventLog_Flush();  // a store taking batches holds every event that ended before
    return SaveNow();
}

bool EventStorage::SaveNow() {
    KV_FAIL_COND_V_MSG(mpLocation == nullptr, false, "Event storage '%s' has no location", mName.c_str());
    KV_FAIL_COND_V_MSG(!ResourceConcreteLocation::IsSafeResourceName(mName), false, "Event storage name refused");
    // The order matters: the size is measured, room is made for it, the file is written, and only
    // a successful write is recorded in the budget.
    const int32_t size = GetApproxSizeOnDisk();
    if (!ReserveRoom(mName, size))
        return false;
    if (!WriteStorageFile())
        return false;
    if (mpBudget != nullptr)
        mpBudget->RecordFile(mName, size);
    return true;
}

bool EventStorage::WriteStorageFile() {
    const Symbol name(mName);
    // An existing file may be write-protected, so it is made writable before it is replaced.
    if (mpLocation->HasResource(name))
        mpLocation->MakeWritable(name);
    Ptr<DataStream> file = mpLocation->Create(mName, ResourceConcreteLocation::eStreamMode_Write);
    KV_FAIL_COND_V_MSG(file == nullptr, false, "Event storage '%s' cannot be written", mName.c_str());
    MetaStream stream;
    if (!stream.OpenOnStream(file, eMetaStream_Write, MetaStreamOpenParams{mpCurrentPage != nullptr}))
        return false;
    Meta_SerializeFull(&stream, this, GetTypeDescription<EventStorage>());
    // Close returns the size written, so 0 counts as a failure.
    return stream.Close() != 0;
}

// On success the caller owns the returned storage; on failure the result is null. The copy gets a
// new session ID, which CopyContentsTo also puts on its pages.
EventStorage* EventStorage::CopyTo(const Ptr<ResourceConcreteLocation>& target, const String& name) {
    EventLog_Flush();  // a store taking batches holds every event that ended before
    FinishPendingPage();
    KV_FAIL_COND_V_MSG(target == nullptr || !ResourceConcreteLocation::IsSafeResourceName(name), nullptr,
                       "Event storage '%s' cannot be copied there", mName.c_str());
    // The target must be able to take the name before anything is copied.
    KV_FAIL_COND_V_MSG(target->Create(name, ResourceConcreteLocation::eStreamMode_Write) == nullptr, nullptr,
                       "Event storage '%s' cannot be created", name.c_str());
    auto copy = std::make_unique<EventStorage>();
    copy->mSessionID = static_cast<uint64_t>(std::time(nullptr));
    copy->mName = name;
    copy->mpLocation = target;
    // The pages are copied before the storage file is saved, so that the file never lists a page
    // that is not there yet.
    if (CopyContentsTo(*copy) && copy->SaveNow())
        return copy.release();
    // A copy that could not be completed leaves no files behind.
    copy->DeleteFiles(*target, Symbol(name));
    return nullptr;
}

bool EventStorage::CopyContentsTo(EventStorage& copy) {
    // Locks the source alone; the copy is still known only to CopyTo.
    CriticalSectionGuard guard(mLock);
    copy.mVersion = mVersion;
    copy.mLastEventID = mLastEventID;
    copy.mEventStoragePageSize = mEventStoragePageSize;
    if (mpCurrentPage != nullptr)
        copy.mpCurrentPage = std::make_unique<EventStoragePage>(*mpCurrentPage);
    for (int32_t i = 0; i < mPages.GetSize(); ++i) {
        const PageEntry& entry = mPages[i];
        PageEntry copied;
        copied.mMaxEventID = entry.mMaxEventID;
        // A page that was never written keeps its range recorded, with nothing to copy.
        if (entry.mhPage.GetHandleObjectInfo() != nullptr) {
            EventStoragePage* page = LoadPage(entry);
            // The page keeps its number and takes the copy's stem: page 40 of "run.estore", copied
            // to "new.estore", becomes "new_Page40.epage".
            const String pageName = MakePageName(copy.mName, entry.mMaxEventID);
            if (page == nullptr || pageName.empty()) {
                ConsolePrintf("Event storage '%s': page %u cannot be copied\n", mName.c_str(), entry.mMaxEventID);
                return false;
            }
            // The session ID is changed on a duplicate, because the loaded page still belongs to
            // the source storage.
            EventStoragePage pageCopy(*page);
            pageCopy.mSessionID = copy.mSessionID;
            if (!pageCopy.Save(*copy.mpLocation, pageName))
                return false;
            copied.mhPage.SetObject(ResourceAddress(Symbol(pageName)), GetTypeDescription<EventStoragePage>());
        }
        copy.mPages.AddElement(copied);
    }
    return true;
}

bool EventStorage::DeleteFiles(ResourceConcreteLocation& location, const Symbol& name) {
    CriticalSectionGuard guard(mLock);
    // A file already missing counts as gone.
    bool deleted = !location.HasResource(name) || location.DeleteResource(name);
    for (int32_t i = 0; i < mPages.GetSize(); ++i) {
        const PageEntry& entry = mPages[i];
        mLoadedPages.erase(entry.mMaxEventID);
        if (entry.mhPage.GetHandleObjectInfo() == nullptr)
            continue;
        const Symbol page = entry.mhPage.GetObjectName();
        // The deletion stands before `&& deleted`, so the remaining files are still tried after
        // one has failed. The result is true only if all of them are gone.
        deleted = (!location.HasResource(page) || location.DeleteResource(page)) && deleted;
    }
    return deleted;
}

std::unique_ptr<EventStorage> EventStorage::Load(const Ptr<ResourceConcreteLocation>& location, const String& name,
                                                 EventStorageBudget* budget) {
    KV_FAIL_COND_V_MSG(location == nullptr, nullptr, "Event storage '%s' has no location", name.c_str());
    Ptr<DataStream> file = location->OpenStream(Symbol(name), ResourceConcreteLocation::eStreamMode_Read, 0);
    KV_FAIL_COND_V_MSG(file == nullptr, nullptr, "Event storage '%s' is missing", name.c_str());
    auto storage = std::make_unique<EventStorage>(budget);
    MetaStream stream;
    KV_FAIL_COND_V_MSG(!stream.OpenOnStream(file, eMetaStream_Read, MetaStreamOpenParams{}), nullptr,
                       "Event storage '%s' is not a meta stream", name.c_str());
    // Reaches EventStorage::Serialize through the type's serialize operation, so a stored current
    // page is restored as well.
    const bool ok = Meta_SerializeFull(&stream, storage.get(), GetTypeDescription<EventStorage>()) == eMetaOp_Succeed;
    stream.Close();
    KV_FAIL_COND_V_MSG(!ok, nullptr, "Event storage '%s' is damaged", name.c_str());
    // The file does not hold the location. It has to be set here, since LoadPage and SaveNow need
    // it.
    storage->mpLocation = location;
    return storage;
}

// ---- Type descriptions ---------------------------------------------------------------------

namespace {

int EventStorageSerializeOp(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto& storage = *static_cast<EventStorage*>(pObj);
    return storage.Serialize(*static_cast<MetaStream*>(pUserData)) ? eMetaOp_Succeed : eMetaOp_Fail;
}

int EventStorageSetNameOp(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    if (pUserData == nullptr)
        return eMetaOp_Fail;
    static_cast<EventStorage*>(pObj)->SetName(*static_cast<const String*>(pUserData));
    return eMetaOp_Succeed;
}

int EventStorageRegisterEmbeddedOp(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                   void* pUserData) {
    // The general operation does its work first and its result is returned; attaching the record
    // does not change it.
    const int result = MetaOperation_AddEmbeddedResourceHandles(pObj, pClassDesc, pMember, pUserData);
    if (pObj != nullptr)
        static_cast<EventStorage*>(pObj)->AttachRecord(static_cast<HandleObjectInfo*>(pUserData));
    return result;
}

// 68: the storage's own save, so that a save through its record writes what Save writes.
int EventStorageSaveOp(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* request = static_cast<MetaSaveRequest*>(pUserData);
    if (pObj == nullptr || request == nullptr)
        return eMetaOp_Fail;
    auto& storage = *static_cast<EventStorage*>(pObj);
    // The request's location is used only when the storage has none. A storage with a location of
    // its own is saved there, and the request is then told where the file went.
    if (storage.GetLocation() == nullptr)
        storage.SetLocation(request->mpLocation);
    if (!storage.Save())
        return eMetaOp_Fail;
    request->mpLocation = storage.GetLocation();
    return eMetaOp_Succeed;
}

// 70: a copy under the destination name, with its own page files.
int EventStorageCopyOp(void*, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* request = static_cast<MetaCopyRequest*>(pUserData);
    if (request == nullptr || request->mpSourceInfo == nullptr || !request->mpDestinationLocation)
        return eMetaOp_Fail;
    // The source comes from the request, not from the object argument, which is ignored.
    auto* source = static_cast<EventStorage*>(request->mpSourceInfo->GetHandleObject());
    if (source == nullptr)
        return eMetaOp_Fail;
    // CopyTo gives up ownership of the new storage, and the request carries it on to whoever
    // asked.
    request->mpResultObject = source->CopyTo(request->mpDestinationLocation, request->mDestinationName);
    return request->mpResultObject != nullptr ? eMetaOp_Succeed : eMetaOp_Fail;
}

// 71: the storage's file and every page file it lists.
int EventStorageDeleteOp(void*, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* request = static_cast<MetaDeleteRequest*>(pUserData);
    if (request == nullptr || !request->mpLocation)
        return eMetaOp_Fail;
    ResourceConcreteLocation& location = *request->mpLocation;
    // A storage already in memory is preferred, as its page list may be newer than the file's.
    // Otherwise the file is read into `read`, which keeps the temporary storage alive until the
    // function ends.
    auto* storage = request->mpInfo != nullptr ? static_cast<EventStorage*>(request->mpInfo->mpObject) : nullptr;
    std::unique_ptr<EventStorage> read;
    if (storage == nullptr && location.HasResource(request->mName)) {
        read = EventStorage::Load(request->mpLocation, ResourceConcreteLocation::NameText(&location, request->mName));
        storage = read.get();
    }
    // A storage file that cannot be read lists no pages: only the file itself goes.
    if (storage == nullptr)
        return !location.HasResource(request->mName) || location.DeleteResource(request->mName) ? eMetaOp_Succeed
                                                                                               : eMetaOp_Fail;
    const bool deleted = storage->DeleteFiles(location, request->mName);
    if (read != nullptr)
        read->mPages.ClearElements();
    return deleted ? eMetaOp_Succeed : eMetaOp_Fail;
}

void DescribeEventStoragePageEntry(MetaClassDescription* desc) {
    using Entry = EventStorage::PageEntry;
    static MetaMemberRecord sMembers[2];
    desc->mpLifecycle = &MetaStandardLifecycle<Entry>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mhPage", KV_META_OFFSET_OF(Entry, mhPage), GetTypeDescription<Handle<EventStoragePage>>());
    members.Add(sMembers[1], "mMaxEventID", KV_META_OFFSET_OF(Entry, mMaxEventID), GetTypeDescription<uint32_t>());
}

void DescribeEventStorage(MetaClassDescription* desc) {
    // The array sizes match the Add calls below and must grow with them. These six members are
    // what the storage file keeps, next to the optional current page; reservations, the pending
    // page, loaded pages and the budget exist in memory only.
    static MetaMemberRecord sMembers[6];
    static MetaOperationEntry sOps[6];
    desc->mpLifecycle = &MetaStandardLifecycle<EventStorage>::kTable;
    desc->mpExt = "estore";
    // Replaces the general serialization, which would move the members but leave out the current
    // page.
    MetaAddOperation(desc, sOps[0], eMetaOperation_Serialize, &EventStorageSerializeOp);
    MetaAddOperation(desc, sOps[1], eMetaOperation_SetName, &EventStorageSetNameOp);
    MetaAddOperation(desc, sOps[2], eMetaOperation_RegisterEmbedded, &EventStorageRegisterEmbeddedOp);
    MetaAddOperation(desc, sOps[3], eMetaOperation_SaveResource, &EventStorageSaveOp);
    MetaAddOperation(desc, sOps[4], eMetaOperation_CopyToLocation, &EventStorageCopyOp);
    MetaAddOperation(desc, sOps[5], eMetaOperation_DeleteFromLocation, &EventStorageDeleteOp);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mVersion", KV_META_OFFSET_OF(EventStorage, mVersion), GetTypeDescription<int>());
    members.Add(sMembers[1], "mSessionID", KV_META_OFFSET_OF(EventStorage, mSessionID), GetTypeDescription<uint64_t>());
    members.Add(sMembers[2], "mPages", KV_META_OFFSET_OF(EventStorage, mPages),
                GetTypeDescription<DCArray<EventStorage::PageEntry>>());
    members.Add(sMembers[3], "mName", KV_META_OFFSET_OF(EventStorage, mName), GetTypeDescription<String>());
    members.Add(sMembers[4], "mLastEventID", KV_META_OFFSET_OF(EventStorage, mLastEventID),
                GetTypeDescription<uint32_t>());
    members.Add(sMembers[5], "mEventStoragePageSize", KV_META_OFFSET_OF(EventStorage, mEventStoragePageSize),
                GetTypeDescription<int>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<EventStorage::PageEntry>::Get() {
    return MetaBuildDescription<EventStorage::PageEntry>(&DescribeEventStoragePageEntry);
}

MetaClassDescription* MetaTypeDescriptor<EventStorage>::Get() {
    return MetaBuildDescription<EventStorage>(&DescribeEventStorage);
}

void EventStorage::SetLocation(const Ptr<ResourceConcreteLocation>& location) { mpLocation = location; }
