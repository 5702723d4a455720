#pragma once
// The data of one play: the request as the play routine or the chore element made it, with the
// runtime state the channel operations and the chore set it up with. Shared, counted, by the
// play's scheduler and every channel it starts. Main thread only.
#include <atomic>
#include <cstdint>
#include <vector>

#include "core/base/Ptr.h"
#include "core/text/Symbol.h"
#include "script/runtime/PlaybackController.h"
#include "sound/system/SoundSystem.h"

class AnimationValueInterfaceBase;

namespace SoundSystemInternal::MainThread {

// One curve that scales a play: an animated value and the controller whose time it follows.
struct PlayCurve {
    AnimationValueInterfaceBase* mpValue = nullptr;
    Ptr<PlaybackController> mpClock;
};

// A Studio event parameter that a chore animates: the element's curve and its agents' curves.
struct PlayParameterCurve {
    Symbol mName;
    std::vector<PlayCurve> mCurves;
};

// What a play asked for with its runtime state, shared by the play's scheduler and its channels
// (counted, interlocked).
struct ChannelData : SoundPlayRequest {
    ChannelData() = default;
    explicit ChannelData(const SoundSource& source) { mSource = source; }
    explicit ChannelData(const SoundPlayRequest& request) : SoundPlayRequest(request) {}

    // Set through the channel operations (SoundSystem::SetChannelPitch and its neighbours).
    float mPitch = 1.0f;
    float mMinDistance = -1.0f;
    float mMaxDistance = -1.0f;
    float mRawTime = -1.0f;  // a time to jump to once; negative: none
    // Chore plays: the element's "voice contribution" (else "contribution") curve, the volume
    // curves of the enclosing chores' main agents, the element's "LangRes Volume", and the
    // event parameters it animates.
    PlayCurve mContribution;
    std::vector<PlayCurve> mVolumeCurves;
    std::vector<PlayCurve> mLanguageVolumeCurves;
    std::vector<PlayParameterCurve> mParameterCurves;

    friend void PtrModifyRefCount(ChannelData* data, int delta) {
        if (data->mRefCount.fetch_add(delta) + delta == 0)
            delete data;
    }

private:
    std::atomic<int32_t> mRefCount{0};
};

// The product of the curves' samples, each at its own clock's time (1 without curves; a curve
// without a clock samples at 0).
float SamplePlayCurves(const std::vector<PlayCurve>& curves);

}  // namespace SoundSystemInternal::MainThread
