/*
 * Builds vertex states in memory and moves them through meta streams. Attributes live in one flat
 * array, keyed by attribute and index, and each names the buffer slot and byte offset it is
 * fetched from; adding a buffer fills both sides together. Serialization runs in two stages when
 * reading: first the counts, attributes and buffer members, then the payload windows. Input
 * layouts made elsewhere for a state are dropped through one process-wide callback.
 */
#include "render/mesh/K3GFXVertexState.h"

#include <atomic>
#include <cstddef>
#include <new>

#include "core/console/ConsoleBase.h"
#include "core/console/ErrorMacros.h"
#include "gpu/GpuFormat.h"
#include "meta/reflection/IntrinsicTypes.h"
#include "meta/types/MetaLifecycles.h"
#include "meta/reflection/MetaOperation.h"
#include "meta/reflection/MetaSerialize.h"
#include "meta/reflection/MetaStream.h"

namespace {

// Shared by all vertex states. It is atomic so that it can be installed while other threads drop
// layouts.
std::atomic<K3GFXVertexState::InputLayoutRemover> sRemover{nullptr};

int SerializeWith(MetaClassDescription* type, void* object, MetaStream* stream) {
    return Meta_RunOperation(eMetaOperation_Serialize, object, type, nullptr, stream);
}

// A buffer slot read from the data: a new buffer replaces whatever was there.
int SerializeBuffer(Ptr<K3GFXBuffer>& slot, MetaStream* stream) {
    if (stream->IsReading())
        slot = new (std::nothrow) K3GFXBuffer();
    // Writing allocates nothing, so a null slot within the counted buffers ends the operation here
    // as well.
    if (slot == nullptr)
        return eMetaOp_OutOfMemory;
    return SerializeWith(GetTypeDescription<K3GFXBuffer>(), slot.Get(), stream);
}

}  // namespace

void K3GFXVertexState::SetInputLayoutRemover(InputLayoutRemover remover) {
    sRemover.store(remover);
}

void K3GFXVertexState::RemoveInputLayouts() {
    // The pointer is loaded once, so the one tested is the one called even if another is installed
    // in between.
    if (InputLayoutRemover remover = sRemover.load())
        remover(this);
}

int32_t K3GFXVertexState::FindAttribute(int32_t attribute, uint32_t index) const {
    for (uint32_t i = 0; i < mAttributeCount; ++i)
        if (mAttributes[i].mAttribute == attribute && mAttributes[i].mAttributeIndex == index)
            return int32_t(i);
    return -1;
}

K3GFXBuffer* K3GFXVertexState::AddVertexBuffer(uint32_t vertexCount, const VertexElement* elements,
                                               uint32_t elementCount, int32_t resourceUsage, int32_t extraFlag,
                                               int32_t* pOutSlots) {
    KV_FAIL_COND_V_MSG(mVertexBufferCount >= kMaxVertexBuffers, nullptr, "Vertex state holds %u buffers already",
                       kMaxVertexBuffers);
    // New slots are counted before anything changes, so a refusal leaves the state as it was. With
    // 30 attributes in use, three elements of which one is already present need 2 slots and fit
    // exactly; three new ones are refused.
    uint32_t newSlots = 0;
    for (uint32_t e = 0; e < elementCount; ++e)
        newSlots += FindAttribute(elements[e].mAttribute, uint32_t(elements[e].mAttributeIndex)) < 0 ? 1 : 0;
    KV_FAIL_COND_V_MSG(mAttributeCount + newSlots > kMaxAttributes, nullptr, "Vertex state has no room for %u attributes",
                       newSlots);
    const uint32_t bufferSlot = mVertexBufferCount++;
    uint32_t offset = 0;
    for (uint32_t e = 0; e < elementCount; ++e) {
        const VertexElement& element = elements[e];
        int32_t slot = FindAttribute(element.mAttribute, uint32_t(element.mAttributeIndex));
        // A known attribute keeps its slot number and is only pointed at the new buffer below, so
        // there is one source per attribute and index. The older buffer keeps its stride and its
        // bytes for that element.
        if (slot < 0) {
            slot = int32_t(mAttributeCount++);
            mAttributes[slot].mAttribute = element.mAttribute;
            mAttributes[slot].mAttributeIndex = uint32_t(element.mAttributeIndex);
        }
        GFXPlatformAttributeParams& params = mAttributes[slot];
        params.mBufferIndex = bufferSlot;
        params.mBufferOffset = offset;
        params.mFormat = element.mFormat;
        params.mExtraFlag = extraFlag;
        const uint32_t size = GetGpuFormatInfo(GetVertexElementFormat(element.mFormat)).mBlockBytes;
        // Adding 3 and clearing the low two bits rounds up to a multiple of 4. Elements of 12, 6
        // and 4 bytes land at 0, 12 and 20 (12 + 6 + 3 = 21, cut to 20), and the final offset, 24,
        // becomes the stride.
        offset = (offset + size + 3) & ~3u;
        if (pOutSlots != nullptr)
            pOutSlots[e] = slot;
    }
    // Only the shape is set here; the device buffer appears once the caller uploads. The state's
    // slot holds the reference, so the returned raw pointer is good only while something still
    // holds the buffer.
    auto* buffer = new K3GFXBuffer();
    buffer->mFlags = eGFXBuffer_Vertex;
    buffer->mUsage = resourceUsage;
    buffer->mElementCount = vertexCount;
    buffer->mStride = offset;
    mpVertexBuffers[bufferSlot] = buffer;
    return buffer;
}

uint32_t K3GFXVertexState::GetVertexCount() const {
    uint32_t count = 0;
    // Takes the maximum, not the sum: buffers are parallel streams over the same vertices, so
    // streams of 100 and 4 elements give 100.
    for (uint32_t i = 0; i < mVertexBufferCount; ++i)
        if (mpVertexBuffers[i] != nullptr && mpVertexBuffers[i]->mElementCount > count)
            count = mpVertexBuffers[i]->mElementCount;
    return count;
}

uint64_t K3GFXVertexState::GetGPUMemorySize() const {
    uint64_t bytes = mpIndexBuffer != nullptr ? mpIndexBuffer->GetGPUMemorySize() : 0;
    for (uint32_t i = 0; i < mVertexBufferCount; ++i)
        if (mpVertexBuffers[i] != nullptr)
            bytes += mpVertexBuffers[i]->GetGPUMemorySize();
    return bytes;
}

int K3GFXVertexState::MetaOperation_Serialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                              void* pUserData) {
    auto* state = static_cast<K3GFXVertexState*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    // The default operation handles the three registered counts first, since everything after them
    // is sized by those counts.
    int result = ::MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (result != eMetaOp_Succeed)
        return result;
    // The counts come from the file: past the fixed slots they would index beyond them.
    if (state->mVertexBufferCount > kMaxVertexBuffers || state->mAttributeCount > kMaxAttributes) {
        ConsolePrintf("Vertex state of %u buffers and %u attributes, beyond its %u and %u slots\n",
                      state->mVertexBufferCount, state->mAttributeCount, kMaxVertexBuffers, kMaxAttributes);
        // Zeroed so that later loops over this state, such as the memory and vertex totals, cannot
        // run past the fixed arrays after the failure.
        state->mVertexBufferCount = 0;
        state->mAttributeCount = 0;
        return eMetaOp_Fail;
    }
    MetaClassDescription* attributeType = GetTypeDescription<GFXPlatformAttributeParams>();
    for (uint32_t i = 0; i < state->mAttributeCount; ++i)
        if ((result = SerializeWith(attributeType, &state->mAttributes[i], stream)) != eMetaOp_Succeed)
            return result;
    // When writing, the flag is taken from the pointer; when reading, the stream's value replaces
    // it.
    bool indexed = state->mpIndexBuffer != nullptr;
    if (!stream->SerializeBool(&indexed))
        return eMetaOp_Fail;
    if (indexed && (result = SerializeBuffer(state->mpIndexBuffer, stream)) != eMetaOp_Succeed)
        return result;
    // A state that is read again may still hold an index buffer from before, which must not
    // survive data that has none.
    if (!indexed && stream->IsReading())
        state->mpIndexBuffer = nullptr;
    for (uint32_t i = 0; i < state->mVertexBufferCount; ++i)
        if ((result = SerializeBuffer(state->mpVertexBuffers[i], stream)) != eMetaOp_Succeed)
            return result;
    if (stream->IsWriting())
        return eMetaOp_Succeed;
    // Clears slots left from an earlier, larger state: reading 2 buffers over 5 empties slots 2 to
    // 4.
    for (uint32_t i = state->mVertexBufferCount; i < kMaxVertexBuffers; ++i)
        state->mpVertexBuffers[i] = nullptr;
    // Each call takes the next bytes of the payload section, sized by that buffer's count and
    // stride. The members must therefore be read already, and the order has to match the one the
    // buffers were written in: index buffer, then vertex buffers by slot.
    if (state->mpIndexBuffer != nullptr && !state->mpIndexBuffer->LoadPayload(stream))
        return eMetaOp_Fail;
    for (uint32_t i = 0; i < state->mVertexBufferCount; ++i)
        if (!state->mpVertexBuffers[i]->LoadPayload(stream))
            return eMetaOp_Fail;
    return eMetaOp_Succeed;
}

// The order of the members is the stored order. mExtraFlag is not registered, so it is not part of
// the stream and reading leaves it untouched.
MetaClassDescription* MetaTypeDescriptor<GFXPlatformAttributeParams>::Get() {
    using T = GFXPlatformAttributeParams;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaMemberRecord m[5];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        const auto UInt = GetTypeDescription<uint32_t>();
        l.Add(m[0], "mAttribute", offsetof(T, mAttribute), GetTypeDescription<int>(), kMetaMember_EnumValues);
        l.Add(m[1], "mFormat", offsetof(T, mFormat), GetTypeDescription<int>(), kMetaMember_EnumValues);
        l.Add(m[2], "mAttributeIndex", offsetof(T, mAttributeIndex), UInt);
        l.Add(m[3], "mBufferIndex", offsetof(T, mBufferIndex), UInt);
        l.Add(m[4], "mBufferOffset", offsetof(T, mBufferOffset), UInt);
    });
}

// Registers just the three counts as members; the attributes and buffers are variable in number
// and go through the custom serialize operation instead. A new member added here would be stored
// ahead of the attributes and change the layout.
MetaClassDescription* MetaTypeDescriptor<K3GFXVertexState>::Get() {
    using T = K3GFXVertexState;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaMemberRecord m[3];
        static MetaOperationEntry sOp;
        desc->mpLifecycle = &MetaUncopiedLifecycle<T>::kTable;
        MetaAddOperation(desc, sOp, eMetaOperation_Serialize, &K3GFXVertexState::MetaOperation_Serialize);
        MetaMemberList l(desc);
        const auto UInt = GetTypeDescription<uint32_t>();
        l.Add(m[0], "mVertexCountPerInstance", KV_META_OFFSET_OF(T, mVertexCountPerInstance), UInt);
        l.Add(m[1], "mVertexBufferCount", KV_META_OFFSET_OF(T, mVertexBufferCount), UInt);
        l.Add(m[2], "mAttributeCount", KV_META_OFFSET_OF(T, mAttributeCount), UInt);
    });
}
