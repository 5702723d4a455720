#include "render/lighting/NumericHelpers.h"

float PowInt(float x, int32_t n) {
    // The magnitude in 64 bits: the lowest int32 has no positive twin.
    uint64_t bits = n < 0 ? uint64_t(-int64_t(n)) : uint64_t(n);
    float result = 1.0f;
    float square = x;
    while (bits != 0) {
        if ((bits & 1u) != 0)
            result *= square;
        square *= square;
        bits >>= 1;
    }
    return n < 0 ? 1.0f / result : result;
}
