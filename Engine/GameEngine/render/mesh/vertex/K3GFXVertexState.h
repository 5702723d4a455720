#pragma once
// A vertex state: the vertex streams and index buffer a draw reads, and the attributes that
// say where each vertex input lies in them (at most 16 buffers and 32 attributes). The effect
// cache makes input layouts per vertex state; when a state's buffers are made again, or the
// state goes, those layouts are dropped through the remover the effect cache installs.
//
// Stored layout (mesh data), in order: mVertexCountPerInstance, mVertexBufferCount,
// mAttributeCount (uint32 each); mAttributeCount attributes ("GFXPlatformAttributeParams":
// mAttribute, mFormat (int32), mAttributeIndex, mBufferIndex, mBufferOffset (uint32)); a
// bool, whether an index buffer follows; that buffer; then mVertexBufferCount vertex buffers
// (K3GFXBuffer's layout). Counts beyond the state's slots are refused before anything is read
// into them.
#include <cstdint>

#include "core/text/MetaTypeName.h"
#include "core/base/Ptr.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "render/core/JobOwnerBase.h"
#include "render/core/K3GFXResource.h"
#include "render/dx11/GFXPlatform.h"
#include "render/dx11/GFXPlatformBuffer.h"
#include "render/mesh/vertex/K3GFXBuffer.h"

class RenderFrame;

// The job owner holds the creation jobs of the state's buffers (a loaded state) or its
// K3MeshVertexStateCreateJob (a state built on the CPU); a frame that draws the state waits
// for them and retries failed ones (PrepareForFrame).
class K3GFXVertexState : public K3GFXResource, public JobOwnerBase {
public:
    using InputLayoutRemover = void (*)(K3GFXVertexState* state);
    static constexpr uint32_t kMaxVertexBuffers = 16;
    static constexpr uint32_t kMaxAttributes = 32;

    // One vertex element a buffer is built from: {format, attribute, attribute index}.
    struct VertexElement {
        int32_t mFormat = 0;
        int32_t mAttribute = 0;
        int32_t mAttributeIndex = 0;
    };

    K3GFXVertexState() = default;
    ~K3GFXVertexState() override { RemoveInputLayouts(); }

    // Installs what drops a state's input layouts (null: none are made).
    static void SetInputLayoutRemover(InputLayoutRemover remover);
    // Drops the input layouts made for this state.
    void RemoveInputLayouts();

    // Adds a vertex buffer of `vertexCount` vertices interleaving `elements`: each element
    // takes the attribute slot of its (attribute, index), appended when new and moved to the
    // new buffer when not, at the running offset; offsets advance by each format's size
    // rounded up to 4, which sum to the stride. `pOutSlots` (when given) receives each
    // element's attribute slot. Null when the state's buffer or attribute slots are full.
    K3GFXBuffer* AddVertexBuffer(uint32_t vertexCount, const VertexElement* elements, uint32_t elementCount,
                                 int32_t resourceUsage, int32_t extraFlag, int32_t* pOutSlots = nullptr);
    // The slot of (attribute, index) among the used ones, or -1.
    int32_t FindAttribute(int32_t attribute, uint32_t index) const;
    // The slot of (attributeB, indexB), made when missing as a copy of (attributeA, indexA)'s
    // format, mark, buffer and offset; -1 when (attributeA, indexA) is missing.
    int32_t AliasAttribute(int32_t attributeA, uint32_t indexA, int32_t attributeB, uint32_t indexB);
    // The first vertex buffer whose binding flags hold all of `usageBits`, or null.
    K3GFXBuffer* FindBufferWithUsage(uint32_t usageBits) const;
    // The attribute slot (attribute, index) whose buffer holds all of `usageBits`, and that
    // buffer; null when none. Every one of the 32 slots is looked at.
    GFXPlatformAttributeParams* FindAttributeWithUsage(uint32_t usageBits, int32_t attribute, uint32_t index);
    K3GFXBuffer* FindBufferWithAttribute(uint32_t usageBits, int32_t attribute, uint32_t index) const;
    // Adds `other`'s buffers (each once), attributes (offsets and formats, pointing at the
    // buffers' slots here) and index buffer. False, changing nothing, when the slots run out.
    bool MergeFrom(const K3GFXVertexState& other);
    // A new state sharing `source`'s buffers and attributes; it waits for the source's jobs.
    static K3GFXVertexState* Clone(K3GFXVertexState* source);
    // Rebuilds mpPlatformLayout from the buffers and attributes; the input layouts made for
    // the old one are dropped when it changes.
    void UpdateLayout();

    // For every state a pass draws (main thread): marks it used in the frame, and has the frame
    // wait for its jobs and those of the states it was cloned from, retrying failed buffers.
    void PrepareForFrame(RenderFrame& frame);
    // Starts new creation jobs for the buffers whose jobs failed (after waiting for them) and
    // arms the state with them; false when none was started.
    bool RetryFailedBuffers();
    // A state built on the CPU: uploads its buffers' CPU copies through a
    // K3MeshVertexStateCreateJob, then as PrepareForFrame.
    void SubmitCreateJob(RenderFrame& frame);
    // Arms the job owner with `handle`, holding a reference until the scheduler reports its end.
    void Arm(const JobHandleBase& handle);
    // The largest element count of the vertex buffers (0 without any).
    uint32_t GetVertexCount() const;
    // The GPU memory of the vertex buffers and the index buffer.
    uint64_t GetGPUMemorySize() const;

    // Operation 74 (the layout above). Reading makes new buffers, then takes each buffer's
    // payload window, index buffer first, in slot order.
    static int MetaOperation_Serialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                       void* pUserData);

    Ptr<K3GFXVertexState> mpSourceState;
    const GFXPlatformVertexLayoutDesc* mpPlatformLayout = nullptr;  // interned, not owned
    Ptr<K3GFXBuffer> mpIndexBuffer;
    Ptr<K3GFXBuffer> mpVertexBuffers[kMaxVertexBuffers];
    GFXPlatformAttributeParams mAttributes[kMaxAttributes];
    uint32_t mVertexCountPerInstance = 0;
    uint32_t mVertexBufferCount = 0;
    uint32_t mAttributeCount = 0;
};

// Uploads a CPU-built state's buffers (each buffer's CPU copy) on a job worker. Result 0 when
// every upload succeeded, else 2.
class K3MeshVertexStateCreateJob final : public Job {
public:
    explicit K3MeshVertexStateCreateJob(K3GFXVertexState* state) : mpState(state) {}
    Job* Execute(JobWorker* worker) override;
    static int32_t Run(K3GFXVertexState& state);

private:
    Ptr<K3GFXVertexState> mpState;
};

KV_META_STRUCT_NAME(GFXPlatformAttributeParams)
KV_META_CLASS_NAME(K3GFXVertexState)
KV_META_DECLARE_TYPE(GFXPlatformAttributeParams)
KV_META_DECLARE_TYPE(K3GFXVertexState)
