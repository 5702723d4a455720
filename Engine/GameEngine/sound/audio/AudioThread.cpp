/*
 * Runs the sound back end on a thread of its own. Start creates the thread, and Run brings the
 * back end up, loads the master banks, reports the result to the main thread and then loops over
 * Tick until Stop asks it to quit. Tick dispatches two incoming message queues to the handlers
 * here, which act on the shared Context, and then ticks the channels and mixes the buses. Results
 * go back through reply slots or posts to the main queue. Temporary shutdown and restart take the
 * pieces down and up again in a fixed order.
 */
#include "sound/audio/AudioThread.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "containers/DCArray.h"
#include "core/console/ConsoleBase.h"
#include "core/jobs/JobScheduler.h"
#include "core/text/String.h"
#include "core/threads/Thread.h"
#include "core/time/Timer.h"
#include "os/sync/CriticalSection.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/ResourceFinder.h"
#include "sound/SoundBackendBank.h"
#include "sound/SoundBackendSound.h"
#include "sound/SoundBackendSystem.h"
#include "sound/SoundFile.h"
#include "sound/SoundMemory.h"
#include "sound/audio/AmbienceChannel.h"
#include "sound/audio/EventSnapshotChannel.h"
#include "sound/audio/LowLevelChannel.h"
#include "sound/audio/StreamChannel.h"
#include "sound/audio/SoundCache.h"
#include "sound/queues/ReplySlot.h"
#include "sound/queues/SoundMessages.h"
#include "sound/services/SoundBackendServices.h"

namespace SoundSystemInternal {

namespace {

constexpr const char* kAudioThreadMasterBank = "Master Bank.bank";
constexpr const char* kAudioThreadStringsBank = "Master Bank.strings.bank";
constexpr uint32_t kAudioThreadInitPollMs = 16;

// The file bridge as the back end calls it.
int32_t AudioThreadFileOpen(const char* name, uint64_t* pOutSize, void** pOutHandle) {
    return SoundFile::Open(name, pOutSize, pOutHandle);
}
int32_t AudioThreadFileClose(void* handle) { return SoundFile::Close(handle); }
int32_t AudioThreadFileRead(void* handle, void* buffer, uint32_t count, uint32_t* pOutRead) {
    return SoundFile::Read(handle, buffer, count, pOutRead);
}
int32_t AudioThreadFileSeek(void* handle, uint64_t position) { return SoundFile::Seek(handle, position); }

void AudioThreadLog(const char* line) { ConsolePrintf("%s\n", SoundFile::NameResourcesIn(line).c_str()); }

// Decoding of sounds opened without blocking goes to a job worker when the scheduler runs.
void AudioThreadRunJob(void (*function)(void*), void* argument) {
    // Without a scheduler, or when the submission gives back the already completed job, the work
    // runs at once on the calling thread, which is held up until it is done.
    JobScheduler* scheduler = JobScheduler::Get();
    // A job that could not be made is run here: the sound must not wait for ever.
    if (scheduler == nullptr || scheduler->SubmitGenericJob(function, argument) == JobScheduler::GetCompletedJob(1))
        function(argument);
}

void AudioThreadHeartbeat(void* owner, const uint8_t*) {
    // The time stamp stands alone and publishes no other data, so relaxed ordering is enough.
    static_cast<AudioThread::Context*>(owner)->mLastHeartbeat.store(Timer::ReadCycles(), std::memory_order_relaxed);
}

// "MainClock" {channel clock double}: the commands before it were sent by then.
void AudioThreadMainClock(void* owner, const uint8_t* payload) {
    double clock = 0.0;
    // Payload fields are copied out with memcpy throughout, because a byte pointer promises no
    // alignment for a double or a pointer.
    std::memcpy(&clock, payload, sizeof(clock));
    static_cast<AudioThread::Context*>(owner)->RenderUntil(clock);
}

void AudioThreadShutdownTemporarily(void* owner, const uint8_t* payload) {
    AudioThread::ShutdownTemporarily(*static_cast<AudioThread::Context*>(owner));
    // Answered only after the work, so a sender waiting on the slot goes on once the shutdown is
    // complete.
    ReplySlot::Answer<uint8_t>(payload, 1);
}

void AudioThreadRestart(void* owner, const uint8_t* payload) {
    AudioThread::RestartFromTemporaryShutdown(*static_cast<AudioThread::Context*>(owner));
    ReplySlot::Answer<uint8_t>(payload, 1);
}

void AudioThreadUpdateListener(void* owner, const uint8_t* payload) {
    AudioThread::ListenerPayload listener;
    std::memcpy(&listener, payload, sizeof(listener));
    SoundBackendServices::UpdateListener(*static_cast<AudioThread::Context*>(owner), listener);
}

}  // namespace

// "Synchronize": answers, then waits on the sender's critical section until the sender leaves
// it, and frees it. The wait has a limit; a section still held then is left to its sender.
void AudioThread::Rendezvous(void*, const uint8_t* payload) {
    // The payload holds the reply slot pointer first and the section pointer after it. BeginHold
    // has entered the section before it sent this.
    CriticalSection* hold = nullptr;
    std::memcpy(&hold, payload + sizeof(void*), sizeof(hold));
    // The answer has to come before the wait: the sender leaves the section only after it has the
    // answer, so waiting first would keep both sides waiting until a limit ran out.
    ReplySlot::Answer<uint8_t>(payload, 1);
    if (hold == nullptr)
        return;
    auto entered = [](const void* section) {
        return const_cast<CriticalSection*>(static_cast<const CriticalSection*>(section))->TryEnter();
    };
    // A successful TryEnter leaves this thread owning the section, which is why it is left again
    // before it is deleted.
    if (!MessageWait::Until(entered, hold)) {
        ConsolePrintf("Sound: a sound thread was held for more than %.1f s at a rendezvous; going on\n",
                      MessageWait::kDefaultLimitSeconds);
        return;
    }
    hold->Leave();
    delete hold;
}

namespace {

// "SoundEventGuidFromDisplayName" {reply slot; path key}: the GUID key, or the empty Symbol.
void AudioThreadGuidFromDisplayName(void* owner, const uint8_t* payload) {
    Symbol path;
    std::memcpy(&path, payload + sizeof(void*), sizeof(path));
    ReplySlot::Answer<Symbol>(payload, static_cast<AudioThread::Context*>(owner)->FindKeyByPath(path));
}

// "SoundEventLength" {reply slot; GUID key}: seconds, 0 for an event no loaded bank has.
void AudioThreadEventLength(void* owner, const uint8_t* payload) {
    Symbol guid;
    std::memcpy(&guid, payload + sizeof(void*), sizeof(guid));
    ReplySlot::Answer<float>(payload, static_cast<AudioThread::Context*>(owner)->GetEventLengthSeconds(guid));
}

// The sound cache's messages. A sound or bank key is two Symbols {name, location}.
AudioThread::SoundCache& AudioThreadCache(void* owner) { return *static_cast<AudioThread::Context*>(owner)->mpSoundCache; }

AudioThread::SoundCache::Key AudioThreadKeyAt(const uint8_t* payload) {
    // Two Symbols of 8 bytes each: the name at offset 0 and the location at offset 8. Fields that
    // follow a key therefore start at offset 16.
    AudioThread::SoundCache::Key key;
    std::memcpy(&key.mName, payload, sizeof(Symbol));
    std::memcpy(&key.mLocation, payload + sizeof(Symbol), sizeof(Symbol));
    return key;
}

template <typename T>
T AudioThreadFieldAt(const uint8_t* payload, size_t offset) {
    T value;
    std::memcpy(&value, payload + offset, sizeof(T));
    return value;
}

// {sound key; start time float; expiry float; batch int; 4 reserved bytes}
void AudioThreadQueueSoundPreload(void* owner, const uint8_t* payload) {
    AudioThreadCache(owner).QueueSoundPreload(AudioThreadKeyAt(payload), AudioThreadFieldAt<float>(payload, 16),
                                              AudioThreadFieldAt<float>(payload, 20),
                                              AudioThreadFieldAt<int32_t>(payload, 24));
}

// {event key; start time float; expiry float; batch int}
void AudioThreadQueueEventPreload(void* owner, const uint8_t* payload) {
    AudioThreadCache(owner).QueueEventPreload(AudioThreadFieldAt<Symbol>(payload, 0), AudioThreadFieldAt<float>(payload, 8),
                                              AudioThreadFieldAt<float>(payload, 12),
                                              AudioThreadFieldAt<int32_t>(payload, 16));
}

// {pointer to a result byte}: written only when no preload is left.
void AudioThreadWaitForPreloads(void* owner, const uint8_t* payload) {
    // The byte belongs to the sender, which must keep it alive until this message has been
    // handled.
    uint8_t* result = AudioThreadFieldAt<uint8_t*>(payload, 0);
    if (result != nullptr)
        AudioThreadCache(owner).PreloadsPending(result);
}

void AudioThreadUnloadSoundData(void* owner, const uint8_t* payload) {
    AudioThreadCache(owner).DropRequest(AudioThreadKeyAt(payload));
}

// {bank key; owner}
void AudioThreadLoadEventBank(void* owner, const uint8_t* payload) {
    AudioThreadCache(owner).AddBankOwner(AudioThreadKeyAt(payload), AudioThreadFieldAt<Symbol>(payload, 16));
}

// {bank name; location; owner}: both words name one bank, the name alone the first of that
// name, neither every bank.
void AudioThreadUnloadEventBank(void* owner, const uint8_t* payload) {
    const AudioThread::SoundCache::Key bank = AudioThreadKeyAt(payload);
    const Symbol bankOwner = AudioThreadFieldAt<Symbol>(payload, 16);
    if (!bank.mName.IsEmpty() && !bank.mLocation.IsEmpty())
        AudioThreadCache(owner).RemoveBankOwner(bank, bankOwner);
    else if (!bank.mName.IsEmpty())
        AudioThreadCache(owner).RemoveBankOwnerByName(bank.mName, bankOwner);
    else
        AudioThreadCache(owner).RemoveOwnerFromAllBanks(bankOwner);
}

void AudioThreadLoadDialogBank(void* owner, const uint8_t* payload) {
    // Dialog banks are all held under the one owner kDialogOwner, so loading and unloading them
    // leaves the owners named by event bank messages alone.
    AudioThreadCache(owner).AddBankOwner(AudioThreadKeyAt(payload), AudioThread::SoundCache::kDialogOwner);
}

void AudioThreadUnloadDialogBank(void* owner, const uint8_t* payload) {
    AudioThreadCache(owner).RemoveBankOwner(AudioThreadKeyAt(payload), AudioThread::SoundCache::kDialogOwner);
}

// "SoundLength" {reply slot; name; location; stream byte}.
void AudioThreadSoundLength(void* owner, const uint8_t* payload) {
    AudioThread::Context::LengthQuery query;
    // The slot pointer is kept inside the query because the sound may not be loaded yet;
    // RetryLengthQueries then answers through it on a later pass.
    std::memcpy(query.mReplyPayload, payload, sizeof(query.mReplyPayload));
    query.mName = AudioThreadFieldAt<Symbol>(payload, 8);
    query.mLocation = AudioThreadFieldAt<Symbol>(payload, 16);
    static_cast<AudioThread::Context*>(owner)->QueryLength(query, payload[24] != 0);
}

// "QueryAsyncSoundDataLength" {name; location; stream byte}.
void AudioThreadQueryAsyncLength(void* owner, const uint8_t* payload) {
    AudioThread::Context::LengthQuery query;
    query.mName = AudioThreadFieldAt<Symbol>(payload, 0);
    query.mLocation = AudioThreadFieldAt<Symbol>(payload, 8);
    // An asynchronous query has no reply slot. This flag both marks it as unanswered and sends its
    // result to the main queue.
    query.mbAsync = true;
    static_cast<AudioThread::Context*>(owner)->QueryLength(query, payload[16] != 0);
}

// "PreloadEventFolders" {two owned lists of folder names}: nothing preloads by folder; the
// handler only frees what the sender handed over.
void AudioThreadPreloadEventFolders(void*, const uint8_t* payload) {
    delete AudioThreadFieldAt<DCArray<String>*>(payload, 0);
    delete AudioThreadFieldAt<DCArray<String>*>(payload, 8);
}

// "ChangeReverb": the definition as its plain 56 bytes.
void AudioThreadChangeReverb(void* owner, const uint8_t* payload) {
    SoundReverbDefinition definition;
    // The copy needs the definition to stay plain data of the size the sender wrote: one bool
    // padded to 4 bytes and 13 floats make 4 + 52 = 56.
    std::memcpy(&definition, payload, sizeof(definition));
    static_cast<AudioThread::Context*>(owner)->mReverbFade.Change(definition);
}

// A row holds the address of an id, not its value, so the tables do not depend on the ids being
// initialised before them; FillHandlerMaps reads the values.
struct AudioThreadHandlerRow {
    const Symbol* mpId;
    MessageHandler mpHandler;
};

// The handlers built so far; the other messages of the vocabulary are reported as unhandled
// until their work exists.
const AudioThreadHandlerRow kAudioThreadHandlersA[] = {
    {&SoundMessage::kUpdateListener, &AudioThreadUpdateListener},
    {&SoundMessage::kHeartbeat, &AudioThreadHeartbeat},
    {&SoundMessage::kMainClock, &AudioThreadMainClock},
    {&SoundMessage::kChangeReverb, &AudioThreadChangeReverb},
    {&SoundMessage::kQueryAsyncSoundDataLength, &AudioThreadQueryAsyncLength},
    {&SoundMessage::kQueueSoundDataForPreload, &AudioThreadQueueSoundPreload},
    {&SoundMessage::kQueueSoundEventDataForPreload, &AudioThreadQueueEventPreload},
    {&SoundMessage::kUnloadSoundData, &AudioThreadUnloadSoundData},
    {&SoundMessage::kLoadEventBank, &AudioThreadLoadEventBank},
    {&SoundMessage::kUnloadEventBank, &AudioThreadUnloadEventBank},
    {&SoundMessage::kLoadDialogSoundBank, &AudioThreadLoadDialogBank},
    {&SoundMessage::kUnloadDialogSoundBank, &AudioThreadUnloadDialogBank},
    {&SoundMessage::kPreloadEventFolders, &AudioThreadPreloadEventFolders},
};
// Messages a sender waits on are in this table. The preload and bank messages stand in both, so
// they work from either queue; Tick empties this table's queue first.
const AudioThreadHandlerRow kAudioThreadHandlersB[] = {
    {&SoundMessage::kShutdownTemporarily, &AudioThreadShutdownTemporarily},
    {&SoundMessage::kRestartFromTemporaryShutdown, &AudioThreadRestart},
    {&SoundMessage::kSynchronize, &AudioThread::Rendezvous},
    {&SoundMessage::kSoundEventGuidFromDisplayName, &AudioThreadGuidFromDisplayName},
    {&SoundMessage::kSoundEventLength, &AudioThreadEventLength},
    {&SoundMessage::kQueueSoundDataForPreload, &AudioThreadQueueSoundPreload},
    {&SoundMessage::kQueueSoundEventDataForPreload, &AudioThreadQueueEventPreload},
    {&SoundMessage::kWaitForPreloads, &AudioThreadWaitForPreloads},
    {&SoundMessage::kSoundLength, &AudioThreadSoundLength},
    {&SoundMessage::kLoadEventBank, &AudioThreadLoadEventBank},
    {&SoundMessage::kUnloadEventBank, &AudioThreadUnloadEventBank},
    {&SoundMessage::kLoadDialogSoundBank, &AudioThreadLoadDialogBank},
    {&SoundMessage::kUnloadDialogSoundBank, &AudioThreadUnloadDialogBank},
};

double AudioThreadSecondsSince(std::chrono::steady_clock::time_point start) {
    // The steady clock is used so that a change of the system time neither shortens nor stretches
    // a time limit.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

AudioThread::Context::Context() {
    // An unset or empty variable leaves mDevice as it was. An unset or empty PLAYHOST_SOUND_WAV
    // leaves the path empty, which StartFmod passes on as null.
    if (const char* device = std::getenv("PLAYHOST_SOUND_DEVICE"); device != nullptr && device[0] != '\0') {
        if (!SoundBackendSystem::ParseDeviceKind(device, &mDevice))
            ConsolePrintf("Sound: PLAYHOST_SOUND_DEVICE names no output (\"%s\"); the default output is used\n", device);
    }
    if (const char* wav = std::getenv("PLAYHOST_SOUND_WAV"); wav != nullptr)
        mWavPath = wav;
    mLastHeartbeat.store(Timer::ReadCycles(), std::memory_order_relaxed);
    mpSoundCache = std::make_unique<SoundCache>(*this);
    // The fade starts on the same clock that Tick later steps it with, so the two times can be
    // compared.
    mReverbFade = ReverbFade(ChannelClock());
    FillHandlerMaps(*this);
}

AudioThread::Context::~Context() {
    // An abandoned thread that has ended since is joined now; one still running keeps its
    // object (the owner keeps the context alive for it).
    if (mpThread != nullptr && mbThreadAbandoned && mbThreadEnded.load(std::memory_order_acquire)) {
        mpThread->Join();
        delete mpThread;
        mpThread = nullptr;
    } else if (mpThread != nullptr && !mbThreadAbandoned) {
        Stop(*this);
    }
    ReplySlot::FreeAbandoned(&mQueueB);
}

// Moves the rendered sound forward to `clock`, in seconds. The first reading only sets the
// starting point; after it, a reading of 10.02 following 10.00 renders 0.02 seconds.
void AudioThread::Context::RenderUntil(double clock) {
    if (mpStudioSystem == nullptr)
        return;
    if (mRenderedClock < 0.0) {
        mRenderedClock = clock;
        mpStudioSystem->RenderAhead(0.0);  // from here on the readings move the clock
        return;
    }
    // Written as a negated comparison so that a NaN is turned away together with readings that are
    // equal or older. Both MainClock messages and Tick come here, and a late one must not render
    // the same span twice.
    if (!(clock > mRenderedClock))
        return;
    // The channels are ticked before the span is rendered, so that what the commands before this
    // reading changed is heard within it.
    TickChannels();
    mpStudioSystem->RenderAhead(clock - mRenderedClock);
    mRenderedClock = clock;
}

double AudioThread::Context::ChannelClock() const {
    // A clock function set on the context replaces the steady clock for everything timed through
    // here: the reverb fade, the bus ramps and the trailing render.
    if (mpChannelClock != nullptr)
        return mpChannelClock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Keeps a sound's direction from the listener but gives it its distance from the reference point.
// With the listener at (0,0,0), the reference at (0,0,5) and the sound at (0,0,8), the distance is
// 3 and the sound is placed at (0,0,3).
Vector3 AudioThread::Context::PlaceSound(const Vector3& position, bool ignoreReferencePoint) const {
    if (!mbListenerUseReferencePoint || ignoreReferencePoint)
        return position;
    const Vector3 fromReference = position - mListenerReferencePoint;
    const float distance = std::sqrt(fromReference.x * fromReference.x + fromReference.y * fromReference.y +
                                     fromReference.z * fromReference.z);
    Vector3 direction = position - mListenerPosition;
    const float squared = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
    // Below a length of 1e-10 there is no usable direction. Dividing is skipped, and the nearly
    // zero vector leaves the sound practically at the listener.
    if (squared >= 1e-20f) {
        const float length = std::sqrt(squared);
        direction = Vector3(direction.x / length, direction.y / length, direction.z / length);
    }
    return Vector3(mListenerPosition.x + direction.x * distance, mListenerPosition.y + direction.y * distance,
                   mListenerPosition.z + direction.z * distance);
}

// Goes from GUID key to GUID, to path, to description, and gives 0 as soon as a step finds
// nothing. A description of 2500 ms gives 2.5.
float AudioThread::Context::GetEventLengthSeconds(const Symbol& guidKey) const {
    const SoundBackendGuid* guid = FindEventGuid(guidKey);
    if (guid == nullptr || mpStudioSystem == nullptr)
        return 0.0f;
    std::string path;
    if (!mpStudioSystem->LookupPath(*guid, &path))
        return 0.0f;
    const SoundBackendEventDescription* description = mpStudioSystem->FindEvent(path.c_str());
    return description != nullptr ? static_cast<float>(description->GetLengthMs()) * 0.001f : 0.0f;
}

// Returns false only while the sound is neither ready nor failed, which means the query has to
// wait. A failed sound is answered with 0 seconds, so no sender is left waiting for it.
bool AudioThread::Context::TryAnswerLength(LengthQuery& query) {
    const SoundCache::Key key{query.mName, query.mLocation};
    float seconds = 0.0f;
    if (SoundBackendSound* sound = mpSoundCache->FindReady(key, false))
        seconds = static_cast<float>(sound->GetLengthMs()) * 0.001f;
    else if (!mpSoundCache->HasFailed(key))
        return false;
    if (query.mbAsync) {
        // The result is the sound's name in bytes 0 to 7 and the seconds in bytes 8 to 11; the
        // last four bytes stay zero.
        uint8_t result[16] = {};
        std::memcpy(result, &query.mName, sizeof(Symbol));
        std::memcpy(result + 8, &seconds, sizeof(seconds));
        PostToMain(*this, SoundMessage::kAsyncSoundDataLengthResult, result, sizeof(result));
        // Clearing the flag here, or the slot bytes in the other branch, marks the query as
        // answered. RetryLengthQueries drops queries in that state and would otherwise answer them
        // twice.
        query.mbAsync = false;
    } else {
        ReplySlot::Answer<float>(query.mReplyPayload, seconds);
        std::memset(query.mReplyPayload, 0, sizeof(query.mReplyPayload));
    }
    return true;
}

void AudioThread::Context::QueryLength(const LengthQuery& query, bool stream) {
    LengthQuery pending = query;
    // A sound that is already loaded or has already failed is answered here, with no use taken in
    // the cache and nothing queued.
    if (TryAnswerLength(pending))
        return;
    // No request (batch -1): the query holds one use until it is answered.
    mpSoundCache->Acquire({query.mName, query.mLocation}, stream ? SoundCache::eMode_Stream : SoundCache::eMode_Sample,
                          false, 0.0f, -1.0f, -1);
    mLengthQueries.push_back(pending);
}

void AudioThread::Context::RetryLengthQueries() {
    static const uint8_t kNoReply[sizeof(void*)] = {};
    for (LengthQuery& query : mLengthQueries) {
        // A query waits as long as it is asynchronous or its slot bytes are not all zero.
        const bool waiting = query.mbAsync || std::memcmp(query.mReplyPayload, kNoReply, sizeof(kNoReply)) != 0;
        // Gives back the use that QueryLength took. It is tied to the answer, so each queued query
        // releases exactly once.
        if (waiting && TryAnswerLength(query))
            mpSoundCache->Release({query.mName, query.mLocation}, false);
    }
    mLengthQueries.erase(std::remove_if(mLengthQueries.begin(), mLengthQueries.end(),
                                        [](const LengthQuery& query) {
                                            return !query.mbAsync &&
                                                   std::memcmp(query.mReplyPayload, kNoReply, sizeof(kNoReply)) == 0;
                                        }),
                         mLengthQueries.end());
}

// Kind 0 makes an event channel and kind 1 a snapshot channel. For another value the number is
// still used up and returned, but no channel is registered and a lookup of it finds null.
int32_t AudioThread::Context::PlayEvent(const ChannelRequest& request, const Symbol& eventKey, int32_t kind) {
    const int32_t id = NextChannelId();
    if (kind == 0)
        RegisterChannel(Ptr<Channel>(new EventChannel(*this, id, request, eventKey)), id, request.mMainId);
    else if (kind == 1)
        RegisterChannel(Ptr<Channel>(new EventSnapshotChannel(*this, id, request, eventKey)), id, request.mMainId);
    return id;
}

int32_t AudioThread::Context::PlaySound(const ChannelRequest& request, const Symbol& name, const Symbol& location,
                                        bool unloadAtZero, bool stream) {
    const int32_t id = NextChannelId();
    RegisterChannel(Ptr<Channel>(new LowLevelChannel(*this, id, request, name, location, unloadAtZero, stream)), id,
                    request.mMainId);
    return id;
}

int32_t AudioThread::Context::PlayDialog(const ChannelRequest& request, const Symbol& eventKey, const void* line) {
    const int32_t id = NextChannelId();
    // `line` must point to an EventDialogChannel::Line; it is dereferenced without a check, so
    // null is not allowed.
    RegisterChannel(Ptr<Channel>(new EventDialogChannel(*this, id, request, eventKey,
                                                        *static_cast<const EventDialogChannel::Line*>(line))),
                    id, request.mMainId);
    return id;
}

int32_t AudioThread::Context::PlayAmbience(const ChannelRequest& request, const Symbol& name,
                                           SoundAmbience::AmbienceDefinition* definition) {
    const int32_t id = NextChannelId();
    RegisterChannel(Ptr<Channel>(new AmbienceChannel(*this, id, request, name, definition)), id, request.mMainId);
    return id;
}

int32_t AudioThread::Context::PlayStream(const ChannelRequest& request, const void* source) {
    const int32_t id = NextChannelId();
    RegisterChannel(Ptr<Channel>(new StreamChannel(*this, id, request, *static_cast<const StreamChannel::Source*>(source))),
                    id, request.mMainId);
    return id;
}

// Enters a channel under its audio number and, for a main id of 0 or more, under that id too. The
// lookup by main id is weak, so it does not keep a channel alive, and using an id again makes it
// name the newer channel.
void AudioThread::Context::RegisterChannel(const Ptr<Channel>& channel, int32_t internalId, int32_t mainId) {
    if (channel == nullptr)
        return;
    (mbWalkingChannels ? mPendingChannels : mChannels)[internalId] = channel;
    if (mainId >= 0)
        mChannelLookup[mainId] = WeakPtr<Channel>(channel.Get());
}

AudioThread::Channel* AudioThread::Context::FindChannelByMainId(int32_t mainId) const {
    // Null covers both an unknown id and a channel that has gone since; TickChannels clears out
    // such dead entries.
    auto found = mChannelLookup.find(mainId);
    return found != mChannelLookup.end() ? found->second.Get() : nullptr;
}

AudioThread::Channel* AudioThread::Context::FindChannelByAudioNumber(int32_t audioNumber) const {
    // The pending channels are searched as well, because a channel started during a walk, such as
    // an ambience's event, must be found by its starter before the walk ends.
    for (const auto* map : {&mChannels, &mPendingChannels}) {
        auto found = map->find(audioNumber);
        if (found != map->end())
            return found->second.Get();
    }
    return nullptr;
}

// Advances every channel one step, then adds the channels started meanwhile, steps the engine's
// buses, reports and removes the finished ones and flushes the posts to the main thread. With the
// mixer suspended the channels stand still, but the rest still runs.
void AudioThread::Context::TickChannels() {
    std::vector<Ptr<Channel>> finished;
    if (!mbMixerSuspended) {
        // While this is set RegisterChannel puts new channels in the pending map, so the loop does
        // not come upon a channel that was started during the same walk.
        mbWalkingChannels = true;
        for (auto& pair : mChannels) {
            // The counted reference keeps the channel alive through its own Tick, whatever that
            // call lets go of.
            Ptr<Channel> channel = pair.second;
            channel->Tick();
            if (channel->IsDone())
                finished.push_back(channel);
        }
        mbWalkingChannels = false;
    }
    mbBusParametersChanged = false;
    // Merged before the finished channels are erased and the next walk starts, so each new channel
    // gets its first tick on the following pass.
    for (auto& pair : mPendingChannels)
        mChannels[pair.first] = pair.second;
    mPendingChannels.clear();
    if (!mbStudioBanksLoaded)
        StepBuses();
    // Removal waits until the walk is over, since erasing a map's current entry would break the
    // loop. Only channels with a main id send a notice: the id in bytes 0 to 3 and the stopped
    // flag in byte 4.
    for (const Ptr<Channel>& channel : finished) {
        if (channel->GetMainId() >= 0) {
            uint8_t payload[8] = {};
            const int32_t id = channel->GetMainId();
            std::memcpy(payload, &id, sizeof(id));
            payload[4] = channel->GetStoppedFlag() ? 1 : 0;
            PostToMain(*this, SoundMessage::kChannelStopped, payload, sizeof(payload));
        }
        mChannels.erase(channel->GetAudioNumber());
    }
    // These may be the last references to the finished channels. Dropping them first lets the
    // sweep below see the weak entries as dead in this same pass.
    finished.clear();
    for (auto it = mChannelLookup.begin(); it != mChannelLookup.end();)
        it = it->second.Get() == nullptr ? mChannelLookup.erase(it) : std::next(it);
    if (mpQueueM != nullptr)
        mpQueueM->Flush();
}

void AudioThread::BusLevelRamp::RampTo(float level, float seconds) {
    // A new ramp sets out from the level reached so far, so interrupting a ramp makes no jump. A
    // time of zero or less takes the new level at once.
    mFrom = mLevel;
    mTarget = level;
    mRampTime = seconds > 0.0f ? seconds : 0.0f;
    mRampElapsed = 0.0f;
    if (mRampTime == 0.0f)
        mLevel = level;
}

void AudioThread::BusLevelRamp::Advance(float dt) {
    // This also catches a ramp time of 0 before the division below, and it lands exactly on the
    // target. A ramp from 0 to -12 over 2 seconds stands at -3 after 0.5 seconds.
    if (mRampElapsed >= mRampTime) {
        mLevel = mTarget;
        return;
    }
    mRampElapsed = std::fmin(mRampElapsed + dt, mRampTime);
    mLevel = mFrom + (mTarget - mFrom) * mRampElapsed / mRampTime;
}

int32_t AudioThread::Context::AddBusSnapshot(const SoundBusSnapshot::Snapshot* snapshot, float intensity) {
    if (snapshot == nullptr)
        return -1;
    // The snapshot is copied into the entry, so the caller's object need not outlive this call.
    // The levels change when StepBuses next evaluates the snapshots; -1 is returned only for a
    // null snapshot.
    const int32_t id = mNextBusSnapshotId++;
    BusSnapshotEntry& entry = mBusSnapshots[id];
    entry.mSnapshot = *snapshot;
    entry.mIntensity = intensity;
    mbBusSnapshotsDirty = true;
    return id;
}

void AudioThread::Context::RemoveBusSnapshot(int32_t id) {
    auto found = mBusSnapshots.find(id);
    if (found == mBusSnapshots.end())
        return;
    // The entry is only marked, because EvaluateBusSnapshots still needs its fade time to bring
    // the buses back. It is erased there.
    found->second.mbRemoved = true;
    mbBusSnapshotsDirty = true;
}

void AudioThread::Context::SetBusSnapshotIntensity(int32_t id, float intensity) {
    auto found = mBusSnapshots.find(id);
    if (found == mBusSnapshots.end())
        return;
    found->second.mIntensity = intensity;
    mbBusSnapshotsDirty = true;
}

void AudioThread::Context::StepBuses() {
    const double now = ChannelClock();
    // The first step has no earlier time to measure from, so it moves the ramps by nothing instead
    // of by the whole clock value.
    const float dt = mLastBusStep > 0.0 ? static_cast<float>(now - mLastBusStep) : 0.0f;
    mLastBusStep = now;
    for (auto& pair : mBuses) {
        // The ramp moves before the bus updates, so the bus works with this step's level and not
        // the last one's.
        pair.second->mSnapshotLevel.Advance(dt);
        pair.second->Update();
    }
    // Evaluated after the buses apply their levels: a snapshot taken in this pass is heard from
    // the next one.
    EvaluateBusSnapshots();
}

void AudioThread::Context::EvaluateBusSnapshots() {
    // The flag is set when a snapshot is added, removed or given another intensity; a pass without
    // such a change costs nothing here.
    if (!mbBusSnapshotsDirty)
        return;
    mbBusSnapshotsDirty = false;
    // The lowest level x intensity per bus, and the entry that gave it (the first on a tie).
    std::map<Symbol, std::pair<float, int32_t>> winners;
    for (const auto& pair : mBusSnapshots) {
        if (pair.second.mbRemoved)
            continue;
        for (const auto& level : pair.second.mSnapshot.mBusVolumes) {
            // Say one snapshot gives a bus -10 at intensity 1 and another gives it -20 at 0.25.
            // The values are -10 and -5, so the first wins. The map runs in id order and the
            // comparison is strict, so a tie stays with the older snapshot.
            const float value = level.second * pair.second.mIntensity;
            auto found = winners.find(level.first);
            if (found == winners.end() || value < found->second.first)
                winners[level.first] = {value, pair.first};
        }
    }
    for (const auto& winner : winners) {
        Bus* bus = FindBus(winner.first);
        if (bus == nullptr || bus->mSnapshotLevel.mOwner == winner.second.second)
            continue;
        const BusSnapshotEntry& entry = mBusSnapshots[winner.second.second];
        float fade = 0.0f;
        // A new snapshot comes in with its own fade time. An older one that takes a bus over from
        // a removed snapshot uses the removed one's time, so the way out is faded; otherwise the
        // level changes at once.
        if (entry.mbNew) {
            fade = entry.mSnapshot.mfFadeTime;
        } else {
            auto previous = mBusSnapshots.find(bus->mSnapshotLevel.mOwner);
            if (previous != mBusSnapshots.end() && previous->second.mbRemoved)
                fade = previous->second.mSnapshot.mfFadeTime;
        }
        bus->mSnapshotLevel.RampTo(winner.second.first, fade);
        bus->mSnapshotLevel.mOwner = winner.second.second;
    }
    // The loop above has already handed over every bus that has a new winner. A bus still owned by
    // a removed snapshot has none left, so it ramps back to 0 and is marked as free.
    for (auto& pair : mBuses) {
        BusLevelRamp& ramp = pair.second->mSnapshotLevel;
        auto owner = mBusSnapshots.find(ramp.mOwner);
        if (owner == mBusSnapshots.end() || !owner->second.mbRemoved)
            continue;
        ramp.RampTo(0.0f, owner->second.mSnapshot.mfFadeTime);
        ramp.mOwner = -1;
    }
    // Erasing comes last because both loops above look up removed entries by owner id for their
    // fade times.
    for (auto it = mBusSnapshots.begin(); it != mBusSnapshots.end();) {
        if (it->second.mbRemoved) {
            it = mBusSnapshots.erase(it);
        } else {
            it->second.mbNew = false;
            ++it;
        }
    }
}

void AudioThread::FillHandlerMaps(Context& context) {
    // Handlers receive this pointer as their `owner` and cast it back to Context, so the context
    // must stay at its address once its maps are filled.
    context.mHandlersA.mpOwner = &context;
    context.mHandlersB.mpOwner = &context;
    for (const AudioThreadHandlerRow& row : kAudioThreadHandlersA)
        context.mHandlersA.Add(*row.mpId, row.mpHandler);
    for (const AudioThreadHandlerRow& row : kAudioThreadHandlersB)
        context.mHandlersB.Add(*row.mpId, row.mpHandler);
    AddChannelHandlers(context);
    AddBusHandlers(context);
}

void AudioThread::SeedRandom(RandomGenerator& random, uint64_t counter) {
    const uint32_t x = static_cast<uint32_t>(counter);
    // A counter below 2^32 has an upper half of zero, so the lower half is mixed with a constant
    // instead. Counter 5 gives x = 5 and y = 0x600d600a; counter 2^32 + 5 gives x = 5 and y = 1.
    const uint32_t y = counter < (uint64_t(1) << 32) ? static_cast<uint32_t>(counter ^ 0x600d600fu)
                                                     : static_cast<uint32_t>(counter >> 32);
    RandomGenerator& global = RandomGenerator::Global();
    // Two separate statements fix the order of the draws; as arguments of one call they could be
    // evaluated in either order.
    const uint32_t first = global.NextUInt32();
    const uint32_t second = global.NextUInt32();
    random.Seed(x, y, second, first);
}

AudioThread::MasterBankLocations AudioThread::FindMasterBanks() {
    // Both locations are filled or neither is: the master bank is of use here only together with
    // its strings bank, and Run loads them only when both are set.
    MasterBankLocations found;
    Ptr<ResourceConcreteLocation> master = ResourceFinder::LocateConcrete(Symbol(kAudioThreadMasterBank));
    if (master == nullptr)
        return found;
    Ptr<ResourceConcreteLocation> strings = ResourceFinder::LocateConcrete(Symbol(kAudioThreadStringsBank));
    if (strings == nullptr)
        return found;
    found.mMasterBank = master->GetName();
    found.mStringsBank = strings->GetName();
    return found;
}

bool AudioThread::Start(Context& context, MessageQueue& queueM) {
    context.mpQueueM = &queueM;
    // The record passes to the new thread, where Run deletes it on each of its ways out. It is
    // deleted here only when no thread was created.
    StartRecord* record = new StartRecord();
    record->mpContext = &context;
    const MasterBankLocations banks = FindMasterBanks();
    record->mMasterBankLocation = banks.mMasterBank;
    record->mStringsBankLocation = banks.mStringsBank;
    // Seeded before the thread exists, so the generator is not touched from two threads at once.
    SeedRandom(context.mRandom, Timer::ReadCycles());
    ThreadParams params;
    params.mName = String("Audio Thread");
    params.mpEntry = &AudioThread::Entry;
    params.mpArgument = record;
    params.mRole = -2;
    params.mFlags = 0;
    params.mPriorityHint = 1;
    params.mProcessorHint = 2;
    params.mStackSize = kStackSize;
    // Cleared before the thread is created. Done afterwards, it could wipe out the mark of a
    // thread that had already ended.
    context.mbThreadEnded.store(false);
    context.mStartedEvent.Reset();  // a set left by the thread's last run says nothing of this one
    context.mpThread = context.mbRefuseThreadForTests ? nullptr : Thread::Create(params);
    if (context.mpThread == nullptr) {
        delete record;
        // A failed creation leaves the same marks as a thread that has ended, so code that tests
        // either flag does not wait for it.
        context.mbDisabled.store(true);
        context.mbThreadEnded.store(true);
        ConsolePrintf("Sound: the audio thread could not be created; sound is disabled\n");
        return false;
    }
    return true;
}

// Keeps dispatching the main queue until a handler sets `done`. It gives up, with sound disabled,
// when the thread has ended with nothing left to read or when the limit has passed.
bool AudioThread::WaitForInitComplete(Context& context, const MessageHandlerMap& handlers,
                                      const std::atomic<bool>& done, double limitSeconds) {
    const auto start = std::chrono::steady_clock::now();
    while (!done.load(std::memory_order_acquire)) {
        if (context.mpQueueM != nullptr)
            context.mpQueueM->Dispatch(handlers);
        // Looked at again because the dispatch just above may have set it; without this the loop
        // could sleep once more for nothing.
        if (done.load(std::memory_order_acquire))
            break;
        // Having ended is not enough: the thread posts its result before it ends, so the queue
        // must be empty too before the result counts as missing.
        if (context.mbThreadEnded.load(std::memory_order_acquire) && context.mpQueueM != nullptr &&
            context.mpQueueM->IsIdle()) {
            ConsolePrintf("Sound: the audio thread ended before it reported its start; sound is disabled\n");
            context.mbDisabled.store(true);
            return false;
        }
        if (AudioThreadSecondsSince(start) >= limitSeconds) {
            ConsolePrintf("Sound: the audio thread did not report its start within %.1f s; sound is disabled\n",
                          limitSeconds);
            context.mbDisabled.store(true);
            return false;
        }
        context.mStartedEvent.WaitFor(kAudioThreadInitPollMs);
    }
    return true;
}

// Asks the thread to quit and waits for it up to the limit. True means that no thread is running
// any more; an abandoned thread is not waited for again, only its end flag is read.
bool AudioThread::Stop(Context& context, double limitSeconds) {
    if (context.mpThread == nullptr)
        return true;
    if (context.mbThreadAbandoned)
        return context.mbThreadEnded.load(std::memory_order_acquire);
    // The request is counted before the wake, so the thread finds it when it looks after waking.
    context.mQuitRequest.fetch_add(1);
    context.mWakeEvent.Set();
    // The thread sets the start event as it ends: the wait wakes then rather than at its next
    // poll. A set left over from the start only costs one more look at the flag.
    const auto start = std::chrono::steady_clock::now();
    bool inTime = true;
    while (!context.mbThreadEnded.load(std::memory_order_acquire)) {
        const double left = limitSeconds - AudioThreadSecondsSince(start);
        if (left <= 0.0) {
            inTime = context.mbThreadEnded.load(std::memory_order_acquire);
            break;
        }
        // The wait is rounded up so that 0.4 ms left becomes 1 ms and not a spin at 0. It is cut
        // to 100 ms, so with 0.25 seconds left the flag is looked at again after 100.
        context.mStartedEvent.WaitFor(static_cast<uint32_t>(std::min(std::ceil(left * 1000.0), 100.0)));
    }
    if (!inTime) {
        ConsolePrintf("Sound: the audio thread did not end within %.1f s; abandoned\n", limitSeconds);
        // The Thread object is kept, since the thread still runs on it; the context's destructor
        // joins and deletes it if the thread has ended by then.
        context.mbThreadAbandoned = true;
        return false;
    }
    // The end flag is set shortly before the thread really returns, so the join is needed before
    // the object may be deleted.
    context.mpThread->Join();
    delete context.mpThread;
    context.mpThread = nullptr;
    return inTime;
}

// Stops the audio thread at a known point between two messages. Rendezvous answers and then waits
// for the section entered here, until EndHold leaves it. Null means there is no hold, either
// because there is no running sound or because the answer did not come in time.
CriticalSection* AudioThread::BeginHold(Context& context, double limitSeconds) {
    if (context.mpThread == nullptr || context.mbDisabled.load())
        return nullptr;
    CriticalSection* hold = new CriticalSection(4000);
    // Entered before the request goes out; otherwise the audio thread could take the section first
    // and run on.
    hold->Enter();
    uint8_t answer = 0;
    if (!ReplySlot::Request(context.mQueueB, context.mWakeEvent, SoundMessage::kSynchronize, &hold, sizeof(hold),
                            &answer, sizeof(answer), limitSeconds)) {
        // The audio thread may still take the request later: the section is left to it, entered
        // and left again at once.
        hold->Leave();
        return nullptr;
    }
    return hold;
}

void AudioThread::EndHold(CriticalSection* hold) {
    if (hold != nullptr)
        hold->Leave();
}

bool AudioThread::PostToMain(Context& context, const Symbol& id, const void* payload, uint64_t length) {
    // Posting does not flush. TickChannels flushes at its end, and Run does so itself for the
    // start result.
    return context.mpQueueM != nullptr && context.mpQueueM->Post(id, payload, length);
}

bool AudioThread::StartFmod(Context& context) {
    if (context.mbRefuseBackendForTests)
        return false;
    // The memory comes up first and the file bridge second, because the system created below is
    // given both as callbacks. A failed initialisation takes them down in the reverse order.
    if (!SoundMemory::Initialize())
        return false;
    SoundFile::Install();
    SoundBackendSettings settings;
    settings.mDevice = context.mDevice;
    settings.mbManualClock = context.mbManualClock;
    settings.mbCapture = context.mbCapture;
    // The settings borrow the string's memory, so mWavPath must not be changed while the back end
    // may still read it.
    settings.mpWavPath = context.mWavPath.empty() ? nullptr : context.mWavPath.c_str();
    settings.mbOpenDefaultOutputLater = true;  // opened once the start is reported (Run)
    settings.mFiles.mpOpen = &AudioThreadFileOpen;
    settings.mFiles.mpClose = &AudioThreadFileClose;
    settings.mFiles.mpRead = &AudioThreadFileRead;
    settings.mFiles.mpSeek = &AudioThreadFileSeek;
    settings.mFiles.mEndOfFileResult = eSoundFile_Eof;
    settings.mMemory.mpAlloc = &SoundMemory::Alloc;
    settings.mMemory.mpFree = &SoundMemory::Free;
    settings.mpLog = &AudioThreadLog;
    settings.mpRunJob = &AudioThreadRunJob;
    SoundBackendSystem* system = new SoundBackendSystem(settings);
    system->SetCallback(&AudioThread::SystemCallback,
                        eSoundCallback_DeviceListChanged | eSoundCallback_DeviceLost |
                            eSoundCallback_MemoryAllocationFailed,
                        &context);
    if (system->Initialize(kChannelCount) != eSoundBackend_Ok) {
        delete system;
        SoundFile::Uninstall();
        SoundMemory::Shutdown();
        return false;
    }
    // Both pointers name the same object, which is why StopFmod deletes only one of them and
    // clears both.
    context.mpStudioSystem = system;
    context.mpLowLevelSystem = system;
    return true;
}

void AudioThread::StopFmod(Context& context) {
    // The system goes first, as it may still free memory and close files through the hooks that
    // are taken away below.
    delete context.mpStudioSystem;
    context.mpStudioSystem = nullptr;
    context.mpLowLevelSystem = nullptr;
    SoundFile::Uninstall();
    SoundMemory::Shutdown();
}

int32_t AudioThread::SystemCallback(SoundBackendSystem* system, uint32_t type, void* user) {
    (void)user;
    return SoundBackendServices::SystemCallback(system, type);
}

// Loads the master bank and its strings bank, or leaves neither loaded. The context's pointers are
// set and the name directory is rebuilt only after both have succeeded.
bool AudioThread::LoadMasterBanks(Context& context, const Symbol& masterLocation, const Symbol& stringsLocation) {
    if (masterLocation.IsEmpty() || stringsLocation.IsEmpty() || context.mpStudioSystem == nullptr)
        return false;
    char name[64];
    SoundFile::MakeName(name, sizeof(name), masterLocation, Symbol(kAudioThreadMasterBank));
    SoundBackendBank* master = nullptr;
    if (SoundBackendBank::Load(*context.mpStudioSystem, name, &master) != eSoundBackend_Ok || master == nullptr)
        return false;
    SoundFile::MakeName(name, sizeof(name), stringsLocation, Symbol(kAudioThreadStringsBank));
    SoundBackendBank* strings = nullptr;
    if (SoundBackendBank::Load(*context.mpStudioSystem, name, &strings) != eSoundBackend_Ok || strings == nullptr) {
        // The master bank is already in the system at this point and has to be taken out again.
        context.mpStudioSystem->UnloadBank(master);
        return false;
    }
    context.mpMasterBank = master;
    context.mpStringsBank = strings;
    context.RebuildNameDirectory();
    return true;
}

void AudioThread::UnloadMasterBanks(Context& context) {
    // The banks belong to the back end's system, which unloads them.
    if (context.mpStudioSystem != nullptr) {
        context.mpStudioSystem->UnloadBank(context.mpStringsBank);
        context.mpStudioSystem->UnloadBank(context.mpMasterBank);
    }
    // The pointers are cleared before the directory is rebuilt, so that the rebuild does not meet
    // banks that have gone.
    context.mpStringsBank = nullptr;
    context.mpMasterBank = nullptr;
    context.RebuildNameDirectory();
}

void AudioThread::ShutdownTemporarily(Context& context) {
    if (context.mbTemporarilyShutDown)
        return;
    // The channels give up their playback first, remembering where they were; the restart
    // resumes those that the shutdown suspended, and only those.
    context.mShutdownSuspended.clear();
    for (std::map<int32_t, Ptr<Channel>>* channels : {&context.mChannels, &context.mPendingChannels}) {
        for (auto& pair : *channels) {
            Channel& channel = *pair.second;
            // Channels that were already suspended, or are past the playing state, are left out of
            // the list, so the restart does not wake something that was meant to stay quiet.
            if (channel.IsSuspended() || channel.GetState() > Channel::ePlaying)
                continue;
            channel.Suspend();
            context.mShutdownSuspended.push_back(WeakPtr<Channel>(pair.second.Get()));
        }
    }
    // The users go before what they use: channels have given up their playback by now, then follow
    // the cached sounds, the banks, the buses, the master banks and at last the output.
    context.mpSoundCache->ReleaseForShutdown();
    context.mpSoundCache->UnloadBanks();
    // mbStudioBanksLoaded is not cleared when the master banks are unloaded. It keeps telling
    // which kind of mixing is in use, and the restart chooses by it.
    if (context.mbStudioBanksLoaded)
        context.DetachStudioBuses();
    else
        context.RemoveAllBuses();
    UnloadMasterBanks(context);
    context.mbTemporarilyShutDown = true;
    // The back end lets its device go and keeps its sounds and channels for the restart.
    if (context.mpStudioSystem != nullptr)
        context.mpStudioSystem->ReleaseOutput();
}

void AudioThread::RestartFromTemporaryShutdown(Context& context) {
    if (!context.mbTemporarilyShutDown)
        return;
    if (context.mpStudioSystem == nullptr || context.mpStudioSystem->RestoreOutput() != eSoundBackend_Ok)
        ConsolePrintf("Sound: the sound back end did not start again after its temporary shutdown\n");
    // Cleared even when the output did not come back, so the banks, buses and channels are still
    // rebuilt and a later shutdown is accepted.
    context.mbTemporarilyShutDown = false;
    // These locations were noted by Run after its own load succeeded. If it loaded none they are
    // empty and the call returns at once.
    LoadMasterBanks(context, context.mMasterBankLocation, context.mStringsBankLocation);
    context.mpSoundCache->ReloadBanks();
    if (context.mbStudioBanksLoaded)
        context.RebuildStudioBuses(false);
    else
        context.BuildLowLevelBuses();
    // Resumed last, when the banks and buses they play through exist again. The references are
    // weak, so a channel that went away in the meantime is skipped.
    for (const WeakPtr<Channel>& suspended : context.mShutdownSuspended)
        if (Channel* channel = suspended.Get())
            channel->Resume();
    context.mShutdownSuspended.clear();
}

void AudioThread::Tick(Context& context) {
    context.mpSoundCache->Maintain();
    // The event is reset before the queues are read, so a wake that arrives during the dispatch is
    // kept for the next pass. The limit on the wait keeps the channels moving when no message
    // comes.
    if (context.mWakeEvent.WaitFor(kWakeWaitMs))
        context.mWakeEvent.Reset();
    // Both queues are looked at on every pass, woken or not, so that commands flushed without
    // a wake are not left waiting for the next one.
    context.mQueueB.Dispatch(context.mHandlersB);
    // Sits between the two queues so that bank changes asked for on queue B are taken up before
    // the messages of queue A are handled in the same pass.
    context.mpSoundCache->LoadChangedBanks();
    context.mQueueA.Dispatch(context.mHandlersA);
    // Master banks bring their own mixing; the engine's reverb is for games without them.
    if (!context.mbStudioBanksLoaded)
        context.mReverbFade.Step(context.ChannelClock(), context.mpLowLevelSystem);
    // After the cache and both queues have been served, so a sound that became ready in this pass
    // is answered in it.
    context.RetryLengthQueries();
    context.TickChannels();
    // Once a first reading has started the rendering, it also goes on without new MainClock
    // messages, kRenderTrailSeconds behind the clock. RenderUntil ignores this when a message has
    // already brought it further.
    if (context.mRenderedClock >= 0.0)
        context.RenderUntil(context.ChannelClock() - Context::kRenderTrailSeconds);
    context.mPasses.fetch_add(1, std::memory_order_relaxed);
}

void AudioThread::Entry(void* record) {
    StartRecord* start = static_cast<StartRecord*>(record);
    // Taken before Run, which deletes the record.
    Context& context = *start->mpContext;
    Run(start);
    // The flag is set before the event, so a waiter that the event wakes finds it set. The context
    // is still touched after the flag, so its owner has to join the thread before destroying it.
    context.mbThreadEnded.store(true, std::memory_order_release);
    context.mStartedEvent.Set();
}

int32_t AudioThread::Run(StartRecord* record) {
    Context& context = *record->mpContext;
    InitResult init;
    if (!StartFmod(context)) {
        ConsolePrintf("Sound: the sound back end could not be started; sound is disabled\n");
        init.mFailed = 1;
        // A failure is reported by the same message as a success, so the main thread's wait ends
        // with a result and not with its time limit.
        PostToMain(context, SoundMessage::kInitComplete, &init, sizeof(init));
        context.mpQueueM->Flush();
        context.mStartedEvent.Set();
        context.mbDisabled.store(true);
        delete record;
        return -1;
    }
    if (!record->mMasterBankLocation.IsEmpty() && !record->mStringsBankLocation.IsEmpty() &&
        LoadMasterBanks(context, record->mMasterBankLocation, record->mStringsBankLocation)) {
        // Set only when both banks really loaded. Without them the thread goes on with the
        // engine's own buses and reverb.
        context.mbStudioBanksLoaded = true;
        context.mMasterBankLocation = record->mMasterBankLocation;
        context.mStringsBankLocation = record->mStringsBankLocation;
    }
    context.BuildBuses();
    context.ReportBuses();
    // Filled in after BuildBuses, so the message describes the buses as they were left by it.
    init.mBusSystemPresent = context.mbBusSystemPresent ? 1 : 0;
    init.mStudioBanksLoaded = context.mbStudioBanksLoaded ? 1 : 0;
    PostToMain(context, SoundMessage::kInitComplete, &init, sizeof(init));
    context.mpQueueM->Flush();
    context.mStartedEvent.Set();
    // The main thread goes on with its start while the default output opens here; the
    // messages it sends meanwhile are handled after the opening, as before it.
    if (context.mpStudioSystem != nullptr)
        context.mpStudioSystem->OpenPendingOutput();
    // The count is checked once per pass, so a stop takes effect after the running Tick and
    // back-end update have finished.
    while (context.mQuitRequest.load(std::memory_order_acquire) == 0) {
        Tick(context);
        if (context.mpStudioSystem != nullptr)
            context.mpStudioSystem->Update();
    }
    // Channels let their back-end objects go before the back end does.
    context.mChannelLookup.clear();
    // Both maps hold counted references, and clearing them drops the context's hold on the
    // channels while the buses, the cache and the back end still exist.
    context.mPendingChannels.clear();
    context.mChannels.clear();
    context.RemoveAllBuses();
    context.mpSoundCache->ReleaseAll();
    UnloadMasterBanks(context);
    // Last of all, since the buses, cached sounds and banks released above belong to this system.
    if (context.mpStudioSystem != nullptr)
        StopFmod(context);
    delete record;
    return 0;
}

}  // namespace SoundSystemInternal
