#pragma once
// The audio thread: the one thread that drives the sound back end. Its state is the context,
// a member of the main-thread sound system, built and destroyed with it. The main thread starts
// the thread, talks to it only through queues A (commands, with a locked side lane for other
// threads) and B (urgent messages and synchronous requests), hears from it through queue M,
// and stops it. The thread starts the back end, loads the master banks when both exist,
// reports "InitComplete" {failed, bus system present, studio banks loaded} on M, then wakes
// on its wake event or every 20 ms to dispatch B and A, step, flush M and update the back end.
//
// Every wait on or for the thread has a time limit and says so on the console when it runs
// out: a request or hold (MessageWait), the start (WaitForInitComplete) and the stop's join.
// A thread that cannot be created leaves sound disabled with a message.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/math/vectors/Quaternion.h"
#include "core/math/numbers/RandomGenerator.h"
#include "core/base/Ptr.h"
#include "core/base/WeakPtr.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "os/sync/SyncEvent.h"
#include "sound/SoundBackendTypes.h"
#include "sound/SoundTypes.h"
#include "sound/banks/SoundBankWaveMapEntry.h"
#include "sound/audio/NameDirectory.h"
#include "sound/audio/ReverbFade.h"
#include "sound/queues/MessageQueue.h"

class CriticalSection;
class SoundBackendBank;
class SoundBackendSystem;
class Thread;

class SoundBackendBus;
class SoundBackendGroup;
class SoundBackendEventDescription;
class SoundBackendEventInstance;
class SoundBackendSound;

namespace SoundSystemInternal {

struct ChannelRequest;

class AudioThread {
public:
    static constexpr uint32_t kStackSize = 131072;
    static constexpr uint32_t kWakeWaitMs = 20;
    static constexpr int32_t kChannelCount = 256;
    static constexpr uint64_t kQueueACapacity = 81920;
    static constexpr uint64_t kQueueBCapacity = 1024;
    static constexpr uint64_t kQueueMCapacity = 81920;

    // "InitComplete" payload.
    struct InitResult {
        uint8_t mFailed = 0;
        uint8_t mBusSystemPresent = 0;
        uint8_t mStudioBanksLoaded = 0;
    };
    static_assert(sizeof(InitResult) == 3);

    // "UpdateListener" payload (48 bytes): the position, 4 zero bytes, the orientation at 16,
    // the reference-point byte at 32 (then 3 zero bytes) and the reference point at 36.
    struct ListenerPayload {
        Vector3 mPosition;
        uint8_t mPad0[4] = {};
        Quaternion mOrientation;
        uint8_t mbUseReferencePoint = 0;
        uint8_t mPad[3] = {};
        Vector3 mReferencePoint;
    };
    static_assert(sizeof(ListenerPayload) == 48);

    class SoundCache;
    class Channel;
    class EventChannel;
    class EventSnapshotChannel;
    class LowLevelChannel;
    class StreamChannel;
    class EventDialogChannel;
    class Bus;
    class EventSystemBus;
    class LowLevelBus;

    // The user-control slots of the buses.
    enum UserSlot : int32_t { eSlot_Master = 0, eSlot_Music, eSlot_Voice, eSlot_Ambience, eSlot_Sfx, eSlotCount };

    // "CreateBus" payload (56 bytes): the name cut to 31 characters, the map key, the parent's
    // name, the slot and the two filter bytes.
    struct CreateBusPayload {
        char mName[32] = {};
        Symbol mKey;
        Symbol mParent;
        int32_t mSlot = -1;
        uint8_t mbLowPass = 0;
        uint8_t mbHighPass = 0;
        uint8_t mPad[2] = {};
    };
    static_assert(sizeof(CreateBusPayload) == 56);

    // An entry of the engine's own bus snapshots: a copy of the snapshot (bus key -> level, a
    // fade time) and its intensity.
    struct BusSnapshotEntry {
        SoundBusSnapshot::Snapshot mSnapshot;
        float mIntensity = 1.0f;
        bool mbRemoved = false;
        bool mbNew = true;
    };
    // What the bus snapshots make of a bus (each bus carries one): its level (a dB offset, 0
    // untouched), ramped to a target over a time, and the entry that owns it (-1 none).
    struct BusLevelRamp {
        float mLevel = 0.0f;
        float mFrom = 0.0f;
        float mTarget = 0.0f;
        float mRampTime = 0.0f;
        float mRampElapsed = 0.0f;
        int32_t mOwner = -1;
        void RampTo(float level, float seconds);
        void Advance(float dt);
    };

    class Context {
    public:
        Context();
        // The thread must have been stopped; a thread still running is joined here.
        ~Context();
        Context(const Context&) = delete;
        Context& operator=(const Context&) = delete;

        // Settings, read when the thread starts the back end. The construction takes the
        // output from PLAYHOST_SOUND_DEVICE ("default", "loopback" or "none"; default when
        // unset, and for anything else with a console line) and the loopback's WAV file from
        // PLAYHOST_SOUND_WAV.
        SoundDeviceKind mDevice = SoundDeviceKind::eDefault;
        std::string mWavPath;       // loopback: render into this WAV file too
        bool mbCapture = false;     // loopback: keep the render in the back end's capture buffer
        bool mbManualClock = false; // loopback and none: the back end's clock moves only by hand

        Thread* mpThread = nullptr;
        SoundBackendSystem* mpStudioSystem = nullptr;
        SoundBackendSystem* mpLowLevelSystem = nullptr;  // the same system: one back end serves both
        Symbol mMasterBankLocation;
        Symbol mStringsBankLocation;
        SoundBackendBank* mpMasterBank = nullptr;
        SoundBackendBank* mpStringsBank = nullptr;
        bool mbBusSystemPresent = false;
        bool mbStudioBanksLoaded = false;
        bool mbWalkingChannels = false;
        bool mbBusParametersChanged = false;
        bool mbTemporarilyShutDown = false;
        bool mbMixerSuspended = false;
        // Listener.
        Vector3 mListenerPosition;
        Quaternion mListenerOrientation{0.0f, 0.0f, 0.0f, 0.0f};
        bool mbListenerUseReferencePoint = false;
        Vector3 mListenerReferencePoint;
        std::atomic<int32_t> mQuitRequest{0};
        RandomGenerator mRandom;
        SyncEvent mWakeEvent{EventReset::Manual};
        // Set by the thread when it has handed over "InitComplete" or ended: the start's wait
        // wakes at once instead of at its next poll.
        SyncEvent mStartedEvent{EventReset::Auto};
        MessageQueue mQueueA{kQueueACapacity, true};
        MessageHandlerMap mHandlersA;
        MessageQueue* mpQueueM = nullptr;
        MessageQueue mQueueB{kQueueBCapacity, false};
        MessageHandlerMap mHandlersB;
        double mPauseThreshold = 1.0;
        std::atomic<uint64_t> mLastHeartbeat{0};
        // Sound is disabled: the thread could not be created or the back end not started.
        std::atomic<bool> mbDisabled{false};
        std::atomic<bool> mbThreadEnded{false};
        // Stop gave up on the thread: it was not joined and may still use this context, which
        // its owner then keeps to the process's end (or until the thread has ended).
        bool mbThreadAbandoned = false;
        std::atomic<uint64_t> mPasses{0};
        // The channels' clock in seconds: a steady clock unless tests give their own.
        double (*mpChannelClock)() = nullptr;
        double ChannelClock() const;
        // Loopback and none: the render follows the main thread's clock. Queue A carries the
        // channel clock at the end of each main-thread frame ("MainClock"), and the back end
        // renders up to each reading before the commands sent after it apply, so commands
        // sound at the frame that sent them, however late this thread takes them. Without
        // readings (the main thread held up) the render goes on, this far behind the clock.
        static constexpr double kRenderTrailSeconds = 1.0;
        double mRenderedClock = -1.0;  // the channel clock the render has reached; -1 before a reading
        // The channels take the commands handled so far, then the render moves up to `clock`.
        void RenderUntil(double clock);
        // Where a 3D sound at `position` is given to the back end: unchanged unless the
        // listener uses its reference point and the caller does not ignore it; then the sound
        // keeps its bearing from the listener and takes its distance from the reference point.
        Vector3 PlaceSound(const Vector3& position, bool ignoreReferencePoint) const;
        // Channels by internal id; those created while the map is walked wait in the pending
        // map until the walk ends; main-thread ids lead to them weakly.
        int32_t mNextChannelId = 0;
        std::map<int32_t, Ptr<Channel>> mChannels;
        std::map<int32_t, Ptr<Channel>> mPendingChannels;
        std::map<int32_t, WeakPtr<Channel>> mChannelLookup;
        // The channels a temporary shutdown suspended, for its restart to resume.
        std::vector<WeakPtr<Channel>> mShutdownSuspended;
        int32_t NextChannelId() { return mNextChannelId++; }
        // A "PlaySoundEventData" request: kind 0 makes an event channel, 1 a snapshot channel;
        // other kinds make nothing. Answers the internal id taken.
        int32_t PlayEvent(const ChannelRequest& request, const Symbol& eventKey, int32_t kind);
        // A "PlaySoundEventData" request of kind 2: a dialog channel of the line's sound (the
        // fields at payload offsets 144-179).
        int32_t PlayDialog(const ChannelRequest& request, const Symbol& eventKey, const void* line);
        // The wave maps of the sound banks, the main thread's; null when it has none.
        const SoundWaveMapCollection* mpWaveMaps = nullptr;
        // "PlaySoundData": a low-level channel of the sound {name, location}.
        int32_t PlaySound(const ChannelRequest& request, const Symbol& name, const Symbol& location, bool unloadAtZero,
                          bool stream);
        // "PlayAmbience": an ambience channel that owns `definition` from here on.
        int32_t PlayAmbience(const ChannelRequest& request, const Symbol& name,
                             SoundAmbience::AmbienceDefinition* definition);
        // "PlayStream": a stream channel fed by the requester's read function.
        int32_t PlayStream(const ChannelRequest& request, const void* source);
        void RegisterChannel(const Ptr<Channel>& channel, int32_t internalId, int32_t mainId);
        Channel* FindChannelByMainId(int32_t mainId) const;
        Channel* FindChannelByAudioNumber(int32_t audioNumber) const;
        // The channels' part of a pass: ticks every channel (unless the mixer is suspended),
        // joins the pending ones, steps the bus snapshots, reports and erases finished
        // channels with "ChannelStopped" and flushes queue M.
        void TickChannels();

        // Length queries ("SoundLength" answered through its reply slot, or
        // "QueryAsyncSoundDataLength" answered on queue M) that wait for their sound to open.
        struct LengthQuery {
            Symbol mName;
            Symbol mLocation;
            uint8_t mReplyPayload[sizeof(void*)] = {};  // the reply slot's address; zero once answered
            bool mbAsync = false;
        };
        std::vector<LengthQuery> mLengthQueries;
        // Answers the query when the cache holds its sound ready (its length in seconds) or
        // knows it failed (0); false otherwise.
        bool TryAnswerLength(LengthQuery& query);
        // Answers at once, or opens the sound and keeps the query for the passes to retry.
        void QueryLength(const LengthQuery& query, bool stream);
        // Retries the waiting queries; the answered ones let go of their sound's use.
        void RetryLengthQueries();

        // The engine's bus snapshots, used while no master banks are loaded.
        std::map<int32_t, BusSnapshotEntry> mBusSnapshots;
        int32_t mNextBusSnapshotId = 0;
        bool mbBusSnapshotsDirty = false;
        double mLastBusStep = 0.0;
        // -1 for a null snapshot.
        int32_t AddBusSnapshot(const SoundBusSnapshot::Snapshot* snapshot, float intensity);
        void RemoveBusSnapshot(int32_t id);
        void SetBusSnapshotIntensity(int32_t id, float intensity);
        // Gives every bus of the map the lowest level x intensity of the entries that name it
        // (ramped over the winner's fade time) and ramps the buses of removed entries back.
        void EvaluateBusSnapshots();
        // The buses' part of a pass: their ramps move on by the time since the last pass, the
        // snapshots are evaluated and every bus applies its level.
        void StepBuses();

        // The buses (sound/audio/Bus.cpp): the map by name Symbol (Studio buses by GUID key),
        // the five user-control slots as keys of the map (empty: unset), and the project's bus
        // description for the low-level tree (null: the five default buses).
        std::map<Symbol, Ptr<Bus>> mBuses;
        Symbol mUserSlots[eSlotCount];
        const SoundBusSystem::BusDescription* mpBusDescription = nullptr;
        // The bus description's map from sound name to bus name (null without a description):
        // a sound file whose play names no bus goes to its bus there.
        const Map<Symbol, Symbol>* mpBusAssetMap = nullptr;
        // With the Studio banks loaded: the map key of the bus a path names ("/Music", the
        // part after "bus:"); empty when no loaded bank has it. Otherwise empty.
        Symbol TranslateBusName(const Symbol& name) const {
            return mbStudioBanksLoaded ? FindBusKeyByPath(name) : Symbol();
        }
        Bus* FindBus(const Symbol& key) const;
        Bus* GetUserBus(int32_t slot) const;
        // Builds the Studio buses when the event system is in use, else the low-level tree.
        void BuildBuses();
        void BuildStudioBuses();
        // Makes the map's Studio buses those of the loaded banks (buses of banks gone are
        // dropped, kept ones keep their fader); `reportNew` posts "CreateBus" for new buses.
        void RebuildStudioBuses(bool reportNew);
        void DetachStudioBuses();
        void BuildLowLevelBuses();
        void RemoveAllBuses();
        // Posts "CreateBus" for every bus, in map order.
        void ReportBuses();
        void ReportBus(const Symbol& key, const Bus& bus);
        // The slot of a Studio bus path key ("/" master ... "/SFX" sfx); -1 for others.
        static int32_t StudioBusSlot(const Symbol& pathKey);

        // The reverb in effect and its cross-fade ("ChangeReverb").
        ReverbFade mReverbFade{0.0};
        // The sounds, preloads and event banks the thread holds (sound/audio/SoundCache.h).
        std::unique_ptr<SoundCache> mpSoundCache;
        // The directory of the loaded banks' events, snapshots and buses.
        NameDirectory mNameDirectory;
        void RebuildNameDirectory() { mNameDirectory.Rebuild(mpStudioSystem); }
        const SoundBackendGuid* FindEventGuid(const Symbol& guidKey) const {
            return mNameDirectory.FindEventGuid(guidKey);
        }
        const SoundBackendGuid* FindBusGuid(const Symbol& guidKey) const { return mNameDirectory.FindBusGuid(guidKey); }
        Symbol FindKeyByPath(const Symbol& pathKey) const { return mNameDirectory.FindKeyByPath(pathKey); }
        Symbol FindBusKeyByPath(const Symbol& pathKey) const { return mNameDirectory.FindBusKeyByPath(pathKey); }
        // The length in seconds of the event whose GUID key is given; 0 when no loaded bank has it.
        float GetEventLengthSeconds(const Symbol& guidKey) const;
        // Tests: make the thread's creation or the back end's start fail.
        bool mbRefuseThreadForTests = false;
        bool mbRefuseBackendForTests = false;
    };

    // The locations of "Master Bank.bank" and "Master Bank.strings.bank"; both empty unless
    // both are found.
    struct MasterBankLocations {
        Symbol mMasterBank;
        Symbol mStringsBank;
    };

    // Main thread: seeds the context's generator, creates the thread; `queueM` is the main
    // thread's queue that the thread reports on. False, with a console line and sound
    // disabled, when the thread cannot be created.
    static bool Start(Context& context, MessageQueue& queueM);
    // Main thread: dispatches queue M with `handlers` every 16 ms until `done` reads true, the
    // thread ended, or the limit ran out (reported). True when `done` became true.
    static bool WaitForInitComplete(Context& context, const MessageHandlerMap& handlers, const std::atomic<bool>& done,
                                    double limitSeconds = MessageWait::kDefaultLimitSeconds);
    // Main thread: raises the quit request and joins the thread, waiting at most the limit for
    // it to end first. When the limit runs out the thread is abandoned, not joined (one console
    // line; mbThreadAbandoned set): the program's quit is not held by a stuck thread, and the
    // context's owner must keep the context while the thread may use it. False then.
    static bool Stop(Context& context, double limitSeconds = MessageWait::kDefaultLimitSeconds);

    // Main thread: a hold. Enters a new critical section, sends "Synchronize" on B and waits
    // for the answer; the audio thread then waits on the section until EndHold. Null when the
    // thread did not answer in time.
    static CriticalSection* BeginHold(Context& context, double limitSeconds = MessageWait::kDefaultLimitSeconds);
    static void EndHold(CriticalSection* hold);
    // The receiving side of "Synchronize", on either thread: {reply slot; critical section}.
    // Answers 1, then holds until the sender leaves the section, and frees it.
    static void Rendezvous(void* owner, const uint8_t* payload);

    static MasterBankLocations FindMasterBanks();
    // The seed of the context's generator from a counter value q: x the low word of q, y q XOR
    // 0x600d600f for q below 2^32 (else the high word), z and w the second and first of two
    // draws of the engine's generator.
    static void SeedRandom(RandomGenerator& random, uint64_t counter);

    // Audio thread: starts the sound back end (its memory pool, the file bridge, the system
    // with 256 channels on the context's output and the system callback); false when any of
    // them fails. StopFmod releases them in reverse.
    static bool StartFmod(Context& context);
    static void StopFmod(Context& context);
    // Loads both master banks through the file bridge; false, with neither kept, when either
    // location is empty or either bank is refused.
    static bool LoadMasterBanks(Context& context, const Symbol& masterLocation, const Symbol& stringsLocation);
    static void UnloadMasterBanks(Context& context);
    // The back end's device goes and comes back; its sounds and channels, and the queues, stay.
    static void ShutdownTemporarily(Context& context);
    static void RestartFromTemporaryShutdown(Context& context);
    // One pass: waits for the wake event (20 ms at most), dispatches B then A, flushes M.
    static void Tick(Context& context);
    // Posts on queue M (audio thread), counted and reported when it does not fit.
    static bool PostToMain(Context& context, const Symbol& id, const void* payload, uint64_t length);

    // The system callback of the back end: reselects device 0 on device changes, raises the
    // memory-failure flag on a failed allocation. Answers 0.
    static int32_t SystemCallback(SoundBackendSystem* system, uint32_t type, void* user);

    // The handlers of queues A and B built here, as the context's maps receive them.
    static void FillHandlerMaps(Context& context);
    // The handlers of the channel messages (sound/audio/ChannelMessages.cpp) and of the bus
    // messages (sound/audio/Bus.cpp).
    static void AddChannelHandlers(Context& context);
    static void AddBusHandlers(Context& context);

private:
    struct StartRecord {
        Context* mpContext = nullptr;
        Symbol mMasterBankLocation;
        Symbol mStringsBankLocation;
    };
    static void Entry(void* record);
    static int32_t Run(StartRecord* record);
};

// The audio thread's buses: every channel plays into one. A Studio bus (EventSystemBus) wraps
// a bus of the loaded event banks; a low-level bus (LowLevelBus) is a group of the back end in
// a tree built from the project's bus description, or from five default buses without one.
// The context keeps them in its bus map by name Symbol (Studio buses by GUID key) and points
// its five user-control slots (0 master, 1 music, 2 voice, 3 ambience, 4 sfx) at entries of
// that map. While no Studio banks are loaded, the engine's bus snapshots give buses a level
// that low-level buses apply on top of their volume. Audio thread only.
class AudioThread::Bus {
public:
    Bus() = default;
    virtual ~Bus();
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    virtual void Update();                              // [nothing]
    virtual float GetVolumeFactor() const;              // [1]
    virtual void SetVolumeFactor(float factor);         // [nothing]
    virtual void SetUserVolume(float volume);           // [nothing]
    virtual void SetPaused(bool paused);                // [nothing]
    virtual bool HasLowPassFilter() const;              // [false]
    virtual bool HasHighPassFilter() const;             // [false]
    virtual SoundBackendGroup* GetChannelGroup() const; // where channels attach [null]
    virtual float GetReverbWetLevel() const;            // linear [1]
    virtual Bus* GetParent() const;                     // [null]
    // Mutes the bus while the system or the override mutes it [nothing].
    virtual void ApplyMute();

    String mName;
    int32_t mSlot = -1;
    // The level the engine's bus snapshots give the bus and the entry that owns it; low-level
    // buses apply it in their update.
    BusLevelRamp mSnapshotLevel;
    bool mbOverrideMute = false;
    bool mbSystemMute = false;

    friend void PtrModifyRefCount(Bus* bus, int delta) {
        if (bus->mReferences.Modify(delta) == 0 && delta < 0)
            delete bus;
    }

private:
    AtomicRefCount mReferences;
};

class AudioThread::EventSystemBus : public AudioThread::Bus {
public:
    void SetUserVolume(float volume) override;
    void SetPaused(bool paused) override;
    SoundBackendGroup* GetChannelGroup() const override;
    void ApplyMute() override;

    SoundBackendBus* mpBus = nullptr;
    float mFaderLevel = 1.0f;  // the last user volume, given again after a rebuild
};

class AudioThread::LowLevelBus : public AudioThread::Bus {
public:
    static constexpr float kTopCutoff = 22000.0f;

    // Makes the bus's groups and filters under `parent` (null: the root).
    LowLevelBus(SoundBackendSystem* system, const String& name, LowLevelBus* parent,
                const SoundBusSystem::BusDescription& description, int32_t slot);
    ~LowLevelBus() override;

    // Applies the snapshot level when it changed.
    void Update() override;
    // The factor last set (the snapshot level is not part of it).
    float GetVolumeFactor() const override;
    void SetVolumeFactor(float factor) override;
    void SetUserVolume(float volume) override;
    void SetPaused(bool paused) override;
    bool HasLowPassFilter() const override { return mbLowPass; }
    bool HasHighPassFilter() const override { return mbHighPass; }
    SoundBackendGroup* GetChannelGroup() const override;
    float GetReverbWetLevel() const override;
    Bus* GetParent() const override { return mpParent; }
    void ApplyMute() override;

    // "ChangeBusParameter" 2-4: the reverb wet factor (spread down the tree), the low-pass and
    // the high-pass settings (1 the described cutoff; a high-pass setting of 0 opens it to
    // 22000 Hz).
    void SetReverbWetFactor(float factor);
    void SetLowPassSetting(float setting);
    void SetHighPassSetting(float setting);
    float GetLowPassHz() const { return mLowPassSetting * mLowPassCutoff; }
    float GetHighPassHz() const {
        return (kTopCutoff - mHighPassCutoff) * (1.0f - mHighPassSetting) + mHighPassCutoff;
    }
    float GetEffectiveReverbWetFactor() const { return mEffectiveReverbWetFactor; }
    const std::vector<LowLevelBus*>& GetChildren() const { return mChildren; }
    void AddChild(LowLevelBus* child) { mChildren.push_back(child); }
    void RemoveChild(LowLevelBus* child) { std::erase(mChildren, child); }
    SoundBackendGroup* GetMainGroup() const { return mpMainGroup; }
    SoundBackendGroup* GetUserGroup() const { return mpUserGroup; }

private:
    void RecomputeEffectiveReverbWetFactor();
    // The main group's volume: base x factor x the snapshot level.
    void ApplyVolume();

    SoundBackendSystem* mpSystem;
    LowLevelBus* mpParent;
    std::vector<LowLevelBus*> mChildren;
    SoundBackendGroup* mpMainGroup = nullptr;
    SoundBackendGroup* mpUserGroup = nullptr;
    bool mbLowPass = false;
    bool mbHighPass = false;
    float mBaseVolume = 1.0f;
    float mVolumeFactor = 1.0f;
    float mAppliedSnapshotLevel = 0.0f;  // dB
    float mAccumulatedReverbWetDb = 0.0f;
    float mReverbWetFactor = 1.0f;
    float mEffectiveReverbWetFactor = 1.0f;
    float mLowPassCutoff = kTopCutoff;
    float mHighPassCutoff = 0.0f;
    float mLowPassSetting = 1.0f;
    float mHighPassSetting = 1.0f;
};

// A channel of the audio thread: one sound the game plays (a Studio event, snapshot or dialog
// line, a low-level sound, an ambience or a stream), the back-end objects of that one sound,
// and a seven-state machine driven once per pass of the audio loop by Tick, the same for every
// class. Classes differ only in their virtual operations. Channels are created by play
// messages, held by Ptr (an atomic count; the last reference deletes the channel) and observed
// by WeakPtr from the map of main-thread ids. Audio thread only.
//
// States: 0 created, 1 starting, 2 loading, 3 playing, 4 stopping, 5 done, 6 suspended.
// SetState accepts 0 -> 1; 1 -> 2, 3, 4, 6; 2 -> 1, 4; 3 -> 4; 4 -> 5; 6 -> 1, 4 and nothing
// else (Suspend alone moves 0-3 and 6 to 6).
//
// Fade layers are dB offsets by key, summed into one gain; AdvanceFades moves only the first
// unfinished layer in key order, so layers run one after the other.

// The play request, built and defaulted by the main thread and copied whole into the channel;
// the fields marked main thread only travel with it but are used by the main thread's state.
struct ChannelRequest {
    int32_t mMainId = -1;              // negative: no id, no notices
    int32_t mDirtyMask = 0;            // main thread only
    uint64_t mRequestTime = 0;         // performance counter at the request
    float mPlayPosition = 0.0f;        // seconds, where Start begins
    float mEstimatedPosition = 0.0f;   // main thread only
    float mVolumeFactor = 1.0f;
    float mPitch = 1.0f;
    float mMinimumRemaining = 0.5f;    // seconds
    uint8_t mbStopRequest = 0;         // main thread only
    uint8_t mbPaused = 0;
    uint8_t mbLooping = 0;             // low-level; for all: wait through a temporary shutdown
    uint8_t mbReportPlayback = 0;      // send "ChannelPlayed"
    uint8_t mbKeepWhileLoading = 0;    // main thread only
    uint8_t mb3D = 0;
    Vector3 mPosition;
    Symbol mBusName;
    Symbol mSnapshotName;              // main thread only
    uint8_t mbSurroundPanner = 0;
    uint8_t mbLowPass = 0;
    uint8_t mbHighPass = 0;
    float mSnapshotIntensity = 1.0f;   // main thread only
    float mPan = 0.0f;
    float mSurroundDirection = 0.0f;
    float mSurroundExtent = 0.0f;
    float mLfeSend = 0.0f;
    float mReverbWetLevel = 1.0f;
    float mMinDistance = -1.0f;
    float mMaxDistance = -1.0f;
    float mLowPassCutoff = -1.0f;
    float mHighPassCutoff = -1.0f;
};
// The request travels byte for byte inside the play messages: its offsets are message format.
// Byte 39 asks for "ChannelPlayed" notices; byte 40 keeps a channel whose source cannot be
// resolved yet (streams), on the main thread only.
static_assert(sizeof(ChannelRequest) == 120);
static_assert(offsetof(ChannelRequest, mMinimumRemaining) == 32);
static_assert(offsetof(ChannelRequest, mbReportPlayback) == 39);
static_assert(offsetof(ChannelRequest, mb3D) == 41);
static_assert(offsetof(ChannelRequest, mPosition) == 44);
static_assert(offsetof(ChannelRequest, mBusName) == 56);
static_assert(offsetof(ChannelRequest, mbSurroundPanner) == 72);
static_assert(offsetof(ChannelRequest, mSnapshotIntensity) == 76);
static_assert(offsetof(ChannelRequest, mHighPassCutoff) == 112);

class AudioThread::Channel : public WeakPointerID {
public:
    enum State : int32_t {
        eCreated = 0,
        eStarting = 1,
        eLoading = 2,
        ePlaying = 3,
        eStopping = 4,
        eDone = 5,
        eSuspended = 6,
    };
    enum Kind : int32_t { eKind_LowLevel = 1, eKind_Event = 2, eKind_Snapshot = 3, eKind_Dialog = 4, eKind_Ambience = 5 };

    struct Fade {
        float mFrom = 0.0f;  // dB
        float mTo = 0.0f;    // dB
        float mDuration = 0.0f;
        float mElapsed = 0.0f;
        // The layer's value now.
        float Current() const;
    };

    // A start that keeps failing gives up after this many passes (about 10 s of the loop).
    static constexpr int32_t kMaxStartAttempts = 500;
    // The shortest fade SetFade makes.
    static constexpr float kShortestFade = 0.001f;

    Channel(Context& context, int32_t audioNumber, int32_t kind, const ChannelRequest& request, const Symbol& name);
    ~Channel() override;
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // The class's operations (the base's answers in brackets in the comments).
    virtual void Stop(bool immediate);                  // [nothing]
    virtual float GetPosition() const;                  // seconds [0]
    virtual float GetLength() const;                    // seconds, 0 unknown [0]
    virtual float GetAudibility() const = 0;
    virtual bool IsLooping() const;                     // [false]
    virtual bool SupportsStartPosition() const;         // [true]
    virtual bool GetStoppedFlag() const;                // the "ChannelStopped" byte [false]
    // Records the position GetPosition gives now and waits in state 6; classes call this part
    // first and then give up their playback.
    virtual void Suspend();
    virtual void Resume();                              // clears the suspended flag
    virtual bool HasFailed() const;                     // [true]
    virtual void Prepare();                             // [nothing]
    virtual bool IsReady() const;                       // [true]
    virtual bool Start(float startPosition);            // false: again next pass [false]
    virtual void PollLoading();                         // [nothing]
    virtual bool IsLoading() const;                     // [the suspended flag]
    virtual void ReleasePlayback();                     // [nothing]
    virtual bool IgnoresPlayerOrigin() const;           // [false]
    virtual void Update(float dt);                      // states 3, 4, 6 [nothing]
    virtual void Apply3DPosition(const Vector3& position);  // [nothing]
    virtual void ApplyVolume(float gain);               // linear [nothing]
    virtual void ApplyPaused(bool paused);              // [nothing]
    virtual void SetParameter(const Symbol& name, float value);  // [nothing]
    virtual void SetPosition(float seconds);            // [nothing]
    virtual bool IsPlaying() const;                     // [false]

    // One pass of the state machine.
    void Tick();
    // A checked transition; false, the state unchanged, when the table refuses it.
    bool SetState(int32_t state);
    int32_t GetState() const { return mState; }
    bool IsPlayingNow() const;
    bool IsEffectivelyPaused() const;
    bool IsActive() const { return mState <= ePlaying || mState == eSuspended; }
    bool IsStopping() const { return !IsActive(); }
    bool IsDone() const { return mState == eDone; }
    int32_t GetMainId() const { return mRequest.mMainId; }
    int32_t GetAudioNumber() const { return mAudioNumber; }
    int32_t GetKind() const { return mKind; }
    const Symbol& GetName() const { return mName; }
    const ChannelRequest& GetRequest() const { return mRequest; }
    bool IsSuspended() const { return mbSuspended; }
    void RequestStop() { mbStopRequested = true; }
    // Set by the sound cache after a name-directory rebuild when the event (or, for a
    // snapshot, the bus) the channel names is no longer in any loaded bank.
    void SetEventMissing(bool missing) { mbEventMissing = missing; }
    bool IsEventMissing() const { return mbEventMissing; }
    bool IsStopRequested() const { return mbStopRequested; }

    // Message parameters.
    bool SetStartPosition(float seconds);
    void SetVolumeFactor(float factor);
    void SetMinimumRemaining(float seconds) { mRequest.mMinimumRemaining = seconds; }
    void SetPaused(bool paused);
    void SetEventParameter(const Symbol& name, float value) { SetParameter(name, value); }
    // Retargets the layer `key` (a new layer under a fresh key when there is none) from its
    // value now to `targetDb` over `duration` (at least 0.001 s); answers the layer's key.
    int32_t SetFade(int32_t key, float targetDb, float duration);
    void Set3DPosition(const Vector3& position);
    void Reapply3DPosition() { Set3DPosition(mRequest.mPosition); }
    // Advances the first unfinished layer; true when some layer was unfinished.
    bool AdvanceFades(float dt);
    // 10^(sum of the layers' dB / 20); 1 without layers.
    float GetFadeGain() const;
    const std::map<int32_t, Fade>& GetFades() const { return mFades; }

    friend void PtrModifyRefCount(Channel* channel, int delta) {
        if (channel->mReferences.Modify(delta) == 0 && delta < 0)
            delete channel;
    }

protected:
    // Seconds since `stamp` on the context's clock, and the clock now.
    double SecondsSince(double stamp) const;
    double Now() const;
    // Sends "ChannelPlayed" {main id, started} when reporting is on.
    void ReportPlayed(bool started);
    // The starting state's work (state 1).
    void TickStarting();
    // dt from the fade clock, the fades, the class's update; answers dt.
    float StepFadesAndUpdate();

    Context& mContext;
    AtomicRefCount mReferences;
    int32_t mAudioNumber;
    int32_t mKind;
    bool mbStopRequested = false;
    int32_t mState = eCreated;
    ChannelRequest mRequest;
    bool mbSuspended = false;
    Symbol mName;
    double mPlayClock = 0.0;
    double mFadeClock = 0.0;
    std::map<int32_t, Fade> mFades;
    int32_t mStartAttempts = 0;
    bool mbEventMissing = false;
};

// The channel of an ordinary event: an instance of the event that its GUID key names in the
// loaded banks, started at the channel's start position, its volume the channel's fade gain
// times the volume factor. Parameter values given before the start are kept and applied when
// the instance starts; names match without regard to case. A soft stop sets the event's "Stop
// Trigger" parameter to 1.0 when it has one (the event plays its tail and ends by itself),
// else releases its sustain point, else fades it out; a paused event is stopped at once.
class AudioThread::EventChannel : public AudioThread::Channel {
public:
    EventChannel(Context& context, int32_t audioNumber, const ChannelRequest& request, const Symbol& eventKey);
    ~EventChannel() override;

    void Stop(bool immediate) override;
    float GetPosition() const override;
    float GetLength() const override;
    float GetAudibility() const override;
    bool IsLooping() const override;
    void Suspend() override;
    bool HasFailed() const override;
    bool Start(float startPosition) override;
    void ReleasePlayback() override;
    bool IgnoresPlayerOrigin() const override;
    void Apply3DPosition(const Vector3& position) override;
    void ApplyVolume(float gain) override;
    void ApplyPaused(bool paused) override;
    void SetParameter(const Symbol& name, float value) override;
    void SetPosition(float seconds) override;
    bool IsPlaying() const override;

    // The values given through SetParameter, by name.
    const std::map<Symbol, float>& GetParameters() const { return mParameters; }

    // The event's description in the loaded banks; null when none has it.
    const SoundBackendEventDescription* GetDescription() const { return FindDescription(); }
    // The instance while it lives: an unloaded bank takes its instances with it.
    SoundBackendEventInstance* GetInstance() const;

protected:
    // Used by the channels built on this one (snapshots and dialog lines).
    EventChannel(Context& context, int32_t audioNumber, int32_t kind, const ChannelRequest& request,
                 const Symbol& eventKey);
    // The event's description in the loaded banks; null when none has it.
    const SoundBackendEventDescription* FindDescription() const;
    // The instance, made when there is none; null when the event cannot be found.
    SoundBackendEventInstance* CreateInstance();
    // Gives the instance the table's value of every parameter it has.
    void ApplyParameterTable();

    SoundBackendEventInstance* mpInstance = nullptr;
    std::map<Symbol, float> mParameters;
};

// The channel of a voice line: an event whose programmer sound is the line's own sound. A line
// played from a loose file takes it from the sound cache by its asset key {file name,
// location} (one use held while the channel has it, given back on suspension and destruction).
// A line found in a wave map takes the sub-sound of a loaded dialog bank: the bank the entry's
// file name names (any dialog bank when it names none) whose sound table holds a sound named
// after the wave. The sound is handed to the event at its start, once ready, tagged with the
// dialog marker; until then the start fails and is tried again on the next pass, and a channel
// whose start keeps failing gives up. A line whose asset key is absent and whose wave is in no
// wave map fails at construction. Sounds are opened only as resource names through the file
// bridge, never as paths named by data.
class AudioThread::EventDialogChannel : public AudioThread::EventChannel {
public:
    // The dialog fields of "PlaySoundEventData" (offsets 144-179).
    struct Line {
        Symbol mFileName;
        Symbol mLocation;
        Symbol mBankOwner;
        Symbol mWaveKey;
        float mLength = 0.0f;
    };

    EventDialogChannel(Context& context, int32_t audioNumber, const ChannelRequest& request, const Symbol& eventKey,
                       const Line& line);
    ~EventDialogChannel() override;

    float GetLength() const override;
    void Suspend() override;
    void Resume() override;
    bool HasFailed() const override;
    void Prepare() override;
    bool IsReady() const override;
    void PollLoading() override;
    bool IsLoading() const override;
    bool Start(float startPosition) override;

    bool HasAssetKey() const { return !mAssetName.IsEmpty() && !mAssetLocation.IsEmpty(); }
    SoundBackendSound* GetSound() const { return mpSound; }
    // The index of the line's sound in its dialog bank's sound table; -1 for a loose file and
    // until the bank is loaded.
    int32_t GetSubSoundIndex() const { return mSubSoundIndex; }
    // The tag of every sound a dialog channel hands to an event (its address only).
    static const void* GetDialogSoundMarker();
    // The sound the event plays: the loose sound, or the bank's sub-sound once it is ready;
    // null while it is not, or when it failed.
    SoundBackendSound* GetProgrammerSound() const;

private:
    static SoundBackendSound* CreateProgrammerSound(void* user);
    static void DestroyProgrammerSound(SoundBackendSound* sound, void* user);
    // A banked line: finds its bank among the loaded dialog banks and its sound there.
    void FindBankedSound();
    // Takes a use of the line's sound in the cache; fails the channel without an asset key.
    void OpenSound();
    void GiveSoundBack();
    // The line's key in the sound cache (SoundCache::Key, which this header cannot name).
    auto GetAssetKey() const;

    Symbol mAssetName;      // the loose file's name and location: its key in the sound cache
    Symbol mAssetLocation;
    Line mLine;
    Symbol mBankFile;          // the dialog bank of a banked line (empty: any)
    bool mbBanked = false;     // the line is in a wave map
    int32_t mSubSoundIndex = -1;
    SoundBackendSound* mpSound = nullptr;
    bool mbHoldsUse = false;
    bool mbFailed = false;
    float mLength = 0.0f;
};

}  // namespace SoundSystemInternal
