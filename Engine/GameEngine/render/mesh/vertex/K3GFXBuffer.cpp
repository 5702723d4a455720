/*
 * Creates, fills and releases the device buffer behind vertex and index data, and moves its bytes
 * between a mesh stream, memory and the device. On loading, the members are read first,
 * LoadPayload then claims a window of the payload section, and a creation job turns that window
 * into a device buffer through CreateFromPayload and Upload. Contents built at run time go from
 * the CPU copy to Upload directly. Sizes come from element count times stride, so both must be set
 * before any of these steps. StartCreateJob counts the attempts and tells the last job to report a
 * refusal.
 */
#include "render/mesh/vertex/K3GFXBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/console/ConsoleBase.h"
#include "core/console/ErrorMacros.h"
#include "core/jobs/JobScheduler.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/types/MetaLifecycles.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "render/dx11/GFXPlatform.h"
#include "render/dx11/GFXPlatformBuffer.h"

namespace {

constexpr std::align_val_t kCPUDataAlignment{32};
// Payload windows are read in pieces of at most this many bytes.
constexpr uint32_t kReadPiece = 1u << 30;

}  // namespace

K3GFXBuffer::~K3GFXBuffer() {
    ReleasePlatformBuffer(mpPlatformBuffer);
    ReleaseCPUData();
}

void K3GFXBuffer::ReleaseDeviceObjects() {
    // The wait has to come before the release, and the pointer is cleared so that a later Upload
    // makes a new device buffer.
    Wait();  // a creation job still running would set the device buffer after this
    ReleasePlatformBuffer(mpPlatformBuffer);
    mpPlatformBuffer = nullptr;
}

uint32_t K3GFXBuffer::GetFormatSize(int32_t format) {
    const GFXVertexFormat* row = GFXPlatform::GetFormatRow(format);
    return row != nullptr ? row->mSize : 0u;
}

uint32_t K3GFXBuffer::GetStride() const {
    // An explicit stride wins over the format's size. With stride 0 and format 0 the answer is 0,
    // which makes GetByteSize 0 and the buffer count as empty.
    if (mStride != 0 || mElementFormat == 0)
        return mStride;
    return GetFormatSize(mElementFormat);
}

// Sets no element format, so the stride given here is the one source of the element size;
// AddVertexBuffer passes the padded end of its last element.
K3GFXBuffer* K3GFXBuffer::CreateVertexBuffer(uint32_t count, uint32_t stride, int32_t resourceUsage) {
    auto* buffer = new K3GFXBuffer();
    buffer->mFlags = eGFXBuffer_Vertex;
    buffer->mUsage = resourceUsage;
    buffer->mElementCount = count;
    buffer->mStride = stride;
    return buffer;
}

K3GFXBuffer* K3GFXBuffer::CreateIndexBuffer(uint32_t count, int32_t format, int32_t resourceUsage) {
    return CreateWithFormat(eGFXBuffer_Index, count, format, resourceUsage);
}

K3GFXBuffer* K3GFXBuffer::CreateWithFormat(uint32_t bufferUsage, uint32_t count, int32_t format,
                                           int32_t resourceUsage) {
    auto* buffer = new K3GFXBuffer();
    buffer->mFlags = bufferUsage;
    buffer->mElementFormat = format;
    buffer->mUsage = resourceUsage;
    buffer->mElementCount = count;
    // The stride is fixed now from the format table. An unknown format gives 0, and the buffer
    // then has no bytes whatever its count.
    buffer->mStride = GetFormatSize(format);
    return buffer;
}

bool K3GFXBuffer::Upload(uint32_t count, const void* data) {
    // The product is taken in 64 bits because it can wrap in 32: 268,435,457 elements of 16 bytes
    // are 4,294,967,312 bytes, which would wrap to 16 and pass as a tiny buffer.
    const uint64_t wide = uint64_t(count) * GetStride();
    KV_FAIL_COND_V_MSG(wide > UINT32_MAX, false, "Buffer of %u x %u bytes is larger than a device buffer", count,
                       GetStride());
    const uint32_t bytes = uint32_t(wide);
    // The fit is judged in bytes: a 1600-byte device buffer takes 80 elements of 16 bytes (1280)
    // in place, while 120 (1920) need a new one. Null data in place changes the count alone and
    // leaves the old bytes.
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
    // The new buffer is made before the old one is released, so a refusal leaves the previous
    // device buffer and element count as they were.
    GFXPlatformBuffer* buffer = CreatePlatformBuffer(desc);
    if (buffer == nullptr)
        return false;
    ReleasePlatformBuffer(mpPlatformBuffer);
    mpPlatformBuffer = buffer;
    mElementCount = count;
    return true;
}

uint32_t K3GFXBuffer::GetGPUMemorySize() const {
    if (mpPlatformBuffer != nullptr && mpPlatformBuffer->GetSize() != 0)
        return mpPlatformBuffer->GetSize();
    // A size past 32 bits is clamped to the largest value, not wrapped to a small one.
    return uint32_t(std::min<uint64_t>(GetByteSize(), UINT32_MAX));
}

uint8_t* K3GFXBuffer::ReserveCPUData(uint32_t count) {
    // Capacity counts elements, not bytes, so a copy is good for the stride it was reserved with.
    // Asking for more elements frees the old copy, and pointers handed out earlier die with it.
    if (mpCPUData != nullptr && mCPUCapacity >= count)
        return mpCPUData;
    ReleaseCPUData();
    const uint64_t bytes = uint64_t(count) * GetStride();
    // Null therefore also means a count or stride of 0, not just a failed allocation.
    if (bytes == 0 || bytes > SIZE_MAX)
        return nullptr;
    mpCPUData = static_cast<uint8_t*>(::operator new(size_t(bytes), kCPUDataAlignment, std::nothrow));
    if (mpCPUData != nullptr)
        mCPUCapacity = count;
    return mpCPUData;
}

void K3GFXBuffer::ReleaseCPUData() {
    // Memory from the aligned operator new must go back through the delete that takes the same
    // alignment.
    if (mpCPUData != nullptr)
        ::operator delete(mpCPUData, kCPUDataAlignment);
    mpCPUData = nullptr;
    mCPUCapacity = 0;
}

bool K3GFXBuffer::LoadPayload(MetaStream* stream) {
    mpPayload = nullptr;
    const uint64_t bytes = GetByteSize();
    // An empty buffer claims nothing, so the next buffer's window still starts at the right
    // payload byte.
    if (bytes == 0 || !stream->BeginPayloadSection())
        return true;
    const uint64_t left = stream->GetBytesLeft();
    const bool fits = bytes <= left;
    if (fits)
        mpPayload = stream->ReadStorage(bytes);
    // The section is closed before either failure is reported, so that each successful
    // BeginPayloadSection has its end on the failing paths too.
    stream->EndPayloadSection();
    KV_FAIL_COND_V_MSG(!fits, false, "Buffer of %u x %u bytes, but only %llu payload bytes remain", mElementCount,
                       GetStride(), static_cast<unsigned long long>(left));
    KV_FAIL_COND_V_MSG(mpPayload == nullptr, false, "No payload window for a buffer of %llu bytes",
                       static_cast<unsigned long long>(bytes));
    return true;
}

bool K3GFXBuffer::ReadPayload(void* pDest) const {
    if (mpPayload == nullptr)
        return false;
    const uint64_t bytes = GetByteSize();
    auto* dest = static_cast<uint8_t*>(pDest);
    for (uint64_t at = 0; at < bytes;) {
        // A window of 2.5 GiB is read as pieces of 1, 1 and 0.5 GiB. A piece that delivers fewer
        // bytes than asked fails the whole read, even if earlier pieces have already been written
        // to the destination.
        const uint32_t piece = uint32_t(std::min<uint64_t>(bytes - at, kReadPiece));
        uint32_t done = 0;
        if (!mpPayload->Read(at, dest + at, piece, MetaStreamReadSettings{}, &done) || done != piece)
            return false;
        at += piece;
    }
    return true;
}

bool K3GFXBuffer::CreateFromPayload() {
    const uint64_t bytes = GetByteSize();
    KV_FAIL_COND_V_MSG(bytes > UINT32_MAX, false, "Buffer of %llu bytes is larger than a device buffer",
                       static_cast<unsigned long long>(bytes));
    std::vector<uint8_t> contents;
    if (mpPayload != nullptr) {
        contents.resize(size_t(bytes));
        if (!ReadPayload(contents.data()))
            return false;
    }
    // Without a window the device buffer is still made, at full size but with no initial contents.
    if (!Upload(mElementCount, contents.empty() ? nullptr : contents.data()))
        return false;
    // Letting the window go also marks the buffer as finished: RetryFailedBuffers passes over
    // buffers that have none. The returns above keep it.
    mpPayload = nullptr;
    // A vertex stream a pass reads as a resource (the skinning source of a mesh skinned on the
    // GPU) keeps its bytes: the instances that skin it build their source from them.
    if ((mFlags & eGFXBuffer_ShaderResource) != 0 && !contents.empty())
        if (uint8_t* copy = ReserveCPUData(mElementCount))
            std::memcpy(copy, contents.data(), contents.size());
    return true;
}

// The reference a creation job's owner took, dropped once the scheduler has reported the end.
static void ReleaseBufferForJob(JobOwnerBase* owner) {
    // The cast goes down to the whole buffer first, since the job owner and the counted resource
    // are separate bases of it.
    K3GFXResource::ModifyRefCount(static_cast<K3GFXBuffer*>(owner), -1);
}

void K3GFXBuffer::Arm(const JobHandleBase& handle) {
    // The reference is taken before Start because the handle may name a job that has already
    // ended, and the callback must not drop a count that was never added.
    K3GFXResource::ModifyRefCount(this, 1);
    Start(handle, &ReleaseBufferForJob);
}

JobHandleBase K3GFXBuffer::StartCreateJob() {
    // Out of attempts, the buffer is armed with a finished job of result 3, so waiting on it
    // returns at once and still reads as a failure.
    if (mCreateAttempts >= kMaxCreateAttempts) {
        JobHandleBase failed = JobScheduler::GetCompletedJob(3);
        Arm(failed);
        return failed;
    }
    // Attempts 1 and 2 stay silent and the third sets the flag. It is set before Submit, as a
    // worker may start the job straight away.
    if (++mCreateAttempts == kMaxCreateAttempts)
        mbReportFailure = true;
    JobScheduler* scheduler = JobScheduler::Get();
    JobHandleBase handle = scheduler != nullptr ? scheduler->Submit(new K3MeshBufferCreateJob(this))
                                                : JobScheduler::GetCompletedJob(K3MeshBufferCreateJob::Run(*this));
    Arm(handle);
    return handle;
}

Job* K3MeshBufferCreateJob::Execute(JobWorker*) {
    SetResult(Run(*mpBuffer));
    return nullptr;  // the reference goes with the job, after the owner has heard of its end
}

int32_t K3MeshBufferCreateJob::Run(K3GFXBuffer& buffer) {
    int32_t result = 0;
    if (!buffer.HasPayload())
        result = buffer.GetByteSize() == 0 ? 0 : 2;
    else if (!buffer.CreateFromPayload())
        result = 3;
    // The flag is cleared as it is used, which keeps the message to one per buffer.
    if (result == 3 && buffer.mbReportFailure) {
        buffer.mbReportFailure = false;
        ConsolePrintf("A buffer of %u x %u bytes could not be made after %d attempts; it is left out\n",
                      buffer.mElementCount, buffer.GetStride(), K3GFXBuffer::kMaxCreateAttempts);
    }
    return result;
}

int K3GFXBuffer::MetaOperation_Serialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                         void* pUserData) {
    auto* buffer = static_cast<K3GFXBuffer*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    // The members go first, as the byte count below depends on them. A reading stream stops after
    // this; its contents are claimed later by LoadPayload.
    const int result = ::MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (result != eMetaOp_Succeed || !stream->IsWriting())
        return result;
    const uint64_t bytes = buffer->GetByteSize();
    if (bytes == 0)
        return eMetaOp_Succeed;
    std::vector<uint8_t> kept;
    const void* contents = nullptr;
    // A CPU copy with fewer elements than the buffer is passed over, because writing from it would
    // run past its end.
    if (buffer->mpCPUData != nullptr && buffer->mCPUCapacity >= buffer->mElementCount) {
        contents = buffer->mpCPUData;
    } else if (buffer->mpPayload != nullptr) {
        // A loaded buffer whose device buffer is not made yet still has its bytes in its window.
        kept.resize(size_t(bytes));
        if (!buffer->ReadPayload(kept.data()))
            return eMetaOp_Fail;
        contents = kept.data();
    } else {
        return eMetaOp_Succeed;  // built on the GPU: nothing to store
    }
    KV_FAIL_COND_V_MSG(bytes > UINT32_MAX, eMetaOp_Fail, "Buffer of %llu bytes is too large to store",
                       static_cast<unsigned long long>(bytes));
    if (!stream->BeginPayloadSection())
        return eMetaOp_Fail;
    const bool written = stream->SerializeBytes(const_cast<void*>(contents), uint32_t(bytes));
    stream->EndPayloadSection();
    return written ? eMetaOp_Succeed : eMetaOp_Fail;
}

MetaClassDescription* MetaTypeDescriptor<K3GFXBuffer>::Get() {
    using T = K3GFXBuffer;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        // Static records outlive this lambda. The memory category is not among them, so a newly
        // loaded buffer keeps its default of 0.
        static MetaMemberRecord m[5];
        static MetaOperationEntry sOp;
        desc->mpLifecycle = &MetaUncopiedLifecycle<T>::kTable;
        MetaAddOperation(desc, sOp, eMetaOperation_Serialize, &K3GFXBuffer::MetaOperation_Serialize);
        MetaMemberList l(desc);
        const auto UInt = GetTypeDescription<uint32_t>();
        l.Add(m[0], "mResourceUsage", KV_META_OFFSET_OF(T, mUsage), GetTypeDescription<int>(), kMetaMember_EnumValues);
        l.Add(m[1], "mBufferFormat", KV_META_OFFSET_OF(T, mElementFormat), GetTypeDescription<int>(),
              kMetaMember_EnumValues);
        l.Add(m[2], "mBufferUsage", KV_META_OFFSET_OF(T, mFlags), UInt);
        l.Add(m[3], "mCount", KV_META_OFFSET_OF(T, mElementCount), UInt);
        l.Add(m[4], "mStride", KV_META_OFFSET_OF(T, mStride), UInt);
    });
}
