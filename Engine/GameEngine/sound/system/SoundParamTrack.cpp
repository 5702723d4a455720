/*
 * Computes a sound parameter for one moment by sampling animation curves. Value takes the track's
 * own sample, or the fallback, and multiplies it by the contribution curves, each read at its own
 * controller's time; SampleTrack and SampleTrackAt hand out the unscaled sample.
 */
#include "sound/system/SoundParamTrack.h"

#include "animation/values/interface/AnimationValueInterfaceBase.h"
#include "containers/ComputedValue.h"
#include "script/runtime/PlaybackController.h"

namespace SoundSystemInternal::MainThread {

namespace {

bool ParamTrackSampleAt(AnimationValueInterfaceBase& value, PlaybackController* controller, float time,
                        SoundParamTrack::Sample* pOut) {
    ComputedValue<float> out;
    out.mValue = 0.0f;
    static const float kParamTrackFull = 1.0f;
    if (!value.ComputeFloatValue(&out, controller, time, &kParamTrackFull))
        return false;
    pOut->mValue = out.mValue;
    pOut->mAdditive = out.mAdditiveValue;
    pOut->mContribution = out.mContribution;
    return true;
}

// A curve without a controller samples at 0.
bool ParamTrackSample(AnimationValueInterfaceBase& value, PlaybackController* controller, SoundParamTrack::Sample* pOut) {
    return ParamTrackSampleAt(value, controller, controller != nullptr ? controller->GetTime() : 0.0f, pOut);
}

}  // namespace

bool SoundParamTrack::IsAnimated() const {
    return mpTrack != nullptr && mpTrack->GetKeys(nullptr, nullptr, nullptr) > 0;
}

bool SoundParamTrack::SampleTrack(PlaybackController* controller, Sample* pOut) const {
    *pOut = Sample();
    return mpTrack != nullptr && ParamTrackSample(*mpTrack, controller, pOut);
}

bool SoundParamTrack::SampleTrackAt(PlaybackController* controller, float time, Sample* pOut) const {
    *pOut = Sample();
    return mpTrack != nullptr && ParamTrackSampleAt(*mpTrack, controller, time, pOut);
}

float SoundParamTrack::Value(PlaybackController* controller, float fallback) const {
    float value = fallback;
    Sample sample;
    // Without a controller the track's own curve is skipped and the fallback stands, while a
    // contribution without one is read at time 0.
    if (controller != nullptr && IsAnimated() && ParamTrackSample(*mpTrack, controller, &sample))
        value = sample.mValue + sample.mAdditive;
    // A contribution without a curve, or whose sample fails, leaves the value alone. A track
    // sample of 0.5 + 0.25 and a contribution of 0.5 + 0 give 0.75 * 0.5 = 0.375.
    for (const Contribution& contribution : mContributions) {
        Sample scale;
        if (contribution.mpValue != nullptr &&
            ParamTrackSample(*contribution.mpValue, contribution.mpController.Get(), &scale))
            value *= scale.mValue + scale.mAdditive;
    }
    return value;
}

}  // namespace SoundSystemInternal::MainThread
