#include "render/texture/PackColor.h"

#include "core/math/colour/Color.h"

namespace {

uint8_t PackChannel(float value) {
    // Negated so that NaN, which fails every comparison, also returns 0.
    if (!(value >= 0.0f))
        return 0;
    if (value - 1.0f >= 0.0f)
        return 255;
    // The cast truncates: 0.5 becomes 127.5 and is stored as 127.
    return uint8_t(value * 255.0f);
}

}  // namespace

void PackColorRGBA8(uint8_t pOut[4], const Color& color) {
    pOut[0] = PackChannel(color.r);
    pOut[1] = PackChannel(color.g);
    pOut[2] = PackChannel(color.b);
    pOut[3] = PackChannel(color.a);
}
