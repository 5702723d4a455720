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
#include <cstdint>
#include <string>

#include "core/math/Quaternion.h"
#include "core/math/RandomGenerator.h"
#include "core/math/Vector3.h"
#include "core/text/Symbol.h"
#include "os/SyncEvent.h"
#include "sound/SoundBackendTypes.h"
#include "sound/queues/MessageQueue.h"

class CriticalSection;
class SoundBackendBank;
class SoundBackendSystem;
class Thread;

namespace SoundSystemInternal {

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

    // "UpdateListener" payload (48 bytes).
    struct ListenerPayload {
        Vector3 mPosition;
        Quaternion mOrientation;
        uint8_t mbUseReferencePoint = 0;
        uint8_t mPad[3] = {};
        Vector3 mReferencePoint;
        uint8_t mTail[4] = {};
    };
    static_assert(sizeof(ListenerPayload) == 48);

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
        std::atomic<uint64_t> mPasses{0};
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
    // it to end first (reported when it runs out; the join then still happens, as the context
    // cannot be freed under a running thread).
    static bool Stop(Context& context, double limitSeconds = MessageWait::kDefaultLimitSeconds);

    // Main thread: a hold. Enters a new critical section, sends "Synchronize" on B and waits
    // for the answer; the audio thread then waits on the section until EndHold. Null when the
    // thread did not answer in time.
    static CriticalSection* BeginHold(Context& context, double limitSeconds = MessageWait::kDefaultLimitSeconds);
    static void EndHold(CriticalSection* hold);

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

private:
    struct StartRecord {
        Context* mpContext = nullptr;
        Symbol mMasterBankLocation;
        Symbol mStringsBankLocation;
    };
    static void Entry(void* record);
    static int32_t Run(StartRecord* record);
};

}  // namespace SoundSystemInternal
