/*
 * Carries movie frames from a back end on its own thread to the render code on the main thread.
 * Back-end events set atomic flags; Update turns them into buffer sizes and the start of playback,
 * and SubmitFrame then fills the buffer not on show and returns it. SubmitFrame relies on the
 * ready flag that Update sets, so Update must run first. Each list entry owns one player and
 * counts the reasons for pausing it, so overlapping pauses do not resume a movie too early.
 */
#include "app/movie/HLSMoviePlayer.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "containers/LinkedList.h"
#include "core/console/ConsoleBase.h"
#include "movie/MovieStream.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/streams/base/DataStream.h"

// Forwards the back end's events to the player (on the back end's thread).
class HLSMoviePlayer::Notify final : public MovieEventSink {
public:
    explicit Notify(HLSMoviePlayer& player) : mPlayer(player) {}
    void OnMovieEvent(MovieEvent event) override { mPlayer.EventNotify(static_cast<int32_t>(event)); }

private:
    HLSMoviePlayer& mPlayer;
};

namespace {

// Does not own its entries: each adds itself when constructed and takes itself out when destroyed.
LinkedList<HLSMovieEntry> sMovies;

constexpr const char* kStatusNames[] = {"none",    "error",  "preparing", "buffering", "playing",
                                        "paused", "finished", "stopped", "slow"};

// A movie resource larger than this is refused rather than read into memory whole.
constexpr uint64_t kMaxMovieResourceBytes = 256ull * 1024 * 1024;

// A source that names a resource of the game (no address, no folder) found by the resource
// search: its bytes in `out`. False for every other source, which opens as a file or address.
bool ReadMovieResource(const String& source, std::vector<uint8_t>& out) {
    // A resource name has no folder; anything with one is a file or an address.
    if (source.find('/') != String::npos || source.find('\\') != String::npos ||
        !ResourceConcreteLocation::IsSafeResourceName(source))
        return false;
    const Symbol name(source.c_str());
    Ptr<ResourceConcreteLocation> location = ResourceFinder::LocateConcrete(name);
    if (!location)
        return false;
    Ptr<DataStream> stream = location->OpenStream(name, ResourceConcreteLocation::eStreamMode_Read, 0);
    if (!stream)
        return false;
    const uint64_t size = stream->GetSize();
    if (size == 0 || size > kMaxMovieResourceBytes) {
        ConsolePrintf("Movie: resource \"%s\" has a size of %llu bytes, not played\n", source.c_str(),
                      static_cast<unsigned long long>(size));
        out.clear();
        return true;  // found, but refused: the player reports an error
    }
    out.resize(static_cast<size_t>(size));
    uint64_t done = 0;
    // A read may deliver less than asked: with a size of 100 and a first read of 60, the second
    // asks for 40 at offset 60. A read of 0 bytes counts as a failure, as the loop would otherwise
    // never end.
    while (done < size) {
        DataStreamOp op;
        op.mpBuffer = out.data() + done;
        op.mSize = std::min<uint64_t>(size - done, 1u << 30);
        op.mOffset = done;
        if (!stream->Read(op) || op.mDone == 0) {
            ConsolePrintf("Movie: resource \"%s\" cannot be read\n", source.c_str());
            out.clear();
            return true;
        }
        done += op.mDone;
    }
    return true;
}

}  // namespace

// One sink serves every movie of this player. mpNotify is declared before mpStream, so it outlives
// the stream it is handed to.
HLSMoviePlayer::HLSMoviePlayer() : mpNotify(std::make_unique<Notify>(*this)) {}

HLSMoviePlayer::~HLSMoviePlayer() {
    ReleaseStream();
}

// The flags are reset after the thread has ended, so a late event of the old movie cannot mark the
// next one as playable. The volume and a wanted pause are kept for the next source.
void HLSMoviePlayer::ReleaseStream() {
    mpStream.reset();  // joins the back end's thread: no event arrives after this
    mStatus = eStatus_None;
    mCanPlay = 0;
    mSizeChanged = 0;
    mbFrameReady = false;
    mbFrameShown = false;
}

const char* HLSMoviePlayer::GetStatusName(int32_t status) {
    if (status < 0 || status >= static_cast<int32_t>(std::size(kStatusNames)))
        return kStatusNames[0];
    return kStatusNames[status];
}

// Runs on the back end's thread, so it writes nothing but atomics. Metadata and can-play leave the
// status alone and wait for the next Update; events not listed are ignored.
void HLSMoviePlayer::EventNotify(int32_t event) {
    switch (static_cast<MovieEvent>(event)) {
        case MovieEvent::eLoadStart: mStatus = eStatus_Preparing; break;
        case MovieEvent::eError: mStatus = eStatus_Error; break;
        case MovieEvent::ePlay: mStatus = eStatus_Playing; break;
        case MovieEvent::ePause: mStatus = eStatus_Paused; break;
        case MovieEvent::eLoadedMetadata: mSizeChanged = 1; break;
        case MovieEvent::eCanPlay: mCanPlay = 1; break;
        case MovieEvent::eEnded: mStatus = eStatus_Finished; break;
        case MovieEvent::eBufferingStarted: mStatus = eStatus_Buffering; break;
        default: break;
    }
}

void HLSMoviePlayer::SetSource(const String& source) {
    ReleaseStream();
    if (source.empty())
        return;
    mpStream = std::make_unique<MovieStream>(*mpNotify);
    // A volume reaches the player only when it changes: a new movie starts at the last one
    // rather than at full volume.
    mpStream->SetVolume(mVolume);
    const std::string text(source.c_str(), source.size());
    std::vector<uint8_t> bytes;
    if (ReadMovieResource(source, bytes))
        mpStream->SetSourceBytes(text, std::move(bytes));  // empty bytes fail to open: status error
    else
        mpStream->SetSource(text);
}

bool HLSMoviePlayer::Update() {
    mbFrameReady = false;
    if (mpStream != nullptr) {
        // The exchange reads and clears in one step, so an event arriving while the frames are
        // being sized stays set for the next Update.
        if (mSizeChanged.exchange(0) != 0) {
            int32_t width = 0;
            int32_t height = 0;
            if (mpStream->GetNativeVideoSize(&width, &height)) {
                for (HLSMovieFrame& frame : mFrames) {
                    frame.mWidth = width;
                    frame.mHeight = height;
                    // Four bytes a pixel: 1280 by 720 takes 3,686,400 bytes in each buffer.
                    frame.mPixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
                }
            }
        }
        // The exchange comes first, so the event is used up even when a pause is wanted.
        // SetPaused(false) is then what starts the movie.
        if (mCanPlay.exchange(0) != 0 && !mbPauseWanted)
            mpStream->Play();
        mbFrameReady = mpStream->OnVideoStreamTick();
    }
    return mbFrameReady || mbFrameShown;
}

const HLSMovieFrame* HLSMoviePlayer::SubmitFrame() {
    if (mpStream != nullptr && mbFrameReady) {
        // The index flips between 0 and 1 and is stored only after a successful transfer; a failed
        // one leaves the last picture on show.
        const int32_t next = mCurrentFrame ^ 1;
        HLSMovieFrame& frame = mFrames[next];
        if (mpStream->TransferVideoFrame(frame.mPixels, &frame.mWidth, &frame.mHeight)) {
            mCurrentFrame = next;
            mbFrameShown = true;
        }
        mbFrameReady = false;
    }
    return mbFrameShown ? &mFrames[mCurrentFrame] : nullptr;
}

// The wish is recorded even without a stream, so a pause set before SetSource still holds back the
// start in Update.
void HLSMoviePlayer::SetPaused(bool paused) {
    mbPauseWanted = paused;
    if (mpStream == nullptr)
        return;
    if (paused)
        mpStream->Pause();
    else
        mpStream->Play();
}

void HLSMoviePlayer::SetTime(float seconds) {
    if (mpStream != nullptr)
        mpStream->SetCurrentTime(seconds);
}

float HLSMoviePlayer::GetTime() const {
    return mpStream != nullptr ? static_cast<float>(mpStream->GetCurrentTime()) : 0.0f;
}

float HLSMoviePlayer::GetVolume() const {
    return mpStream != nullptr ? mpStream->GetVolume() : 0.0f;
}

float HLSMoviePlayer::GetDuration() const {
    return mpStream != nullptr ? static_cast<float>(mpStream->GetDuration()) : 0.0f;
}

// Remembered without a stream too, though GetVolume answers 0 until a source is set.
void HLSMoviePlayer::SetVolume(float volume) {
    mVolume = volume;
    if (mpStream != nullptr)
        mpStream->SetVolume(volume);
}

// ---- Movie list -----------------------------------------------------------------------------

HLSMovieEntry::HLSMovieEntry() {
    sMovies.Append(this);
}

HLSMovieEntry::~HLSMovieEntry() {
    sMovies.Remove(this);
}

// Repeating the same value adds no second reason, so one change back is enough to undo it.
void HLSMovieEntry::SetPropertyPause(bool paused) {
    if (paused == mbPropertyPause)
        return;
    mbPropertyPause = paused;
    if (paused)
        AddPause();
    else
        RemovePause();
}

// The player is told only on the step from 0 to 1. With the property pause set and PauseAll
// called, the count is 2; ResumeAll brings it to 1 and the movie stays paused until the property
// is cleared as well.
void HLSMovieEntry::AddPause() {
    if (mPauseCount++ == 0)
        mPlayer.SetPaused(true);
}

void HLSMovieEntry::RemovePause() {
    // An entry made after PauseAll has a count of 0 when ResumeAll reaches it; this keeps the
    // count from going negative, which would make a later pause go unnoticed.
    if (mPauseCount <= 0)
        return;
    if (mPauseCount-- == 1)
        mPlayer.SetPaused(false);
}

void HLSMovieEntry::PauseAll() {
    for (HLSMovieEntry* entry = sMovies.GetFirst(); entry != nullptr; entry = entry->mpNext)
        entry->AddPause();
}

void HLSMovieEntry::ResumeAll() {
    for (HLSMovieEntry* entry = sMovies.GetFirst(); entry != nullptr; entry = entry->mpNext)
        entry->RemovePause();
}

int32_t HLSMovieEntry::GetCount() {
    return sMovies.GetCount();
}

namespace HLSMovie {

void FillModuleProperties(PropertySet& props) {
    props.SetKeyValue(Symbol("HLS - Source"), String());
    props.SetKeyValue(Symbol("HLS - Width"), 1.0f);
    props.SetKeyValue(Symbol("HLS - Height"), 1.0f);
    props.SetKeyValue(Symbol("HLS - Pause"), false);
    props.SetKeyValue(Symbol("HLS - Volume"), 1.0f);
}

}  // namespace HLSMovie
