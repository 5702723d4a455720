#pragma once
// Plays a movie in the background, the way a media engine does: a thread of its own opens the
// source, reports what happens through events, and decodes video frames one ahead of the
// playback clock. The owner asks on each of its frames whether a new frame is due and copies
// it out. Audio is not played (movie sound is dropped).
//
// Events arrive on the stream's thread; everything else is called from the owner's thread.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "movie/MovieDecoder.h"

// Numbered as the media engine's events that the player maps to its status.
enum class MovieEvent : int32_t {
    eLoadStart = 1,
    eError = 5,
    ePlay = 8,
    ePause = 9,
    eLoadedMetadata = 10,
    eCanPlay = 14,
    eEnded = 19,
    eBufferingStarted = 1005,
};

class MovieEventSink {
public:
    virtual ~MovieEventSink() = default;
    virtual void OnMovieEvent(MovieEvent event) = 0;
};

class MovieStream {
public:
    // `sink` must outlive the stream.
    explicit MovieStream(MovieEventSink& sink);
    // Stops the stream's thread and closes the source.
    ~MovieStream();
    MovieStream(const MovieStream&) = delete;
    MovieStream& operator=(const MovieStream&) = delete;

    // Starts loading `source` (once per stream).
    void SetSource(const std::string& source);
    // Starts loading a movie held whole in memory, named `name` (once per stream).
    void SetSourceBytes(const std::string& name, std::vector<uint8_t> bytes);
    void Play();
    void Pause();
    // Moves the playback clock; the next frame comes from the key frame before `seconds`.
    void SetCurrentTime(double seconds);
    double GetCurrentTime();
    double GetDuration();
    void SetVolume(float volume);
    float GetVolume();
    // False until the video's size is known.
    bool GetNativeVideoSize(int32_t* pWidth, int32_t* pHeight);
    // True when a frame newer than the last one handed out is due at the playback clock.
    bool OnVideoStreamTick();
    // Copies the latest due frame (RGBA) into `out`; false before the first frame.
    bool TransferVideoFrame(std::vector<uint8_t>& out, int32_t* pWidth, int32_t* pHeight);

private:
    void Run(std::string source, std::vector<uint8_t> bytes, bool fromBytes);
    void Notify(MovieEvent event);
    double ClockLocked() const;
    static double Now();

    MovieEventSink& mSink;
    std::mutex mMutex;
    std::condition_variable mWake;
    std::thread mThread;
    MovieDecoder mDecoder;  // used by the stream's thread only once it runs
    bool mbStop = false;
    bool mbOpened = false;
    bool mbPlaying = false;
    bool mbDecodedAll = false;
    bool mbEndedSent = false;
    bool mbSeekRequested = false;
    double mSeekTarget = 0.0;
    double mClockBase = 0.0;     // playback seconds at mClockStart
    double mClockStart = 0.0;    // wall seconds when the clock last started
    double mDuration = 0.0;
    float mVolume = 1.0f;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    // The frame decoded ahead, waiting for its time, and the latest due frame.
    bool mbHasPending = false;
    double mPendingTime = 0.0;
    std::vector<uint8_t> mPending;
    bool mbHasLatest = false;
    bool mbLatestNew = false;
    std::vector<uint8_t> mLatest;
};
