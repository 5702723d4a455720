// The rate of change of a keyframed location: none outside the keys or with fewer than two;
// between two knots the scaled difference (locations have no difference, so it is the default
// location scaled: rotation (0, 0, 0, reciprocal gap)); none after a stepped key; otherwise
// the derivative of the location curve, with the outer points the value's curve takes.
#include "animation/locations/LocationBlending.h"
#include "animation/values/KeyframedValue.h"

bool KeyframedDerivative<LocationInfo>::Compute(const KeyframedValueSample<LocationInfo>* samples, int count, float time,
                                                LocationInfo& out) {
    if (count < 2 || !(time >= samples[0].mTime) || !(time <= samples[count - 1].mTime))
        return false;
    const int lo = FindSampleSegment(samples, count, time);
    const KeyframedValueSample<LocationInfo>& left = samples[lo];
    const KeyframedValueSample<LocationInfo>& right = samples[lo + 1];
    if (left.mTangentMode == eTangentKnot && right.mTangentMode == eTangentKnot) {
        out = LocationBlending::Scale(LocationBlending::Difference(right.mValue, left.mValue), left.mRecipTimeToNextSample);
        return true;
    }
    if (left.mTangentMode == eTangentStepped)
        return false;
    LocationInfo p0, p3;
    SampleCurveOuterPoints(samples, count, lo, p0, p3);
    const float u = (time - left.mTime) * left.mRecipTimeToNextSample;
    out = LocationBlending::CatmullRomDerivative(p0, left.mValue, right.mValue, p3, u);
    return true;
}
