// Exponential variance shadow maps: a depth d in [0, 1] is warped by two exponentials,
// p = exp(cp (d - 1)) and n = exp(-cn d), both in (0, 1] so that the 16-bit unsigned cache
// holds them as well as the 32-bit float one, and a map texel keeps (p, p^2, n, n^2) averaged
// over its footprint (blurred for soft shadows). A receiver at depth z is lit by the smaller of
// the two one-sided Chebyshev bounds: the positive warp grows with depth, the negative one
// falls, so each bounds the chance that the occluders lie no nearer than z.
#ifndef K3_SHADOW_EVSM_HLSLI
#define K3_SHADOW_EVSM_HLSLI

static const float kEVSMPositiveExponent = 20.0;
static const float kEVSMNegativeExponent = 8.0;

float4 EVSMMomentsFromDepth(float depth) {
    const float d = saturate(depth);
    const float p = exp(kEVSMPositiveExponent * (d - 1.0));
    const float n = exp(-kEVSMNegativeExponent * d);
    return float4(p, p * p, n, n * n);
}

// The chance that a receiver warped to `t` is lit by occluders of warped mean `mean` and
// mean square `meanSquare`, for a warp that grows with depth; `minVariance` keeps the bound
// away from acne on flat surfaces, `bleed` cuts off the faint tail of light that leaks
// between overlapping occluders.
float EVSMChebyshevUpper(float mean, float meanSquare, float t, float minVariance, float bleed) {
    if (t <= mean)
        return 1.0;
    const float variance = max(meanSquare - mean * mean, minVariance);
    const float d = t - mean;
    const float bound = variance / (variance + d * d);
    return saturate((bound - bleed) / max(1.0 - bleed, 1e-4));
}

// How lit a receiver at light-space depth `depth` is under the map texel `moments`.
float EVSMVisibility(float4 moments, float depth, float bleed) {
    const float4 receiver = EVSMMomentsFromDepth(depth);
    // The minimum variances in warped units: the warp's slope at the receiver times a small
    // depth step.
    const float positiveStep = 0.0005 * kEVSMPositiveExponent * receiver.x;
    const float negativeStep = 0.0005 * kEVSMNegativeExponent * receiver.z;
    const float positive =
        EVSMChebyshevUpper(moments.x, moments.y, receiver.x, positiveStep * positiveStep, bleed);
    // The negative warp falls with depth: mirrored, it grows.
    const float negative =
        EVSMChebyshevUpper(-moments.z, moments.w, -receiver.z, negativeStep * negativeStep, bleed);
    return min(positive, negative);
}

#endif
