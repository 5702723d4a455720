#pragma once
// A sprite sheet ("sprite"): one texture divided into mTextureX x mTextureY equal cells,
// numbered row by row from texture coordinate (0, 0), and named animations, each a run of
// consecutive cells. Overlay sprites and particle emitters draw its cells. Stored members in
// order: mName, mhTexture, mTextureX, mTextureY, mSpriteSize, mBlendMode, mAnimations. A sheet
// with no cells across or down is refused when it is read (its cells cannot be laid out).
#include <cstdint>

#include "containers/DCArray.h"
#include "containers/SArray.h"
#include "core/math/shapes/TRect.h"
#include "core/math/vectors/Vector2.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/overlay/BlendMode.h"
#include "resource/handles/Handle.h"

class ParticleSprite {
public:
    // A named run of cells.
    struct Animation {
        Symbol mName;
        int32_t mStartFrame = 0;
        int32_t mFrameCount = 0;

        bool operator==(const Animation&) const = default;
    };

    // The index of the first animation named `name`; -1 when there is none.
    int32_t FindAnimation(const Symbol& name) const;
    // The texture rectangle of cell `cell` (column cell mod mTextureX, row cell div mTextureX);
    // false, leaving `pOut` alone, for a sheet without cells or a negative cell.
    bool GetCellRect(int32_t cell, TRect<float>* pOut) const;

    String mName;
    SArray<Handle<K3Texture>, 1> mhTexture;
    int32_t mTextureX = 1;
    int32_t mTextureY = 1;
    Vector2 mSpriteSize{1.0f, 1.0f};
    BlendMode mBlendMode;  // "Alpha"
    DCArray<Animation> mAnimations;
};

KV_META_CLASS_NAME(ParticleSprite)
KV_META_STRUCT_NAME(ParticleSprite::Animation)
KV_META_DECLARE_TYPE(ParticleSprite)
KV_META_DECLARE_TYPE(ParticleSprite::Animation)
