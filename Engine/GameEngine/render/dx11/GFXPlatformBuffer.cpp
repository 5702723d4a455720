/*
 * Turns engine buffer and vertex-state descriptions into device objects, and updates and releases
 * them through the current platform context. Creation translates usage and flags into a device
 * description, makes the buffer and then its views, and enters the bytes in the memory accounting
 * last, so a failed step has no accounting to undo. Updates take one of three routes, fixed when
 * the buffer was made: a CPU copy queued on the context, a map, or a direct sub-range upload.
 * Vertex layouts keep the attributes that one vertex shader reads, and hold references on the
 * buffers behind them until they are released.
 */
#include "render/dx11/GFXPlatformBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/console/ErrorMacros.h"
#include "core/threads/ThreadScratch.h"
#include "gpu/GpuDevice.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/dx11/GFXPlatformShader.h"

namespace {

using F = GpuFormat;
// Indexed by vertex element format number, so the order is part of the contract: 4 must stay
// RGBA32 float and 16 must stay R16 unsigned, which are the defaults in the header's structs. A
// list that is too short would still compile, with the missing tail value-initialised.
constexpr GpuFormat kElementFormats[kGFXVertexElementFormatCount] = {
    F::eUnknown,     F::eR32_Float,     F::eRG32_Float,   F::eRGB32_Float,  F::eRGBA32_Float, F::eRG16_Float,
    F::eRGBA16_Float, F::eR32_SInt,     F::eR32_UInt,     F::eRG32_SInt,    F::eRG32_UInt,    F::eRGB32_SInt,
    F::eRGB32_UInt,  F::eRGBA32_SInt,   F::eRGBA32_UInt,  F::eR16_SInt,     F::eR16_UInt,     F::eRG16_SInt,
    F::eRG16_UInt,   F::eRGBA16_SInt,   F::eRGBA16_UInt,  F::eR16_SNorm,    F::eR16_UNorm,    F::eRG16_SNorm,
    F::eRG16_UNorm,  F::eRGBA16_SNorm,  F::eRGBA16_UNorm, F::eR8_SInt,      F::eR8_UInt,      F::eRG8_SInt,
    F::eRG8_UInt,    F::eRGBA8_SInt,    F::eRGBA8_UInt,   F::eR8_SNorm,     F::eR8_UNorm,     F::eRG8_SNorm,
    F::eRG8_UNorm,   F::eRGBA8_SNorm,   F::eRGBA8_UNorm,
};

// Indexed by attribute number, 0 for POSITION to 6 for TEXCOORD. Input elements store these
// pointers directly, which works because the literals live for the whole process.
const char* const kBufferSemantics[] = {"POSITION", "NORMAL", "TANGENT", "BLENDWEIGHT", "BLENDINDICES", "COLOR", "TEXCOORD"};

// Null while no context exists; the create functions then fail, and the release functions skip the
// device handles.
GpuDevice* Device() {
    GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Get();
    return context != nullptr ? context->GetDevice() : nullptr;
}

// An explicit category wins. The uniform flag is tested before the vertex and index flags, so a
// buffer with both counts as 18. For vertex and index buffers any usage other than immutable gives
// 14, including the default usages 1 and 4.
int32_t BufferCategory(const GFXPlatformBufferDesc& desc) {
    if (desc.mMemoryCategory != 0)
        return desc.mMemoryCategory;
    if (desc.mFlags & eGFXBuffer_Uniform)
        return 18;
    if ((desc.mFlags & (eGFXBuffer_Vertex | eGFXBuffer_Index)) == 0)
        return 15;
    return desc.mUsage != 0 ? 14 : 11;
}

// std::aligned_alloc wants a size that is a multiple of the alignment, hence the rounding: 40
// becomes 64, and 0 becomes 32 through the max. The memory must go back through std::free, not
// delete.
uint8_t* AllocateCpuCopy(uint32_t size) {
    return static_cast<uint8_t*>(std::aligned_alloc(32, std::max<uint32_t>(32, (size + 31) & ~31u)));
}

}  // namespace

GpuFormat GetVertexElementFormat(int32_t elementFormat) {
    return elementFormat >= 0 && elementFormat < kGFXVertexElementFormatCount ? kElementFormats[elementFormat]
                                                                               : GpuFormat::eUnknown;
}

const char* GetVertexAttributeSemantic(int32_t attribute) {
    return attribute >= 0 && attribute < 7 ? kBufferSemantics[attribute] : nullptr;
}

// Each early return after the first allocation has to release whatever exists by then: the CPU
// copy, the buffer and its views. A new step that can fail needs the same unwinding.
GFXPlatformBuffer* CreatePlatformBuffer(const GFXPlatformBufferDesc& desc) {
    GpuDevice* device = Device();
    KV_FAIL_COND_V_MSG(device == nullptr, nullptr, "No device to make a buffer on");
    const bool raw = (desc.mFlags & eGFXBuffer_Raw) != 0;
    const bool uniform = (desc.mFlags & eGFXBuffer_Uniform) != 0;
    const bool views = (desc.mFlags & (eGFXBuffer_ShaderResource | eGFXBuffer_UnorderedAccess)) != 0;
    const uint32_t elementSize = raw ? 4 : std::max(1u, desc.mStride);
    // A raw view covers every word the buffer touches: an odd count of 16-bit indices ends in
    // half a word, which the buffer's rounded size holds and its readers load whole.
    const uint32_t elementCount = raw ? (desc.mSize + 3) / 4 : desc.mSize / elementSize;

    GpuBufferDesc gpu;
    bool keepCopy = false;
    switch (desc.mUsage) {
        case 0: gpu.mUsage = GpuUsage::eImmutable; break;
        // Usage 1 splits on the uniform flag: a uniform buffer becomes dynamic with a CPU copy, so
        // partial updates can gather there, while other buffers stay in default memory and are
        // updated by sub-range.
        case 1:
            keepCopy = uniform;
            gpu.mUsage = uniform ? GpuUsage::eDynamic : GpuUsage::eDefault;
            break;
        case 2:
        case 3: gpu.mUsage = GpuUsage::eDynamic; break;
        default: gpu.mUsage = GpuUsage::eDefault; break;
    }
    if (gpu.mUsage == GpuUsage::eDynamic)
        gpu.mCpuAccess = eGpuCpu_Write;
    if (desc.mFlags & eGFXBuffer_Vertex)
        gpu.mBindFlags |= eGpuBind_VertexBuffer;
    if (desc.mFlags & eGFXBuffer_Index)
        gpu.mBindFlags |= eGpuBind_IndexBuffer;
    if (uniform)
        gpu.mBindFlags |= eGpuBind_ConstantBuffer;
    if (desc.mFlags & eGFXBuffer_ShaderResource)
        gpu.mBindFlags |= eGpuBind_ShaderResource;
    if (desc.mFlags & eGFXBuffer_UnorderedAccess)
        gpu.mBindFlags |= eGpuBind_UnorderedAccess;
    // Raw takes precedence over structured. A viewed buffer with a non-zero element format gets
    // neither flag, because its views are typed by that format.
    if (views && raw) {
        gpu.mFlags |= eGpuResource_Raw;
    } else if (views && desc.mElementFormat == 0) {
        gpu.mFlags |= eGpuResource_Structured;
        gpu.mStructureStride = desc.mStride;
    }
    if (desc.mFlags & eGFXBuffer_IndirectArgs)
        gpu.mFlags |= eGpuResource_IndirectArgs;
    // Rounds up to whole 256-byte blocks for uniform buffers and to whole words for the rest: a
    // 100-byte uniform buffer takes 256 bytes, and three 16-bit indices (6 bytes) take 8, matching
    // the 2 words of their raw view.
    const uint32_t rounding = uniform ? 256 : 4;
    gpu.mByteWidth = (desc.mSize + rounding - 1) / rounding * rounding;

    uint8_t* copy = nullptr;
    if (keepCopy) {
        copy = AllocateCpuCopy(gpu.mByteWidth);
        if (copy == nullptr) {
            ThreadScratch::AddFailedAllocBytes(gpu.mByteWidth);
            return nullptr;
        }
        // Clearing first leaves zeros in the rounded tail, since the initial data covers just the
        // described size.
        std::memset(copy, 0, gpu.mByteWidth);
        if (desc.mpInitialData != nullptr)
            std::memcpy(copy, desc.mpInitialData, desc.mSize);
    }
    // The device reads whole buffers of first contents: pad a short description's data.
    const void* initial = desc.mpInitialData;
    // Declared outside the branch because `initial` may point into it until CreateBuffer has read
    // the data.
    std::vector<uint8_t> padded;
    if (initial != nullptr && gpu.mByteWidth != desc.mSize) {
        padded.assign(gpu.mByteWidth, 0);
        std::memcpy(padded.data(), initial, desc.mSize);
        initial = padded.data();
    }
    const GpuBuffer buffer = device->CreateBuffer(gpu, initial);
    if (!buffer) {
        ThreadScratch::AddFailedCreateBytes(gpu.mByteWidth);
        std::free(copy);
        return nullptr;
    }
    GpuShaderView view;
    GpuUnorderedView unordered;
    // One description serves both the shader view and the unordered view, so they cover the same
    // elements in the same format.
    GpuViewDesc viewDesc;
    viewDesc.mFormat = raw ? GpuFormat::eR32_Typeless : GetVertexElementFormat(desc.mElementFormat);
    viewDesc.mElementCount = elementCount;
    if (desc.mFlags & eGFXBuffer_ShaderResource) {
        view = device->CreateShaderView(buffer, &viewDesc);
        if (!view) {
            device->Release(buffer);
            std::free(copy);
            return nullptr;
        }
    }
    if (desc.mFlags & eGFXBuffer_UnorderedAccess)
        unordered = device->CreateUnorderedView(buffer, &viewDesc);  // kept without it on failure

    auto* result = new (std::nothrow) GFXPlatformBuffer;
    if (result == nullptr) {
        device->Release(unordered);
        device->Release(view);
        device->Release(buffer);
        std::free(copy);
        return nullptr;
    }
    result->mBuffer = buffer;
    result->mView = view;
    result->mUnordered = unordered;
    result->mUsage = desc.mUsage;
    result->mGpuUsage = gpu.mUsage;
    // Masking the top bit makes the buffer start as not pending; the size has to fit in the 31
    // bits below it.
    result->mSizeAndPending = gpu.mByteWidth & ~GFXPlatformBuffer::kPendingBit;
    result->mpCpuCopy = copy;
    // Accounts the size that was asked for, not the rounded one: the 100-byte uniform buffer
    // counts as 100 although GetSize returns 256.
    GFXPlatform::AccountSetUsageAndBytes(GFXPlatform::GetAccounting(), result->mMemory, BufferCategory(desc), desc.mSize);
    return result;
}

bool UpdatePlatformBuffer(GFXPlatformBuffer* buffer, const void* data, uint32_t length, uint32_t offset) {
    KV_FAIL_COND_V(buffer == nullptr, false);
    const uint32_t size = buffer->GetSize();
    // The offset is clamped first so that `size - offset` cannot wrap. The limit is the rounded
    // size: for a 256-byte buffer, offset 200 with length 100 writes 56 bytes, and an offset past
    // the end writes nothing and still succeeds.
    offset = std::min(offset, size);
    length = std::min(length, size - offset);
    if (length == 0)
        return true;
    if (buffer->mpCpuCopy != nullptr) {
        std::memcpy(buffer->mpCpuCopy + offset, data, length);
        // A pending buffer is already in the context's list and has a single pair of links, so it
        // must not be queued again; later updates simply land in the same copy. True here means
        // that the copy holds the bytes, not that the GPU has them yet.
        if (!buffer->IsPending())
            if (GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Get())
                context->QueueBufferWrite(buffer);
        return true;
    }
    GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Get();
    GpuContext* gpu = context != nullptr ? context->GetGpuContext() : nullptr;
    KV_FAIL_COND_V_MSG(gpu == nullptr, false, "No device to update a buffer on");
    if (buffer->mGpuUsage == GpuUsage::eDynamic) {
        // Usage 3 maps without discarding or waiting, so the caller must write ranges that the GPU
        // is not still reading. Usage 2 gives up the old contents with every update.
        const GpuMapMode mode = buffer->mUsage == 2   ? GpuMapMode::eWriteDiscard
                                : buffer->mUsage == 3 ? GpuMapMode::eWriteNoOverwrite
                                                      : GpuMapMode::eWrite;
        GpuMapped mapped;
        if (gpu->Map(buffer->mBuffer, 0, mode, &mapped) != GpuResult::eOk)
            return false;
        auto* bytes = static_cast<uint8_t*>(mapped.mpData);
        std::memcpy(bytes + offset, data, length);
        if (mode == GpuMapMode::eWriteDiscard) {
            // A discarded map keeps nothing of the old contents: what the update leaves out is
            // zero, never bytes nobody wrote (a constant buffer is read whole).
            std::memset(bytes, 0, offset);
            // With size 256, offset 64 and length 32, the two clears cover bytes 0-63 and the 160
            // bytes from 96, leaving the copied range alone.
            std::memset(bytes + offset + length, 0, size - offset - length);
        }
        gpu->Unmap(buffer->mBuffer, 0);
        return true;
    }
    // For a buffer the box is a byte range with an exclusive right edge: offset 16 and length 32
    // give 16 to 48.
    GpuBox box;
    box.mLeft = offset;
    box.mRight = offset + length;
    gpu->UpdateSubresource(buffer->mBuffer, 0, &box, data, 0, 0);
    return true;
}

void ReleasePlatformBuffer(GFXPlatformBuffer* buffer) {
    if (buffer == nullptr)
        return;
    GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Get();
    // The pending list links buffers through their own fields, so the buffer has to be unlinked
    // before it is deleted or the list would keep a dangling pointer.
    if (buffer->IsPending() && context != nullptr)
        context->ForgetBufferWrite(buffer);
    std::free(buffer->mpCpuCopy);
    if (GpuDevice* device = Device()) {
        device->Release(buffer->mUnordered);
        device->Release(buffer->mView);
        device->Release(buffer->mBuffer);
    }
    GFXPlatform::AccountRelease(GFXPlatform::GetAccounting(), buffer->mMemory);
    delete buffer;
}

// Walks the attributes once, building the input elements and a compact list of the streams they
// use. References are taken after the last step that can fail, so the error paths have no stream
// references to drop.
GFXPlatformVertexLayout* CreatePlatformVertexLayout(const GFXVertexStateDesc& state, const GFXPlatformShader* vertexShader) {
    if (vertexShader == nullptr)
        return nullptr;
    GpuDevice* device = Device();
    KV_FAIL_COND_V_MSG(device == nullptr, nullptr, "No device to make a vertex layout on");
    GpuInputElement elements[kGpuMaxInputElements];
    uint32_t elementCount = 0;
    int32_t streams[kGpuMaxVertexBuffers];
    uint32_t streamCount = 0;
    for (int32_t i = 0; i < state.mAttributeCount; ++i) {
        const GFXPlatformAttributeParams& a = state.mpAttributes[i];
        // The shader's input mask has eight bits per semantic index, with the attribute number
        // inside them: TEXCOORD with index 1 is bit 1 * 8 + 6 = 14. The 64-bit arithmetic keeps
        // large indices from wrapping, and the range test must precede the shift, which is
        // undefined from 64 up. An empty slot (attribute -1, index 0) gives -1 and is skipped.
        const int64_t bit = int64_t(a.mAttributeIndex) * 8 + a.mAttribute;
        if (bit < 0 || bit >= 64 || (vertexShader->mInputMask & (uint64_t(1) << bit)) == 0)
            continue;
        KV_FAIL_COND_V_MSG(a.mBufferIndex >= uint32_t(kGpuMaxVertexBuffers) || elementCount >= uint32_t(kGpuMaxInputElements),
                           nullptr, "Vertex attribute %d reads stream %u", i, a.mBufferIndex);
        const int32_t stream = int32_t(a.mBufferIndex);
        // Renumbers streams in order of first use so that the bound slots have no gaps: attributes
        // reading buffers 5, 2, 5 get slots 0, 1, 0, and `streams` becomes 5, 2.
        uint32_t slot = 0;
        while (slot < streamCount && streams[slot] != stream)
            ++slot;
        if (slot == streamCount)
            streams[streamCount++] = stream;
        GpuInputElement& e = elements[elementCount++];
        e.mpSemantic = GetVertexAttributeSemantic(a.mAttribute);
        e.mSemanticIndex = a.mAttributeIndex;
        e.mFormat = GetVertexElementFormat(a.mFormat);
        e.mSlot = slot;
        e.mOffset = a.mBufferOffset;
    }
    GpuInputLayout input;
    // A shader that reads none of the attributes still gets a layout object, with an empty input
    // layout and no streams. Otherwise the elements are checked against the shader's byte code,
    // which ties the result to that shader's inputs.
    if (elementCount > 0) {
        input = device->CreateInputLayout(elements, elementCount, vertexShader->mByteCode.data(),
                                          vertexShader->mByteCode.size());
        if (!input)
            return nullptr;
    }
    auto* layout = new (std::nothrow) GFXPlatformVertexLayout;
    if (layout == nullptr) {
        device->Release(input);
        return nullptr;
    }
    layout->mLayout = input;
    // Slot s must take its buffer and stride through `streams[s]`, the same mapping that gave the
    // elements their slots. The added reference keeps each buffer alive even if the vertex state
    // lets go of it first.
    for (uint32_t s = 0; s < streamCount; ++s) {
        layout->mStreams[s] = state.mStreamBuffers[streams[s]];
        layout->mStrides[s] = state.mStreamStrides[streams[s]];
        device->AddRef(layout->mStreams[s]);
    }
    layout->mStreamCount = streamCount;
    // Without an index buffer the format stays unknown, whatever the state says.
    if (state.mIndexBuffer) {
        layout->mIndexBuffer = state.mIndexBuffer;
        layout->mIndexFormat = GetVertexElementFormat(state.mIndexFormat);
        device->AddRef(layout->mIndexBuffer);
    }
    return layout;
}

void ReleasePlatformVertexLayout(GFXPlatformVertexLayout* layout) {
    if (layout == nullptr)
        return;
    // Drops the references taken at creation, going by mStreamCount, so that count must not change
    // during the layout's life.
    if (GpuDevice* device = Device()) {
        device->Release(layout->mLayout);
        for (uint32_t s = 0; s < layout->mStreamCount; ++s)
            device->Release(layout->mStreams[s]);
        device->Release(layout->mIndexBuffer);
    }
    GFXPlatform::AccountRelease(GFXPlatform::GetAccounting(), layout->mMemory);
    delete layout;
}
