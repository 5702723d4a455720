/*
 * Pure arithmetic without state, turning cutoffs, distances, millibels and spread angles into the
 * plain factors OpenAL works with.
 */
#include "sound/SoundBackendFilter.h"

#include <cmath>

float SoundBackendFilter::LowPassGain(float cutoff) {
    // Written as a negation so that NaN counts as off too.
    if (!(cutoff > 0.0f))
        return 1.0f;
    // A cutoff of 2500 gives ratio 2 and gain 1 / sqrt(5), about 0.45.
    const float ratio = kLowPassReference / cutoff;
    return 1.0f / std::sqrt(1.0f + ratio * ratio);
}

float SoundBackendFilter::HighPassGain(float cutoff) {
    if (!(cutoff > 0.0f))
        return 1.0f;
    const float ratio = cutoff / kHighPassReference;
    return 1.0f / std::sqrt(1.0f + ratio * ratio);
}

float SoundBackendFilter::LinearSquareRolloff(float distance, float minDistance, float maxDistance) {
    if (distance <= minDistance)
        return 1.0f;
    // The second test also keeps an empty range from dividing by zero below.
    if (distance >= maxDistance || maxDistance <= minDistance)
        return 0.0f;
    const float remaining = 1.0f - (distance - minDistance) / (maxDistance - minDistance);
    return remaining * remaining;
}

float SoundBackendFilter::MillibelsToGain(float millibels, float maximum) {
    // 0 gives 1.0, -2000 gives 0.1.
    const float gain = std::pow(10.0f, millibels / 2000.0f);
    return gain < 0.0f ? 0.0f : (gain > maximum ? maximum : gain);
}

float SoundBackendFilter::SpreadRadius(float extentDegrees) {
    // OpenAL Soft spreads a source of radius r at distance 1 over 2 asin(r) up to a half
    // circle, and over 2 pi - pi / r beyond it.
    const float pi = 3.14159265f;
    const float spread = extentDegrees * (pi / 180.0f);
    if (!(spread > 0.0f))
        return 0.0f;
    if (spread <= pi)
        return std::sin(0.5f * spread);
    // Near a full circle the divisor below nears zero, so a large fixed radius stands in.
    if (spread >= 2.0f * pi - 1e-6f)
        return 1e6f;
    // Both branches meet at 180 degrees with radius 1; 270 degrees gives 2.
    return pi / (2.0f * pi - spread);
}
