// Cloud sync sessions: Sync, the transfers a reply asks for, Commit, the manifest and the local
// files, and the caller's progress and completion functions at the end.
//
// Request jobs run on the "HTTP" pool; their completion only queues the reply for Update, and
// every step that reads or changes a CloudLocation runs on the main thread (the file worker's
// completions already do). A location has at most one request or one batch of transfers in
// flight.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>


#include "containers/Set.h"
#include "core/console/ErrorMacros.h"
#include "core/eventlog/EventLog.h"
#include "core/time/Timer.h"
#include "online/cloudsync/CloudReplyDocument.h"
#include "online/cloudsync/NetworkCloudSync.h"
#include "online/cloudsync/ResourceDirectory_CloudSync.h"
#include "online/http/HttpRequestJob.h"
#include "online/http/NetworkDocumentSet.h"
#include "online/webapi/NetworkAPI.h"
#include "online/webapi/NetworkCredentials.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/streams/base/DataStream.h"

// One session request in flight, and its reply once the job has it.
struct CloudSyncRequestContext {
    bool mStartTransfers = false;
    NetworkDocumentSet mDocuments;
    Set<String> mLocations;
    // Filled on the worker from the finished job.
    String mError;
    int32_t mStatus = 0;
    String mBody;
    String mItemKey;
};

namespace {

std::mutex& CloudReplyLock() {
    static std::mutex sLock;
    return sLock;
}
std::vector<std::unique_ptr<CloudSyncRequestContext>>& CloudReplies() {
    static std::vector<std::unique_ptr<CloudSyncRequestContext>> sReplies;
    return sReplies;
}
// Locations whose session already asked for a sign-in: a second request without a token fails
// instead of signing in again (a reply without a usable token would otherwise loop).
Set<String>& CloudSignInsTried() {
    static Set<String> sTried;
    return sTried;
}

// A Commit to send again once its time has come; run by Update, never by a sleeping worker.
struct CloudRetry {
    String mName;
    bool mStartTransfers = false;
    uint64_t mDueCycles = 0;
};
std::vector<CloudRetry>& CloudRetries() {
    static std::vector<CloudRetry> sRetries;
    return sRetries;
}
// The caller's callbacks of a location while its conflict resolution runs through a Resync.
CloudCallbacksMap& CloudParkedCallbacks() {
    static CloudCallbacksMap sParked;
    return sParked;
}

// A completion the session owes a caller that is told in the next Update, not inside the call
// that settled it.
struct CloudDeferredReport {
    String mName;
    CloudSyncCallbacks mCallbacks;
    bool mSyncSession = false;
};
std::vector<CloudDeferredReport>& CloudDeferredReports() {
    static std::vector<CloudDeferredReport> sReports;
    return sReports;
}

uint32_t& CloudRetryDelayMs() {
    static uint32_t sDelay = NetworkCloudSync::kCommitRetryDelayMs;
    return sDelay;
}
uint64_t CloudRetryDelayCycles() {
    return static_cast<uint64_t>(CloudRetryDelayMs() / 1000.0 / Timer::GetSecondsPerCycle());
}

void OnCloudSyncReply(HttpRequestJob* job, void* user) {
    std::unique_ptr<CloudSyncRequestContext> context(static_cast<CloudSyncRequestContext*>(user));
    const HttpResponse& response = job->mRequest.mResponse;
    context->mError = response.mError;
    context->mStatus = response.mStatusCode;
    context->mBody = response.mBody;
    context->mItemKey = NetworkAPI::GetItemKey(response.mHeaders);
    std::lock_guard<std::mutex> guard(CloudReplyLock());
    CloudReplies().push_back(std::move(context));
}

bool HasFileWithStatus(const CloudLocation& location, int32_t status) {
    for (const auto& [name, file] : location.mFiles)
        if (file.mStatus == status)
            return true;
    return false;
}

// What the finished progress report carries: the batch's figures at the end of a transfer
// batch, none at the end of a request.
enum class CloudReportAfter { eRequest, eTransfers };

// The end of a session for the caller: progress (finished), then completion.
void ReportCloudSession(CloudLocation& location, CloudReportAfter after, bool localFilesChanged, bool conflict,
                        bool error, const String& message) {
    const CloudSyncCallbacks callbacks = location.mCallbacks;
    const bool transfers = after == CloudReportAfter::eTransfers;
    callbacks.CallProgress(location.mName, true, transfers ? location.mTransferBytesDone : 0,
                           transfers ? location.mTransferBytesTotal : 0);
    callbacks.CallCompletion(location.mName, location.mSyncSessionRequested, location.mLockedOut, false,
                             localFilesChanged, conflict, error, message);
}

void FailCloudSession(CloudLocation& location, const String& message) {
    location.mFlags |= eCloudLocation_Error;
    if (location.mErrorText.empty())
        location.mErrorText = message;
    NetworkCloudSync::LogCloudSyncStatus(location.mName, "failure", message);
    location.mKind = eCloudSyncKind_None;
    location.mTransferBytesDone = 0;
    location.mTransferBytesTotal = 0;
    ReportCloudSession(location, CloudReportAfter::eRequest, false, false, true, message);
}

bool SendCloudRequest(CloudLocation& location, bool startTransfers);

bool StartCloudSession(CloudLocation& location, int32_t kind, bool startTransfers, const CloudSyncCallbacks& callbacks) {
    if (location.mPausedAt != 0) {
        location.mSessionStart += Timer::ReadCycles() - location.mPausedAt;  // waiting for the user is not elapsed time
        location.mPausedAt = 0;
    }
    if ((location.mFlags & eCloudLocation_TransfersRunning) != 0)
        return false;
    location.mKind = kind;
    location.mCallbacks = callbacks;
    if (!NetworkCloudSync::RefreshLocalFiles(location, false))
        return false;
    if (kind == eCloudSyncKind_Commit)
        location.PrepareCommit();
    location.mRequestText.clear();
    if (!location.BuildSessionRequest(location.mRequestText))
        return false;
    location.mStartSyncSession = false;  // only the first request of a sync carries it
    return SendCloudRequest(location, startTransfers);
}

void OnCloudCredentialsUploaded(const Set<String>&, const String& error, void* user) {
    std::unique_ptr<String> name(static_cast<String*>(user));
    CloudLocation* location = NetworkCloudSync::FindLocation(*name);
    if (location == nullptr)
        return;
    if (!error.empty()) {
        FailCloudSession(*location, error);
        return;
    }
    if (!SendCloudRequest(*location, location->mResumeStartTransfers) && location->mKind != eCloudSyncKind_None)
        FailCloudSession(*location, String("NoToken"));
}

bool SendCloudRequest(CloudLocation& location, bool startTransfers) {
    if (!NetworkDocumentSet::IsValidName(location.mName))
        return false;
    if (!NetworkAPI::HasToken()) {
        NetworkCredentials* credentials = NetworkCredentials::Get();
        if (credentials == nullptr || CloudSignInsTried().contains(location.mName))
            return false;
        CloudSignInsTried().insert(location.mName);
        location.mResumeStartTransfers = startTransfers;
        credentials->UploadCredentials(&OnCloudCredentialsUploaded, new String(location.mName));
        return true;
    }
    auto context = std::make_unique<CloudSyncRequestContext>();
    if (!context->mDocuments.AddDocument(location.mName, location.mRequestText))
        return false;
    const String body = context->mDocuments.FinishBody();
    if (location.mKind == eCloudSyncKind_Sync)
        location.SavePrevHashes();
    else if (location.mKind == eCloudSyncKind_Commit)
        ++location.mCommitAttempts;
    String url;
    NetworkAPI::BuildServiceUrl(eNetworkAPIService_CloudSync, url);
    Map<String, String> headers;
    NetworkAPI::AddRequestHeaders(headers, url);
    context->mStartTransfers = startTransfers;
    context->mLocations.insert(location.mName);
    auto* job = new HttpRequestJob(url, String(), &OnCloudSyncReply, context.release(), eHttpMethod_POST, body,
                                   NetworkCloudSync::kRequestTimeoutSeconds, &headers);
    HttpRequestJob::Queue(job);
    return true;
}

// The "code" member of a failed document's (or transfer's) text; 0 without one.
int32_t CloudFailureCode(const String& text) {
    CloudReplyDocument document;
    const CloudReplyDocument::Value* code = document.Read(text) ? document.Find("code") : nullptr;
    return code != nullptr && code->mbInt32 ? static_cast<int32_t>(code->mInteger) : 0;
}

// The bytes one transfer moves: the local file up, or the whole server copy down (it is staged
// beside the local one, never resumed from it, so the local size does not count).
uint64_t CloudTransferBytes(const NetworkCloudSyncFileManager::CloudFileInfo& file) {
    const int64_t size = file.mStatus == eCloudFileAction_Download ? file.mServerSize : file.mSize;
    return static_cast<uint64_t>(std::max<int64_t>(size, 0));
}

// On the transfer's worker: the user's progress function with the batch's bytes so far. The
// batch's figures change only on the main thread, between transfers.
bool OnCloudFileProgress(NetworkCloudSyncFileManager::CloudFileInfo*, uint64_t done, uint64_t, void* user) {
    const auto* location = static_cast<const CloudLocation*>(user);
    if (location == nullptr)
        return false;
    return location->mCallbacks.CallProgress(location->mName, false, location->mTransferBytesDone + done,
                                             location->mTransferBytesTotal);
}

void OnCloudFileTransferred(NetworkCloudSyncFileManager::CloudFileInfo* file, const String& error,
                            CloudTransfer& transfer, void* user) {
    auto* location = static_cast<CloudLocation*>(user);
    if (!error.empty() && (location->mFlags & eCloudLocation_TransferFailed) == 0) {
        location->mFlags |= eCloudLocation_TransferFailed;
        location->mErrorText = error;
    }
    if (!error.empty()) {
        const int32_t code = CloudFailureCode(NetworkCloudSyncFileManager::GetResponseText(transfer));
        if (code == 1830 || code == 1832)
            location->mLockedOut = true;  // the service refused this player's transfers
    }
    if (file != nullptr && error.empty())
        location->mTransferBytesDone += CloudTransferBytes(*file);
    if (--location->mPendingTransfers > 0)
        return;
    location->mFlags &= ~uint32_t(eCloudLocation_WorkPending | eCloudLocation_TransfersRunning);
    if (auto* directory = dynamic_cast<ResourceDirectory_CloudSync*>(location->mDirectory.Get()))
        directory->Unbind();  // the next listing refreshes the sizes the transfers changed
    const bool error2 = location->HasError();
    const bool localFilesChanged = !error2 && location->NoteLocalChanges();
    const bool conflict = !error2 && HasFileWithStatus(*location, eCloudFileAction_Conflict);
    if (!error2 && !location->mLockedOut && !conflict) {
        const CloudSyncCallbacks callbacks = location->mCallbacks;
        if (!StartCloudSession(*location, eCloudSyncKind_Commit, true, callbacks))
            FailCloudSession(*location, String("ProcessError"));
        return;
    }
    if (error2 || location->mLockedOut)
        NetworkCloudSync::LogCloudSyncStatus(location->mName, location->mLockedOut ? "failure (lockout)" : "failure",
                                             location->mErrorText);
    location->mKind = eCloudSyncKind_None;
    ReportCloudSession(*location, CloudReportAfter::eTransfers, localFilesChanged, conflict, error2,
                       error2 ? location->mErrorText : String());
}

bool CloudResync(CloudLocation& location, bool error, bool lockedOut, bool localFilesChanged, bool conflict,
                 const String& message);

// The completion a resolution that needs server deletions runs under: the Resync follows, and
// the caller's parked callbacks hear the end of the session.
void OnCloudResyncDue(const String& name, bool, bool lockedOut, bool, bool localFilesChanged, bool conflict,
                      bool error, const String& message, void*) {
    if (CloudLocation* location = NetworkCloudSync::FindLocation(name))
        CloudResync(*location, error, lockedOut, localFilesChanged, conflict, message);
}

bool CloudResync(CloudLocation& location, bool error, bool lockedOut, bool localFilesChanged, bool conflict,
                 const String& message) {
    const CloudSyncCallbacks* found = CloudParkedCallbacks().FindValue(location.mName);
    if (found == nullptr)
        return false;
    const CloudSyncCallbacks parked = *found;
    CloudParkedCallbacks().erase(location.mName);
    if (error) {
        NetworkCloudSync::LogCloudSyncStatus(location.mName, lockedOut ? "failure (lockout)" : "failure", message);
        parked.CallCompletion(location.mName, location.mSyncSessionRequested, lockedOut, false, localFilesChanged,
                              conflict, true, message);
        return false;
    }
    location.mCallbacks = parked;
    if (StartCloudSession(location, eCloudSyncKind_Resync, true, parked))
        return true;
    // The caller always hears of the end: the Resync that cannot go out fails the session.
    FailCloudSession(location, String("ProcessError"));
    return false;
}

// Queues the uploads and downloads the last reply (or a resolution) asked for and leaves
// deletion markers for local deletions; false when the location cannot transfer now. Without
// transfers, a resolution goes on at once: a Resync when the server must delete files, else
// the Commit when files are deleted locally; one that leaves nothing to do ends quietly.
bool StartCloudTransfers(CloudLocation& location, const CloudSyncCallbacks& callbacks, bool fromResolve) {
    const uint32_t needed = eCloudLocation_ReplyParsed | eCloudLocation_WorkPending;
    if ((location.mFlags & needed) != needed ||
        (location.mFlags & (eCloudLocation_Error | eCloudLocation_TransfersRunning)) != 0 ||
        HasFileWithStatus(location, eCloudFileAction_Error))
        return false;
    Ptr<ResourceConcreteLocation> concrete = ResourceConcreteLocation::Find(location.mLocationName);
    Ptr<ResourceConcreteLocation> space = NetworkCloudSyncFileManager::GetCloudSpaceLocation();
    if (concrete == nullptr || space == nullptr || !NetworkCloudSyncFileManager::Exists())
        return false;
    location.mPendingTransfers = 0;
    location.mTransferBytesTotal = 0;
    location.mTransferBytesDone = 0;
    location.mCallbacks = callbacks;
    location.mFlags &= ~uint32_t(eCloudLocation_TransferFailed);
    const bool conflict = HasFileWithStatus(location, eCloudFileAction_Conflict);
    const bool localDeletes =
        location.mKind != eCloudSyncKind_Commit && HasFileWithStatus(location, eCloudFileAction_Delete);
    const bool serverDeletes = HasFileWithStatus(location, eCloudFileAction_DeleteOnServer);
    std::vector<NetworkCloudSyncFileManager::CloudFileInfo*> queued;
    for (auto& [name, file] : location.mFiles) {
        if (conflict)
            break;
        if (file.mStatus == eCloudFileAction_Upload || file.mStatus == eCloudFileAction_Download) {
            location.mTransferBytesTotal += CloudTransferBytes(file);
            queued.push_back(&file);
        } else if (file.mStatus == eCloudFileAction_Delete) {
            // The marker tells the local finalisation which files to delete.
            if (space->Create(String(NetworkCloudSync::kDeletingPrefix) + file.mFileName,
                              ResourceConcreteLocation::eStreamMode_Write) == nullptr)
                return false;
        }
    }
    if (!queued.empty()) {
        // Counted before the first is queued: a transfer may complete in the frame it is taken.
        location.mPendingTransfers = static_cast<int32_t>(queued.size());
        location.mFlags |= eCloudLocation_TransfersRunning | eCloudLocation_WorkPending;
        for (NetworkCloudSyncFileManager::CloudFileInfo* file : queued)
            NetworkCloudSyncFileManager::QueueTransfer(file, &location, location.mLocationName,
                                                       &OnCloudFileTransferred, &OnCloudFileProgress, &location);
        return true;
    }
    location.mFlags &= ~uint32_t(eCloudLocation_WorkPending | eCloudLocation_TransfersRunning |
                                 eCloudLocation_TransferFailed);
    if (!fromResolve)
        return true;  // the reply's own completion step goes on with the Commit
    if (serverDeletes)
        return CloudResync(location, false, false, false, false, String());
    if (!localDeletes || conflict) {
        location.mKind = eCloudSyncKind_None;
        location.mPausedAt = 0;
        return true;
    }
    if (const CloudSyncCallbacks* parked = CloudParkedCallbacks().FindValue(location.mName)) {
        CloudDeferredReports().push_back({location.mName, *parked, location.mSyncSessionRequested});
        CloudParkedCallbacks().erase(location.mName);
        return true;
    }
    if (!StartCloudSession(location, eCloudSyncKind_Commit, true, callbacks))
        FailCloudSession(location, String("ProcessError"));
    return true;
}

// A document the service marked failed: the message and error text become its status.
// A busy server (codes 1823 and 1824) is asked the same Commit again, one send at a time;
// `retry` is set then and nothing is reported for this reply.
String ApplyCloudFailure(CloudLocation& location, CloudSyncRequestContext& context, const NetworkDocument& document,
                         bool& retry) {
    const String message = document.mStatus.empty() ? String("failure") : document.mStatus;
    String text;
    context.mDocuments.ReadDocument(location.mName, text);
    const int32_t code = CloudFailureCode(text);
    retry = (code == 1823 || code == 1824) && location.mKind == eCloudSyncKind_Commit &&
            location.mCommitAttempts < NetworkCloudSync::kMaxCommitSends;
    if (retry) {
        NetworkCloudSync::LogCloudSyncStatus(location.mName, "retrying", message);
        CloudRetries().push_back({location.mName, context.mStartTransfers,
                                  Timer::ReadCycles() + CloudRetryDelayCycles()});
        return message;
    }
    location.mErrorText = message;
    location.mFlags |= eCloudLocation_Error;
    if (code == 1830 || code == 1832) {
        location.mLockedOut = true;
        NetworkCloudSync::LogCloudSyncStatus(location.mName, "failure (lockout)", message);
    } else {
        // A busy server answering a Sync or Resync is logged above a plain failure.
        const bool busy = code == 1823 || code == 1824;
        NetworkCloudSync::LogCloudSyncStatus(location.mName, "failure", message,
                                             busy && location.mKind != eCloudSyncKind_Commit ? 30 : -1);
    }
    location.mRequestText.clear();
    return message;
}

void FinishCloudReply(CloudLocation& location, bool startTransfers, const String& message) {
    const bool localFilesChanged = location.NoteLocalChanges();
    const bool conflict = HasFileWithStatus(location, eCloudFileAction_Conflict);
    const bool error = location.HasError() || !message.empty();
    if (conflict) {
        location.mPausedAt = Timer::ReadCycles();
        ReportCloudSession(location, CloudReportAfter::eRequest, localFilesChanged, true, error, message);
        return;
    }
    if (!error && location.mKind != eCloudSyncKind_Commit) {
        const CloudSyncCallbacks callbacks = location.mCallbacks;
        // A Commit that cannot be sent ends the session with an error, so that the caller
        // always hears of its end and the location does not stay busy.
        if (!StartCloudSession(location, eCloudSyncKind_Commit, startTransfers, callbacks))
            FailCloudSession(location, String("ProcessError"));
        return;
    }
    if (!error) {
        location.AcceptServerHashes();
        bool finished = NetworkCloudSync::WriteManifest(location);
        finished = location.ApplySyncLocally() && finished;
        location.mKind = eCloudSyncKind_None;
        const String failure = finished ? String() : String("LocalError");
        if (!finished)
            location.mErrorText = failure;
        ReportCloudSession(location, CloudReportAfter::eRequest, localFilesChanged, false, !finished, failure);
        return;
    }
    location.mKind = eCloudSyncKind_None;
    ReportCloudSession(location, CloudReportAfter::eRequest, localFilesChanged, false, true, message);
}

void ApplyCloudReply(CloudSyncRequestContext& context) {
    const bool transportFailed = !context.mError.empty() || context.mStatus != 200;
    if (!transportFailed) {
        String ignored;
        context.mDocuments.ParseReply(ignored, context.mBody, context.mItemKey);
    }
    for (const String& name : context.mLocations) {
        CloudLocation* location = NetworkCloudSync::FindLocation(name);
        if (location == nullptr)
            continue;
        if (transportFailed) {
            // The HTTP client's own text first; only a status it took for success (another
            // 2xx) has none and is named by its number.
            const String message =
                !context.mError.empty() ? context.mError : String::Format("HTTP status %d", context.mStatus);
            FailCloudSession(*location, message);
            continue;
        }
        const NetworkDocument* document = context.mDocuments.FindDocument(name);
        if (document == nullptr || (document->mFlags & NetworkDocument::eDocumentReceived) == 0) {
            FailCloudSession(*location, String("NoDocument"));
            continue;
        }
        String message;
        if ((document->mFlags & NetworkDocument::eDocumentFailed) != 0) {
            bool retry = false;
            message = ApplyCloudFailure(*location, context, *document, retry);
            if (retry)
                continue;
        } else {
            location->mRequestText.clear();
            String text;
            message = context.mDocuments.ReadDocument(name, text);
            if (message.empty()) {
                if (NetworkCloudSync::ParseSyncReply(*location, text, false)) {
                    location->mFlags &= ~uint32_t(eCloudLocation_Error);
                    location->mFlags |= eCloudLocation_ReplyParsed;
                    location->ClearDeletedServerHashes();
                } else {
                    message = String("ParseError");
                    location->mErrorText = message;
                    location->mFlags |= eCloudLocation_Error;
                }
            }
            if (message.empty() && context.mStartTransfers && (location->mFlags & eCloudLocation_WorkPending) != 0) {
                if (!StartCloudTransfers(*location, location->mCallbacks, false)) {
                    message = String("ProcessError");
                    location->mFlags |= eCloudLocation_Error;
                } else if ((location->mFlags & eCloudLocation_WorkPending) != 0) {
                    continue;  // the last transfer's completion goes on with the session
                }
            }
            if (!message.empty())
                NetworkCloudSync::LogCloudSyncStatus(name, "failure", message);
        }
        FinishCloudReply(*location, context.mStartTransfers, message);
    }
}

void SendDueRetries() {
    const uint64_t now = Timer::ReadCycles();
    std::vector<CloudRetry> due;
    auto& retries = CloudRetries();
    for (auto it = retries.begin(); it != retries.end();) {
        if (it->mDueCycles <= now) {
            due.push_back(*it);
            it = retries.erase(it);
        } else {
            ++it;
        }
    }
    for (const CloudRetry& retry : due) {
        CloudLocation* location = NetworkCloudSync::FindLocation(retry.mName);
        if (location != nullptr && location->mKind == eCloudSyncKind_Commit &&
            !SendCloudRequest(*location, retry.mStartTransfers))
            FailCloudSession(*location, String("ProcessError"));
    }
}

}  // namespace

bool NetworkCloudSync::IsValidLocationName(const String& name) {
    return NetworkDocumentSet::IsValidName(name) && ResourceConcreteLocation::IsSafeResourceName(name);
}

void NetworkCloudSync::LogCloudSyncStatus(const String& location, const char* status, const String& detail,
                                          int32_t severity) {
    const bool started = std::strcmp(status, "started") == 0;
    if (severity < 0)
        severity = started || std::strcmp(status, "success") == 0 ? 10 : 20;
    EventLog_BeginEvent("NetworkCloudSync", __LINE__);
    EventLog_AddSymbolData(Symbol("event category"), Symbol("cloud sync"), 0, eDataAppend);
    const CloudLocation* record = FindLocation(location);
    if (!started && record != nullptr && record->mSessionStart != 0) {
        const uint64_t ticks = Timer::ReadCycles() - record->mSessionStart;
        const double ms = Timer::GetSecondsPerCycle() * static_cast<double>(ticks) * 1000.0 + 0.5;
        EventLog_AddInt32Data(Symbol("ms total elapsed"), static_cast<int32_t>(std::min(ms, 2147483647.0)), 0,
                              eDataAdd);
    }
    EventLog_AddSymbolData(Symbol("cloud location"), Symbol(location), 10, eDataAppend);
    EventLog_AddSymbolData(Symbol("cloud sync status"), Symbol(status), severity, eDataAppend);
    LogCloudFailureDetail(detail);
    EventLog_EndEvent();
}

void NetworkCloudSync::LogCloudFailureDetail(const String& detail) {
    if (!detail.empty())
        EventLog_AddStringData(Symbol("cloud failure detail"), detail, 10, eDataAppend);
}

bool NetworkCloudSync::StartSync(const String& name, bool startSyncSession, bool startTransfers,
                                 CloudSyncCallbacks::CompletionFunction completion, void* completionUser,
                                 CloudSyncCallbacks::ProgressFunction progress, void* progressUser) {
    KV_FAIL_COND_V_MSG(!IsValidLocationName(name), false, "Cloud sync: '%s' is not a location name", name.c_str());
    CloudLocation* location = FindLocation(name);
    if (location == nullptr)
        return false;
    // A session whose transfers or request are still running keeps its record: the new one is
    // refused before it touches anything. One waiting for the user may be started afresh.
    const bool inFlight = location->mKind != eCloudSyncKind_None && location->mPausedAt == 0;
    if ((location->mFlags & eCloudLocation_TransfersRunning) != 0 || inFlight)
        return false;
    location->BeginSession(startSyncSession);
    CloudSignInsTried().erase(name);
    LogCloudSyncStatus(name, "started", String());
    CloudSyncCallbacks callbacks;
    callbacks.mpProgress = progress;
    callbacks.mpProgressUser = progressUser;
    callbacks.mpCompletion = completion;
    callbacks.mpCompletionUser = completionUser;
    location->mTransferBytesDone = 0;
    location->mTransferBytesTotal = 0;
    if (StartCloudSession(*location, eCloudSyncKind_Sync, startTransfers, callbacks))
        return true;
    location->mKind = eCloudSyncKind_None;
    return false;
}

void NetworkCloudSync::Update() {
    std::vector<std::unique_ptr<CloudSyncRequestContext>> replies;
    {
        std::lock_guard<std::mutex> guard(CloudReplyLock());
        replies.swap(CloudReplies());
    }
    for (auto& context : replies)
        ApplyCloudReply(*context);
    SendDueRetries();
    std::vector<CloudDeferredReport> reports;
    reports.swap(CloudDeferredReports());
    for (const CloudDeferredReport& report : reports)
        report.mCallbacks.CallCompletion(report.mName, report.mSyncSession, false, false, true, false, false, String());
}

bool NetworkCloudSync::ResolveLocationConflict(const String& name, bool keepLocal,
                                               CloudSyncCallbacks::CompletionFunction completion,
                                               void* completionUser) {
    CloudLocation* location = FindLocation(name);
    if (location == nullptr || (location->mFlags & eCloudLocation_TransfersRunning) != 0 ||
        !location->ResolveConflicts(keepLocal))
        return false;
    CloudSyncCallbacks caller;
    caller.mpCompletion = completion;
    caller.mpCompletionUser = completionUser;
    CloudSyncCallbacks callbacks = caller;
    if (HasFileWithStatus(*location, eCloudFileAction_DeleteOnServer)) {
        CloudParkedCallbacks()[name] = caller;
        callbacks = CloudSyncCallbacks();
        callbacks.mpCompletion = &OnCloudResyncDue;
    }
    if (location->mPausedAt != 0) {
        // Waiting for the user is not elapsed time.
        location->mSessionStart += Timer::ReadCycles() - location->mPausedAt;
        location->mPausedAt = 0;
    }
    const bool started = StartCloudTransfers(*location, callbacks, true);
    if (!started)
        CloudParkedCallbacks().erase(name);
    return started;
}

void NetworkCloudSync::SetCommitRetryDelay(uint32_t milliseconds) { CloudRetryDelayMs() = milliseconds; }

void NetworkCloudSync::DiscardReplies() {
    std::lock_guard<std::mutex> guard(CloudReplyLock());
    CloudReplies().clear();
    CloudRetries().clear();
    CloudParkedCallbacks().clear();
    CloudDeferredReports().clear();
}

int32_t NetworkCloudSync::GetWaitingReplyCount() {
    std::lock_guard<std::mutex> guard(CloudReplyLock());
    return static_cast<int32_t>(CloudReplies().size());
}

bool NetworkCloudSync::WriteManifest(const CloudLocation& location) {
    // Its failures are only its result: the session reports them to the caller.
    Ptr<ResourceConcreteLocation> user = ResourceConcreteLocation::Find(Symbol(kManifestLocation));
    if (user == nullptr)
        return false;
    String text;
    location.WriteFileList(text);
    const String fileName = location.mName + ".mft";
    const String tempName = fileName + ".tmp";
    bool written = false;
    {
        Ptr<DataStream> stream = user->Create(tempName, ResourceConcreteLocation::eStreamMode_Write);
        if (stream != nullptr) {
            DataStreamOp op;
            op.mpBuffer = const_cast<char*>(text.c_str());
            op.mSize = text.size();
            written = stream->Write(op) && stream->Flush();
        }
    }
    // A failed write drops the temporary file: the old manifest stays.
    return user->CommitTemporary(tempName, fileName, written) && written;
}
