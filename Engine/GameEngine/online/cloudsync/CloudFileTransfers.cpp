// The cloud sync's per-file worker: uploads and downloads of single files, one at a time, as
// jobs on the "HTTP" pool, each finished one checked and reported on the main thread.
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "core/console/ErrorMacros.h"
#include "os/sync/CriticalSection.h"
#include "core/threads/ThreadPool.h"
#include "online/cloudsync/CloudFileRecords.h"
#include "online/http/Http_Curl.h"
#include "online/webapi/NetworkAPI.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/streams/base/DataStream.h"

// One queued transfer, held by value. The pointers are borrowed, and QueueTransfer fills the
// fields by position, so their order must match its initializer.
struct CloudTransferRequest {
    NetworkCloudSyncFileManager::CloudFileInfo* mpFile = nullptr;
    CloudLocation* mpLocation = nullptr;
    Symbol mLocationName;
    NetworkCloudSyncFileManager::CloudTransferDoneFn mpDone = nullptr;
    NetworkCloudSyncFileManager::CloudTransferProgressFn mpProgress = nullptr;
    void* mpUser = nullptr;
};

// The single record shared by the main thread and the pool job. While a job runs, the record
// belongs to the job; the main thread looks only at mbDone until that turns true, then reads the
// result and resets the record.
struct CloudTransfer {
    HttpResponse mResponse;
    CloudTransferRequest mRequest;
    Ptr<ResourceConcreteLocation> mpConcrete;
    Ptr<ResourceConcreteLocation> mpSpace;  // the worker's, copied for the job
    std::atomic<bool> mbDone{false};
    bool mbSuccess = false;

    // Must not run while a job is active. Relaxed order is enough for mbDone here, because no
    // other thread is using the record at that point.
    void Reset() {
        mResponse.mBody.clear();
        mResponse.mError.clear();
        mResponse.mHeaders.clear();
        mResponse.mStatusCode = 0;
        mRequest = CloudTransferRequest();
        mpConcrete = nullptr;
        mpSpace = nullptr;
        mbDone.store(false, std::memory_order_relaxed);
        mbSuccess = false;
    }
};

namespace {

// mbBusy means a job was handed to the pool and its result has not been collected yet, so it stays
// true after mbDone until Update completes the transfer.
struct CloudWorker {
    CriticalSection mLock{4000};
    bool mbBusy = false;
    std::vector<CloudTransferRequest> mQueue;
    CloudTransfer mTransfer;
    Ptr<ResourceConcreteLocation> mpSpace;
};

CloudWorker* gpCloudWorker = nullptr;

bool IsHttpUrl(const String& url) {
    return std::strncmp(url.c_str(), "http://", 7) == 0 || std::strncmp(url.c_str(), "https://", 8) == 0;
}

// Runs on the transfer's worker thread. Shutdown is tested first so that a transfer stops even
// when the request has no progress function.
bool CloudTransferProgress(void* user, uint64_t done, uint64_t total) {
    auto* transfer = static_cast<CloudTransfer*>(user);
    if (HttpClient::IsShuttingDown())
        return true;
    // With an unknown total there is no progress to express, so the caller's function is not asked
    // and the transfer goes on.
    if (total == 0 || transfer->mRequest.mpProgress == nullptr)
        return false;
    return transfer->mRequest.mpProgress(transfer->mRequest.mpFile, done, total, transfer->mRequest.mpUser);
}

// The file's download as staged: in the cloud space, except content that is staged in place.
Ptr<ResourceConcreteLocation> StagedLocation(const CloudTransfer& transfer) {
    return transfer.mRequest.mpLocation->mType == eCloudLocationType_ContentDlc ? transfer.mpConcrete : transfer.mpSpace;
}

bool RunCloudUpload(CloudTransfer& transfer) {
    NetworkCloudSyncFileManager::CloudFileInfo& file = *transfer.mRequest.mpFile;
    KV_FAIL_COND_V_MSG(!IsHttpUrl(file.mUploadURL), false, "Cloud sync: refused the upload address of '%s'",
                       file.mFileName.c_str());
    Map<String, String> headers;
    NetworkAPI::AddRequestHeaders(headers, file.mUploadURL);
    return HttpPushFile(file.mUploadURL, transfer.mpConcrete, file.mFileName, static_cast<int32_t>(file.mSize), headers,
                        transfer.mResponse, CloudTransferProgress, &transfer);
}

bool RunCloudDownload(CloudTransfer& transfer) {
    NetworkCloudSyncFileManager::CloudFileInfo& file = *transfer.mRequest.mpFile;
    const String staged = transfer.mRequest.mpLocation->StagingName(file);
    Ptr<ResourceConcreteLocation> space = transfer.mpSpace;
    if (staged.empty() || space == nullptr)
        return false;
    KV_FAIL_COND_V_MSG(!IsHttpUrl(file.mDownloadURL), false, "Cloud sync: refused the download address of '%s'",
                       file.mFileName.c_str());
    Map<String, String> headers;
    NetworkAPI::AddRequestHeaders(headers, file.mDownloadURL);
    const int32_t expected = static_cast<int32_t>(file.mServerSize);
    bool ok = HttpRequestFile(file.mDownloadURL, space, staged, expected, headers, transfer.mResponse,
                              CloudTransferProgress, &transfer);
    // After a successful download the response body holds the digest of the received file rather
    // than server text, hence the comparison with the server hash.
    if (ok && transfer.mResponse.mBody != file.mServerHash) {
        // Once more from the start: a copy damaged on the way is not resumed from.
        space->DeleteResource(Symbol(staged));
        // A second mismatch still leaves `ok` true; the wrong digest is stored in mHash and
        // CheckCloudDownload later turns it into "DownloadError".
        ok = HttpRequestFile(file.mDownloadURL, space, staged, expected, headers, transfer.mResponse,
                             CloudTransferProgress, &transfer);
    }
    if (ok)
        file.mHash = transfer.mResponse.mBody;
    return ok;
}

void RunCloudTransferJob(void* user) {
    auto* transfer = static_cast<CloudTransfer*>(user);
    // The file's status, not the request, selects the direction, and it is read when the job
    // starts. A status other than upload or download ends as a failure.
    const int32_t status = transfer->mRequest.mpFile->mStatus;
    bool ok = false;
    if (status == eCloudFileAction_Upload)
        ok = RunCloudUpload(*transfer);
    else if (status == eCloudFileAction_Download)
        ok = RunCloudDownload(*transfer);
    transfer->mbSuccess = ok;
    // The release store must be the last access to the record. It publishes mbSuccess, the
    // response and the file's hash to the acquire load in Update, after which the main thread may
    // reset the record.
    transfer->mbDone.store(true, std::memory_order_release);
}

// The staged download checked against what the server promised; the error text, or empty.
const char* CheckCloudDownload(CloudTransfer& transfer) {
    NetworkCloudSyncFileManager::CloudFileInfo& file = *transfer.mRequest.mpFile;
    const CloudLocation& location = *transfer.mRequest.mpLocation;
    const bool inPlace = location.mType == eCloudLocationType_ContentDlc;
    Ptr<ResourceConcreteLocation> where = StagedLocation(transfer);
    const String name = inPlace ? file.mFileName : location.StagingName(file);
    Ptr<DataStream> stream = where != nullptr ? where->OpenStream(Symbol(name), ResourceConcreteLocation::eStreamMode_Read, 0)
                                              : Ptr<DataStream>();
    if (stream == nullptr)
        return "ParseError";
    const uint64_t size = stream->GetSize();
    // Tested before the size comparison, so a file of zero bytes is reported as missing.
    if (size == 0)
        return "FileMissing";
    if (static_cast<int64_t>(size) != file.mServerSize || file.mHash != file.mServerHash)
        return "DownloadError";
    // Reached only when size and digest both match, so a failed check leaves the last agreed hash
    // untouched.
    file.mPrevHash = file.mHash;
    file.mSize = static_cast<int64_t>(size);
    return "";
}

// Runs on the main thread, for finished jobs and for requests that could not be started. The
// hashes are touched only on success.
void CompleteCloudTransfer(CloudTransfer& transfer) {
    NetworkCloudSyncFileManager::CloudFileInfo* file = transfer.mRequest.mpFile;
    if (transfer.mbSuccess && file != nullptr) {
        if (file->mStatus == eCloudFileAction_Download) {
            const char* error = CheckCloudDownload(transfer);
            if (error[0] != '\0') {
                transfer.mbSuccess = false;
                transfer.mResponse.mError = String(error);
            }
        } else {
            // The job succeeds only for uploads and downloads, so this is the upload: the server
            // now holds the local content and all three hashes agree.
            file->mServerHash = file->mHash;
            file->mPrevHash = file->mHash;
        }
    }
    // The callback has to take what it needs from the transfer during this call, because Update
    // resets the record right afterwards.
    if (transfer.mRequest.mpDone != nullptr)
        transfer.mRequest.mpDone(file, transfer.mbSuccess ? String() : transfer.mResponse.mError, transfer,
                                 transfer.mRequest.mpUser);
}

bool StartCloudTransfer(CloudWorker& worker, const CloudTransferRequest& request) {
    CloudTransfer& transfer = worker.mTransfer;
    transfer.mbDone.store(false, std::memory_order_relaxed);
    transfer.mbSuccess = false;
    // Stored before the checks below, so that a refused request can still be reported through its
    // own callback.
    transfer.mRequest = request;
    // The job works on its own reference, so a later Create can replace the worker's location
    // without affecting a running transfer.
    transfer.mpSpace = worker.mpSpace;
    transfer.mpConcrete = ResourceConcreteLocation::Find(request.mLocationName);
    // A location marked as failed gets no further transfers until BeginSession clears the bit; its
    // remaining requests are completed without reaching the network.
    if (transfer.mpConcrete == nullptr || request.mpFile == nullptr || request.mpLocation == nullptr ||
        (request.mpLocation->mFlags & eCloudLocation_TransferFailed) != 0)
        return false;
    ThreadPool* pool = ThreadPool::GetPool(0);
    return pool != nullptr && pool->QueueWorkItem(RunCloudTransferJob, &transfer);
}

}  // namespace

NetworkCloudSyncFileManager* NetworkCloudSyncFileManager::Get() {
    // The worker's state is file-local; the object stands for it.
    static NetworkCloudSyncFileManager sObject;
    return gpCloudWorker != nullptr ? &sObject : nullptr;
}

Ptr<ResourceConcreteLocation> NetworkCloudSyncFileManager::GetCloudSpaceLocation() {
    if (gpCloudWorker == nullptr)
        return FindCloudSpaceLocation();
    // The worker's own: downloads are staged where they are later looked for.
    CriticalSectionGuard guard(gpCloudWorker->mLock);
    return gpCloudWorker->mpSpace;
}

void NetworkCloudSyncFileManager::Create() {
    if (gpCloudWorker == nullptr)
        gpCloudWorker = new CloudWorker();
    CriticalSectionGuard guard(gpCloudWorker->mLock);
    // Refreshed even while a job runs, since only transfers started later use it.
    gpCloudWorker->mpSpace = FindCloudSpaceLocation();
    if (gpCloudWorker->mbBusy && !gpCloudWorker->mTransfer.mbDone.load(std::memory_order_acquire))
        return;  // a running job keeps its record
    gpCloudWorker->mTransfer.Reset();
    gpCloudWorker->mbBusy = false;
}

// Finished but uncollected transfers and queued requests are dropped without calling their
// callbacks.
bool NetworkCloudSyncFileManager::Destroy() {
    CloudWorker* worker = gpCloudWorker;
    if (worker == nullptr)
        return true;
    // The job writes into the transfer record: never free it under a running one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDestroyWaitMs);
    while (worker->mbBusy && !worker->mTransfer.mbDone.load(std::memory_order_acquire)) {
        if (std::chrono::steady_clock::now() > deadline) {
            KV_ERROR_MSG("Cloud sync: a file transfer did not end within %d ms; its worker is left behind",
                         kDestroyWaitMs);
            // Clearing the pointer makes Get answer null while the abandoned job can still write
            // into its record, which stays allocated.
            gpCloudWorker = nullptr;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    gpCloudWorker = nullptr;
    worker->mTransfer.Reset();
    delete worker;
    return true;
}

void NetworkCloudSyncFileManager::QueueTransfer(CloudFileInfo* file, CloudLocation* location, const Symbol& locationName,
                                                CloudTransferDoneFn done, CloudTransferProgressFn progress, void* user) {
    CloudWorker* worker = gpCloudWorker;
    KV_FAIL_COND_MSG(worker == nullptr, "Cloud sync: a transfer was queued before the file worker exists");
    CriticalSectionGuard guard(worker->mLock);
    worker->mQueue.push_back(CloudTransferRequest{file, location, locationName, done, progress, user});
}

// The reference points into the transfer record, so it is valid only until that record is reset.
const String& NetworkCloudSyncFileManager::GetResponseText(const CloudTransfer& transfer) {
    return transfer.mResponse.mBody;
}

int32_t NetworkCloudSyncFileManager::GetQueuedCount() {
    CloudWorker* worker = gpCloudWorker;
    if (worker == nullptr)
        return 0;
    // The running transfer is not counted, because its request left the queue when it started.
    CriticalSectionGuard guard(worker->mLock);
    return static_cast<int32_t>(worker->mQueue.size());
}

void NetworkCloudSyncFileManager::Update() {
    CloudWorker* worker = gpCloudWorker;
    if (worker == nullptr)
        return;
    // Held through completion and start, so another thread that queues a request waits until this
    // call ends.
    CriticalSectionGuard guard(worker->mLock);
    if (worker->mbBusy) {
        if (!worker->mTransfer.mbDone.load(std::memory_order_acquire))
            return;
        // Completion comes before Reset, which would clear the request and its callback, and
        // before the loop below reuses the record.
        CompleteCloudTransfer(worker->mTransfer);
        worker->mTransfer.Reset();
        worker->mbBusy = false;
    }
    // Runs until one transfer starts or the queue is empty, so refused requests do not cost a
    // frame each. With A, B and C queued and C refused, C is completed and B starts in the same
    // call, while A waits.
    while (!worker->mbBusy && !worker->mQueue.empty()) {
        // Copied, because pop_back destroys the element that back refers to.
        const CloudTransferRequest request = worker->mQueue.back();  // the newest first
        worker->mQueue.pop_back();
        if (StartCloudTransfer(*worker, request)) {
            worker->mbBusy = true;
        } else {
            // A false result keeps CompleteCloudTransfer from checking a file or changing hashes
            // for a transfer that never ran.
            worker->mTransfer.mbSuccess = false;
            CompleteCloudTransfer(worker->mTransfer);
            worker->mTransfer.Reset();
        }
    }
}
