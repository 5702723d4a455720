/*
 * Decides whether two emitters may draw from one bucket by comparing their keys member by member,
 * with a tolerance on the pivot alone.
 */
#include "particles/emitter/ParticleBucketKey.h"

// Pivots computed along different paths differ in their last bits: close enough shares.
bool ParticleBucketKey::PivotsMatch(const ParticleBucketKey& other) const {
    // The limit amounts to a distance of 0.001: pivots 0.0005 apart give 2.5e-7 and match, pivots
    // 0.002 apart give 4e-6 and do not.
    const float dx = mPivotX - other.mPivotX, dy = mPivotY - other.mPivotY;
    return dx * dx + dy * dy < 1e-6f;
}

// The pivot tolerance keeps equality from chaining: of pivots at x = 0, 0.0008 and 0.0016 the
// neighbours match but the outer two do not, so a hash or sort order cannot be built on it.
bool ParticleBucketKey::operator==(const ParticleBucketKey& other) const {
    return mpLocalSpaceOwner == other.mpLocalSpaceOwner && mpUniqueOwner == other.mpUniqueOwner &&
           mLODLevel == other.mLODLevel && mSortMode == other.mSortMode && mGeometry == other.mGeometry &&
           PivotsMatch(other) && mRenderLayer == other.mRenderLayer &&
           mAlphaRef == other.mAlphaRef && mBlendMode == other.mBlendMode && mhProperties == other.mhProperties &&
           mhSprite == other.mhSprite && mEnvLightGroup == other.mEnvLightGroup && mMaskTest == other.mMaskTest &&
           mLightingGroup == other.mLightingGroup && mParticleGroup == other.mParticleGroup &&
           mbUnique == other.mbUnique && mbFaceDirection == other.mbFaceDirection && mbFog == other.mbFog &&
           mbSpriteAnimationSmooth == other.mbSpriteAnimationSmooth && mbLowResolution == other.mbLowResolution &&
           mbSoftDepthTest == other.mbSoftDepthTest && mbForceLinearDepthWrite == other.mbForceLinearDepthWrite &&
           mbRenderDepthTest == other.mbRenderDepthTest && mbTwist == other.mbTwist &&
           mbLightingEnable == other.mbLightingEnable;
}
