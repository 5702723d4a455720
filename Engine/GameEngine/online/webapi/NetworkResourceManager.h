#pragma once
// Named JSON documents moved between the engine and the "bulkresource" web service.
// Outgoing documents (objects serialised to JSON, JSON text, existing resources such as
// event-log files) are staged as "OUT_" files in "<Temp>/" and sent at once or later, many in
// one POST; incoming documents arrive with one GET as "IN_" files and stay registered until a
// caller reads them as text, into a handle's object or into a property set.
//
//     NetworkResourceManager::Initialize();
//     NetworkResourceManager::Get()->UploadJSON(stream, "scores", true, nullptr, nullptr);
//     NetworkResourceManager::Get()->UploadPendingObjectsToServer(nullptr, nullptr);
//
// Each document is one NetworkResourceInfo, numbered among the live records of its name and
// direction (numbers never collide: a new record takes the smallest free one). Two live
// records of one name are sent as "name:0" and "name:1"; a record alone with number 0 under
// its bare name. A request that fails as a whole (no reply, a reply that does not parse)
// leaves its records pending for the next batch; a reply that answers a document (success or
// a refusal in the manifest) ends its record and deletes its file.
//
// Operations run on the main thread; replies are handled on a worker of the "HTTP" pool, and
// callbacks run there without the manager's lock.
#include <cstdint>

#include "containers/Map.h"
#include "containers/Set.h"
#include "core/base/Ptr.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "os/sync/CriticalSection.h"
#include "resource/locations/ResourceAddress.h"

class DataStream;
class HandleBase;
class HttpRequestJob;
class NetworkDocumentSet;
class NetworkResourceInfo;
class PropertySet;
class ResourceConcreteLocation;

// Per document: (record, status: empty when the service accepted it, user data).
using NetworkResourceCallback = void (*)(NetworkResourceInfo* info, const String& status, void* user);
// Per request: (the records the reply concerned, the request's error text, user data).
using NetworkResourceBatchCallback = void (*)(const Set<Ptr<NetworkResourceInfo>>& infos, const String& error,
                                              void* user);

class NetworkResourceInfo {
public:
    enum Flags : int32_t {
        eOutgoing = 1,
        eInFlight = 4,
    };

    String mName;
    ResourceAddressString mAddress;
    NetworkResourceCallback mCallback = nullptr;
    void* mpUserData = nullptr;
    int32_t mFlags = 0;
    int32_t mSequence = 0;

    bool IsOutgoing() const { return (mFlags & eOutgoing) != 0; }
};

KV_META_CLASS_NAME(NetworkResourceInfo)

// The completion context of one request, owning its document set; the completion function
// deletes it.
struct NetworkResourceBatch {
    NetworkResourceBatch(NetworkResourceBatchCallback callback, void* user, NetworkDocumentSet* documents)
        : mCallback(callback), mpUserData(user), mpDocuments(documents) {}
    ~NetworkResourceBatch();
    NetworkResourceBatch(const NetworkResourceBatch&) = delete;
    NetworkResourceBatch& operator=(const NetworkResourceBatch&) = delete;

    NetworkResourceBatchCallback mCallback;
    void* mpUserData;
    NetworkDocumentSet* mpDocuments;
};

class NetworkResourceManager {
public:
    // Creates the manager unless it exists.
    static void Initialize();
    // Destroys it: every record left is removed and its file deleted.
    static void Shutdown();
    // The manager, or null outside its lifetime; no lock.
    static NetworkResourceManager* Get();
    static bool IsInitialized();

    // Records.
    NetworkResourceInfo* CreateInfo(const String& name, bool outgoing, NetworkResourceCallback callback, void* user);
    void AddInfo(NetworkResourceInfo* info);
    bool RegisterInfo(NetworkResourceInfo* info, bool deferred);
    void FindInfosByName(const String& name, bool outgoing, Set<Ptr<NetworkResourceInfo>>& out);
    NetworkResourceInfo* FindInfo(const String& name, int32_t sequence, bool outgoing);
    bool HasDocument(const String& name, bool outgoing);
    void RemoveInfo(NetworkResourceInfo* info, bool deleteFile);
    Ptr<ResourceConcreteLocation> GetTempLocation();
    // The name a record's document is sent under.
    String GetDocumentName(const NetworkResourceInfo* info);
    int32_t GetRecordCount(bool outgoing);

    // Uploads.
    bool UploadCachedObjectToServer(const HandleBase& handle, const String& name, bool deferred,
                                    NetworkResourceCallback callback, void* user);
    bool UploadJSON(Ptr<DataStream> source, const String& name, bool deferred, NetworkResourceCallback callback,
                    void* user);
    bool UploadResource(const ResourceAddressString& address, const String& name, bool deferred,
                        NetworkResourceCallback callback, void* user);
    bool UploadPendingObjectsToServer(NetworkResourceBatchCallback callback, void* user);

    // Downloads.
    bool DownloadDocumentsFromServer(const Set<String>& names, NetworkResourceBatchCallback callback, void* user);
    bool RetrieveDocument(String& text, const String& name, bool removeAfter);
    bool SerializeDownloadedObject(const HandleBase& handle, const String& name, bool removeAfter);
    bool LoadDocumentIntoPropertySet(PropertySet* set, const String& name, bool removeAfter);

    // Completion functions of the request jobs (on an "HTTP" worker).
    static void OnUploadComplete(HttpRequestJob* job, void* batch);
    static void OnDownloadComplete(HttpRequestJob* job, void* batch);

private:
    NetworkResourceManager() = default;
    ~NetworkResourceManager();

    Set<Ptr<NetworkResourceInfo>>& Records(bool outgoing) { return outgoing ? mOutgoing : mIncoming; }
    Map<String, int>& Counts(bool outgoing) { return outgoing ? mOutgoingNameCounts : mIncomingNameCounts; }
    // Queues the request of `batch` (its set filled) as a POST of the set's body.
    void SendUpload(NetworkResourceBatch* batch);
    // The incoming record `name` number 0 and a reading stream on its file; false (reported)
    // when either is missing.
    bool OpenDownloaded(const String& name, NetworkResourceInfo** pOutInfo, Ptr<DataStream>* pOutStream);
    // "OUT_" + name, or with a number appended while that file is taken.
    String StagingFileName(ResourceConcreteLocation* temp, const String& name);
    bool IsStagingFileInUse(const String& fileName);
    // Stages `name`'s "OUT_" file; null (reported) when it cannot be created.
    Ptr<DataStream> CreateStagingFile(NetworkResourceInfo* info);
    // Hands the reply to `handle` when the manager still exists, then deletes the batch.
    static void CompleteBatch(HttpRequestJob* job, void* batch,
                              void (NetworkResourceManager::*handle)(HttpRequestJob*, NetworkResourceBatch*));
    void HandleUploadReply(HttpRequestJob* job, NetworkResourceBatch* batch);
    void HandleDownloadReply(HttpRequestJob* job, NetworkResourceBatch* batch);

    CriticalSection mLock{4000};
    Set<Ptr<NetworkResourceInfo>> mIncoming;
    Set<Ptr<NetworkResourceInfo>> mOutgoing;
    Map<String, int> mIncomingNameCounts;
    Map<String, int> mOutgoingNameCounts;
    Ptr<ResourceConcreteLocation> mpTempLocation;
};
