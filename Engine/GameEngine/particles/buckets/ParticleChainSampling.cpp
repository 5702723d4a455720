#include "particles/buckets/ParticleChainSampling.h"

#include <cmath>

int32_t FindNearestChainIndex(int32_t count, float t) {
    // Comparisons written so that a NaN falls to the lower bound.
    const float low = t - 0.0f >= 0.0f ? t : 0.0f;
    const float clamped = 1.0f - low >= 0.0f ? low : 1.0f;
    const float x = float(count - 1) * clamped + 0.5f;
    const int32_t index = int32_t(std::floor(x));
    return index < count ? index : count - 1;
}

bool FindChainSegment(int32_t count, float t, int32_t* pOutIndex, float* pOutFraction) {
    if (count < 2)
        return false;
    const float x = float(count - 1) * t;
    // Below 0, NaN and anything past the array (infinity included) have no segment; the test
    // comes before the conversion, which would be undefined for them.
    if (!(x >= 0.0f) || !(x < float(count - 1)))
        return false;
    const float whole = std::floor(x);
    const int32_t index = int32_t(whole);
    if (index + 1 >= count)
        return false;
    *pOutIndex = index;
    *pOutFraction = x - whole;
    return true;
}

Vector3 ChainUnitDirection(const Vector3& v) {
    const float s = v.LengthSquared();
    if (!(s - kNormalizeMinLengthSquared >= 0.0f))
        return v;
    // Scaled by the reciprocal, as Vector3::SetLength scales (not divided: the last bit differs).
    const float scale = 1.0f / std::sqrt(s);
    return Vector3(v.x * scale, v.y * scale, v.z * scale);
}
