#pragma once
// One animated parameter of a playing sound: the chore element's curve of that name, and the
// curves of the enclosing chores (their main agents' "Chore ..." keys) that scale it, each
// sampled at the time of its own controller. Main thread only.
#include <vector>

#include "core/base/Ptr.h"
#include "core/text/Symbol.h"
#include "script/runtime/PlaybackController.h"

class AnimationValueInterfaceBase;

namespace SoundSystemInternal::MainThread {

class SoundParamTrack {
public:
    struct Contribution {
        AnimationValueInterfaceBase* mpValue = nullptr;  // null counts as 1
        Ptr<PlaybackController> mpController;
    };
    // A curve's sample as the animation system computes it.
    struct Sample {
        float mValue = 0.0f;
        float mAdditive = 0.0f;
        float mContribution = 0.0f;
    };

    SoundParamTrack() = default;
    explicit SoundParamTrack(const Symbol& key) : mKey(key) {}

    // The track has a curve with at least one key.
    bool IsAnimated() const;
    // Starting from `fallback`: the track's sample (value plus additive part) at the time of
    // `controller` when one is given and the track is animated; then times every
    // contribution's sample at its own controller's time.
    float Value(PlaybackController* controller, float fallback) const;
    // The track's own sample at the controller's time; false (zeros) without a curve.
    bool SampleTrack(PlaybackController* controller, Sample* pOut) const;
    // The same at another time of that controller (a look ahead).
    bool SampleTrackAt(PlaybackController* controller, float time, Sample* pOut) const;
    void AddContribution(AnimationValueInterfaceBase* value, const Ptr<PlaybackController>& controller) {
        mContributions.push_back({value, controller});
    }
    void Clear() {
        mpTrack = nullptr;
        mContributions.clear();
    }

    Symbol mKey;
    AnimationValueInterfaceBase* mpTrack = nullptr;
    std::vector<Contribution> mContributions;
};

}  // namespace SoundSystemInternal::MainThread
