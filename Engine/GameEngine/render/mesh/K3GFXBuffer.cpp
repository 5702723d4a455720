/*
 * Resolves a buffer's stride and moves its contents to the device, reusing the platform buffer
 * when usage and size permit and otherwise replacing it.
 */
#include "render/mesh/K3GFXBuffer.h"

#include "gpu/GpuFormat.h"
#include "render/dx11/GFXPlatformBuffer.h"

K3GFXBuffer::~K3GFXBuffer() {
    ReleasePlatformBuffer(mpPlatformBuffer);
}

uint32_t K3GFXBuffer::GetStride() const {
    if (mStride != 0 || mElementFormat == 0)
        return mStride;
    return GetGpuFormatInfo(GetVertexElementFormat(mElementFormat)).mBlockBytes;
}

bool K3GFXBuffer::Upload(uint32_t count, const void* data) {
    const uint32_t bytes = count * GetStride();
    if (mpPlatformBuffer != nullptr && mUsage != 0 && mUsage != 4 && mpPlatformBuffer->GetSize() >= bytes) {
        mElementCount = count;
        return data == nullptr || UpdatePlatformBuffer(mpPlatformBuffer, data, bytes, 0);
    }
    GFXPlatformBufferDesc desc;
    desc.mMemoryCategory = mMemoryCategory;
    desc.mUsage = mUsage;
    desc.mElementFormat = mElementFormat;
    desc.mFlags = mFlags;
    desc.mStride = GetStride();
    desc.mpInitialData = data;
    desc.mSize = bytes;
    // The replacement is created before the old buffer is released, so a refusal by the device
    // leaves the previous buffer and its element count as they were.
    GFXPlatformBuffer* buffer = CreatePlatformBuffer(desc);
    if (buffer == nullptr)
        return false;
    ReleasePlatformBuffer(mpPlatformBuffer);
    mpPlatformBuffer = buffer;
    mElementCount = count;
    return true;
}
