#pragma once
// Texel conversion between the uncompressed colour surface formats, for locks of a texture in
// a format other than its own. Each texel goes through four floats (r, g, b, a) in the
// format's stored range; byte layouts are those of the formats' DXGI resources:
//   ARGB8 bytes B, G, R, A; RGBA8 bytes R, G, B, A; RGB565 / ARGB1555 / ARGB4 16-bit words
//   with blue in the low bits (alpha in the top bit or nibble); ARGB2101010 red in bits 0-9,
//   alpha in 30-31; ARGB16 and RGBA16 four 16-bit words R, G, B, A; R16, RG16, RG8 the
//   channels in order; the float formats IEEE halves or singles in order.
// Luminance formats read as (l, l, l, 1) and write l = 0.3 r + 0.59 g + 0.11 b (the engine's
// luminance); A8 reads as (0, 0, 0, a); AL8 holds l then a. Channels a format lacks read as 0
// (colour) or 1 (alpha). Normalised channels are clamped to 0..1 and rounded to nearest, so
// a texel that goes to a wider format and back is unchanged.
#include <cstdint>

// True when texels can be converted from `from` to `to`: both are uncompressed colour formats
// (not depth, block-compressed or the 32-bit integer formats).
bool CanConvertSurfaceFormat(int32_t from, int32_t to);
// Converts `count` texels from `src` (format `from`) into `dst` (format `to`); the formats must
// pass CanConvertSurfaceFormat. The two ranges must not overlap.
void ConvertSurfaceTexels(int32_t from, const void* src, int32_t to, void* dst, uint32_t count);
// Converts a surface of `rows` rows of `width` texels, each row at its own pitch.
void ConvertSurfaceRows(int32_t from, const void* src, uint32_t srcPitch, int32_t to, void* dst, uint32_t dstPitch,
                        uint32_t width, uint32_t rows);
