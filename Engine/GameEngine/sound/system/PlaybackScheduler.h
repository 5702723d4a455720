#pragma once
// The front end's record of one play: it follows the play's controller and starts, drives and
// stops the play's channels. Nothing starts while the play's controller is not active. A plain
// play starts one channel once its controller plays, under the play's own id; a chore
// element's play starts a channel each time the chore's time enters one of the element's
// windows (and its contribution is above 0), and stops it when the chore jumps back before the
// window, pauses, or (with the stop-at-window-end flag) reaches the window's end.
// When the play's controller stops (its stop callbacks), every channel stops and the play's data
// goes at once; a controller held paused at its end keeps its sound paused. The front end
// then removes the scheduler once none of its channels is known. Main thread only.
#include <cstdint>
#include <map>
#include <vector>

#include "core/base/Ptr.h"
#include "sound/system/SoundInstanceParams.h"

class PlaybackController;
class SoundSystemImplementation;

namespace SoundSystemInternal::MainThread {

class PlaybackScheduler {
public:
    PlaybackScheduler(int32_t id, const SoundPlayRequest& request);
    // Takes its callback off the controller it watches.
    ~PlaybackScheduler();
    // The controller's callback points at this scheduler: it stays where it was made.
    PlaybackScheduler(const PlaybackScheduler&) = delete;
    PlaybackScheduler& operator=(const PlaybackScheduler&) = delete;

    // Puts a callback on the play's controller's stop callbacks, so the play learns of the
    // stop when it happens. It holds the controller while the callback is on it, and takes
    // the callback off whenever it lets go of its data.
    void WatchController(SoundSystemImplementation& impl);

    // The frame's work: follows the controller, starts and stops the windows' channels.
    void Update(SoundSystemImplementation& impl);
    // Stops every started channel and lets the play's data go.
    void StopAll(SoundSystemImplementation& impl);
    // The play's controller stopped: its channels stop with it, cut at once when the
    // controller stopped before its end.
    void OnControllerFinished(SoundSystemImplementation& impl);
    // No data left and none of its channels known: the front end removes it.
    bool IsFinished(const SoundSystemImplementation& impl) const;
    // The play still plays: a started channel is known, or (a chore's play) its data is there
    // and a window may yet start. A plain play whose channel ended is no longer live.
    bool IsLive(const SoundSystemImplementation& impl) const;

    int32_t GetId() const { return mId; }
    const Ptr<SoundInstanceParams>& GetPlayData() const { return mpPlayData; }
    // Window index (0 for a plain play) -> channel id.
    const std::map<int32_t, int32_t>& GetStartedSounds() const { return mStarted; }

private:
    void StartSound(SoundSystemImplementation& impl, int32_t index, int32_t channelId, float timeOffset);
    void UpdateWindows(SoundSystemImplementation& impl);
    // A plain play whose channel has gone has ended: its data goes.
    void ForgetEndedChannel(SoundSystemImplementation& impl);
    void StopSound(SoundSystemImplementation& impl, int32_t channelId);
    // The watched controller's stop callback.
    void OnControllerStopped(PlaybackController* controller);
    // Lets the play's data go, and with it the watched controller's callback.
    void ReleasePlayData();
    void UnwatchController();

    int32_t mId;
    Ptr<SoundInstanceParams> mpPlayData;
    bool mbStartOnce;
    bool mbStopAtWindowEnd;
    std::vector<SoundPlayRequest::Window> mWindows;
    std::map<int32_t, int32_t> mStarted;
    // The channel table's erase count when a plain play last found its channel.
    uint64_t mChannelSeenAtErasures = UINT64_MAX;
    SoundSystemImplementation* mpWatchingImpl = nullptr;
    Ptr<PlaybackController> mpWatched;
};

// The play's tracks from its chore element's curves by name (contribution, the ten tracks, the
// Studio event parameters) and the enclosing chores' "Chore ..." curves that scale volume,
// pitch, reverb send and the filters (language or sfx keys by the request's language byte).
void BindAgentParameterTracks(SoundSystemImplementation& impl, PlaybackScheduler& scheduler);

}  // namespace SoundSystemInternal::MainThread
