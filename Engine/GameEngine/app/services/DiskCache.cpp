/*
 * Copies resource streams into files of a concrete location, so that a requester can read the
 * local copy instead of its source. A request reserves a size record and queues an entry; Update
 * takes entries from the queues through StartCopy, PollCopy and FinishCopy, and leaves them in
 * mDone until their requester cancels. Container states reach the one DiskCache object through the
 * link functions that Create installs, each state represented by a ContainerRequester. Records
 * count the entries that use a file, and eviction passes over records with users. Entries hold raw
 * pointers to requesters and records, so both must outlive the entries.
 */
#include "app/services/DiskCache.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/services/KVPlatform.h"
#include "containers/Set.h"
#include "resource/container/DataStream_Container.h"
#include "core/console/ConsoleBase.h"
#include "resource/streams/base/DataStream.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/ResourceFileInfo.h"
#include "resource/locations/ResourcePatchSet.h"

namespace {

DiskCache* spDiskCache = nullptr;
constexpr const char kTempSuffix[] = ".temp";

// The suffix length leaves out the terminating zero, so it is 5. For "1f_20.temp", 10 characters
// long, the comparison starts at offset 5; a name shorter than the suffix is refused before the
// subtraction could wrap.
bool EndsWithTemp(const String& name) {
    const size_t length = std::strlen(name.c_str());
    const size_t suffix = sizeof(kTempSuffix) - 1;
    return length >= suffix && std::strcmp(name.c_str() + length - suffix, kTempSuffix) == 0;
}

// Enabling a resource set runs the cache's queued work at once, so a synchronous copy the
// set's archives asked for is finished before the script goes on.
void UpdateDiskCacheForPatchSets() {
    if (spDiskCache != nullptr)
        spDiskCache->Update();
}

// Reads the installed hooks first and changes one member, so that the other patch-set hooks stay
// as they are.
void SetPatchSetHook(void (*hook)()) {
    ResourcePatchSet::Hooks hooks = ResourcePatchSet::GetHooks();
    hooks.mpUpdateDiskCache = hook;
    ResourcePatchSet::InstallHooks(&hooks);
}

// A container state as a requester: the finished copy becomes its source.
class ContainerRequester final : public DiskCacheRequester {
public:
    explicit ContainerRequester(DataStreamContainerImpl* state) : mpState(state) {}
    bool UseCachedStream(const Ptr<DataStream>& stream) override {
        mpState->SetSource(stream);
        return true;
    }
    void RestoreSourceStream() override { mpState->UseOpenedSource(); }

private:
    Ptr<DataStreamContainerImpl> mpState;  // kept alive while an entry refers to it
};

bool ContainerCacheEnabled() {
    return spDiskCache != nullptr && spDiskCache->FindLocation();
}

// These link functions test spDiskCache themselves, so a container that calls one while no cache
// exists gets a plain refusal or no effect.
bool ContainerCacheRequest(DataStreamContainerImpl* state, const ResourceAddress& address, int32_t mode) {
    return spDiskCache != nullptr && spDiskCache->RequestForContainer(state, address, mode);
}

void ContainerCacheCancel(DataStreamContainerImpl* state) {
    if (spDiskCache != nullptr)
        spDiskCache->CancelForContainer(state);
}

int32_t ContainerCacheQueryState(DataStreamContainerImpl* state) {
    return spDiskCache != nullptr && spDiskCache->IsContainerQueued(state) ? 1 : 0;
}

// Promotion goes by the opened source, not by the state. It only moves the entry to the urgent
// queue; the copy itself is made by the next Update.
void ContainerCacheSwitchToSynchronous(DataStreamContainerImpl* state) {
    if (spDiskCache != nullptr && state != nullptr)
        spDiskCache->Promote(state->GetOpenedSource());
}

void InstallContainerLink(bool on) {
    ContainerDiskCacheLink link;
    link.mpIsEnabled = &ContainerCacheEnabled;
    link.mpRequest = &ContainerCacheRequest;
    link.mpCancel = &ContainerCacheCancel;
    link.mpQueryState = &ContainerCacheQueryState;
    link.mpSwitchToSynchronous = &ContainerCacheSwitchToSynchronous;
    ContainerDiskCacheLink::Install(on ? &link : nullptr);
}

}  // namespace

// A second call keeps the existing cache and its queues and just installs the hook and the link
// again.
void DiskCache::Create() {
    if (spDiskCache == nullptr)
        spDiskCache = new DiskCache();
    SetPatchSetHook(&UpdateDiskCacheForPatchSets);
    InstallContainerLink(true);
}

bool DiskCache::FindLocation() {
    if (mpLocation == nullptr)
        OpenLocation();
    return mpLocation != nullptr;
}

// Accepts one request per state at a time; a further one is refused until CancelForContainer has
// removed the first. Mode 1 becomes priority 1 and so the urgent queue, mode 2 becomes priority 0
// and the normal queue.
bool DiskCache::RequestForContainer(DataStreamContainerImpl* state, const ResourceAddress& address, int32_t mode) {
    if (state == nullptr || (mode != 1 && mode != 2) || !FindLocation() || mContainerRequesters.count(state) != 0)
        return false;
    auto requester = std::make_unique<ContainerRequester>(state);
    DiskCacheRequest request;
    request.mNameKey = address.GetResource().GetCRC();
    request.mpSource = state->GetOpenedSource();
    request.mPriority = mode == 1 ? 1 : 0;
    // The entry keeps the raw requester pointer. Moving the unique_ptr into the map afterwards
    // does not change the address it points to.
    Request(requester.get(), request);
    mContainerRequesters[state] = std::move(requester);
    return true;
}

void DiskCache::CancelForContainer(DataStreamContainerImpl* state) {
    auto found = mContainerRequesters.find(state);
    if (found == mContainerRequesters.end())
        return;
    // The entries must go before the requester does: Release calls RestoreSourceStream through the
    // pointer that the erase below destroys.
    CancelFor(found->second.get());
    mContainerRequesters.erase(found);
}

bool DiskCache::IsContainerQueued(DataStreamContainerImpl* state) const {
    auto found = mContainerRequesters.find(state);
    return found != mContainerRequesters.end() && IsQueued(found->second.get());
}

void DiskCache::ReleaseLocation() {
    if (spDiskCache != nullptr)
        spDiskCache->mpLocation = nullptr;
}

// The patch-set hook is cleared only if it is still this cache's own, so a hook installed by
// someone else survives. Both ways in are closed before the object is deleted.
void DiskCache::Destroy() {
    if (ResourcePatchSet::GetHooks().mpUpdateDiskCache == &UpdateDiskCacheForPatchSets)
        SetPatchSetHook(nullptr);
    InstallContainerLink(false);
    delete spDiskCache;
    spDiskCache = nullptr;
}

DiskCache* DiskCache::Get() {
    return spDiskCache;
}

// Key 0x1F with size 4096 gives "1f_4096". Since the size is part of the name, a source whose size
// has changed gets a new file instead of matching the old copy. The longest result, 16 hexadecimal
// digits, the underscore and a 20-character number, fits the buffer.
String DiskCache::MakeFileName(uint64_t nameKey, int64_t size) {
    char text[64];
    std::snprintf(text, sizeof(text), "%llx_%lld", static_cast<unsigned long long>(nameKey),
                  static_cast<long long>(size));
    return String(text);
}

// Requests for the same key and size share one record and raise its user count. A new record adds
// its size to the total at once, before any byte is copied. The returned pointer stays valid while
// the list grows or is reordered, because std::list does not move its elements.
DiskCache::Record* DiskCache::ReserveRecord(const Symbol& name, int64_t size) {
    for (Record& record : mRecords)
        if (record.mName == name) {
            ++record.mUsers;
            return &record;
        }
    mRecords.push_back(Record{name, size, 1});
    mTotalSize += size;
    return &mRecords.back();
}

bool DiskCache::Request(DiskCacheRequester* requester, const DiskCacheRequest& request) {
    auto entry = std::make_unique<Entry>();
    entry->mpRequester = requester;
    entry->mNameKey = request.mNameKey;
    entry->mpSource = request.mpSource;
    entry->mPriority = request.mPriority;
    // A request without a source is still queued, with size 0; StartCopy turns it down later.
    const int64_t size = request.mpSource != nullptr ? int64_t(request.mpSource->GetSize()) : 0;
    entry->mSize = uint64_t(size);
    entry->mFileName = MakeFileName(request.mNameKey, size);
    entry->mTempName = entry->mFileName + kTempSuffix;
    entry->mpRecord = ReserveRecord(Symbol(entry->mFileName), size);
    (request.mPriority == 1 ? mUrgent : mNormal).push_back(std::move(entry));
    return true;
}

// Brings the records in line with the files the location holds. Requests may have reserved records
// before the location was found, so a listed file can already have one: its size is corrected and
// the total moves by the difference. Other files get a record with no users, which makes them open
// to eviction.
void DiskCache::OpenLocation() {
    mpLocation = ResourceConcreteLocation::Find(Symbol(kLocationName));
    if (mpLocation == nullptr)
        return;
    Set<String> names;
    mpLocation->GetResourceNameStrings(&names, nullptr);
    for (const String& name : names) {
        const Symbol key(name);
        if (EndsWithTemp(name)) {  // left over from an interrupted copy
            mpLocation->DeleteResource(key);
            continue;
        }
        ResourceFileInfo info;
        if (!mpLocation->GetResourceInfo(key, &info))
            continue;
        auto found = std::find_if(mRecords.begin(), mRecords.end(), [&](const Record& r) { return r.mName == key; });
        if (found != mRecords.end()) {
            mTotalSize += int64_t(info.mSize) - found->mSize;
            found->mSize = int64_t(info.mSize);
        } else {
            mRecords.push_back(Record{key, int64_t(info.mSize), 0});
            mTotalSize += int64_t(info.mSize);
        }
    }
}

int64_t DiskCache::GetFreeSpace() {
    uint64_t space = 0;
    if (KVPlatform* platform = KVPlatform::Get())
        platform->GetDiskCacheSpace(space);
    // The clamp keeps a huge unsigned value from turning negative in the conversion.
    return static_cast<int64_t>(std::min<uint64_t>(space, INT64_MAX));
}

namespace {

// Tells the platform that the cache storage was written.
void NotifyCacheWritten() {
    if (KVPlatform* platform = KVPlatform::Get())
        platform->OnDiskCacheWrite();
}

}  // namespace

// Picks the largest unused record in each round. With unused files of 10, 30 and 20 bytes and 35
// wanted, it deletes 30, then 20, and stops at 50 freed. It also stops when no unused record is
// left, so less than `bytes` may have been freed even when it returns true.
bool DiskCache::Evict(int64_t bytes) {
    int64_t freed = 0;
    bool any = false;
    while (freed < bytes) {
        auto largest = mRecords.end();
        // Records with users are skipped because entries point at them. Among equal sizes the
        // strict comparison keeps the earliest in the list.
        for (auto it = mRecords.begin(); it != mRecords.end(); ++it)
            if (it->mUsers == 0 && (largest == mRecords.end() || it->mSize > largest->mSize))
                largest = it;
        if (largest == mRecords.end())
            break;
        if (mpLocation != nullptr)
            mpLocation->DeleteResource(largest->mName);
        freed += largest->mSize;
        mTotalSize -= largest->mSize;
        mRecords.erase(largest);
        any = true;
    }
    NotifyCacheWritten();
    return any;
}

// Needs mpLocation to be set, which Update checks first. False means that there is nothing to
// poll: the entry has no source, an existing file was handed over, or the temporary file could not
// be created. When the requester declines an existing file, the copy is made anew.
bool DiskCache::StartCopy(Entry& entry) {
    if (entry.mFileName.empty() || entry.mpSource == nullptr)
        return false;
    if (Ptr<DataStream> existing = mpLocation->OpenStream(Symbol(entry.mFileName),
                                                          ResourceConcreteLocation::eStreamMode_Read, 0)) {
        if (entry.mpRequester->UseCachedStream(existing)) {
            entry.mState = eState_HandedOver;
            return false;
        }
    }
    const int64_t freeSpace = GetFreeSpace();
    // Asks for half as much again as the copy needs. For 1,000,000 bytes that is 1,500,000; with
    // 400,000 free, 1,100,000 are to be evicted.
    const int64_t needed = int64_t(entry.mSize) * 3 / 2;
    if (freeSpace < needed)
        Evict(needed - freeSpace);
    entry.mpDestination = mpLocation->Create(entry.mTempName, ResourceConcreteLocation::eStreamMode_Write);
    if (entry.mpDestination == nullptr) {
        ++mFailureCount;
        return false;
    }
    entry.mOffset = 0;
    entry.mErrors = 0;
    entry.mPolls = 0;
    entry.mpBuffer.reset(new unsigned char[kBlockSize]);
    entry.mState = eState_Copying;
    return true;
}

// Copies the next block: exactly the source's bytes, the last block shorter.
bool DiskCache::PollCopy(Entry& entry) {
    if (entry.mState != eState_Copying)
        return false;
    ++entry.mPolls;
    if (entry.mOffset < entry.mSize) {
        DataStreamOp read;
        read.mpBuffer = entry.mpBuffer.get();
        read.mSize = std::min<uint64_t>(kBlockSize, entry.mSize - entry.mOffset);
        read.mOffset = entry.mOffset;
        // Copied before the read runs, so the write starts with its own untouched mDone and not
        // the count the read reports.
        DataStreamOp write = read;
        const bool readOk = entry.mpSource->Read(read) && read.mDone == read.mSize;
        write.mbFinal = entry.mOffset + read.mSize >= entry.mSize;
        if (!readOk || !entry.mpDestination->Write(write) || write.mDone != write.mSize)
            ++entry.mErrors;
        else
            entry.mOffset += read.mSize;
        if (entry.mErrors == 0 && entry.mOffset < entry.mSize)
            return true;
    }
    entry.mState = eState_Idle;
    FinishCopy(entry);
    return false;
}

// The final name appears only after every byte was written without an error, so a cut-off copy
// keeps its temporary name and cannot be mistaken for a finished one. A requester that declines
// the stream counts as a failure too.
void DiskCache::FinishCopy(Entry& entry) {
    entry.mpBuffer.reset();
    entry.mpDestination = nullptr;
    if (entry.mErrors == 0 && entry.mOffset == entry.mSize &&
        mpLocation->RenameResource(Symbol(entry.mTempName), entry.mFileName)) {
        NotifyCacheWritten();
        Ptr<DataStream> copy = mpLocation->OpenStream(Symbol(entry.mFileName), ResourceConcreteLocation::eStreamMode_Read, 0);
        if (copy != nullptr && entry.mpRequester->UseCachedStream(copy))
            entry.mState = eState_HandedOver;
    }
    if (entry.mState != eState_HandedOver) {
        ++mFailureCount;
        ConsolePrintf("Disk cache: the copy of '%s' failed\n", entry.mFileName.c_str());
    }
}

void DiskCache::Update() {
    if (mpLocation == nullptr)
        OpenLocation();
    if (mpLocation == nullptr)
        return;
    // Urgent entries are copied whole within this call, however many blocks they have, so the
    // caller waits for all of them.
    while (!mUrgent.empty()) {
        std::unique_ptr<Entry> entry = std::move(mUrgent.front());
        mUrgent.pop_front();
        if (StartCopy(*entry))
            while (PollCopy(*entry)) {
            }
        mDone.push_back(std::move(entry));
    }
    // Entries move to mDone whether they succeeded or not, and keep their record in use there
    // until CancelFor releases them.
    if (mpCurrent != nullptr && !PollCopy(*mpCurrent))
        mDone.push_back(std::move(mpCurrent));
    // Entries that need no copying, or cannot be copied, are passed over in the same update until
    // one starts. Its first block follows at the next update.
    while (mpCurrent == nullptr && !mNormal.empty()) {
        std::unique_ptr<Entry> entry = std::move(mNormal.front());
        mNormal.pop_front();
        if (StartCopy(*entry))
            mpCurrent = std::move(entry);
        else
            mDone.push_back(std::move(entry));
    }
}

// Gives the requester its source back and drops the entry's use of the record. The last user's
// record moves to the end of the list, so among files of equal size Evict takes those released
// earlier first.
void DiskCache::Release(Entry& entry) {
    entry.mpBuffer.reset();
    entry.mpDestination = nullptr;
    entry.mpRequester->RestoreSourceStream();
    if (entry.mpRecord != nullptr && --entry.mpRecord->mUsers == 0) {
        auto it = std::find_if(mRecords.begin(), mRecords.end(), [&](const Record& r) { return &r == entry.mpRecord; });
        mRecords.splice(mRecords.end(), mRecords, it);
    }
    entry.mpRecord = nullptr;
}

void DiskCache::CancelIn(EntryList& list, DiskCacheRequester* requester) {
    for (auto it = list.begin(); it != list.end();) {
        if ((*it)->mpRequester == requester) {
            Release(**it);
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

// Searches all three lists and the current copy, since one requester may have entries in several
// places.
void DiskCache::CancelFor(DiskCacheRequester* requester) {
    CancelIn(mNormal, requester);
    CancelIn(mUrgent, requester);
    CancelIn(mDone, requester);
    if (mpCurrent != nullptr && mpCurrent->mpRequester == requester) {
        Release(*mpCurrent);
        mpCurrent.reset();
    }
}

// An entry that is being copied as mpCurrent, or is already in mDone, does not count as queued.
bool DiskCache::IsQueued(DiskCacheRequester* requester) const {
    for (const EntryList* list : {&mNormal, &mUrgent})
        for (const auto& entry : *list)
            if (entry->mpRequester == requester)
                return true;
    return false;
}

// Moves the first match only. The splice keeps the entry object itself, and a copy already in
// progress is not in mNormal and goes on block by block.
void DiskCache::Promote(const Ptr<DataStream>& source) {
    for (auto it = mNormal.begin(); it != mNormal.end(); ++it)
        if ((*it)->mpSource == source) {
            mUrgent.splice(mUrgent.end(), mNormal, it);
            return;
        }
}
