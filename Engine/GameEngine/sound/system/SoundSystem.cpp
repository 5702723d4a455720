/*
 * Runs the main thread's side of sound: it turns plays, channel changes, bus values and bank
 * requests into byte messages for the audio thread and applies the answers that come back.
 * SoundSystem's static functions work on one global system and mostly record requests, which
 * Update sends in a fixed order. Queue A carries a frame's batch and is refilled once the audio
 * thread has taken the last one; queue B carries requests that go at once or wait for a reply;
 * queue M brings the answers. Data both threads use is changed under BeginHold and EndHold.
 */
#include "sound/system/SoundSystem.h"

#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "containers/DCArray.h"
#include "containers/Set.h"
#include "core/console/ConsoleBase.h"
#include "core/text/KeySymbols.h"
#include "core/text/String.h"
#include "core/text/SymbolTable.h"
#include "core/time/Timer.h"
#include "os/sync/CriticalSection.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/ResourceFinder.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/types/SoundData.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"
#include "script/runtime/PlaybackController.h"
#include "sound/SoundBackendSystem.h"
#include "sound/SoundBusResources.h"
#include "sound/SoundTypes.h"
#include "sound/audio/SoundCache.h"
#include "sound/queues/ReplySlot.h"
#include "sound/queues/SoundMessages.h"
#include "sound/services/SoundBackendServices.h"
#include "sound/system/SoundSystemImplementation.h"

using SoundSystemInternal::AudioThread;
namespace SoundMessage = SoundSystemInternal::SoundMessage;

// Stands as an owner in mLoadedBanks, mPendingLoads and mPendingUnloads for the banks that the
// bank maps ask to have loaded globally, so that they pass through the same requests as a bank
// loaded for a named owner.
const Symbol SoundSystem::kGloballyLoadedBanks("GLOBALLY LOADED BANKS");

namespace {

SoundSystem* spSoundSystem = nullptr;
// A system whose audio thread was abandoned at shutdown, kept to the process's end.
SoundSystem* spAbandonedSoundSystem = nullptr;
// Holds a resource change reported while no system exists. The next initialization moves it into
// the new system's own flag and clears it here, so the change leads to one bank map scan.
bool sbPendingResourcesChanged = false;
// The thread that called Initialize or InitializeForTests. SoundSysPostPreload compares against it
// to choose between the queues' main-thread path and the side buffer.
std::thread::id sSoundMainThread;

// How long start-up waits for the audio thread's "InitComplete" before sound is switched off.
constexpr double kSoundInitLimitSeconds = 10.0;

template <typename T>
void SoundSysPut(uint8_t* payload, size_t offset, const T& value) {
    // A byte copy, because a payload offset need not suit the alignment of T. T has to be plain
    // data, and the offset plus its size has to lie inside the payload: nothing here checks it.
    std::memcpy(payload + offset, &value, sizeof(T));
}

template <typename T>
T SoundSysGet(const uint8_t* payload, size_t offset) {
    T value;
    std::memcpy(&value, payload + offset, sizeof(T));
    return value;
}

// Null before initialization and after Shutdown. Functions that only record a request can use
// this; those that need a working audio side go through SoundSysLive.
SoundSystemImplementation* SoundSysImpl() {
    return spSoundSystem != nullptr ? &spSoundSystem->GetImplementation() : nullptr;
}

// The implementation when the system runs and is not disabled; null otherwise.
SoundSystemImplementation* SoundSysLive() {
    SoundSystemImplementation* impl = SoundSysImpl();
    return impl != nullptr && !impl->IsOff() ? impl : nullptr;
}

// The one place where a line id becomes a wave name, so that starting a line and asking for its
// length look for the same wave.
Symbol SoundSysLineWave(int32_t lineId) {
    return SoundBackendServices::WaveNameSymbol(Symbol(), static_cast<uint32_t>(lineId));
}

// ---- Queue M handlers ----------------------------------------------------------------------

SoundSystemImplementation& SoundSysOwner(void* owner) { return *static_cast<SoundSystemImplementation*>(owner); }

// The payload is three bytes: disabled, bus system present, Studio master banks loaded. The
// completion flag is stored after them, so whoever sees it set finds the other three already
// filled in.
void SoundSysOnInitComplete(void* owner, const uint8_t* payload) {
    SoundSystemImplementation& impl = SoundSysOwner(owner);
    impl.mbDisabled = payload[0] != 0;
    impl.mbBusSystemPresent = payload[1] != 0;
    impl.mbStudioMasterBanksLoaded = payload[2] != 0;
    impl.mbInitComplete.store(true);
}

// "ChannelStopped" {id; stopped byte}: the audio thread's channel ended; the main thread's goes,
// and with the byte set so does the music entry holding it.
void SoundSysOnChannelStopped(void* owner, const uint8_t* payload) {
    const int32_t id = SoundSysGet<int32_t>(payload, 0);
    // Erasing an id that the table no longer has does nothing, so a channel dropped earlier on
    // this side can still be reported as ended.
    SoundSysOwner(owner).mChannels.erase(id);
    if (payload[4] != 0 && SoundSystem::GetModuleSteps().mpChannelStopped != nullptr)
        SoundSystem::GetModuleSteps().mpChannelStopped(id);
}

// "ChannelPlayed" {id; byte}: handed to the music system, when one is installed.
void SoundSysOnChannelPlayed(void*, const uint8_t* payload) {
    if (SoundSystem::GetModuleSteps().mpChannelPlayed != nullptr)
        SoundSystem::GetModuleSteps().mpChannelPlayed(SoundSysGet<int32_t>(payload, 0), payload[4]);
}

// "CreateBus" (56): the name (at most 31 characters), the key, a second key, the user-control
// index and the two filter bytes. An image the bus had is overwritten.
void SoundSysOnCreateBus(void* owner, const uint8_t* payload) {
    SoundSystemImplementation& impl = SoundSysOwner(owner);
    char name[32];
    std::memcpy(name, payload, sizeof(name));
    // The sender's 32 bytes may be full to the last one; the forced end keeps the Symbol and
    // String made from the buffer within it.
    name[31] = '\0';
    // A name decides the key by itself. The key at offset 32 is used just for a bus whose name is
    // blank.
    const Symbol key = name[0] != '\0' ? Symbol(name) : SoundSysGet<Symbol>(payload, 32);
    SoundSystemInternal::MainThread::Bus& bus = impl.mBuses[key];
    bus = SoundSystemInternal::MainThread::Bus();
    bus.mName = String(name);
    bus.mKey = key;
    bus.mSecondKey = SoundSysGet<Symbol>(payload, 40);
    bus.mUserControlIndex = SoundSysGet<int32_t>(payload, 48);
    bus.mbHasLowPass = payload[52] != 0;
    bus.mbHasHighPass = payload[53] != 0;
    // The cast lets one comparison check both ends: an index of -1 turns into 4294967295 and
    // fails, while 0 to 4 pass. A bus outside that range is kept in mBuses but has no user control
    // slot.
    if (static_cast<uint32_t>(bus.mUserControlIndex) <= 4)
        impl.mpUserControlBuses[bus.mUserControlIndex] = &bus;
}

// "AsyncSoundDataLengthResult" {resource name; seconds}: the sound data learns its length.
void SoundSysOnAsyncLength(void* owner, const uint8_t* payload) {
    SoundSystemImplementation& impl = SoundSysOwner(owner);
    const Symbol name = SoundSysGet<Symbol>(payload, 0);
    const float seconds = SoundSysGet<float>(payload, 8);
    // The loop goes on after a match, since several plays may be waiting for the same sound. The
    // sound data gets its length here; the plays' controllers get theirs later in the frame, from
    // CorrectUnknownLengths.
    for (const Ptr<SoundSystemImplementation::SoundInstanceParams>& play : impl.mUnknownLengthPlays) {
        if (play->mSource.mResource.GetObjectName() != name)
            continue;
        if (SoundData* sound = Handle<SoundData>(play->mSource.mResource).GetObject())
            sound->SetDuration(seconds);
    }
    // Raised outside the loop, so it is set even when no waiting play matched. The flag merely
    // makes CorrectUnknownLengths go through its list once.
    impl.mbAsyncLengthArrived = true;
}

// "EventBankLoadFailed" {bank file name; location}: the audio thread could not load the bank's
// file. The bank resource's own load never reads the file, so its record is marked failed here:
// a script waiting for the bank learns it cannot load, as for any other resource.
void SoundSysOnEventBankLoadFailed(void* owner, const uint8_t* payload) {
    const Symbol bank = SoundSysGet<Symbol>(payload, 0);
    ConsolePrintf("Sound: the event bank %s cannot be loaded\n", SymbolTable::NameOf(bank).c_str());
    if (HandleObjectCache::Get() == nullptr)
        return;
    HandleBase handle;
    handle.SetObject(ResourceAddress(bank), GetTypeDescription<SoundEventBankDummy>());
    if (HandleObjectInfo* info = handle.GetHandleObjectInfo()) {
        // A record that counts as loaded is unloaded first, so that it does not stand as loaded
        // and failed at the same time.
        if (info->IsLoaded())
            info->Unload();
        info->SetLoadFailed();
        SoundSysOwner(owner).mFailedBanks.push_back(handle);
    }
}

}  // namespace

// ---- Implementation ----------------------------------------------------------------------------

SoundSystemImplementation::SoundSystemImplementation() {
    // The handlers receive this pointer back as an untyped owner and cast it to
    // SoundSystemImplementation, so nothing else may be stored here. The table has to be filled
    // before Start, which waits for kInitComplete through these same handlers.
    mHandlers.mpOwner = this;
    mHandlers.Add(SoundMessage::kInitComplete, &SoundSysOnInitComplete);
    mHandlers.Add(SoundMessage::kChannelStopped, &SoundSysOnChannelStopped);
    mHandlers.Add(SoundMessage::kChannelPlayed, &SoundSysOnChannelPlayed);
    mHandlers.Add(SoundMessage::kCreateBus, &SoundSysOnCreateBus);
    mHandlers.Add(SoundMessage::kAsyncSoundDataLengthResult, &SoundSysOnAsyncLength);
    mHandlers.Add(SoundMessage::kSynchronize, &AudioThread::Rendezvous);
    mHandlers.Add(SoundMessage::kEventBankLoadFailed, &SoundSysOnEventBankLoadFailed);
    // The context is given the address once. RebuildWaveMapView therefore refills the same object
    // in place; replacing it by another would leave the audio side with the old address.
    mContext.mpWaveMaps = &mWaveMapView;
}

SoundSystemImplementation::~SoundSystemImplementation() { Stop(); }

// Leaves the context's bus pointers untouched when there is no resource cache, no such resource or
// a failed load. Initialize calls it before Start, so that the description is in place when the
// audio thread begins.
void SoundSystemImplementation::LoadMasterBusHolder() {
    if (HandleObjectCache::Get() == nullptr)
        return;
    Handle<SoundBusSystem::BusHolder> handle;
    handle.SetObjectByName("master.audiobus");
    // A game without the resource keeps the default buses: looked for before it is loaded, so
    // that its absence is not reported as a failed load.
    HandleObjectInfo* info = handle.GetHandleObjectInfo();
    if (info == nullptr || handle.HasLoadFailed() || (!info->IsLoaded() && !info->ResourceExists()))
        return;
    const SoundBusSystem::BusHolder* loaded = handle.GetObject();
    if (loaded == nullptr)
        return;  // the audio thread builds its default buses
    // The context points into this private copy, not into the loaded resource, so the description
    // does not depend on how long the resource stays loaded. The copy has to live as long as the
    // context uses its two pointers.
    mpMasterBusHolder = Ptr<SoundBusSystem::BusHolder>(new SoundBusSystem::BusHolder(*loaded));
    mContext.mpBusDescription = &mpMasterBusHolder->masterBus;
    mContext.mpBusAssetMap = &mpMasterBusHolder->assetMap;
}

// Every way of failing ends with mbDisabled and mbInitComplete both set, so that sound being off
// is a finished state and nothing goes on waiting for a report from the thread.
void SoundSystemImplementation::Start(double limitSeconds) {
    if (!AudioThread::Start(mContext, mQueueM)) {
        mbDisabled = true;
        mbInitComplete.store(true);
        return;
    }
    // There are two failures in this test: the wait ran out, or the report came and its handler
    // set mbDisabled.
    if (!AudioThread::WaitForInitComplete(mContext, mHandlers, mbInitComplete, limitSeconds) || mbDisabled) {
        // Tells the two apart: the completion flag is still clear only when no report arrived, and
        // that is the case the message describes.
        if (!mbInitComplete.load())
            ConsolePrintf("Sound: the audio thread did not report its start in %.0f s; sound is off\n", limitSeconds);
        mbDisabled = true;
        mbInitComplete.store(true);
    }
}

void SoundSystemImplementation::Stop() {
    if (mContext.mpThread != nullptr)
        AudioThread::Stop(mContext);
}

// Frees the string lists that folder preload messages carry by pointer, in the batch that was
// handed over but not taken and in the one still being written. It may run only when the audio
// thread has ended, as either side could otherwise free the same list; Shutdown calls it after
// Stop and leaves it out for an abandoned thread.
void SoundSystemImplementation::ReleaseUnsentPayloads() {
    const auto release = [](const SoundSystemInternal::MessageBuffer* buffer) {
        Symbol id;
        const uint8_t* cursor = nullptr;
        while (buffer != nullptr && buffer->Next(&id, &cursor)) {
            if (id != SoundMessage::kPreloadEventFolders)
                continue;
            DCArray<String>* lists[2];
            // The payload begins with the two list pointers themselves. They are copied out as
            // bytes, and deleting a null one does no harm.
            std::memcpy(lists, cursor, sizeof(lists));
            delete lists[0];
            delete lists[1];
        }
    };
    release(mContext.mQueueA.Take());
    release(mContext.mQueueA.WriteBuffer());
    // The written messages now hold pointers to freed lists, so they are removed before anything
    // can read them again.
    mContext.mQueueA.WriteBuffer()->Clear();
}

// An empty symbol means that the resource was not found. Callers take it as the sign to send no
// load message, or to give up the start of a dialog line.
Symbol SoundSystemImplementation::Locate(const Symbol& name) const {
    if (mpLocateForTests != nullptr)
        return mpLocateForTests(name);
    Ptr<ResourceConcreteLocation> location = ResourceFinder::LocateConcrete(name);
    return location ? location->GetName() : Symbol();
}

// The caller owns the returned copy and has to delete it unless a queued message hands it on. Null
// stands for an empty name as well as for a snapshot that is not loaded, and the callers send it
// on as no snapshot.
SoundBusSnapshot::Snapshot* SoundSystemImplementation::NewSnapshotParameters(const Symbol& name) const {
    if (name.IsEmpty())
        return nullptr;
    const SoundBusSnapshot::Snapshot* loaded = nullptr;
    if (mpFindSnapshotForTests != nullptr) {
        loaded = mpFindSnapshotForTests(name);
    } else if (HandleObjectCache::Get() != nullptr) {
        // Only a snapshot already loaded counts: the frame never waits for a load.
        Handle<SoundBusSnapshot::Snapshot> handle;
        handle.SetObject(ResourceAddress(name), GetTypeDescription<SoundBusSnapshot::Snapshot>());
        if (handle.IsLoaded())
            loaded = handle.GetObject();
    }
    return loaded != nullptr ? new SoundBusSnapshot::Snapshot(*loaded) : nullptr;
}

// Posts and flushes in one go, so the message does not wait for the frame's end. Without an audio
// thread there is nobody to wake: the message stays in the write buffer and counts as posted.
// False means that the post or the flush was refused.
bool SoundSystemImplementation::PostBAndWake(const Symbol& id, const void* payload, uint64_t length) {
    if (!mContext.mQueueB.Post(id, payload, length, &mContext.mWakeEvent))
        return false;
    return mContext.mpThread == nullptr || mContext.mQueueB.FlushAndWake(mContext.mWakeEvent);
}

// Stops the audio thread at a point where its data may be changed from here. The result is null
// when there is no thread to hold or it did not answer, and goes back to EndHold when the work is
// done.
CriticalSection* SoundSystemImplementation::BeginHold() {
    return mContext.mpThread != nullptr ? AudioThread::BeginHold(mContext) : nullptr;
}

void SoundSystemImplementation::EndHold(CriticalSection* hold) { AudioThread::EndHold(hold); }

void SoundSystemImplementation::DispatchQueueM() {
    // Repeated until a pass handles nothing, so that messages which become readable during one
    // pass are still handled in the same frame.
    while (mQueueM.Dispatch(mHandlers) > 0) {
    }
}

void SoundSystemImplementation::FlushQueueA() {
    // A flush that succeeds takes the waiting heartbeat along, so the next frame may post a new
    // one. After a flush that was refused the heartbeat is still in the buffer, and the flag has
    // to stay set.
    if (mContext.mQueueA.Flush()) {
        mbHeartbeatWaiting = false;
        mContext.mWakeEvent.Set();
    }
}

// The audio thread renders up to this reading of the clock before it takes what is sent after
// it (AudioThread::Context::RenderUntil); only a render by the clock needs it (the default
// device plays in real time). While the audio thread has not taken the last batch, the frame
// sends nothing else: the reading at the end of the write buffer is moved on rather than
// another one added.
void SoundSystemImplementation::PostClockReading() {
    if (mContext.mDevice == SoundDeviceKind::eDefault || mContext.mbManualClock)
        return;
    const double clock = mContext.ChannelClock();
    SoundSystemInternal::MessageBuffer* buffer = mContext.mQueueA.WriteBuffer();
    const uint64_t used = buffer->GetUsed();
    constexpr uint64_t kRecord = SoundSystemInternal::MessageBuffer::kHeaderSize + sizeof(clock);
    // With fewer bytes in use there cannot be a whole clock record at the end, and the address
    // below would lie before the buffer.
    if (used >= kRecord) {
        uint8_t* last = const_cast<uint8_t*>(buffer->GetData()) + used - kRecord;
        uint64_t id = 0;
        uint64_t length = 0;
        std::memcpy(&id, last, sizeof(id));
        std::memcpy(&length, last + 8, sizeof(length));
        // The bytes at this distance from the end may be the middle of some other message. The id
        // and the length are both compared before the eight bytes of the clock are overwritten.
        if (id == SoundMessage::kMainClock.GetCRC() && length == sizeof(clock)) {
            std::memcpy(last + SoundSystemInternal::MessageBuffer::kHeaderSize, &clock, sizeof(clock));
            return;
        }
    }
    PostA(SoundMessage::kMainClock, &clock, sizeof(clock));
}

void SoundSystemImplementation::PostHeartbeat() {
    // Keeps at most one heartbeat in the batch being written, however many frames pass before it
    // can be flushed. A post that is refused leaves the flag clear, so the next frame tries again.
    if (!mbHeartbeatWaiting)
        mbHeartbeatWaiting = PostA(SoundMessage::kHeartbeat, nullptr, 0);
}

// ---- Bank requests ---------------------------------------------------------------------------

void SoundSystemImplementation::ProcessBankRequests() {
    if (mPendingLoads.empty() && mPendingUnloads.empty()) {
        mbBanksSettled = true;  // no load pending
        return;
    }
    // A bank both requested and released in one frame is neither loaded nor unloaded.
    for (auto it = mPendingLoads.begin(); it != mPendingLoads.end();) {
        auto unloads = mPendingUnloads.find(it->first);
        if (unloads != mPendingUnloads.end()) {
            // For an owner that asks for banks 1 and 2 and releases 2 and 3, loads becomes {1} and
            // rest becomes {3}: bank 2 drops out of both sides and keeps the state it had.
            std::set<Symbol> loads;
            std::set<Symbol> rest;
            for (const Symbol& bank : it->second)
                if (unloads->second.count(bank) == 0)
                    loads.insert(bank);
            for (const Symbol& bank : unloads->second)
                if (it->second.count(bank) == 0)
                    rest.insert(bank);
            if (rest.empty())
                mPendingUnloads.erase(unloads);
            else
                unloads->second = rest;
            // Assigned last, since the loop that builds rest still has to see the full request.
            // With the shortened set, bank 2 of the example would remain in the unloads.
            it->second = loads;
        }
        // An owner whose requests have all been cancelled is removed. The erase returns the next
        // position, so the loop header does not advance by itself.
        it = it->second.empty() ? mPendingLoads.erase(it) : std::next(it);
    }
    for (const auto& [owner, banks] : mPendingLoads) {
        auto loaded = mLoadedBanks.find(owner);
        for (const Symbol& bank : banks) {
            // A bank that is already recorded for this owner is not sent again. Other owners are
            // not looked at: a bank wanted by two owners is sent once for each of them.
            if (loaded != mLoadedBanks.end() && loaded->second.count(bank) != 0)
                continue;
            const Symbol location = Locate(bank);
            if (location.IsEmpty())
                continue;
            uint8_t payload[24] = {};
            SoundSysPut(payload, 0, bank);
            SoundSysPut(payload, 8, location);
            SoundSysPut(payload, 16, owner);
            mContext.mQueueB.Post(SoundMessage::kLoadEventBank, payload, sizeof(payload));
        }
    }
    for (const auto& [owner, banks] : mPendingUnloads) {
        auto loaded = mLoadedBanks.find(owner);
        // When the owner gives up exactly what it has, one message with just the owner at offset
        // 16 replaces one for each bank; bank and location stay zero. With {1, 2} loaded,
        // releasing {1, 2} sends one message, releasing {1} sends one that names bank 1.
        if (loaded != mLoadedBanks.end() && loaded->second == banks) {
            uint8_t payload[24] = {};
            SoundSysPut(payload, 16, owner);
            mContext.mQueueB.Post(SoundMessage::kUnloadEventBank, payload, sizeof(payload));
            continue;
        }
        for (const Symbol& bank : banks) {
            uint8_t payload[24] = {};
            SoundSysPut(payload, 0, bank);
            SoundSysPut(payload, 8, Locate(bank));
            SoundSysPut(payload, 16, owner);
            mContext.mQueueB.Post(SoundMessage::kUnloadEventBank, payload, sizeof(payload));
        }
    }
    // The bank messages go on queue B, flushed here, and so do not depend on whether the audio
    // thread has taken the last batch of queue A.
    if (!mContext.mQueueB.WriteBuffer()->IsEmpty() && mContext.mQueueB.Flush())
        mContext.mWakeEvent.Set();
    // The record of loaded banks changes after the messages are made: the loops above compare with
    // the state before this frame, and an earlier update would make every new bank look loaded
    // already.
    for (const auto& [owner, banks] : mPendingLoads)
        mLoadedBanks[owner].insert(banks.begin(), banks.end());
    for (const auto& [owner, banks] : mPendingUnloads) {
        std::set<Symbol>& loaded = mLoadedBanks[owner];
        for (const Symbol& bank : banks)
            loaded.erase(bank);
    }
    mPendingLoads.clear();
    mPendingUnloads.clear();
    // Says that the requests have been handled on this side. Nothing here waits for the audio
    // thread to finish loading.
    mbBanksSettled = true;
}

void SoundSystemImplementation::UpdateBankMaps() {
    // Going through the maps means listing and loading resources, so it is done only after
    // NotifyResourcesChanged has raised the flag, or after a change noted before the system
    // existed.
    if (!mbResourcesChanged)
        return;
    mbResourcesChanged = false;
    Set<String> names;
    const String mask("*.soundeventbankmap");
    ResourceFinder::GetResourceNames(&names, &mask);
    mBankMapNames.clear();
    for (const String& name : names)
        mBankMapNames.insert(Symbol(name));
    static const Symbol kMasterBank("Master Bank.bank");
    static const Symbol kMasterStringsBank("Master Bank.strings.bank");
    std::set<Symbol> wanted;
    // The lookup creates the entry when it is missing, so that the comparisons below need no
    // special case. An entry that is still empty is removed at the end, after the last use of this
    // reference.
    std::set<Symbol>& global = mLoadedBanks[SoundSystem::kGloballyLoadedBanks];
    for (const Symbol& name : mBankMapNames) {
        Handle<SoundEventBankMap> handle;
        handle.SetObject(name);
        const SoundEventBankMap* map = handle.GetObject();
        // A map that cannot be loaded, or does not ask for global loading, adds nothing to wanted.
        // Its banks, if they were loaded globally before, end up among the stale ones.
        if (map == nullptr || !map->mbLoadAllBanksGlobally)
            continue;
        for (const auto& entry : map->mBankMap) {
            for (const String& bankName : entry.second) {
                const Symbol bank(String(bankName + ".bank"));
                // The master banks are added too, ahead of the test that skips them, so that they
                // are not taken for stale if the global set holds them.
                wanted.insert(bank);
                if (bank == kMasterBank || bank == kMasterStringsBank)
                    continue;  // the audio thread loads the master banks itself
                if (global.count(bank) == 0) {
                    mPendingLoads[SoundSystem::kGloballyLoadedBanks].insert(bank);
                    // Update calls ProcessBankRequests before this function, so the requests made
                    // here go out in a later frame. Until then IsReady must not report the banks
                    // as settled.
                    mbBanksSettled = false;
                }
            }
        }
    }
    // What is loaded globally but asked for by no current map. These banks go through the pending
    // unloads like any other release; global itself is not changed until that release is
    // processed.
    std::set<Symbol> stale;
    for (const Symbol& bank : global)
        if (wanted.count(bank) == 0)
            stale.insert(bank);
    if (!stale.empty())
        mPendingUnloads[SoundSystem::kGloballyLoadedBanks].insert(stale.begin(), stale.end());
    if (global.empty())
        mLoadedBanks.erase(SoundSystem::kGloballyLoadedBanks);
}

// ---- Dialog wave maps ------------------------------------------------------------------------

void SoundSystemImplementation::RebuildWaveMapView() {
    // Fills one list of wave tables per owner, banks in the order of the owner's map. The audio
    // side reads this object through the context, so callers run this inside a hold.
    mWaveMapView.clear();
    for (const auto& [owner, banks] : mWaveMaps) {
        std::vector<SoundWaveTable>& tables = mWaveMapView[owner];
        for (const auto& entry : banks)
            tables.push_back(entry.second->mWaveMap);
    }
}

const SoundBankWaveMapEntry* SoundSystemImplementation::FindDialogWave(const Symbol& owner,
                                                                         const Symbol& wave) const {
    // Searches one owner's banks in key order and returns the first match. The pointer leads into
    // the wave map itself and is good as long as that map stays loaded and unchanged.
    auto findIn = [&wave](const std::map<Symbol, Ptr<SoundBankWaveMap>>& banks) -> const SoundBankWaveMapEntry* {
        for (const auto& entry : banks) {
            auto found = entry.second->mWaveMap.find(wave);
            if (found != entry.second->mWaveMap.end())
                return &found->second;
        }
        return nullptr;
    };
    if (!owner.IsEmpty()) {
        auto found = mWaveMaps.find(owner);
        if (found != mWaveMaps.end())
            if (const SoundBankWaveMapEntry* entry = findIn(found->second))
                return entry;
    }
    // The owner had no such wave, or none was given: the wave is then taken from whichever owner
    // has it, the first in key order. A line can thus be found in a bank loaded for someone else.
    for (const auto& entry : mWaveMaps)
        if (const SoundBankWaveMapEntry* wave = findIn(entry.second))
            return wave;
    return nullptr;
}

// ---- Channels --------------------------------------------------------------------------------

namespace {

// A sound file whose play's properties say "Sound Data: Play as Stream" is played as a stream
// from then on (the mark is never taken away here).
void SoundSysMarkStreamIfRequested(const SoundSystemImplementation::SoundInstanceParams& data) {
    // Properties that are not loaded are passed over here, so the mark depends on what is loaded
    // when the channel is made.
    if (data.mSource.mKind != SoundSource::eKind_SoundData || !data.mProperties.IsLoaded())
        return;
    SoundData* sound = Handle<SoundData>(data.mSource.mResource).GetObject();
    PropertySet* properties = Handle<PropertySet>(data.mProperties).GetObject();
    if (sound == nullptr || properties == nullptr)
        return;
    const bool* stream = properties->GetKeyValue<bool>(kSymSoundDataPlayAsStream);
    // Kind 1 is the stream kind that SoundSysStartSound and QueryAsyncSoundDataLength test for
    // when they fill in their stream byte. The mark sits on the shared sound data and so holds for
    // its other plays as well.
    if (stream != nullptr && *stream)
        sound->SetKind(1);
}

}  // namespace

SoundSystemImplementation::SoundChannelState& SoundSystemImplementation::CreateChannelForPlay(const Ptr<SoundInstanceParams>& data,
                                                                                int32_t id, float timeOffset) {
    // Done before the channel exists, so that the start message built later in the frame already
    // sees the sound as a stream.
    SoundSysMarkStreamIfRequested(*data);
    if (id < 0)
        id = mNextId++;
    // A caller that passes an id of its own gets the entry of that id, an existing one included.
    // The returned reference stays good while other channels come and go, because the table keeps
    // its entries in place until they are erased.
    SoundChannelState& channel = mChannels[id];
    channel.mParameters.SetChannelId(id);
    channel.mpPlayData = data;
    channel.mTimeOffset = timeOffset;
    // The play data is set before this call, as an update without a play would ask for a stop. The
    // forced update fills the whole block, including the time, which the start message then
    // copies.
    channel.Update(*this, true);
    // PostChannelMessages looks at this bit first and sends the complete block in place of single
    // changes.
    channel.mParameters.SetChangeBits(SoundSystemInternal::MainThread::ChannelParameters::eChange_Start);
    return channel;
}

std::vector<int32_t> SoundSystemImplementation::CollectChangedChannels() {
    std::vector<int32_t> changed;
    // One counter reading for the frame: a read a channel was a fifth of the update.
    const uint64_t now = Timer::ReadCycles();
    const double secondsPerCycle = Timer::GetSecondsPerCycle();
    // The table is walked in rising id order, so the result is sorted. PostChannelMessages relies
    // on that when it looks for each id from the one before.
    for (auto& [id, channel] : mChannels) {
        channel.Update(*this, false, now, secondsPerCycle);
        if (channel.HasChanges())
            changed.push_back(id);
    }
    return changed;
}

namespace {

using SoundSysParams = SoundSystemInternal::MainThread::ChannelParameters;

// The start message of an event, snapshot or dialog line; false when it cannot start.
bool SoundSysStartEvent(SoundSystemImplementation& impl, SoundSystemImplementation::SoundChannelState& channel) {
    const SoundSystemImplementation::SoundInstanceParams& play = *channel.mpPlayData;
    // The id is at 0, the event key at 8, the channel block at 16 and the kind at 136. A dialog
    // line adds either the wave and its file's location at 144 and 152, or the owner, wave and
    // length at 160, 168 and 176. What is not written stays zero.
    uint8_t payload[184] = {};
    Symbol eventKey;
    int32_t kind = 0;
    bool dialog = false;
    if (play.mSource.mKind == SoundSource::eKind_EventName) {
        eventKey = play.mSource.mEventName.mEventGuid;
        kind = play.mSource.mEventName.GetKind();
        // The kinds sent are 0 to 2, where 1 is a snapshot and 2 a dialog line. An event name
        // without a key or with another kind cannot be started.
        if (eventKey.IsEmpty() || kind < 0 || kind > 2)
            return false;
        dialog = kind == 2;
    } else if (play.mSource.mKind == SoundSource::eKind_SnapshotData) {
        const SoundEventSnapshotData* snapshot = Handle<SoundEventSnapshotData>(play.mSource.mResource).GetObject();
        if (snapshot == nullptr)
            return false;
        eventKey = snapshot->mKey;
        kind = 1;
    } else {
        const SoundEventData* data = Handle<SoundEventData>(play.mSource.mResource).GetObject();
        if (data == nullptr)
            return false;
        eventKey = data->mEventGuid;
        // Event data has no kind of its own here: it becomes a dialog line when the play carries a
        // line id or names a wave.
        dialog = play.mLineId != 0 || !play.mDialogWave.IsEmpty();
        if (dialog)
            kind = 2;
    }
    if (dialog) {
        // A wave named by the play wins over the line id; the id is turned into a name only when
        // there is none.
        const Symbol wave = !play.mDialogWave.IsEmpty() ? play.mDialogWave : SoundSysLineWave(play.mLineId);
        // The line belongs to the bank of the agent that speaks it, while that agent lives.
        const Agent* speaker = play.mpAgent.Get();
        const Symbol owner = speaker != nullptr ? speaker->GetNameSymbol() : play.mDialogOwner;
        // A wave in a loaded bank is sent by owner and name, with its length. Otherwise it has to
        // exist as a resource of its own, and the start fails when that cannot be located either.
        if (const SoundBankWaveMapEntry* entry = impl.FindDialogWave(owner, wave)) {
            SoundSysPut(payload, 160, owner);
            SoundSysPut(payload, 168, wave);
            SoundSysPut(payload, 176, entry->fLengthSeconds);
        } else {
            const Symbol location = impl.Locate(wave);
            if (location.IsEmpty())
                return false;
            SoundSysPut(payload, 144, wave);
            SoundSysPut(payload, 152, location);
        }
    }
    SoundSysPut(payload, 0, channel.mParameters.GetChannelId());
    SoundSysPut(payload, 8, eventKey);
    // The block has to fit the 120 bytes between offset 16 and the kind at 136, which is written
    // after it. A field added to ChannelRequest would need a new layout here and on the receiving
    // side.
    std::memcpy(payload + 16, &channel.mParameters.GetBlock(), sizeof(SoundSystemInternal::ChannelRequest));
    SoundSysPut(payload, 136, kind);
    bool queued = impl.PostA(SoundMessage::kPlaySoundEventData, payload, sizeof(payload));
    // The values are sent right behind the start, whether or not they changed: PostChannelMessages
    // clears the list of changed names once a channel has started, so a value left out here would
    // not be sent until it changes again.
    for (const auto& [name, value] : channel.mEventParameterValues) {
        uint8_t change[24] = {};
        SoundSysPut(change, 0, channel.mParameters.GetChannelId());
        SoundSysPut(change, 8, name);
        SoundSysPut(change, 16, value);
        // The post stands before the &&, so that the remaining parameters are still posted after
        // one was refused. One refusal makes the whole start count as failed, and the channel is
        // dropped.
        queued = impl.PostA(SoundMessage::kChangeChannelEventParameter, change, sizeof(change)) && queued;
    }
    return queued;
}

// "ChangeChannelSnapshot" (24): id; at 8 a new copy of the named snapshot or null (which takes
// the channel's snapshot away), owned by the audio thread once queued; intensity at 16.
bool SoundSysPostSnapshot(SoundSystemImplementation& impl, const SoundSystemImplementation::SoundChannelState& channel) {
    const SoundSystemInternal::ChannelRequest& block = channel.mParameters.GetBlock();
    // May be null, which is sent on as it is and takes the channel's snapshot away.
    SoundBusSnapshot::Snapshot* snapshot = impl.NewSnapshotParameters(block.mSnapshotName);
    uint8_t payload[24] = {};
    SoundSysPut(payload, 0, channel.mParameters.GetChannelId());
    SoundSysPut(payload, 8, snapshot);
    SoundSysPut(payload, 16, block.mSnapshotIntensity);
    if (impl.PostA(SoundMessage::kChangeChannelSnapshot, payload, sizeof(payload)))
        return true;
    // The message was refused, so nobody else knows of the copy and it has to be freed here.
    delete snapshot;
    return false;
}

// "PlaySoundData" (152): id; name; location; unload-at-zero and stream bytes; the block at 32.
// A voice's sound is freed on the audio thread with its last use: a line is seldom heard twice.
bool SoundSysStartSound(SoundSystemImplementation& impl, SoundSystemImplementation::SoundChannelState& channel) {
    // The sound has to give an object at this moment; when it does not, the start fails and Update
    // drops the channel.
    const SoundData* sound = Handle<SoundData>(channel.mpPlayData->mSource.mResource).GetObject();
    if (sound == nullptr)
        return false;
    const PlaybackController* controller = channel.mpPlayData->mpController.Get();
    uint8_t payload[152] = {};
    SoundSysPut(payload, 0, channel.mParameters.GetChannelId());
    SoundSysPut(payload, 8, sound->GetName());
    // A sound without a location is sent with an empty symbol in its place.
    SoundSysPut(payload, 16, sound->GetLocation() ? sound->GetLocation()->GetName() : Symbol());
    payload[24] = controller != nullptr && controller->mFlags.Test(ePlaybackVoice) ? 1 : 0;
    payload[25] = sound->GetKind() == 1 ? 1 : 0;
    std::memcpy(payload + 32, &channel.mParameters.GetBlock(), sizeof(SoundSystemInternal::ChannelRequest));
    impl.PostA(SoundMessage::kPlaySoundData, payload, sizeof(payload));
    // A snapshot named from the start follows the play (null while it is not loaded, which
    // leaves the new channel without one).
    if (!channel.mParameters.GetBlock().mSnapshotName.IsEmpty())
        SoundSysPostSnapshot(impl, channel);
    return true;
}

// "PlayAmbience" (144): id; the block at 8; at 128 a new copy of the ambience definition (the
// audio thread takes it over once queued); its resource name at 136. False when the
// definition does not load.
bool SoundSysStartAmbience(SoundSystemImplementation& impl, SoundSystemImplementation::SoundChannelState& channel) {
    const HandleBase& resource = channel.mpPlayData->mSource.mResource;
    const SoundAmbience::AmbienceDefinition* loaded = Handle<SoundAmbience::AmbienceDefinition>(resource).GetObject();
    if (loaded == nullptr)
        return false;
    // The audio thread gets a copy of its own, so the loaded resource can go away without
    // affecting the ambience that plays.
    SoundAmbience::AmbienceDefinition* definition = new SoundAmbience::AmbienceDefinition(*loaded);
    uint8_t payload[144] = {};
    SoundSysPut(payload, 0, channel.mParameters.GetChannelId());
    std::memcpy(payload + 8, &channel.mParameters.GetBlock(), sizeof(SoundSystemInternal::ChannelRequest));
    SoundSysPut(payload, 128, definition);
    SoundSysPut(payload, 136, resource.GetObjectName());
    if (impl.PostA(SoundMessage::kPlayAmbience, payload, sizeof(payload)))
        return true;
    // As with a snapshot, a refused message leaves the copy with this function.
    delete definition;
    return false;
}

bool SoundSysStartChannel(SoundSystemImplementation& impl, SoundSystemImplementation::SoundChannelState& channel) {
    // A channel asked to stop before its start was sent is not started at all. The false makes
    // PostChannelMessages list it as failed, and Update erases it without the audio thread having
    // heard of it.
    if (channel.mParameters.HasChange(SoundSysParams::eChange_Stop) || !channel.mpPlayData)
        return false;
    switch (channel.mpPlayData->mSource.mKind) {
    case SoundSource::eKind_SoundData:
        return SoundSysStartSound(impl, channel);
    case SoundSource::eKind_EventData:
    case SoundSource::eKind_SnapshotData:
    case SoundSource::eKind_EventName:
        return SoundSysStartEvent(impl, channel);
    case SoundSource::eKind_Ambience:
        return SoundSysStartAmbience(impl, channel);
    default:
        return false;
    }
}

bool SoundSysPostParameter(SoundSystemImplementation& impl, const SoundSystemImplementation::SoundChannelState& channel,
                           uint32_t bit) {
    int32_t index = 0;
    float value = 0.0f;
    // A bit that is not set, or that stands for no numbered parameter, leaves nothing to send.
    // That counts as success, as a false would keep the channel's bits marked.
    if (!channel.mParameters.HasChange(bit) || !channel.mParameters.GetParameterOfBit(bit, &index, &value))
        return true;
    uint8_t payload[12] = {};
    SoundSysPut(payload, 0, channel.mParameters.GetChannelId());
    SoundSysPut(payload, 4, index);
    SoundSysPut(payload, 8, value);
    return impl.PostA(SoundMessage::kChangeChannelParameter, payload, sizeof(payload));
}

// "StopChannel"; a cut first drops the channel's minimum remaining time to 0, so that the audio
// thread stops it at once instead of letting it end by itself.
bool SoundSysPostStop(SoundSystemImplementation& impl, const SoundSystemImplementation::SoundChannelState& channel) {
    const int32_t id = channel.mParameters.GetChannelId();
    if (channel.mbCutOnStop) {
        uint8_t cut[12] = {};
        SoundSysPut(cut, 0, id);
        // The parameter at index 4 is the minimum remaining time. It is posted ahead of the stop,
        // since the audio thread has to know the new limit when it handles the stop.
        SoundSysPut(cut, 4, int32_t{4});
        SoundSysPut(cut, 8, 0.0f);
        // When the cut is refused, the stop is held back too, so that it does not arrive without
        // it. The channel's bits stay set and both are posted again in a later frame.
        if (!impl.PostA(SoundMessage::kChangeChannelParameter, cut, sizeof(cut)))
            return false;
    }
    uint8_t payload[4] = {};
    SoundSysPut(payload, 0, id);
    return impl.PostA(SoundMessage::kStopChannel, payload, sizeof(payload));
}

// The common form of the pause and loop messages: the channel's id, then one byte at offset 4. The
// trailing three bytes are zero.
bool SoundSysPostByte(SoundSystemImplementation& impl, const Symbol& id, int32_t channelId, uint8_t value) {
    uint8_t payload[8] = {};
    SoundSysPut(payload, 0, channelId);
    payload[4] = value;
    return impl.PostA(id, payload, sizeof(payload));
}

// The effect numbers used by the callers are 0 for the surround panner, 1 for the low pass and 2
// for the high pass filter.
bool SoundSysPostEffect(SoundSystemImplementation& impl, int32_t channelId, int32_t effect, uint8_t enabled) {
    uint8_t payload[12] = {};
    SoundSysPut(payload, 0, channelId);
    SoundSysPut(payload, 4, effect);
    payload[8] = enabled;
    return impl.PostA(SoundMessage::kChangeChannelEffectEnabled, payload, sizeof(payload));
}

// The changes of a started channel, in the order the audio thread expects them.
bool SoundSysPostChanges(SoundSystemImplementation& impl, SoundSystemImplementation::SoundChannelState& channel) {
    const SoundSysParams& params = channel.mParameters;
    const SoundSystemInternal::ChannelRequest& block = params.GetBlock();
    const int32_t id = params.GetChannelId();
    // Becomes false when one of the posts is refused, and the caller then keeps all the change
    // bits. The next attempt repeats messages that did get through, which is harmless because they
    // carry whole values and not differences.
    bool queued = true;
    if (params.HasChange(SoundSysParams::eChange_Paused))
        queued = SoundSysPostByte(impl, SoundMessage::kPauseChannel, id, block.mbPaused) && queued;
    if (params.HasChange(SoundSysParams::eChange_Looped))
        queued = SoundSysPostByte(impl, SoundMessage::kSetChannelLooped, id, block.mbLooping) && queued;
    static constexpr uint32_t kOrder[] = {
        SoundSysParams::eChange_Timeline,    SoundSysParams::eChange_Volume,      SoundSysParams::eChange_Tolerance,
        SoundSysParams::eChange_Pitch,       SoundSysParams::eChange_ReverbWet,   SoundSysParams::eChange_MinDistance,
        SoundSysParams::eChange_MaxDistance, SoundSysParams::eChange_LowPassCutoff,
        SoundSysParams::eChange_HighPassCutoff};
    for (uint32_t bit : kOrder)
        queued = SoundSysPostParameter(impl, channel, bit) && queued;
    // The panner mode decides which values have a meaning: three spatial parameters with the
    // surround panner, a single pan without it.
    if (block.mbSurroundPanner != 0) {
        queued = SoundSysPostParameter(impl, channel, SoundSysParams::eChange_Spatial1) && queued;
        queued = SoundSysPostParameter(impl, channel, SoundSysParams::eChange_Spatial2) && queued;
        queued = SoundSysPostParameter(impl, channel, SoundSysParams::eChange_Spatial3) && queued;
    } else {
        queued = SoundSysPostParameter(impl, channel, SoundSysParams::eChange_Pan) && queued;
    }
    // The bus name is a symbol of eight bytes and sits at offset 8; the four bytes between the id
    // and the name are zero.
    if (params.HasChange(SoundSysParams::eChange_Bus)) {
        uint8_t payload[16] = {};
        SoundSysPut(payload, 0, id);
        SoundSysPut(payload, 8, block.mBusName);
        queued = impl.PostA(SoundMessage::kChangeChannelBus, payload, sizeof(payload)) && queued;
    }
    if (params.HasChange(SoundSysParams::eChange_Snapshot))
        queued = SoundSysPostSnapshot(impl, channel) && queued;
    // The second volume is sent only while the block names a snapshot, and after the snapshot
    // message, so that it meets the snapshot it belongs to.
    if (!block.mSnapshotName.IsEmpty())
        queued = SoundSysPostParameter(impl, channel, SoundSysParams::eChange_SecondVolume) && queued;
    if (params.HasChange(SoundSysParams::eChange_Spatial))
        queued = SoundSysPostEffect(impl, id, 0, block.mbSurroundPanner) && queued;
    if (params.HasChange(SoundSysParams::eChange_LowPass))
        queued = SoundSysPostEffect(impl, id, 1, block.mbLowPass) && queued;
    if (params.HasChange(SoundSysParams::eChange_HighPass))
        queued = SoundSysPostEffect(impl, id, 2, block.mbHighPass) && queued;
    if (params.HasChange(SoundSysParams::eChange_Position)) {
        uint8_t payload[16] = {};
        SoundSysPut(payload, 0, id);
        SoundSysPut(payload, 4, block.mPosition.x);
        SoundSysPut(payload, 8, block.mPosition.y);
        SoundSysPut(payload, 12, block.mPosition.z);
        queued = impl.PostA(SoundMessage::kChangeChannel3dPostion, payload, sizeof(payload)) && queued;
    }
    for (const Symbol& name : channel.mChangedEventParameters) {
        // The list holds just names; the value is looked up when it is sent. A parameter set
        // several times since the last flush therefore goes out once, with its latest value.
        auto found = channel.mEventParameterValues.find(name);
        if (found == channel.mEventParameterValues.end())
            continue;
        uint8_t payload[24] = {};
        SoundSysPut(payload, 0, id);
        SoundSysPut(payload, 8, name);
        SoundSysPut(payload, 16, found->second);
        queued = impl.PostA(SoundMessage::kChangeChannelEventParameter, payload, sizeof(payload)) && queued;
    }
    return queued;
}

}  // namespace

// Returns the channels that could not be started and leaves them in the table. The ids must be in
// rising order, as CollectChangedChannels delivers them.
std::vector<int32_t> SoundSystemImplementation::PostChannelMessages(const std::vector<int32_t>& changed) {
    std::vector<int32_t> failed;
    // The ids come in rising order: each is looked for from the one before.
    auto cursor = mChannels.begin();
    for (int32_t id : changed) {
        auto found = mChannels.FindFrom(cursor, id);
        // A channel may have been erased since the ids were collected. The cursor then stays at
        // the last one that was found.
        if (found == mChannels.end())
            continue;
        cursor = found;
        SoundChannelState& channel = found->second;
        bool queued = true;
        // The start is tested before the rest because its message holds the whole block: a new
        // channel with ten changed values needs no change messages. A stop likewise makes the
        // other changes pointless.
        if (channel.mParameters.HasChange(SoundSysParams::eChange_Start)) {
            if (!SoundSysStartChannel(*this, channel)) {
                failed.push_back(id);
                // The channel is left marked and in place. Erasing it here would shift the
                // positions behind it, and the cursor is such a position.
                continue;
            }
        } else if (channel.mParameters.HasChange(SoundSysParams::eChange_Stop)) {
            queued = SoundSysPostStop(*this, channel);
        } else {
            queued = SoundSysPostChanges(*this, channel);
        }
        // A change whose message did not fit stays marked and goes in a later frame.
        if (queued) {
            // This clears the start bit as well, so from the next frame on the channel is handled
            // through single changes.
            channel.mParameters.ClearChangeBits(~0u);
            channel.mChangedEventParameters.clear();
        }
    }
    return failed;
}

void SoundSystemImplementation::FlushBusParameters() {
    // With Studio master banks loaded no bus values are sent from here, and the dirty bits stay as
    // they are.
    if (mbStudioMasterBanksLoaded)
        return;
    using Bus = SoundSystemInternal::MainThread::Bus;
    for (auto& [key, bus] : mBuses) {
        // One row per value: its dirty bit, the number the message uses for it at offset 8, and
        // the value sent at offset 12.
        const struct {
            uint32_t mBit;
            int32_t mKind;
            float mValue;
        } rows[] = {{Bus::eDirty_Volume, 1, bus.mVolume},
                    {Bus::eDirty_ReverbWetLevel, 2, bus.mReverbWetLevel},
                    {Bus::eDirty_LowPassCutoff, 3, bus.mLowPassCutoff},
                    {Bus::eDirty_HighPassCutoff, 4, bus.mHighPassCutoff}};
        for (const auto& row : rows) {
            if ((bus.mDirtyBits & row.mBit) == 0)
                continue;
            uint8_t payload[16] = {};
            SoundSysPut(payload, 0, key);
            SoundSysPut(payload, 8, row.mKind);
            SoundSysPut(payload, 12, row.mValue);
            // The bit goes out only with its own message. If volume and reverb level are both
            // dirty and the second message is refused, just the reverb bit remains for the next
            // frame.
            if (PostA(SoundMessage::kChangeBusParameter, payload, sizeof(payload)))
                bus.mDirtyBits &= ~row.mBit;
        }
    }
}

void SoundSystemImplementation::CorrectUnknownLengths() {
    if (!mbAsyncLengthArrived)
        return;
    mbAsyncLengthArrived = false;
    // An answer of 0 (a sound that cannot be opened) is a length too: its controller ends
    // instead of running on for the stand-in's 1000 s. Only a negative length is still unknown.
    for (auto it = mUnknownLengthPlays.begin(); it != mUnknownLengthPlays.end();) {
        const SoundData* sound = Handle<SoundData>((*it)->mSource.mResource).GetObject();
        // A play leaves the list when its sound has a length, when the sound is gone or when it
        // has no controller. Only the first case, with a controller to tell, changes a length; the
        // others have nothing left to correct.
        if (sound == nullptr || sound->GetDuration() >= 0.0f || (*it)->mpController == nullptr) {
            if (sound != nullptr && sound->GetDuration() >= 0.0f && (*it)->mpController)
                (*it)->mpController->SetLength(sound->GetDuration());
            (*it)->mbLengthUnknown = false;
            // The erase drops the list's reference to the play and gives the next position, so
            // only the other branch advances.
            it = mUnknownLengthPlays.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- SoundSystem -------------------------------------------------------------------------------

SoundSystem::SoundSystem() : mpImplementation(new Implementation()) {}

SoundSystem::~SoundSystem() { delete mpImplementation; }

// A second call does nothing while a system exists. The first one makes the calling thread the
// main thread of sound, so it has to come from the thread that will call Update.
void SoundSystem::Initialize() {
    if (spSoundSystem != nullptr)
        return;
    sSoundMainThread = std::this_thread::get_id();
    spSoundSystem = new SoundSystem();
    Implementation& impl = spSoundSystem->GetImplementation();
    impl.mbResourcesChanged = sbPendingResourcesChanged;
    sbPendingResourcesChanged = false;
    // The order matters: the audio thread reads the bus description from the context, so that has
    // to be filled in before Start launches it.
    impl.LoadMasterBusHolder();
    impl.Start(kSoundInitLimitSeconds);
}

// Builds the system without loading the master bus description. With eNoAudioThread initialization
// counts as complete at once and no thread runs; otherwise the thread is started with its back end
// refused.
void SoundSystem::InitializeForTests(TestStart start) {
    if (spSoundSystem != nullptr)
        return;
    sSoundMainThread = std::this_thread::get_id();
    spSoundSystem = new SoundSystem();
    Implementation& impl = spSoundSystem->GetImplementation();
    impl.mbResourcesChanged = sbPendingResourcesChanged;
    sbPendingResourcesChanged = false;
    if (start == TestStart::eNoAudioThread) {
        impl.mbInitComplete.store(true);
        return;
    }
    impl.mContext.mbRefuseBackendForTests = true;
    impl.Start(kSoundInitLimitSeconds);
}

// The modules are told first, while their channels still exist. Then the audio thread is stopped,
// and only after that may the messages it did not take be freed and the system deleted.
void SoundSystem::Shutdown() {
    if (spSoundSystem == nullptr)
        return;
    // The scenes' ambience and music name this system's channels: they go with it.
    if (GetModuleSteps().mpSystemShutdown != nullptr)
        GetModuleSteps().mpSystemShutdown();
    Implementation& impl = spSoundSystem->GetImplementation();
    impl.Stop();
    // Both flags are needed: a thread that was given up on but has ended since no longer uses the
    // system, and the normal path can free it.
    if (impl.mContext.mbThreadAbandoned && !impl.mContext.mbThreadEnded.load()) {
        // The audio thread did not end in time and may still use the system: it is kept, as
        // is, to the process's end.
        spAbandonedSoundSystem = spSoundSystem;
        // Clearing the pointer makes the public functions behave as if there were no system, and
        // lets a later Initialize build a new one beside the one that is kept.
        spSoundSystem = nullptr;
        return;
    }
    impl.ReleaseUnsentPayloads();
    delete spSoundSystem;
    spSoundSystem = nullptr;
}

SoundSystem* SoundSystem::Get() { return spSoundSystem; }
bool SoundSystem::IsInitialized() { return spSoundSystem != nullptr; }
// No system at all counts as disabled, so the implementation is asked only when there is one.
bool SoundSystem::IsDisabled() { return spSoundSystem == nullptr || SoundSysImpl()->mbDisabled; }

void SoundSystem::Update() {
    Implementation* impl = SoundSysImpl();
    if (impl == nullptr)
        return;
    // The answers are taken before the test for being off, and before anything is sent: channels
    // that ended are gone from the table by the time the frame's changes are collected.
    impl->DispatchQueueM();
    if (impl->IsOff())
        return;
    Ptr<Scene> scene = Scene::GetBottomScene();
    impl->PostHeartbeat();
    // Handled ahead of the test on queue A, because bank messages use queue B and can go out while
    // the last batch is still waiting.
    impl->ProcessBankRequests();
    // The audio thread has not taken the last batch: the rest waits, kept in the change bits.
    if (!impl->mContext.mQueueA.IsIdle()) {
        // The clock reading still has to move on in such a frame, or a render that follows the
        // clock would not advance past the last one sent.
        impl->PostClockReading();
        return;
    }
    impl->CorrectUnknownLengths();
    impl->UpdatePlaybackModules();
    impl->UpdateBankMaps();
    impl->SendPreloadFolders();
    impl->UpdateAmbienceAndMusic();
    impl->UpdateSchedulers();
    // Collected after the plays, the ambience and the music have been updated, so that what they
    // change on a channel this frame goes out in this frame's batch.
    const std::vector<int32_t> changed = impl->CollectChangedChannels();
    impl->UpdateListener(scene.Get());
    if (impl->mbStudioMasterBanksLoaded)
        impl->UpdateReverbSnapshot(scene.Get());
    else
        impl->FlushReverb(scene.Get());
    impl->FlushBusParameters();
    impl->UpdateUserControlVolumes();
    // The listener, reverb and bus messages are posted before those of the channels, so in the
    // batch a new sound comes after the values of the space and the mix it plays in.
    const std::vector<int32_t> failed = impl->PostChannelMessages(changed);
    impl->FlushQueueA();
    impl->PostClockReading();
    if (impl->mbResetRequested) {
        impl->mbResetRequested = false;
        // The sound cache is reached through the audio thread's context, so it is changed only
        // while that thread is held. When no hold is given, the release is passed over.
        CriticalSection* hold = impl->BeginHold();
        if (hold != nullptr)
            impl->mContext.mpSoundCache->ReleaseMovedSounds();
        impl->EndHold(hold);
    }
    // Done after the posting loop has finished with its positions in the table. These channels did
    // not start, so no "ChannelStopped" can be counted on to remove them.
    for (int32_t id : failed)
        impl->mChannels.erase(id);
}

// Uses queue B with a wake, so that the pause takes effect without another Update: an inactive
// program may not run one for a while.
void SoundSystem::SetPaused(bool paused) {
    if (Implementation* impl = SoundSysLive()) {
        const uint8_t byte = paused ? 1 : 0;
        impl->PostBAndWake(SoundMessage::kPauseSystem, &byte, 1);
    }
}

void SoundSystem::SetMuted(bool muted) {
    if (Implementation* impl = SoundSysLive()) {
        const uint8_t byte = muted ? 1 : 0;
        impl->PostBAndWake(SoundMessage::kMuteSystem, &byte, 1);
    }
}

// Losing the window pauses first and then mutes; getting it back unpauses first and then unmutes.
void SoundSystem::OnWindowActivated(bool active) {
    if (!IsInitialized())
        return;
    SetPaused(!active);
    SetMuted(!active);
}

// As the window's activation, except that a resume also hands every sound's time back to its
// controller between the unpause and the unmute.
void SoundSystem::OnEnginePaused(bool paused) {
    if (!IsInitialized())
        return;
    SetPaused(paused);
    if (!paused)
        PlaybackController::SetFlagOnAllRoots(ePlaybackTimeSetByScript);
    SetMuted(paused);
}

// May be called before the system exists; the change is then kept in the file's own flag until
// initialization. Repeated calls before the next scan lead to a single scan.
void SoundSystem::NotifyResourcesChanged() {
    if (Implementation* impl = SoundSysImpl())
        impl->mbResourcesChanged = true;
    else
        sbPendingResourcesChanged = true;
}

// Records the wish only. Update does the work at its end, in a frame in which the audio thread has
// taken the last batch.
void SoundSystem::RequestReset() {
    if (Implementation* impl = SoundSysImpl())
        impl->mbResetRequested = true;
}

void SoundSystem::SetPreloadListChanged() {
    if (Implementation* impl = SoundSysImpl())
        impl->mbPreloadListChanged = true;
}

int32_t SoundSystem::GetRawSpeakerCount() {
    Implementation* impl = SoundSysLive();
    if (impl == nullptr)
        return 0;
    // A stored count of 0 means not known yet, so the low-level system is asked again on later
    // calls until it gives another number. After that the stored one is returned.
    if (impl->mRawSpeakerCount == 0 && impl->mContext.mpLowLevelSystem != nullptr)
        impl->mRawSpeakerCount = impl->mContext.mpLowLevelSystem->GetSpeakerCount();
    return impl->mRawSpeakerCount;
}

// Without a system or without Studio master banks there is nothing to wait for, and the answer is
// true. Otherwise it is false from the moment a bank load is requested until ProcessBankRequests
// has run.
bool SoundSystem::IsReady() {
    const Implementation* impl = SoundSysImpl();
    return impl == nullptr || !impl->mbStudioMasterBanksLoaded || impl->mbBanksSettled;
}

bool SoundSystem::HasStudioMasterBanks() {
    const Implementation* impl = SoundSysImpl();
    return impl != nullptr && impl->mbStudioMasterBanksLoaded;
}

bool SoundSystem::IsVoiceBusEnabled() { return HasStudioMasterBanks(); }

void SoundSystem::SetAudioThreadPauseThreshold(float seconds) {
    if (Implementation* impl = SoundSysLive()) {
        // The threshold is a field of the audio thread's context, so it is written between the
        // start and the end of a hold.
        CriticalSection* hold = impl->BeginHold();
        impl->mContext.mPauseThreshold = seconds;
        impl->EndHold(hold);
    }
}

void SoundSystem::ReloadMasterBanks() {
    Implementation* impl = SoundSysLive();
    if (impl == nullptr)
        return;
    // Found before the hold: the audio thread waits as briefly as it can.
    const AudioThread::MasterBankLocations banks = AudioThread::FindMasterBanks();
    CriticalSection* hold = impl->BeginHold();
    if (hold == nullptr)
        return;  // the thread did not answer; its banks are left as they are
    // The old banks leave before the new ones load, so a failed load leaves the system without
    // them. The name directory is rebuilt from the new banks, and then the buses, before the
    // thread runs on.
    AudioThread::UnloadMasterBanks(impl->mContext);
    if (AudioThread::LoadMasterBanks(impl->mContext, banks.mMasterBank, banks.mStringsBank)) {
        impl->mContext.RebuildNameDirectory();
        // The audio thread is held: the bus map is brought up to date here, and nothing is
        // posted on its queue from this thread.
        if (impl->mContext.mbStudioBanksLoaded)
            impl->mContext.RebuildStudioBuses(false);
    }
    impl->EndHold(hold);
}

namespace {

// The temporary shutdown and the restart are requests: the caller goes on once the audio
// thread has done them (or the wait ran out, reported by the request).
void SoundSysRequestAndWait(const Symbol& id) {
    SoundSystemImplementation* impl = SoundSysLive();
    if (impl == nullptr || impl->mContext.mpThread == nullptr)
        return;
    // The value of the answer is not used: its arrival is what tells the caller that the audio
    // thread has done the work.
    uint8_t answer = 0;
    SoundSystemInternal::ReplySlot::Request(impl->mContext.mQueueB, impl->mContext.mWakeEvent, id, nullptr, 0, &answer,
                                            sizeof(answer));
}

// A preload from another thread (the loader's workers) goes through queue A's side buffer; on
// the main thread an urgent one goes on B at once, the others with the frame's flush.
void SoundSysPostPreload(SoundSystemImplementation& impl, const Symbol& id, const void* payload, uint64_t length,
                         bool urgent) {
    if (std::this_thread::get_id() != sSoundMainThread)
        impl.mContext.mQueueA.PostFromOtherThread(id, payload, length);
    else if (urgent)
        impl.PostBAndWake(id, payload, length);
    else
        impl.PostA(id, payload, length);
}

}  // namespace

void SoundSystem::ShutdownTemporarily() { SoundSysRequestAndWait(SoundMessage::kShutdownTemporarily); }

void SoundSystem::RestartFromTemporaryShutdown() { SoundSysRequestAndWait(SoundMessage::kRestartFromTemporaryShutdown); }

// The payload holds the name at 0, the location at 8, the start and expiry times at 16 and 20 and
// the batch at 24; the last four bytes stay zero. Does nothing while sound is off.
void SoundSystem::QueueSoundDataForPreload(int32_t batch, const Symbol& name, const Symbol& location, float startTime,
                                           float expiryTime, bool urgent) {
    Implementation* impl = SoundSysLive();
    if (impl == nullptr)
        return;
    uint8_t payload[32] = {};
    SoundSysPut(payload, 0, name);
    SoundSysPut(payload, 8, location);
    SoundSysPut(payload, 16, startTime);
    SoundSysPut(payload, 20, expiryTime);
    SoundSysPut(payload, 24, batch);
    SoundSysPostPreload(*impl, SoundMessage::kQueueSoundDataForPreload, payload, sizeof(payload), urgent);
}

// Like QueueSoundDataForPreload, but the event key stands in for name and location, so the times
// move to 8 and 12 and the batch to 16.
void SoundSystem::QueueSoundEventDataForPreload(int32_t batch, const Symbol& eventKey, float startTime,
                                                float expiryTime, bool urgent) {
    Implementation* impl = SoundSysLive();
    if (impl == nullptr)
        return;
    uint8_t payload[24] = {};
    SoundSysPut(payload, 0, eventKey);
    SoundSysPut(payload, 8, startTime);
    SoundSysPut(payload, 12, expiryTime);
    SoundSysPut(payload, 16, batch);
    SoundSysPostPreload(*impl, SoundMessage::kQueueSoundEventDataForPreload, payload, sizeof(payload), urgent);
}

// Asks the audio thread again and again until it answers that no preload is pending. True also
// when sound is off, as nothing is pending then; false when the limit is reached or the question
// cannot be posted. It blocks the calling thread.
bool SoundSystem::WaitForPreloads(double limitSeconds) {
    Implementation* impl = SoundSysLive();
    if (impl == nullptr)
        return true;
    // The answer byte outlives every wait: a late answer still has somewhere to go.
    static std::atomic<uint8_t> sPreloadsDone{0};
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // Preloads that are not urgent wait in queue A for the frame's flush. They are pushed out
        // here, because no Update runs during this wait and the audio thread could not finish what
        // it has not received.
        impl->FlushQueueA();
        sPreloadsDone.store(0);
        // The message carries the address of the answer byte, not its value: the payload is the
        // pointer itself, which is why its own address and size are passed below.
        uint8_t* result = reinterpret_cast<uint8_t*>(&sPreloadsDone);
        if (!impl->PostBAndWake(SoundMessage::kWaitForPreloads, &result, sizeof(result)))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (sPreloadsDone.load() == 1)
            return true;
        // Tested after a question has been asked, so even a limit of 0 allows one round with its
        // pause of 1 ms.
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= limitSeconds) {
            ConsolePrintf("Sound: preloads still pending after %.1f s; going on without them\n", limitSeconds);
            return false;
        }
    }
}

void SoundSystem::UnloadSoundData(const Symbol& name, const Symbol& location) {
    if (Implementation* impl = SoundSysLive()) {
        uint8_t payload[16] = {};
        SoundSysPut(payload, 0, name);
        SoundSysPut(payload, 8, location);
        impl->PostA(SoundMessage::kUnloadSoundData, payload, sizeof(payload));
    }
}

// ---- Banks -------------------------------------------------------------------------------------

void SoundSystem::LoadEventBank(const Symbol& bank, const Symbol& owner) {
    if (Implementation* impl = SoundSysImpl()) {
        // Requests are collected in a set per owner, so asking twice in a frame sends one message.
        // Nothing goes out until ProcessBankRequests runs.
        impl->mPendingLoads[owner].insert(bank);
        impl->mbBanksSettled = false;
    }
}

void SoundSystem::UnloadEventBank(const Symbol& bank, const Symbol& owner) {
    if (Implementation* impl = SoundSysImpl())
        impl->mPendingUnloads[owner].insert(bank);
}

void SoundSystem::UnloadAllEventBanks(const Symbol& owner) {
    Implementation* impl = SoundSysImpl();
    if (impl == nullptr)
        return;
    // Takes the banks recorded as loaded for the owner. If nothing else changes before they are
    // processed, the two sets are equal and a single message for the whole owner is sent.
    auto loaded = impl->mLoadedBanks.find(owner);
    if (loaded != impl->mLoadedBanks.end())
        impl->mPendingUnloads[owner].insert(loaded->second.begin(), loaded->second.end());
}

void SoundSystem::LoadDialogSoundBank(const Symbol& owner, const Symbol& bank) {
    Implementation* impl = SoundSysLive();
    if (impl == nullptr)
        return;
    const Symbol location = impl->Locate(bank);
    if (location.IsEmpty())
        return;
    impl->mLoadedBanks[owner].insert(bank);
    Ptr<SoundBankWaveMap> shared;
    // Another owner may have the same bank already. Its wave map is then shared through the
    // counted pointer instead of being copied a second time.
    for (const auto& [other, banks] : impl->mWaveMaps) {
        auto found = banks.find(bank);
        if (found != banks.end()) {
            shared = found->second;
            break;
        }
    }
    bool send = false;
    // The maps and the view built from them are read by the audio thread through the context, so
    // the change and the rebuild are one step within the hold.
    CriticalSection* hold = impl->BeginHold();
    std::map<Symbol, Ptr<SoundBankWaveMap>>& ownerMaps = impl->mWaveMaps[owner];
    if (ownerMaps.count(bank) == 0) {
        if (!shared) {
            Handle<SoundBankWaveMap> resource;
            resource.SetObject(Symbol(bank).Concat("wavemap"));
            if (const SoundBankWaveMap* loaded = resource.GetObject())
                shared = Ptr<SoundBankWaveMap>(new SoundBankWaveMap(*loaded));
        }
        if (shared) {
            ownerMaps[bank] = shared;
            impl->RebuildWaveMapView();
            // Set only when the owner gains the bank. Loading it again for the same owner, or a
            // bank without a wave map, posts no message.
            send = true;
        }
    }
    impl->EndHold(hold);
    if (!send)
        return;
    impl->mbBanksSettled = false;
    uint8_t payload[16] = {};
    SoundSysPut(payload, 0, bank);
    SoundSysPut(payload, 8, location);
    impl->PostA(SoundMessage::kLoadDialogSoundBank, payload, sizeof(payload));
}

void SoundSystem::UnloadDialogSoundBank(const Symbol& owner, const Symbol& bank) {
    Implementation* impl = SoundSysLive();
    if (impl == nullptr)
        return;
    auto ownerMaps = impl->mWaveMaps.find(owner);
    // An owner or a bank that is not known here means there is nothing to take away, so no message
    // is sent either.
    if (ownerMaps == impl->mWaveMaps.end() || ownerMaps->second.count(bank) == 0)
        return;
    auto loaded = impl->mLoadedBanks.find(owner);
    if (loaded != impl->mLoadedBanks.end()) {
        loaded->second.erase(bank);
        if (loaded->second.empty())
            impl->mLoadedBanks.erase(loaded);
    }
    CriticalSection* hold = impl->BeginHold();
    // This drops the owner's share of the wave map. If another owner has the bank, the map lives
    // on through that owner's pointer.
    ownerMaps->second.erase(bank);
    if (ownerMaps->second.empty())
        impl->mWaveMaps.erase(ownerMaps);
    // Rebuilt after the erasures and before the hold ends, so the audio thread does not meet a
    // table of the bank that has gone.
    impl->RebuildWaveMapView();
    impl->EndHold(hold);
    // Looked up once the books are in order: they are updated even when the bank's file cannot be
    // found any more and no message can be sent.
    const Symbol location = impl->Locate(bank);
    if (location.IsEmpty())
        return;
    uint8_t payload[16] = {};
    SoundSysPut(payload, 0, bank);
    SoundSysPut(payload, 8, location);
    impl->PostA(SoundMessage::kUnloadDialogSoundBank, payload, sizeof(payload));
}

// Falls back to the banks of other owners as FindDialogWave does. A result of 0 means that the
// wave is in no loaded map.
float SoundSystem::GetDialogWaveLength(const Symbol& wave, const Symbol& owner) {
    const Implementation* impl = SoundSysImpl();
    const SoundBankWaveMapEntry* entry = impl != nullptr ? impl->FindDialogWave(owner, wave) : nullptr;
    return entry != nullptr ? entry->fLengthSeconds : 0.0f;
}

float SoundSystem::GetDialogWaveLengthById(int32_t lineId, const Symbol& owner) {
    return GetDialogWaveLength(SoundSysLineWave(lineId), owner);
}

// ---- Plays -------------------------------------------------------------------------------------

namespace {

// The common end of PlayEvent and PlayEventByName. Both have made sure that sound is live, which
// this function relies on when it uses the implementation without a test.
SoundPlayResult SoundSysStartPlay(const SoundSource& source, const SoundPlayParams& params, float length,
                                  bool lengthUnknown) {
    SoundSystemImplementation& impl = *SoundSysImpl();
    Ptr<PlaybackController> controller = params.mpController;
    // A controller given by the caller keeps its own length and name; length is used only for one
    // made here. The settings below are applied to either.
    if (!controller) {
        controller = Ptr<PlaybackController>(new PlaybackController());
        controller->SetLength(length);
        controller->SetName(source.mKind == SoundSource::eKind_EventName ? source.mEventName.mEventName
                                                                         : source.mResource.GetObjectName());
    }
    // A contribution of 1 or more leaves the controller's value alone. Written as a negation, the
    // test also passes a value that is not a number on to the controller.
    if (!(params.mContribution >= 1.0f))
        controller->SetContribution(params.mContribution);
    if (params.mControllerFlags != 0)
        controller->mFlags.Set(static_cast<int32_t>(params.mControllerFlags));
    if (params.mbLooping)
        controller->SetLooping(true);
    if (params.mpOwnerObject != nullptr)
        controller->SetRootOwnerObject(params.mpOwnerObject);

    SoundPlayRequest request;
    request.mSource = source;
    request.mpController = controller;
    request.mBus = params.mBus;
    request.mExplicitPosition = params.mExplicitPosition;
    request.mUsePosition = params.mUsePosition;
    request.mPlayIn3d = params.mPlayIn3d;
    request.mProperties = params.mProperties;
    request.mpAgent = params.mpAgent;
    request.mbLengthUnknown = lengthUnknown;
    SoundSystemImplementation::PlaybackScheduler& play = impl.StartPlay(request);
    // Keeps the play in the list that CorrectUnknownLengths goes through, so that the controller's
    // provisional length is replaced when the audio thread reports the real one.
    if (lengthUnknown)
        impl.mUnknownLengthPlays.push_back(play.GetPlayData());
    const int32_t id = play.GetId();
    // Attached before the controller is started, so that GetChannelId finds the id from the first
    // moment it runs.
    SoundSystem::AttachChannelId(*controller, id);
    // Without auto-play the controller comes back prepared but not started, and the caller has to
    // play it.
    if (params.mbAutoPlay) {
        if (params.mFadeInTime > 0.0f)
            controller->PlayWithFadeIn(params.mFadeInTime, 0);
        else
            controller->Play();
    }
    SoundPlayResult result;
    result.mpController = controller;
    result.mChannelId = id;
    return result;
}

}  // namespace

SoundPlayResult SoundSystem::PlayEvent(const SoundSource& source, const SoundPlayParams& params) {
    // The first test is a range over the enumeration, so a kind inserted between eKind_SoundData
    // and eKind_SnapshotData would be let through. Sources given by event name go through
    // PlayEventByName.
    const bool known = (source.mKind >= SoundSource::eKind_SoundData && source.mKind <= SoundSource::eKind_SnapshotData) ||
                       source.mKind == SoundSource::eKind_Ambience;
    if (!known || SoundSysLive() == nullptr)
        return {};
    float length = 0.0f;
    bool unknown = false;
    // The length matters just for a controller made later in SoundSysStartPlay. With one from the
    // caller nothing is looked up, no length is asked for, and the play does not count as one of
    // unknown length.
    if (!params.mpController) {
        // An ambience never ends by itself: it plays until it is stopped.
        if (source.mKind == SoundSource::eKind_Ambience)
            length = kUnknownLengthSeconds;
        else if (source.mKind == SoundSource::eKind_SoundData)
            length = QueryAsyncSoundDataLength(Handle<SoundData>(source.mResource), &unknown);
        else if (source.mKind == SoundSource::eKind_SnapshotData)
            length = kSnapshotLengthSeconds;
        else if (SoundEventData* event = Handle<SoundEventData>(source.mResource).GetObject())
            length = event->GetLength(false);
    }
    return SoundSysStartPlay(source, params, length, unknown);
}

SoundPlayResult SoundSystem::PlayEventByName(const SoundEventNameBase& name, const SoundPlayParams& params) {
    if (name.mEventGuid.IsEmpty() || SoundSysLive() == nullptr)
        return {};
    const SoundSource source(name);
    // An event whose length the back end cannot tell plays until it is stopped.
    float length = params.mpController ? 0.0f : GetSoundEventLength(name.mEventGuid);
    // The negated comparison catches 0, which is also what GetSoundEventLength gives when no
    // answer came, and a value that is not a number.
    if (!params.mpController && !(length > 0.0f))
        length = kUnknownLengthSeconds;
    return SoundSysStartPlay(source, params, length, false);
}

float SoundSystem::GetSoundEventLength(const Symbol& eventKey) {
    Implementation* impl = SoundSysLive();
    if (impl == nullptr)
        return 0.0f;
    if (impl->mContext.mpThread == nullptr)
        return impl->mContext.GetEventLengthSeconds(eventKey);  // no thread: the context is ours to read
    // The request waits for the audio thread's reply, so the call can block for a moment. If no
    // reply is written, the result is this initial 0.
    float seconds = 0.0f;
    SoundSystemInternal::ReplySlot::Request(impl->mContext.mQueueB, impl->mContext.mWakeEvent,
                                            SoundMessage::kSoundEventLength, &eventKey, sizeof(eventKey), &seconds,
                                            sizeof(seconds));
    return seconds;
}

Symbol SoundSystem::GetEventGuidFromDisplayName(const Symbol& path) {
    Implementation* impl = SoundSysLive();
    if (impl == nullptr)
        return Symbol();
    if (impl->mContext.mpThread == nullptr)
        return impl->mContext.FindKeyByPath(path);
    // Stays empty when the reply does not come, so callers need to treat an empty key as no event.
    Symbol key;
    SoundSystemInternal::ReplySlot::Request(impl->mContext.mQueueB, impl->mContext.mWakeEvent,
                                            SoundMessage::kSoundEventGuidFromDisplayName, &path, sizeof(path), &key,
                                            sizeof(key));
    return key;
}

// Returns -1 when no channel was attached. With several holders on one controller the first one
// found decides.
int32_t SoundSystem::GetChannelId(const PlaybackController& controller) {
    const ChannelHolder* holder = controller.GetFirstObjDataOfType<ChannelHolder>();
    return holder != nullptr ? holder->mChannelId : -1;
}

void SoundSystem::AttachChannelId(PlaybackController& controller, int32_t id) {
    ChannelHolder* holder = new ChannelHolder();
    holder->mChannelId = id;
    char name[32];
    // The holder's address makes the name differ from those of other living holders, so one
    // controller can carry several. "anon" and 16 digits take 20 characters and fit the buffer.
    std::snprintf(name, sizeof(name), "anon%016llX",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(holder)));
    // The controller takes the holder over when it accepts it. A null result means that it did
    // not, and the holder has to be freed here.
    if (controller.AddObjData(holder, Symbol(name)) == nullptr)
        delete holder;
}

void SoundSystem::StopChannelWithCoda(int32_t id) {
    Implementation* impl = SoundSysImpl();
    if (impl == nullptr)
        return;
    // An id can belong to a play or to a single channel. The play is looked for first, because
    // stopping it has to reach all its sounds; a lone channel is marked and stopped by the next
    // batch.
    if (Implementation::PlaybackScheduler* play = impl->FindPlay(id))
        play->StopAll(*impl);
    else if (SoundSystemInternal::MainThread::SoundChannelState* channel = FindChannel(id))
        channel->mParameters.RequestStop();
}

void SoundSystem::SetChannelEventParameter(int32_t id, const Symbol& name, float value) {
    Implementation* impl = SoundSysImpl();
    if (impl == nullptr)
        return;
    if (Implementation::PlaybackScheduler* play = impl->FindPlay(id)) {
        // Kept in the play's data too: a channel the play starts later (a chore window it
        // enters afterwards) sends the value with its start.
        if (Implementation::SoundInstanceParams* data = play->GetPlayData().Get())
            data->mEventParameterValues[name] = value;
        // A started sound may have lost its channel already, so each id is looked up again and
        // skipped when nothing is found.
        for (const auto& [index, channelId] : play->GetStartedSounds())
            if (SoundSystemInternal::MainThread::SoundChannelState* channel = impl->FindChannelOfPlay(channelId))
                channel->SetEventParameter(name, value);
    } else if (SoundSystemInternal::MainThread::SoundChannelState* channel = FindChannel(id)) {
        channel->SetEventParameter(name, value);
    }
}

namespace {

// The data of the play with this id, or null.
SoundSystemImplementation::SoundInstanceParams* SoundSysPlayData(int32_t id) {
    // Finds plays only. For the id of a single channel the result is null, so the setters below do
    // nothing with it.
    SoundSystemImplementation* impl = SoundSysImpl();
    SoundSystemImplementation::PlaybackScheduler* play = impl != nullptr ? impl->FindPlay(id) : nullptr;
    return play != nullptr ? play->GetPlayData().Get() : nullptr;
}

}  // namespace

// Changes the play's data, not a channel: the channels of the play compute their pitch from it in
// their next update, and those started later use it too.
void SoundSystem::SetChannelPitch(int32_t id, float pitch) {
    if (Implementation::SoundInstanceParams* data = SoundSysPlayData(id))
        data->mPitch = pitch;
}

void SoundSystem::SetChannel3dDistances(int32_t id, float minimum, float maximum) {
    if (Implementation::SoundInstanceParams* data = SoundSysPlayData(id)) {
        // Both values are replaced together; -1 takes a distance set earlier away again, so that
        // the one from the properties applies.
        data->mMinDistance = minimum;
        data->mMaxDistance = maximum;
    }
}

void SoundSystem::SetChannelRawTime(int32_t id, float seconds) {
    if (Implementation::SoundInstanceParams* data = SoundSysPlayData(id))
        data->mRawTime = seconds;
}

bool SoundSystem::IsChannelKnown(int32_t id) {
    Implementation* impl = SoundSysImpl();
    if (impl == nullptr)
        return false;
    // A play is asked whether it is live, so a play that can still be found may be reported as
    // unknown. Other ids count as known as long as their channel exists.
    if (const Implementation::PlaybackScheduler* play = impl->FindPlay(id))
        return play->IsLive(*impl);
    return impl->FindChannelOfPlay(id) != nullptr;
}

SoundSystemInternal::MainThread::SoundChannelState* SoundSystem::FindChannel(int32_t id) {
    Implementation* impl = SoundSysImpl();
    return impl != nullptr ? impl->FindChannelOfPlay(id) : nullptr;
}

// Starts the play exactly as requested and returns its id, or -1 when sound is off. Unlike
// PlayEvent it neither makes a controller nor starts one.
int32_t SoundSystem::PlayChoreRequest(const SoundPlayRequest& request) {
    Implementation* impl = SoundSysLive();
    if (impl == nullptr)
        return -1;
    const int32_t id = impl->StartPlay(request).GetId();
    // The holder is left out when the request says so or when there is no controller to carry it.
    // GetChannelId then cannot find this play's id through the controller.
    if (!request.mbNoChannelHolder && request.mpController)
        AttachChannelId(*request.mpController, id);
    return id;
}

float SoundSystem::GetChannelRawTime(int32_t id) {
    Implementation* impl = SoundSysLive();
    if (impl == nullptr || impl->mContext.mpThread == nullptr)
        return 0.0f;
    // A play asks for its first channel.
    if (Implementation::PlaybackScheduler* play = impl->FindPlay(id)) {
        // A play that has started no sound yet has no position to report.
        if (play->GetStartedSounds().empty())
            return 0.0f;
        id = play->GetStartedSounds().begin()->second;
    }
    // Answered here when the channel does not exist, which saves a blocking request to the audio
    // thread.
    if (FindChannel(id) == nullptr)
        return 0.0f;
    float seconds = 0.0f;
    SoundSystemInternal::ReplySlot::Request(impl->mContext.mQueueB, impl->mContext.mWakeEvent,
                                            SoundMessage::kChannelTimelinePosition, &id, sizeof(id), &seconds,
                                            sizeof(seconds));
    return seconds;
}

float SoundSystem::GetSoundLength(const Symbol& name, const Symbol& location, int32_t flag) {
    Implementation* impl = SoundSysLive();
    if (impl == nullptr || impl->mContext.mpThread == nullptr)
        return 0.0f;
    uint8_t arguments[24] = {};
    SoundSysPut(arguments, 0, name);
    SoundSysPut(arguments, 8, location);
    // Only a flag of exactly 1 sets the byte; other values are sent as 0.
    arguments[16] = flag == 1 ? 1 : 0;
    float seconds = 0.0f;
    SoundSystemInternal::ReplySlot::Request(impl->mContext.mQueueB, impl->mContext.mWakeEvent, SoundMessage::kSoundLength,
                                            arguments, sizeof(arguments), &seconds, sizeof(seconds));
    return seconds;
}

float SoundSystem::QueryAsyncSoundDataLength(const Handle<SoundData>& sound, bool* pOutUnknown) {
    SoundData* data = sound.GetObject();
    // Only a positive duration counts as known here. A sound whose recorded length is 0 is asked
    // for again, although CorrectUnknownLengths accepts 0 as an answer for the plays that wait.
    if (data != nullptr && data->GetDuration() > 0.0f) {
        *pOutUnknown = false;
        return data->GetDuration();
    }
    *pOutUnknown = true;
    Implementation* impl = SoundSysLive();
    if (impl != nullptr && data != nullptr) {
        uint8_t payload[24] = {};
        SoundSysPut(payload, 0, data->GetName());
        SoundSysPut(payload, 8, data->GetLocation() ? data->GetLocation()->GetName() : Symbol());
        payload[16] = data->GetKind() == 1 ? 1 : 0;
        // No waiting here: the answer arrives as "AsyncSoundDataLengthResult" in a later frame.
        // Until then the caller works with the provisional length returned below.
        impl->PostA(SoundMessage::kQueryAsyncSoundDataLength, payload, sizeof(payload));
    }
    return kUnknownLengthSeconds;
}

bool SoundSource::IsAvailable() const {
    // An event name has no resource behind it, so it counts as available when it has a key;
    // whether a loaded bank contains the event is not asked.
    if (mKind == eKind_EventName)
        return !mEventName.mEventGuid.IsEmpty();
    if (mKind == eKind_None || mResource.GetHandleObjectInfo() == nullptr)
        return false;
    return mResource.GetHandleObjectPointer() != nullptr;
}
