#pragma once
// The block geometry of the engine's surface formats and the bytes a texture books: block
// size, bits per block and per pixel, and the smallest surface of each format.
#include <cstdint>

struct K3SurfaceFormatInfo {
    int32_t mBlockWidth = 0;
    int32_t mBlockHeight = 0;
    int32_t mBitsPerBlock = 0;
    int32_t mBitsPerPixel = 0;
    int32_t mMinBytes = 0;
};

enum eTextureLayout : int32_t {
    eTextureLayout_Unknown = -1,
    eTextureLayout_2D = 0,
    eTextureLayout_Cube = 1,
    eTextureLayout_3D = 2,
    eTextureLayout_2DArray = 3,
    eTextureLayout_CubeArray = 4,
};

enum eSurfaceGamma : int32_t { eSurfaceGamma_Unknown = -1, eSurfaceGamma_Linear = 0, eSurfaceGamma_sRGB = 1 };

enum eSurfaceMultisample : int32_t {
    eSurfaceMultisample_None = 0,
    eSurfaceMultisample_2x = 1,
    eSurfaceMultisample_4x = 2,
    eSurfaceMultisample_8x = 3,
    eSurfaceMultisample_16x = 4,
};

enum eResourceUsage : int32_t {
    eResourceUsage_Static = 0,
    eResourceUsage_Dynamic = 1,
    eResourceUsage_System = 2,
    eResourceUsage_RenderTarget = 3,
    eResourceUsage_Compute = 4,
};

// The block geometry of a surface format value; formats without bits give 1x1 blocks of 0
// bits and a smallest surface of 1 byte.
K3SurfaceFormatInfo GetSurfaceFormatInfo(int32_t format);
// The bytes booked for a texture: every mip down to 1x1x1 (a mip count of 0: the whole chain
// down to one block), times the array size and the faces of a cube.
uint64_t ComputeTextureMemorySize(int32_t layout, int32_t format, uint32_t width, uint32_t height, uint32_t depth,
                                  uint32_t arraySize, uint32_t mipCount);
