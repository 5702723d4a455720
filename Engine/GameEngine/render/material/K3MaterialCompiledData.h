#pragma once
// One compiled variant of a material and the records it lists: which material keys feed which
// shader scalars, textures and 2D texture transforms, the nested materials, the pre-shader
// programs and the passes. An offset of -1 means the value is absent from that buffer.
#include <cstdint>

#include "containers/BitSetBase.h"
#include "containers/DCArray.h"
#include "core/base/Flags.h"
#include "core/memory/BinaryBuffer.h"
#include "core/text/MetaTypeName.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "resource/propertyset/PropertySet.h"

struct K3MaterialParameter {
    Symbol mName;
    int32_t mPropertyType = -1;  // 0-34, or another value for a plain parameter
    int32_t mValueType = -1;     // 0-3: 1-4 scalars; 4: 4 scalars of channel data
    uint32_t mFlags = 0;         // bit 0: a colour given in gamma space
    int32_t mScalarOffset[4] = {-1, -1, -1, -1};
    int32_t mPreShaderScalarOffset = -1;
    int32_t mNestedMaterialIndex = -1;
};

struct K3MaterialTexture {
    Symbol mName;
    Symbol mTextureName;
    Symbol mTextureNameWithoutExtension;
    int32_t mPropertyType = -1;  // 0: the toon texture
    BitSetBase<1> mTextureTypes;  // bit 0 marks the main colour texture
    uint32_t mFirstParamIndex = 0;
    uint32_t mParamCount = 0;
    int32_t mTextureIndex = -1;  // shader texture slot 0-15
    int32_t mNestedMaterialIndex = -1;
};

struct K3MaterialTransform2D {
    Symbol mParameterPrefix;
    int32_t mScalarOffset0[4] = {-1, -1, -1, -1};
    int32_t mScalarOffset1[4] = {-1, -1, -1, -1};
    int32_t mPreShaderScalarOffset0 = -1;
    int32_t mPreShaderScalarOffset1 = -1;
    int32_t mNestedMaterialIndex = -1;
};

struct K3MaterialNestedMaterial {
    Handle<PropertySet> mhMaterial;
};

struct K3MaterialPreShader {
    int32_t mValueType = -1;
    int32_t mPreShaderOffset = -1;
    int32_t mScalarParameterOffset[4] = {-1, -1, -1, -1};
};

struct K3MaterialStaticParameter {
    Symbol mName;
    int32_t mNestedMaterialIndex = -1;
};

struct K3MaterialTextureParam {
    int32_t mParamType = -1;
    int32_t mValueType = -1;
    int32_t mScalarOffset[4] = {-1, -1, -1, -1};
};

struct K3MaterialPassData {
    int32_t mPassType = 0;
    int32_t mBlendMode = 0;
    uint64_t mMaterialCrc = 0;
};

struct K3MaterialRuntimeProperty {
    Symbol mName;
    Symbol mRuntimeName;
};

struct K3MaterialCompiledData {
    static constexpr int32_t kPropertyTypeCount = 35;
    static constexpr int32_t kTextureSlotCount = 16;
    // Scalars a parameter buffer (and the pre-shader inputs) may hold: 16 KiB, the uniform range
    // every Vulkan device binds. Larger sizes from a file would wrap the mesh's sums of them.
    static constexpr uint32_t kMaxBufferScalars = 4096;

    DCArray<K3MaterialParameter> mParameters;
    DCArray<K3MaterialTexture> mTextures;
    DCArray<K3MaterialTransform2D> mTransforms;
    DCArray<K3MaterialNestedMaterial> mNestedMaterials;
    DCArray<K3MaterialPreShader> mPreShaders;
    DCArray<K3MaterialStaticParameter> mStaticParameters;
    DCArray<K3MaterialTextureParam> mTextureParams;
    DCArray<K3MaterialPassData> mPasses;
    BitSetBase<1> mMaterialBlendModes;
    BitSetBase<1> mMaterialPasses;
    BitSetBase<2> mMaterialChannels;
    BitSetBase<2> mShaderInputs;
    BitSetBase<1> mOptionalPropertyTypes;  // bit 0: "Material - Toon Shades" is offered
    BinaryBuffer mPreShaderBuffer;
    Flags mFlags;  // bits 0-3: parameter buffers 0-3 are used
    uint32_t mParameterBufferScalarSize[4] = {0, 0, 0, 0};
    uint32_t mPreShaderParameterBufferScalarSize = 0;

    // Not stored: filled after reading.
    int32_t mParameterIndexByType[kPropertyTypeCount];
    int32_t mToonTextureIndex = -1;

    K3MaterialCompiledData() { RebuildLookups(); }

    // Lookup fields from the arrays: a later parameter of one property type wins.
    void RebuildLookups();
    // The parameter of a property type, or null.
    const K3MaterialParameter* FindParameterByType(int32_t propertyType) const;
    int32_t GetParameterIndexByType(int32_t propertyType) const {
        return propertyType >= 0 && propertyType < kPropertyTypeCount ? mParameterIndexByType[propertyType] : -1;
    }
    // Empties every array and the program buffer.
    void Clear();
    // False, with a console line naming `materialName` and the fault, when an index, type or
    // offset of a record lies outside what the variant holds.
    bool Validate(const char* materialName, int32_t variant) const;
};

// Number of scalars of a parameter value type (1-4); 0 for an unknown type.
int32_t K3MaterialValueTypeScalars(int32_t valueType);

KV_META_STRUCT_NAME(K3MaterialParameter)
KV_META_STRUCT_NAME(K3MaterialTexture)
KV_META_STRUCT_NAME(K3MaterialTransform2D)
KV_META_STRUCT_NAME(K3MaterialNestedMaterial)
KV_META_STRUCT_NAME(K3MaterialPreShader)
KV_META_STRUCT_NAME(K3MaterialStaticParameter)
KV_META_STRUCT_NAME(K3MaterialTextureParam)
KV_META_STRUCT_NAME(K3MaterialPassData)
KV_META_STRUCT_NAME(K3MaterialRuntimeProperty)
KV_META_STRUCT_NAME(K3MaterialCompiledData)
KV_META_DECLARE_TYPE(K3MaterialParameter)
KV_META_DECLARE_TYPE(K3MaterialTexture)
KV_META_DECLARE_TYPE(K3MaterialTransform2D)
KV_META_DECLARE_TYPE(K3MaterialNestedMaterial)
KV_META_DECLARE_TYPE(K3MaterialPreShader)
KV_META_DECLARE_TYPE(K3MaterialStaticParameter)
KV_META_DECLARE_TYPE(K3MaterialTextureParam)
KV_META_DECLARE_TYPE(K3MaterialPassData)
KV_META_DECLARE_TYPE(K3MaterialRuntimeProperty)
KV_META_DECLARE_TYPE(K3MaterialCompiledData)
