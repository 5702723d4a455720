#pragma once
// The one engine-wide sound system of the main thread. Scripts, agent modules, chores and the
// resource code reach sound only through its operations; none of them calls the sound back
// end, which belongs to the audio thread alone. Every effect on sound is a message: urgent ones
// and requests on queue B with a wake, ordinary ones appended to queue A and handed over with
// the frame's update. Where an answer is needed the main thread waits for it, always with a
// time limit, or holds the audio thread while it changes state the audio thread reads.
//
// Sound fails soft: while the system is disabled (the audio thread could not start the back
// end) nothing is posted or waited for, plays give channel -1 and lengths 0. Main thread only,
// except the preload posts.
#include <cstdint>
#include <new>
#include <vector>

#include "core/base/Ptr.h"
#include "core/base/WeakPtr.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/Symbol.h"
#include "resource/handles/Handle.h"
#include "resource/types/SoundEventName.h"

template <typename T>
class DCArray;
class PlaybackClockOwner;
class PlaybackController;
class SoundData;
class String;

// What a play plays: a resource (kind 1 sound data, 2 event data, 3 snapshot data, 5 ambience
// definition) or an event by name (kind 4); kind 0 is nothing.
class Agent;

struct SoundSource {
    enum Kind : int32_t {
        eKind_None = 0,
        eKind_SoundData = 1,
        eKind_EventData = 2,
        eKind_SnapshotData = 3,
        eKind_EventName = 4,
        eKind_Ambience = 5,
    };
    SoundSource() = default;
    SoundSource(const HandleBase& resource, int32_t kind) : mResource(resource), mKind(kind) {}
    // An event by name; the name keeps its kind (a name's assignment does not carry it).
    explicit SoundSource(const SoundEventNameBase& name) : mEventName(name), mKind(eKind_EventName) {}
    SoundSource(const SoundSource&) = default;
    // A copy of a source keeps the name's kind too (a name's own assignment leaves it).
    SoundSource& operator=(const SoundSource& other) {
        if (this != &other) {
            mResource = other.mResource;
            mEventName.~SoundEventNameBase();
            new (&mEventName) SoundEventNameBase(other.mEventName);
            mKind = other.mKind;
        }
        return *this;
    }

    // Whether there is something to play: an event name that is not empty (kind 4), or a
    // resource whose object is there, loaded on demand (kinds 1, 2, 3, 5). Kind 0 never is.
    bool IsAvailable() const;

    HandleBase mResource;
    SoundEventNameBase mEventName;  // kind 4: the event, with its name kind (0 event, 1 snapshot, 2 dialog line)
    int32_t mKind = eKind_None;
};

// The caller's parameters of a play; fields left at their defaults change nothing.
struct SoundPlayParams {
    PlaybackClockOwner* mpOwnerObject = nullptr;  // the new controller's root owner
    Ptr<PlaybackController> mpController;         // drive the sound with this one; null: make one
    Symbol mBus;
    Vector3 mExplicitPosition;
    float mContribution = 1.0f;  // 1 or more leaves the controller's contribution alone
    float mFadeInTime = 0.0f;
    uint32_t mControllerFlags = 0;
    bool mbLooping = false;
    uint8_t mPlayIn3d = 0;
    bool mbAutoPlay = false;
    uint8_t mUsePosition = 0;
    // The play's property set ("Sound Data: ..." keys), or null: "Sound Data: Play as Stream"
    // true there plays a sound file as a stream.
    HandleBase mProperties;
    // The agent that speaks a dialog line: while it lives, its name is the line's bank owner.
    WeakPtr<Agent> mpAgent;
};

// A play as the front end keeps it: what a play routine or a chore element asks for, copied
// whole into the play's data. A chore element's request carries the chore controller whose time
// drives its windows, the element, and the windows themselves.
class ChoreResource;

struct SoundPlayRequest {
    struct Window {
        float mStart = 0.0f;
        float mEnd = 0.0f;
    };

    SoundSource mSource;
    HandleBase mProperties;  // the element's (or the sound's) property set; may be empty
    WeakPtr<Agent> mpAgent;
    Ptr<PlaybackController> mpController;
    Ptr<PlaybackController> mpChoreController;  // whose time the windows and curves follow
    ChoreResource* mpChoreResource = nullptr;
    Symbol mBus;
    Symbol mDialogWave;
    Symbol mDialogOwner;
    Vector3 mExplicitPosition;
    int32_t mLineId = 0;
    float mVolume = 1.0f;
    uint8_t mUsePosition = 0;
    uint8_t mLanguage = 0;  // a line's voice: "Chore Language Volume" instead of "Chore Sfx Volume"
    uint8_t mPlayIn3d = 0;
    bool mbNoChannelHolder = false;
    // Volume and bus as given, nothing else computed (a play whose channel only carries a mix).
    uint8_t mPassThrough = 0;
    uint8_t mSnapshot = 0;  // set with mbNoChannelHolder by the reverb snapshot play
    bool mbLengthUnknown = false;
    // Chore elements: the blocks' windows in chore time; without windows the play starts once.
    std::vector<Window> mWindows;
    bool mbStopAtWindowEnd = false;
};

// The request of a chore's sound element: the element's blocks become the windows (a line's
// voice, with "Enable Lipsync Line Buffers", shifted by the start buffer and shortened by the
// end buffer), the controller's parent (a line's: its grandparent) the chore controller.
void BuildChoreSoundRequest(SoundPlayRequest* pOut, ChoreResource& element, Agent* agent,
                            const Ptr<PlaybackController>& controller, const SoundSource& source);

struct SoundPlayResult {
    Ptr<PlaybackController> mpController;
    int32_t mChannelId = -1;
};

class SoundSystemImplementation;

namespace SoundSystemInternal::MainThread {
class SoundChannelState;
}

class SoundSystem {
public:
    // The main thread's state behind the sound system (SoundSystemImplementation.h).
    using Implementation = SoundSystemImplementation;
    friend class SoundSystemImplementation;
    // The object a controller carries for each play it drove: the play's channel id.
    struct ChannelHolder {
        int32_t mChannelId = -1;
    };

    static constexpr float kUnknownLengthSeconds = 1000.0f;
    static constexpr float kSnapshotLengthSeconds = 0.5f;
    // The owner of the banks that the project's bank maps ask for.
    static const Symbol kGloballyLoadedBanks;

    // ---- Life ------------------------------------------------------------------------------
    // Engine start-up: starts the audio thread and waits (with a limit) for "InitComplete". A
    // second call makes no second system.
    static void Initialize();
    static void Shutdown();
    // Tests: a system whose audio thread is not started (messages stay in the queues for the
    // test to read), or whose back end refuses to start.
    enum class TestStart { eNoAudioThread, eBackendRefused };
    static void InitializeForTests(TestStart start);
    static SoundSystem* Get();
    static bool IsInitialized();
    // Sound is off for this run: the audio thread could not start (false without a system).
    static bool IsDisabled();
    // The frame's sound work, in this order: what the audio thread reported, one "Heartbeat",
    // bank requests; then, only when the audio thread took the previous batch: lengths that
    // arrived, bank maps, the plays' schedulers, the channels, the listener, the reverb, the
    // buses, the user volumes, the channels' messages, the hand-over of queue A and the reset.
    static void Update();

    // ---- System ----------------------------------------------------------------------------
    static void SetPaused(bool paused);
    static void SetMuted(bool muted);
    // The window's activation: pause before mute, both ways.
    static void OnWindowActivated(bool active);
    // The engine's pause (GameEngine::SetPaused, also on a power suspend) does the same; its
    // resume also marks every controller's root as keeping its sound at the controller's time.
    static void OnEnginePaused(bool paused);
    static void NotifyResourcesChanged();
    static void RequestReset();
    static void SetPreloadListChanged();
    static bool IsReady();
    static bool HasStudioMasterBanks();
    // The voice-bus setting: on while the Studio master banks are loaded, whose "/Voice" bus
    // takes the voice lines of chores by that routing name.
    static bool IsVoiceBusEnabled();
    static void SetAudioThreadPauseThreshold(float seconds);
    static void ReloadMasterBanks();
    // The back end's device goes (the game loses the device) and comes back.
    static void ShutdownTemporarily();
    static void RestartFromTemporaryShutdown();
    static void QueueSoundDataForPreload(int32_t batch, const Symbol& name, const Symbol& location, float startTime,
                                         float expiryTime, bool urgent);
    static void QueueSoundEventDataForPreload(int32_t batch, const Symbol& eventKey, float startTime, float expiryTime,
                                              bool urgent);
    // Waits (with a limit) until the audio thread has no preload pending.
    static bool WaitForPreloads(double limitSeconds = 10.0);
    static void UnloadSoundData(const Symbol& name, const Symbol& location);

    // ---- Banks -----------------------------------------------------------------------------
    static void LoadEventBank(const Symbol& bank, const Symbol& owner);
    static void UnloadEventBank(const Symbol& bank, const Symbol& owner);
    static void UnloadAllEventBanks(const Symbol& owner);
    static void LoadDialogSoundBank(const Symbol& owner, const Symbol& bank);
    static void UnloadDialogSoundBank(const Symbol& owner, const Symbol& bank);
    static float GetDialogWaveLength(const Symbol& wave, const Symbol& owner = Symbol());
    static float GetDialogWaveLengthById(int32_t lineId, const Symbol& owner = Symbol());

    // ---- Plays and channels ----------------------------------------------------------------
    // The number of speakers the output mixes for, asked of the back end once and then kept;
    // 0 while the sound system does not run. Audio thread (or a test without one).
    static int32_t GetRawSpeakerCount();

    // Plays kinds 1 to 3 and ambiences (kind 5, under a 1000 s controller: an ambience plays
    // until it is stopped); anything else, or a disabled system, gives no controller and -1.
    static SoundPlayResult PlayEvent(const SoundSource& source, const SoundPlayParams& params);
    // Plays an event by its name (kind 4), as the scripts do.
    static SoundPlayResult PlayEventByName(const SoundEventNameBase& name, const SoundPlayParams& params);
    // The event key of an event's path without its "event:" ("/Music/Theme"); empty when no
    // loaded bank has it.
    static Symbol GetEventGuidFromDisplayName(const Symbol& path);
    // The length of an event in seconds (a request answered by the audio thread); 0 unknown.
    static float GetSoundEventLength(const Symbol& eventKey);
    // Starts a request built by a chore element (or by hand); unless its no-channel-holder byte
    // is set, the play id goes onto the request's controller. -1 while disabled.
    static int32_t PlayChoreRequest(const SoundPlayRequest& request);
    static int32_t GetChannelId(const PlaybackController& controller);
    static void AttachChannelId(PlaybackController& controller, int32_t id);
    static void StopChannelWithCoda(int32_t id);
    static void SetChannelEventParameter(int32_t id, const Symbol& name, float value);
    // Stored into the play's data (nothing for an id no play has): a pitch factor, the 3D
    // distances, and a time (seconds) the play's channels jump to once.
    static void SetChannelPitch(int32_t id, float pitch);
    static void SetChannel3dDistances(int32_t id, float minimum, float maximum);
    static void SetChannelRawTime(int32_t id, float seconds);
    static bool IsChannelKnown(int32_t id);
    static SoundSystemInternal::MainThread::SoundChannelState* FindChannel(int32_t id);
    static float GetChannelRawTime(int32_t id);
    static float GetSoundLength(const Symbol& name, const Symbol& location, int32_t flag);
    // The length of a sound whose length may not be known yet: 1000 s and one
    // "QueryAsyncSoundDataLength" until the answer comes.
    static float QueryAsyncSoundDataLength(const Handle<SoundData>& sound, bool* pOutUnknown);

    // ---- Buses -----------------------------------------------------------------------------
    // Binds the "Audio Bus: <name> ..." keys of `agent` to the buses (low-level buses only:
    // nothing while the Studio master banks mix). Binding again adds no second callback.
    static void CreateBuses(Agent* agent);
    // A scene change or a game load: the "audio_buses" agent's voice volume, every reverb wet
    // level and the filter keys it has go back to 1.
    static void ResetAudioBuses();

    // ---- Steps of the families above ----------------------------------------------------------
    // The frame's steps the agents' sound modules and the scenes' ambience and music give:
    // the pending playback modules (3D sounds, snapshots, emitters, in that order), then the
    // ambience and music systems. Installed once at registration; null steps do nothing.
    struct ModuleSteps {
        void (*mpPlaybackModules)() = nullptr;
        void (*mpAmbienceAndMusic)() = nullptr;
        // "ChannelPlayed" {id, byte} of a channel (the music system's end of a music play).
        void (*mpChannelPlayed)(int32_t channelId, uint8_t played) = nullptr;
        // "ChannelStopped" of a channel whose stopped byte is set (what holds it lets go).
        void (*mpChannelStopped)(int32_t channelId) = nullptr;
        // The system is about to go: what names its channels forgets them.
        void (*mpSystemShutdown)() = nullptr;
        // The event folders to preload, appended from every open scene's preload agent: the
        // game's common folders and the scenes' own (sent on after a preload refresh request).
        void (*mpCollectPreloadFolders)(DCArray<String>* pCommon, DCArray<String>* pScene) = nullptr;
    };
    static void SetModuleSteps(const ModuleSteps& steps);
    static const ModuleSteps& GetModuleSteps();

    Implementation& GetImplementation() { return *mpImplementation; }

private:
    SoundSystem();
    ~SoundSystem();
    Implementation* mpImplementation;
};

// Described (no members) so that a controller's object data names the holder's type.
KV_META_TYPE_NAME(SoundSystem::ChannelHolder, "struct SoundSystem::Implementation::ChannelHolder")
KV_META_DECLARE_TYPE(SoundSystem::ChannelHolder)
