/*
 * Reads and writes the fields of the packed sampler word through one shift and width table, from
 * which each mask is derived. Setting, reading, merging and key building all work on that single
 * word. Field numbers outside the table are rejected before a mask is computed.
 */
#include "render/texture/K3SamplerStateBlock.h"

#include <cstddef>

#include "meta/reflection/values/IntrinsicTypes.h"

namespace k3ssb {

// {shift, width} of the five fields, packed by the same rule as the render-state block.
constexpr int32_t kShift[eSSF_Count] = {0, 4, 8, 9, 13};
constexpr int32_t kWidth[eSSF_Count] = {4, 4, 1, 4, 1};

// Field 3, four bits wide at shift 9, gives 15 << 9 = 0x1E00.
uint32_t Mask(int32_t field) { return ((1u << kWidth[field]) - 1u) << kShift[field]; }

}  // namespace k3ssb

void K3SamplerStateBlock::InitTables() {}

void K3SamplerStateBlock::SetValue(int32_t field, uint32_t value) {
    if (field < 0 || field >= eSSF_Count)
        return;
    // The old bits are cleared first; masking the shifted value keeps an oversized one out of
    // neighbouring fields, so 0x12 in field 0 stores 2.
    mData = (mData & ~k3ssb::Mask(field)) | ((value << k3ssb::kShift[field]) & k3ssb::Mask(field));
}

uint32_t K3SamplerStateBlock::GetValue(int32_t field) const {
    if (field < 0 || field >= eSSF_Count)
        return 0;
    return (mData & k3ssb::Mask(field)) >> k3ssb::kShift[field];
}

void K3SamplerStateBlock::SetFlag(int32_t field) {
    if (field >= 0 && field < eSSF_Count)
        mData |= k3ssb::Mask(field);
}

K3SamplerStateBlock K3SamplerStateBlock::Merge(K3SamplerStateBlock base, K3SamplerStateBlock values,
                                               K3SamplerStateBlock mask) {
    K3SamplerStateBlock merged;
    merged.mData = (values.mData & mask.mData) | (base.mData & ~mask.mData);
    return merged;
}

uint32_t K3SamplerStateBlock::GetDeviceKey(int32_t anisotropyLevel, bool comparison) const {
    uint32_t key = mData;
    // Unfiltered blocks ignore the level. The default 0x111 at level 2 with comparison gives
    // 0x50000111.
    if (GetValue(eSSF_Filtered))
        key |= (uint32_t(anisotropyLevel) & 3u) << kAnisotropyShift;
    if (comparison)
        key |= kComparisonBit;
    return key;
}

MetaClassDescription* MetaTypeDescriptor<K3SamplerStateBlock>::Get() {
    return MetaBuildDescription<K3SamplerStateBlock>([](MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[1];
        desc->mpLifecycle = &MetaStandardLifecycle<K3SamplerStateBlock>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], "mData", offsetof(K3SamplerStateBlock, mData), GetTypeDescription<uint32_t>());
    });
}
