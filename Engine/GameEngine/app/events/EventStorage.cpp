#include "app/events/EventStorage.h"

#include <cstdio>
#include <cstring>

#include "app/cycle/GameEngine.h"
#include "core/console/ConsoleBase.h"
#include "core/console/ErrorMacros.h"
#include "core/threads/Thread.h"
#include "meta/MetaStream.h"
#include "resource/streams/DataStream.h"
#include "resource/locations/ResourceConcreteLocation.h"

namespace {

constexpr uint64_t kMinPageEntryBytes = 4 + 4;  // empty name, last identifier

}  // namespace

EventStorage::EventStorage() : mSessionID(static_cast<uint64_t>(GameEngine::GetEngineStartTime())) {}

EventStorage::~EventStorage() {
    WritePendingPage();
}

void EventStorage::SetLocation(const Ptr<ResourceConcreteLocation>& location) {
    mpLocation = location;
}

uint32_t EventStorage::TakeEventID(uint32_t sourceNumber) {
    CriticalSectionGuard guard(mLock);
    auto found = mReservations.find(sourceNumber);
    if (found != mReservations.end())
        return found->second;
    return ++mLastEventID;
}

uint32_t EventStorage::TakeParentID(uint32_t parentNumber) {
    CriticalSectionGuard guard(mLock);
    auto found = mReservations.find(parentNumber);
    if (found != mReservations.end())
        return found->second;
    return mReservations[parentNumber] = ++mLastEventID;
}

bool EventStorage::ForgetSourceId(const EventLoggerEvent& source) {
    CriticalSectionGuard guard(mLock);
    return mReservations.erase(source.mEventID) != 0;
}

void EventStorage::AddEvent(const EventLogFilter& filter, const EventLoggerEvent& source) {
    CriticalSectionGuard guard(mLock);
    if (mpCurrentPage == nullptr)
        mpCurrentPage = std::make_unique<EventStoragePage>(GetPageSize());
    mpCurrentPage->AddEvent(*this, filter, source);
    if (mpPendingPage == nullptr && mpCurrentPage->IsFull() && Thread::IsMainThread())
        StartFlush();
}

void EventStorage::StartFlush() {
    CriticalSectionGuard guard(mLock);
    if (mpCurrentPage == nullptr || mpPendingPage != nullptr)
        return;
    if (!mPages.empty() && mPages.back().mMaxEventID >= mLastEventID)
        return;  // no event since the last page
    mpPendingPage = std::move(mpCurrentPage);
    mPendingNumber = mLastEventID;
}

String EventStorage::MakePageName(const String& storageName, uint32_t number) {
    const char* text = storageName.c_str();
    const char* dot = std::strrchr(text, '.');
    const String stem = dot != nullptr ? String(text, size_t(dot - text)) : storageName;
    char suffix[32];
    std::snprintf(suffix, sizeof(suffix), "_Page%u.epage", number);
    const String name = stem + suffix;
    if (!ResourceConcreteLocation::IsSafeResourceName(name))
        return String();
    return name;
}

void EventStorage::WritePendingPage() {
    std::unique_ptr<EventStoragePage> page;
    uint32_t number = 0;
    {
        CriticalSectionGuard guard(mLock);
        if (mpPendingPage == nullptr)
            return;
        page = std::move(mpPendingPage);
        number = mPendingNumber;
        mPendingNumber = 0;
    }
    PageEntry entry;
    entry.mMaxEventID = number;
    if (mpLocation == nullptr) {
        ConsolePrintf("Event storage '%s' has no location: a page of events is dropped\n", mName.c_str());
        return;
    }
    const String pageName = MakePageName(mName, number);
    if (!pageName.empty() && page->Save(*mpLocation, pageName))
        entry.mPageName = pageName;
    else
        ConsolePrintf("Event storage '%s': page %u could not be written, its events are dropped\n", mName.c_str(),
                      number);
    {
        CriticalSectionGuard guard(mLock);
        mPages.push_back(std::move(entry));
    }
    Save();
}

void EventStorage::ForceFlushPage() {
    FinishPendingPage();
    StartFlush();
    WritePendingPage();
}

void EventStorage::DeletePageFile(const PageEntry& entry) {
    if (mpLocation != nullptr && !entry.mPageName.empty())
        mpLocation->DeleteResource(Symbol(entry.mPageName));
}

EventStoragePage* EventStorage::LoadPage(PageEntry& entry) {
    if (entry.mpLoaded == nullptr && !entry.mPageName.empty() && mpLocation != nullptr)
        entry.mpLoaded = EventStoragePage::Load(*mpLocation, entry.mPageName, GetPageSize());
    return entry.mpLoaded.get();
}

void EventStorage::RemoveEvents(uint32_t first, int32_t limit) {
    FinishPendingPage();
    CriticalSectionGuard guard(mLock);
    size_t found = 0;
    while (found < mPages.size() && mPages[found].mMaxEventID < first)
        ++found;
    const uint32_t end = limit < 0 ? UINT32_MAX : uint32_t(limit);
    auto removeFrom = [&](EventStoragePage& page) {
        std::vector<uint32_t> ids;
        for (EventLoggerEvent* event = page.GetFirstEvent(); event != nullptr; event = event->mpNext)
            if (event->mEventID >= first && event->mEventID < end)
                ids.push_back(event->mEventID);
        for (uint32_t id : ids)
            page.RemoveEvent(id);
    };
    if (found == mPages.size()) {
        if (mpCurrentPage != nullptr && mLastEventID >= first)
            removeFrom(*mpCurrentPage);
        return;
    }
    if (mpCurrentPage != nullptr)
        mpCurrentPage->Trim(true);
    while (mPages.size() > found + 1) {
        DeletePageFile(mPages.back());
        mPages.pop_back();
    }
    PageEntry& entry = mPages[found];
    if (EventStoragePage* page = LoadPage(entry)) {
        removeFrom(*page);
        if (page->GetEventCount() == 0) {
            DeletePageFile(entry);
            mPages.pop_back();
        } else if (mpLocation != nullptr) {
            page->Save(*mpLocation, entry.mPageName);
        }
    }
    Save();
}

void EventStorage::VisitEvents(const std::function<void(const EventLoggerEvent&)>& visit) {
    FinishPendingPage();
    CriticalSectionGuard guard(mLock);
    for (PageEntry& entry : mPages)
        if (EventStoragePage* page = LoadPage(entry))
            for (EventLoggerEvent* event = page->GetFirstEvent(); event != nullptr; event = event->mpNext)
                visit(*event);
    if (mpCurrentPage != nullptr)
        for (EventLoggerEvent* event = mpCurrentPage->GetFirstEvent(); event != nullptr; event = event->mpNext)
            visit(*event);
}

int32_t EventStorage::GetApproxSizeOnDisk() {
    MetaStream stream;
    if (!stream.OpenInMemory(ResourceAddress(Symbol("EventStorage::GetApproxSizeOnDisk()")),
                             MetaStreamOpenParams{mpCurrentPage != nullptr}))
        return 0;
    Serialize(stream);
    return static_cast<int32_t>(stream.Close());
}

bool EventStorage::Serialize(MetaStream& stream) {
    CriticalSectionGuard guard(mLock);
    int32_t count = static_cast<int32_t>(mPages.size());
    if (!stream.SerializeInt32(&mVersion) || !stream.SerializeUInt64(&mSessionID) || !stream.SerializeInt32(&count))
        return false;
    if (stream.IsReading()) {
        KV_FAIL_COND_V_MSG(count < 0 || uint64_t(count) > EventStoragePage::BytesLeft(stream) / kMinPageEntryBytes, false,
                           "Event storage: page count %d runs past the data", count);
        mPages.resize(size_t(count));
    }
    for (PageEntry& entry : mPages) {
        if (!stream.SerializeString(&entry.mPageName) || !stream.SerializeUInt32(&entry.mMaxEventID))
            return false;
        // A stored page name must stay a plain file name inside the storage's location.
        KV_FAIL_COND_V_MSG(stream.IsReading() && !entry.mPageName.empty() &&
                               !ResourceConcreteLocation::IsSafeResourceName(entry.mPageName),
                           false, "Event storage: page name '%s' is not a plain file name", entry.mPageName.c_str());
    }
    if (!stream.SerializeString(&mName) || !stream.SerializeUInt32(&mLastEventID) ||
        !stream.SerializeInt32(&mEventStoragePageSize))
        return false;
    bool hasCurrent = mpCurrentPage != nullptr;
    if (!stream.SerializeBool(&hasCurrent))
        return false;
    if (!hasCurrent)
        return !stream.HasReadError();
    if (stream.IsReading())
        mpCurrentPage = std::make_unique<EventStoragePage>(GetPageSize());
    return mpCurrentPage->Serialize(stream) && !stream.HasReadError();
}

bool EventStorage::Save() {
    KV_FAIL_COND_V_MSG(mpLocation == nullptr, false, "Event storage '%s' has no location", mName.c_str());
    KV_FAIL_COND_V_MSG(!ResourceConcreteLocation::IsSafeResourceName(mName), false, "Event storage name refused");
    const Symbol name(mName);
    if (mpLocation->HasResource(name))
        mpLocation->MakeWritable(name);
    Ptr<DataStream> file = mpLocation->Create(mName, ResourceConcreteLocation::eStreamMode_Write);
    KV_FAIL_COND_V_MSG(file == nullptr, false, "Event storage '%s' cannot be written", mName.c_str());
    MetaStream stream;
    if (!stream.OpenOnStream(file, eMetaStream_Write, MetaStreamOpenParams{mpCurrentPage != nullptr}))
        return false;
    Serialize(stream);
    return stream.Close() != 0;
}

std::unique_ptr<EventStorage> EventStorage::Load(const Ptr<ResourceConcreteLocation>& location,
                                                 const String& name) {
    KV_FAIL_COND_V_MSG(location == nullptr, nullptr, "Event storage '%s' has no location", name.c_str());
    Ptr<DataStream> file = location->OpenStream(Symbol(name), ResourceConcreteLocation::eStreamMode_Read, 0);
    KV_FAIL_COND_V_MSG(file == nullptr, nullptr, "Event storage '%s' is missing", name.c_str());
    auto storage = std::make_unique<EventStorage>();
    MetaStream stream;
    KV_FAIL_COND_V_MSG(!stream.OpenOnStream(file, eMetaStream_Read, MetaStreamOpenParams{}), nullptr,
                       "Event storage '%s' is not a meta stream", name.c_str());
    const bool ok = storage->Serialize(stream);
    stream.Close();
    KV_FAIL_COND_V_MSG(!ok, nullptr, "Event storage '%s' is damaged", name.c_str());
    storage->mpLocation = location;
    return storage;
}
