#pragma once
// A sound of the back end: PCM data decoded by libsndfile (WAV, FLAC, Ogg Vorbis, Opus) read
// through the engine's file bridge, whole or (opened as a stream) as it plays, or handed over
// as PCM, or produced by a user PCM stream. A stream plays on one channel at a time.
// The decoded samples live in the back end's memory (32-bit float, interleaved) and are kept
// while the sound exists, so the output can be rebuilt after a device change or a temporary
// shutdown. A sound opened without blocking is decoded on a job worker; its open state says
// when it is ready. Sounds are made and released by the system, on the audio thread.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/SoundBackendTypes.h"

struct sf_private_tag;

class SoundBackendSound {
public:
    SoundBackendSound(const SoundBackendSound&) = delete;
    SoundBackendSound& operator=(const SoundBackendSound&) = delete;

    SoundOpenState GetOpenState() const { return mState.load(std::memory_order_acquire); }
    SoundBackendResult GetOpenResult() const { return mOpenResult; }
    const std::string& GetName() const { return mName; }
    uint32_t GetMode() const { return mMode; }
    int32_t GetChannels() const { return mChannels; }
    int32_t GetSampleRate() const { return mSampleRate; }
    // Frames (samples per channel); 0 until ready, and for user streams.
    uint64_t GetLengthFrames() const { return mFrames; }
    // Length in milliseconds, 0 until ready.
    uint32_t GetLengthMs() const;
    const float* GetSamples() const { return mpSamples; }
    bool IsStream() const { return mpRead != nullptr; }
    // A file stream starts again from its beginning (loops); false for other sounds.
    bool RewindStream();
    // A file stream goes on from that frame; false (nothing changes) for other sounds or a
    // frame past its end.
    bool SeekStream(uint64_t frame);
    // A user stream's loop length: a channel playing it counts a round of its loop count each
    // time so many frames have played (0: none).
    void SetStreamLoopFrames(uint64_t frames) { mStreamLoopFrames = frames; }
    uint64_t GetStreamLoopFrames() const { return mStreamLoopFrames; }
    // A tag of the engine's (the address of a marker object), null until set.
    void SetUserData(const void* tag) { mpUserData = tag; }
    const void* GetUserData() const { return mpUserData; }
    // Sub-sounds: the back end's sounds hold one each.
    int32_t GetNumSubSounds() const { return 0; }

    // Loop points in frames, the end inclusive: a looping channel plays the head once, then
    // the frames from start to end again and again; leaving the loop plays the tail. They are
    // read from a WAV file's sample chunk, or set; without any they cover the whole sound.
    void GetLoopPoints(uint64_t* pOutStart, uint64_t* pOutEnd) const;
    // False (nothing changes) for a stream, an end before the start or past the sound's length.
    bool SetLoopPoints(uint64_t start, uint64_t end);
    // True when the loop leaves a head or a tail outside it.
    bool HasInnerLoop() const;
    // Sync points of the sound (a WAV file's cue points, or added): every channel playing it
    // reports them as it passes them.
    struct SyncPoint {
        uint64_t mFrame;
        std::string mName;
    };
    const std::vector<SyncPoint>& GetSyncPoints() const { return mSyncPoints; }
    int32_t GetNumSyncPoints() const { return static_cast<int32_t>(mSyncPoints.size()); }
    void AddSyncPoint(uint64_t frame, const char* name);

private:
    friend class SoundBackendSystem;
    friend class SoundBackendChannel;
    SoundBackendSound(SoundBackendSystem* system, const char* name, uint32_t mode);
    ~SoundBackendSound();

    // Decodes the file named mName through the file bridge (any thread).
    void Decode();
    // Decodes an encoded file held in memory, whole (blocking, on the caller).
    void DecodeMemory(const uint8_t* data, uint64_t size);
    static void DecodeJob(void* sound);
    static uint32_t ReadStream(float* buffer, uint32_t frames, void* user);
    void CloseStream();
    // Reads every frame of an open decoder into a block of the back end's memory.
    SoundBackendResult ReadAll(sf_private_tag* decoder, int32_t channels, int32_t rate, int64_t statedFrames,
                               const bool* pReadFailed);

    // Decoding goes in pieces of this many frames when the length is not known; no sound
    // decodes to more than kMaxDecodedBytes.
    static constexpr uint64_t kDecodePieceFrames = 65536;
    static constexpr uint64_t kMaxDecodedBytes = 256ull << 20;
    // The highest sample rate a file may state: a channel reads rate x seconds frames each step,
    // so a header claiming 1.5 GHz kept the mixer decoding for seconds a step.
    static constexpr int32_t kMaxSampleRate = 384000;
    // Loop and cue points of an open decoder (WAV "smpl" and "cue " chunks), kept when they
    // lie inside the sound.
    void ReadMarkers(sf_private_tag* decoder);
    // Applies the loop points to the output's copy, when there is one.
    void ApplyLoopPointsToBuffer();
    // Takes ownership of a block of interleaved samples from the back end's memory.
    void AdoptSamples(float* samples, uint64_t frames, int32_t channels, int32_t rate);

    SoundBackendSystem* mpSystem;
    std::string mName;
    uint32_t mMode;
    std::atomic<SoundOpenState> mState{SoundOpenState::eLoading};
    SoundBackendResult mOpenResult = eSoundBackend_NotReady;
    int32_t mChannels = 0;
    int32_t mSampleRate = 0;
    uint64_t mFrames = 0;
    float* mpSamples = nullptr;
    // Streams: a user's callback, or a file's decoder read as it plays.
    SoundPcmReadCallback mpRead = nullptr;
    void* mpReadUser = nullptr;
    sf_private_tag* mpDecoder = nullptr;
    void* mpStreamFile = nullptr;
    // The output's copy (OpenAL buffer), 0 without one.
    uint32_t mBuffer = 0;
    // Loop points, frames, end inclusive; the end -1 means the last frame.
    uint64_t mLoopStart = 0;
    int64_t mLoopEnd = -1;
    std::vector<SyncPoint> mSyncPoints;
    uint64_t mStreamLoopFrames = 0;
    const void* mpUserData = nullptr;
    // Channels playing it; a sound is released only when none is.
    int32_t mUsers = 0;
    bool mbReleaseWanted = false;
};
