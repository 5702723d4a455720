#pragma once
// The value types of the environment light keys ("EnvLight - Type", "EnvLight - Mobility",
// ...): enum wrappers (meta/EnumBase.h) whose value names the keys show, the two flag words
// (light groups, level-of-detail qualities), and the baked records of one light
// ("__K3LightEnvInternalData__") and of a scene ("LightEnv - Internal Data").
#include <cstdint>

#include "core/text/MetaTypeName.h"
#include "meta/reflection/values/EnumBase.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"

class K3Texture;

// "eLightEnvType_Point" 0 ... "eLightEnvType_DirectionalAmbient" 4.
class EnumK3LightEnvType : public EnumBase {
public:
    enum : int32_t { ePoint = 0, eSpot = 1, eDirectionalKey = 2, eAmbient = 3, eDirectionalAmbient = 4 };
    int32_t mVal = ePoint;
    bool operator==(const EnumK3LightEnvType& other) const { return mVal == other.mVal; }
};

// "eLightEnvMobility_Static" 0, "..._Stationary" 1, "..._Moveable" 2.
class EnumK3LightEnvMobility : public EnumBase {
public:
    enum : int32_t { eStatic = 0, eStationary = 1, eMoveable = 2 };
    int32_t mVal = eStatic;
    bool operator==(const EnumK3LightEnvMobility& other) const { return mVal == other.mVal; }
};

// "eLightEnvShadowType_None" 0, "..._Static" 1, "..._Dynamic" 2.
class EnumK3LightEnvShadowType : public EnumBase {
public:
    enum : int32_t { eNone = 0, eStatic = 1, eDynamic = 2 };
    int32_t mVal = eNone;
    bool operator==(const EnumK3LightEnvShadowType& other) const { return mVal == other.mVal; }
};

// "eLightEnvShadowQuality_Low" 0, "..._Medium" 1, "..._High" 2.
class EnumK3LightEnvShadowQuality : public EnumBase {
public:
    enum : int32_t { eLow = 0, eMedium = 1, eHigh = 2 };
    int32_t mVal = eLow;
};

// "eLightEnvLOD_Disable" 0, "eLightEnvLOD_Bake" 1.
class EnumK3LightEnvLODBehavior : public EnumBase {
public:
    enum : int32_t { eDisable = 0, eBake = 1 };
    int32_t mVal = eDisable;
};

// The qualities at which a light is levelled away: "LOD on High Quality" 0x10000, "... Medium
// ..." 0x20000, "... Low ..." 0x40000.
struct K3LightEnvLOD {
    static constexpr uint32_t kHigh = 0x10000;
    static constexpr uint32_t kMedium = 0x20000;
    static constexpr uint32_t kLow = 0x40000;
    static constexpr uint32_t kAll = kHigh | kMedium | kLow;
    uint32_t mFlags = 0;
};

// The light-environment groups of a light or environment: "Group0" 0x1 ... "Group5" 0x20,
// "Ambient" 0x10000.
struct FlagsK3LightEnvGroupSet {
    static constexpr uint32_t kGroup0 = 0x1;
    static constexpr uint32_t kAmbient = 0x10000;
    uint32_t mFlags = 0;
};

// The baked data of one light, per light quality, and its stationary light index.
struct K3LightEnvInternalData {
    struct QualityEntry {
        Handle<K3Texture> mhStaticShadowTexture;
        uint32_t mShadowLayer = 0xFFFFFFFFu;
        uint32_t mStaticShadowMapIndex = 0xFFFFFFFFu;
    };
    QualityEntry mEntryForQuality[3];
    int32_t mStationaryLightIndex = -1;
};

// The baked data of a scene: a static shadow atlas per light quality, the number of stationary
// lights and the bake's version.
struct K3LightSceneInternalData {
    struct QualityEntry {
        Handle<K3Texture> mhStaticShadowTextureAtlas;
    };
    QualityEntry mEntryForQuality[3];
    uint32_t mStationaryLightCount = 0;
    uint32_t mBakeVersion = 0;
};

KV_META_CLASS_NAME(EnumK3LightEnvType)
KV_META_DECLARE_TYPE(EnumK3LightEnvType)
KV_META_CLASS_NAME(EnumK3LightEnvMobility)
KV_META_DECLARE_TYPE(EnumK3LightEnvMobility)
KV_META_CLASS_NAME(EnumK3LightEnvShadowType)
KV_META_DECLARE_TYPE(EnumK3LightEnvShadowType)
KV_META_CLASS_NAME(EnumK3LightEnvShadowQuality)
KV_META_DECLARE_TYPE(EnumK3LightEnvShadowQuality)
KV_META_CLASS_NAME(EnumK3LightEnvLODBehavior)
KV_META_DECLARE_TYPE(EnumK3LightEnvLODBehavior)
KV_META_STRUCT_NAME(K3LightEnvLOD)
KV_META_DECLARE_TYPE(K3LightEnvLOD)
KV_META_STRUCT_NAME(FlagsK3LightEnvGroupSet)
KV_META_DECLARE_TYPE(FlagsK3LightEnvGroupSet)
KV_META_STRUCT_NAME(K3LightEnvInternalData)
KV_META_DECLARE_TYPE(K3LightEnvInternalData)
KV_META_STRUCT_NAME(K3LightEnvInternalData::QualityEntry)
KV_META_DECLARE_TYPE(K3LightEnvInternalData::QualityEntry)
KV_META_STRUCT_NAME(K3LightSceneInternalData)
KV_META_DECLARE_TYPE(K3LightSceneInternalData)
KV_META_STRUCT_NAME(K3LightSceneInternalData::QualityEntry)
KV_META_DECLARE_TYPE(K3LightSceneInternalData::QualityEntry)
