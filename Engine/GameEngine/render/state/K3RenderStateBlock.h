#pragma once
// A draw's fixed-function state packed into three words: depth, stencil, blending, culling
// and rasteriser options as 32 numbered fields. Fields are laid out in number order, each at
// the lowest free bit of the current word, and one that would cross a word's top bit starts
// the next word (see InitTables). Small enough to copy, compare and hash per draw, and the key
// of the platform context's state caches. Producers copy the default block and set fields.
#include <cstdint>

#include "containers/SArray.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"

// The numbered fields, and the encodings the state translation maps one to one.
enum K3RenderStateField : int32_t {
    eRSF_SlopeDepthBias = 0,
    eRSF_DepthTest,
    eRSF_DepthWrite,
    eRSF_DepthFunc,  // comparison: 0 never, 1 less, 2 equal, 3 less-equal, 4 greater, 5 not-equal, 6 greater-equal, 7 always
    eRSF_CullMode,   // 0 none, 1 back faces, 2 front faces
    eRSF_FrontClockwise,
    eRSF_AlphaToCoverage,
    eRSF_AlphaTest,
    eRSF_AlphaTestFunc,
    eRSF_AlphaTestRef,
    eRSF_BlendEnable,
    eRSF_BlendOp,  // 0 add, 1 subtract, 2 reverse subtract, 3 min, 4 max
    eRSF_SrcBlend,  // 0 zero, 1 one, 2 src colour, 3 inv src colour, 4 src alpha, 5 inv src alpha,
    eRSF_DestBlend, // 6 dest alpha, 7 inv dest alpha, 8 dest colour, 9 inv dest colour, 10 blend factor
    eRSF_ColorWriteMask,
    eRSF_SeparateAlphaBlend,
    eRSF_AlphaBlendOp,
    eRSF_AlphaSrcBlend,
    eRSF_AlphaDestBlend,
    eRSF_StencilTest,
    eRSF_StencilFailOp,  // 0 keep, 1 zero, 2 replace, 3 incr-sat, 4 decr-sat, 5 invert, 6 incr, 7 decr
    eRSF_StencilDepthFailOp,
    eRSF_StencilPassOp,
    eRSF_StencilFunc,
    eRSF_StencilRef,
    eRSF_StencilReadMask,
    eRSF_StencilWriteMask,
    eRSF_Wireframe,
    eRSF_LightPass,
    eRSF_ConstantDepthBias,
    eRSF_ScissorTest,
    eRSF_DepthClip,
    eRSF_Count
};

// Where a packed field lives.
struct K3PackedFieldPlace {
    int32_t mWord = 0;
    int32_t mShift = 0;
    uint32_t mMask = 0;  // the field's bits in place
    int32_t mWidth = 0;
};

struct K3RenderStateBlock {
    SArray<uint32_t, 3> mData{{0x04000058u, 0x000000F0u, 0x80000000u}};

    bool operator==(const K3RenderStateBlock& other) const {
        return mData[0] == other.mData[0] && mData[1] == other.mData[1] && mData[2] == other.mData[2];
    }

    // Computes the 32 field places and the default block. Runs at renderer start-up; safe to
    // call again.
    static void InitTables();
    static const K3PackedFieldPlace& GetPlace(int32_t field);
    static const K3RenderStateBlock& GetDefault();

    // Stores `value` into the field, masked to the field's width so that a value too wide
    // for its field cannot spill into its neighbours. Fields outside 0-31 are ignored.
    void SetValue(int32_t field, uint32_t value);
    uint32_t GetValue(int32_t field) const;
    void SetFlag(int32_t field);
    void ClearFlag(int32_t field);
    // Per word: (values AND mask) OR (base AND NOT mask).
    static K3RenderStateBlock Merge(const K3RenderStateBlock& base, const K3RenderStateBlock& values,
                                    const K3RenderStateBlock& mask);
    // Depth test, depth write or stencil test is on.
    bool UsesDepthOrStencil() const;
    // Sets blending (fields 10-13) and alpha testing (fields 7-9) for a material blend mode
    // (0-14; anything else acts as 0). Alpha testing is only turned on when requested and
    // the mode names a test.
    void InitForBlendMode(int32_t blendMode, bool alphaTestRequested);
    // The sum of the three words, the key of the platform context's render-state cache.
    uint64_t GetCacheKey() const { return uint64_t(mData[0]) + mData[1] + mData[2]; }
};

// Adds the variant features a blend mode needs (51 alpha test, 52 alpha) to a 27-bit
// variant key (bit n is feature 37 + n), whether or not alpha testing was requested.
void AddBlendModeVariantFeatures(int32_t blendMode, uint32_t* pVariantKey);
// The mode a material switches to while being faded out: -1 and 0 give 1, 3 gives 2, 4
// gives 10, 5 gives 8; others are unchanged.
int32_t GetFadedBlendMode(int32_t blendMode);

KV_META_STRUCT_NAME(K3RenderStateBlock)
KV_META_DECLARE_TYPE(K3RenderStateBlock)
