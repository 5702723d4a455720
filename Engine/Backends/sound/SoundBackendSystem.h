#pragma once
// The sound back end's system: the output device (default, loopback or none), the mixer, the
// listener, the reverb (EFX EAX reverb in one auxiliary slot), the group tree and the sounds and
// channels. Everything here runs on one thread (the engine's audio thread), except the
// decoding of sounds opened without blocking, which runs on a job worker and only fills the
// sound it decodes.
//
// Clock: with the default device OpenAL plays in real time. With loopback the system renders,
// at each update, the time that passed since the last one (or what AdvanceClock is given with
// a manual clock) into its capture buffer and / or a WAV file. With none, the same time moves
// the channels' positions, so one-shots end and their channels go, and nothing is heard. Once
// the caller moves the clock itself (RenderAhead), updates no longer do.
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/SoundBackendChannel.h"
#include "sound/SoundBackendTypes.h"

class SoundBackendBank;
class SoundBackendBus;
class SoundBackendChannel;
class SoundBackendEventDescription;
class SoundBackendEventInstance;
class SoundBackendGroup;
struct SoundBackendGuid;
class SoundBackendSound;
struct OpenALLibrary;
struct SoundBackendOutput;


class SoundBackendSystem {
public:
    // Sample rate and channels of the loopback device.
    static constexpr int32_t kLoopbackChannels = 2;
    static constexpr int32_t kLoopbackSurroundChannels = 6;
    static constexpr int32_t kDefaultMaxChannels = 256;

    explicit SoundBackendSystem(const SoundBackendSettings& settings);
    ~SoundBackendSystem();
    SoundBackendSystem(const SoundBackendSystem&) = delete;
    SoundBackendSystem& operator=(const SoundBackendSystem&) = delete;

    // Opens the device and the mixer for up to `maxChannels` channels. The default device
    // falls back to none, with a line, when the machine has no output. With the settings'
    // mbOpenDefaultOutputLater the default device opens at OpenPendingOutput instead (or at
    // the first Update); sounds, channels and groups made meanwhile join it when it opens.
    SoundBackendResult Initialize(int32_t maxChannels = kDefaultMaxChannels);
    // Opens the default output Initialize left for later; nothing when none is pending.
    void OpenPendingOutput();
    bool IsOutputPending() const { return mbOutputPending; }
    bool IsInitialized() const { return mbInitialized; }
    // Releases every channel, sound, group and the device.
    void Shutdown();

    // Temporary shutdown: the device and everything OpenAL holds go, every sound, channel and
    // group stays (channels keep their positions, time stands still) until RestoreOutput
    // rebuilds the output from them.
    void ReleaseOutput();
    SoundBackendResult RestoreOutput();
    bool IsOutputReleased() const { return mbOutputReleased; }

    // Once per pass of the audio thread: the clock (unless manual), device events, streams,
    // sync points, ended channels.
    void Update();
    // Manual clock: moves time on by `seconds` (loopback renders it, none moves positions).
    void AdvanceClock(double seconds);
    // Loopback and none with the automatic clock: moves time on by `seconds` now, and from
    // then on only through here, so that the caller can keep the render in step with the
    // clock of whoever sends it commands rather than with the moments it takes them.
    // Nothing with the default device (it plays in real time) or a manual clock.
    void RenderAhead(double seconds);
    // Loopback: renders `frames` frames into the capture buffer and the WAV file.
    void RenderFrames(uint32_t frames);
    // Mixer suspend and resume: nothing is rendered or advanced while suspended.
    void SuspendMixer();
    void ResumeMixer();
    bool IsMixerSuspended() const { return mbSuspended; }

    SoundDeviceKind GetDeviceKind() const { return mDevice; }
    // "default", "loopback" or "none" (any case); false, leaving *pOut, for anything else.
    static bool ParseDeviceKind(const char* name, SoundDeviceKind* pOut);
    int32_t GetSampleRate() const { return mSampleRate; }
    // The speakers the output mixes for (mono 1 ... 7.1 8): the loopback device's stereo, the
    // device's own layout, 2 when the device cannot tell, 0 without output.
    int32_t GetSpeakerCount() const;
    const SoundBackendSettings& GetSettings() const { return mSettings; }

    // System events (device list changed, device lost, memory failure) go to `callback` when
    // their bit is in `mask`.
    void SetCallback(SoundSystemCallback callback, uint32_t mask, void* user);
    void SetChannelCallback(SoundChannelCallback callback, void* user);
    // Output devices the machine has (none: 0; loopback: 1).
    int32_t GetNumDrivers() const;
    // Selects a device by number (0: the system's default); the output is rebuilt with every
    // sound and channel kept.
    SoundBackendResult SetDriver(int32_t driver);
    int32_t GetDriver() const { return mDriver; }
    // Tests: the device events as the system would see them.
    void RaiseSystemEvent(uint32_t type);

    // Listener 0: right-handed coordinates, position, velocity, forward and up.
    void SetListener(const SoundVector& position, const SoundVector& velocity, const SoundVector& forward,
                     const SoundVector& up);
    SoundVector GetListenerPosition() const { return mListenerPosition; }
    // The environmental reverb; disabled properties remove it.
    void SetReverb(const SoundReverbProperties& properties);
    const SoundReverbProperties& GetReverb() const { return mReverb; }
    // The reverb in a reverb unit's terms; replaces the properties above until they are set.
    void SetReverbMix(const SoundReverbMix& mix);
    const SoundReverbMix& GetReverbMix() const { return mReverbMix; }

    // Sounds. A file is named as the file bridge knows it; null when it cannot be opened
    // (blocking) or memory is out. Non-blocking opens answer at once in the loading state.
    SoundBackendSound* CreateSound(const char* name, uint32_t mode, SoundBackendResult* pOutResult = nullptr);
    // A sound from interleaved float PCM, copied into the back end's memory.
    SoundBackendSound* CreateSoundFromPcm(const float* samples, uint64_t frames, int32_t channels, int32_t rate,
                                          uint32_t mode);
    // A sound from an encoded file held in memory (WAV, FLAC, Ogg Vorbis, Opus), decoded whole
    // at once; null, with a line, when it cannot be read.
    SoundBackendSound* CreateSoundFromMemory(const uint8_t* data, uint64_t size, const char* name, uint32_t mode);
    // A user PCM stream: `read` fills the channel's buffers as it plays.
    SoundBackendSound* CreateStream(int32_t channels, int32_t rate, SoundPcmReadCallback read, void* user,
                                    uint32_t mode);
    // Releases a sound once no channel plays it (its channels are stopped first).
    void ReleaseSound(SoundBackendSound* sound);

    // Channels: plays `sound` in `group` (null: master), started paused when asked, so values
    // can be set before it is heard. 0 when the sound is not ready or every channel is busy.
    uint32_t PlaySound(SoundBackendSound* sound, SoundBackendGroup* group, bool paused,
                       SoundBackendResult* pOutResult = nullptr);
    SoundBackendChannel* FindChannel(uint32_t channelId) const;
    int32_t GetChannelsPlaying() const;

    // Groups: a tree under the master group.
    SoundBackendGroup* GetMasterGroup() const { return mpMaster; }
    SoundBackendGroup* CreateGroup(const char* name, SoundBackendGroup* parent = nullptr);
    // Releases a group; its children and channels move to its parent.
    void ReleaseGroup(SoundBackendGroup* group);

    // Event banks: made empty here and filled by their reader; unloading one releases the
    // instances of its events.
    SoundBackendBank* CreateBank(const char* name);
    void UnloadBank(SoundBackendBank* bank);
    const SoundBackendEventDescription* FindEvent(const char* path) const;
    // The loaded banks, in load order.
    size_t GetBankCount() const { return mBanks.size(); }
    const SoundBackendBank* GetBank(size_t index) const { return mBanks[index]; }
    bool HasBank(const SoundBackendBank* bank) const;
    // The path of an event, snapshot or bus by GUID; false, with the text emptied, when none
    // of the loaded banks knows it.
    bool LookupPath(const SoundBackendGuid& guid, std::string* pOutPath) const;
    SoundBackendEventInstance* CreateEventInstance(const SoundBackendEventDescription* description);
    void ReleaseEventInstance(SoundBackendEventInstance* instance);
    // False once the instance is released (by its owner, or with its bank's unload).
    bool HasEventInstance(const SoundBackendEventInstance* instance) const;

    // Buses: "bus:/" is the master; a path is made with its parents on first use.
    SoundBackendBus* GetMasterBus();
    SoundBackendBus* GetBus(const char* path);
    // Snapshots changed: every bus's snapshot factor is computed again.
    void RefreshSnapshots();

    // Loopback capture: interleaved stereo float frames rendered so far.
    const std::vector<float>& GetCapture() const { return mCapture; }
    void ClearCapture() { mCapture.clear(); }

    // Internal services of the back end's objects.
    void* AllocMemory(uint64_t size);
    void FreeMemory(void* block);
    [[gnu::format(printf, 2, 3)]] void Log(const char* format, ...) const;
    void RefreshChannels(const SoundBackendGroup* changed);
    bool HasOutput() const { return mpOutput != nullptr; }
    // OpenAL Soft's functions; only while an output is open, or with the default device (whose
    // first output loaded them).
    const OpenALLibrary& GetOpenAL() const;
    uint32_t GetReverbSlot() const;
    // The auxiliary slot that feeds the output's low-frequency channel; 0 without one.
    uint32_t GetLfeSlot() const;
    bool IsTimelinePaused() const { return mbSuspended; }

private:
    friend class SoundBackendChannel;
    bool LoadOpenAL();
    bool OpenOutput();
    void OpenDefaultOutput();
    void CloseOutput();
    bool UploadSound(SoundBackendSound* sound);
    // Keeps a sound decoded on the caller when it is ready, else deletes it and answers null.
    SoundBackendSound* KeepDecoded(SoundBackendSound* sound);
    void ApplyReverb();
    void ApplyReverbMix();
    void StepChannels(double seconds);
    void RemoveEndedChannels();
    void PollDevice();
    void WriteRendered(const float* frames, uint32_t count);
    void FreeSound(SoundBackendSound* sound);

    SoundBackendSettings mSettings;
    std::string mWavPath;
    SoundDeviceKind mDevice;
    int32_t mSampleRate;
    int32_t mMaxChannels = kDefaultMaxChannels;
    int32_t mDriver = 0;
    bool mbInitialized = false;
    bool mbSuspended = false;
    bool mbOutputReleased = false;
    bool mbOutputPending = false;  // the default output, left for OpenPendingOutput
    std::string mOpenALName;                      // empty: OpenALLibrary::kName
    const OpenALLibrary* mpOpenAL = nullptr;      // loaded by the first output
    std::unique_ptr<OpenALLibrary> mpOwnOpenAL;   // a library named by the settings
    bool mbOpenALMissingSaid = false;
    std::unique_ptr<SoundBackendOutput> mpOutput;
    SoundSystemCallback mpCallback = nullptr;
    uint32_t mCallbackMask = 0;
    void* mpCallbackUser = nullptr;
    SoundChannelCallback mpChannelCallback = nullptr;
    void* mpChannelCallbackUser = nullptr;
    SoundVector mListenerPosition;
    SoundReverbProperties mReverb;
    SoundReverbMix mReverbMix;
    bool mbReverbMixInUse = false;
    SoundBackendGroup* mpMaster = nullptr;
    std::vector<SoundBackendGroup*> mGroups;
    std::vector<SoundBackendSound*> mSounds;
    std::vector<SoundBackendChannel*> mChannels;
    std::vector<SoundBackendBank*> mBanks;
    std::vector<SoundBackendEventInstance*> mInstances;
    std::vector<SoundBackendBus*> mBuses;
    uint32_t mNextChannelId = 1;
    std::vector<float> mCapture;
    struct sf_private_tag* mpWav = nullptr;  // the loopback render's WAV file, open while written
    double mClockCarry = 0.0;          // fraction of a frame not yet rendered
    uint64_t mLastUpdateTicks = 0;     // steady clock at the last update, for the automatic clock
    bool mbClockByCaller = false;      // RenderAhead moves the automatic clock, not Update
    uint32_t mUpdatesSinceDeviceScan = 0;
    std::string mDeviceList;
};
