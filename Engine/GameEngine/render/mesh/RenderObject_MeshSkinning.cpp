// Skinning on the GPU: the bone buffers of a mesh instance's palettes, its skinning input and
// output, and the compute pass that poses its vertices before the frame's draws read them
// (see RenderObject_Mesh.h).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/memory/LinearHeap.h"
#include "core/console/ConsoleBase.h"
#include "render/core/RenderFrame.h"
#include "render/draw/K3RenderInst.h"
#include "render/dx11/GFXPlatformBuffer.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameters.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/mesh/MeshDrawRecords.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "render/mesh/SkeletonAnimationJob.h"
#include "render/mesh/data/D3DMesh.h"
#include "render/mesh/data/K3MeshCPUSkinningData.h"
#include "render/mesh/data/K3MeshCPUSkinningJob.h"
#include "render/mesh/vertex/K3GFXBuffer.h"
#include "render/mesh/vertex/K3GFXVertexState.h"

namespace meshskinning {

constexpr int32_t kPositionFormat = 3;   // F32x3
constexpr int32_t kBoneRowFormat = 4;    // F32x4
constexpr int32_t kVectorOutFormat = 25; // SN16x4
constexpr int32_t kWeightFormat = 26;    // UN16x4
constexpr int32_t kVectorInFormat = 38;  // UN8x4
constexpr uint32_t kCPUSourceHeader = 20;  // position and weights of a CPU-skinning vertex
// Sizes kVectorElements and the element array in PrepareComputeSkinning, so a larger vector count
// must be refused before either is indexed.
constexpr uint32_t kMaxVectors = 3;
// Bone buffers are rewritten every frame in place (a GPU-side copy): the device layer gives no
// shader views of CPU-mapped dynamic buffers.
constexpr int32_t kBoneBufferUsage = 1;
constexpr int32_t kGpuWrittenUsage = 4;
constexpr int32_t kImmutableUsage = 0;
constexpr int32_t kComputeCapability = 7;
constexpr uint32_t kMeshBlockWords = 20;  // BufferMesh
// Parameter ids of the pass.
constexpr int32_t kMeshBlock = 21;
constexpr int32_t kBoneBuffer = 29;
constexpr int32_t kSourceVertices = 30;
constexpr int32_t kOutputVertices = 32;

// The vectors of the output stream, in order: normal, tangent, second normal.
constexpr K3GFXVertexState::VertexElement kVectorElements[kMaxVectors] = {
    {kVectorOutFormat, 1, 0}, {kVectorOutFormat, 2, 0}, {kVectorOutFormat, 1, 1}};

// Tells whether the runs can be packed: at most four bones per vertex, bone slots that fit a byte,
// and enough source bytes for the summed vertex count. *pVertices is written once the bone checks
// pass, even if the size check then fails.
bool RunsFitData(const K3MeshCPUSkinningData& data, uint64_t* pVertices) {
    uint64_t vertices = 0;
    for (int32_t i = 0; i < data.mEntries.GetSize(); ++i) {
        const K3MeshCPUSkinningEntry& entry = data.mEntries[i];
        if (entry.mBoneCount > 4)
            return false;
        for (uint32_t k = 0; k < entry.mBoneCount; ++k)
            if (entry.mBoneIndices[k] > 0xFF)
                return false;  // one byte per slot in the source vertex
        vertices += entry.mNumVerts;
    }
    *pVertices = vertices;
    // The product is taken in 64 bits so that large counts cannot wrap to a small size, and a
    // negative data size counts as no data.
    return vertices * data.mVertexSize <= uint64_t(data.mData.mDataSize > 0 ? data.mData.mDataSize : 0);
}

// One vertex of a run into the pass's source layout.
void PackVertex(uint8_t* out, const uint8_t* in, const K3MeshCPUSkinningEntry& entry, uint32_t vectors) {
    // Output layout: position in bytes 0 to 11, four 16-bit weights in 12 to 19, four bone slots
    // in 20 to 23, then 4 bytes per vector from kSkinningSourceHeader on. The input has no bone
    // slots, as these belong to the run.
    std::memcpy(out, in, 12);
    uint16_t weights[4] = {0, 0, 0, 0};
    if (entry.mBoneCount == 1)
        weights[0] = 0xFFFF;  // a run of one bone follows it whole, whatever its weights say
    else
        std::memcpy(weights, in + 12, entry.mBoneCount * sizeof(uint16_t));
    // Unused places keep weight 0 and slot 0. A run of two bones, for example, copies 4 bytes of
    // weights and leaves the last two at zero.
    std::memcpy(out + 12, weights, sizeof(weights));
    for (uint32_t k = 0; k < 4; ++k)
        out[20 + k] = k < entry.mBoneCount ? uint8_t(entry.mBoneIndices[k]) : 0;
    std::memcpy(out + RenderObject_Mesh::kSkinningSourceHeader, in + kCPUSourceHeader, 4 * vectors);
}

// BufferMesh for a pass over `vertices` source vertices: counts and strides; every offset -1.
void FillMeshBlock(uint32_t* block, const K3GFXBuffer& input, const K3GFXBuffer& output, uint32_t vectors) {
    // Words not set below keep all bits set, which is -1 when read as a signed offset.
    for (uint32_t i = 0; i < kMeshBlockWords; ++i)
        block[i] = 0xFFFFFFFFu;
    block[0] = output.mElementCount;  // sMeshVertexCount
    block[1] = output.mElementCount;  // sMeshDstVertexCapacity
    block[2] = vectors;               // sMeshNormalCount
    block[3] = input.GetStride();     // sMeshSrcVertexStride
    block[4] = output.GetStride();    // sMeshDstVertexStride
    block[5] = 0;                     // sMeshSrcVertexUVStride: no second input
}


// ---- The source vertices from a mesh's own vertex stream ----
constexpr int32_t kAttributePosition = 0;
constexpr int32_t kAttributeNormal = 1;
constexpr int32_t kAttributeBlendWeight = 3;
constexpr int32_t kAttributeBlendIndex = 4;
constexpr int32_t kBytesFormat = 32;  // U8x4

// Where one attribute of a vertex lies: its buffer's bytes, stride and offset, and its format.
struct StreamElement {
    const uint8_t* mpBytes = nullptr;
    uint32_t mStride = 0;
    uint32_t mOffset = 0;
    int32_t mFormat = -1;
};

// Byte size of one element in a readable format. 0 stands for any other format and makes
// FindStreamElement report the attribute as absent.
uint32_t ElementSize(int32_t format) {
    switch (format) {
    case kPositionFormat: return 12;
    case kVectorOutFormat: case kWeightFormat: return 8;
    case kVectorInFormat: case kBytesFormat: return 4;
    default: return 0;
    }
}

// The attribute (attribute, 0) of `state` when its buffer holds `vertices` vertices on the CPU
// and the element lies inside the stride; mFormat -1 when it has none or cannot be read.
StreamElement FindStreamElement(const K3GFXVertexState& state, int32_t attribute, uint32_t vertices) {
    // The defaults double as the "not found" result, since mFormat starts at -1.
    StreamElement element;
    // The counts are clamped to the fixed array sizes, so neither the attribute nor the buffer
    // lookup can leave its array.
    for (uint32_t i = 0; i < std::min(state.mAttributeCount, K3GFXVertexState::kMaxAttributes); ++i) {
        const GFXPlatformAttributeParams& params = state.mAttributes[i];
        if (params.mAttribute != attribute || params.mAttributeIndex != 0 ||
            params.mBufferIndex >= std::min(state.mVertexBufferCount, K3GFXVertexState::kMaxVertexBuffers))
            continue;
        const K3GFXBuffer* buffer = state.mpVertexBuffers[params.mBufferIndex].Get();
        const uint32_t size = ElementSize(params.mFormat);
        // The first matching attribute decides: if it cannot be read the search ends rather than
        // trying a later one. With a stride of 24, an 8-byte element at offset 16 just fits (24 <=
        // 24), while one at offset 20 is refused.
        if (buffer == nullptr || buffer->mpCPUData == nullptr || buffer->mCPUCapacity < vertices || size == 0 ||
            uint64_t(params.mBufferOffset) + size > buffer->GetStride())
            return element;
        element = {buffer->mpCPUData, buffer->GetStride(), params.mBufferOffset, params.mFormat};
        return element;
    }
    return element;
}

// Widened to size_t before the multiplication, so a large buffer's byte offset does not wrap at 32
// bits. The vertex must be below the count given to FindStreamElement.
const uint8_t* ElementOf(const StreamElement& element, uint32_t vertex) {
    return element.mpBytes + size_t(vertex) * element.mStride + element.mOffset;
}

// A normal as the pass reads it (UN8x4, x * 2 - 1 in the shader).
void PackVectorIn(uint8_t* out, const StreamElement& normal, uint32_t vertex) {
    const uint8_t* in = ElementOf(normal, vertex);
    // Already in the pass's format, so the bytes go through unchanged.
    if (normal.mFormat == kVectorInFormat) {
        std::memcpy(out, in, 4);
        return;
    }
    // Otherwise the four components are signed 16-bit. They are scaled to -1..1 and then to a
    // byte: -32767 gives 0, 0 gives 127.5 and rounds to 128, and 32767 gives 255. The clamp is for
    // -32768, which would land slightly below -1.
    for (uint32_t c = 0; c < 4; ++c) {
        int16_t value;
        std::memcpy(&value, in + 2 * c, 2);
        const float f = std::clamp(float(value) / 32767.0f, -1.0f, 1.0f);
        out[c] = uint8_t(std::lround((f + 1.0f) * 0.5f * 255.0f));
    }
}

// Four weights in the pass's UN16x4 from UN8x4 or UN16x4.
void PackWeights(uint8_t* out, const StreamElement& weights, uint32_t vertex) {
    // Bytes are widened by 257 so that the full range maps exactly: 255 * 257 = 65535 and 128 *
    // 257 = 32896. A shift by 8 would leave full weight at 65280, short of 1.
    const uint8_t* in = ElementOf(weights, vertex);
    uint16_t values[4];
    for (uint32_t c = 0; c < 4; ++c) {
        if (weights.mFormat == kWeightFormat)
            std::memcpy(&values[c], in + 2 * c, 2);
        else
            values[c] = uint16_t(in[c] * 257u);
    }
    std::memcpy(out, values, sizeof(values));
}
}  // namespace meshskinning

// GPU skinning needs technique level 0 and a device with the compute capability. The code that
// makes the skinned states, records the passes and binds the draws asks this same question, so
// that they agree on which path an instance takes.
bool RenderObject_Mesh::SupportsComputeSkinning(int32_t techniqueLevel) {
    const GFXPlatformContext_DX11* platform = GFXPlatformContext_DX11::Get();
    return techniqueLevel == 0 && platform != nullptr && platform->IsPlatformCapable(meshskinning::kComputeCapability);
}

// Converts the CPU-skinning vertices into the pass's source layout. The layout is checked in full
// before `pOut` is touched, so a false return leaves it as it was.
bool RenderObject_Mesh::PackSkinningSource(const K3MeshCPUSkinningData& data, std::vector<uint8_t>* pOut) {
    using namespace meshskinning;
    const uint32_t vectors = data.mNormalCount;
    uint64_t vertices = 0;
    // The vertex size must match exactly, because PackVertex reads at fixed offsets: with two
    // vectors it is 20 + 8 = 28 bytes.
    if (vectors > kMaxVectors || data.mPositionFormat != kPositionFormat || data.mWeightFormat != kWeightFormat ||
        (vectors > 0 && data.mNormalFormat != kVectorInFormat) || data.mVertexSize != kCPUSourceHeader + 4 * vectors ||
        !RunsFitData(data, &vertices))
        return false;
    const uint32_t stride = SkinningSourceStride(vectors);
    pOut->assign(size_t(vertices) * stride, 0);
    const auto* in = static_cast<const uint8_t*>(data.mData.mpData);
    // Counts across runs and is not reset, since the runs lie one after another in the data. After
    // a first run of 100 vertices, v = 0 of the second run is vertex 100.
    size_t vertex = 0;
    for (int32_t i = 0; i < data.mEntries.GetSize(); ++i) {
        const K3MeshCPUSkinningEntry& entry = data.mEntries[i];
        for (uint32_t v = 0; v < entry.mNumVerts; ++v, ++vertex)
            PackVertex(pOut->data() + vertex * stride, in + vertex * data.mVertexSize, entry, vectors);
    }
    return true;
}

// Makes the pass's input buffer and adds its output buffer to `vertexState`. The instance is
// changed only after both exist; `vertexState` may already have gained the output stream when this
// fails, so the caller should pass a state it can throw away, as CreateSkinnedVertexState does
// with its clone.
bool RenderObject_Mesh::PrepareComputeSkinning(MeshInstance& instance, K3GFXVertexState& vertexState,
                                               const uint8_t* source, uint32_t vertexCount, uint32_t vectors) {
    using namespace meshskinning;
    if (vectors > kMaxVectors || vertexCount == 0 || source == nullptr)
        return false;
    // Raw shader input, filled once here and never rewritten, as the pose reaches the pass through
    // the bone buffer.
    Ptr<K3GFXBuffer> input(new K3GFXBuffer());
    input->mFlags = eGFXBuffer_ShaderResource | eGFXBuffer_Raw;
    input->mUsage = kImmutableUsage;
    input->mStride = SkinningSourceStride(vectors);
    if (!input->Upload(vertexCount, source))
        return false;
    // The position comes first and the vectors follow in the order of kVectorElements: with two
    // vectors the stream holds position, normal and tangent.
    K3GFXVertexState::VertexElement elements[1 + kMaxVectors] = {{kPositionFormat, 0, 0}};
    for (uint32_t j = 0; j < vectors; ++j)
        elements[1 + j] = kVectorElements[j];
    K3GFXBuffer* output = vertexState.AddVertexBuffer(vertexCount, elements, 1 + vectors, kGpuWrittenUsage, 0);
    if (output == nullptr)
        return false;
    // Written by the pass, read by the draws as vertices.
    output->mFlags |= eGFXBuffer_UnorderedAccess | eGFXBuffer_Raw;
    // The flags above must be set before this call, which makes the platform buffer from them. No
    // bytes are given, because the pass writes the contents, and without an unordered view the
    // pass could not do so.
    if (!output->Upload(vertexCount, nullptr) || output->mpPlatformBuffer == nullptr ||
        !output->mpPlatformBuffer->mUnordered)
        return false;
    instance.mpSkinningInput = input;
    instance.mpSkinningOutput = output;
    instance.mSkinnedStreamCount = vectors;
    return true;
}

// Returns a buffer with room for three rows of four floats per bone, reusing the palette's own
// while it is large enough. A buffer made for 40 bones has 120 rows and still serves a palette of
// 30 bones, which needs 90.
K3GFXBuffer* RenderObject_Mesh::EnsureBoneBuffer(BonePaletteInstance& palette, const char* agentName) {
    using namespace meshskinning;
    const uint32_t rows = 3 * uint32_t(palette.mBoneIndices.GetSize());
    auto* buffer = static_cast<K3GFXBuffer*>(palette.mpBuffer.Get());
    if (buffer != nullptr && buffer->mpPlatformBuffer != nullptr && buffer->mElementCount >= rows)
        return buffer;
    Ptr<K3GFXBuffer> made(K3GFXBuffer::CreateWithFormat(eGFXBuffer_ShaderResource, rows, kBoneRowFormat, kBoneBufferUsage));
    made->SetName("%s BoneBuffer", agentName != nullptr ? agentName : "");
    if (rows == 0 || !made->Upload(rows, nullptr))
        return nullptr;
    // Replaced only after the new buffer is made, so a failure leaves the palette's old reference
    // in place.
    palette.mpBuffer = Ptr<K3GFXResource>(made.Get());
    return made.Get();
}

// Records the compute dispatch that poses one instance: bone rows are packed and uploaded, the
// parameters are gathered, and the dispatch is added to `pass`. Palette 0 serves the whole
// instance. Null means that no dispatch was recorded, and the checks that can fail come before the
// pass is named, except for AddDispatch itself.
K3ComputeInst* RenderObject_Mesh::DispatchSkinning(RenderFrame* frame, RenderPass& pass, MeshInstance& instance,
                                                   const Matrix4* pose, int32_t poseCount, const char* agentName,
                                                   const K3EffectParameters* objectParameters) {
    using namespace meshskinning;
    K3GFXBuffer* input = instance.mpSkinningInput.Get();
    K3GFXBuffer* output = instance.mpSkinningOutput.Get();
    if (frame == nullptr || input == nullptr || output == nullptr || input->mpPlatformBuffer == nullptr ||
        output->mpPlatformBuffer == nullptr || instance.mBonePalettes.GetSize() == 0)
        return nullptr;
    BonePaletteInstance& palette = instance.mBonePalettes[0];
    K3GFXBuffer* bones = EnsureBoneBuffer(palette, agentName);
    if (bones == nullptr)
        return nullptr;
    // The rows are staged on the frame's heap: no allocation per instance.
    LinearHeap& heap = frame->GetHeap();
    const int32_t entries = palette.mBoneIndices.GetSize();
    // 48 bytes per entry are the 12 floats that PackBoneMatrices writes, matching the three
    // 16-byte rows uploaded below.
    auto* rows = static_cast<float*>(heap.Alloc(entries * 48, 16));
    if (rows == nullptr)
        return nullptr;
    PackBoneMatrices(palette.mBoneIndices, pose, poseCount, rows);
    if (!bones->Upload(uint32_t(3 * entries), rows))
        return nullptr;
    K3EffectCacheVariant* variant =
        K3EffectCache::GetEffect(frame, frame->GetFrameNumber(), kSkinningEffectType, 0, 0, 0);
    if (variant == nullptr)
        return nullptr;

    // A local set: the object's parameters are merged in first, then the pass's own group is
    // added, and the caller's set stays unchanged.
    K3EffectParameters parameters;
    if (objectParameters != nullptr && !parameters.Merge(heap, *objectParameters))
        return nullptr;
    // One bit per parameter id, 32 ids to a word. Ids 21, 29 and 30 fall in word 0, while id 32 is
    // bit 0 of word 1.
    uint32_t mask[4] = {};
    for (int32_t id : {kMeshBlock, kBoneBuffer, kSourceVertices, kOutputVertices})
        mask[id / 32] |= 1u << (id % 32);
    K3EffectParameterGroup* group = parameters.AddGroupFromMask(heap, mask);
    // The block is small and read once: CPU data on the frame's heap, uploaded when bound.
    auto* block = static_cast<uint32_t*>(heap.Alloc(int32_t(kMeshBlockWords * 4), 16));
    if (group == nullptr || block == nullptr)
        return nullptr;
    // The group has places for just the ids in the mask, so a parameter set below must also be
    // listed there.
    FillMeshBlock(block, *input, *output, instance.mSkinnedStreamCount);
    group->SetData(kMeshBlock, block, kMeshBlockWords);
    group->SetResource(kBoneBuffer, bones->mpPlatformBuffer);
    group->SetResource(kSourceVertices, input->mpPlatformBuffer);
    group->SetResource(kOutputVertices, output->mpPlatformBuffer);

    pass.SetName("%s Skinning", agentName != nullptr ? agentName : "");
    K3ComputeInst* item = pass.AddDispatch(parameters);
    if (item == nullptr)
        return nullptr;
    item->mpVariant = variant;
    item->mThreadCount[0] = input->mElementCount;  // one thread per source vertex
    // The frame in flight reads all three: none is released before it has drawn (a palette
    // remapped to a new skeleton drops its bone buffer).
    input->SetLastUsedFrame(frame->GetFrameNumber());
    output->SetLastUsedFrame(frame->GetFrameNumber());
    bones->SetLastUsedFrame(frame->GetFrameNumber());
    return item;
}

// Chooses between the two ways of skinning. When the instance has a skinned output and the level
// allows the pass, a dispatch is recorded and the draws get no groups; otherwise the bones are
// packed into one group per palette for the vertex shaders.
K3EffectParameterGroup* RenderObject_Mesh::BindSkinning(RenderFrame* frame, RenderPass* skinningPass,
                                                        MeshInstance& instance, const Matrix4* pose, int32_t poseCount,
                                                        int32_t techniqueLevel, const char* agentName,
                                                        int32_t* pCount) {
    if (skinningPass != nullptr && instance.mpSkinningOutput != nullptr && instance.mBonePalettes.GetSize() > 0 &&
        SupportsComputeSkinning(techniqueLevel)) {
        *pCount = 0;
        DispatchSkinning(frame, *skinningPass, instance, pose, poseCount, agentName);
        return nullptr;  // the draws read the skinned output: no bone blocks
    }
    return BindSkinning(frame, instance, pose, poseCount, pCount);
}

// Records the skinning dispatches of all this mesh's visible instances and returns how many were
// recorded. It reads the pose, so the skeleton's update for this frame must be finished by then.
int32_t RenderObject_Mesh::SkinInstancesForFrame(RenderFrame* frame, RenderPass& skinningPass) {
    Node* node = mpAgent != nullptr ? mpAgent->GetNode() : nullptr;
    void* skeleton = MeshSkeletonServices::FindSkeleton(node);
    const MeshSkeletonServices& services = MeshSkeletonServices::Get();
    int32_t poseCount = 0;
    const Matrix4* pose =
        skeleton != nullptr && services.mpGetPose != nullptr ? services.mpGetPose(skeleton, &poseCount) : nullptr;
    // Without a pose there is nothing to skin with, and below the needed level the draws use bone
    // blocks instead.
    if (pose == nullptr || !SupportsComputeSkinning(mTechniqueLevel))
        return 0;
    const char* name = mpAgent->GetName().c_str();
    int32_t dispatches = 0;
    // The dispatch is the last condition, so hidden instances and those without a skinned output
    // cost no upload and record nothing.
    for (MeshInstance& instance : mMeshInstanceList)
        if (instance.mbVisible && instance.mpSkinningOutput != nullptr &&
            DispatchSkinning(frame, skinningPass, instance, pose, poseCount, name) != nullptr)
            ++dispatches;
    return dispatches;
}

// Gives a draw its bone groups. The test for the compute path matches the one in
// SkinInstancesForFrame; if the two differed, the bones could be applied twice or not at all.
K3EffectParameterGroup* RenderObject_Mesh::BindInstanceSkinning(const MeshDrawContext& context, MeshInstance& instance,
                                                                int32_t* pCount) {
    *pCount = 0;
    // Instances skinned by the compute pass (SkinInstancesForFrame) draw its output: no bones.
    if (instance.mpSkinningOutput != nullptr && SupportsComputeSkinning(context.mTechniqueLevel))
        return nullptr;
    Node* node = mpAgent != nullptr ? mpAgent->GetNode() : nullptr;
    void* skeleton = MeshSkeletonServices::FindSkeleton(node);
    const MeshSkeletonServices& services = MeshSkeletonServices::Get();
    int32_t poseCount = 0;
    const Matrix4* pose =
        skeleton != nullptr && services.mpGetPose != nullptr ? services.mpGetPose(skeleton, &poseCount) : nullptr;
    return BindSkinning(context.mpFrame, instance, pose, poseCount, pCount);
}

// Builds the same source layout as the overload above, but from the mesh's vertex streams. The
// streams need CPU copies, as FindStreamElement reads their bytes. The outputs are written only on
// success.
bool RenderObject_Mesh::PackSkinningSource(const K3GFXVertexState& state, std::vector<uint8_t>* pOut,
                                           uint32_t* pVertexCount, uint32_t* pVectors) {
    using namespace meshskinning;
    const uint32_t vertices = state.GetVertexCount();
    const StreamElement position = FindStreamElement(state, kAttributePosition, vertices);
    const StreamElement weights = FindStreamElement(state, kAttributeBlendWeight, vertices);
    const StreamElement slots = FindStreamElement(state, kAttributeBlendIndex, vertices);
    const StreamElement normal = FindStreamElement(state, kAttributeNormal, vertices);
    // A normal that is absent or unreadable (format -1) is left out, and the mesh is packed
    // without one. A readable normal in another format, such as three floats, makes the packing
    // fail instead.
    const bool hasNormal = normal.mFormat == kVectorInFormat || normal.mFormat == kVectorOutFormat;
    if (vertices == 0 || position.mFormat != kPositionFormat || slots.mFormat != kBytesFormat ||
        (weights.mFormat != kWeightFormat && weights.mFormat != kVectorInFormat) ||
        (normal.mFormat != -1 && !hasNormal))
        return false;
    // At most one vector comes from this path: a tangent or second normal is not moved to the
    // skinned output.
    const uint32_t vectors = hasNormal ? 1 : 0;
    const uint32_t stride = SkinningSourceStride(vectors);
    pOut->assign(size_t(vertices) * stride, 0);
    for (uint32_t v = 0; v < vertices; ++v) {
        uint8_t* out = pOut->data() + size_t(v) * stride;
        std::memcpy(out, ElementOf(position, v), 12);
        PackWeights(out + 12, weights, v);
        // The slots are already one byte each and are copied as they are; they index palette 0,
        // whose rows DispatchSkinning uploads.
        std::memcpy(out + 20, ElementOf(slots, v), 4);
        if (hasNormal)
            PackVectorIn(out + kSkinningSourceHeader, normal, v);
    }
    *pVertexCount = vertices;
    *pVectors = vectors;
    return true;
}

// Returns a state of the instance's own whose position and normal come from the skinned output, or
// null when the mesh's vertices cannot be used. The buffers it made are left in the instance's
// skinning fields for the caller to collect.
Ptr<K3GFXVertexState> RenderObject_Mesh::CreateSkinnedVertexState(MeshInstance& instance, K3GFXVertexState& meshState) {
    // The mesh's buffers may still be loading: their bytes are read once they are made.
    meshState.Wait();
    std::vector<uint8_t> source;
    uint32_t vertices = 0, vectors = 0;
    if (!PackSkinningSource(meshState, &source, &vertices, &vectors))
        return nullptr;
    // The instance's own state shares the mesh's streams; the position and normal move to the
    // skinned output, so no stream is bound twice.
    Ptr<K3GFXVertexState> state(K3GFXVertexState::Clone(&meshState));
    if (!PrepareComputeSkinning(instance, *state, source.data(), vertices, vectors)) {
        // These fields may still hold the buffers of a vertex state handled just before, so they
        // are emptied rather than left pointing at another state's output.
        instance.mpSkinningInput = nullptr;
        instance.mpSkinningOutput = nullptr;
        instance.mSkinnedStreamCount = 0;
        return nullptr;
    }
    return state;
}

// Drops the compute buffers of the instance and of all its vertex states. The mpVertexState
// references are not touched, so a caller whose states already read a skinned output must put the
// mesh's own back, as CreateVertexStates does.
void RenderObject_Mesh::ClearSkinning(MeshInstance& instance) {
    instance.mpSkinningInput = nullptr;
    instance.mpSkinningOutput = nullptr;
    instance.mSkinnedStreamCount = 0;
    for (MeshVertexStateInstance& entry : instance.mVertexStates) {
        entry.mpSkinningInput = nullptr;
        entry.mpSkinningOutput = nullptr;
        entry.mSkinnedStreamCount = 0;
    }
}

// Makes one vertex state's buffers the current ones. DispatchSkinning reads the instance's fields,
// so this has to come before a dispatch meant for that state. An index out of range, or a state
// without a skinned output, leaves the current choice as it is.
void RenderObject_Mesh::UseSkinnedState(MeshInstance& instance, uint32_t index) {
    if (index >= uint32_t(instance.mVertexStates.GetSize()))
        return;
    const MeshVertexStateInstance& entry = instance.mVertexStates[int32_t(index)];
    if (entry.mpSkinningOutput == nullptr)
        return;
    instance.mpSkinningInput = entry.mpSkinningInput;
    instance.mpSkinningOutput = entry.mpSkinningOutput;
    instance.mSkinnedStreamCount = entry.mSkinnedStreamCount;
}

bool RenderObject_Mesh::CreateSkinnedVertexStates(MeshInstance& instance) {
    const int32_t count = instance.mVertexStates.GetSize();
    if (count == 0)
        return false;
    // Made aside and put in only once all are: a mesh is skinned on the GPU whole or not at all.
    std::vector<Ptr<K3GFXVertexState>> skinned(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        MeshVertexStateInstance& entry = instance.mVertexStates[i];
        K3GFXVertexState* meshState = entry.mpVertexState.Get();
        // The call returns its buffers through the instance's fields, which the next turn
        // overwrites; they are therefore copied into the entry below before moving on.
        if (meshState != nullptr)
            skinned[size_t(i)] = CreateSkinnedVertexState(instance, *meshState);
        // Also catches an entry with no vertex state, whose place in `skinned` stayed null. The
        // entries still hold the mesh's own states here, so clearing the buffers undoes
        // everything.
        if (skinned[size_t(i)] == nullptr) {
            ClearSkinning(instance);
            return false;
        }
        entry.mpSkinningInput = instance.mpSkinningInput;
        entry.mpSkinningOutput = instance.mpSkinningOutput;
        entry.mSkinnedStreamCount = instance.mSkinnedStreamCount;
    }
    for (int32_t i = 0; i < count; ++i)
        instance.mVertexStates[i].mpVertexState = skinned[size_t(i)];
    // The loop left the last state's buffers in the instance; the first state's are put back as
    // the default.
    UseSkinnedState(instance, 0);
    return true;
}

// The CPU counterpart of CreateSkinnedVertexStates: each vertex state is cloned and given an
// output buffer of its own, which the skinning job fills.
bool RenderObject_Mesh::CreateCPUSkinnedVertexStates(MeshInstance& instance, const K3MeshData& data) {
    const int32_t count = instance.mVertexStates.GetSize();
    if (count == 0 || data.mpCPUSkinningData == nullptr)
        return false;
    // Made aside and put in only once all are, as on the GPU.
    std::vector<Ptr<K3GFXVertexState>> states(static_cast<size_t>(count));
    std::vector<Ptr<K3GFXBuffer>> outputs(static_cast<size_t>(count));
    K3MeshCPUSkinningState& skinning = instance.mCPUSkinning;
    for (int32_t i = 0; i < count; ++i) {
        K3GFXVertexState* meshState = instance.mVertexStates[i].mpVertexState.Get();
        if (meshState == nullptr) {
            // CreateVertexStates takes a null output buffer to mean that the states are not made
            // yet. One left over from an earlier turn of this loop would make it believe the work
            // was done.
            skinning.mpOutputBuffer = nullptr;
            return false;
        }
        states[size_t(i)] = Ptr<K3GFXVertexState>(K3GFXVertexState::Clone(meshState));
        // The new buffer comes back in skinning.mpOutputBuffer, a single field shared by all
        // turns, so it is saved in `outputs` before the next one.
        K3MeshCPUSkinningJob::PrepareOutput(skinning, *states[size_t(i)], data.mVertexCount, *data.mpCPUSkinningData);
        if (skinning.mpOutputBuffer == nullptr)
            return false;
        outputs[size_t(i)] = skinning.mpOutputBuffer;
    }
    for (int32_t i = 0; i < count; ++i) {
        instance.mVertexStates[i].mpVertexState = states[size_t(i)];
        instance.mVertexStates[i].mpCPUSkinningOutput = outputs[size_t(i)];
    }
    // Leaves the first state's output current and, being non-null, marks the CPU states as made.
    skinning.mpOutputBuffer = outputs[0];
    return true;
}

void RenderObject_Mesh::FillUnmappedCPUPalette(MeshInstance& instance, const K3MeshData& data) {
    // Not mapped to a skeleton (yet): every bone the identity, so the mesh draws unposed, as
    // its bone blocks would, rather than from an output buffer no job has filled.
    DCArray<int>& palette = instance.mCPUSkinning.mBonePalette;
    // A palette already mapped or filled is kept. mpSkinningSource stays null here, so
    // UpdateBonePalettes still replaces the -1 entries with real indices once a skeleton is found.
    if (instance.mpSkinningSource != nullptr || palette.GetSize() > 0 || data.mBonePalettes.GetSize() == 0)
        return;
    palette.SetSize(data.mBonePalettes[0].GetSize());
    for (int32_t i = 0; i < palette.GetSize(); ++i)
        palette[i] = -1;
}

// Queues the job that skins one vertex state's vertices for this frame. Nothing is submitted
// without a frame, for an index out of range, or for a state that CreateCPUSkinnedVertexStates did
// not prepare.
void RenderObject_Mesh::SubmitCPUSkinning(const MeshDrawContext& context, MeshInstance& instance, uint32_t index,
                                          const K3MeshData& data) {
    if (context.mpFrame == nullptr || index >= uint32_t(instance.mVertexStates.GetSize()))
        return;
    MeshVertexStateInstance& entry = instance.mVertexStates[int32_t(index)];
    if (entry.mpCPUSkinningOutput == nullptr || entry.mpVertexState == nullptr)
        return;
    // The skinning state holds one output at a time, so this state's buffer is selected before the
    // job is submitted.
    instance.mCPUSkinning.mpOutputBuffer = entry.mpCPUSkinningOutput;
    FillUnmappedCPUPalette(instance, data);
    Node* node = mpAgent != nullptr ? mpAgent->GetNode() : nullptr;
    void* skeleton = MeshSkeletonServices::FindSkeleton(node);
    const MeshSkeletonServices& services = MeshSkeletonServices::Get();
    int32_t poseCount = 0;
    const Matrix4* pose =
        skeleton != nullptr && services.mpGetPose != nullptr ? services.mpGetPose(skeleton, &poseCount) : nullptr;
    // The pose is handed over as a plain float pointer, so the matrices must be 16 floats each
    // with no padding between them.
    static_assert(sizeof(Matrix4) == 64, "bone matrices are 16 floats");
    // With no pose the source is a null pointer and a count of 0, which keeps pointer and count
    // consistent.
    const K3MeshBoneMatrixSource bones{pose != nullptr ? &pose[0].m[0][0] : nullptr,
                                       pose != nullptr && poseCount > 0 ? uint32_t(poseCount) : 0u};
    K3MeshCPUSkinningJob::Submit(*context.mpFrame, instance.mCPUSkinning, *entry.mpVertexState, bones,
                                 data.mpCPUSkinningData.Get());
}

// Brings the instance's vertex states in line with how it is skinned now. It can be called again
// at any time: states already made are kept, and a change of technique level moves the instance to
// or from GPU skinning.
void RenderObject_Mesh::CreateVertexStates(MeshInstance& instance) {
    const D3DMesh* mesh = instance.mhD3DMesh.GetObject();
    if (mesh == nullptr)
        return;
    const K3MeshData& data = mesh->mMeshData;
    // A null output buffer means the states are still to be made. After a failure it stays null,
    // so the next call tries again.
    if (data.mpCPUSkinningData != nullptr) {
        // Skinned on the CPU at every level: the states are made once.
        if (instance.mCPUSkinning.mpOutputBuffer == nullptr && !CreateCPUSkinnedVertexStates(instance, data))
            ConsolePrintf("Mesh \"%s\": its vertices cannot be skinned on the CPU; it is drawn unposed\n",
                          mesh->mName.c_str());
        return;
    }
    if (instance.mpSkinningOutput != nullptr && !SupportsComputeSkinning(mTechniqueLevel)) {
        // Left the level that skins on the GPU: back to the mesh's own states and bone blocks.
        ClearSkinning(instance);
        // The states are matched by index, so they are restored only when the instance has as many
        // as the mesh.
        if (instance.mVertexStates.GetSize() == data.mVertexStates.GetSize())
            for (int32_t i = 0; i < data.mVertexStates.GetSize(); ++i)
                instance.mVertexStates[i].mpVertexState = data.mVertexStates[i];
        return;
    }
    // Either the skinned states exist already or this level does not use them.
    if (instance.mpSkinningOutput != nullptr || !SupportsComputeSkinning(mTechniqueLevel))
        return;
    // The pass needs a mesh marked for GPU skinning, at least one vertex state to convert, and a
    // palette to take its bones from.
    if (!data.mFlags.Test(K3MeshData::kGPUSkinning) || data.mpCPUSkinningData != nullptr ||
        instance.mVertexStates.GetSize() == 0 || data.mBonePalettes.GetSize() == 0)
        return;
    // The pass's source is packed from the mesh's streams on the CPU: they must be made.
    if (!data.WaitForVertexStates())
        ConsolePrintf("Mesh \"%s\": its vertex buffers could not all be made\n", mesh->mName.c_str());
    // On failure the entries keep the mesh's own states and no skinned output, which is what sends
    // BindInstanceSkinning to the bone blocks.
    if (!CreateSkinnedVertexStates(instance))
        ConsolePrintf("Mesh \"%s\": its vertices cannot be skinned on the GPU; it is skinned by bone blocks\n",
                      mesh->mName.c_str());
}
