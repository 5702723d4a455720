/*
 * Runs a movie decoder on its own thread and releases its frames by a playback clock. A frame
 * passes through two slots: Run decodes it into mPending, OnVideoStreamTick swaps it into mLatest
 * when its time has come, and TransferVideoFrame copies it out. The owner's calls do not touch the
 * decoder; they change state under mMutex, which the thread acts on in its loop. The mutex is
 * released around decoding, seeking and events, so that state has to be checked again afterwards.
 */
#include "movie/MovieStream.h"

#include <chrono>

namespace {

// How long the thread sleeps between looks at the clock while nothing else wakes it.
constexpr auto kIdleWait = std::chrono::milliseconds(5);

}  // namespace

MovieStream::MovieStream(MovieEventSink& sink) : mSink(sink) {}

MovieStream::~MovieStream() {
    {
        // Set under the mutex so that the change cannot slip in between Run's check of mbStop and
        // its wait. The join then keeps the members alive until Run has returned.
        std::lock_guard<std::mutex> lock(mMutex);
        mbStop = true;
    }
    mWake.notify_all();
    if (mThread.joinable())
        mThread.join();
}

double MovieStream::Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double MovieStream::ClockLocked() const {
    // With a base of 12 and a start at wall time 100, the clock reads 15 at 103. Pausing stores 15
    // as the base, and a later Play takes a new start time, so the pause is not counted.
    return mbPlaying ? mClockBase + (Now() - mClockStart) : mClockBase;
}

// Called without mMutex held, so a sink may call back into the stream. It runs on the calling
// thread: that of the caller for Play and Pause, the stream's own for events from Run.
void MovieStream::Notify(MovieEvent event) {
    mSink.OnMovieEvent(event);
}

void MovieStream::SetSource(const std::string& source) {
    // The thread stays joinable until the destructor, so a second source is ignored even if the
    // first failed to load.
    if (mThread.joinable())
        return;
    mThread = std::thread(&MovieStream::Run, this, source, std::vector<uint8_t>(), false);
}

void MovieStream::SetSourceBytes(const std::string& name, std::vector<uint8_t> bytes) {
    if (mThread.joinable())
        return;
    mThread = std::thread(&MovieStream::Run, this, name, std::move(bytes), true);
}

void MovieStream::Play() {
    bool notify = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mbOpened || mbPlaying)
            return;
        // Run sets mbEndedSent after a decoding error too, so Play also restarts from 0 then.
        if (mbEndedSent) {  // playing a finished movie starts it again
            mbSeekRequested = true;
            mSeekTarget = 0.0;
            mClockBase = 0.0;
            mbEndedSent = false;
        }
        mbPlaying = true;
        mClockStart = Now();
        notify = true;
    }
    mWake.notify_all();
    if (notify)
        Notify(MovieEvent::ePlay);
}

void MovieStream::Pause() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mbPlaying)
            return;
        // Has to be taken before mbPlaying is cleared, after which ClockLocked no longer adds the
        // elapsed time.
        mClockBase = ClockLocked();
        mbPlaying = false;
    }
    Notify(MovieEvent::ePause);
}

void MovieStream::SetCurrentTime(double seconds) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mbOpened)
            return;
        mClockBase = seconds < 0.0 ? 0.0 : seconds;
        mClockStart = Now();
        mbSeekRequested = true;
        mSeekTarget = mClockBase;
        // The frame decoded ahead belongs to the old position. Clearing mbEndedSent lets Play
        // continue from the new position instead of from 0.
        mbHasPending = false;
        mbEndedSent = false;
    }
    mWake.notify_all();
}

double MovieStream::GetCurrentTime() {
    std::lock_guard<std::mutex> lock(mMutex);
    const double clock = ClockLocked();
    // A duration of 0 means unknown, so the clock is then not capped.
    return mDuration > 0.0 && clock > mDuration ? mDuration : clock;
}

double MovieStream::GetDuration() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mDuration;
}

void MovieStream::SetVolume(float volume) {
    std::lock_guard<std::mutex> lock(mMutex);
    mVolume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
}

float MovieStream::GetVolume() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mVolume;
}

bool MovieStream::GetNativeVideoSize(int32_t* pWidth, int32_t* pHeight) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mbOpened)
        return false;
    *pWidth = mWidth;
    *pHeight = mHeight;
    return true;
}

bool MovieStream::OnVideoStreamTick() {
    bool promoted = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // A frame stamped 4.00 waits while the clock reads 3.98 and is taken at 4.02. Swapping the
        // vectors avoids copying the pixels.
        if (mbHasPending && mPendingTime <= ClockLocked()) {
            mLatest.swap(mPending);
            mbHasPending = false;
            mbHasLatest = true;
            mbLatestNew = true;
            promoted = true;
        }
        // The flag stays set until TransferVideoFrame clears it, so later ticks keep returning
        // true for a frame not yet fetched.
        if (!mbLatestNew)
            return false;
    }
    // The pending slot is free again, and waking the thread lets it decode the next frame without
    // finishing its idle wait.
    if (promoted)
        mWake.notify_all();
    return true;
}

bool MovieStream::TransferVideoFrame(std::vector<uint8_t>& out, int32_t* pWidth, int32_t* pHeight) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mbHasLatest)
        return false;
    out = mLatest;
    *pWidth = mWidth;
    *pHeight = mHeight;
    mbLatestNew = false;
    return true;
}

void MovieStream::Run(std::string source, std::vector<uint8_t> bytes, bool fromBytes) {
    Notify(MovieEvent::eLoadStart);
    const bool opened = fromBytes ? mDecoder.OpenBytes(source, std::move(bytes)) : mDecoder.Open(source);
    if (!opened) {
        Notify(MovieEvent::eError);
        return;
    }
    {
        // The owner reads these copies rather than the decoder. mbOpened is set along with them,
        // and until then Play and SetCurrentTime do nothing.
        std::lock_guard<std::mutex> lock(mMutex);
        mWidth = mDecoder.GetWidth();
        mHeight = mDecoder.GetHeight();
        mDuration = mDecoder.GetDuration();
        mbOpened = true;
    }
    Notify(MovieEvent::eLoadedMetadata);
    Notify(MovieEvent::eCanPlay);
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mbStop) {
        if (mbSeekRequested) {
            // Cleared before unlocking, so a seek requested while this one runs sets it again and
            // is handled on the next pass.
            mbSeekRequested = false;
            const double target = mSeekTarget;
            lock.unlock();
            mDecoder.Seek(target);
            lock.lock();
            mbDecodedAll = false;
            mbHasPending = false;
            continue;
        }
        // Decoding waits for an empty slot, which limits the work ahead of the clock to one frame.
        if (mbPlaying && !mbHasPending && !mbDecodedAll) {
            lock.unlock();
            const MovieDecodeResult result = mDecoder.DecodeNextFrame();
            lock.lock();
            if (mbSeekRequested)
                continue;  // the frame belongs to the old position
            if (result == MovieDecodeResult::eFrame) {
                mPending = mDecoder.GetPixels();
                mPendingTime = mDecoder.GetFrameTime();
                mbHasPending = true;
            } else if (result == MovieDecodeResult::eEnd) {
                mbDecodedAll = true;
            } else {
                mbPlaying = false;
                lock.unlock();
                Notify(MovieEvent::eError);
                lock.lock();
                mbDecodedAll = true;
                mbEndedSent = true;
            }
            continue;
        }
        // The end is reached once the last frame was handed out.
        if (mbPlaying && mbDecodedAll && !mbHasPending && !mbEndedSent) {
            // Keeps the event from being sent twice and tells Play to start over.
            mbEndedSent = true;
            mClockBase = ClockLocked();
            mbPlaying = false;
            lock.unlock();
            Notify(MovieEvent::eEnded);
            lock.lock();
            continue;
        }
        // The mutex is released while waiting, and the loop checks all conditions again after any
        // wake-up.
        mWake.wait_for(lock, kIdleWait);
    }
}
