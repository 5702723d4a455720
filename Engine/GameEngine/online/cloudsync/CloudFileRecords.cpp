/*
 * Turns the numbers kept in cloud records into texts and back, and carries those records through
 * the stages of a sync session. BeginSession resets a location, the stage operations then copy
 * hashes between the local, server and last-agreed fields, and conflicts are settled file by file
 * through ResolveConflict. An empty hash stands for a missing copy, and the conflict and deletion
 * rules rely on that. SavePrevHashes has to run before PrepareCommit, which puts back what it
 * saved.
 */
#include "online/cloudsync/CloudFileRecords.h"

#include <cstring>

#include "core/time/Timer.h"

namespace {

// Positions must match the CloudFileAction numbers, because naming and parsing both use the index
// as the value.
const char* const kCloudActionNames[] = {"invalid",  "noaction",         "upload",  "download", "delete",
                                         "conflict", "delete_on_server", "deleted", "error"};
const char* const kCloudKindNames[] = {"none", "Sync", "Resync", "Commit"};
const char* const kCloudTypeNames[] = {"", "userdatasync", "userdatastore", "contentpatch", "contentdlc", "toolsync"};
const char* const kCloudStateNames[] = {"", "new", "changed", "deleted", "unchanged"};

template <size_t N>
const char* CloudNameAt(const char* const (&names)[N], int32_t value, const char* outside) {
    // The sign is tested before the cast, since a negative number would turn into a huge size_t.
    // With nine action names, 8 gives "error" and 9 gives `outside`.
    return value >= 0 && static_cast<size_t>(value) < N ? names[value] : outside;
}

template <size_t N>
int32_t CloudLookUp(const char* const (&names)[N], const char* text, size_t size) {
    // Entry 0 is skipped because 0 is also the not-found answer, so "invalid" and an unknown word
    // both give 0. Comparing lengths first lets `text` be unterminated and keeps shared prefixes
    // apart: "delete" with size 6 gives 4 and does not match "deleted".
    for (size_t i = 1; i < N; ++i)
        if (std::strlen(names[i]) == size && std::memcmp(names[i], text, size) == 0)
            return static_cast<int32_t>(i);
    return 0;
}


}  // namespace

const char* CloudFileActionName(int32_t action) { return CloudNameAt(kCloudActionNames, action, "???"); }
const char* CloudSyncKindName(int32_t kind) { return CloudNameAt(kCloudKindNames, kind, "???"); }
const char* CloudLocationTypeName(int32_t type) { return CloudNameAt(kCloudTypeNames, type, ""); }
const char* CloudFileStateName(int32_t state) { return CloudNameAt(kCloudStateNames, state, ""); }
int32_t ParseCloudFileAction(const char* text, size_t size) { return CloudLookUp(kCloudActionNames, text, size); }
int32_t ParseCloudLocationType(const char* text, size_t size) { return CloudLookUp(kCloudTypeNames, text, size); }

bool NetworkCloudSyncFileManager::CloudFileInfo::ResolveConflict(bool keepLocal) {
    if (mStatus != eCloudFileAction_Conflict)
        return false;
    const bool upload = !mUploadURL.empty();
    const bool download = !mDownloadURL.empty();
    int32_t status = mStatus;
    // Both URLs mean that either copy can win, so the choice maps directly to a transfer.
    if (upload && download) {
        status = keepLocal ? eCloudFileAction_Upload : eCloudFileAction_Download;
    } else if (upload && mServerHash.empty()) {
        // The server has no copy here, so keeping its side means deleting the local file.
        status = keepLocal ? eCloudFileAction_Upload : eCloudFileAction_Delete;
    } else if (download && mHash.empty()) {
        // The local file is missing here, so keeping the local side means removing the server's
        // copy.
        status = keepLocal ? eCloudFileAction_DeleteOnServer : eCloudFileAction_Download;
        if (keepLocal)
            mPrevHash = mServerHash;
    }
    // When no URL pattern fits, the status is still conflict and the answer is false.
    const bool changed = status != mStatus;
    mStatus = status;
    mAction = mStatus;
    // During a transfer mSize counts the bytes so far, so a download starts from 0.
    if (mStatus == eCloudFileAction_Download)
        mSize = 0;
    return changed;
}

bool CloudSyncCallbacks::CallProgress(const String& location, bool finished, uint64_t done, uint64_t total) const {
    return mpProgress != nullptr && mpProgress(location, finished, done, total, mpProgressUser);
}

void CloudSyncCallbacks::CallCompletion(const String& location, bool syncSession, bool lockedOut, bool reserved,
                                        bool localFilesChanged, bool conflict, bool error,
                                        const String& message) const {
    if (mpCompletion != nullptr)
        mpCompletion(location, syncSession, lockedOut, reserved, localFilesChanged, conflict, error, message,
                     mpCompletionUser);
}

CloudLocation::CloudLocation(const String& name)
    : mName(name), mIsSaveSlotLocation(name == "cloud_save_slot_location" || name == "cloud_sync_test") {}

bool CloudLocation::HasError() const {
    if ((mFlags & (eCloudLocation_Error | eCloudLocation_TransferFailed)) != 0 || !mErrorText.empty())
        return true;
    for (const auto& [name, file] : mFiles)
        if (file.mStatus == eCloudFileAction_Error)
            return true;
    return false;
}

bool CloudLocation::NoteLocalChanges() {
    // Only sets the flag and never clears it, so a change seen once stays noted until
    // BeginSession.
    for (const auto& [name, file] : mFiles)
        if (file.mStatus == eCloudFileAction_Download || file.mStatus == eCloudFileAction_Delete)
            mLocalFilesChanged = true;
    return mLocalFilesChanged;
}

void CloudLocation::BeginSession(bool startSyncSession) {
    mSessionStart = Timer::ReadCycles();
    mPausedAt = 0;
    mLockedOut = false;
    mLocalFilesChanged = false;
    mCommitAttempts = 0;
    mStartSyncSession = startSyncSession;
    mSyncSessionRequested = startSyncSession;
    // The other flag bits survive. Clearing the failure bit matters to the file worker, which
    // refuses transfers for a location that carries it.
    mFlags &= ~uint32_t(eCloudLocation_Error | eCloudLocation_TransferFailed);
    mErrorText.clear();
    for (auto& [name, file] : mFiles) {
        file.mStatus = eCloudFileAction_NoAction;
        file.mAction = eCloudFileAction_NoAction;
        file.mSessionMark = 1;
    }
}

void CloudLocation::SavePrevHashes() {
    for (auto& [name, file] : mFiles)
        file.mSavedPrevHash = file.mPrevHash;
}

void CloudLocation::PrepareCommit() {
    for (auto& [name, file] : mFiles) {
        // A completed transfer overwrites mPrevHash with the new hash; this brings back the value
        // held when SavePrevHashes ran.
        file.mPrevHash = file.mSavedPrevHash;
        // Sets the hash each local file will have once the session is applied: empty after a
        // deletion, the server's for an untouched or downloaded file. Other statuses, such as
        // upload, keep their own hash.
        if (file.mStatus == eCloudFileAction_Delete)
            file.mHash.clear();
        else if (file.mStatus == eCloudFileAction_NoAction || file.mStatus == eCloudFileAction_Download)
            file.mHash = file.mServerHash;
    }
}

void CloudLocation::ClearDeletedServerHashes() {
    for (auto& [name, file] : mFiles)
        if (file.mStatus == eCloudFileAction_Deleted)
            file.mServerHash.clear();
}

void CloudLocation::AcceptServerHashes() {
    for (auto& [name, file] : mFiles) {
        if (file.mStatus == eCloudFileAction_NoAction)
            file.mPrevHash = file.mServerHash;
        else if (file.mStatus == eCloudFileAction_Delete || file.mStatus == eCloudFileAction_Deleted)
            file.mPrevHash.clear();
    }
}

bool CloudLocation::ResolveConflicts(bool keepLocal) {
    bool changed = false;
    // The call stands left of || so that every record is resolved; the other way round, the first
    // change would skip the rest.
    for (auto& [name, file] : mFiles)
        changed = file.ResolveConflict(keepLocal) || changed;
    if (changed) {
        mFlags |= eCloudLocation_WorkPending;
        mFlags &= ~uint32_t(eCloudLocation_Error);
    }
    return changed;
}
