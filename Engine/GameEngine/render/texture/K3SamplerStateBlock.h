#pragma once
// A texture binding's sampler settings packed into one word: address mode U (bits 0-3) and V
// (bits 4-7) (0 clamp, 1 wrap, 2 border), filtering (bit 8), border colour (bits 9-12: 0
// transparent black, 1 opaque white) and a spare flag (bit 13). Textures store theirs, so the
// packing is also a file format. Stored as its one member "mData".
#include <cstdint>

#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"

enum K3SamplerStateField : int32_t {
    eSSF_AddressU = 0,
    eSSF_AddressV,
    eSSF_Filtered,
    eSSF_BorderColor,
    eSSF_Spare,
    eSSF_Count
};

struct K3SamplerStateBlock {
    static constexpr uint32_t kDefault = 0x111;  // wrap, wrap, filtered
    // Bits only the platform context's sampler cache key carries.
    static constexpr uint32_t kComparisonBit = 1u << 28;
    static constexpr int32_t kAnisotropyShift = 29;
    uint32_t mData = kDefault;

    bool operator==(const K3SamplerStateBlock&) const = default;

    // Sets the five field places and the default word; safe to call again.
    static void InitTables();
    static K3SamplerStateBlock GetDefault() { return K3SamplerStateBlock{}; }

    // Stores `value` masked to the field's width; fields outside 0-4 are ignored.
    void SetValue(int32_t field, uint32_t value);
    uint32_t GetValue(int32_t field) const;
    void SetFlag(int32_t field);
    // (values AND mask) OR (base AND NOT mask).
    static K3SamplerStateBlock Merge(K3SamplerStateBlock base, K3SamplerStateBlock values, K3SamplerStateBlock mask);
    // The word as the sampler cache knows it: the anisotropy level (0-3) in bits 29-30 when
    // filtered, and bit 28 for comparison sampling.
    uint32_t GetDeviceKey(int32_t anisotropyLevel, bool comparison) const;
};

KV_META_STRUCT_NAME(K3SamplerStateBlock)
KV_META_DECLARE_TYPE(K3SamplerStateBlock)
