#pragma once
// Device buffers and vertex layouts. A buffer is made from a description (usage, element
// format, binding flags, stride, size, first contents) with its shader and unordered views;
// uniform buffers updated from time to time keep a CPU copy that the platform context writes
// whole before drawing. A vertex layout binds a vertex state's streams for one vertex shader.
#include <cstdint>

#include "gpu/GpuTypes.h"
#include "render/dx11/GFXPlatform.h"

struct GFXPlatformShader;

// Binding flags of a buffer.
enum GFXBufferFlags : uint32_t {
    eGFXBuffer_Vertex = 0x1,
    eGFXBuffer_Index = 0x2,
    eGFXBuffer_Uniform = 0x4,
    eGFXBuffer_ShaderResource = 0x8,
    eGFXBuffer_UnorderedAccess = 0x10,
    eGFXBuffer_Raw = 0x20,
    eGFXBuffer_IndirectArgs = 0x40,
};

// Buffer usages: 0 immutable, 1 default (uniform buffers: dynamic with a CPU copy), 2 dynamic
// rewritten whole, 3 dynamic appended, 4 default.
constexpr int32_t kGFXVertexElementFormatCount = 39;
// The device format of a vertex element format (0-38); unknown outside.
GpuFormat GetVertexElementFormat(int32_t elementFormat);
// The semantic name of a vertex attribute (0-6); null outside.
const char* GetVertexAttributeSemantic(int32_t attribute);

struct GFXPlatformBufferDesc {
    int32_t mMemoryCategory = 0;    // 0: chosen by the flags
    int32_t mUsage = 0;
    int32_t mElementFormat = 0;     // 0: structured
    uint32_t mFlags = 0;
    uint32_t mStride = 0;
    const void* mpInitialData = nullptr;
    uint32_t mSize = 0;
};

struct GFXPlatformBuffer {
    uint32_t mTypeTag = 2;
    GFXAccountedResource mMemory;
    GpuBuffer mBuffer;
    GpuShaderView mView;
    GpuUnorderedView mUnordered;
    GFXPlatformBuffer* mpPrev = nullptr;  // in the platform context's pending-write list
    GFXPlatformBuffer* mpNext = nullptr;
    int32_t mUsage = 0;
    GpuUsage mGpuUsage = GpuUsage::eDefault;
    uint32_t mSizeAndPending = 0;         // 31 bits of rounded size; the top bit while pending
    uint8_t* mpCpuCopy = nullptr;         // dynamic uniform buffers only, 32-byte aligned

    static constexpr uint32_t kPendingBit = 0x80000000u;
    uint32_t GetSize() const { return mSizeAndPending & ~kPendingBit; }
    bool IsPending() const { return (mSizeAndPending & kPendingBit) != 0; }
};

// Makes a buffer; null when the description is refused or memory runs out (the size is added
// to the thread's failed CPU or GPU allocation tally).
GFXPlatformBuffer* CreatePlatformBuffer(const GFXPlatformBufferDesc& desc);
// Writes `length` bytes at `offset` (clamped to the buffer). False when a map fails; the
// buffer keeps its old contents.
bool UpdatePlatformBuffer(GFXPlatformBuffer* buffer, const void* data, uint32_t length, uint32_t offset);
void ReleasePlatformBuffer(GFXPlatformBuffer* buffer);

// One attribute of a vertex state: which (attribute, semantic index) it is, its element
// format, and where one vertex of its vertex-buffer slot holds it. An empty slot has the
// attribute -1. `mExtraFlag` is the adding caller's mark (0 or 1): never stored, and not read
// by the input layout.
struct GFXPlatformAttributeParams {
    int32_t mAttribute = -1;      // 0 position ... 6 texture coordinate
    int32_t mFormat = 4;          // vertex element format
    int32_t mExtraFlag = 0;
    uint32_t mAttributeIndex = 0;
    uint32_t mBufferIndex = 0;
    uint32_t mBufferOffset = 0;
    bool operator==(const GFXPlatformAttributeParams&) const = default;
};

// What a vertex layout is made from: the attributes, the streams' buffers and strides, and
// an optional index buffer with its element format.
struct GFXVertexStateDesc {
    const GFXPlatformAttributeParams* mpAttributes = nullptr;
    int32_t mAttributeCount = 0;
    GpuBuffer mStreamBuffers[kGpuMaxVertexBuffers];
    uint32_t mStreamStrides[kGpuMaxVertexBuffers] = {};
    GpuBuffer mIndexBuffer;
    int32_t mIndexFormat = 16;    // vertex element format: 16 is R16_UINT
};

struct GFXPlatformVertexLayout {
    uint32_t mTypeTag = 3;
    GpuInputLayout mLayout;
    GpuBuffer mIndexBuffer;
    GpuFormat mIndexFormat = GpuFormat::eUnknown;
    GpuBuffer mStreams[kGpuMaxVertexBuffers];
    uint32_t mStrides[kGpuMaxVertexBuffers] = {};
    uint32_t mOffsets[kGpuMaxVertexBuffers] = {};
    uint32_t mStreamCount = 0;
    GFXAccountedResource mMemory;
};

// Makes the layout of the attributes the vertex shader reads; null without a shader or when
// the device refuses the layout.
GFXPlatformVertexLayout* CreatePlatformVertexLayout(const GFXVertexStateDesc& state, const GFXPlatformShader* vertexShader);
void ReleasePlatformVertexLayout(GFXPlatformVertexLayout* layout);
