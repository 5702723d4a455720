#pragma once
// Mip-level arithmetic of textures.
#include <cstdint>

// The width and height of mip level `level`: halved (integer division) once per level, never
// below 1.
void GetMipDimensions(uint32_t width, uint32_t height, uint32_t level, uint32_t* pOutWidth, uint32_t* pOutHeight);
// The number of mip levels whose dimensions stay at least one block of the format
// (`blockWidth` × `blockHeight` texels; 1 × 1 for formats without blocks). At least 1.
uint32_t GetMipCountForBlocks(uint32_t blockWidth, uint32_t blockHeight, uint32_t width, uint32_t height);
