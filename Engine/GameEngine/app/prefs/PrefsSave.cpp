#include "app/prefs/PrefsSave.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/state/GameEngineState.h"
#include "core/console/ConsoleBase.h"
#include "core/jobs/DeferredCallQueue.h"
#include "core/jobs/JobHandle.h"
#include "core/jobs/JobScheduler.h"
#include "folders/AtomicFileWrite.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/bundle/ResourceBundle.h"
#include "resource/handles/Handle.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/locations/ResourceAddress.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceDirectory_Local.h"
#include "resource/locations/ResourceLogicalLocation.h"
#include "resource/streams/kinds/DataStreamFile.h"

// One save in flight, on the pending-save list.
struct PendingPrefsSave {
    PendingPrefsSave* mpPrev = nullptr;
    PendingPrefsSave* mpNext = nullptr;
    Ptr<DeferredCall> mpCall;
    Ptr<ResourceConcreteLocation> mpLocation;
    Symbol mName;
    String mFileName;
    String mTempName;
    JobHandleBase mCopy;
    // The temporary file, flushed to the disk by a job once the copy has finished (by its
    // rename in a folder on the disk), so that the main thread does not wait for the disk (it
    // flushes itself when the job could not).
    Ptr<DataStream> mpTemp;
    JobHandleBase mSync;
    std::atomic<bool> mbSynced{false};  // flushed, or left to a rename that flushes
    // Set by the job that replaced (or failed to replace) the stored file after its flush;
    // the completion on the main thread then only reports the failure and retires the record.
    std::atomic<bool> mbCommitted{false};
    const char* mpFailure = nullptr;
    uint64_t mSerial = 0;
};

namespace {

struct PendingList {
    int32_t mCount = 0;
    PendingPrefsSave* mpHead = nullptr;
    PendingPrefsSave* mpTail = nullptr;
};

PendingList sPending;
uint64_t sNextSerial = 1;
std::atomic<bool> sbRenameFailsForTesting{false};  // read by the save jobs

// Held while a save replaces its file: on a worker after the flush, or on the main thread.
std::mutex sCommitLock;

// The serial of the newest save that replaced each file (under sCommitLock).
std::map<Symbol, uint64_t>& CommittedSerials() {
    static std::map<Symbol, uint64_t> sSerials;
    return sSerials;
}

void Append(PendingPrefsSave* record) {
    record->mpPrev = sPending.mpTail;
    record->mpNext = nullptr;
    (sPending.mpTail != nullptr ? sPending.mpTail->mpNext : sPending.mpHead) = record;
    sPending.mpTail = record;
    ++sPending.mCount;
}

void Remove(PendingPrefsSave* record) {
    (record->mpPrev != nullptr ? record->mpPrev->mpNext : sPending.mpHead) = record->mpNext;
    (record->mpNext != nullptr ? record->mpNext->mpPrev : sPending.mpTail) = record->mpPrev;
    record->mpPrev = record->mpNext = nullptr;
    --sPending.mCount;
}

// The file of resource `name` on the disk when the location is a folder; empty otherwise.
std::string FilePathOf(ResourceConcreteLocation& location, const String& fileName) {
    auto* directory = dynamic_cast<ResourceConcreteLocation_Directory*>(&location);
    if (directory == nullptr)
        return std::string();
    return std::string(directory->GetPath().c_str()) + fileName.c_str();
}

// Whether renaming in `location` flushes the file to the disk before it renames it (and the
// folder after): a folder on the disk does (PlatformFolder::RenameFile). Its saves leave the
// flush to the rename: flushing before it too waited for the disk twice over one file.
bool RenameFlushesFile(const ResourceConcreteLocation& location) {
    const auto* directory = dynamic_cast<const ResourceConcreteLocation_Directory*>(&location);
    return directory != nullptr && dynamic_cast<const ResourceDirectory_Local*>(directory->GetDirectory().Get()) != nullptr;
}

// Closes the temporary file once its copy has ended. The copy's jobs hold the stream too, and
// they go only with the save's record, which the main loop retires: left to them, every save
// kept its descriptor open past the rename until then.
void CloseTempFile(Ptr<DataStream>& temp) {
    DataStreamFile::CloseFileOf(temp.Get());
    temp = nullptr;
}

// Replaces the stored file with the temporary one once the copy has succeeded; on failure
// deletes the temporary and answers why (the caller reports it), else null.
const char* Commit(PendingPrefsSave& record) {
    std::lock_guard<std::mutex> guard(sCommitLock);
    CloseTempFile(record.mpTemp);  // closed before it is renamed or deleted
    ResourceConcreteLocation& location = *record.mpLocation;
    const Symbol temp(record.mTempName);
    const bool copied = record.mCopy.GetPriority() == 0;
    const std::string tempPath = FilePathOf(location, record.mTempName);
    uint64_t& committed = CommittedSerials()[record.mName];
    if (copied && record.mSerial < committed) {
        location.DeleteResource(temp);  // a newer save of the file finished first
        return nullptr;
    }
    const char* failure = nullptr;
    if (!copied)
        failure = "the file could not be written";
    else if (!tempPath.empty() && !record.mbSynced.load() && !RenameFlushesFile(location) && !SyncFileToDisk(tempPath))
        failure = "the file could not be flushed to the disk";
    else if (sbRenameFailsForTesting.load() || !location.RenameResource(temp, record.mFileName))
        failure = "the new file could not replace the old one";
    if (failure != nullptr) {
        location.DeleteResource(temp);
        return failure;
    }
    // The folder's new entry reached the disk with the rename: a folder location renames
    // through PlatformFolder::RenameFile, which flushes the folder after it.
    committed = record.mSerial;
    return nullptr;
}

// Commits the save unless its job did already; reports a failure either way (main thread).
void FinishOnMainThread(PendingPrefsSave& record) {
    const char* failure = record.mbCommitted.load() ? record.mpFailure : Commit(record);
    if (failure != nullptr)
        ConsolePrintf("Playhost: saving the preferences '%s' failed: %s; the previous file is kept\n",
                      record.mFileName.c_str(), failure);
}

// The bytes of a whole stream; false when it cannot be read or is larger than `limit`.
bool ReadWhole(DataStream& stream, uint64_t limit, std::vector<uint8_t>& out) {
    const uint64_t size = stream.GetSize();
    if (size > limit)
        return false;
    out.resize(size);
    if (size == 0)
        return true;
    DataStreamOp op;
    op.mpBuffer = out.data();
    op.mSize = size;
    return stream.Read(op) && op.mDone == size;
}

// The serialised image of `snapshot`; false when it cannot be made.
bool SerializeImage(const Symbol& resource, PropertySet& snapshot, std::vector<uint8_t>& out) {
    MetaStream image;
    if (!image.OpenInMemory(ResourceAddress(resource, ResourceAddress::eScheme_Memory), MetaStreamOpenParams()) ||
        Meta_SerializeFull(&image, &snapshot, GetTypeDescription<PropertySet>()) != eMetaOp_Succeed)
        return false;
    Ptr<DataStream> bytes = image.CloseAndDetachStream();
    return bytes && ReadWhole(*bytes, UINT32_MAX, out);
}

bool IsSavePending(const Symbol& resource) {
    for (const PendingPrefsSave* record = sPending.mpHead; record != nullptr; record = record->mpNext)
        if (record->mName == resource)
            return true;
    return false;
}

// Whether the stored file already holds exactly what a save would write: the save is then
// skipped (every shutdown saves, and most change nothing). Never while a save of the file is
// in flight, which would replace the file after this one.
bool IsStoredFileUnchanged(ResourceConcreteLocation& location, const Symbol& resource, PropertySet& snapshot) {
    if (IsSavePending(resource))
        return false;
    Ptr<DataStream> stored = location.OpenStream(resource, ResourceConcreteLocation::eStreamMode_Read, 0);
    std::vector<uint8_t> storedBytes, newBytes;
    return stored && ReadWhole(*stored, 1u << 20, storedBytes) && SerializeImage(resource, snapshot, newBytes) &&
           storedBytes == newBytes;
}

// The job after the copy: flushes the temporary file (in a folder on the disk, the rename
// does), then replaces the stored one, so that the flushes and the rename (a wait for the
// disk each) happen on the worker while the main thread goes on; the shutdown's wait for the
// save then finds the work done.
void SyncTempFile(void* user) {
    auto* record = static_cast<PendingPrefsSave*>(user);
    record->mbSynced.store(RenameFlushesFile(*record->mpLocation) || (record->mpTemp && record->mpTemp->Flush()));
    if (!record->mbSynced.load())
        return;  // the main thread's completion flushes and commits
    record->mpFailure = Commit(*record);
    record->mbCommitted.store(true);
}

// The job that ends the save's work off the main thread: the copy, then the flush.
const JobHandleBase& SaveWork(const PendingPrefsSave& record) {
    return record.mSync.IsEmpty() ? record.mCopy : record.mSync;
}

void OnSaveCopied(void* user) {
    GameEngine::OnPrefsSaveComplete(static_cast<PendingPrefsSave*>(user));
}

}  // namespace

bool AsyncSavePrefs(const char* name, const Handle<PropertySet>& keyFilter) {
    const Symbol resource(name != nullptr ? name : "");
    Ptr<ResourceConcreteLocation> location = ResourceFinder::LocateConcrete(resource);
    PropertySet* preferences = GameEngine::GetPreferenceSet();
    if (!location || preferences == nullptr)
        return false;
    // The own keys that the filter lets through, not those of the parents.
    PropertySet snapshot;
    snapshot.ImportFrom(*preferences, false, false, keyFilter, true);
    if (IsStoredFileUnchanged(*location, resource, snapshot))
        return true;

    auto* record = new PendingPrefsSave();
    record->mpLocation = location;
    record->mName = resource;
    record->mFileName = location->GetResourceName(resource);
    if (record->mFileName.empty())
        record->mFileName = name;
    record->mSerial = sNextSerial++;
    record->mTempName = record->mFileName + ".saving-" + String(static_cast<uint64_t>(record->mSerial));
    Ptr<DataStream> temp = location->Create(record->mTempName, ResourceConcreteLocation::eStreamMode_Write);
    auto* image = temp ? new MetaStream() : nullptr;
    if (image == nullptr ||
        !image->OpenInMemory(ResourceAddress(resource, ResourceAddress::eScheme_Memory), MetaStreamOpenParams()) ||
        Meta_SerializeFull(image, &snapshot, GetTypeDescription<PropertySet>()) != eMetaOp_Succeed) {
        ConsolePrintf("Playhost: saving the preferences '%s' failed: the new file could not be made\n", name);
        delete image;
        temp = nullptr;
        location->DeleteResource(Symbol(record->mTempName));
        delete record;
        return false;
    }
    record->mCopy = image->CloseAndDetachStreamAndCopyAsync(temp, 0, 1, 0.0f);
    record->mpTemp = std::move(temp);
    if (JobScheduler* scheduler = JobScheduler::Get())
        record->mSync = scheduler->SubmitGenericJobAfterUnlessFailed(record->mCopy, &SyncTempFile, record);
    DeferredCallQueue* queue = DeferredCallQueue::Get();
    if (queue != nullptr)
        queue->QueueAfterJobs(record->mpCall, SaveWork(*record), &OnSaveCopied, record, 0);
    if (!record->mpCall) {
        // No deferred call: the copy is finished here.
        if (JobScheduler* scheduler = JobScheduler::Get())
            scheduler->Wait(SaveWork(*record));
        FinishOnMainThread(*record);
        delete record;
        return true;
    }
    Append(record);
    return true;
}

void SavePropertySetToLocation(Ptr<ResourceConcreteLocation>& location, const String& name, PropertySet* defaults) {
    if (!location || defaults == nullptr || name.empty())
        return;
    const Symbol resource(name);
    constexpr int32_t kReadOnly = ResourceConcreteLocation::eAccess_Readable;
    constexpr int32_t kWritable = ResourceConcreteLocation::eAccess_Readable | ResourceConcreteLocation::eAccess_Writable;
    if (location->HasResource(resource)) {
        Handle<PropertySet> stored;
        stored.SetObject(location->GetAddress().GetChildAddress(resource), GetTypeDescription<PropertySet>());
        PropertySet* set = stored.GetObject();
        if (set == nullptr || !set->ConformKeysTo(*defaults))
            return;
        location->SetResourceAccess(resource, kWritable);
        stored.Save();
        // The save replaces the file when its copy is done: only then is it made read-only.
        set->CompletePendingSave();
        location->SetResourceAccess(resource, kReadOnly);
        return;
    }
    if (Ptr<DataStream> stream = location->Create(name, ResourceConcreteLocation::eStreamMode_Write)) {
        MetaStream meta;
        if (meta.OpenOnStream(stream, eMetaStream_Write, MetaStreamOpenParams())) {
            Meta_SerializeFull(&meta, defaults, GetTypeDescription<PropertySet>());
            meta.Close();
        }
    }
    location->SetResourceAccess(resource, kReadOnly);
}

namespace GameEngine {

void OnPrefsSaveComplete(PendingPrefsSave* record) {
    if (record == nullptr)
        return;
    FinishOnMainThread(*record);
    Remove(record);
    record->mpCall = nullptr;
    delete record;
}

void CompletePendingPrefsSaves() {
    while (PendingPrefsSave* head = sPending.mpHead) {
        DeferredCallQueue* queue = DeferredCallQueue::Get();
        Ptr<DeferredCall> call = head->mpCall;
        if (queue != nullptr && call)
            queue->CompleteNow(call, 0);
        if (sPending.mpHead == head) {
            // The call could not run it: finish it here.
            if (JobScheduler* scheduler = JobScheduler::Get())
                scheduler->Wait(SaveWork(*head));
            OnPrefsSaveComplete(head);
        }
    }
    // Then the resource bundles' writes and copies still in flight.
    ResourceBundle::CompleteAllPendingSaves();
}

int32_t GetPendingPrefsSaveCount() {
    return sPending.mCount;
}

void SetPrefsSaveRenameFailsForTesting(bool fails) {
    sbRenameFailsForTesting.store(fails);
}

}  // namespace GameEngine
