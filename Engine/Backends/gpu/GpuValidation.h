#pragma once
// The rules every device of the layer applies to descriptions before it makes an object, so
// that the headless device and the Vulkan device refuse the same calls with the same words.
// Each check returns why it refuses ("CreateTexture: ..."), or an empty string.
#include <cstdint>
#include <string>

#include "gpu/GpuTypes.h"

// Checks a texture description and gives it back resolved (1D height 1, 3D array size 1,
// the mip count of a whole chain for 0).
std::string CheckGpuTextureDesc(const GpuTextureDesc& desc, bool hasInitialData, GpuTextureDesc* pResolved);

// Checks a buffer description.
std::string CheckGpuBufferDesc(const GpuBufferDesc& desc, bool hasInitialData);

// Checks a view of kind `kind` (shader, target, depth or unordered) of a texture or a buffer
// (the other pointer null) and resolves its defaults: format, dimension, mip and slice counts,
// element count. `texture` is a resolved description.
std::string ResolveGpuViewDesc(GpuObjectKind kind, const GpuTextureDesc* texture, const GpuBufferDesc* buffer,
                               GpuViewDesc* pView);

// Checks that a resource of this usage and CPU access may be mapped in `mode`.
std::string CheckGpuMapMode(bool isBuffer, GpuUsage usage, uint32_t cpuAccess, GpuMapMode mode);

// Checks the elements of an input layout.
std::string CheckGpuInputElements(const GpuInputElement* elements, uint32_t count);
