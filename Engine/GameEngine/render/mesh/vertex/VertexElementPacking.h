#pragma once
// How a vertex element format (0-41) stores a value given as four floats. Integer and
// normalised conversions clamp, then truncate toward zero; a NaN gives the lower bound. Formats
// 39 to 41 have no device vertex format and are produced and read on the CPU:
//   39 SN11_11_10: x, y, z clamped to [-1, 1]; x in bits 0-10 and y in bits 11-21 as
//      c > 0 ? trunc(c x 1023) : -trunc(-c x 1024); z in bits 22-31 with 511 and 512.
//   40 SN10_10_10_2: x, y, z clamped to [-1, 1] as trunc(c x 511) in bits 0-9, 10-19, 20-29;
//      w clamped the same and truncated to -1, 0 or 1 in bits 30-31.
//   41 UN8x4_BGRA: the UN8 bytes of z, y, x, w.
// Formats without an encoding (0, 7 to 16, 21, 22, 27 to 30, 33 to 36, above 41) write nothing.
#include <cstddef>
#include <cstdint>

// IEEE binary16, round to nearest (ties to even), subnormals kept; a finite magnitude above
// 65504 becomes infinity and NaN becomes 0x7FFF, both with the sign kept. So 65505 gives 0x7C00
// where a plain rounding conversion (and the F16C instruction) gives 0x7BFF.
uint16_t PackVertexHalf(float value);

// Writes one element of `format` at `pDest` from `value` (x, y, z, w).
void PackVertexElement(void* pDest, const float value[4], int32_t format);
// Packs `count` values into elements starting at pDest + offset, one every `stride` bytes.
void PackVertexElements(void* pDest, const float (*values)[4], uint32_t count, int32_t format, uint32_t stride,
                        uint32_t offset);
// Converts packed data between byte orders. `sizeClass` is the format's component size:
// 1 swaps `count` 16-bit values, 2 `count` 32-bit values, 3 one 32-bit word; 0 (bytes) swaps
// one 32-bit word only when `formatKind` is 2 and `count` is 4; anything else does nothing.
void SwapVertexElementBytes(void* pData, uint32_t count, int32_t sizeClass, int32_t formatKind);
