#include "sound/audio/AudioThread.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "core/console/ConsoleBase.h"
#include "core/jobs/JobScheduler.h"
#include "core/threads/Thread.h"
#include "core/time/Timer.h"
#include "os/CriticalSection.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/ResourceFinder.h"
#include "sound/SoundBackendBank.h"
#include "sound/SoundBackendSystem.h"
#include "sound/SoundFile.h"
#include "sound/SoundMemory.h"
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

void AudioThreadLog(const char* line) { ConsolePrintf("%s\n", line); }

// Decoding of sounds opened without blocking goes to a job worker when the scheduler runs.
void AudioThreadRunJob(void (*function)(void*), void* argument) {
    JobScheduler* scheduler = JobScheduler::Get();
    // A job that could not be made is run here: the sound must not wait for ever.
    if (scheduler == nullptr || scheduler->SubmitGenericJob(function, argument) == JobScheduler::GetCompletedJob(1))
        function(argument);
}

void AudioThreadHeartbeat(void* owner, const uint8_t*) {
    static_cast<AudioThread::Context*>(owner)->mLastHeartbeat.store(Timer::ReadCycles(), std::memory_order_relaxed);
}

void AudioThreadShutdownTemporarily(void* owner, const uint8_t* payload) {
    AudioThread::ShutdownTemporarily(*static_cast<AudioThread::Context*>(owner));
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

// "Synchronize": answers, then waits on the sender's critical section until the sender leaves
// it, and frees it. The wait has a limit; a section still held then is left to its sender.
void AudioThreadSynchronize(void*, const uint8_t* payload) {
    CriticalSection* hold = nullptr;
    std::memcpy(&hold, payload + sizeof(void*), sizeof(hold));
    ReplySlot::Answer<uint8_t>(payload, 1);
    if (hold == nullptr)
        return;
    auto entered = [](const void* section) {
        return const_cast<CriticalSection*>(static_cast<const CriticalSection*>(section))->TryEnter();
    };
    if (!MessageWait::Until(entered, hold)) {
        ConsolePrintf("Sound: the main thread held the audio thread for more than %.1f s; going on\n",
                      MessageWait::kDefaultLimitSeconds);
        return;
    }
    hold->Leave();
    delete hold;
}

struct AudioThreadHandlerRow {
    const Symbol* mpId;
    MessageHandler mpHandler;
};

// The handlers built so far; the other messages of the vocabulary are reported as unhandled
// until their work exists.
const AudioThreadHandlerRow kAudioThreadHandlersA[] = {
    {&SoundMessage::kUpdateListener, &AudioThreadUpdateListener},
    {&SoundMessage::kHeartbeat, &AudioThreadHeartbeat},
};
const AudioThreadHandlerRow kAudioThreadHandlersB[] = {
    {&SoundMessage::kShutdownTemporarily, &AudioThreadShutdownTemporarily},
    {&SoundMessage::kRestartFromTemporaryShutdown, &AudioThreadRestart},
    {&SoundMessage::kSynchronize, &AudioThreadSynchronize},
};

double AudioThreadSecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

AudioThread::Context::Context() {
    if (const char* device = std::getenv("PLAYHOST_SOUND_DEVICE"); device != nullptr && device[0] != '\0') {
        if (!SoundBackendSystem::ParseDeviceKind(device, &mDevice))
            ConsolePrintf("Sound: PLAYHOST_SOUND_DEVICE names no output (\"%s\"); the default output is used\n", device);
    }
    if (const char* wav = std::getenv("PLAYHOST_SOUND_WAV"); wav != nullptr)
        mWavPath = wav;
    mLastHeartbeat.store(Timer::ReadCycles(), std::memory_order_relaxed);
    FillHandlerMaps(*this);
}

AudioThread::Context::~Context() {
    if (mpThread != nullptr)
        Stop(*this);
    ReplySlot::FreeAbandoned(&mQueueB);
}

void AudioThread::FillHandlerMaps(Context& context) {
    context.mHandlersA.mpOwner = &context;
    context.mHandlersB.mpOwner = &context;
    for (const AudioThreadHandlerRow& row : kAudioThreadHandlersA)
        context.mHandlersA.Add(*row.mpId, row.mpHandler);
    for (const AudioThreadHandlerRow& row : kAudioThreadHandlersB)
        context.mHandlersB.Add(*row.mpId, row.mpHandler);
}

void AudioThread::SeedRandom(RandomGenerator& random, uint64_t counter) {
    const uint32_t x = static_cast<uint32_t>(counter);
    const uint32_t y = counter < (uint64_t(1) << 32) ? static_cast<uint32_t>(counter ^ 0x600d600fu)
                                                     : static_cast<uint32_t>(counter >> 32);
    RandomGenerator& global = RandomGenerator::Global();
    const uint32_t first = global.NextUInt32();
    const uint32_t second = global.NextUInt32();
    random.Seed(x, y, second, first);
}

AudioThread::MasterBankLocations AudioThread::FindMasterBanks() {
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
    StartRecord* record = new StartRecord();
    record->mpContext = &context;
    const MasterBankLocations banks = FindMasterBanks();
    record->mMasterBankLocation = banks.mMasterBank;
    record->mStringsBankLocation = banks.mStringsBank;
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
    context.mbThreadEnded.store(false);
    context.mpThread = context.mbRefuseThreadForTests ? nullptr : Thread::Create(params);
    if (context.mpThread == nullptr) {
        delete record;
        context.mbDisabled.store(true);
        context.mbThreadEnded.store(true);
        ConsolePrintf("Sound: the audio thread could not be created; sound is disabled\n");
        return false;
    }
    return true;
}

bool AudioThread::WaitForInitComplete(Context& context, const MessageHandlerMap& handlers,
                                      const std::atomic<bool>& done, double limitSeconds) {
    const auto start = std::chrono::steady_clock::now();
    while (!done.load(std::memory_order_acquire)) {
        if (context.mpQueueM != nullptr)
            context.mpQueueM->Dispatch(handlers);
        if (done.load(std::memory_order_acquire))
            break;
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
        Thread::Sleep(kAudioThreadInitPollMs);
    }
    return true;
}

bool AudioThread::Stop(Context& context, double limitSeconds) {
    if (context.mpThread == nullptr)
        return true;
    context.mQuitRequest.fetch_add(1);
    context.mWakeEvent.Set();
    auto ended = [](const void* c) {
        return static_cast<const Context*>(c)->mbThreadEnded.load(std::memory_order_acquire);
    };
    const bool inTime = MessageWait::Until(ended, &context, limitSeconds);
    if (!inTime)
        ConsolePrintf("Sound: the audio thread did not end within %.1f s; waiting for it\n", limitSeconds);
    context.mpThread->Join();
    delete context.mpThread;
    context.mpThread = nullptr;
    return inTime;
}

CriticalSection* AudioThread::BeginHold(Context& context, double limitSeconds) {
    if (context.mpThread == nullptr || context.mbDisabled.load())
        return nullptr;
    CriticalSection* hold = new CriticalSection(4000);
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
    return context.mpQueueM != nullptr && context.mpQueueM->Post(id, payload, length);
}

bool AudioThread::StartFmod(Context& context) {
    if (context.mbRefuseBackendForTests)
        return false;
    if (!SoundMemory::Initialize())
        return false;
    SoundFile::Install();
    SoundBackendSettings settings;
    settings.mDevice = context.mDevice;
    settings.mbManualClock = context.mbManualClock;
    settings.mbCapture = context.mbCapture;
    settings.mpWavPath = context.mWavPath.empty() ? nullptr : context.mWavPath.c_str();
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
    context.mpStudioSystem = system;
    context.mpLowLevelSystem = system;
    return true;
}

void AudioThread::StopFmod(Context& context) {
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
        delete master;
        return false;
    }
    context.mpMasterBank = master;
    context.mpStringsBank = strings;
    return true;
}

void AudioThread::ShutdownTemporarily(Context& context) {
    if (context.mbTemporarilyShutDown)
        return;
    delete context.mpStringsBank;
    delete context.mpMasterBank;
    context.mpStringsBank = nullptr;
    context.mpMasterBank = nullptr;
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
    context.mbTemporarilyShutDown = false;
    LoadMasterBanks(context, context.mMasterBankLocation, context.mStringsBankLocation);
}

void AudioThread::Tick(Context& context) {
    if (context.mWakeEvent.WaitFor(kWakeWaitMs))
        context.mWakeEvent.Reset();
    // Both queues are looked at on every pass, woken or not, so that commands flushed without
    // a wake are not left waiting for the next one.
    context.mQueueB.Dispatch(context.mHandlersB);
    context.mQueueA.Dispatch(context.mHandlersA);
    if (context.mpQueueM != nullptr)
        context.mpQueueM->Flush();
    context.mPasses.fetch_add(1, std::memory_order_relaxed);
}

void AudioThread::Entry(void* record) {
    StartRecord* start = static_cast<StartRecord*>(record);
    Context& context = *start->mpContext;
    Run(start);
    context.mbThreadEnded.store(true, std::memory_order_release);
}

int32_t AudioThread::Run(StartRecord* record) {
    Context& context = *record->mpContext;
    InitResult init;
    if (!StartFmod(context)) {
        ConsolePrintf("Sound: the sound back end could not be started; sound is disabled\n");
        init.mFailed = 1;
        PostToMain(context, SoundMessage::kInitComplete, &init, sizeof(init));
        context.mpQueueM->Flush();
        context.mbDisabled.store(true);
        delete record;
        return -1;
    }
    if (!record->mMasterBankLocation.IsEmpty() && !record->mStringsBankLocation.IsEmpty() &&
        LoadMasterBanks(context, record->mMasterBankLocation, record->mStringsBankLocation)) {
        context.mbStudioBanksLoaded = true;
        context.mMasterBankLocation = record->mMasterBankLocation;
        context.mStringsBankLocation = record->mStringsBankLocation;
    }
    init.mBusSystemPresent = context.mbBusSystemPresent ? 1 : 0;
    init.mStudioBanksLoaded = context.mbStudioBanksLoaded ? 1 : 0;
    PostToMain(context, SoundMessage::kInitComplete, &init, sizeof(init));
    context.mpQueueM->Flush();
    while (context.mQuitRequest.load(std::memory_order_acquire) == 0) {
        Tick(context);
        if (context.mpStudioSystem != nullptr)
            context.mpStudioSystem->Update();
    }
    delete context.mpStringsBank;
    delete context.mpMasterBank;
    context.mpStringsBank = nullptr;
    context.mpMasterBank = nullptr;
    if (context.mpStudioSystem != nullptr)
        StopFmod(context);
    delete record;
    return 0;
}

}  // namespace SoundSystemInternal
