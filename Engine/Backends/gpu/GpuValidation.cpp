/*
 * Turns descriptions of textures, buffers, views, samplers and other state into a yes or no: an
 * empty string accepts, and any other text is the reason for the first rule that failed, so the
 * order of the tests decides which message a caller sees. Texture creation and view creation are
 * linked: the texture check hands back a description with real height, depth and mip count, and
 * the view check computes its ranges from those numbers. Views are resolved in place, defaults
 * first and range tests after, so later tests can rely on filled-in values. No state is kept
 * between calls.
 */
#include "gpu/GpuValidation.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "gpu/GpuFormat.h"

namespace {

// Formats printf-style into a fixed buffer. vsnprintf cuts the message at 511 characters and still
// terminates it, so a long name shortens the text instead of overrunning. The arguments are not
// type-checked against the format, so each one must match its specifier, as the int cast for %d on
// a view dimension does.
std::string GpuValidationWhy(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// Halves the size once per mip and stops at 1: a depth of 16 gives 4 at mip 2 and 1 at mip 6. The
// mip must be below 32, because shifting a 32-bit value further is undefined; the view code tests
// the mip against the texture's mip count before calling.
uint32_t GpuValidationMipExtent(uint32_t size, uint32_t mip) { return size >> mip > 0 ? size >> mip : 1u; }

// Takes the mip count separately because desc.mMipLevels may still be 0 for a whole chain; the
// caller passes the number it worked out.
std::string CheckGpuTextureUsage(const GpuTextureDesc& desc, bool hasInitialData, uint32_t mips) {
    switch (desc.mUsage) {
        case GpuUsage::eDefault:
            if (desc.mCpuAccess != 0)
                return "CreateTexture: default usage allows no CPU access";
            break;
        case GpuUsage::eImmutable:
            // Masking out the shader bit leaves any other binding, so one extra bit is enough to
            // refuse. No binding at all passes.
            if (!hasInitialData || desc.mCpuAccess != 0 || (desc.mBindFlags & ~eGpuBind_ShaderResource))
                return "CreateTexture: an immutable texture needs its data and only shader binding";
            break;
        case GpuUsage::eDynamic:
            // CPU access is compared for equality, so write combined with read is refused too.
            if (desc.mCpuAccess != eGpuCpu_Write || mips != 1 || desc.mArraySize != 1 ||
                (desc.mBindFlags & ~eGpuBind_ShaderResource))
                return "CreateTexture: a dynamic texture has one subresource, CPU write access and only shader binding";
            break;
        case GpuUsage::eStaging:
            if (desc.mBindFlags != 0 || desc.mCpuAccess == 0)
                return "CreateTexture: a staging texture has CPU access and no binding";
            break;
    }
    return {};
}

// Counts in elements, not bytes. The element size is the stride for a structured buffer and the
// format's block size otherwise, so only an unstructured buffer needs a format. A refused view may
// already have been changed.
std::string ResolveGpuBufferView(const char* name, const GpuBufferDesc& buffer, GpuViewDesc* pView) {
    GpuViewDesc& view = *pView;
    const bool structured = (buffer.mFlags & eGpuResource_Structured) != 0;
    if (!structured && view.mFormat == GpuFormat::eUnknown)
        return GpuValidationWhy("Create %s: a buffer view of an unstructured buffer needs a format", name);
    const uint32_t element = structured ? buffer.mStructureStride : GetGpuFormatInfo(view.mFormat).mBlockBytes;
    // Whole elements only: 100 bytes of 16-byte elements give 6, and the last 4 bytes cannot be
    // viewed. An element size of 0 gives a total of 0, which the range test below refuses, and the
    // division is skipped.
    const uint32_t total = element != 0 ? buffer.mByteWidth / element : 0;
    // A count of 0 means the rest of the buffer: with 16 elements and a first element of 4 it
    // becomes 12. A start at or past the end keeps the count at 0, avoiding an unsigned wrap, and
    // is refused next.
    if (view.mElementCount == 0)
        view.mElementCount = total > view.mFirstElement ? total - view.mFirstElement : 0;
    // The sum is made in 64 bits because a large first element plus the count could wrap in 32
    // bits and look as if it fitted.
    if (view.mElementCount == 0 || uint64_t(view.mFirstElement) + view.mElementCount > total)
        return GpuValidationWhy("Create %s: elements %u+%u outside a buffer of %u", name, view.mFirstElement,
                                view.mElementCount, total);
    view.mDimension = GpuViewDimension::eBuffer;
    return {};
}

// Picks the shape for a view that names none. The order matters: a cube texture becomes a cube
// only for shader views, with 6 slices giving one cube and 12 a cube array, while for target views
// a single-sampled one falls through to a 2D array.
GpuViewDimension GpuValidationDefaultDimension(GpuObjectKind kind, const GpuTextureDesc& t) {
    const bool cube = (t.mFlags & eGpuResource_Cube) != 0;
    if (t.mDimension == GpuTextureDimension::e3D)
        return GpuViewDimension::eTexture3D;
    if (cube && kind == GpuObjectKind::eShaderView)
        return t.mArraySize > 6 ? GpuViewDimension::eTextureCubeArray : GpuViewDimension::eTextureCube;
    if (t.mSampleCount > 1)
        return GpuViewDimension::eTexture2DMS;
    if (t.mDimension == GpuTextureDimension::e1D)
        return t.mArraySize > 1 ? GpuViewDimension::eTexture1DArray : GpuViewDimension::eTexture1D;
    return t.mArraySize > 1 ? GpuViewDimension::eTexture2DArray : GpuViewDimension::eTexture2D;
}

// Tests only whether the shape belongs to the texture's kind. An array shape is accepted for a
// texture of one slice, and a cube texture can still be viewed as 2D; sample count and slice count
// are tested later by the caller.
bool GpuValidationDimensionFits(GpuObjectKind kind, const GpuTextureDesc& t, GpuViewDimension d) {
    const bool cube = (t.mFlags & eGpuResource_Cube) != 0;
    if (t.mDimension == GpuTextureDimension::e3D)
        return d == GpuViewDimension::eTexture3D;
    if (t.mDimension == GpuTextureDimension::e1D)
        return d == GpuViewDimension::eTexture1D || d == GpuViewDimension::eTexture1DArray;
    return d == GpuViewDimension::eTexture2D || d == GpuViewDimension::eTexture2DArray ||
           d == GpuViewDimension::eTexture2DMS ||
           (cube && kind == GpuObjectKind::eShaderView &&
            (d == GpuViewDimension::eTextureCube || d == GpuViewDimension::eTextureCubeArray));
}

// Fills the format, then the dimension, then the mip and slice ranges, each step using the ones
// before it. The view is edited directly, so after a refusal it may hold some resolved fields and
// should not be used.
std::string ResolveGpuTextureView(GpuObjectKind kind, const char* name, const GpuTextureDesc& t, GpuViewDesc* pView) {
    GpuViewDesc& view = *pView;
    if (view.mFormat == GpuFormat::eUnknown)
        view.mFormat = t.mFormat;
    const GpuFormatInfo& viewInfo = GetGpuFormatInfo(view.mFormat);
    if (!IsGpuViewFormatCompatible(t.mFormat, view.mFormat))
        return GpuValidationWhy("Create %s: format %s cannot show a %s texture", name, viewInfo.mpName,
                                GetGpuFormatInfo(t.mFormat).mpName);
    if (kind == GpuObjectKind::eDepthView && !viewInfo.mbDepth)
        return GpuValidationWhy("Create %s: format %s is not a depth format", name, viewInfo.mpName);
    // A view without a format has just inherited the texture's, so a shader view of a texture with
    // a depth format must name another compatible format to pass.
    if (kind != GpuObjectKind::eDepthView && viewInfo.mbDepth)
        return GpuValidationWhy("Create %s: a depth format only makes depth views", name);
    const bool is3D = t.mDimension == GpuTextureDimension::e3D;
    if (view.mDimension == GpuViewDimension::eDefault)
        view.mDimension = GpuValidationDefaultDimension(kind, t);
    const GpuViewDimension d = view.mDimension;
    if (!GpuValidationDimensionFits(kind, t, d))
        return GpuValidationWhy("Create %s: view dimension %d does not fit the texture", name, int(d));
    if (d == GpuViewDimension::eTexture2DMS && t.mSampleCount == 1)
        return GpuValidationWhy("Create %s: a multisampled view of a single-sampled texture", name);
    const uint32_t mips = t.mMipLevels;
    if (view.mFirstMip >= mips)
        return GpuValidationWhy("Create %s: mip %u of %u", name, view.mFirstMip, mips);
    if (kind == GpuObjectKind::eShaderView) {
        // Shader views may span several mips, and 0 means all from the first one on: 10 mips
        // starting at 3 give 7. The subtraction cannot wrap, since the first mip was tested above.
        if (view.mMipCount == 0)
            view.mMipCount = mips - view.mFirstMip;
        if (view.mFirstMip + view.mMipCount > mips)
            return GpuValidationWhy("Create %s: mips %u+%u outside %u", name, view.mFirstMip, view.mMipCount, mips);
    } else {
        if (view.mMipCount > 1)
            return GpuValidationWhy("Create %s: a target view shows one mip", name);
        // Both 0 and 1 end up as 1, so later range comparisons see a real count.
        view.mMipCount = 1;
    }
    // The slices of a 3D texture are its depth layers, which shrink with the mip: depth 16 seen at
    // mip 2 has 4 slices. Array slices stay the same in number at every mip.
    const uint32_t slices = is3D ? GpuValidationMipExtent(t.mDepth, view.mFirstMip) : t.mArraySize;
    if (view.mSliceCount == 0)
        view.mSliceCount = slices > view.mFirstSlice ? slices - view.mFirstSlice : 0;
    if (view.mSliceCount == 0 || uint64_t(view.mFirstSlice) + view.mSliceCount > slices)
        return GpuValidationWhy("Create %s: slices %u+%u outside %u", name, view.mFirstSlice, view.mSliceCount, slices);
    // Tested after the default count is filled in. A view that names plain 2D on an array of 4 and
    // leaves the count at 0 resolves to 4 slices and is refused; it has to ask for 1. Likewise a
    // single cube view of a 12-slice texture has to ask for 6.
    if ((d == GpuViewDimension::eTexture2D || d == GpuViewDimension::eTexture1D || d == GpuViewDimension::eTextureCube) &&
        view.mSliceCount != (d == GpuViewDimension::eTextureCube ? 6u : 1u))
        return GpuValidationWhy("Create %s: %u slices for a view of one %s", name, view.mSliceCount,
                                d == GpuViewDimension::eTextureCube ? "cube" : "slice");
    return {};
}

}  // namespace

// Works on local height, depth and mip values rather than the raw fields, so the fields a
// dimension doesn't use are ignored: the height of a 1D texture, the depth of anything but 3D, the
// array size of 3D. pResolved may be null, and it is written only when every check has passed.
std::string CheckGpuTextureDesc(const GpuTextureDesc& desc, bool hasInitialData, GpuTextureDesc* pResolved) {
    const GpuFormatInfo& info = GetGpuFormatInfo(desc.mFormat);
    const bool is3D = desc.mDimension == GpuTextureDimension::e3D;
    const uint32_t maxSize = is3D ? kGpuMaxTextureSize3D : kGpuMaxTextureSize;
    const uint32_t height = desc.mDimension == GpuTextureDimension::e1D ? 1 : desc.mHeight;
    const uint32_t depth = is3D ? desc.mDepth : 1;
    const uint32_t fullMips = GetGpuFullMipCount(desc.mWidth, height, depth);
    const uint32_t mips = desc.mMipLevels == 0 ? fullMips : desc.mMipLevels;
    if (desc.mFormat == GpuFormat::eUnknown || desc.mFormat >= GpuFormat::eCount)
        return "CreateTexture: no format";
    if (desc.mWidth == 0 || height == 0 || depth == 0 || desc.mWidth > maxSize || height > maxSize || depth > maxSize)
        return GpuValidationWhy("CreateTexture: size %ux%ux%u outside 1-%u", desc.mWidth, height, depth, maxSize);
    if (mips > fullMips)
        return GpuValidationWhy("CreateTexture: %u mip levels, the chain has %u", mips, fullMips);
    if (!is3D && (desc.mArraySize == 0 || desc.mArraySize > kGpuMaxArraySize))
        return GpuValidationWhy("CreateTexture: array size %u outside 1-%u", desc.mArraySize, kGpuMaxArraySize);
    if ((desc.mFlags & eGpuResource_Cube) &&
        (desc.mDimension != GpuTextureDimension::e2D || desc.mArraySize % 6 != 0 || desc.mWidth != desc.mHeight))
        return "CreateTexture: a cube needs a square 2D texture with 6 slices per cube";
    if (info.mBlockSize > 1 && (desc.mBindFlags & (eGpuBind_RenderTarget | eGpuBind_DepthStencil | eGpuBind_UnorderedAccess)))
        return "CreateTexture: a compressed format cannot be a target";
    if ((desc.mBindFlags & eGpuBind_DepthStencil) && (desc.mBindFlags & (eGpuBind_RenderTarget | eGpuBind_UnorderedAccess)))
        return "CreateTexture: depth-stencil binding excludes target and unordered binding";
    // A typeless format is let through because the depth view names the actual depth format, which
    // is checked when that view is made.
    if ((desc.mBindFlags & eGpuBind_DepthStencil) && !info.mbDepth && !info.mbTypeless)
        return GpuValidationWhy("CreateTexture: format %s cannot hold depth", info.mpName);
    if ((desc.mBindFlags & eGpuBind_DepthStencil) && is3D)
        return "CreateTexture: a 3D texture cannot hold depth";
    if (desc.mBindFlags & (eGpuBind_VertexBuffer | eGpuBind_IndexBuffer | eGpuBind_ConstantBuffer))
        return "CreateTexture: buffer bindings on a texture";
    // Comparing the masked bits with the full pair demands both; testing for non-zero would accept
    // either one alone.
    if ((desc.mFlags & eGpuResource_GenerateMips) &&
        (desc.mBindFlags & (eGpuBind_RenderTarget | eGpuBind_ShaderResource)) != (eGpuBind_RenderTarget | eGpuBind_ShaderResource))
        return "CreateTexture: generating mips needs target and shader-resource binding";
    // Uses the worked-out mip count, so a multisampled texture larger than one texel must ask for
    // 1 mip; leaving 0 means the whole chain and is refused.
    if (desc.mSampleCount != 1 && (mips != 1 || is3D))
        return "CreateTexture: a multisampled texture has one mip level and two dimensions";
    if ((desc.mFlags & eGpuResource_Uninitialised) && (hasInitialData || desc.mUsage != GpuUsage::eDefault))
        return "CreateTexture: a texture made without contents has default usage and no initial data";
    std::string why = CheckGpuTextureUsage(desc, hasInitialData, mips);
    if (!why.empty())
        return why;
    if (pResolved != nullptr) {
        *pResolved = desc;
        pResolved->mHeight = height;
        pResolved->mDepth = depth;
        pResolved->mMipLevels = mips;
        if (is3D)
            pResolved->mArraySize = 1;
    }
    return {};
}

// A structured buffer that passes has a non-zero stride dividing its size exactly, so views of it
// count elements with nothing left over: 96 bytes with stride 12 make 8, while 100 bytes are
// refused.
std::string CheckGpuBufferDesc(const GpuBufferDesc& desc, bool hasInitialData) {
    if (desc.mByteWidth == 0)
        return "CreateBuffer: no size";
    if (desc.mBindFlags & (eGpuBind_RenderTarget | eGpuBind_DepthStencil))
        return "CreateBuffer: a buffer cannot be a render or depth target";
    if (desc.mBindFlags & eGpuBind_ConstantBuffer) {
        if (desc.mByteWidth % 16 != 0 || desc.mByteWidth > kGpuMaxConstantBufferBytes)
            return GpuValidationWhy("CreateBuffer: constant buffer of %u bytes (a multiple of 16 up to %u)", desc.mByteWidth,
                                    kGpuMaxConstantBufferBytes);
        // Equality, not a mask: any second binding next to the constant one is refused.
        if (desc.mBindFlags != eGpuBind_ConstantBuffer)
            return "CreateBuffer: a constant buffer binds nowhere else";
    }
    if ((desc.mFlags & eGpuResource_Structured) &&
        (desc.mStructureStride == 0 || desc.mByteWidth % desc.mStructureStride != 0))
        return GpuValidationWhy("CreateBuffer: structured buffer of %u bytes with stride %u", desc.mByteWidth,
                                desc.mStructureStride);
    switch (desc.mUsage) {
        case GpuUsage::eDefault:
            if (desc.mCpuAccess != 0)
                return "CreateBuffer: default usage allows no CPU access";
            break;
        case GpuUsage::eImmutable:
            if (!hasInitialData || desc.mCpuAccess != 0)
                return "CreateBuffer: an immutable buffer needs its data and no CPU access";
            break;
        case GpuUsage::eDynamic:
            if (desc.mCpuAccess != eGpuCpu_Write || (desc.mBindFlags & eGpuBind_UnorderedAccess))
                return "CreateBuffer: a dynamic buffer has CPU write access and no unordered binding";
            break;
        case GpuUsage::eStaging:
            if (desc.mBindFlags != 0 || desc.mCpuAccess == 0)
                return "CreateBuffer: a staging buffer has CPU access and no binding";
            break;
    }
    return {};
}

// Exactly one of texture and buffer is expected. The kind selects the bind flag the resource must
// have been created with, and any kind other than shader, target or depth is treated as unordered
// access.
std::string ResolveGpuViewDesc(GpuObjectKind kind, const GpuTextureDesc* texture, const GpuBufferDesc* buffer,
                               GpuViewDesc* pView) {
    const char* name = GpuObjectKindName(kind);
    const uint32_t bind = kind == GpuObjectKind::eShaderView   ? eGpuBind_ShaderResource
                          : kind == GpuObjectKind::eTargetView ? eGpuBind_RenderTarget
                          : kind == GpuObjectKind::eDepthView  ? eGpuBind_DepthStencil
                                                               : eGpuBind_UnorderedAccess;
    // With both pointers null the flags are 0 and the test below refuses, so the buffer is never
    // dereferenced as null further down.
    const uint32_t flags = texture != nullptr ? texture->mBindFlags : buffer != nullptr ? buffer->mBindFlags : 0;
    if ((flags & bind) == 0)
        return GpuValidationWhy("Create %s: the resource was not made to bind as one", name);
    if (texture == nullptr)
        return ResolveGpuBufferView(name, *buffer, pView);
    return ResolveGpuTextureView(kind, name, *texture, pView);
}

// Plain read and write maps go with staging resources, the discard and no-overwrite modes with
// dynamic ones. Every listed mode returns from its case, so the last line is reached only by a
// value outside them.
std::string CheckGpuMapMode(bool isBuffer, GpuUsage usage, uint32_t cpuAccess, GpuMapMode mode) {
    switch (mode) {
        case GpuMapMode::eRead:
        case GpuMapMode::eWrite:
        case GpuMapMode::eReadWrite: {
            const uint32_t need = mode == GpuMapMode::eRead    ? eGpuCpu_Read
                                  : mode == GpuMapMode::eWrite ? eGpuCpu_Write
                                                               : (eGpuCpu_Read | eGpuCpu_Write);
            // Comparing with the whole mask makes a read-write map need both access bits; a
            // resource with read access alone fails it.
            if (usage != GpuUsage::eStaging || (cpuAccess & need) != need)
                return "Map: read and write maps need a staging resource with that CPU access";
            return {};
        }
        case GpuMapMode::eWriteDiscard:
            if (usage != GpuUsage::eDynamic || (cpuAccess & eGpuCpu_Write) == 0)
                return "Map: write-discard needs a dynamic resource with CPU write access";
            return {};
        case GpuMapMode::eWriteNoOverwrite:
            if (usage != GpuUsage::eDynamic || !isBuffer)
                return "Map: write-no-overwrite needs a dynamic buffer";
            return {};
    }
    return "Map: unknown map mode";
}

std::string CheckGpuSamplerDesc(const GpuSamplerDesc& desc) {
    // Anisotropy is tested only for the two filters named here, so other samplers may leave the
    // field at any value.
    const bool anisotropic = desc.mFilter == GpuFilter::eAnisotropic || desc.mFilter == GpuFilter::eComparisonAnisotropic;
    if (anisotropic && (desc.mMaxAnisotropy < 1 || desc.mMaxAnisotropy > 16))
        return GpuValidationWhy("CreateSamplerState: anisotropy %u outside 1-16", desc.mMaxAnisotropy);
    if (desc.mMinLod > desc.mMaxLod)
        return "CreateSamplerState: minimum LOD above the maximum";
    return {};
}

std::string CheckGpuSwapChainDesc(const GpuSwapChainDesc& desc) {
    if (desc.mWidth == 0 || desc.mHeight == 0 || desc.mWidth > kGpuMaxTextureSize || desc.mHeight > kGpuMaxTextureSize)
        return GpuValidationWhy("CreateSwapChain: size %ux%u", desc.mWidth, desc.mHeight);
    if (desc.mBufferCount < 1 || desc.mBufferCount > 16)
        return GpuValidationWhy("CreateSwapChain: %u buffers", desc.mBufferCount);
    const GpuFormatInfo& info = GetGpuFormatInfo(desc.mFormat);
    if (info.mbTypeless || info.mbDepth || info.mBlockSize > 1 || desc.mFormat == GpuFormat::eUnknown)
        return GpuValidationWhy("CreateSwapChain: format %s cannot be shown", info.mpName);
    return {};
}

// Equal edges pass, so an empty rectangle is allowed.
std::string CheckGpuScissorRect(const GpuRect& rect) {
    if (rect.mLeft > rect.mRight || rect.mTop > rect.mBottom)
        return "SetScissorRect: the rectangle ends before it starts";
    return {};
}

// The start may be 0 but the count may not: 0+16 and 16+32 pass, 8+16 and 16+0 do not.
std::string CheckGpuConstantBufferRange(uint32_t firstConstant, uint32_t constantCount) {
    if (firstConstant % 16 != 0 || constantCount % 16 != 0 || constantCount == 0 || constantCount > 4096)
        return GpuValidationWhy("SetConstantBufferRange: constants %u+%u are not multiples of 16 within 16-4096",
                                firstConstant, constantCount);
    return {};
}

// A count of 0 is accepted even with a null pointer; a null pointer with a count is refused with
// the same message as too many elements. The loop stops at the first bad element and reports its
// index.
std::string CheckGpuInputElements(const GpuInputElement* elements, uint32_t count) {
    if (count > uint32_t(kGpuMaxInputElements) || (count > 0 && elements == nullptr))
        return GpuValidationWhy("CreateInputLayout: %u elements, at most %d", count, kGpuMaxInputElements);
    for (uint32_t i = 0; i < count; ++i) {
        const GpuInputElement& e = elements[i];
        // The null test must stay ahead of the read of the first character, which relies on the
        // short circuit.
        if (e.mSlot >= uint32_t(kGpuMaxVertexBuffers) || e.mFormat == GpuFormat::eUnknown || e.mFormat >= GpuFormat::eCount ||
            e.mpSemantic == nullptr || e.mpSemantic[0] == '\0')
            return GpuValidationWhy("CreateInputLayout: element %u has no semantic, no format or a slot beyond %d", i,
                                    kGpuMaxVertexBuffers);
    }
    return {};
}

// Sharing needs both ranges to overlap: the same mip with slices 0 and 1 is no conflict, nor is
// the same slice at mips 0 and 1. Buffer views are treated as sharing without looking at their
// elements, which errs towards a conflict.
bool GpuViewsShareSubresources(const GpuViewDesc& a, const GpuViewDesc& b) {
    if (a.mDimension == GpuViewDimension::eBuffer || b.mDimension == GpuViewDimension::eBuffer)
        return true;
    // A count of 0 (not resolved) reaches the last mip or slice.
    auto overlap = [](uint32_t firstA, uint32_t countA, uint32_t firstB, uint32_t countB) {
        const uint64_t endA = countA == 0 ? UINT64_MAX : uint64_t(firstA) + countA;
        const uint64_t endB = countB == 0 ? UINT64_MAX : uint64_t(firstB) + countB;
        // The ends are exclusive, so touching ranges do not overlap: mips 0+1 and 1+1 give 0 < 2
        // but not 1 < 1.
        return firstA < endB && firstB < endA;
    };
    return overlap(a.mFirstMip, a.mMipCount, b.mFirstMip, b.mMipCount) &&
           overlap(a.mFirstSlice, a.mSliceCount, b.mFirstSlice, b.mSliceCount);
}
