#include "sound/system/PlaybackScheduler.h"

#include "core/callbacks/MethodImpl.h"
#include "script/runtime/PlaybackController.h"
#include "sound/system/SoundSystemImplementation.h"

namespace SoundSystemInternal::MainThread {

namespace {

// A window's time is tested a millisecond early: a chore whose time lands just short of the
// window's start because of float steps does not start it yet, one just past does.
constexpr float kSchedulerWindowLead = 0.001f;
constexpr float kSchedulerMinTimeFactor = 0.01f;

bool SchedulerRootPaused(const PlaybackController* controller) {
    return controller != nullptr && controller->IsRootPaused();
}

// The chore runs when its root owner (a scene) is active with a time scale above 0.01, or when
// it has no owner.
bool SchedulerClockRuns(PlaybackController& chore) {
    PlaybackClockOwner* owner = chore.GetRootOwnerObject();
    return owner == nullptr || owner->GetPlaybackTimeFactor() > kSchedulerMinTimeFactor;
}

// Stopped before the end of its length. A play whose length is not known (none, still being
// read, or the stand-in of a sound that plays until it is stopped) never counts as early: the
// audio thread alone knows how much of it is left.
bool SchedulerStoppedEarly(const SoundInstanceParams& play, const PlaybackController& controller) {
    const float length = controller.GetLength();
    return !play.mbLengthUnknown && length > 0.0f && length < SoundSystem::kUnknownLengthSeconds &&
           controller.GetTime() + kSchedulerWindowLead < length;
}

}  // namespace

PlaybackScheduler::PlaybackScheduler(int32_t id, const SoundPlayRequest& request)
    : mId(id),
      mpPlayData(new SoundInstanceParams(request)),
      mbStartOnce(request.mWindows.empty()),
      mbStopAtWindowEnd(request.mbStopAtWindowEnd),
      mWindows(request.mWindows) {}

PlaybackScheduler::~PlaybackScheduler() { UnwatchController(); }

void PlaybackScheduler::WatchController(SoundSystemImplementation& impl) {
    PlaybackController* controller = mpPlayData ? mpPlayData->mpController.Get() : nullptr;
    if (controller == nullptr || mpWatched)
        return;
    using StopCallback = MethodOptimizedImpl<PlaybackScheduler, void (*)(PlaybackController*)>;
    if (!controller->mStopCallbacks.AddCallback(new StopCallback(this, &PlaybackScheduler::OnControllerStopped)))
        return;
    mpWatchingImpl = &impl;
    mpWatched = mpPlayData->mpController;
}

void PlaybackScheduler::UnwatchController() {
    if (!mpWatched)
        return;
    mpWatched->mStopCallbacks.RemoveCallbacksForObject(this);
    mpWatched = nullptr;
    mpWatchingImpl = nullptr;
}

void PlaybackScheduler::ReleasePlayData() {
    UnwatchController();
    mpPlayData = nullptr;
}

void PlaybackScheduler::OnControllerStopped(PlaybackController*) {
    // Runs inside the controller's stop, which may come from anywhere (a script, a chore, the
    // sound system's own steps): it only asks channels to stop and lets the data go.
    if (mpWatchingImpl != nullptr && mpPlayData)
        OnControllerFinished(*mpWatchingImpl);
}

void PlaybackScheduler::StartSound(SoundSystemImplementation& impl, int32_t index, int32_t channelId, float timeOffset) {
    SoundSystemImplementation::SoundChannelState& channel = impl.CreateChannelForPlay(mpPlayData, channelId, timeOffset);
    mStarted[index] = channel.mParameters.GetChannelId();
}

void PlaybackScheduler::StopSound(SoundSystemImplementation& impl, int32_t channelId) {
    if (SoundChannelState* channel = impl.FindChannelOfPlay(channelId))
        channel->mParameters.RequestStop();
}

void PlaybackScheduler::Update(SoundSystemImplementation& impl) {
    if (!mpPlayData)
        return;
    PlaybackController* controller = mpPlayData->mpController.Get();
    // A play waits for its controller to play: one made before its controller starts (a
    // play's own controller is played after its scheduler is made) starts no channel yet.
    const bool waiting = controller != nullptr && !controller->IsActive();
    if (mbStartOnce) {
        // The main channel carries the play's own id: scripts and messages see one id.
        if (mStarted.empty()) {
            if (!waiting)
                StartSound(impl, 0, mId, 0.0f);
        } else {
            ForgetEndedChannel(impl);
        }
        return;
    }
    if (!waiting)
        UpdateWindows(impl);
}

void PlaybackScheduler::ForgetEndedChannel(SoundSystemImplementation& impl) {
    // A channel found before that no channel left since is there yet: looked up only after one
    // went. Checked while the controller waits too: a channel stopped because its controller
    // went inactive ends the play, which would otherwise stay with a controller that never
    // stops.
    if (impl.mChannels.GetEraseCount() == mChannelSeenAtErasures)
        return;
    if (impl.FindChannelOfPlay(mStarted.begin()->second) == nullptr)
        ReleasePlayData();  // its channel ended (or could not start): so did the play
    else
        mChannelSeenAtErasures = impl.mChannels.GetEraseCount();
}

void PlaybackScheduler::UpdateWindows(SoundSystemImplementation& impl) {
    PlaybackController* chore = mpPlayData->mpChoreController.Get();
    if (chore == nullptr || !SchedulerClockRuns(*chore))
        return;
    const bool paused = SchedulerRootPaused(mpPlayData->mpController.Get());
    const float t = chore->GetTime();
    const float w = chore->GetContribution();
    // A sound's controller that follows the chore's clock runs on chore time: its channel
    // plays from the window's start.
    const bool followsChore = mpPlayData->mpController && mpPlayData->mpController->mFlags.Test(ePlaybackFollowParentTime);
    for (int32_t i = 0; i < static_cast<int32_t>(mWindows.size()); ++i) {
        const SoundPlayRequest::Window& window = mWindows[static_cast<size_t>(i)];
        auto started = mStarted.find(i);
        const bool inside = t - kSchedulerWindowLead >= window.mStart && t < window.mEnd;
        if (inside && w > 0.0f && !paused) {
            if (started == mStarted.end())
                StartSound(impl, i, -1, followsChore ? window.mStart : 0.0f);
            continue;
        }
        if (started == mStarted.end())
            continue;
        if (impl.FindChannelOfPlay(started->second) == nullptr) {
            mStarted.erase(started);
            continue;
        }
        // The window is half open: with the flag, a sound stops when the chore reaches its end.
        // Contribution 0 alone stops nothing.
        if (t < window.mStart || paused || (mbStopAtWindowEnd && t >= window.mEnd)) {
            StopSound(impl, started->second);
            mStarted.erase(started);
        }
    }
}

void PlaybackScheduler::StopAll(SoundSystemImplementation& impl) {
    mWindows.clear();
    for (const auto& [index, channelId] : mStarted)
        StopSound(impl, channelId);
    ReleasePlayData();
}

void PlaybackScheduler::OnControllerFinished(SoundSystemImplementation& impl) {
    // A controller stopped short of its end (a skipped line, a stopped chore) silences its
    // sounds at once; one that ran to its end lets a sound that is about to end finish.
    const PlaybackController* controller = mpPlayData ? mpPlayData->mpController.Get() : nullptr;
    if (controller != nullptr && SchedulerStoppedEarly(*mpPlayData, *controller))
        for (const auto& [index, channelId] : mStarted)
            if (SoundChannelState* channel = impl.FindChannelOfPlay(channelId))
                channel->mbCutOnStop = true;
    StopAll(impl);
}

bool PlaybackScheduler::IsFinished(const SoundSystemImplementation& impl) const {
    if (mpPlayData)
        return false;
    for (const auto& [index, channelId] : mStarted)
        if (impl.mChannels.count(channelId) != 0)
            return false;
    return true;
}

bool PlaybackScheduler::IsLive(const SoundSystemImplementation& impl) const {
    for (const auto& [index, channelId] : mStarted)
        if (impl.mChannels.count(channelId) != 0)
            return true;
    if (mbStartOnce && !mStarted.empty())
        return false;
    return static_cast<bool>(mpPlayData);
}

}  // namespace SoundSystemInternal::MainThread
