#pragma once
// One of the four texture-coordinate transforms a mesh carries (scale, then offset). Mesh data
// stores them sparsely: only the slots that differ from the identity, each after its index.
#include <cstdint>

#include "core/math/vectors/Vector2.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class MetaStream;

struct K3MeshTexCoordTransform {
    static constexpr uint32_t kSlotCount = 4;

    Vector2 mScale{1.0f, 1.0f};
    Vector2 mOffset{0.0f, 0.0f};

    bool IsIdentity() const { return mScale == Vector2(1.0f, 1.0f) && mOffset == Vector2(0.0f, 0.0f); }

    // Writes the count of slots that are not the identity (a component that is not a number
    // never counts as unequal), then each such slot's index and the slot; reads them back after
    // resetting every slot to the identity. A count or an index beyond the four slots fails with
    // a console message naming `pOwner`. A meta result.
    static int SerializeSlots(MetaStream* stream, K3MeshTexCoordTransform (&slots)[kSlotCount], const char* pOwner);
};

KV_META_STRUCT_NAME(K3MeshTexCoordTransform)
KV_META_DECLARE_TYPE(K3MeshTexCoordTransform)
