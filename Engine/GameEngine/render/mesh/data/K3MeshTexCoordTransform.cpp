// The stored layout of a mesh's texture-coordinate transforms.
#include "render/mesh/data/K3MeshTexCoordTransform.h"

#include <cstddef>

#include "core/console/ErrorMacros.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"

namespace {

// Runs the serialize operation through the type's description, so the same call writes or reads
// depending on the stream, and the members follow the order given in the descriptor below.
int SerializeSlot(MetaStream* stream, K3MeshTexCoordTransform* slot) {
    return Meta_RunOperation(eMetaOperation_Serialize, slot, GetTypeDescription<K3MeshTexCoordTransform>(), nullptr,
                             stream);
}

// A slot is stored when a component compares unequal to the identity's; a component that is
// not a number never counts as unequal.
bool Unequal(float a, float b) { return a < b || a > b; }
// An offset of (0.5, 0) with scale (1, 1) is enough to store the whole slot. If the only odd
// component is not a number, the slot is skipped and reads back as the identity.
bool IsStored(const K3MeshTexCoordTransform& slot) {
    return Unequal(slot.mScale.x, 1.0f) || Unequal(slot.mScale.y, 1.0f) || Unequal(slot.mOffset.x, 0.0f) ||
           Unequal(slot.mOffset.y, 0.0f);
}

// With only slots 0 and 2 changed, the stream receives 2, then 0 and slot 0, then 2 and slot 2.
int WriteSlots(MetaStream* stream, K3MeshTexCoordTransform (&slots)[K3MeshTexCoordTransform::kSlotCount]) {
    // The count goes first, so the slots are walked twice. Both passes must use the same test, or
    // the reader would expect more or fewer entries than were written.
    uint32_t count = 0;
    for (const K3MeshTexCoordTransform& slot : slots)
        count += IsStored(slot) ? 1 : 0;
    if (!stream->SerializeUInt(&count))
        return eMetaOp_Fail;
    for (uint32_t index = 0; index < K3MeshTexCoordTransform::kSlotCount; ++index) {
        if (!IsStored(slots[index]))
            continue;
        if (!stream->SerializeUInt(&index))
            return eMetaOp_Fail;
        const int result = SerializeSlot(stream, &slots[index]);
        if (result != eMetaOp_Succeed)
            return result;
    }
    return eMetaOp_Succeed;
}

int ReadSlots(MetaStream* stream, K3MeshTexCoordTransform (&slots)[K3MeshTexCoordTransform::kSlotCount],
              const char* pOwner) {
    // The reset comes before the first read because the data names only the changed slots. Without
    // it, an unnamed slot would keep its earlier transform.
    for (K3MeshTexCoordTransform& slot : slots)
        slot = K3MeshTexCoordTransform();
    uint32_t count = 0;
    if (!stream->SerializeUInt(&count))
        return eMetaOp_Fail;
    // A count equal to the number of slots is allowed; only a larger one fails, before any entry
    // is read.
    KV_FAIL_COND_V_MSG(count > K3MeshTexCoordTransform::kSlotCount, eMetaOp_Fail,
                       "Mesh '%s' announces %u texture-coordinate transforms, more than its %u slots", pOwner, count,
                       K3MeshTexCoordTransform::kSlotCount);
    // Entries may come in any order, and a repeated index overwrites the earlier entry. A failure
    // partway leaves the slots read so far filled.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t index = 0;
        if (!stream->SerializeUInt(&index))
            return eMetaOp_Fail;
        // The index comes from the file: one past the four slots would write beyond them.
        KV_FAIL_COND_V_MSG(index >= K3MeshTexCoordTransform::kSlotCount, eMetaOp_Fail,
                           "Mesh '%s' names texture-coordinate transform slot %u, but it has %u", pOwner, index,
                           K3MeshTexCoordTransform::kSlotCount);
        const int result = SerializeSlot(stream, &slots[index]);
        if (result != eMetaOp_Succeed)
            return result;
    }
    return eMetaOp_Succeed;
}

}  // namespace

// A null owner becomes an empty string because the failure messages format it as text. Writing
// doesn't use the owner.
int K3MeshTexCoordTransform::SerializeSlots(MetaStream* stream, K3MeshTexCoordTransform (&slots)[kSlotCount],
                                            const char* pOwner) {
    return stream->IsWriting() ? WriteSlots(stream, slots) : ReadSlots(stream, slots, pOwner != nullptr ? pOwner : "");
}

// Scale is described before offset, and each slot is stored in that order after its index.
MetaClassDescription* MetaTypeDescriptor<K3MeshTexCoordTransform>::Get() {
    using T = K3MeshTexCoordTransform;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[2];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], "mScale", offsetof(T, mScale), GetTypeDescription<Vector2>());
        members.Add(sMembers[1], "mOffset", offsetof(T, mOffset), GetTypeDescription<Vector2>());
    });
}
