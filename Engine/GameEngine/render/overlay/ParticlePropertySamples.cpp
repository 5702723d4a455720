/*
 * Owns a heap block of fixed-size samples, interpolates between them and reads or writes them as
 * one raw block. Construction by copy and reading both go through Resize, which drops the old
 * block first, so the pointer and the count change together. Serialization lets the reflected
 * member carry the count and then moves the samples itself.
 */
#include "render/overlay/ParticlePropertySamples.h"

#include <cstring>

#include "core/memory/EngineHeap.h"
#include "core/memory/HeapTypes.h"
#include "meta/containers/ContainerMetaSupport.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"

static_assert(sizeof(ParticlePropertySamples::Sample) == ParticlePropertySamples::kBytesPerSample);

// Resize sets this object's own count before the copy uses it. When the block cannot be had, the
// new table is simply empty.
ParticlePropertySamples::ParticlePropertySamples(const ParticlePropertySamples& other) {
    if (other.mSampleCount > 0 && Resize(other.mSampleCount))
        std::memcpy(static_cast<void*>(mpSamples), other.mpSamples, sizeof(Sample) * size_t(mSampleCount));
}

void ParticlePropertySamples::Clear() {
    if (mpSamples != nullptr)
        EngineHeap::Free(mpSamples);
    mpSamples = nullptr;
    mSampleCount = 0;
}

bool ParticlePropertySamples::Resize(int32_t count) {
    Clear();
    if (count <= 0)
        return count == 0;
    // Widened before multiplying: 100,000,000 samples need 4,800,000,000 bytes, which 32 bits
    // cannot hold.
    const uint64_t bytes = uint64_t(count) * sizeof(Sample);
    if (bytes > EngineHeap::kMaxBlockSize)
        return false;
    void* block = EngineHeap::AllocAligned(bytes, HeapAllocDesc{eHeap_All, 32});
    if (block == nullptr)
        return false;
    std::memset(block, 0, bytes);
    mpSamples = static_cast<Sample*>(block);
    mSampleCount = count;
    return true;
}

ParticlePropertySamples::Sample ParticlePropertySamples::SampleAt(float t) const {
    Sample out;
    if (mSampleCount <= 0)
        return out;
    // Written as a negated comparison so that a NaN, which fails every comparison, lands here too.
    if (!(t > 0.0f))
        t = 0.0f;
    const float last = float(mSampleCount - 1);
    // The range is tested before the cast, because converting a float too large for int32_t is
    // undefined. With 5 samples, t = 2.25 gives i = 2 and f = 0.25, a quarter of the way from
    // sample 2 to 3; t = 9 gives i = 4 and f = 0, the last sample unchanged.
    const float whole = t < last ? float(int32_t(t)) : last;
    const int32_t i = int32_t(whole);
    const float f = t < last ? t - whole : 0.0f;
    const Sample& a = mpSamples[i];
    const Sample& b = mpSamples[i + 1 < mSampleCount ? i + 1 : mSampleCount - 1];
    for (int32_t k = 0; k < kFloatsPerSample; ++k)
        out.mValues[k] = a.mValues[k] + (b.mValues[k] - a.mValues[k]) * f;
    return out;
}

int ParticlePropertySamples::MetaOperation_Serialize(void* pObj, MetaClassDescription* pClassDesc,
                                                     MetaMemberRecord* pMember, void* pUserData) {
    auto* samples = static_cast<ParticlePropertySamples*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    const int result = ::MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (result != eMetaOp_Succeed)
        return result;
    if (stream->IsReading()) {
        // The member pass has just overwritten the count while mpSamples still points to the old
        // block. Zeroing it keeps a refused count from describing memory that is not there.
        const int32_t count = samples->mSampleCount;
        samples->mSampleCount = 0;
        if (count < 0 || !MetaCountFits(stream, count, kBytesPerSample, "ParticlePropertySamples"))
            return eMetaOp_Fail;
        if (!samples->Resize(count))
            return eMetaOp_Fail;
    }
    if (samples->mSampleCount <= 0)
        return eMetaOp_Succeed;
    // Little-endian floats on this platform: the block is the stored form.
    const uint32_t bytes = uint32_t(samples->mSampleCount) * kBytesPerSample;
    if (!stream->SerializeBytes(samples->mpSamples, bytes)) {
        // A partly filled table is dropped, so a failed read leaves it empty.
        if (stream->IsReading())
            samples->Clear();
        return eMetaOp_Fail;
    }
    return eMetaOp_Succeed;
}

MetaClassDescription* MetaTypeDescriptor<ParticlePropertySamples>::Get() {
    return MetaBuildDescription<ParticlePropertySamples>([](MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[1];
        static MetaOperationEntry sOperations[1];
        desc->mpLifecycle = &MetaStandardLifecycle<ParticlePropertySamples>::kTable;
        MetaAddOperation(desc, sOperations[0], eMetaOperation_Serialize, &ParticlePropertySamples::MetaOperation_Serialize);
        MetaMemberList members(desc);
        members.Add(sMembers[0], "mSampleCount", KV_META_OFFSET_OF(ParticlePropertySamples, mSampleCount),
                    GetTypeDescription<int>());
    });
}
