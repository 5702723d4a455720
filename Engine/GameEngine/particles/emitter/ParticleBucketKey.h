#pragma once
// ParticleBucketKey: the render parameters by which the scene's particle manager chooses an
// emitter's bucket; emitters with equal keys share one. The emitter keeps its key current from
// its settings and the bucket keeps a copy of the key it was made for. The two owners point
// at the emitter's own state while "Emitter - Local Space" or the unique-bucket rule holds, so
// such an emitter never shares a bucket.
#include <cstdint>

#include "core/base/Ptr.h"
#include "core/text/Symbol.h"
#include "particles/emitter/ParticleEmitterState.h"
#include "particles/properties/ParticleProperties.h"
#include "resource/handles/Handle.h"

class ParticleSprite;

struct ParticleBucketKey {
    Ptr<ParticleEmitterState> mpLocalSpaceOwner;
    Ptr<ParticleEmitterState> mpUniqueOwner;
    int32_t mLODLevel = 0;  // 0 high, 1 mid, 2 low
    int32_t mSortMode = 2;  // EnumParticleSortMode
    int32_t mGeometry = 1;  // EnumParticleGeometryType
    float mPivotX = 0.0f;
    float mPivotY = 0.0f;
    int32_t mRenderLayer = 0;
    float mAlphaRef = 0.0f;
    int32_t mBlendMode = 1;  // BlendMode value
    Handle<ParticleProperties> mhProperties;
    Handle<ParticleSprite> mhSprite;
    int32_t mEnvLightGroup = 0;  // EnumK3LightEnvGroup
    int32_t mMaskTest = 1;       // EnumRenderMaskTest
    Symbol mLightingGroup;
    Symbol mParticleGroup;
    bool mbUnique = false;
    bool mbFaceDirection = false;
    bool mbFog = true;
    bool mbSpriteAnimationSmooth = false;
    bool mbLowResolution = false;
    bool mbSoftDepthTest = false;
    bool mbForceLinearDepthWrite = false;
    bool mbRenderDepthTest = true;
    bool mbTwist = true;
    bool mbLightingEnable = false;

    // Every member equal: the owners by address, the handles by record, the pivots within a
    // squared distance of 1e-6.
    bool operator==(const ParticleBucketKey& other) const;
    bool PivotsMatch(const ParticleBucketKey& other) const;
    bool operator!=(const ParticleBucketKey& other) const { return !(*this == other); }
};
