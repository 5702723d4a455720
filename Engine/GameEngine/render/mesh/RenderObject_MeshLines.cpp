// The mesh's procedural lines: per instance draw, the buffers of every view that draws them
// (the indirect arguments the generation counts its vertices into, the generated line vertices
// of each batch) with the passes that clear the arguments; per triangle set, the generation
// pass of its batch. The line draws themselves are rows of the triangle-set draw
// (RenderObject_MeshPasses.cpp). Everything runs at technique level 0, where scenes draw lines.
#include <algorithm>
#include <new>

#include "core/memory/LinearHeap.h"
#include "render/core/RenderFrame.h"
#include "render/device/RenderDevice.h"
#include "render/draw/K3RenderInst.h"
#include "render/dx11/GFXPlatformBuffer.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectTypes.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "render/mesh/vertex/K3GFXBuffer.h"

namespace {

// The ids from 21 to 34 serve as bit positions in the four-word masks given to AddGroupFromMask,
// as well as the names under which data and resources are set. An id must therefore stay below
// 128. Ids 21 to 31 fall in word 0 of a mask, 32 to 34 in word 1.
constexpr int32_t kLinesMeshBlockId = 21;        // "BufferMesh"
constexpr int32_t kLinesBatchBlockId = 22;   // "BufferMeshBatch"
constexpr int32_t kLinesDynamicBatchBlockId = 23;  // "BufferMeshDynamicBatch"
constexpr int32_t kLinesVertexIn0Id = 30;
constexpr int32_t kLinesVertexIn1Id = 31;
constexpr int32_t kLinesVertexOutId = 32;
constexpr int32_t kLinesIndicesId = 33;
constexpr int32_t kLinesIndirectArgsId = 34;
// PrepareInstanceLines writes words 0 to 12 of this block, and the rest keep its fill value of -1.
constexpr uint32_t kLinesMeshBlockWords = 20;
constexpr uint32_t kLinesShaderResource = 0x8;
constexpr int32_t kLinesGpuWritten = 4;
constexpr int32_t kLinesFloat4 = 4;
constexpr int32_t kLinesNormalFloat3 = 3, kLinesNormalSN16x4 = 25, kLinesNormalUN8x4 = 38;
constexpr int32_t kLinesPosition = 0, kLinesNormal = 1, kLinesTangent = 2, kLinesColor = 5,
                  kLinesTexCoord = 6;
// A pass runs its dispatches by sort key: every clear before any generation counts into it.
constexpr uint64_t kLinesClearOrder = 0, kLinesGenerateOrder = 1;
// This table and the next run in parallel: entry k here is the output flag for the material flag
// at entry k there. LineKindFlags walks both with one index, so a kind must be added or moved in
// both, and its loop bound of 4 has to follow.
constexpr uint32_t kLineKindFlags[4] = {0x200000u, 0x400000u, 0x800000u, 0x1000000u};
constexpr uint32_t kLineKindMaterialFlags[4] = {K3MaterialInstance::eGenerateCreases,
                                                K3MaterialInstance::eGenerateBoundaries,
                                                K3MaterialInstance::eGenerateJagged,
                                                K3MaterialInstance::eGenerateSmooth};

// The upper bits of the id pick the word and the low five pick the bit. Id 33 gives word 1 (33 >>
// 5) and bit 1 (33 & 31), so mask[1] gains 0x2.
void SetLineMaskBit(uint32_t (&mask)[4], int32_t id) { mask[id >> 5] |= 1u << (id & 31); }

// Returns `count` value-initialised items on the heap, so an array of pointers starts out all
// null. No destructor is run for the items here.
template <class T>
T* LineHeapArray(LinearHeap& heap, int32_t count) {
    // At least one element is requested even for a count of 0, so a null result means that the
    // allocation failed and not that the array is empty.
    void* block = heap.Alloc(int32_t(sizeof(T)) * std::max(count, 1), uint32_t(alignof(T)));
    if (block == nullptr)
        return nullptr;
    T* items = static_cast<T*>(block);
    for (int32_t i = 0; i < count; ++i)
        new (items + i) T();
    return items;
}

// The byte offset of (attribute, index) in its shader-readable buffer, or -1.
int32_t LinesSourceOffset(K3GFXVertexState& state, int32_t attribute, uint32_t index) {
    const GFXPlatformAttributeParams* slot = state.FindAttributeWithUsage(kLinesShaderResource, attribute, index);
    return slot != nullptr ? int32_t(slot->mBufferOffset) : -1;
}

// The vertex element format of the first normal when smooth lines can read it: beside the
// positions in the position input (an instance skinned on the GPU reads positions of another
// layout), in a format the generation decodes; 0 otherwise (no smooth lines).
int32_t LinesNormalFormat(K3GFXVertexState& state, const K3GFXBuffer* position, bool skinnedOnGpu) {
    const GFXPlatformAttributeParams* slot = state.FindAttributeWithUsage(kLinesShaderResource, kLinesNormal, 0);
    // The generation gets a single normal format for the whole instance, and the normals have to
    // sit in the very buffer bound as the position input. A normal kept in another vertex buffer
    // therefore counts as no normal at all.
    if (skinnedOnGpu || slot == nullptr || state.mpVertexBuffers[slot->mBufferIndex].Get() != position)
        return 0;
    const bool decoded = slot->mFormat == kLinesNormalFloat3 || slot->mFormat == kLinesNormalSN16x4 ||
                         slot->mFormat == kLinesNormalUN8x4;
    return decoded ? slot->mFormat : 0;
}

// A buffer the generation writes and the line passes read as their arguments or vertices.
bool MakeLinesGpuWritten(K3GFXBuffer& buffer, uint32_t count) {
    // A finished upload is not enough: the platform buffer must exist and allow unordered writes.
    // Callers store the buffer only when this returns true, so a slot never takes on one that the
    // compute passes cannot write.
    return buffer.Upload(count, nullptr) && buffer.mpPlatformBuffer != nullptr && buffer.mpPlatformBuffer->mUnordered;
}

// `slot`'s indirect arguments with room for `batches` blocks, made or grown when needed.
K3GFXBuffer* EnsureIndirectBuffer(RenderObject_Mesh::MeshInstance::LineViewBuffers& slot, int32_t batches) {
    const uint32_t words = RenderObject_Mesh::kLineArgumentWords * uint32_t(batches);
    K3GFXBuffer* buffer = slot.mpIndirect.Get();
    // A buffer that is already large enough is reused as it is, so a slot only grows. One made for
    // 8 batches also serves a mesh LOD with 5, and the unused blocks at its end do no harm.
    if (buffer != nullptr && buffer->mElementCount >= words && buffer->mpPlatformBuffer != nullptr)
        return buffer;
    Ptr<K3GFXBuffer> made(new K3GFXBuffer());
    // Flags, usage and stride have to be set before the upload in MakeLinesGpuWritten, which then
    // checks that the resulting platform buffer accepts unordered writes.
    made->mFlags = eGFXBuffer_UnorderedAccess | eGFXBuffer_IndirectArgs | eGFXBuffer_Raw;
    made->mUsage = kLinesGpuWritten;
    made->mStride = 4;
    if (!MakeLinesGpuWritten(*made, words))
        return nullptr;
    // The slot takes its reference only after success, and that reference keeps the returned raw
    // pointer valid once `made` goes out of scope. After a failure the slot still holds what it
    // had before.
    slot.mpIndirect = made;
    return made.Get();
}

// A vertex state of `vertices` line vertices (made or grown when needed) for batch `i`.
K3GFXVertexState* EnsureLineVertices(RenderObject_Mesh::MeshInstance::LineViewBuffers& slot, int32_t i,
                                     uint32_t vertices) {
    if (int32_t(slot.mVertexStates.size()) <= i)
        slot.mVertexStates.resize(size_t(i) + 1);
    // This reference is taken after the resize above, because growing the vector can move its
    // elements.
    Ptr<K3GFXVertexState>& state = slot.mVertexStates[size_t(i)];
    K3GFXBuffer* held = state != nullptr ? state->mpVertexBuffers[0].Get() : nullptr;
    if (held != nullptr && held->mElementCount >= vertices && held->mpPlatformBuffer != nullptr)
        return state.Get();
    Ptr<K3GFXVertexState> made(new K3GFXVertexState());
    // Each generated vertex holds two float4 elements, a position and a texture coordinate. Their
    // stride reaches the generation as word 4 of the mesh block.
    const K3GFXVertexState::VertexElement elements[2] = {{kLinesFloat4, kLinesPosition, 0},
                                                         {kLinesFloat4, kLinesTexCoord, 0}};
    K3GFXBuffer* buffer = made->AddVertexBuffer(vertices, elements, 2, kLinesGpuWritten, 0);
    if (buffer == nullptr)
        return nullptr;
    // AddVertexBuffer has filled in the layout, and the flags for compute writes are added to it
    // before the upload that needs them.
    buffer->mFlags |= eGFXBuffer_UnorderedAccess | eGFXBuffer_Raw;
    if (!MakeLinesGpuWritten(*buffer, vertices))
        return nullptr;
    state = made;
    return made.Get();
}

// Steps over items of kind 1 and looks at the first other item, which the cast takes to be a
// RenderPass. A view with no such item gives false.
bool LinesFirstPassDrawsToBackBuffer(const RenderView& view) {
    for (const RenderViewItem* item = view.mpFirstItem; item != nullptr; item = item->mpNext)
        if (item->mItemKind != 1)
            return static_cast<const RenderPass*>(item)->mParams.mBackBuffer != 0;
    return false;
}

}  // namespace

// Translates the material's line flags into the flag values of kLineKindFlags. Creases together
// with smooth lines give 0x200000 | 0x1000000 = 0x1200000. A material without the line generation
// pass gives 0 whatever its flags say, which InstanceGeneratesLines reads as "no lines".
uint32_t RenderObject_Mesh::LineKindFlags(const K3MaterialInstance& material) {
    if (!material.mPasses.IsSet(K3MaterialInstance::kLineGenerationPassType))
        return 0;
    uint32_t flags = 0;
    for (int32_t k = 0; k < 4; ++k)
        if ((material.mFlags & kLineKindMaterialFlags[k]) != 0)
            flags |= kLineKindFlags[k];
    return flags;
}

// One material with lines is enough. Indices that are negative or past the end of mMaterials are
// skipped, so an unassigned slot neither counts nor reads out of bounds.
bool RenderObject_Mesh::InstanceGeneratesLines(const MeshInstance& instance) const {
    for (int32_t index : instance.mMaterialIndices)
        if (index >= 0 && size_t(index) < mMaterials.size() && LineKindFlags(*mMaterials[size_t(index)]) != 0)
            return true;
    return false;
}

// Gives the view's compute pass for lines, made on the first request and then kept in
// mpLineCompute. Clears and generations of all meshes in the view thus share one pass, which is
// what lets their sort keys order them against each other. Without mpUses no pass is made, and the
// result is the one already held, or null.
RenderPass* RenderObject_Mesh::LineComputePass(const MeshDrawContext& context, RenderView& view) {
    if (view.mpLineCompute != nullptr || context.mpUses == nullptr)
        return view.mpLineCompute;
    const uint8_t flags[3] = {1, 1, 0};
    // The sub-view is placed before the view's current first item, so that the arguments and
    // vertices are written before the view's own passes draw from them.
    RenderView* sub = view.CreateSubViewLikeBefore(flags, view.mpFirstItem);
    if (sub == nullptr)
        return nullptr;
    sub->SetName("%s Lines", view.GetName());
    RenderPassParams params;
    params.mKind = 1;  // compute
    params.mWidth = params.mHeight = 1;
    // A compute pass draws nothing, but the graph binds its targets like any pass. Before a view
    // drawing straight to the back buffer it keeps the back buffer bound: an empty binding
    // would make the view's first pass bind the back buffer again, and clear it, wiping the
    // views drawn before this one.
    params.mBackBuffer = LinesFirstPassDrawsToBackBuffer(view) ? 1 : 0;
    params.mClearOnChange = 0;
    view.mpLineCompute = sub->AddPass(params, *context.mpUses);
    return view.mpLineCompute;
}

// Has to run before AddLineGeneration for the same views, since that method reads the buffers,
// parameter sets and counters this one leaves in each record's mLines. Every early return here
// simply leaves the remaining views without line buffers, and AddLineGeneration then answers -1
// for them.
void RenderObject_Mesh::PrepareInstanceLines(const MeshDrawContext& context, MeshInstance& instance,
                                             const K3MeshLOD& lod, const K3GFXVertexState& state,
                                             MeshViewRecord* views, int32_t viewCount) {
    RenderFrame* frame = context.mpFrame;
    if (!context.mbProceduralLines || frame == nullptr || !RenderDevice::HasCapability(7) ||
        !InstanceGeneratesLines(instance))
        return;
    LinearHeap& heap = *context.mpHeap;
    // Blends from the context's falloff distance to the mesh's own, with the bias as the weight.
    // With 10 in the context, 25 on the mesh and a bias of 0.5 the result is (25 - 10) * 0.5 + 10
    // = 17.5; a bias of 0 keeps 10 and a bias of 1 gives 25.
    const float fade = (mNPRLineAlphaFalloff - context.mLineAlphaFalloff) * mNPRLineAlphaFalloffBiasOverride +
                       context.mLineAlphaFalloff;
    // The lookup helpers take a non-const state, hence the cast; the vertex state itself is not
    // modified in this method.
    auto& readable = const_cast<K3GFXVertexState&>(state);
    // A GPU-skinned instance reads its positions from the skinning output, so its lines follow the
    // deformed mesh and not the bind pose in the vertex state.
    K3GFXBuffer* position = instance.mpSkinningOutput != nullptr
                                ? instance.mpSkinningOutput.Get()
                                : readable.FindBufferWithAttribute(kLinesShaderResource, kLinesPosition, 0);
    // The second input is the first buffer found that holds texture coordinates 0 or 1, or colours
    // 0 or 1, in that order. A mesh with none of them gets no lines, because the generation binds
    // both inputs.
    K3GFXBuffer* second = nullptr;
    const int32_t secondInputs[4][2] = {{kLinesTexCoord, 0}, {kLinesTexCoord, 1}, {kLinesColor, 0},
                                        {kLinesColor, 1}};
    for (const auto& input : secondInputs)
        if (second == nullptr)
            second = readable.FindBufferWithAttribute(kLinesShaderResource, input[0], uint32_t(input[1]));
    K3GFXBuffer* indices = readable.mpIndexBuffer.Get();
    if (position == nullptr || second == nullptr || indices == nullptr || position->mpPlatformBuffer == nullptr ||
        second->mpPlatformBuffer == nullptr || indices->mpPlatformBuffer == nullptr)
        return;
    // The source offsets of the mesh block (words 6-12); the destination ones stay -1.
    const int32_t offsets[7] = {LinesSourceOffset(readable, kLinesNormal, 0), LinesSourceOffset(readable, kLinesTangent, 0),
                                LinesSourceOffset(readable, kLinesNormal, 1), LinesSourceOffset(readable, kLinesTexCoord, 0),
                                LinesSourceOffset(readable, kLinesTexCoord, 1), LinesSourceOffset(readable, kLinesColor, 0),
                                LinesSourceOffset(readable, kLinesColor, 1)};
    const int32_t normalFormat = LinesNormalFormat(readable, position, instance.mpSkinningOutput != nullptr);
    const DCArray<K3MeshBatch>& batches = lod.mBatches[0];
    const int32_t n = batches.GetSize();
    const uint32_t frameNumber = frame->GetFrameNumber();
    // Counts only the views that get buffers, so mLineBuffers stays dense. If views 0 and 3
    // qualify they use slots 0 and 1. A slot belongs to a position in this count, not to a
    // particular view, and its buffers are reused whenever they are large enough.
    size_t lineViews = 0;
    for (int32_t v = 0; v < viewCount; ++v) {
        MeshViewRecord& record = views[v];
        const bool kind = record.mKind == 0 || record.mKind == 5 || record.mKind == 6;
        // The nearest point of the bounding sphere decides. At a fade distance of 25, a mesh at
        // depth 30 with radius 4 is skipped (26 > 25), while one with radius 6 keeps its lines
        // (24).
        if (!kind || n == 0 || record.mDepth - mBoundingSphere.mRadius > fade)
            continue;
        if (instance.mLineBuffers.size() <= lineViews)
            instance.mLineBuffers.resize(lineViews + 1);
        MeshInstance::LineViewBuffers& slot = instance.mLineBuffers[lineViews];
        K3GFXBuffer* indirect = EnsureIndirectBuffer(slot, n);
        auto* sets = LineHeapArray<K3EffectParameters>(heap, n);
        auto* states = LineHeapArray<K3GFXVertexState*>(heap, n);
        if (indirect == nullptr || sets == nullptr || states == nullptr)
            return;
        ++lineViews;
        indirect->SetLastUsedFrame(frameNumber);
        for (int32_t i = 0; i < n; ++i) {
            const K3MaterialInstance* material = BatchMaterial(instance, batches[i]);
            // A batch without a material is sized at 18 vertices per triangle, so 100 triangles
            // reserve 1800. The lower bound of 6 keeps the vertex buffer from being empty when a
            // batch has no primitives.
            const int32_t perTriangle = material != nullptr ? K3MaterialInstance::GetLineVerticesPerTriangle(*material) : 18;
            const uint32_t capacity = std::max<uint32_t>(batches[i].mNumPrimitives * uint32_t(perTriangle), 6);
            K3GFXVertexState* lines = EnsureLineVertices(slot, i, capacity);
            uint32_t mask[4] = {};
            // The two batch blocks are left out of this mask because their contents belong to a
            // single dispatch; AddLineGeneration adds them in a group of its own.
            for (int32_t id : {kLinesMeshBlockId, kLinesVertexIn0Id, kLinesVertexIn1Id, kLinesVertexOutId, kLinesIndicesId, kLinesIndirectArgsId})
                SetLineMaskBit(mask, id);
            K3EffectParameterGroup* group = lines != nullptr ? sets[i].AddGroupFromMask(heap, mask) : nullptr;
            auto* block = static_cast<int32_t*>(heap.Alloc(int32_t(kLinesMeshBlockWords * 4), 16));
            if (group == nullptr || block == nullptr)
                return;
            K3GFXBuffer* out = lines->mpVertexBuffers[0].Get();
            // Offsets use -1 for an attribute the mesh lacks, as LinesSourceOffset does, so the
            // block is filled with it before the known words are written.
            std::fill(block, block + kLinesMeshBlockWords, -1);
            block[0] = int32_t(position->mElementCount);  // sMeshVertexCount
            block[1] = int32_t(out->mElementCount);        // sMeshDstVertexCapacity
            block[2] = int32_t(instance.mSkinnedStreamCount);
            block[3] = int32_t(position->GetStride());
            block[4] = int32_t(out->GetStride());
            block[5] = int32_t(second->GetStride());
            std::copy(offsets, offsets + 7, block + 6);
            group->SetData(kLinesMeshBlockId, block, kLinesMeshBlockWords);
            group->SetResource(kLinesIndicesId, indices->mpPlatformBuffer);
            group->SetResource(kLinesVertexOutId, out->mpPlatformBuffer);
            group->SetResource(kLinesIndirectArgsId, indirect->mpPlatformBuffer);
            group->SetResource(kLinesVertexIn0Id, position->mpPlatformBuffer);
            group->SetResource(kLinesVertexIn1Id, second->mpPlatformBuffer);
            group->MarkUsed(frame);
            for (K3GFXBuffer* used : {out, position, second, indices})
                used->SetLastUsedFrame(frameNumber);
            states[i] = lines;
        }
        // The record is filled only once every batch has its parameters and vertex state. A
        // failure inside the loop returns before this point, so no half-built set is ever
        // published.
        record.mLines.mpIndirectBuffer = indirect;
        record.mLines.mpParameters = sets;
        record.mLines.mpVertexStates = states;
        record.mLines.mBatchCount = n;
        record.mLines.mDispatchCounter = 0;
        record.mLines.mVertexOffset = 0;
        record.mLines.mNormalFormat = normalFormat;
        instance.mbLinesThisFrame = true;

        // Every view that draws lines clears these arguments before its generation passes.
        K3EffectCacheVariant* clear = K3EffectCache::GetEffect(frame, frameNumber, kLineClearEffect, 0, 0, 0);
        // The test is the pass flag and not the kind and depth used above, so each buffer is
        // cleared once in every flagged view. Two buffers and three flagged views make six clear
        // dispatches.
        for (int32_t w = 0; w < viewCount && clear != nullptr; ++w) {
            if ((views[w].mPassFlags & kLinePassBit) == 0 || views[w].mpView == nullptr)
                continue;
            RenderPass* pass = LineComputePass(context, *views[w].mpView);
            K3EffectParameters parameters;
            K3EffectParameterGroup* group = pass != nullptr ? parameters.AddSingleParameter(heap, kLinesIndirectArgsId) : nullptr;
            if (group == nullptr)
                continue;
            group->SetResource(kLinesIndirectArgsId, indirect->mpPlatformBuffer);
            group->MarkUsed(frame);
            if (K3ComputeInst* item = pass->AddDispatch(parameters)) {
                item->mpVariant = clear;
                item->mThreadCount[0] = uint32_t(n);  // a thread per batch
                item->mSortKey = kLinesClearOrder;
            }
        }
    }
}

// Adds the compute dispatch that writes one batch's line vertices for one view. Returns the
// dispatch's index among those of this record, or -1 when nothing was added, in which case the
// counter has not moved.
int32_t RenderObject_Mesh::AddLineGeneration(const MeshDrawContext& context, MeshViewRecord& record, int32_t batchIndex,
                                             const K3MeshBatch& batch, const K3MaterialInstance& material,
                                             const TriangleSetInstance& set, uint32_t variantKey,
                                             const K3EffectParameters& objectParameters) {
    MeshViewLines& lines = record.mLines;
    K3EffectCacheProgram* program = set.mpPrograms[K3MaterialInstance::kLineGenerationPassType];
    if (lines.mpIndirectBuffer == nullptr || program == nullptr || batchIndex < 0 || batchIndex >= lines.mBatchCount ||
        record.mpView == nullptr || context.mpFrame == nullptr)
        return -1;
    RenderPass* pass = LineComputePass(context, *record.mpView);
    const uint32_t key = K3EffectTypes::ResolveVariantKey(program->mEffectType, program->mProgramFeatures, variantKey,
                                                          context.mTechniqueLevel);
    K3EffectCacheVariant* variant = K3EffectCache::GetEffectForFrame(context.mpFrame, context.mFrameNumber, program, key);
    if (pass == nullptr || variant == nullptr)
        return -1;
    LinearHeap& heap = *context.mpHeap;
    // Read now but advanced only after the dispatch exists, so the indices handed out run 0, 1, 2
    // without gaps even if some batches fail.
    const int32_t index = lines.mDispatchCounter;
    // Upper limit on the vertices this dispatch may write: 18 per triangle and 100 triangles give
    // 1800. The buffer can be larger, as it may have been made for a bigger batch.
    const uint32_t capacity =
        uint32_t(K3MaterialInstance::GetLineVerticesPerTriangle(material)) * uint32_t(batch.mNumPrimitives);
    // The batch's range and its block of the arguments: small, read once, on the frame's heap.
    auto* blocks = static_cast<uint32_t*>(heap.Alloc(int32_t(8 * sizeof(uint32_t)), 16));
    // The parameters are built in three layers: the batch's buffers and mesh block from
    // PrepareInstanceLines, the object's own parameters, and the two small blocks below.
    K3EffectParameters parameters;
    if (blocks == nullptr || !parameters.Merge(heap, lines.mpParameters[batchIndex]) ||
        !parameters.Merge(heap, objectParameters))
        return -1;
    uint32_t mask[4] = {};
    SetLineMaskBit(mask, kLinesBatchBlockId);
    SetLineMaskBit(mask, kLinesDynamicBatchBlockId);
    K3EffectParameterGroup* group = parameters.AddGroupFromMask(heap, mask);
    if (group == nullptr)
        return -1;
    // The first four words go to the batch block and the last four to the dynamic one, matching
    // the `blocks + 4` below. The order of the values is the layout that the shader reads.
    const uint32_t values[8] = {uint32_t(batchIndex), batch.mStartIndex, batch.mNumPrimitives, 0,
                                uint32_t(index), uint32_t(lines.mVertexOffset), capacity,
                                uint32_t(lines.mNormalFormat)};
    std::copy(values, values + 8, blocks);
    group->SetData(kLinesBatchBlockId, blocks, 4);
    group->SetData(kLinesDynamicBatchBlockId, blocks + 4, 4);
    const K3EffectParameters* flat = meshdraw::FlattenParameters(heap, parameters);
    K3ComputeInst* item = flat != nullptr ? pass->AddDispatch(*flat) : nullptr;
    if (item == nullptr)
        return -1;
    item->mpVariant = variant;
    // An empty batch has a capacity of 0 and still dispatches one thread.
    item->mThreadCount[0] = std::max<uint32_t>(capacity, 1);  // a thread per line vertex
    item->mSortKey = kLinesGenerateOrder;
    // Every batch writes to a vertex buffer of its own, so the next dispatch starts at offset 0
    // again.
    lines.mVertexOffset = 0;
    ++lines.mDispatchCounter;
    return index;
}
