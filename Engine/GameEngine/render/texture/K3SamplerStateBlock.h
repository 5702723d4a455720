#pragma once
// A texture binding's sampler settings packed into one word: address mode U (bits 0-3) and V
// (bits 4-7) (0 clamp, 1 wrap, 2 mirror), filtering (bit 8), border colour (bits 9-12: 0
// transparent black, 1 opaque white) and a spare flag (bit 13). Textures store theirs, so the
// packing is also a file format. Stored as its one member "mData".
#include <cstdint>

#include "core/text/MetaTypeName.h"
#include "meta/TypeDescription.h"

struct K3SamplerStateBlock {
    static constexpr uint32_t kDefault = 0x111;  // wrap, wrap, filtered
    uint32_t mData = kDefault;

    bool operator==(const K3SamplerStateBlock&) const = default;
};

KV_META_STRUCT_NAME(K3SamplerStateBlock)
KV_META_DECLARE_TYPE(K3SamplerStateBlock)
