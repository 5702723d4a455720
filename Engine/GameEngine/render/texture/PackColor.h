#pragma once
// Colours packed into 8-bit texels and vertex data.
#include <cstdint>

struct Color;

// r, g, b, a each clamped to 0..1 (NaN counts as 0), times 255, truncated, in that order.
void PackColorRGBA8(uint8_t pOut[4], const Color& color);
