#pragma once
// The fixed vocabulary every material is described in: shader stages, light models, material
// passes, alpha modes, channels, inputs, named properties, texture kinds and the parameters of
// a 2D texture-coordinate transform. Tables are built once and read-only afterwards; the row
// accessors take an index the caller keeps inside the table, and answer null outside it.
#include <cstdint>

#include "core/text/Symbol.h"
#include "meta/reflection/values/EnumBase.h"

class MetaClassDescription;

// The lighting a material is shaded with, as the "Material - Light Model" key holds it.
class EnumK3MaterialLightModelType : public EnumBase {
public:
    enum : int32_t {
        eDefault = -1,
        eUnlit = 0,
        eVertexDiffuse = 1,
        eDiffuse = 2,
        ePhong = 3,
        ePhongGloss = 4,
        eToon = 5,
        eNPR = 6,
        ePBS = 7,
    };
    int32_t mVal = eDefault;
};

KV_META_CLASS_NAME(EnumK3MaterialLightModelType)
KV_META_DECLARE_TYPE(EnumK3MaterialLightModelType)

struct K3MaterialStageRow {
    const char* mpName;
    int32_t mParameterId;  // the stage's material constants
};

struct K3MaterialLightModelRow {
    const char* mpName;
    const char* mpDefine;
    uint64_t mChannels;  // one bit per channel index
    uint32_t mFeatureWord;
};

struct K3MaterialPassRow {
    const char* mpName;
    int32_t mEffectType;  // -1: no effect
};

struct K3MaterialAlphaModeRow {
    const char* mpName;
    bool mbAlphaBlend;
    bool mbAlphaTest;
};

struct K3MaterialChannelRow {
    const char* mpName;  // null for an index without a channel
    const char* mpDefine;
    int32_t mCategory;
    int32_t mInput;
    int32_t mStages;
    int32_t mKind;
    float mDefault[4];
};

struct K3MaterialTextureKindRow {
    const char* mpName;
    int32_t mKind;
};

// Value types: 0 bool, 1 float, 2 Vector2, 3 Vector3, 4 Vector4, 5 Color, 6 texture handle.
struct K3MaterialPropertyRow {
    const char* mpName;
    const char* mpDefine;
    Symbol mKey;  // empty for ToonGradientCutoff, which is never looked up
    int32_t mStages;
    int32_t mKind;
    int32_t mPrecision;
    int32_t mValueType;
    float mDefault[4];
};

struct K3MaterialTexturePropertyRow {
    const char* mpName;
    const char* mpDefine;
    Symbol mKey;
    int32_t mValue;
    uint32_t mFlags;
};

struct K3MaterialIntPropertyRow {
    const char* mpName;
    Symbol mKey;
    int32_t mPrecision;
    uint32_t mFlags;
    int32_t mDefault;
};

struct K3MaterialInputRow {
    const char* mpName;
    const char* mpDefine;
    int32_t mKind;
    int32_t mPrecision;
    int32_t mStages;
    int32_t mChannel;
    int32_t mParameter;
    int32_t mRow;  // row of the object-to-world matrix, -1 for the others
};

struct K3MaterialTransformParamRow {
    const char* mpName;
    const char* mpLabel;
    float mDefault;
};

// The 35 property types of material parameters, in table order.
enum K3MaterialPropertyType : int32_t {
    eMaterialProperty_GlossExponent = 0,
    eMaterialProperty_GlowIntensity = 1,
    eMaterialProperty_SpecularPower = 2,
    eMaterialProperty_OutlineColor = 3,
    eMaterialProperty_ToonGradientCutoff = 6,
    eMaterialProperty_LineGenerateCreases = 7,
    eMaterialProperty_LineGenerateBoundaries = 8,
    eMaterialProperty_LineGenerateSmooth = 11,
    eMaterialProperty_LineGenerateJagged = 12,
    eMaterialProperty_NPRLineFalloff = 29,
    eMaterialProperty_NPRLineAlphaFalloff = 30,
    eMaterialProperty_Count = 35,
};

struct MaterialSystemTables {
    static constexpr int32_t kStageCount = 4;
    static constexpr int32_t kLightModelCount = 8;
    static constexpr int32_t kPassCount = 16;
    static constexpr int32_t kAlphaModeCount = 4;
    static constexpr int32_t kCategoryCount = 4;
    static constexpr int32_t kChannelCount = 43;
    static constexpr int32_t kTextureKindCount = 13;
    static constexpr int32_t kValueTypeCount = 7;
    static constexpr int32_t kParameterKindCount = 5;
    static constexpr int32_t kPropertyCount = 35;
    static constexpr int32_t kInputCount = 35;
    static constexpr int32_t kTransformParamCount = 13;

    static const K3MaterialStageRow* GetStage(int32_t index);
    static const K3MaterialLightModelRow* GetLightModel(int32_t index);
    static const K3MaterialPassRow* GetPass(int32_t index);
    static const K3MaterialAlphaModeRow* GetAlphaMode(int32_t index);
    static const char* GetCategoryName(int32_t index);
    static const K3MaterialChannelRow* GetChannel(int32_t index);
    static const K3MaterialTextureKindRow* GetTextureKind(int32_t index);
    static const K3MaterialPropertyRow* GetProperty(int32_t index);
    static const K3MaterialTexturePropertyRow* GetTextureProperty(int32_t index);
    static const K3MaterialIntPropertyRow* GetIntProperty(int32_t index);
    static const K3MaterialInputRow* GetInput(int32_t index);
    static const K3MaterialTransformParamRow* GetTransformParam(int32_t index);
    // Component count of a parameter kind (rows 0-4); 0 outside the table.
    static int32_t GetParameterKindComponents(int32_t index);

    // The value type description of row 0-6; null for any other index.
    static MetaClassDescription* GetValueType(int32_t index);
    // Row of a value type description, or -1.
    static int32_t GetValueTypeIndex(const MetaClassDescription* type);
    // First named channel whose name has the Symbol of `name`; -1 for null, empty or unknown.
    static int32_t FindChannel(const char* name);

    // "<prefix> <label>" of transform parameter `index` (empty text outside the table).
    static void GetTransformParamName(char* out, int32_t outSize, const char* prefix, int32_t index);
    // The 2D texture transform's input order from thirteen values in table order, then
    // 0, 0, 1, 1 (17 floats out).
    static void ReorderTransformParams(const float in[13], float out[17]);
    // "fixed", "half2", "float4", "K3MaterialChannels" ...; empty text for an unknown pair.
    static const char* GetTypeName(int32_t kind, int32_t precision);

    // Class of a blend mode: 2 blended, 3 blended and alpha-tested, 1 alpha-tested, 0 the rest.
    static int32_t GetBlendModeClass(int32_t blendMode);

    static int32_t KindOfComponentCount(int32_t count);
    static int32_t KindOfValueType(const MetaClassDescription* type);
    static int32_t KindOfSwizzle(const int32_t swizzle[4]);
    static int32_t WidestSwizzleKind(const int32_t swizzle[4]);
    // Entries 5 and 6 write 0.0 and 1.0 into `out`; any other non-zero entry fails with -1.
    static int32_t FillConstantSwizzle(const int32_t swizzle[4], float out[4]);
    static void IdentitySwizzle(int32_t kind, int32_t out[4]);
    static bool IsSwizzleComponentValid(int32_t kind, int32_t component);
    static int32_t PromoteMode(int32_t mode, uint32_t flagWord);
    static uint32_t FourFlagMask(bool a, bool b, bool c, bool d);
};
