#include "online/eventlog/SessionEventLog.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "engine/GameEngine.h"
#include "app/events/EventStorage.h"
#include "app/events/EventStoragePage.h"
#include "app/services/KVPlatform.h"
#include "core/eventlog/EventLog.h"
#include "online/eventlog/EventLogFileManager.h"
#include "online/eventlog/EventLogStores.h"
#include "online/webapi/NetworkResourceManager.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/locations/ResourceConcreteLocation.h"

namespace {

constexpr const char* kSessionLogUser = "<User>/";
constexpr const char* kSessionLogTemp = "<Temp>/";
constexpr const char* kSessionLogTimeOnBoot = "Time On Boot";

bool sSessionLogBootTaken = false;
uint64_t sSessionLogBootTime = 0;
EventLogUploader* sEventLogUploader = nullptr;

// Keeps the loads and writes of an upload pass out of the logs being uploaded.
struct SessionLogSuppression {
    SessionLogSuppression() { EventLog_PushThreadSuppression(); }
    ~SessionLogSuppression() { EventLog_PopThreadSuppression(); }
    SessionLogSuppression(const SessionLogSuppression&) = delete;
    SessionLogSuppression& operator=(const SessionLogSuppression&) = delete;
};

Handle<EventStorage> SessionLogStorageHandle(ResourceConcreteLocation& location, const String& fileName) {
    Handle<EventStorage> handle;
    handle.SetObject(location.GetAddress().GetChildAddress(Symbol(fileName)), GetTypeDescription<EventStorage>());
    return handle;
}

String SessionLogStem(const String& fileName) {
    const char* text = fileName.c_str();
    const char* dot = std::strrchr(text, '.');
    return dot != nullptr ? String(text, size_t(dot - text)) : fileName;
}

void SessionLogAddToDeleteList(const String& fileName) {
    if (EventLogFileManager* manager = EventLogFileManager::Get())
        manager->AddToDeleteList(fileName);
}

}  // namespace

// ---- SessionEventLog ---------------------------------------------------------------------------

uint64_t SessionEventLog::GetBootTime() {
    if (!sSessionLogBootTaken) {
        sSessionLogBootTime = uint64_t(std::time(nullptr));
        sSessionLogBootTaken = true;
    }
    return sSessionLogBootTime;
}

void SessionEventLog::SetBootTime(uint64_t seconds) {
    sSessionLogBootTime = seconds;
    sSessionLogBootTaken = true;
}

String SessionEventLog::GetLogName(const String& base) {
    char digits[32];
    std::snprintf(digits, sizeof(digits), "_%" PRIu64, GetBootTime());
    return base + digits;
}

const Set<Symbol>& SessionEventLog::GetTelemetryNames() {
    static const Set<Symbol> sNames = [] {
        static const char* const kNames[] = {
            "event category", "ms total elapsed", "cloud location", "cloud sync status", "cloud failure detail",
            "Http URL", "Http File Push", "Http File Request", "Http Method", "Http Elapsed Time", "Http Curl Error",
            "Http Response Code", "proxy connect code", "ms redirect", "ms name lookup", "ms connect",
            "ms start transfer", "payload bytes", "payload bytes/second", "authentication failure", "New Game",
            "Loading", "Saving", "Scene Open", "Executing Dialog Node", "Time", "Engine Shutdown", "Achievement",
        };
        Set<Symbol> names;
        for (const char* name : kNames)
            names.insert(Symbol(name));
        return names;
    }();
    return sNames;
}

bool SessionEventLog::Create(const String& base, const Set<Symbol>& storeTags, const Set<Symbol>& keepTags) {
    Ptr<ResourceConcreteLocation> user = ResourceConcreteLocation::Find(Symbol(kSessionLogUser));
    EventLogStores* stores = EventLogStores::Get();
    if (!user || stores == nullptr || HandleObjectCache::Get() == nullptr)
        return false;
    const String name = GetLogName(base);
    const String fileName = name + ".estore";
    EventLogFileManager* manager = EventLogFileManager::Get();
    if (!user->HasResource(Symbol(fileName))) {
        if (!user->Create(fileName, ResourceConcreteLocation::eStreamMode_Write))
            return false;
        auto* storage = new EventStorage(manager);
        storage->SetPageSize(kPageSize);
        storage->SetName(fileName);
        storage->SetLocation(user);
        HandleBase created = HandleObjectCache::Get()->SetCachedObject(
            user->GetAddress().GetChildAddress(Symbol(fileName)), storage, GetTypeDescription<EventStorage>());
        storage->Save();
    }
    Handle<EventStorage> handle = SessionLogStorageHandle(*user, fileName);
    EventStorage* storage = handle.GetObject();
    if (storage == nullptr)
        return false;
    if (storage->GetLocation() == nullptr)
        storage->SetLocation(user);
    storage->SetBudget(manager);
    if (stores->FindStore(name))
        return true;
    Set<Symbol> store = storeTags;
    Set<Symbol> keep = keepTags;
    store.insert(Symbol(kSessionLogTimeOnBoot));
    keep.insert(Symbol(kSessionLogTimeOnBoot));
    stores->CreateStore(name, handle, store, keep);
    EventLog_BeginEvent(__FILE__, __LINE__);
    EventLog_AddIntData(Symbol(kSessionLogTimeOnBoot), int64_t(GetBootTime()), 10, eDataAdd);
    EventLog_EndEvent();
    return true;
}

bool SessionEventLog::Create(const String& base, const Set<Symbol>& tags) {
    return Create(base, tags, tags);
}

void SessionEventLog::Start() {
    EventLogFileManager* manager = EventLogFileManager::Get();
    if (manager == nullptr || manager->IsActive() || !ResourceConcreteLocation::Find(Symbol(kSessionLogUser)))
        return;
    // A run with a command line is a tool or a test run: it keeps no telemetry.
    const char* commandLine = GameEngine::GetCommandLine();
    if (commandLine != nullptr && commandLine[0] != '\0')
        return;
    manager->Start(kFileBudget, {String("session")}, GetLogName(String("session")));
    manager->DeleteListed();
    Create(String("session"), GetTelemetryNames(), GetTelemetryNames());
    if (EventLogUploader* uploader = EventLogUploader::Get()) {
        uploader->Register(String("session"));
        uploader->SetEnabled(true);
    }
}

// ---- EventLogUploader --------------------------------------------------------------------------

EventLogUploader* EventLogUploader::Get() {
    return sEventLogUploader;
}

void EventLogUploader::Create() {
    if (sEventLogUploader == nullptr)
        sEventLogUploader = new EventLogUploader();
}

void EventLogUploader::Destroy() {
    delete sEventLogUploader;
    sEventLogUploader = nullptr;
}

bool EventLogUploader::Register(const String& base) {
    mRegistered.insert(base);
    return true;
}

int32_t EventLogUploader::GetFileState(const String& fileName) {
    CriticalSectionGuard guard(mLock);
    auto found = mFileStates.find(fileName);
    return found != mFileStates.end() ? found->second : 0;
}

void EventLogUploader::SetFileState(const String& fileName, int32_t state) {
    CriticalSectionGuard guard(mLock);
    mFileStates[fileName] = state;
}

void EventLogUploader::FinishFile(const String& fileName) {
    SetFileState(fileName, 2);
    SessionLogAddToDeleteList(fileName);
}

bool EventLogUploader::ProcessLogs(bool deferred) {
    mPassBytes = 0;
    bool result = false;
    KVPlatform* platform = KVPlatform::Get();
    if (mbEnabled && platform != nullptr && platform->IsConnectedToInternet() && !mRegistered.empty()) {
        for (const String& base : mRegistered)
            result = UploadLogFiles(base, true) || result;
        // Set before the uploads start: their completion handlers, on an HTTP worker, read it
        // to decide whether a failed page is deleted. Only this pass's pages add bytes.
        if (mPassBytes > mPassBudget)
            mbOverBudget = true;
        if (result && !deferred) {
            if (NetworkResourceManager* manager = NetworkResourceManager::Get())
                manager->UploadPendingObjectsToServer(nullptr, nullptr);
            result = false;
        }
    }
    return result;
}

bool EventLogUploader::UploadLogFiles(const String& base, bool deferred) {
    SessionLogSuppression suppression;
    Ptr<ResourceConcreteLocation> user = ResourceConcreteLocation::Find(Symbol(kSessionLogUser));
    if (!user)
        return false;
    Set<String> names;
    const String mask = base + "*.estore";
    user->GetResourceNameStrings(&names, &mask);
    EventLogStores* stores = EventLogStores::Get();
    bool registered = false;
    for (const String& fileName : names) {
        const bool live = stores != nullptr && stores->FindStore(SessionLogStem(fileName));
        Handle<EventStorage> handle = SessionLogStorageHandle(*user, fileName);
        if (handle.GetObject() == nullptr) {
            FinishFile(fileName);
            continue;
        }
        registered = UploadStorage(base, handle, live, true) || registered;
    }
    if (registered && !deferred) {
        if (NetworkResourceManager* manager = NetworkResourceManager::Get())
            manager->UploadPendingObjectsToServer(nullptr, nullptr);
    }
    return registered;
}

bool EventLogUploader::UploadPage(const String& uploadName, const String& tempName, const String& fileName,
                                  EventStoragePage& page) {
    Ptr<ResourceConcreteLocation> temp = ResourceConcreteLocation::Find(Symbol(kSessionLogTemp));
    NetworkResourceManager* manager = NetworkResourceManager::Get();
    if (!temp || manager == nullptr)
        return false;
    const int64_t bytes = EventLogStores::WritePageFile(*temp, tempName, page);
    if (bytes < 0)
        return false;  // left at state 0: the next pass tries again
    mPassBytes += bytes;
    String* data = nullptr;
    {
        CriticalSectionGuard guard(mLock);
        mPendingNames.push_back(fileName);
        data = &mPendingNames.back();
    }
    SetFileState(fileName, 1);
    if (!manager->UploadResource(temp->GetAddress().GetChildAddressString(tempName), uploadName, true, &OnUploadDone,
                                 data)) {
        SetFileState(fileName, 0);
        String unused;
        TakePendingName(data, &unused);
        return false;
    }
    return true;
}

bool EventLogUploader::UploadStorage(const String& base, const Handle<EventStorage>& storage, bool live,
                                     bool deferred) {
    EventLog_Flush();  // the pages hold every event that ended before
    Ptr<ResourceConcreteLocation> temp = ResourceConcreteLocation::Find(Symbol(kSessionLogTemp));
    EventStorage* object = storage.GetObject();
    if (!temp || object == nullptr)
        return false;
    const String uploadName = EventLogStores::MakeUploadName(base);
    const String key = EventLogStores::MakeStorageKey(storage);
    object->FinishPendingPage();
    bool registered = false;
    for (int32_t i = 0; i < object->mPages.GetSize(); ++i) {
        String pageName;
        std::unique_ptr<EventStoragePage> page = EventLogStores::LoadWrittenPage(*object, object->mPages[i], &pageName);
        if (page == nullptr || GetFileState(pageName) != 0)
            continue;
        char suffix[32];
        std::snprintf(suffix, sizeof(suffix), "_%d", int(i));
        registered = UploadPage(uploadName, EventLogStores::MakeFreeTempName(*temp, key + suffix), pageName, *page) ||
                     registered;
    }
    if (!live) {
        // An earlier run's store: its file stands for the page it was still collecting.
        // Its state and the delete list use the store's file name, so that the file manager,
        // which deletes only its own event-log files, removes it at the next start.
        const String storeName =
            !object->mName.empty() ? object->mName : storage.GetHandleObjectInfo()->GetObjectNameText();
        if (GetFileState(storeName) == 0) {
            EventStoragePage* current = object->GetCurrentPage();
            if (current != nullptr)
                registered =
                    UploadPage(uploadName, EventLogStores::MakeFreeTempName(*temp, key), storeName, *current) ||
                    registered;
            else
                FinishFile(storeName);
        }
    }
    if (registered && !deferred) {
        NetworkResourceManager* manager = NetworkResourceManager::Get();
        return manager != nullptr && manager->UploadPendingObjectsToServer(nullptr, nullptr);
    }
    return registered;
}

bool EventLogUploader::TakePendingName(const void* data, String* pOutName) {
    CriticalSectionGuard guard(mLock);
    for (auto it = mPendingNames.begin(); it != mPendingNames.end(); ++it) {
        if (&*it == data) {
            *pOutName = *it;
            mPendingNames.erase(it);
            return true;
        }
    }
    return false;
}

void EventLogUploader::OnUploadDone(NetworkResourceInfo*, const String& status, void* user) {
    EventLogUploader* uploader = Get();
    String fileName;
    if (uploader == nullptr || !uploader->TakePendingName(user, &fileName))
        return;
    if (status.empty())
        uploader->FinishFile(fileName);
    else if (uploader->IsOverBudget())
        SessionLogAddToDeleteList(fileName);
}
