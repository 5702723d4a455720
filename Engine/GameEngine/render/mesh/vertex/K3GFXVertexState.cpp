/*
 * Ties vertex buffers, an index buffer and the attribute slots that locate data in them to one
 * interned platform layout. Adding, aliasing, merging and loading pass through UpdateLayout, which
 * drops input layouts once the interned one changes. Loading reads counts, attributes and buffers,
 * then the payload windows, and with a device starts creation jobs whose combined handle arms the
 * state. States built at run time upload their CPU copies through SubmitCreateJob instead.
 * PrepareForFrame makes a frame wait for unfinished states, and RetryFailedBuffers restarts failed
 * buffers from their windows.
 */
#include "render/mesh/vertex/K3GFXVertexState.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <new>

#include "core/console/ConsoleBase.h"
#include "core/console/ErrorMacros.h"
#include "core/jobs/JobScheduler.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/types/MetaLifecycles.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "render/core/RenderFrame.h"
#include "render/dx11/GFXPlatformContext_DX11.h"

namespace {

// Shared by all vertex states. While it is null, RemoveInputLayouts does nothing. Being atomic, it
// can be set on one thread and read on another.
std::atomic<K3GFXVertexState::InputLayoutRemover> sRemover{nullptr};

int SerializeWith(MetaClassDescription* type, void* object, MetaStream* stream) {
    return Meta_RunOperation(eMetaOperation_Serialize, object, type, nullptr, stream);
}

// A buffer slot read from the data: a new buffer replaces whatever was there.
int SerializeBuffer(Ptr<K3GFXBuffer>& slot, MetaStream* stream) {
    if (stream->IsReading())
        slot = new (std::nothrow) K3GFXBuffer();
    // A writer with an empty slot among its counted buffers ends here too: the stream has a
    // presence flag for the index buffer but none for vertex buffers.
    if (slot == nullptr)
        return eMetaOp_OutOfMemory;
    return SerializeWith(GetTypeDescription<K3GFXBuffer>(), slot.Get(), stream);
}

// The frame's retry pass: true keeps the frame waiting for the restarted jobs.
bool RetryStateBuffers(JobOwnerBase* owner, void*) {
    return static_cast<K3GFXVertexState*>(owner)->RetryFailedBuffers();
}

// Loaded buffers are made on the device only when there is one (tools and tests read their
// payload windows instead).
bool HasBufferDevice() {
    GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Get();
    return context != nullptr && context->GetDevice() != nullptr;
}

void ReleaseStateForJob(JobOwnerBase* owner) {
    K3GFXResource::ModifyRefCount(static_cast<K3GFXVertexState*>(owner), -1);
}

// Arms `state` with the combined handles (nothing for none).
void ArmWith(K3GFXVertexState& state, const JobHandleBase* handles, uint32_t count) {
    // With nothing started, the state keeps the job it was armed with before.
    if (count == 0)
        return;
    JobHandleBase combined;
    if (!JobHandleBase::Combine(handles, count, &combined)) {
        // No block for the list: waiting for them here is the bounded fallback.
        for (uint32_t i = 0; i < count; ++i)
            if (JobScheduler* scheduler = JobScheduler::Get())
                scheduler->Wait(handles[i]);
        // Every handle has ended by now, so the last one can stand for the list. Without a
        // scheduler the handles name completed jobs from the start.
        combined = handles[count - 1];
    }
    state.Arm(combined);
}

}  // namespace

void K3GFXVertexState::SetInputLayoutRemover(InputLayoutRemover remover) {
    sRemover.store(remover);
}

void K3GFXVertexState::RemoveInputLayouts() {
    // The pointer is read once into a local, so it cannot turn null between the test and the call.
    if (InputLayoutRemover remover = sRemover.load())
        remover(this);
}

// The pair of attribute and index is the key of a slot. The callers here look it up before adding,
// which keeps one slot per pair; with duplicates, the lowest slot would win.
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
    // Room is checked before anything changes, so a refusal leaves the state as it was. A new pair
    // listed twice counts as two here although it will take one slot, so the check can be stricter
    // than needed but not looser.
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
        // A pair the state already has keeps its slot and is redirected to the new buffer. The
        // older buffer stays in the state, but this attribute no longer reads from it.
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
        const uint32_t size = K3GFXBuffer::GetFormatSize(element.mFormat);
        // Rounds each element's end up to a multiple of 4. A 6-byte element at 0 puts the next one
        // at (0 + 6 + 3) & ~3 = 8, and a 12-byte element there ends at 20, which becomes the
        // stride if it is the last.
        offset = (offset + size + 3) & ~3u;
        if (pOutSlots != nullptr)
            pOutSlots[e] = slot;
    }
    K3GFXBuffer* buffer = K3GFXBuffer::CreateVertexBuffer(vertexCount, offset, resourceUsage);
    mpVertexBuffers[bufferSlot] = buffer;
    // The layout takes its strides from the buffers, so the new buffer has to be in its slot
    // first.
    UpdateLayout();
    return buffer;
}

int32_t K3GFXVertexState::AliasAttribute(int32_t attributeA, uint32_t indexA, int32_t attributeB, uint32_t indexB) {
    const int32_t from = FindAttribute(attributeA, indexA);
    if (from < 0)
        return -1;
    const int32_t existing = FindAttribute(attributeB, indexB);
    // An attribute that is already there is returned unchanged and is not pointed at the data of
    // the first one.
    if (existing >= 0)
        return existing;
    KV_FAIL_COND_V_MSG(mAttributeCount >= kMaxAttributes, -1, "Vertex state has no room for an alias");
    GFXPlatformAttributeParams& alias = mAttributes[mAttributeCount];
    // Copying the whole slot gives both names the same buffer, offset and format, so they read the
    // same bytes. Only the key is changed afterwards.
    alias = mAttributes[from];
    alias.mAttribute = attributeB;
    alias.mAttributeIndex = indexB;
    ++mAttributeCount;
    UpdateLayout();
    return int32_t(mAttributeCount - 1);
}

K3GFXBuffer* K3GFXVertexState::FindBufferWithUsage(uint32_t usageBits) const {
    // All the bits asked for must be set, not just one of them. With 0 the first buffer that
    // exists matches.
    for (uint32_t i = 0; i < mVertexBufferCount && i < kMaxVertexBuffers; ++i)
        if (mpVertexBuffers[i] != nullptr && (mpVertexBuffers[i]->mFlags & usageBits) == usageBits)
            return mpVertexBuffers[i].Get();
    return nullptr;
}

GFXPlatformAttributeParams* K3GFXVertexState::FindAttributeWithUsage(uint32_t usageBits, int32_t attribute,
                                                                     uint32_t index) {
    // This loop covers the whole slot array, not just the counted part, so the buffer index is
    // tested against the array size before it is used.
    for (GFXPlatformAttributeParams& slot : mAttributes) {
        if (slot.mAttribute != attribute || slot.mAttributeIndex != index || slot.mBufferIndex >= kMaxVertexBuffers)
            continue;
        const K3GFXBuffer* buffer = mpVertexBuffers[slot.mBufferIndex].Get();
        if (buffer != nullptr && (buffer->mFlags & usageBits) == usageBits)
            return &slot;
    }
    return nullptr;
}

K3GFXBuffer* K3GFXVertexState::FindBufferWithAttribute(uint32_t usageBits, int32_t attribute, uint32_t index) const {
    // The const is cast away to share one search; that search writes nothing, and the slot it
    // finds is only read here.
    const GFXPlatformAttributeParams* slot =
        const_cast<K3GFXVertexState*>(this)->FindAttributeWithUsage(usageBits, attribute, index);
    return slot != nullptr ? mpVertexBuffers[slot->mBufferIndex].Get() : nullptr;
}

bool K3GFXVertexState::MergeFrom(const K3GFXVertexState& other) {
    // Plans the merge before changing anything, so that either refusal leaves this state
    // untouched. slotOf maps the other state's buffer numbers to the ones they get here. If this
    // state holds P and Q and the other holds Q and R, slotOf becomes {1, 2} and the planned count
    // is 3.
    uint32_t slotOf[kMaxVertexBuffers] = {};
    uint32_t buffers = mVertexBufferCount;
    const uint32_t otherBuffers = std::min(other.mVertexBufferCount, kMaxVertexBuffers);
    for (uint32_t b = 0; b < otherBuffers; ++b) {
        uint32_t found = buffers;
        for (uint32_t i = 0; i < buffers; ++i)
            if (mpVertexBuffers[i] == other.mpVertexBuffers[b])
                found = i;
        // A buffer not found gets the next free number. When that number equals the slot limit
        // there is no place left, while a shared buffer still merges into a full state.
        KV_FAIL_COND_V_MSG(found == kMaxVertexBuffers, false, "Merged vertex state needs more than %u buffers",
                           kMaxVertexBuffers);
        if (found == buffers)
            ++buffers;
        slotOf[b] = found;
    }
    uint32_t attributes = mAttributeCount;
    for (uint32_t a = 0; a < std::min(other.mAttributeCount, kMaxAttributes); ++a)
        if (FindAttribute(other.mAttributes[a].mAttribute, other.mAttributes[a].mAttributeIndex) < 0)
            ++attributes;
    KV_FAIL_COND_V_MSG(attributes > kMaxAttributes, false, "Merged vertex state needs more than %u attributes",
                       kMaxAttributes);
    // Appending in the same order as the plan puts each new buffer at its slotOf number. In the
    // example Q is skipped, as 1 is below the count of 2, and R goes to slot 2.
    for (uint32_t b = 0; b < otherBuffers; ++b)
        if (slotOf[b] >= mVertexBufferCount)
            mpVertexBuffers[mVertexBufferCount++] = other.mpVertexBuffers[b];
    for (uint32_t a = 0; a < std::min(other.mAttributeCount, kMaxAttributes); ++a) {
        const GFXPlatformAttributeParams& from = other.mAttributes[a];
        if (from.mBufferIndex >= otherBuffers)
            continue;  // names no buffer of the other state
        // Where both states have the attribute, the other state's data wins: the slot stays, and
        // its offset, format and buffer are replaced.
        int32_t slot = FindAttribute(from.mAttribute, from.mAttributeIndex);
        if (slot < 0) {
            slot = int32_t(mAttributeCount++);
            mAttributes[slot].mAttribute = from.mAttribute;
            mAttributes[slot].mAttributeIndex = from.mAttributeIndex;
        }
        mAttributes[slot].mBufferOffset = from.mBufferOffset;
        mAttributes[slot].mFormat = from.mFormat;
        // The other state's buffer number means nothing here and has to be translated through
        // slotOf.
        mAttributes[slot].mBufferIndex = slotOf[from.mBufferIndex];
    }
    // The other state's index buffer replaces this one's, but a state without indices does not
    // take them away.
    if (other.mpIndexBuffer != nullptr)
        mpIndexBuffer = other.mpIndexBuffer;
    UpdateLayout();
    return true;
}

K3GFXVertexState* K3GFXVertexState::Clone(K3GFXVertexState* source) {
    auto* clone = new K3GFXVertexState();
    // The clone shares the buffers and does not copy their contents, while its slot arrays are its
    // own, so buffers added to it do not show up in the source. It is not armed with a job itself;
    // keeping the source lets PrepareForFrame wait for the jobs that fill the shared buffers.
    clone->mpSourceState = source;
    clone->mpIndexBuffer = source->mpIndexBuffer;
    clone->mVertexBufferCount = std::min(source->mVertexBufferCount, kMaxVertexBuffers);
    clone->mAttributeCount = std::min(source->mAttributeCount, kMaxAttributes);
    for (uint32_t i = 0; i < clone->mVertexBufferCount; ++i)
        clone->mpVertexBuffers[i] = source->mpVertexBuffers[i];
    for (uint32_t i = 0; i < clone->mAttributeCount; ++i)
        clone->mAttributes[i] = source->mAttributes[i];
    clone->mpPlatformLayout = source->mpPlatformLayout;
    return clone;
}

void K3GFXVertexState::UpdateLayout() {
    GFXPlatformVertexLayoutDesc desc;
    // Unused slots get the default attribute and format, so they hold the same values in every
    // descriptor and do not set two otherwise equal layouts apart.
    for (int32_t (&slot)[6] : desc.mAttributes) {
        const GFXPlatformAttributeParams empty;
        slot[0] = empty.mAttribute;
        slot[1] = empty.mFormat;
    }
    const uint32_t buffers = std::min(mVertexBufferCount, kMaxVertexBuffers);
    for (uint32_t i = 0; i < buffers; ++i)
        desc.mStrides[i] = mpVertexBuffers[i] != nullptr ? mpVertexBuffers[i]->GetStride() : 0u;
    const uint32_t attributes = std::min(mAttributeCount, kMaxAttributes);
    for (uint32_t i = 0; i < attributes; ++i) {
        const GFXPlatformAttributeParams& a = mAttributes[i];
        // The order of these six words is the descriptor's slot format; the defaults written to
        // words 0 and 1 above rely on it as well.
        const int32_t words[6] = {a.mAttribute, a.mFormat, a.mExtraFlag, int32_t(a.mAttributeIndex),
                                  int32_t(a.mBufferIndex), int32_t(a.mBufferOffset)};
        std::copy(words, words + 6, desc.mAttributes[i]);
    }
    desc.mIndexFormat = mpIndexBuffer != nullptr ? mpIndexBuffer->mElementFormat : 0;
    desc.mVertexCountPerInstance = mVertexCountPerInstance;
    desc.mVertexBufferCount = mVertexBufferCount;
    desc.mAttributeCount = mAttributeCount;
    const GFXPlatformVertexLayoutDesc* layout = GFXPlatform::InternVertexLayout(desc);
    // Interned layouts can be compared by address. A first layout has no predecessor to clean up
    // after, and the same layout keeps its input layouts. The removal runs while mpPlatformLayout
    // still names the old one.
    if (layout != mpPlatformLayout && mpPlatformLayout != nullptr)
        RemoveInputLayouts();
    mpPlatformLayout = layout;
}

void K3GFXVertexState::PrepareForFrame(RenderFrame& frame) {
    SetLastUsedFrame(frame.GetFrameNumber());
    // Follows the chain of sources, because a clone's buffers may still be in the making under the
    // state it was cloned from. A job that ended in failure also counts as not done, which is how
    // it reaches the retry pass.
    for (K3GFXVertexState* state = this; state != nullptr; state = state->mpSourceState.Get())
        if (!state->IsDoneAndSucceeded())
            frame.QueueObjectWait(state, &RetryStateBuffers, nullptr);
}

bool K3GFXVertexState::RetryFailedBuffers() {
    // One place for each vertex buffer and one more for the index buffer.
    JobHandleBase restarted[kMaxVertexBuffers + 1];
    uint32_t count = 0;
    auto retry = [&](K3GFXBuffer* buffer) {
        // Wait comes first for a reason: the creation job itself drops the window, so HasPayload
        // can be trusted only after it has ended. A buffer that has failed twice gets its third
        // job here. If that fails too, the buffer is passed over, and with nothing restarted the
        // answer is false and the frame goes on without it.
        if (buffer == nullptr || buffer->Wait() == 0 || !buffer->HasPayload() ||
            buffer->GetCreateAttempts() >= K3GFXBuffer::kMaxCreateAttempts)
            return;
        restarted[count++] = buffer->StartCreateJob();
    };
    retry(mpIndexBuffer.Get());
    for (uint32_t i = 0; i < std::min(mVertexBufferCount, kMaxVertexBuffers); ++i)
        retry(mpVertexBuffers[i].Get());
    ArmWith(*this, restarted, count);
    return count > 0;
}

void K3GFXVertexState::Arm(const JobHandleBase& handle) {
    // The reference comes before Start, as in K3GFXBuffer::Arm, since a finished job may release
    // it at once.
    K3GFXResource::ModifyRefCount(this, 1);
    Start(handle, &ReleaseStateForJob);
}

void K3GFXVertexState::SubmitCreateJob(RenderFrame& frame) {
    JobScheduler* scheduler = JobScheduler::Get();
    // Arming comes before PrepareForFrame, which looks at the state's current job to decide
    // whether the frame has to wait.
    Arm(scheduler != nullptr ? scheduler->Submit(new K3MeshVertexStateCreateJob(this))
                                         : JobScheduler::GetCompletedJob(K3MeshVertexStateCreateJob::Run(*this)));
    PrepareForFrame(frame);
}

Job* K3MeshVertexStateCreateJob::Execute(JobWorker*) {
    SetResult(Run(*mpState));
    return nullptr;  // the reference goes with the job, after the owner has heard of its end
}

int32_t K3MeshVertexStateCreateJob::Run(K3GFXVertexState& state) {
    bool ok = state.mpIndexBuffer == nullptr || state.mpIndexBuffer->Upload();
    // Upload stands before "&& ok" so that one failed buffer does not keep the later ones from
    // being uploaded. Buffers without a CPU copy count as successful.
    for (uint32_t i = 0; i < std::min(state.mVertexBufferCount, K3GFXVertexState::kMaxVertexBuffers); ++i)
        if (state.mpVertexBuffers[i] != nullptr)
            ok = state.mpVertexBuffers[i]->Upload() && ok;
    return ok ? 0 : 2;
}

// The largest element count among the buffers: with buffers of 100 and 4 elements the answer is
// 100. A state without buffers gives 0.
uint32_t K3GFXVertexState::GetVertexCount() const {
    uint32_t count = 0;
    for (uint32_t i = 0; i < mVertexBufferCount; ++i)
        if (mpVertexBuffers[i] != nullptr && mpVertexBuffers[i]->mElementCount > count)
            count = mpVertexBuffers[i]->mElementCount;
    return count;
}

// Buffers shared between states are counted in full for each of them, so adding up a clone and its
// source counts the same memory twice.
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
    // Handles the three plain members first; the counts among them drive the loops below.
    int result = ::MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (result != eMetaOp_Succeed)
        return result;
    // The counts come from the file: past the fixed slots they would index beyond them.
    if (state->mVertexBufferCount > kMaxVertexBuffers || state->mAttributeCount > kMaxAttributes) {
        ConsolePrintf("Vertex state of %u buffers and %u attributes, beyond its %u and %u slots\n",
                      state->mVertexBufferCount, state->mAttributeCount, kMaxVertexBuffers, kMaxAttributes);
        // Both counts are zeroed so that code walking the rejected state finds no slots to follow.
        state->mVertexBufferCount = 0;
        state->mAttributeCount = 0;
        return eMetaOp_Fail;
    }
    MetaClassDescription* attributeType = GetTypeDescription<GFXPlatformAttributeParams>();
    for (uint32_t i = 0; i < state->mAttributeCount; ++i)
        if ((result = SerializeWith(attributeType, &state->mAttributes[i], stream)) != eMetaOp_Succeed)
            return result;
    // An attribute's buffer slot indexes the buffers: past their count it would name none.
    for (uint32_t i = 0; stream->IsReading() && i < state->mAttributeCount; ++i) {
        if (state->mAttributes[i].mBufferIndex >= state->mVertexBufferCount) {
            ConsolePrintf("Vertex state attribute %u reads buffer %u of %u\n", i, state->mAttributes[i].mBufferIndex,
                          state->mVertexBufferCount);
            state->mAttributeCount = 0;
            state->mVertexBufferCount = 0;
            return eMetaOp_Fail;
        }
    }
    // A flag in the stream says whether an index buffer follows. A reader overwrites the starting
    // value with the stored one.
    bool indexed = state->mpIndexBuffer != nullptr;
    if (!stream->SerializeBool(&indexed))
        return eMetaOp_Fail;
    if (indexed && (result = SerializeBuffer(state->mpIndexBuffer, stream)) != eMetaOp_Succeed)
        return result;
    // Reading into a state that had indices must drop them when the stored one has none.
    if (!indexed && stream->IsReading())
        state->mpIndexBuffer = nullptr;
    for (uint32_t i = 0; i < state->mVertexBufferCount; ++i)
        if ((result = SerializeBuffer(state->mpVertexBuffers[i], stream)) != eMetaOp_Succeed)
            return result;
    // A writer is done here, because serializing each buffer has already put its contents into the
    // payload section.
    if (stream->IsWriting())
        return eMetaOp_Succeed;
    // Clears slots past the new count, so a state that is read again does not hold on to buffers
    // from before.
    for (uint32_t i = state->mVertexBufferCount; i < kMaxVertexBuffers; ++i)
        state->mpVertexBuffers[i] = nullptr;
    // Windows are claimed strictly in sequence, so this order has to match the writer's: index
    // buffer first, then vertex buffers by slot. Swapping them would hand each buffer another
    // one's bytes.
    if (state->mpIndexBuffer != nullptr && !state->mpIndexBuffer->LoadPayload(stream))
        return eMetaOp_Fail;
    for (uint32_t i = 0; i < state->mVertexBufferCount; ++i)
        if (!state->mpVertexBuffers[i]->LoadPayload(stream))
            return eMetaOp_Fail;
    // Has to wait until the buffers are read, as the strides and the index format come from them.
    state->UpdateLayout();
    if (HasBufferDevice()) {
        JobHandleBase jobs[kMaxVertexBuffers + 1];
        uint32_t count = 0;
        // Buffers without a window, such as empty ones, need no job. The others are started
        // separately, and the state is armed with all of them together.
        if (state->mpIndexBuffer != nullptr && state->mpIndexBuffer->HasPayload())
            jobs[count++] = state->mpIndexBuffer->StartCreateJob();
        for (uint32_t i = 0; i < state->mVertexBufferCount; ++i)
            if (state->mpVertexBuffers[i]->HasPayload())
                jobs[count++] = state->mpVertexBuffers[i]->StartCreateJob();
        ArmWith(*state, jobs, count);
    }
    return eMetaOp_Succeed;
}

MetaClassDescription* MetaTypeDescriptor<GFXPlatformAttributeParams>::Get() {
    using T = GFXPlatformAttributeParams;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        // These five members are what the stream holds for a slot. The extra flag is not one of
        // them, so reading leaves it as it was.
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

MetaClassDescription* MetaTypeDescriptor<K3GFXVertexState>::Get() {
    using T = K3GFXVertexState;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        // Just the counts are described as members; attributes and buffers follow them in the
        // stream through the custom operation, which writes as many as are in use.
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
