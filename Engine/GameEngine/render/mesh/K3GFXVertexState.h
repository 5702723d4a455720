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
#include "meta/reflection/TypeDescription.h"
#include "render/core/K3GFXResource.h"
#include "render/dx11/GFXPlatformBuffer.h"
#include "render/mesh/K3GFXBuffer.h"

class K3GFXVertexState : public K3GFXResource {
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
    // The largest element count of the vertex buffers (0 without any).
    uint32_t GetVertexCount() const;
    // The GPU memory of the vertex buffers and the index buffer.
    uint64_t GetGPUMemorySize() const;

    // Operation 74 (the layout above). Reading makes new buffers, then takes each buffer's
    // payload window, index buffer first, in slot order.
    static int MetaOperation_Serialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                       void* pUserData);

    Ptr<K3GFXVertexState> mpSourceState;
    Ptr<K3GFXBuffer> mpIndexBuffer;
    Ptr<K3GFXBuffer> mpVertexBuffers[kMaxVertexBuffers];
    GFXPlatformAttributeParams mAttributes[kMaxAttributes];
    uint32_t mVertexCountPerInstance = 0;
    uint32_t mVertexBufferCount = 0;
    uint32_t mAttributeCount = 0;
};

KV_META_STRUCT_NAME(GFXPlatformAttributeParams)
KV_META_CLASS_NAME(K3GFXVertexState)
KV_META_DECLARE_TYPE(GFXPlatformAttributeParams)
KV_META_DECLARE_TYPE(K3GFXVertexState)
