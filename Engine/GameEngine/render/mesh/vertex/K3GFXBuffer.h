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

#include "core/jobs/Job.h"
#include "core/text/MetaTypeName.h"
#include "core/base/Ptr.h"
#include "meta/reflection/values/MetaStreamStorage.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "render/core/JobOwnerBase.h"
#include "render/core/K3GFXResource.h"

struct GFXPlatformBuffer;
class MetaStream;

// The job owner holds the buffer's creation job: made by a K3MeshBufferCreateJob on a job
// worker from the payload window, retried a bounded number of times when the device refuses.
class K3GFXBuffer : public K3GFXResource, public JobOwnerBase {
public:
    // Creation jobs a buffer gets before it is reported and given up on.
    static constexpr int32_t kMaxCreateAttempts = 3;

    K3GFXBuffer() = default;
    ~K3GFXBuffer() override;

    // New buffers (no device buffer yet): vertex data of `count` x `stride` bytes; indices of
    // `format` (stride its size); and any binding `bufferUsage` of elements of `format`.
    static K3GFXBuffer* CreateVertexBuffer(uint32_t count, uint32_t stride, int32_t resourceUsage);
    static K3GFXBuffer* CreateIndexBuffer(uint32_t count, int32_t format, int32_t resourceUsage);
    static K3GFXBuffer* CreateWithFormat(uint32_t bufferUsage, uint32_t count, int32_t format, int32_t resourceUsage);
    // Whether a device buffer of `usage` made for `capacity` elements takes `count` in place.
    static bool CanUpdateInPlace(int32_t usage, uint32_t capacity, uint32_t count) {
        return usage != 0 && usage != 4 && capacity >= count;
    }

    // The byte size of one element of vertex element format `format`, from the platform's
    // format table (the packed formats 39 to 41 included); 0 for an unknown format.
    static uint32_t GetFormatSize(int32_t format);
    // Bytes of `count` elements; the stride of a format buffer without one is its format's size.
    uint32_t GetStride() const;
    uint32_t GetSize() const { return mElementCount * GetStride(); }
    // mElementCount x stride without wrapping.
    uint64_t GetByteSize() const { return uint64_t(mElementCount) * GetStride(); }
    // Writes `count` elements (null: no contents): in place when the usage allows it (not 0
    // or 4) and the buffer holds them, else by making the device buffer again. False when the
    // device refuses.
    bool Upload(uint32_t count, const void* data);
    // The CPU copy's elements (mCPUCapacity of them) into the device buffer; true without one.
    bool Upload() { return mpCPUData == nullptr || Upload(mCPUCapacity, mpCPUData); }
    // The device buffer's size once it exists, else the bytes of the elements.
    uint32_t GetGPUMemorySize() const;

    // A CPU copy of at least `count` elements (32-byte aligned): the one there when it is large
    // enough, else a new one (old contents not kept). Null when memory runs out.
    uint8_t* ReserveCPUData(uint32_t count);
    uint8_t* GetCPUData() { return ReserveCPUData(mElementCount); }
    void ReleaseCPUData();
    void OnZeroReferences() override { ReleaseCPUData(); }
    // Renderer shutdown: the device buffer goes (after its creation job); the payload window and
    // the CPU copy stay with the buffer.
    void ReleaseDeviceObjects() override;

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
    // Starts a K3MeshBufferCreateJob for the payload window and arms the buffer's job owner
    // with it; answers the job's handle. Without a job scheduler the job runs here. Once the
    // attempts are used up (reported once on the console) the handle names a failed job.
    JobHandleBase StartCreateJob();
    int32_t GetCreateAttempts() const { return mCreateAttempts; }
    // Arms the job owner with `handle`, holding a reference until the scheduler reports its end.
    void Arm(const JobHandleBase& handle);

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

private:
    friend class K3MeshBufferCreateJob;

    int32_t mCreateAttempts = 0;
    bool mbReportFailure = false;  // the last attempt reports a refusal
};

// Makes a loaded buffer's device buffer from its payload window. Results: 0 made (or nothing
// to make: no bytes), 2 no payload window or a short read, 3 the device refused (the window
// stays for another attempt).
class K3MeshBufferCreateJob final : public Job {
public:
    explicit K3MeshBufferCreateJob(K3GFXBuffer* buffer) : mpBuffer(buffer) {}
    Job* Execute(JobWorker* worker) override;
    // The work of the job, on the calling thread; answers the result.
    static int32_t Run(K3GFXBuffer& buffer);

private:
    Ptr<K3GFXBuffer> mpBuffer;
};

KV_META_CLASS_NAME(K3GFXBuffer)
KV_META_DECLARE_TYPE(K3GFXBuffer)
