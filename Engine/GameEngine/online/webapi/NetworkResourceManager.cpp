#include "online/webapi/NetworkResourceManager.h"

#include <cstdlib>

#include "core/console/ConsoleBase.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/json/MetaStream_JSON.h"
#include "online/http/HttpRequestJob.h"
#include "online/http/NetworkDocumentSet.h"
#include "online/webapi/NetworkAPI.h"
#include "resource/handles/Handle.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/propertyset/PropertySet.h"

namespace {

NetworkResourceManager* gpNetResManager = nullptr;

constexpr int32_t kNetResTimeoutSeconds = 600;
constexpr const char kNetResIncludeOnly[] = "X-KVG-includeOnly";

void NetResReport(const char* what, const String& name) {
    ConsoleBase::Get().PrintfAt(0, nullptr, "Network resources: %s '%s'\n", what, name.c_str());
}

// "name:7" -> ("name", 7); a name without ':' has number 0.
void NetResSplitDocumentName(const String& documentName, String* pOutName, int32_t* pOutSequence) {
    const size_t colon = documentName.find(':');
    if (colon == String::npos) {
        *pOutName = documentName;
        *pOutSequence = 0;
        return;
    }
    *pOutName = documentName.substr(0, colon);
    *pOutSequence = static_cast<int32_t>(std::strtol(documentName.c_str() + colon + 1, nullptr, 10));
}

// Applies the reply of `response` to the batch's documents; the reply-level error text.
String NetResApplyReply(NetworkResourceBatch* batch, const HttpResponse& response) {
    String error;
    batch->mpDocuments->ParseReply(error, response.mBody, NetworkAPI::GetItemKey(response.mHeaders));
    return error;
}

void NetResRequestHeaders(Map<String, String>& headers, String& url) {
    NetworkAPI::BuildServiceUrl(eNetworkAPIService_BulkResource, url);
    NetworkAPI::AddRequestHeaders(headers, url);
}

}  // namespace

// ---- Lifetime --------------------------------------------------------------------------

void NetworkResourceManager::Initialize() {
    if (gpNetResManager == nullptr)
        gpNetResManager = new NetworkResourceManager();
}

void NetworkResourceManager::Shutdown() {
    delete gpNetResManager;
    gpNetResManager = nullptr;
}

NetworkResourceManager* NetworkResourceManager::Get() {
    return gpNetResManager;
}

bool NetworkResourceManager::IsInitialized() {
    return gpNetResManager != nullptr;
}

NetworkResourceManager::~NetworkResourceManager() {
    CriticalSectionGuard guard(mLock);
    while (!mIncoming.empty())
        RemoveInfo(mIncoming.begin()->Get(), true);
    while (!mOutgoing.empty())
        RemoveInfo(mOutgoing.begin()->Get(), true);
    mpTempLocation = nullptr;
}

// ---- Records ---------------------------------------------------------------------------

String NetworkResourceManager::StagingFileName(ResourceConcreteLocation* temp, const String& name) {
    // Two live records of one name must not share a file: the second gets "OUT_name.1" ...
    CriticalSectionGuard guard(mLock);
    const String base = String("OUT_") + name;
    String fileName = base;
    for (int suffix = 1; temp->HasResource(Symbol(fileName)) || IsStagingFileInUse(fileName); ++suffix)
        fileName = base + "." + String(suffix);
    return fileName;
}

bool NetworkResourceManager::IsStagingFileInUse(const String& fileName) {
    for (const Ptr<NetworkResourceInfo>& info : mOutgoing)
        if (info->mAddress.GetResource() == fileName)
            return true;
    return false;
}

Ptr<ResourceConcreteLocation> NetworkResourceManager::GetTempLocation() {
    CriticalSectionGuard guard(mLock);
    if (!mpTempLocation)
        mpTempLocation = NetworkDocumentSet::FindTempLocation();
    return mpTempLocation;
}

NetworkResourceInfo* NetworkResourceManager::CreateInfo(const String& name, bool outgoing,
                                                        NetworkResourceCallback callback, void* user) {
    Ptr<ResourceConcreteLocation> temp = GetTempLocation();
    if (!temp) {
        NetResReport("no temporary location for", name);
        return nullptr;
    }
    if (!NetworkDocumentSet::IsSafeReplyName(name)) {
        NetResReport("refused the document name", name);
        return nullptr;
    }
    auto* info = new NetworkResourceInfo();
    info->mName = name;
    info->mCallback = callback;
    info->mpUserData = user;
    if (outgoing) {
        info->mFlags = NetworkResourceInfo::eOutgoing;
        info->mAddress = temp->GetAddress().GetChildAddressString(StagingFileName(temp.Get(), name));
    }
    return info;
}

void NetworkResourceManager::AddInfo(NetworkResourceInfo* info) {
    if (info == nullptr)
        return;
    CriticalSectionGuard guard(mLock);
    const bool outgoing = info->IsOutgoing();
    Map<String, int>& counts = Counts(outgoing);
    auto found = counts.find(info->mName);
    if (found == counts.end())
        counts[info->mName] = 0;
    else
        ++found->second;
    // The smallest number no live record of the name carries, so that name and number
    // always identify one record.
    Set<Ptr<NetworkResourceInfo>> same;
    FindInfosByName(info->mName, outgoing, same);
    int32_t sequence = 0;
    for (bool taken = true; taken; ++sequence) {
        taken = false;
        for (const Ptr<NetworkResourceInfo>& other : same)
            taken = taken || other->mSequence == sequence;
        if (!taken)
            break;
    }
    info->mSequence = sequence;
    Records(outgoing).insert(Ptr<NetworkResourceInfo>(info));
}

void NetworkResourceManager::FindInfosByName(const String& name, bool outgoing, Set<Ptr<NetworkResourceInfo>>& out) {
    CriticalSectionGuard guard(mLock);
    for (const Ptr<NetworkResourceInfo>& info : Records(outgoing))
        if (info->mName == name)
            out.insert(info);
}

NetworkResourceInfo* NetworkResourceManager::FindInfo(const String& name, int32_t sequence, bool outgoing) {
    Set<Ptr<NetworkResourceInfo>> same;
    FindInfosByName(name, outgoing, same);
    for (const Ptr<NetworkResourceInfo>& info : same)
        if (info->mSequence == sequence)
            return info.Get();
    NetResReport("no record of", name);
    return nullptr;
}

bool NetworkResourceManager::HasDocument(const String& name, bool outgoing) {
    Set<Ptr<NetworkResourceInfo>> same;
    FindInfosByName(name, outgoing, same);
    return !same.empty();
}

int32_t NetworkResourceManager::GetRecordCount(bool outgoing) {
    CriticalSectionGuard guard(mLock);
    return static_cast<int32_t>(Records(outgoing).size());
}

void NetworkResourceManager::RemoveInfo(NetworkResourceInfo* info, bool deleteFile) {
    if (info == nullptr)
        return;
    {
        CriticalSectionGuard guard(mLock);
        const bool outgoing = info->IsOutgoing();
        Map<String, int>& counts = Counts(outgoing);
        auto found = counts.find(info->mName);
        if (found != counts.end()) {
            if (found->second > 0)
                --found->second;
            else
                counts.erase(found);
        }
        Records(outgoing).erase(Ptr<NetworkResourceInfo>(info));
    }
    if (deleteFile)
        NetworkDocumentSet::DeleteFile(info->mAddress);
    delete info;
}

String NetworkResourceManager::GetDocumentName(const NetworkResourceInfo* info) {
    CriticalSectionGuard guard(mLock);
    const int* count = Counts(info->IsOutgoing()).FindValue(info->mName);
    if ((count == nullptr || *count == 0) && info->mSequence == 0)
        return info->mName;
    return info->mName + ":" + String(static_cast<int>(info->mSequence));
}

bool NetworkResourceManager::RegisterInfo(NetworkResourceInfo* info, bool deferred) {
    AddInfo(info);
    if (deferred)
        return true;
    auto* documents = new NetworkDocumentSet();
    {
        CriticalSectionGuard guard(mLock);
        if (!documents->AddDocumentFromResource(GetDocumentName(info), info->mAddress)) {
            NetResReport("could not read the staged document", info->mName);
            delete documents;
            return true;  // stays pending for the next batch
        }
        info->mFlags |= NetworkResourceInfo::eInFlight;
    }
    SendUpload(new NetworkResourceBatch(nullptr, nullptr, documents));
    return true;
}

void NetworkResourceManager::SendUpload(NetworkResourceBatch* batch) {
    Map<String, String> headers;
    String url;
    NetResRequestHeaders(headers, url);
    const String body = batch->mpDocuments->FinishBody();
    HttpRequestJob::Queue(new HttpRequestJob(url, String(), &NetworkResourceManager::OnUploadComplete, batch,
                                             eHttpMethod_POST, body, kNetResTimeoutSeconds, &headers));
}

// ---- Uploads ---------------------------------------------------------------------------

Ptr<DataStream> NetworkResourceManager::CreateStagingFile(NetworkResourceInfo* info) {
    Ptr<ResourceConcreteLocation> temp = GetTempLocation();
    Ptr<DataStream> stream =
        temp ? temp->Create(String(info->mAddress.GetResource()), ResourceConcreteLocation::eStreamMode_Write) : nullptr;
    if (!stream)
        NetResReport("could not stage", info->mName);
    return stream;
}

bool NetworkResourceManager::UploadCachedObjectToServer(const HandleBase& handle, const String& name, bool deferred,
                                                        NetworkResourceCallback callback, void* user) {
    void* object = handle.GetHandleObjectPointer();
    if (object == nullptr) {
        NetResReport("no object to upload for", handle.GetHandleObjectInfo() != nullptr
                                                     ? handle.GetHandleObjectInfo()->GetObjectNameText()
                                                     : name);
        return false;
    }
    NetworkResourceInfo* info = CreateInfo(name, true, callback, user);
    if (info == nullptr)
        return false;
    bool written = false;
    if (Ptr<DataStream> file = CreateStagingFile(info)) {
        MetaStream_JSON json(1);
        if (json.OpenOnStream(file, eMetaStream_Write, MetaStreamOpenParams())) {
            written = Meta_SerializeFull(&json, object, handle.GetHandleMetaClassDescription()) == 1;
            json.Close();
        }
    }
    if (!written) {
        NetResReport("could not write the object of", name);
        NetworkDocumentSet::DeleteFile(info->mAddress);
        delete info;
        return false;
    }
    return RegisterInfo(info, deferred);
}

bool NetworkResourceManager::UploadJSON(Ptr<DataStream> source, const String& name, bool deferred,
                                        NetworkResourceCallback callback, void* user) {
    const uint64_t size = source ? source->GetSize() : 0;
    if (size == 0) {
        NetResReport("nothing to upload for", name);
        return false;
    }
    NetworkResourceInfo* info = CreateInfo(name, true, callback, user);
    if (info == nullptr)
        return false;
    Ptr<DataStream> file = CreateStagingFile(info);
    if (!file || source->CopyTo(file, 0, 0, size) != size) {
        file = nullptr;
        NetResReport("could not stage", name);
        NetworkDocumentSet::DeleteFile(info->mAddress);
        delete info;
        return false;
    }
    return RegisterInfo(info, deferred);
}

bool NetworkResourceManager::UploadResource(const ResourceAddressString& address, const String& name, bool deferred,
                                            NetworkResourceCallback callback, void* user) {
    NetworkResourceInfo* info = CreateInfo(name, true, callback, user);
    if (info == nullptr)
        return false;
    info->mAddress = address;
    return RegisterInfo(info, deferred);
}

bool NetworkResourceManager::UploadPendingObjectsToServer(NetworkResourceBatchCallback callback, void* user) {
    CriticalSectionGuard guard(mLock);
    auto* documents = new NetworkDocumentSet();
    int32_t added = 0;
    for (const Ptr<NetworkResourceInfo>& info : mOutgoing) {
        if ((info->mFlags & NetworkResourceInfo::eInFlight) != 0)
            continue;
        if (!documents->AddDocumentFromResource(GetDocumentName(info.Get()), info->mAddress)) {
            NetResReport("could not read the staged document", info->mName);
            continue;
        }
        info->mFlags |= NetworkResourceInfo::eInFlight;
        ++added;
    }
    if (added == 0) {
        delete documents;
        return false;
    }
    SendUpload(new NetworkResourceBatch(callback, user, documents));
    return true;
}

NetworkResourceBatch::~NetworkResourceBatch() {
    delete mpDocuments;
}

void NetworkResourceManager::CompleteBatch(HttpRequestJob* job, void* batch,
                                           void (NetworkResourceManager::*handle)(HttpRequestJob*,
                                                                                  NetworkResourceBatch*)) {
    auto* context = static_cast<NetworkResourceBatch*>(batch);
    if (NetworkResourceManager* manager = Get())
        (manager->*handle)(job, context);
    delete context;
}

void NetworkResourceManager::OnUploadComplete(HttpRequestJob* job, void* batch) {
    CompleteBatch(job, batch, &NetworkResourceManager::HandleUploadReply);
}

void NetworkResourceManager::HandleUploadReply(HttpRequestJob* job, NetworkResourceBatch* batch) {
    const HttpResponse& response = job->mRequest.mResponse;
    // Each document hears the reply's own error ("Missing Body" after a failed transfer); the
    // transfer's error text goes to the batch callback.
    const String error = NetResApplyReply(batch, response);
    Set<Ptr<NetworkResourceInfo>> answered;
    for (const auto& entry : batch->mpDocuments->GetDocuments()) {
        String name;
        int32_t sequence = 0;
        NetResSplitDocumentName(entry.first, &name, &sequence);
        NetworkResourceInfo* info = FindInfo(name, sequence, true);
        if (info == nullptr)
            continue;
        {
            CriticalSectionGuard guard(mLock);
            info->mFlags &= ~NetworkResourceInfo::eInFlight;
        }
        answered.insert(Ptr<NetworkResourceInfo>(info));
        const NetworkDocument& document = *entry.second;
        const String status = !error.empty()                                           ? error
                              : (document.mFlags & NetworkDocument::eDocumentFailed) != 0 ? document.mStatus
                                                                                         : String();
        if (info->mCallback != nullptr)
            info->mCallback(info, status, info->mpUserData);
    }
    if (batch->mCallback != nullptr)
        batch->mCallback(answered, response.mError, batch->mpUserData);
    // The service answered each document: its record ends. A request that failed as a whole
    // leaves them pending for the next batch (a failed request must not lose the document);
    // their callbacks have had their one call, and a later batch calls them no more.
    if (!error.empty()) {
        CriticalSectionGuard guard(mLock);
        for (const Ptr<NetworkResourceInfo>& info : answered)
            info->mCallback = nullptr;
        return;
    }
    for (const Ptr<NetworkResourceInfo>& info : answered)
        RemoveInfo(info.Get(), true);
}

// ---- Downloads -------------------------------------------------------------------------

bool NetworkResourceManager::DownloadDocumentsFromServer(const Set<String>& names, NetworkResourceBatchCallback callback,
                                                         void* user) {
    String joined;
    for (const String& name : names) {
        if (!joined.empty())
            joined.append(",");
        joined.append(name);
    }
    Map<String, String> headers;
    if (!joined.empty())
        headers[String(kNetResIncludeOnly)] = joined;
    String url;
    NetResRequestHeaders(headers, url);
    auto* batch = new NetworkResourceBatch(callback, user, new NetworkDocumentSet());
    HttpRequestJob::Queue(new HttpRequestJob(url, String(), &NetworkResourceManager::OnDownloadComplete, batch,
                                             eHttpMethod_GET, String(), kNetResTimeoutSeconds, &headers));
    return true;
}

void NetworkResourceManager::OnDownloadComplete(HttpRequestJob* job, void* batch) {
    CompleteBatch(job, batch, &NetworkResourceManager::HandleDownloadReply);
}

void NetworkResourceManager::HandleDownloadReply(HttpRequestJob* job, NetworkResourceBatch* batch) {
    const HttpResponse& response = job->mRequest.mResponse;
    // Every document that arrived becomes a record, whatever the reply's error or the
    // manifest's status of it.
    NetResApplyReply(batch, response);
    NetworkDocumentSet& documents = *batch->mpDocuments;
    Set<Ptr<NetworkResourceInfo>> received;
    for (const auto& entry : documents.GetDocuments()) {
        const NetworkDocument& document = *entry.second;
        if ((document.mFlags & NetworkDocument::eDocumentReceived) == 0)
            continue;
        Set<Ptr<NetworkResourceInfo>> existing;
        FindInfosByName(entry.first, false, existing);
        // The replaced record's file goes with it: the new one came under a name of its own.
        for (const Ptr<NetworkResourceInfo>& old : existing)
            if (old->mSequence == 0)
                RemoveInfo(old.Get(), old->mAddress.GetResource() != document.mAddress.GetResource());
        NetworkResourceInfo* info = CreateInfo(entry.first, false, nullptr, nullptr);
        if (info == nullptr)
            continue;
        info->mAddress = document.mAddress;
        documents.DetachFile(entry.first);  // the record owns the file from here on
        AddInfo(info);
        received.insert(Ptr<NetworkResourceInfo>(info));
    }
    if (batch->mCallback != nullptr)
        batch->mCallback(received, response.mError, batch->mpUserData);
}

bool NetworkResourceManager::OpenDownloaded(const String& name, NetworkResourceInfo** pOutInfo,
                                            Ptr<DataStream>* pOutStream) {
    NetworkResourceInfo* info = FindInfo(name, 0, false);
    if (info == nullptr)
        return false;
    const ResourceAddress* location = info->mAddress.GetLocationAddress();
    Ptr<ResourceConcreteLocation> concrete =
        location != nullptr ? ResourceConcreteLocation::FindByAddress(*location) : nullptr;
    Ptr<DataStream> stream = concrete ? concrete->OpenStream(Symbol(info->mAddress.GetResource()),
                                                             ResourceConcreteLocation::eStreamMode_Read, 0)
                                      : nullptr;
    if (!stream) {
        NetResReport("could not open the downloaded document", name);
        return false;
    }
    *pOutInfo = info;
    *pOutStream = stream;
    return true;
}

bool NetworkResourceManager::RetrieveDocument(String& text, const String& name, bool removeAfter) {
    NetworkResourceInfo* info = nullptr;
    Ptr<DataStream> stream;
    if (!OpenDownloaded(name, &info, &stream))
        return false;
    String content;
    if (!NetworkDocumentSet::ReadStreamText(stream, content)) {
        NetResReport("could not read the downloaded document", name);
        return false;
    }
    stream = nullptr;
    size_t end = content.size();
    while (end > 0 && (content[end - 1] == '\n' || content[end - 1] == '\r'))
        --end;
    text = content.substr(0, end);
    if (removeAfter)
        RemoveInfo(info, true);
    return true;
}

bool NetworkResourceManager::SerializeDownloadedObject(const HandleBase& handle, const String& name, bool removeAfter) {
    void* object = handle.GetHandleObjectPointer();
    if (object == nullptr) {
        NetResReport("no object to read into for", name);
        return false;
    }
    NetworkResourceInfo* info = nullptr;
    Ptr<DataStream> stream;
    if (!OpenDownloaded(name, &info, &stream))
        return false;
    MetaStream_JSON json(1);
    bool read = false;
    if (json.OpenOnStream(stream, eMetaStream_Read, MetaStreamOpenParams())) {
        read = Meta_SerializeFull(&json, object, handle.GetHandleMetaClassDescription()) == 1;
        if (json.PrintMessages())
            read = false;
        json.Close();
    }
    stream = nullptr;
    if (!read) {
        NetResReport("could not read the downloaded object", name);
        // The object may be half overwritten: it reloads from its own resource on next use.
        if (HandleObjectInfo* record = handle.GetHandleObjectInfo())
            record->Unload();
        return false;
    }
    if (removeAfter)
        RemoveInfo(info, true);
    return true;
}

bool NetworkResourceManager::LoadDocumentIntoPropertySet(PropertySet* set, const String& name, bool removeAfter) {
    if (set == nullptr)
        return false;
    NetworkResourceInfo* info = nullptr;
    Ptr<DataStream> stream;
    if (!OpenDownloaded(name, &info, &stream))
        return false;
    const bool imported = set->ImportJSON(stream);
    stream = nullptr;
    if (!imported) {
        NetResReport("could not read the downloaded property set", name);
        return false;
    }
    if (removeAfter)
        RemoveInfo(info, true);
    return true;
}
