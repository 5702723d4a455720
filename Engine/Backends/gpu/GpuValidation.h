#pragma once
// The rules every device of the layer applies to descriptions before it makes an object, so
// that the headless device and the Vulkan device refuse the same calls with the same words.
// Each check returns why it refuses ("CreateTexture: ..."), or an empty string.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/GpuDevice.h"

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

// Whether two resolved views of one resource show a subresource in common: their mip ranges
// and slice ranges both overlap. Buffer views always do. A draw may read one mip of a texture
// while writing another, as mip generation does.
bool GpuViewsShareSubresources(const GpuViewDesc& a, const GpuViewDesc& b);

// Checks that a resource of this usage and CPU access may be mapped in `mode`.
std::string CheckGpuMapMode(bool isBuffer, GpuUsage usage, uint32_t cpuAccess, GpuMapMode mode);

// Checks a sampler description (anisotropy 1-16, LOD range).
std::string CheckGpuSamplerDesc(const GpuSamplerDesc& desc);

// Checks a swap chain description (size, buffer count, a format that can be shown).
std::string CheckGpuSwapChainDesc(const GpuSwapChainDesc& desc);

// Checks a scissor rectangle (it may not end before it starts).
std::string CheckGpuScissorRect(const GpuRect& rect);

// Checks a constant-buffer range: constants in multiples of 16, 16 to 4096 of them.
std::string CheckGpuConstantBufferRange(uint32_t firstConstant, uint32_t constantCount);

// Checks what SetRenderTargets binds: at most eight targets, each view alive, all of one size.
// `sizeOf(view, kind, &width, &height)` gives the size of the mip a live view shows, or false
// for a view that is not alive.
template <class SizeOf>
std::string CheckGpuTargetSizes(uint32_t count, const GpuTargetView* targets, GpuDepthView depth, SizeOf sizeOf) {
    if (count > uint32_t(kGpuMaxTargets))
        return "SetRenderTargets: " + std::to_string(count) + " targets, at most " + std::to_string(kGpuMaxTargets);
    uint32_t width = 0, height = 0;
    std::string why;
    auto check = [&](GpuObjectId view, GpuObjectKind kind) {
        uint32_t w = 0, h = 0;
        if (!view || !why.empty())
            return;
        if (!sizeOf(view, kind, &w, &h))
            why = std::string("SetRenderTargets: ") + GpuObjectKindName(kind) + " is not alive";
        else if (width == 0)
            width = w, height = h;
        else if (w != width || h != height)
            why = "SetRenderTargets: targets of different sizes (" + std::to_string(width) + "x" + std::to_string(height) +
                  " and " + std::to_string(w) + "x" + std::to_string(h) + ")";
    };
    for (uint32_t i = 0; i < count; ++i)
        check(targets[i], GpuObjectKind::eTargetView);
    check(depth, GpuObjectKind::eDepthView);
    return why;
}

// Whether a state description kept as bytes equals `desc`, field by field: a description's
// padding is never written (a copy carries whatever the caller's stack held there), so two
// equal descriptions may differ in their bytes.
template <class Desc>
bool GpuSameStateDesc(const std::vector<uint8_t>& stored, const Desc& desc) {
    if (stored.size() != sizeof(Desc))
        return false;
    Desc kept;
    std::memcpy(static_cast<void*>(&kept), stored.data(), sizeof(Desc));
    return kept == desc;
}

// Checks the elements of an input layout.
std::string CheckGpuInputElements(const GpuInputElement* elements, uint32_t count);
