/*
 * Runs an ambience as a channel that drives child event channels. Start gives each event of the
 * definition a State, and Update counts their timers down and calls UpdateState for those that ran
 * out, which rolls, then starts, refades or stops the child. Children are kept by audio number and
 * looked up in the context each time, so one that has ended is simply not found. Stop, volume and
 * pause are handed on to the children through ForEachChild.
 */
#include "sound/audio/AmbienceChannel.h"

#include "sound/SoundBackendEventDescription.h"
#include "sound/audio/AudioThread.h"
#include "sound/services/SoundBackendServices.h"

namespace SoundSystemInternal {

AmbienceChannel::AmbienceChannel(AudioThread::Context& context, int32_t audioNumber, const ChannelRequest& request,
                                              const Symbol& name, SoundAmbience::AmbienceDefinition* definition)
    : Channel(context, audioNumber, eKind_Ambience, request, name), mpDefinition(definition) {
    // An ambience waits through a temporary shutdown instead of ending.
    mRequest.mbLooping = 1;
}

template <typename F>
void AmbienceChannel::ForEachChild(F&& action) const {
    for (const State& state : mStates) {
        if (state.mChild < 0)
            continue;
        if (Channel* child = mContext.FindChannelByAudioNumber(state.mChild))
            action(*child);
    }
}

float AmbienceChannel::RandomInRange(const TRange<float>& range, RandomGenerator& random) {
    // The product is formed in double and then rounded to float, so draws close to 2^32 give
    // exactly 1 and range.max can be reached. A draw of 2147483648 gives u = 0.5, which turns the
    // range 10 to 15 into 12.5.
    const float u = static_cast<float>(static_cast<double>(random.NextUInt32()) * (1.0 / 4294967296.0));
    return range.min + u * (range.max - range.min);
}

void AmbienceChannel::Stop(bool immediate) {
    ForEachChild([immediate](Channel& child) { child.Stop(immediate); });
}

float AmbienceChannel::GetAudibility() const { return mRequest.mVolumeFactor; }
bool AmbienceChannel::IsLooping() const { return true; }
bool AmbienceChannel::SupportsStartPosition() const { return false; }
bool AmbienceChannel::HasFailed() const { return false; }

bool AmbienceChannel::Start(float) {
    if (mpDefinition == nullptr)
        return true;
    // Counting from mStates.size() makes a second Start add nothing twice. Each state points into
    // mpDefinition's array, so mEvents must not grow or shrink while the channel lives.
    for (int i = mStates.size(); i < mpDefinition->mEvents.GetSize(); ++i) {
        State state;
        state.mpContext = &mpDefinition->mEvents[i];
        mStates.push_back(state);
    }
    return true;
}

void AmbienceChannel::ReleasePlayback() {
    ForEachChild([](Channel& child) { child.Stop(false); });
}

void AmbienceChannel::Update(float dt) {
    if (mRequest.mbPaused != 0)
        return;
    for (State& state : mStates) {
        // A new state's timer is 0, so its first roll comes with the first update that is not
        // paused. While paused the timers stand still.
        state.mTimer -= dt;
        if (state.mTimer > 0.0f)
            continue;
        UpdateState(state);
    }
}

void AmbienceChannel::UpdateState(State& state) {
    const SoundAmbience::EventContext& context = *state.mpContext;
    RandomGenerator& random = mContext.mRandom;
    Channel* child = state.mChild >= 0 ? mContext.FindChannelByAudioNumber(state.mChild) : nullptr;
    // A number that now leads to another kind of channel, or to an event that is no longer active,
    // counts as having no child, so a fresh event can be started below.
    if (child != nullptr && (child->GetKind() != eKind_Event || !child->IsActive())) {
        if (child->GetKind() != eKind_Event)
            child->Stop(false);
        child = nullptr;
    }
    // The roll lies between 0 and 100. With a play chance of 25 a roll of 60 goes silent and a
    // roll of 20 plays; a chance of 100 cannot lose.
    const float roll = static_cast<float>(static_cast<double>(random.NextUInt32()) * (1.0 / 4294967296.0) * 100.0);
    if (roll > context.mPlayChance) {
        if (child != nullptr)
            child->Stop(false);
        state.mChild = -1;
        state.mTimer = RandomInRange(context.mSilentTimeRange, random);
        return;
    }
    state.mVolume = RandomInRange(context.mVolumeRangedB, random);
    if (child != nullptr) {
        // A child still playing from the last roll is kept and only faded to the new volume, so
        // winning again does not restart the event.
        state.mFadeKey = child->SetFade(state.mFadeKey, state.mVolume, RandomInRange(context.mVolumeFadeTimeRange, random));
    } else if (IsStopRequested()) {
        state.mTimer = RandomInRange(context.mPlayTimeRange, random);
        return;
    } else {
        // The ambience's own request: its children wait through a temporary shutdown as it does.
        // With no main id they send no notices.
        ChannelRequest request = mRequest;
        request.mMainId = -1;
        request.mbReportPlayback = 0;
        // This runs inside the context's channel walk, so the new child lands among the pending
        // channels; the lookup on the next line searches those too.
        state.mChild = mContext.PlayEvent(request, context.mEventname.mEventGuid, 0);
        child = mContext.FindChannelByAudioNumber(state.mChild);
        if (child != nullptr)
            state.mFadeKey = child->SetFade(-1, state.mVolume, 0.0f);
    }
    // The cast gives null for a missing child. Parameters are drawn again on every winning roll,
    // also for an event that was already playing.
    if (auto* event = dynamic_cast<AudioThread::EventChannel*>(child)) {
        if (const SoundBackendEventDescription* description = event->GetDescription()) {
            for (const SoundBackendParameter& parameter : description->mParameters) {
                if (SoundBackendServices::IsRandomizableParameter(parameter.mDescription))
                    event->SetEventParameter(
                        Symbol(parameter.mName.c_str()),
                        RandomInRange({parameter.mDescription.mMinimum, parameter.mDescription.mMaximum}, random));
            }
        }
    }
    state.mTimer = RandomInRange(context.mPlayTimeRange, random);
}

void AmbienceChannel::ApplyVolume(float gain) {
    ForEachChild([gain](Channel& child) { child.SetVolumeFactor(gain); });
}

void AmbienceChannel::ApplyPaused(bool paused) {
    ForEachChild([paused](Channel& child) { child.SetPaused(paused); });
}

bool AmbienceChannel::IsPlaying() const {
    // Until a stop is under way the ambience counts as playing even when all its events are
    // silent; after that it lasts as long as its last sounding child.
    if (!IsStopping())
        return true;
    bool playing = false;
    ForEachChild([&playing](Channel& child) { playing = playing || child.IsPlayingNow(); });
    return playing;
}

}  // namespace SoundSystemInternal
