#pragma once
// What the layer knows of each GpuFormat: its size in blocks, the family of formats a
// typeless resource may be viewed as, and whether it holds depth or stencil.
#include <cstdint>

#include "gpu/GpuTypes.h"

// How the channels of a format are stored, for clears and read-back.
enum class GpuChannelKind : uint8_t { eNone = 0, eUNorm8, eSNorm8, eUInt8, eUNorm16, eSNorm16, eUInt16, eFloat16, eFloat32, eUInt32, eDepth };

struct GpuFormatInfo {
    const char* mpName;
    uint8_t mBlockBytes;   // bytes per texel, or per 4x4 block of a compressed format
    uint8_t mBlockSize;    // 1, or 4 for block-compressed formats
    uint8_t mFamily;       // formats of one family share their bits; 0 for unknown
    uint8_t mChannels;     // channels stored (clear and read-back)
    GpuChannelKind mKind;
    bool mbTypeless;
    bool mbDepth;          // a depth format a depth view may use
    bool mbSwapRB;         // stored blue first
};

// The description of `format`; unknown and out-of-range values give the unknown row.
const GpuFormatInfo& GetGpuFormatInfo(GpuFormat format);

// Whether a view of format `view` may show a resource of format `resource`: the same format,
// or a typeless resource viewed as a member of its family.
bool IsGpuViewFormatCompatible(GpuFormat resource, GpuFormat view);

// Bytes of one row (of blocks) of a `width`-texel-wide level, and the number of rows.
uint32_t GetGpuRowPitch(GpuFormat format, uint32_t width);
uint32_t GetGpuRowCount(GpuFormat format, uint32_t height);

// The number of levels of a whole mip chain of this size (halving down to 1).
uint32_t GetGpuFullMipCount(uint32_t width, uint32_t height, uint32_t depth);
