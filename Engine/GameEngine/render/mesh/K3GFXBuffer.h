#pragma once
// A GPU buffer: its shape (usage, element format, binding flags, element count, stride), the
// device buffer behind it, written from whole element blocks, and what it is made from: a CPU
// copy for contents built at run time, or the window of a mesh file's payload that a loaded
// buffer keeps until its device buffer exists.
//
// Stored layout (mesh vertex states), in member order: mResourceUsage (mUsage, int32),
// mBufferFormat (mElementFormat, int32), mBufferUsage (mFlags, uint32), mCount
// (mElementCount, uint32), mStride (uint32). The contents are not among the members: a writer
// puts mCount x mStride bytes into the stream's payload section, and a reader takes the next
// that many payload bytes as the buffer's payload window.
#include <cstdint>

#include "core/text/MetaTypeName.h"
#include "core/base/Ptr.h"
#include "meta/reflection/MetaStreamStorage.h"
#include "meta/reflection/TypeDescription.h"
#include "render/core/K3GFXResource.h"

struct GFXPlatformBuffer;
class MetaStream;

class K3GFXBuffer : public K3GFXResource {
public:
    K3GFXBuffer() = default;
    ~K3GFXBuffer() override;

    // Bytes of `count` elements; the stride of a format buffer without one is its format's size.
    uint32_t GetStride() const;
    uint32_t GetSize() const { return mElementCount * GetStride(); }
    // mElementCount x stride without wrapping.
    uint64_t GetByteSize() const { return uint64_t(mElementCount) * GetStride(); }
    // Writes `count` elements (null: no contents): in place when the usage allows it (not 0
    // or 4) and the buffer holds them, else by making the device buffer again. False when the
    // device refuses.
    bool Upload(uint32_t count, const void* data);
    // The device buffer's size once it exists, else the bytes of the elements.
    uint32_t GetGPUMemorySize() const;

    // A CPU copy of at least `count` elements (32-byte aligned): the one there when it is large
    // enough, else a new one (old contents not kept). Null when memory runs out.
    uint8_t* ReserveCPUData(uint32_t count);
    uint8_t* GetCPUData() { return ReserveCPUData(mElementCount); }
    void ReleaseCPUData();
    void OnZeroReferences() override { ReleaseCPUData(); }

    // Reading a mesh: takes the next GetByteSize() bytes of the stream's payload section as
    // this buffer's payload window. False (console message) when the section holds fewer;
    // true without a window when the stream has no payload section to switch to.
    bool LoadPayload(MetaStream* stream);
    bool HasPayload() const { return mpPayload != nullptr; }
    // Copies the payload window into `pDest` (GetByteSize() bytes). False without a window or
    // when the read comes up short.
    bool ReadPayload(void* pDest) const;
    // Makes the device buffer from the payload window and lets the window go; the window
    // stays for another try when the device refuses.
    bool CreateFromPayload();

    // Operation 74: the members, then the contents as above.
    static int MetaOperation_Serialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                       void* pUserData);

    int32_t mMemoryCategory = 0;
    int32_t mUsage = 0;           // 0-4, as platform buffers
    int32_t mElementFormat = 0;   // vertex element format; 0 structured
    uint32_t mFlags = 0;          // platform buffer flags
    uint32_t mElementCount = 0;
    uint32_t mStride = 0;
    GFXPlatformBuffer* mpPlatformBuffer = nullptr;
    uint8_t* mpCPUData = nullptr;
    uint32_t mCPUCapacity = 0;    // elements the CPU copy holds
    Ptr<MetaStreamStorage> mpPayload;
};

KV_META_CLASS_NAME(K3GFXBuffer)
KV_META_DECLARE_TYPE(K3GFXBuffer)
