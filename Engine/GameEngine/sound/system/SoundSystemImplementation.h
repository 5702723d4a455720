#pragma once
// The state behind SoundSystem: the main thread's channels and bank requests, the dialog wave
// maps both threads read, the main thread's queue M with its handlers, and the audio thread's
// context. Tests reach it through SoundSystem::GetImplementation to look at what a frame sends.
#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "containers/Map.h"
#include <set>
#include "core/base/Ptr.h"
#include "core/sound/SoundReverbPreset.h"
#include "resource/handles/Handle.h"
#include "sound/SoundBusResources.h"
#include "sound/audio/AudioThread.h"
#include "sound/banks/SoundBankWaveMapEntry.h"
#include "sound/system/ChannelParameters.h"
#include "sound/system/MainThreadBus.h"
#include "sound/system/SoundInstanceParams.h"
#include "sound/system/PlaybackScheduler.h"
#include "sound/system/SoundChannelState.h"
#include "sound/system/SoundIdTable.h"
#include "sound/system/SoundListenerState.h"
#include "sound/system/SoundSystem.h"

class MessageBuffer;
class Scene;


class SoundSystemImplementation {
public:
    using SoundChannelState = SoundSystemInternal::MainThread::SoundChannelState;
    using SoundInstanceParams = SoundSystemInternal::MainThread::SoundInstanceParams;
    using PlaybackScheduler = SoundSystemInternal::MainThread::PlaybackScheduler;
    using BankSets = std::map<Symbol, std::set<Symbol>>;

    SoundSystemImplementation();
    ~SoundSystemImplementation();

    // Copies "master.audiobus" when it loads: the audio thread builds its buses from it.
    void LoadMasterBusHolder();
    // Starts the audio thread and dispatches queue M until "InitComplete" or the limit.
    void Start(double limitSeconds);
    void Stop();
    // Once the audio thread is gone: frees what the messages it never read handed over.
    void ReleaseUnsentPayloads();

    // ---- The frame -------------------------------------------------------------------------
    void DispatchQueueM();
    void ProcessBankRequests();
    void UpdateBankMaps();
    // A channel of the play: under `id`, or a new id when it is negative; a window's channel
    // plays from `timeOffset` on the play's clock.
    SoundChannelState& CreateChannelForPlay(const Ptr<SoundInstanceParams>& data, int32_t id = -1, float timeOffset = 0.0f);
    SoundChannelState* FindChannelOfPlay(int32_t id);
    std::vector<int32_t> CollectChangedChannels();
    // Posts the collected channels' messages; answers the ids whose start failed. Change bits
    // are cleared only for channels whose every message was queued.
    std::vector<int32_t> PostChannelMessages(const std::vector<int32_t>& changed);
    void CorrectUnknownLengths();
    // The buses' dirty values as "ChangeBusParameter" (none while the Studio master banks
    // mix); a bus keeps what did not fit for a later frame.
    void FlushBusParameters();
    void FlushQueueA();
    void PostClockReading();
    // The frame's steps that a later part of the sound system fills: the pending playback
    // modules, and the ambience and music systems.
    void UpdatePlaybackModules();
    void UpdateAmbienceAndMusic();
    // After a preload refresh request: the scenes' folder lists as "PreloadEventFolders".
    void SendPreloadFolders();
    // At most one "Heartbeat" waits in queue A: a stalled audio thread would otherwise fill the
    // write buffer with them, one a frame, until every other command is dropped.
    void PostHeartbeat();
    void UpdateListener(Scene* scene);
    // With the Studio master banks: the scene's reverb snapshot as a play of its own.
    void UpdateReverbSnapshot(Scene* scene);
    // Without them: "ChangeReverb" when the listener scene's reverb definition changed.
    void FlushReverb(Scene* scene);
    void UpdateUserControlVolumes();

    // ---- Plays -----------------------------------------------------------------------------
    // A new scheduler for the request (its first update runs at once); its play id.
    PlaybackScheduler& StartPlay(const SoundPlayRequest& request);
    void UpdateSchedulers();
    PlaybackScheduler* FindPlay(int32_t id);

    // ---- Posting ---------------------------------------------------------------------------
    bool PostA(const Symbol& id, const void* payload, uint64_t length) {
        return mContext.mQueueA.Post(id, payload, length, &mContext.mWakeEvent);
    }
    bool PostBAndWake(const Symbol& id, const void* payload, uint64_t length);
    // The hold: the audio thread waits on a lock while the main thread works. Null when the
    // thread did not answer (the work is then done anyway: the thread is not running it).
    CriticalSection* BeginHold();
    void EndHold(CriticalSection* hold);
    // The audio thread's view of the dialog wave maps, rebuilt from the table (held).
    void RebuildWaveMapView();
    const SoundBankWaveMapEntry* FindDialogWave(const Symbol& owner, const Symbol& wave) const;

    bool IsOff() const { return mbDisabled || !mbInitComplete.load(); }

    // ---- State -----------------------------------------------------------------------------
    int32_t mNextId = 0;
    SoundSystemInternal::MainThread::SoundIdTable<SoundChannelState> mChannels;
    SoundSystemInternal::MainThread::SoundIdTable<PlaybackScheduler> mPlays;
    bool mbHeartbeatWaiting = false;
    SoundListenerState mListener;
    int32_t mReverbSnapshotPlay = -1;
    HandleBase mLastReverbDefinition;  // compared by handle: a later load of it is not a change
    // The audio thread's reverb starts off: only a change from that is sent.
    SoundReverbDefinition mLastReverbSettings = SoundReverbDefinition::FromPreset(SoundReverbPreset::kOff);
    // The buses as the audio thread reported them, by key, and the five user-control buses.
    std::map<Symbol, SoundSystemInternal::MainThread::Bus> mBuses;
    SoundSystemInternal::MainThread::Bus* mpUserControlBuses[5] = {};
    BankSets mLoadedBanks;
    BankSets mPendingUnloads;
    BankSets mPendingLoads;
    std::set<Symbol> mBankMapNames;
    bool mbResourcesChanged = false;
    bool mbPreloadListChanged = false;
    std::atomic<bool> mbInitComplete{false};
    bool mbDisabled = false;
    bool mbBusSystemPresent = false;
    bool mbStudioMasterBanksLoaded = false;
    bool mbBanksSettled = false;
    bool mbAsyncLengthArrived = false;
    bool mbResetRequested = false;
    // Plays whose length was not known, corrected when "AsyncSoundDataLengthResult" arrives.
    std::vector<Ptr<SoundInstanceParams>> mUnknownLengthPlays;
    // Owner -> bank -> wave map, and the audio thread's view of it.
    std::map<Symbol, std::map<Symbol, Ptr<SoundBankWaveMap>>> mWaveMaps;
    SoundWaveMapCollection mWaveMapView;
    Ptr<SoundBusSystem::BusHolder> mpMasterBusHolder;
    // The records of banks whose file the audio thread could not load, marked failed: held so
    // that the mark lasts while no script holds the bank.
    std::vector<HandleBase> mFailedBanks;
    SoundSystemInternal::MessageQueue mQueueM{SoundSystemInternal::AudioThread::kQueueMCapacity, false};
    SoundSystemInternal::MessageHandlerMap mHandlers;
    SoundSystemInternal::AudioThread::Context mContext;
    // Tests: where the bank and dialog-line files are looked for (null: ResourceFinder).
    // The output's speaker count, 0 until first asked (audio thread).
    int32_t mRawSpeakerCount = 0;
    Symbol (*mpLocateForTests)(const Symbol& name) = nullptr;
    Symbol Locate(const Symbol& name) const;
    // A new copy of the bus snapshot of that name for "ChangeChannelSnapshot" (the audio thread
    // takes it over), or null when no such snapshot is loaded. Tests: where the loaded
    // snapshots are looked for (null: the handle cache).
    const SoundBusSnapshot::Snapshot* (*mpFindSnapshotForTests)(const Symbol& name) = nullptr;
    SoundBusSnapshot::Snapshot* NewSnapshotParameters(const Symbol& name) const;
};
