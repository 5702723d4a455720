#pragma once
// The movie player behind the movie render object: plays a streamed or local movie (an HTTP
// Live Streaming address or a file) through the movie back end and hands each new video frame
// over in one of two frame buffers used alternately, which the render object uploads into its
// textures and draws. The status follows the back end's events:
//   0 none, 1 error, 2 preparing, 3 buffering, 4 playing, 5 paused, 6 finished.
// A source that cannot be opened or decoded reads "error" and the game goes on. Movie sound is
// not played.
//
// Main thread: everything here. The back end's thread only writes the three atomic flags
// (status, can-play, size changed) through the event callback.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/text/String.h"

class MovieStream;
class PropertySet;

// One decoded video frame: tightly packed RGBA of its size.
struct HLSMovieFrame {
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    std::vector<uint8_t> mPixels;
};

class HLSMoviePlayer {
public:
    enum Status : int32_t {
        eStatus_None = 0,
        eStatus_Error = 1,
        eStatus_Preparing = 2,
        eStatus_Buffering = 3,
        eStatus_Playing = 4,
        eStatus_Paused = 5,
        eStatus_Finished = 6,
        eStatus_Stopped = 7,  // named for scripts; never set
        eStatus_Slow = 8,     // named for scripts; never set
    };

    HLSMoviePlayer();
    ~HLSMoviePlayer();
    HLSMoviePlayer(const HLSMoviePlayer&) = delete;
    HLSMoviePlayer& operator=(const HLSMoviePlayer&) = delete;

    // Drops the current movie and starts loading `source`; an empty source leaves the player
    // without a movie (status none, times 0). Playback starts by itself once it can.
    void SetSource(const String& source);
    // Once per drawn view: sizes the frames when the video's size became known, starts
    // playback when it can, and takes a new frame when one is due. Answers whether there is a
    // frame to draw (a new one, or the last one shown).
    bool Update();
    // The frame to draw: switches to the other buffer and copies the new frame in when one is
    // ready; null before the first frame.
    const HLSMovieFrame* SubmitFrame();

    // Pauses or resumes; a pause asked for while the movie loads keeps it from starting.
    void SetPaused(bool paused);
    void SetTime(float seconds);
    float GetTime() const;
    float GetDuration() const;
    // Kept for the movies of later sources too.
    void SetVolume(float volume);
    // The playing movie's volume; 0 without a movie.
    float GetVolume() const;
    int32_t GetStatus() const { return mStatus.load(); }
    bool HasMovie() const { return mpStream != nullptr; }
    // The name scripts see for a status: "none" ... "slow"; "none" outside 0..8.
    static const char* GetStatusName(int32_t status);

    // The back end's events (any thread), numbered as the media engine's.
    void EventNotify(int32_t event);

private:
    class Notify;

    void ReleaseStream();

    std::atomic<int32_t> mStatus{eStatus_None};
    std::atomic<int32_t> mCanPlay{0};
    std::atomic<int32_t> mSizeChanged{0};
    bool mbFrameReady = false;
    bool mbFrameShown = false;
    bool mbPauseWanted = false;  // a pause asked for before the movie could play
    float mVolume = 1.0f;
    int32_t mCurrentFrame = 0;
    HLSMovieFrame mFrames[2];
    std::unique_ptr<Notify> mpNotify;
    std::unique_ptr<MovieStream> mpStream;
};

// One movie of a render object, in the process-wide movie list with its pause count: the
// movie plays only while no reason for pausing remains. Main thread only; no lock.
class HLSMovieEntry {
public:
    // Links of the movie list (LinkedList keeps them in the first two words).
    HLSMovieEntry* mpPrev = nullptr;
    HLSMovieEntry* mpNext = nullptr;

    // Makes the player and appends the entry to the movie list.
    HLSMovieEntry();
    // Removes the entry from the list.
    ~HLSMovieEntry();
    HLSMovieEntry(const HLSMovieEntry&) = delete;
    HLSMovieEntry& operator=(const HLSMovieEntry&) = delete;

    HLSMoviePlayer& GetPlayer() { return mPlayer; }
    int32_t GetPauseCount() const { return mPauseCount; }
    // The render object's "HLS - Pause" value: a change counts as one reason more or less.
    void SetPropertyPause(bool paused);
    // One reason more (pauses the player when it was the first) or less (resumes it when it
    // was the last).
    void AddPause();
    void RemovePause();

    // Global pause and window deactivation: every movie in the list.
    static void PauseAll();
    static void ResumeAll();
    static int32_t GetCount();

private:
    HLSMoviePlayer mPlayer;
    bool mbPropertyPause = false;
    int32_t mPauseCount = 0;
};

namespace HLSMovie {

// The module's defaults: "HLS - Source" (empty), "HLS - Width" and "HLS - Height" (1.0),
// "HLS - Pause" (false), "HLS - Volume" (1.0).
void FillModuleProperties(PropertySet& props);

}  // namespace HLSMovie
