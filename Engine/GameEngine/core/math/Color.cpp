/*
 * Applies a plain power curve: 0.5 becomes about 0.218.
 */
#include "core/math/Color.h"

#include <cmath>

void Color::GammaToLinear() {
    constexpr float kGamma = 2.2f;
    r = std::pow(r, kGamma);
    g = std::pow(g, kGamma);
    b = std::pow(b, kGamma);
}
