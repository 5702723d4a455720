/*
 * Packs a draw's render options into the three words of a block and reads them back. MakePlaces
 * turns kWidths into a word, shift and mask per field at compile time, and the field accessors and
 * the default block all work from that table. One table of blend modes drives both the state
 * written by InitForBlendMode and the variant bits a material's key needs.
 */
#include "render/state/K3RenderStateBlock.h"

#include <cstddef>

#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/SArrayDescription.h"

namespace k3rsb {

// Bits per field, by field number. Changing a width can move later fields, so the literal words
// that initialise mData in the header must be worked out again. The third word is exactly full:
// one more bit in any of fields 23 to 31 would push field 31 into a fourth word, which mData
// lacks.
constexpr int32_t kWidths[eRSF_Count] = {1, 1, 1, 3, 2, 1, 1, 1, 3, 8, 1, 3, 4, 4, 4, 1,
                                         3, 4, 4, 1, 3, 3, 3, 3, 8, 8, 8, 1, 1, 1, 1, 1};

struct K3RenderStateFieldPlaces {
    K3PackedFieldPlace mPlaces[eRSF_Count];
};

constexpr K3RenderStateFieldPlaces MakePlaces() {
    K3RenderStateFieldPlaces out{};
    int32_t word = 0, shift = 0;
    for (int32_t field = 0; field < eRSF_Count; ++field) {
        const int32_t width = kWidths[field];
        // Fields 0 to 12 take 30 bits, so the four-bit field 13 opens word 1; field 23 opens word
        // 2 the same way.
        if (shift + width > 32) {  // fields never straddle words
            ++word;
            shift = 0;
        }
        // A width of 32 has its own case because shifting a 32-bit value by 32 is undefined.
        out.mPlaces[field] = {word, shift, ((width == 32 ? ~0u : (1u << width) - 1u) << shift), width};
        shift += width;
    }
    return out;
}

// Worked out by the compiler: every field set and read goes through this table, and a table
// built on first use cost a guard check each time.
constexpr K3RenderStateFieldPlaces kPlaces = MakePlaces();

struct K3RenderStateFieldTables {
    K3RenderStateBlock mDefault;

    K3RenderStateFieldTables() {
        // Clears what the member initialiser put there, since the loop only ORs bits in. The first
        // word becomes 3 << 3, 1 << 6 and 1 << 26 together: 0x04000058.
        mDefault.mData = {};
        const uint32_t defaults[][2] = {{eRSF_DepthFunc, 3}, {eRSF_CullMode, 1}, {eRSF_SrcBlend, 1},
                                        {eRSF_ColorWriteMask, 15}, {eRSF_DepthClip, 1}};
        for (const auto& d : defaults)
            mDefault.mData[kPlaces.mPlaces[d[0]].mWord] |= d[1] << kPlaces.mPlaces[d[0]].mShift;
    }
};

// Built on first use (thread-safe), so blocks work even before start-up ran InitTables.
const K3RenderStateFieldTables& Get() {
    static const K3RenderStateFieldTables sTables;
    return sTables;
}

// The render state each material blend mode stands for; a test of 0 means none.
struct BlendModeRow {
    bool mBlend;
    uint8_t mOp, mSrc, mDest;
    uint8_t mAlphaTest;  // 0 none, 4 greater than 127, 3 less or equal 127
    uint8_t mVariant;    // bit 0: feature 51 (alpha test), bit 1: feature 52 (alpha)
};
constexpr BlendModeRow kBlendModes[15] = {
    {false, 0, 0, 0, 0, 0}, {true, 0, 4, 5, 0, 2}, {true, 0, 4, 5, 4, 3}, {false, 0, 0, 0, 4, 1},
    {false, 0, 0, 0, 3, 1}, {true, 0, 4, 1, 0, 0}, {true, 0, 8, 0, 0, 0}, {true, 0, 0, 3, 0, 0},
    {true, 0, 4, 1, 0, 2},  {true, 2, 4, 1, 0, 2}, {true, 0, 4, 5, 3, 2}, {true, 0, 4, 1, 4, 1},
    {true, 0, 4, 1, 3, 1},  {true, 0, 8, 0, 4, 1}, {true, 0, 8, 0, 3, 1},
};

const BlendModeRow& Row(int32_t mode) { return kBlendModes[(mode >= 0 && mode < 15) ? mode : 0]; }

}  // namespace k3rsb

void K3RenderStateBlock::InitTables() { (void)k3rsb::Get(); }

const K3PackedFieldPlace& K3RenderStateBlock::GetPlace(int32_t field) {
    static const K3PackedFieldPlace sNone{};
    return (field >= 0 && field < eRSF_Count) ? k3rsb::kPlaces.mPlaces[field] : sNone;
}

const K3RenderStateBlock& K3RenderStateBlock::GetDefault() { return k3rsb::Get().mDefault; }

void K3RenderStateBlock::SetValue(int32_t field, uint32_t value) {
    if (field < 0 || field >= eRSF_Count)
        return;
    const K3PackedFieldPlace& place = k3rsb::kPlaces.mPlaces[field];
    // Old bits go first, so a smaller value can replace a larger one. Setting the cull mode to 2
    // in the default block turns 0x58 in the low byte into 0x98.
    mData[place.mWord] = (mData[place.mWord] & ~place.mMask) | ((value << place.mShift) & place.mMask);
}

uint32_t K3RenderStateBlock::GetValue(int32_t field) const {
    if (field < 0 || field >= eRSF_Count)
        return 0;
    const K3PackedFieldPlace& place = k3rsb::kPlaces.mPlaces[field];
    return (mData[place.mWord] & place.mMask) >> place.mShift;
}

// Sets every bit of the field, so a wider one gets its largest value: 15 for the colour write
// mask.
void K3RenderStateBlock::SetFlag(int32_t field) {
    if (field >= 0 && field < eRSF_Count)
        mData[GetPlace(field).mWord] |= GetPlace(field).mMask;
}

void K3RenderStateBlock::ClearFlag(int32_t field) {
    if (field >= 0 && field < eRSF_Count)
        mData[GetPlace(field).mWord] &= ~GetPlace(field).mMask;
}

K3RenderStateBlock K3RenderStateBlock::Merge(const K3RenderStateBlock& base, const K3RenderStateBlock& values,
                                             const K3RenderStateBlock& mask) {
    K3RenderStateBlock merged;
    for (int32_t w = 0; w < 3; ++w)
        merged.mData[w] = (values.mData[w] & mask.mData[w]) | (base.mData[w] & ~mask.mData[w]);
    return merged;
}

bool K3RenderStateBlock::UsesDepthOrStencil() const {
    return GetValue(eRSF_DepthTest) || GetValue(eRSF_DepthWrite) || GetValue(eRSF_StencilTest);
}

// With blending off, the operation and factors keep their earlier values, and with alpha testing
// off so do its comparison and reference. Those leftovers still count in operator== and
// GetCacheKey.
void K3RenderStateBlock::InitForBlendMode(int32_t blendMode, bool alphaTestRequested) {
    const k3rsb::BlendModeRow& row = k3rsb::Row(blendMode);
    SetValue(eRSF_BlendEnable, row.mBlend ? 1 : 0);
    if (row.mBlend) {
        SetValue(eRSF_BlendOp, row.mOp);
        SetValue(eRSF_SrcBlend, row.mSrc);
        SetValue(eRSF_DestBlend, row.mDest);
    }
    if (alphaTestRequested && row.mAlphaTest != 0) {
        SetValue(eRSF_AlphaTest, 1);
        SetValue(eRSF_AlphaTestFunc, row.mAlphaTest);
        SetValue(eRSF_AlphaTestRef, 127);
    } else {
        SetValue(eRSF_AlphaTest, 0);
    }
}

// Bits are only added, so features already in the key stay. Mode 2 needs both and sets bits 14 and
// 15, 0xC000.
void AddBlendModeVariantFeatures(int32_t blendMode, uint32_t* pVariantKey) {
    if (pVariantKey == nullptr)
        return;
    const uint8_t features = k3rsb::Row(blendMode).mVariant;
    if (features & 1u)
        *pVariantKey |= 1u << (51 - 37);
    if (features & 2u)
        *pVariantKey |= 1u << (52 - 37);
}

// Each replacement keeps the look of its mode but carries the alpha feature: 3 and 4 become 2 and
// 10, which have the same alpha test plus source-alpha blending, and 5 becomes 8, with the same
// additive factors.
int32_t GetFadedBlendMode(int32_t blendMode) {
    switch (blendMode) {
        case -1:
        case 0: return 1;
        case 3: return 2;
        case 4: return 10;
        case 5: return 8;
        default: return blendMode;
    }
}

MetaClassDescription* MetaTypeDescriptor<K3RenderStateBlock>::Get() {
    return MetaBuildDescription<K3RenderStateBlock>([](MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[1];
        desc->mpLifecycle = &MetaStandardLifecycle<K3RenderStateBlock>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], "mData", offsetof(K3RenderStateBlock, mData), GetTypeDescription<SArray<uint32_t, 3>>());
    });
}
