/*
 * Opens sounds without blocking, counts their uses and decides when they are released, and loads
 * banks for as long as they have owners. Acquire creates an entry and starts the open; FindReady
 * hands the sound out once the back end has finished, and Release gives a use back. Preload
 * requests each hold one use of their sound, so evicting a request can free it. Maintain drives
 * the deferred work: it expires requests, finishes postponed releases, erases dead entries and
 * feeds queued preloads back into Acquire. Bank owner changes only set a flag, which
 * LoadChangedBanks acts on, and the name directory follows in the next Maintain.
 */
#include "sound/audio/SoundCache.h"

#include <algorithm>

#include "core/base/Ptr.h"
#include "core/time/EngineFrameCounters.h"
#include "core/time/FrameTimer.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/ResourceFinder.h"
#include "sound/SoundBackendBank.h"
#include "sound/SoundBackendSound.h"
#include "sound/SoundBackendSystem.h"
#include "sound/SoundFile.h"
#include "sound/SoundMemory.h"
#include "sound/audio/AudioThread.h"
#include "sound/queues/SoundMessages.h"

namespace SoundSystemInternal {

namespace {

float SoundCacheEngineNow() { return FrameTimer::Get().GetGameTime(); }
int32_t SoundCacheEngineBatch() { return EngineFrameCounters::GetPreloadBatchNumber(); }
uint64_t SoundCacheMemoryUsed() { return SoundMemory::GetUsedBytes(); }
bool SoundCacheMemoryFailed() { return SoundMemory::HasAllocationFailed(); }
void SoundCacheClearMemoryFailed() { SoundMemory::ClearAllocationFailed(); }

// A null sound counts as idle, so an entry without a handle never holds up a pending release.
bool SoundCacheIsBusy(const SoundBackendSound* sound) {
    return sound != nullptr && sound->GetOpenState() == SoundOpenState::eLoading;
}

}  // namespace

AudioThread::SoundCache::SoundCache(Context& context)
    : mpNow(&SoundCacheEngineNow), mpBatchNumber(&SoundCacheEngineBatch), mpMemoryUsed(&SoundCacheMemoryUsed),
      mpMemoryFailed(&SoundCacheMemoryFailed), mpClearMemoryFailed(&SoundCacheClearMemoryFailed), mContext(context) {}

// The destructor reaches the back end through mContext, so the context must outlive the cache.
AudioThread::SoundCache::~SoundCache() { ReleaseAll(); }

SoundBackendSystem* AudioThread::SoundCache::System() const { return mContext.mpLowLevelSystem; }

// Only opening entries are touched. A releasing entry therefore stays releasing when its read
// ends, and FinishPendingReleases can free it without it turning ready in between.
void AudioThread::SoundCache::RefreshOpenState(SoundEntry& entry) {
    if (entry.mState != eOpening || entry.mpHandle == nullptr)
        return;
    switch (entry.mpHandle->GetOpenState()) {
    case SoundOpenState::eLoading:
        return;
    case SoundOpenState::eError:
        entry.mState = eFailed;
        return;
    case SoundOpenState::eReady:
        // The back end's sounds have no sub-sounds: the file's sound is the one to play.
        entry.mpReady = entry.mpHandle;
        entry.mState = eReady;
        return;
    }
}

// An existing request comes back unchanged and adds no use, so a sound's request holds a single
// use however often the sound is preloaded.
AudioThread::SoundCache::Request& AudioThread::SoundCache::FindOrCreateRequest(const Key& key, bool event) {
    auto found = mRequests.find(key);
    if (found != mRequests.end())
        return found->second;
    Request& request = mRequests[key];
    request.mbEvent = event;
    // A sound request holds one use of its sound.
    if (!event) {
        auto entry = mSounds.find(key);
        if (entry != mSounds.end())
            ++entry->second.mUses;
    }
    return request;
}

bool AudioThread::SoundCache::IsPending(const Key& key) const {
    return std::find(mPendingReleases.begin(), mPendingReleases.end(), key) != mPendingReleases.end();
}

void AudioThread::SoundCache::RemovePending(const Key& key) {
    mPendingReleases.erase(std::remove(mPendingReleases.begin(), mPendingReleases.end(), key), mPendingReleases.end());
}

AudioThread::SoundCache::Request* AudioThread::SoundCache::Acquire(const Key& key, int32_t mode, bool wholeSound,
                                                                   float startTime, float expiry, int32_t batch) {
    const bool stream = mode == eMode_Stream || mode == eMode_PreloadStream;
    const bool countsUse = mode == eMode_Sample || mode == eMode_Stream;
    auto found = mSounds.find(key);
    if (found != mSounds.end()) {
        SoundEntry& entry = found->second;
        // The release was postponed only because the file was being read, so the handle is still
        // good. Taking the key off the pending list keeps FinishPendingReleases from freeing a
        // sound that is wanted again.
        if (entry.mState == eReleasing || IsPending(key)) {
            RemovePending(key);
            entry.mState = entry.mpReady != nullptr ? eReady : eOpening;
        }
        // An entry whose open failed after it got a handle is also answered here, so its file is
        // not opened again until the entry has been released. One that was refused outright has no
        // handle and is retried below.
        if (entry.mpHandle != nullptr) {
            if (countsUse)
                ++entry.mUses;
            if (batch == -1)
                return nullptr;
            Request& request = FindOrCreateRequest(key, false);
            request.mStartTime = startTime;
            request.mBatch = batch;
            // The later expiry wins: a request lasting until 20 stays at 20 when asked again with
            // 12. No expiry is -1, so such a request takes on a new expiry of 30.
            request.mExpiry = std::max(request.mExpiry, expiry);
            return &request;
        }
        RemovePending(key);
        // Opened again below; not erased by the pass that runs first.
        entry.mState = eUnopened;
    } else {
        SoundEntry& fresh = mSounds[key];
        fresh.mKey = key;
        // A request that outlived the key's last sound (a temporary shutdown, a moved file)
        // still holds its use, and gives it back when it goes.
        auto request = mRequests.find(key);
        if (request != mRequests.end() && !request->second.mbEvent)
            fresh.mUses = 1;
    }
    // Running the pass first lets expired or evicted sounds go before another is opened. When
    // Acquire is itself called from the pass, through StepSoundPreloads, this returns at once.
    Maintain();
    // The pass may erase entries and open others, so the entry is looked up afresh instead of
    // keeping a reference from before the call.
    SoundEntry& entry = mSounds[key];
    entry.mKey = key;
    entry.mbWholeSound = wholeSound;
    entry.mbStream = stream;
    entry.mState = eOpening;
    SoundBackendSound* sound = nullptr;
    if (System() != nullptr) {
        char name[64];
        SoundFile::MakeName(name, sizeof(name), key.mLocation, key.mName);
        sound = System()->CreateSound(
            name, eSoundOpen_Loop | eSoundOpen_NonBlocking | (stream ? static_cast<uint32_t>(eSoundOpen_Stream) : 0u));
    }
    Request* request = nullptr;
    if (batch != -1) {
        // The entry already exists here, so a new request finds it and adds its use. With
        // eMode_Sample and a batch of 7, a new sound ends up with two uses, one for the request
        // and one for the caller, and each has to be given back.
        request = &FindOrCreateRequest(key, false);
        request->mStartTime = startTime;
        request->mExpiry = expiry;
        request->mBatch = batch;
    }
    if (sound == nullptr) {
        // Refused at once: no open will ever finish, so the entry fails now rather than wait.
        entry.mState = eFailed;
        return request;
    }
    if (countsUse)
        ++entry.mUses;
    entry.mpHandle = sound;
    // Reading the state straight away makes a sound that is ready already playable without waiting
    // for a pass.
    RefreshOpenState(entry);
    return request;
}

// The state is refreshed on demand, so a finished open is seen even between passes. The cache
// keeps ownership of the sound; a use added here has to be returned through Release.
SoundBackendSound* AudioThread::SoundCache::FindReady(const Key& key, bool addUse) {
    auto found = mSounds.find(key);
    if (found == mSounds.end())
        return nullptr;
    RefreshOpenState(found->second);
    if (found->second.mState != eReady)
        return nullptr;
    if (addUse)
        ++found->second.mUses;
    return found->second.mpReady;
}

// A key without an entry has not failed, so the answer is false for sounds that were never
// acquired or are already erased.
bool AudioThread::SoundCache::HasFailed(const Key& key) {
    auto found = mSounds.find(key);
    if (found == mSounds.end())
        return false;
    RefreshOpenState(found->second);
    return found->second.mState == eFailed;
}

bool AudioThread::SoundCache::IsUnopened(const Key& key) const {
    auto found = mSounds.find(key);
    return found != mSounds.end() && found->second.mState == eUnopened;
}

void AudioThread::SoundCache::ReleaseEntry(SoundEntry& entry) {
    // Removing the key first keeps it in the pending list at most once, even when the entry is
    // released repeatedly during one read.
    RemovePending(entry.mKey);
    // A sound whose file is still being read is not released on the spot; it waits in
    // mPendingReleases until FinishPendingReleases finds it idle.
    if (SoundCacheIsBusy(entry.mpHandle)) {
        entry.mState = eReleasing;
        mPendingReleases.push_back(entry.mKey);
        return;
    }
    if (entry.mpHandle != nullptr && System() != nullptr)
        System()->ReleaseSound(entry.mpHandle);
    entry.mpHandle = nullptr;
    entry.mpReady = nullptr;
    entry.mState = eReleased;
}

void AudioThread::SoundCache::Release(const Key& key, bool releaseNow) {
    auto request = mRequests.find(key);
    // An event's sample data lives with its bank: nothing is held for its request.
    if (request != mRequests.end() && request->second.mbEvent)
        return;
    auto found = mSounds.find(key);
    if (found == mSounds.end())
        return;
    SoundEntry& entry = found->second;
    // The count from before the decrement decides. From 2 uses one remains and the sound stays;
    // from 1 it is released if releaseNow is set; at 0 nothing is left to give back, so a surplus
    // call does nothing.
    const int32_t uses = entry.mUses;
    if (entry.mUses > 0)
        --entry.mUses;
    if (uses == 1 && releaseNow)
        ReleaseEntry(entry);
}

void AudioThread::SoundCache::DropRequest(const Key& key) {
    auto request = mRequests.find(key);
    if (request == mRequests.end() || request->second.mbEvent)
        return;
    Evict(request);
}

// Nothing is opened here. StepSoundPreloads takes the item up in a later pass, after sorting the
// list by start time.
void AudioThread::SoundCache::QueueSoundPreload(const Key& key, float startTime, float expiry, int32_t batch) {
    SoundPreload preload;
    preload.mKey = key;
    preload.mStartTime = startTime;
    preload.mExpiry = expiry;
    preload.mBatch = batch;
    mSoundPreloads.push_back(preload);
    mbSoundPreloadsNeedSorting = true;
}

void AudioThread::SoundCache::QueueEventPreload(const Symbol& eventKey, float startTime, float expiry, int32_t batch) {
    mEventPreloads.push_back({eventKey, startTime, expiry, batch});
    mbEventPreloadsNeedSorting = true;
}

// A sound preload counts as pending until it has been measured and handed to Acquire; the open
// that Acquire then starts is not waited for.
void AudioThread::SoundCache::PreloadsPending(uint8_t* pResult) const {
    if (mSoundPreloads.empty() && mEventPreloads.empty())
        *pResult = 1;
}

// Release must run while the request still exists, because it reads mbEvent from it to leave
// events alone. The iterator is passed by reference and moves on to the next request, so the
// calling loops must not advance it themselves.
void AudioThread::SoundCache::Evict(std::map<Key, Request>::iterator& request) {
    const Key key = request->first;
    Release(key, true);
    request = mRequests.erase(mRequests.find(key));
}

void AudioThread::SoundCache::ExpireRequests(float now, int32_t batch) {
    for (auto it = mRequests.begin(); it != mRequests.end();) {
        const Request& request = it->second;
        // A request survives its own batch and the next one: at batch 7, requests of batch 6 stay
        // and those of batch 5 go, whatever their expiry. A negative expiry switches off only the
        // time test.
        if ((request.mExpiry >= 0.0f && request.mExpiry < now) || request.mBatch < batch - 1)
            Evict(it);
        else
            ++it;
    }
}

// Only requests without an expiry are given up here; timed ones are left to ExpireRequests.
// Evicting a request frees its sound only if no other use remains.
void AudioThread::SoundCache::RelieveMemoryPressure() {
    const uint64_t used = mpMemoryUsed();
    bool failed = mpMemoryFailed();
    for (auto it = mRequests.begin(); it != mRequests.end();) {
        if (used <= SoundMemory::kHighWaterMark && !failed)
            break;
        if (it->second.mExpiry < 0.0f)
            Evict(it);
        else
            ++it;
        failed = mpMemoryFailed();
    }
}

// Keys whose sound is still loading stay for a later pass. A key whose entry no longer exists is
// just dropped from the list.
void AudioThread::SoundCache::FinishPendingReleases() {
    for (auto it = mPendingReleases.begin(); it != mPendingReleases.end();) {
        auto found = mSounds.find(*it);
        if (found != mSounds.end() && SoundCacheIsBusy(found->second.mpHandle)) {
            ++it;
            continue;
        }
        if (found != mSounds.end()) {
            SoundEntry& entry = found->second;
            if (entry.mpHandle != nullptr && System() != nullptr)
                System()->ReleaseSound(entry.mpHandle);
            entry.mpHandle = nullptr;
            entry.mpReady = nullptr;
            entry.mState = eReleased;
        }
        it = mPendingReleases.erase(it);
    }
}

void AudioThread::SoundCache::StepSoundPreloads() {
    if (mbSoundPreloadsNeedSorting) {
        // The stable sort keeps requests with equal start times in the order they were queued.
        std::stable_sort(mSoundPreloads.begin(), mSoundPreloads.end(),
                         [](const SoundPreload& a, const SoundPreload& b) { return a.mStartTime < b.mStartTime; });
        mbSoundPreloadsNeedSorting = false;
    }
    // With 13 items queued, the first 10 are visited. Items still loading stay at the front and
    // use up visits in the next pass too.
    const size_t visits = std::min<size_t>(mSoundPreloads.size(), kPreloadsPerPass);
    for (size_t i = 0; i < visits; ++i) {
        SoundPreload& item = mSoundPreloads[i];
        if (item.mpHandle == nullptr) {
            // Opened as a stream, which reads only the file's head, to learn its length.
            char name[64];
            SoundFile::MakeName(name, sizeof(name), item.mKey.mLocation, item.mKey.mName);
            item.mpHandle = System() != nullptr
                                ? System()->CreateSound(name, eSoundOpen_Stream | eSoundOpen_NonBlocking)
                                : nullptr;
            // A file that cannot be opened is dropped without a message.
            item.mbDone = item.mpHandle == nullptr;
            if (item.mbDone)
                continue;
        }
        const SoundOpenState state = item.mpHandle->GetOpenState();
        if (state == SoundOpenState::eLoading)
            continue;
        // The length has to be read before the handle is released. A sound of 9999 ms is still
        // held whole, while one of 10000 ms is streamed.
        const uint32_t lengthMs = item.mpHandle->GetLengthMs();
        System()->ReleaseSound(item.mpHandle);
        item.mpHandle = nullptr;
        item.mbDone = true;
        // Acquire opens the file a second time, now in the mode its length calls for. Its nested
        // Maintain returns at once, so the preload list does not change while item refers into it.
        // A sound that ended in an error is dropped.
        if (state == SoundOpenState::eReady)
            Acquire(item.mKey, lengthMs > kLongestSampleMs ? eMode_PreloadStream : eMode_PreloadSample, false,
                    item.mStartTime, item.mExpiry, item.mBatch);
    }
    mSoundPreloads.erase(std::remove_if(mSoundPreloads.begin(), mSoundPreloads.end(),
                                        [](const SoundPreload& item) { return item.mbDone; }),
                         mSoundPreloads.end());
}

void AudioThread::SoundCache::StepEventPreloads() {
    if (mbEventPreloadsNeedSorting) {
        std::stable_sort(mEventPreloads.begin(), mEventPreloads.end(),
                         [](const EventPreload& a, const EventPreload& b) { return a.mStartTime < b.mStartTime; });
        mbEventPreloadsNeedSorting = false;
    }
    const size_t visits = std::min<size_t>(mEventPreloads.size(), kPreloadsPerPass);
    for (size_t i = 0; i < visits; ++i) {
        const EventPreload& item = mEventPreloads[i];
        // The event's samples were decoded with its bank; the request keeps the bookkeeping.
        if (item.mBatch == -1 || mContext.FindEventGuid(item.mEventKey) == nullptr)
            continue;
        // The empty location makes this an event key, matching the form described for Key.
        const Key key{item.mEventKey, Symbol()};
        auto found = mRequests.find(key);
        if (found == mRequests.end()) {
            Request& request = FindOrCreateRequest(key, true);
            request.mStartTime = item.mStartTime;
            request.mExpiry = item.mExpiry;
            request.mBatch = item.mBatch;
        } else {
            found->second.mStartTime = item.mStartTime;
            found->second.mBatch = item.mBatch;
            found->second.mExpiry = std::max(found->second.mExpiry, item.mExpiry);
        }
    }
    mEventPreloads.erase(mEventPreloads.begin(), mEventPreloads.begin() + static_cast<std::ptrdiff_t>(visits));
}

void AudioThread::SoundCache::Maintain() {
    // StepSoundPreloads calls Acquire, which calls Maintain again. Without this guard the nested
    // pass could change the lists and maps that the outer one is walking.
    if (mbMaintaining)
        return;
    mbMaintaining = true;
    // States are refreshed first, so that the steps below work with what the back end has finished
    // by now.
    for (auto& pair : mSounds)
        RefreshOpenState(pair.second);
    // The order matters: expiry and memory pressure drop uses, finished releases turn into
    // released entries, and the erase loop can then remove them in this same pass.
    ExpireRequests(mpNow(), mpBatchNumber());
    RelieveMemoryPressure();
    FinishPendingReleases();
    // A sound released while still in use (its file moved) keeps its entry, and so its count,
    // until those users give their uses back: a sound opened again in the meantime counts them.
    for (auto it = mSounds.begin(); it != mSounds.end();)
        it = it->second.mState == eReleased && it->second.mUses == 0 ? mSounds.erase(it) : std::next(it);
    StepSoundPreloads();
    StepEventPreloads();
    if (mbDirectoryDirty) {
        mbDirectoryDirty = false;
        mContext.RebuildNameDirectory();
        // Buses of banks loaded (or gone) since start-up join (or leave) the bus map; during a
        // temporary shutdown the map waits, detached, for the restart.
        if (mContext.mbStudioBanksLoaded && !mContext.mbTemporarilyShutDown)
            mContext.RebuildStudioBuses(true);
        // This has to follow the rebuild, since it looks the channels' names up in the new
        // directory.
        MarkMissingEvents();
    }
    // The flag is cleared only after RelieveMemoryPressure has read it; cleared earlier, a failed
    // allocation would not lead to evictions.
    mpClearMemoryFailed();
    mbMaintaining = false;
}

// The flag is written both ways, so a channel marked missing recovers once a rebuilt directory
// knows its name again. Waiting channels are checked as well as active ones.
void AudioThread::SoundCache::MarkMissingEvents() {
    for (const auto* map : {&mContext.mChannels, &mContext.mPendingChannels}) {
        for (const auto& pair : *map) {
            Channel& channel = *pair.second;
            const int32_t kind = channel.GetKind();
            if (kind == Channel::eKind_Event || kind == Channel::eKind_Dialog)
                channel.SetEventMissing(mContext.FindEventGuid(channel.GetName()) == nullptr);
            else if (kind == Channel::eKind_Snapshot)
                channel.SetEventMissing(mContext.FindBusGuid(channel.GetName()) == nullptr);
        }
    }
}

// Entries are only marked here and never erased, which keeps the loop's iterator valid; Maintain
// removes them once their uses are gone. A name that no longer resolves to a location counts as
// moved.
void AudioThread::SoundCache::ReleaseMovedSounds() {
    for (auto& pair : mSounds) {
        Ptr<ResourceConcreteLocation> location = ResourceFinder::LocateConcrete(pair.first.mName);
        if (location != nullptr && location->GetName() == pair.first.mLocation)
            continue;
        if (pair.second.mpHandle == nullptr) {
            RemovePending(pair.first);
            pair.second.mState = eReleased;
        } else {
            ReleaseEntry(pair.second);
        }
    }
}

// Owners form a set, so an owner that adds itself twice is gone after one removal. The bank is not
// loaded until LoadChangedBanks runs.
void AudioThread::SoundCache::AddBankOwner(const Key& bank, const Symbol& owner) {
    mBanks[bank].mOwners.insert(owner);
    mbBanksChanged = true;
}

void AudioThread::SoundCache::RemoveBankOwner(const Key& bank, const Symbol& owner) {
    auto found = mBanks.find(bank);
    if (found != mBanks.end())
        found->second.mOwners.erase(owner);
    mbBanksChanged = true;
}

// Only the first bank of that name in key order loses the owner; one of the same name at another
// location keeps it.
void AudioThread::SoundCache::RemoveBankOwnerByName(const Symbol& bankName, const Symbol& owner) {
    for (auto& pair : mBanks) {
        if (pair.first.mName == bankName) {
            pair.second.mOwners.erase(owner);
            break;
        }
    }
    mbBanksChanged = true;
}

void AudioThread::SoundCache::RemoveOwnerFromAllBanks(const Symbol& owner) {
    for (auto& pair : mBanks)
        pair.second.mOwners.erase(owner);
    mbBanksChanged = true;
}

SoundBackendBank* AudioThread::SoundCache::LoadBank(const Key& key) {
    if (System() == nullptr)
        return nullptr;
    char name[64];
    SoundFile::MakeName(name, sizeof(name), key.mLocation, key.mName);
    SoundBackendBank* bank = nullptr;
    return SoundBackendBank::Load(*System(), name, &bank) == eSoundBackend_Ok ? bank : nullptr;
}

void AudioThread::SoundCache::LoadChangedBanks() {
    if (!mbBanksChanged)
        return;
    mbBanksChanged = false;
    const size_t before = mBanks.size();
    for (auto it = mBanks.begin(); it != mBanks.end();) {
        if (!it->second.mOwners.empty()) {
            ++it;
            continue;
        }
        if (System() != nullptr)
            System()->UnloadBank(it->second.mpBank);
        it = mBanks.erase(it);
    }
    if (mBanks.size() != before)
        mbDirectoryDirty = true;
    for (auto& pair : mBanks) {
        // A stored pointer is not enough: the system is asked whether it still holds the bank, and
        // if not, the bank is loaded again.
        if (pair.second.mpBank != nullptr && System() != nullptr && System()->HasBank(pair.second.mpBank))
            continue;
        // A bank that does not load stays without one; the next change tries it again.
        pair.second.mpBank = LoadBank(pair.first);
        if (pair.second.mpBank != nullptr) {
            mbDirectoryDirty = true;
            pair.second.mbFailureReported = false;
        } else if (!pair.second.mbFailureReported && System() != nullptr) {
            // The file is read here, not by the bank resource's load: the main thread marks
            // the resource failed, where waits for it look.
            const Symbol payload[2] = {pair.first.mName, pair.first.mLocation};
            // The flag takes the result of the post, so if PostToMain answers false, the next
            // failed attempt reports again.
            pair.second.mbFailureReported =
                AudioThread::PostToMain(mContext, SoundMessage::kEventBankLoadFailed, payload, sizeof(payload));
        }
    }
}

// Requests are kept while the sound entries go. When such a sound is acquired again, Acquire
// starts its count at 1 for the use that the surviving request still holds.
void AudioThread::SoundCache::ReleaseForShutdown() {
    mPendingReleases.clear();
    // The back end stops a sound's channels before it releases the sound.
    for (auto& pair : mSounds) {
        if (pair.second.mpHandle != nullptr && System() != nullptr)
            System()->ReleaseSound(pair.second.mpHandle);
    }
    mSounds.clear();
}

// The entries and their owners stay, with null banks, so that ReloadBanks knows what to load after
// the restart.
void AudioThread::SoundCache::UnloadBanks() {
    for (auto& pair : mBanks) {
        if (pair.second.mpBank != nullptr && System() != nullptr)
            System()->UnloadBank(pair.second.mpBank);
        pair.second.mpBank = nullptr;
    }
    mbDirectoryDirty = true;
}

void AudioThread::SoundCache::ReloadBanks() {
    for (auto& pair : mBanks) {
        if (pair.second.mpBank == nullptr)
            pair.second.mpBank = LoadBank(pair.first);
    }
    mbDirectoryDirty = true;
}

void AudioThread::SoundCache::ReleaseAll() {
    // Sounds opened only for measuring belong to the preload items and not to mSounds, so
    // ReleaseForShutdown does not reach them.
    for (auto& preload : mSoundPreloads) {
        if (preload.mpHandle != nullptr && System() != nullptr)
            System()->ReleaseSound(preload.mpHandle);
        preload.mpHandle = nullptr;
    }
    ReleaseForShutdown();
    UnloadBanks();
    // The bank entries can go only after UnloadBanks, which walks them to find the banks to
    // unload.
    mBanks.clear();
    mRequests.clear();
}

}  // namespace SoundSystemInternal
