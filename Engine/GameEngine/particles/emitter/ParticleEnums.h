#pragma once
// The enumerations of the particle emitter's keys and the bucket key, as enum wrappers
// (meta/EnumBase.h): one int32 mVal whose values carry the names property sets store.
// GetText answers a value's name, null for a value the enumeration does not have.
#include <cstdint>

#include "meta/reflection/values/EnumBase.h"

class EnumEmitterSpawnShape : public EnumBase {
public:
    enum : int32_t { eBox = 1, eSphere = 2, eCylinder = 3, eToTarget = 4 };
    int32_t mVal = eBox;
    static const char* GetText(int32_t value);
};

class EnumEmitterColorType : public EnumBase {
public:
    enum : int32_t { eConstant = 1, eRandomLerp = 2, eRandomDiscrete = 3, eBurstLifeLerp = 4, eIndexLerp = 5 };
    int32_t mVal = eConstant;
    static const char* GetText(int32_t value);
};

class EnumEmitterTriggerEnable : public EnumBase {
public:
    enum : int32_t { eNone = 1, eAgentVis = 2, eAgentVisInvert = 3, eDefault = 4 };
    int32_t mVal = eNone;
    static const char* GetText(int32_t value);
};

class EnumEmitterConstraintType : public EnumBase {
public:
    enum : int32_t { eNone = 1, e0Point = 2, e1Point = 3, e2Point = 4 };
    int32_t mVal = eNone;
    static const char* GetText(int32_t value);
};

class EnumEmitterSpriteAnimationType : public EnumBase {
public:
    enum : int32_t { eLinear = 1, eRandom = 2 };
    int32_t mVal = eLinear;
    static const char* GetText(int32_t value);
};

class EnumParticleGeometryType : public EnumBase {
public:
    enum : int32_t { eSprite = 1, eQuad = 2, eStreak = 3, eStrip = 4, eStripFacing = 5 };
    int32_t mVal = eSprite;
    static const char* GetText(int32_t value);
};

// "Enable Type" of a vfx group: every emitter, a random one, or the next one in turn.
class EnumEmittersEnableType : public EnumBase {
public:
    enum : int32_t { eAll = 1, eRandom = 2, eSequential = 3 };
    int32_t mVal = eAll;
    static const char* GetText(int32_t value);
};

class EnumParticleSortMode : public EnumBase {
public:
    enum : int32_t { eNone = 1, eByDistance = 2, eYoungestFirst = 3, eOldestFirst = 4 };
    int32_t mVal = eNone;
    static const char* GetText(int32_t value);
};

KV_META_CLASS_NAME(EnumEmitterSpawnShape)
KV_META_CLASS_NAME(EnumEmitterColorType)
KV_META_CLASS_NAME(EnumEmitterTriggerEnable)
KV_META_CLASS_NAME(EnumEmitterConstraintType)
KV_META_CLASS_NAME(EnumEmitterSpriteAnimationType)
KV_META_CLASS_NAME(EnumParticleGeometryType)
KV_META_CLASS_NAME(EnumParticleSortMode)
KV_META_CLASS_NAME(EnumEmittersEnableType)
KV_META_DECLARE_TYPE(EnumEmitterSpawnShape)
KV_META_DECLARE_TYPE(EnumEmitterColorType)
KV_META_DECLARE_TYPE(EnumEmitterTriggerEnable)
KV_META_DECLARE_TYPE(EnumEmitterConstraintType)
KV_META_DECLARE_TYPE(EnumEmitterSpriteAnimationType)
KV_META_DECLARE_TYPE(EnumParticleGeometryType)
KV_META_DECLARE_TYPE(EnumParticleSortMode)
KV_META_DECLARE_TYPE(EnumEmittersEnableType)
