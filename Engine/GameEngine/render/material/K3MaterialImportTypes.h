#pragma once
// The material settings stored as enum wrappers (normal space, detail shading, NPR specular,
// channel swizzle) and the records of a material's imported textures: how a texture was
// brought in (a file, a solid colour, a brush-normal bake) and the swizzle of its channels.
// Their members are the stored layout of the material files that hold them.
#include <cstdint>

#include "core/base/Flags.h"
#include "core/math/colour/Color.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "meta/reflection/values/EnumBase.h"
#include "resource/handles/Handle.h"

class K3Texture;

// "eMaterialNormalSpace_Tangent" 0, "eMaterialNormalSpace_World" 1.
class EnumK3MaterialNormalSpaceType : public EnumBase {
public:
    enum : int32_t { eTangent = 0, eWorld = 1 };
    int32_t mVal = eTangent;
};

// "K3DetailShadingType_No_Detail_Map" 0 ... "K3DetailShadingType_Animated_Detail" 6.
class EnumK3DetailShadingType : public EnumBase {
public:
    enum : int32_t { eNoDetailMap = 0, eOldToon = 1, eSharpDetail = 2, ePackedAndTiled = 3, ePacked = 4,
                     eSingleChannel = 5, eAnimated = 6 };
    int32_t mVal = eNoDetailMap;
};

// "K3NPRSpecularType_None" 0, "..._Isotropic" 1, "..._Anisotropic" 2.
class EnumK3NPRSpecularType : public EnumBase {
public:
    enum : int32_t { eNone = 0, eIsotropic = 1, eAnisotropic = 2 };
    int32_t mVal = eNone;
};

// Where one output channel takes its value: "eMaterialSwizzle_None" 0, X-W 1-4, Zero 5, One 6.
class EnumK3MaterialSwizzleType : public EnumBase {
public:
    enum : int32_t { eNone = 0, eX = 1, eY = 2, eZ = 3, eW = 4, eZero = 5, eOne = 6 };
    int32_t mVal = eNone;
};

// One swizzle per colour channel (r, g, b, a).
struct K3MaterialSwizzleParams {
    EnumK3MaterialSwizzleType mSwizzle[4];
};

// The source textures and intensity range of a brush-normal bake.
struct K3MaterialBrushNormalImportParams {
    Symbol mBrushRegionTexture;
    Symbol mBrushIntensityTexture;
    Symbol mBrushNormalTexture;
    float mBrushIntensityMin = 0.0f;
    float mBrushIntensityMax = 0.0f;
};

// One imported texture of a material.
struct K3MaterialTextureImport {
    int32_t mImportType = 0;  // how it was imported; its numbers carry no names
    String mTextureName;
    String mImportPath;
    Color mSolidColor{0.0f, 0.0f, 0.0f, 1.0f};
    Handle<K3Texture> mhTexture;
    Flags mFlags;
    float mScale = 1.0f;
    K3MaterialBrushNormalImportParams mBrushParams;
};

KV_META_CLASS_NAME(EnumK3MaterialNormalSpaceType)
KV_META_DECLARE_TYPE(EnumK3MaterialNormalSpaceType)
KV_META_CLASS_NAME(EnumK3DetailShadingType)
KV_META_DECLARE_TYPE(EnumK3DetailShadingType)
KV_META_CLASS_NAME(EnumK3NPRSpecularType)
KV_META_DECLARE_TYPE(EnumK3NPRSpecularType)
KV_META_CLASS_NAME(EnumK3MaterialSwizzleType)
KV_META_DECLARE_TYPE(EnumK3MaterialSwizzleType)
KV_META_STRUCT_NAME(K3MaterialSwizzleParams)
KV_META_DECLARE_TYPE(K3MaterialSwizzleParams)
KV_META_STRUCT_NAME(K3MaterialBrushNormalImportParams)
KV_META_DECLARE_TYPE(K3MaterialBrushNormalImportParams)
KV_META_STRUCT_NAME(K3MaterialTextureImport)
KV_META_DECLARE_TYPE(K3MaterialTextureImport)
