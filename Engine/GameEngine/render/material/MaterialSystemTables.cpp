// The material vocabulary tables and their lookups.
#include "render/material/MaterialSystemTables.h"

#include <cstddef>
#include <cstdio>
#include <iterator>

#include "core/math/colour/Color.h"
#include "core/math/vectors/Vector2.h"
#include "core/math/vectors/Vector3.h"
#include "core/math/vectors/Vector4.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/mesh/texture/K3Texture.h"
#include "resource/handles/Handle.h"

namespace {

// Both ends are included: MatBits(9, 13) is 0x3E00. `last` must stay below 64, and a `first` above
// `last` gives 0.
constexpr uint64_t MatBits(int32_t first, int32_t last) {
    uint64_t bits = 0;
    for (int32_t i = first; i <= last; ++i)
        bits |= uint64_t(1) << i;
    return bits;
}
// The one is widened before the shift because channel bits go up to 42, past the width of a 32-bit
// integer.
constexpr uint64_t MatBit(int32_t i) { return uint64_t(1) << i; }

// Read as indices of MatkNamedChannels, these bits are InvertShadow, Glow, OutlineSize,
// VertexOffset, both vertex colours, Opacity and OpacityMask. The NPR and PBS rows below spell out
// their masks without this constant, so a bit added here does not reach them.
constexpr uint64_t MatkLitCommon = MatBit(5) | MatBits(9, 13) | MatBit(38) | MatBit(39);

const K3MaterialStageRow MatkStages[] = {{"Vertex", 25}, {"Pixel", 26}, {"Geometry", 27}, {"Compute", 28}};

// The row position is the light model number registered for EnumK3MaterialLightModelType, from
// Unlit at 0 to PBS at 7, so reordering rows would change what stored values mean. Default, -1,
// has no row and gives null. The masks hold channel bits: Diffuse adds SurfaceNormal,
// DiffuseColor, EmissiveColor and AmbientOcclusion to the common ones, and NPR differs from PBS by
// bit 42, SmoothSurfaceNormal.
const K3MaterialLightModelRow MatkLightModels[] = {
    {"Unlit", "MATERIAL_LIGHTMODEL_UNLIT", MatBit(3) | MatkLitCommon, 7},
    {"VertexLit", "MATERIAL_LIGHTMODEL_VERTEXDIFFUSE", MatBit(1) | MatBit(3) | MatBit(4) | MatkLitCommon, 7},
    {"Diffuse", "MATERIAL_LIGHTMODEL_DIFFUSE", MatBit(0) | MatBit(1) | MatBit(3) | MatBit(8) | MatkLitCommon, 7},
    {"Phong", "MATERIAL_LIGHTMODEL_PHONG", MatBits(0, 3) | MatBit(8) | MatkLitCommon, 7},
    {"PhongGloss", "MATERIAL_LIGHTMODEL_PHONGGLOSS", MatBits(0, 3) | MatBits(7, 8) | MatkLitCommon, 1},
    {"Toon", "MATERIAL_LIGHTMODEL_TOON", MatBits(0, 3) | MatkLitCommon, 7},
    {"NPR", "MATERIAL_LIGHTMODEL_NPR",
     MatBits(0, 3) | MatBit(5) | MatBits(7, 13) | MatBits(25, 27) | MatBits(37, 42), 2},
    {"Physically Based Shading", "MATERIAL_LIGHTMODEL_PBS",
     MatBits(0, 3) | MatBit(5) | MatBits(7, 13) | MatBits(25, 27) | MatBits(37, 41), 3},
};

// Lookups go by row position, not by the number in the row: index 3 is GBuffer, whose number is
// 13. MayaShader carries -1.
const K3MaterialPassRow MatkPasses[] = {
    {"Main", 0}, {"PreZ", 8}, {"PreZLines", 9}, {"GBuffer", 13}, {"GBufferLines", 14}, {"GBufferOutline", 17},
    {"ShadowMap", 12}, {"Glow", 11}, {"Outline", 16}, {"Velocity", 18}, {"LinearDepth", 10},
    {"ProceduralLinesCS_Generate", 101}, {"ProceduralLinesCS_Rasterize", 6}, {"ProceduralLinesCS_LinearDepth", 7},
    {"MayaShader", -1}, {"LightBake", 123},
};

// The position encodes the two flags as twice the first plus the second: AlphaBlend (true, false)
// is 2 and AlphaTestBlend (true, true) is 3.
const K3MaterialAlphaModeRow MatkAlphaModes[] = {
    {"Opaque", false, false}, {"AlphaTest", false, true}, {"AlphaBlend", true, false}, {"AlphaTestBlend", true, true}};

// Indexed by the category, the first number of a channel row: SurfaceNormal has 1, Normal. The -1
// of unnamed channels finds no name.
const char* const MatkCategoryNames[] = {"Color", "Normal", "Scalar", "Vector"};

// Pairs a row with its channel index, because the named channels leave gaps that position alone
// could not express.
struct MatChannelEntry {
    int32_t mIndex;
    K3MaterialChannelRow mRow;
};

// Indices 6, 18 to 23 and 28 to 36 have no entry. The numbers after the names start with category
// and input; the last one before the default value is the kind, which is the component count minus
// one, so DiffuseColor with 2 has three components. The input is a row of MatkInputs, and that row
// points back: VertexColor0 is channel 12 with input 0, and input 0 holds 12. Both tables have to
// change together.
const MatChannelEntry MatkNamedChannels[] = {
    {0, {"SurfaceNormal", "MATERIAL_CHANNEL_SURFACENORMAL", 1, -1, 2, 2, {0, 0, 1, 0}}},
    {1, {"DiffuseColor", "MATERIAL_CHANNEL_DIFFUSECOLOR", 0, -1, 2, 2, {}}},
    {2, {"SpecularColor", "MATERIAL_CHANNEL_SPECULARCOLOR", 0, -1, 2, 2, {}}},
    {3, {"EmissiveColor", "MATERIAL_CHANNEL_EMISSIVECOLOR", 0, -1, 2, 2, {}}},
    {4, {"VertexNormal", "MATERIAL_CHANNEL_VERTEXNORMAL", 1, -1, 9, 2, {1, 0, 0, 0}}},
    {5, {"InvertShadow", "MATERIAL_CHANNEL_INVERTSHADOW", 2, -1, 2, 0, {}}},
    {7, {"Gloss", "MATERIAL_CHANNEL_GLOSS", 2, -1, 2, 0, {}}},
    {8, {"AmbientOcclusion", "MATERIAL_CHANNEL_AO", 2, -1, 2, 0, {}}},
    {9, {"Glow", "MATERIAL_CHANNEL_GLOW", 2, -1, 2, 0, {}}},
    {10, {"OutlineSize", "MATERIAL_CHANNEL_OUTLINESIZE", 2, -1, 9, 0, {1, 0, 0, 0}}},
    {11, {"VertexOffset", "MATERIAL_CHANNEL_VERTEXOFFSET", 3, -1, 9, 2, {}}},
    {12, {"VertexColor0", "MATERIAL_CHANNEL_VERTEXCOLOR0", 0, 0, 9, 3, {}}},
    {13, {"VertexColor1", "MATERIAL_CHANNEL_VERTEXCOLOR1", 0, 1, 9, 3, {}}},
    {14, {"TexCoord0", "MATERIAL_CHANNEL_TEXCOORD0", 2, 2, 9, 3, {}}},
    {15, {"TexCoord1", "MATERIAL_CHANNEL_TEXCOORD1", 2, 3, 9, 3, {}}},
    {16, {"TexCoord2", "MATERIAL_CHANNEL_TEXCOORD2", 2, 4, 9, 3, {}}},
    {17, {"TexCoord3", "MATERIAL_CHANNEL_TEXCOORD3", 2, 5, 9, 3, {}}},
    {24, {"NprHatching", "MATERIAL_CHANNEL_NPRHATCHING", 2, -1, 2, 0, {1, 0, 0, 0}}},
    {25, {"LineColor", "MATERIAL_CHANNEL_LINECOLOR", 0, -1, 2, 2, {}}},
    {26, {"LineVisibility", "MATERIAL_CHANNEL_LINE_VISIBILITY", 0, -1, 12, 3, {}}},
    {27, {"LineGenerationStyle", "MATERIAL_CHANNEL_LINE_GENERATION_STYLE", 0, -1, 12, 3, {1, 0, 0, 0}}},
    {37, {"LineAlpha", "MATERIAL_CHANNEL_LINEALPHA", 2, -1, 2, 0, {1, 0, 0, 0}}},
    {38, {"Opacity", "MATERIAL_CHANNEL_OPACITY", 2, -1, 2, 0, {1, 0, 0, 0}}},
    {39, {"OpacityMask", "MATERIAL_CHANNEL_OPACITYMASK", 2, -1, 2, 0, {1, 0, 0, 0}}},
    {40, {"SpecularAlbedoColor", "MATERIAL_CHANNEL_SPECULAR_ALBEDO_COLOR", 0, -1, 2, 2, {}}},
    {41, {"Anisotropy", "MATERIAL_CHANNEL_ANISOTROPY", 2, -1, 2, 0, {}}},
    {42, {"SmoothSurfaceNormal", "MATERIAL_CHANNEL_SMOOTHSURFACENORMAL", 1, -1, 2, 2, {0, 0, 1, 0}}},
};

// All 43 rows, unnamed ones with category, input and kind -1.
struct MatChannelTable {
    // Dense, so that a channel index is directly a row position.
    K3MaterialChannelRow mRows[MaterialSystemTables::kChannelCount];
    // Fills every row as unnamed first and then overwrites the named ones; in the other order the
    // named rows would be lost.
    MatChannelTable() {
        for (K3MaterialChannelRow& row : mRows)
            row = {nullptr, nullptr, -1, -1, 0, -1, {}};
        // The index is not checked here, so each entry's mIndex has to stay below kChannelCount.
        for (const MatChannelEntry& entry : MatkNamedChannels)
            mRows[entry.mIndex] = entry.mRow;
    }
};

// Built on the first call, which C++ makes safe across threads. Code running during static
// initialisation also gets a finished table, whatever order the source files are initialised in.
const MatChannelTable& MatChannels() {
    static const MatChannelTable sTable;
    return sTable;
}

// The position is the index GetTextureKind takes, so a row inserted in the middle would shift the
// meaning of each later index.
const K3MaterialTextureKindRow MatkTextureKinds[] = {
    {"PrimaryColor", 3}, {"Color", 3}, {"DetailColor", 3}, {"SharpDetail", 0}, {"Normal", 3},
    {"Misc", 3}, {"Vector2D", 1}, {"NormalDxDy", 1}, {"LinePatternMap", 3}, {"LineVisibilityMap", 3},
    {"LineGenerationStyleMap", 3}, {"PackedDetailMap", 1}, {"SingleChannelDetailMap", 0},
};

// Kinds 3 and 4 both have four components, so a count does not lead back to a single kind.
constexpr int32_t MatkParameterKindComponents[] = {1, 2, 3, 4, 4};

// The Symbol is the property key that a material set stores the value under, as
// GetMaterialGlossExponent reads it. The last number before the default matches GetValueType: 1
// float, 2 Vector2, 3 Vector3, 5 Color. OutlineZRange, for example, has 2 and a default of 0 and
// 1000. Default components not listed are zero.
const K3MaterialPropertyRow MatkProperties[] = {
    {"GlossExponent", "MATERIAL_PROP_GLOSSEXPONENT", "Material - Gloss Exponent", 2, 0, 1, 1, {1}},
    {"GlowIntensity", "MATERIAL_PROP_GLOWINTENSITY", "Material - Glow Intensity", 2, 0, 1, 1, {0}},
    {"SpecularPower", "MATERIAL_PROP_SPECULARPOWER", "Material - Specular Power", 2, 0, 1, 1, {20}},
    {"OutlineColor", "MATERIAL_PROP_OUTLINECOLOR", "Material - Outline Color", 2, 2, 1, 5, {0, 0, 0, 0}},
    {"OutlineInvertColor", "MATERIAL_PROP_OUTLINEINVERTCOLOR", "Material - Outline Invert Color", 2, 2, 1, 5, {}},
    {"OutlineZRange", "MATERIAL_PROP_OUTLINEZRANGE", "Material - Outline Z Range", 9, 1, 2, 2, {0, 1000}},
    {"ToonGradientCutoff", "MATERIAL_PROP_TOONGRADIENTCUTOFF", Symbol(), 2, 0, 1, 1, {0}},
    {"LineGenerateCreases", "MATERIAL_PROP_LINE_GENERATE_CREASES", "Material - Generate Creases", 12, 0, 1, 1, {0}},
    {"LineGenerateBoundaries", "MATERIAL_PROP_LINE_GENERATE_BOUNDARIES", "Material - Generate Boundaries", 12, 0, 1,
     1, {0}},
    {"LineCreaseAngle", "MATERIAL_PROP_LINE_CREASE_ANGLE", "Material - Crease Angle", 12, 0, 1, 1, {50}},
    {"LineSmoothJaggedCreaseAngle", "MATERIAL_PROP_LINE_SMOOTH_JAGGED_CREASE_ANGLE",
     "Material - Smooth/Jagged Crease Angle", 12, 0, 1, 1, {45}},
    {"LineGenerateSmooth", "MATERIAL_PROP_LINE_GENERATE_SMOOTH", "Material - Generate Smooth", 12, 0, 1, 1, {1}},
    {"LineGenerateJagged", "MATERIAL_PROP_LINE_GENERATE_JAGGED", "Material - Generate Jagged", 12, 0, 1, 1, {1}},
    {"LineMinWidth", "MATERIAL_PROP_LINE_MIN_WIDTH", "Material - Minimum Line Width", 12, 0, 1, 1, {1}},
    {"LineMaxWidth", "MATERIAL_PROP_LINE_MAX_WIDTH", "Material - Maximum Line Width", 12, 0, 1, 1, {1}},
    {"LineWidthFromLighting", "MATERIAL_PROP_LINE_WIDTH_FROM_LIGHTING", "Material - Line Width From Lighting", 12, 0,
     1, 1, {0}},
    {"LineLightingType", "MATERIAL_PROP_LINE_LIGHTING_TYPE", "Material - Line Width Lighting Type", 12, 0, 1, 1, {0}},
    {"LineLightingId", "MATERIAL_PROP_LINE_LIGHTING_ID", "Material - Line Width Light Id", 12, 0, 1, 1, {3}},
    {"LinePatternRepeat", "MATERIAL_PROP_LINE_PATTERN_REPEAT", "Material - Line Pattern Repeat", 12, 0, 1, 1, {1}},
    {"LitLineBias", "MATERIAL_PROP_LIT_LINE_BIAS", "Material - Lit Line Bias", 12, 0, 1, 1, {0.2f}},
    {"LitLineScale", "MATERIAL_PROP_LIT_LINE_SCALE", "Material - Lit Line Scale", 12, 0, 1, 1, {1}},
    {"ConformNormal", "MATERIAL_PROP_CONFORMNORMAL", "Material - Conform Normal", 2, 0, 1, 1, {0}},
    {"LightmapCellColor0", "MATERIAL_PROP_LightmapCellColor0", "Material - Lightmap Cell Color 0", 2, 2, 1, 5, {}},
    {"LightmapCellColor1", "MATERIAL_PROP_LightmapCellColor1", "Material - Lightmap Cell Color 1", 2, 2, 1, 5, {}},
    {"LightmapCellColor2", "MATERIAL_PROP_LightmapCellColor2", "Material - Lightmap Cell Color 2", 2, 2, 1, 5, {}},
    {"LightmapCellColor3", "MATERIAL_PROP_LightmapCellColor3", "Material - Lightmap Cell Color 3", 2, 2, 1, 5, {}},
    {"QuantizeLightmap", "MATERIAL_PROP_QUANTIZE_LIGHT_MAP", "Material - Lightmap Quantize", 2, 0, 1, 1, {0}},
    {"CellBandIntensityScale", "MATERIAL_PROP_CELL_BAND_INTENSITY_SCALE", "Material - Cellband Intensity Scale", 2, 0,
     1, 1, {1}},
    {"LightIntensityScale", "MATERIAL_PROP_LIGHT_INTENSITY_SCALE", "Material - Light Intensity Scale", 2, 0, 1, 1,
     {1}},
    {"NPRLineFalloff", "MATERIAL_PROP_NPR_LINE_FALLOFF", "Material - Line Falloff Overrides", 2, 2, 1, 3,
     {25, 12.5f, 0}},
    {"NPRLineAlphaFalloff", "MATERIAL_PROP_NPR_LINE_ALPHA_FALLOFF", "Material - Line Alpha Falloff Overrides", 2, 2, 1,
     3, {25, 12.5f, 0}},
    {"DrawHiddenLines", "MATERIAL_PROP_DRAW_HIDDEN_LINES", "Material - Draw Hidden Lines", 2, 0, 1, 1, {0}},
    {"AlphaMeshCullsLines", "MATERIAL_PROP_ALPHA_CULLS_LINES", "Material - Force Linear Culls Lines", 2, 0, 1, 1, {1}},
    {"UseArtistNormal", "MATERIAL_PROP_USE_ARTIST_NORMAL", "Material - Smooth Lines From Artist Normal", 12, 0, 1, 1,
     {1}},
    {"HorizonFade", "MATERIAL_PROP_HORIZON_FADE", "Material - Horizon Fade", 2, 0, 1, 1, {1}},
};
// A row added or removed without changing kPropertyCount stops the build here, which keeps loops
// over that count within the table.
static_assert(std::size(MatkProperties) == MaterialSystemTables::kPropertyCount);

const K3MaterialTexturePropertyRow MatkTextureProperties[] = {
    {"Toon", "MATERIAL_TEXTUREPROP_TOON", "Material - Toon Texture", 5, 0x40}};
const K3MaterialIntPropertyRow MatkIntProperties[] = {{"ToonShades", "Material - Toon Shades", 1, 0x40, 3}};

// The first number is the kind, component count minus one: VertexColor0 has 3 for four components,
// TexCoord0 has 1 for two. The first six rows name their channel, 12 to 17, and those channel rows
// hold this row's position in return. ObjectToWorld0 to 2 share the number 148 and are told apart
// by the 0, 1 and 2 in their last column.
const K3MaterialInputRow MatkInputs[] = {
    {"VertexColor0", "MATERIAL_INPUT_VERTEXCOLOR0", 3, 1, 15, 12, -1, -1},
    {"VertexColor1", "MATERIAL_INPUT_VERTEXCOLOR1", 3, 1, 15, 13, -1, -1},
    {"TexCoord0", "MATERIAL_INPUT_TEXCOORD0", 1, 2, 15, 14, -1, -1},
    {"TexCoord1", "MATERIAL_INPUT_TEXCOORD1", 1, 2, 15, 15, -1, -1},
    {"TexCoord2", "MATERIAL_INPUT_TEXCOORD2", 1, 2, 15, 16, -1, -1},
    {"TexCoord3", "MATERIAL_INPUT_TEXCOORD3", 1, 2, 15, 17, -1, -1},
    {"Position", "MATERIAL_INPUT_POSITION", 2, 2, 15, -1, -1, -1},
    {"LinearDepth", "MATERIAL_INPUT_LINEARDEPTH", 0, 1, 15, -1, -1, -1},
    {"SmoothNormal", "MATERIAL_INPUT_SMOOTHNORMAL", 2, 1, 9, -1, -1, -1},
    {"VertexNormal", "MATERIAL_INPUT_VERTEXNORMAL", 2, 1, 15, -1, -1, -1},
    {"VertexTangent", "MATERIAL_INPUT_VERTEXTANGENT", 2, 1, 15, -1, -1, -1},
    {"VertexBinormal", "MATERIAL_INPUT_VERTEXBINORMAL", 2, 1, 15, -1, -1, -1},
    {"Camera", "MATERIAL_INPUT_CAMERA", 2, 1, 15, -1, -1, -1},
    {"SurfaceNormal", "MATERIAL_INPUT_SURFACENORMAL", 2, 1, 2, -1, -1, -1},
    {"Reflection", "MATERIAL_INPUT_REFLECTION", 2, 1, 2, -1, -1, -1},
    {"SharpFilter", "MATERIAL_INPUT_SHARPDETAIL", 1, 1, 2, -1, -1, -1},
    {"DstLinearDepth", "MATERIAL_INPUT_DSTLINEARDEPTH", 0, 1, 2, -1, -1, -1},
    {"Time", "MATERIAL_INPUT_TIME", 0, 1, 15, -1, 227, -1},
    {"CameraFar", "MATERIAL_INPUT_CAMERAFAR", 0, 1, 15, -1, 214, -1},
    {"ObjectToWorld0", "MATERIAL_INPUT_OBJECTTOWORLD0", 3, 1, 15, -1, 148, 0},
    {"ObjectToWorld1", "MATERIAL_INPUT_OBJECTTOWORLD1", 3, 1, 15, -1, 148, 1},
    {"ObjectToWorld2", "MATERIAL_INPUT_OBJECTTOWORLD2", 3, 1, 15, -1, 148, 2},
    {"ObjectPosition", "MATERIAL_INPUT_OBJECTPOSITION", 2, 2, 9, -1, -1, -1},
    {"FrontFace", "MATERIAL_INPUT_FRONTFACE", 0, 2, 2, -1, -1, -1},
    {"LineTexCoord", "MATERIAL_INPUT_LINETEXCOORD", 1, 1, 15, -1, -1, -1},
    {"LightIntensitySmooth", "MATERIAL_INPUT_LIGHTINTENSITYSMOOTH", 0, 1, 2, -1, -1, -1},
    {"LightIntensityQuantized", "MATERIAL_INPUT_LIGHTINTENSITYQUANTIZED", 0, 1, 2, -1, -1, -1},
    {"Shadow", "MATERIAL_INPUT_SHADOW", 0, 1, 2, -1, -1, -1},
    {"LightColorDiffuse", "MATERIAL_INPUT_LIGHTCOLORDIFFUSE", 2, 1, 2, -1, -1, -1},
    {"LightColorSpecular", "MATERIAL_INPUT_LIGHTCOLORSPECULAR", 2, 1, 2, -1, -1, -1},
    {"LightCinKeyIntensity", "MATERIAL_INPUT_LIGHTCINKEYINTENSITY", 0, 1, 2, -1, -1, -1},
    {"LightCinRimIntensity", "MATERIAL_INPUT_LIGHTCINRIMINTENSITY", 0, 1, 2, -1, -1, -1},
    {"LightCinFillIntensity", "MATERIAL_INPUT_LIGHTCINFILLINTENSITY", 0, 1, 2, -1, -1, -1},
    {"CameraPosition", "MATERIAL_INPUT_CAMERAPOSITION", 2, 2, 15, -1, 207, -1},
    {"ScreenTexCoord", "MATERIAL_INPUT_SCREENTEXCOORD", 1, 2, 2, -1, -1, -1},
};
// Ties the table to kInputCount in the same way; channel rows refer to inputs by position, so a
// new row also must not shift the first six.
static_assert(std::size(MatkInputs) == MaterialSystemTables::kInputCount);

// The position is also the order of the `in` array of ReorderTransformParams. The last number is 1
// for the two scales and 0 elsewhere, the values that leave a coordinate unchanged.
const K3MaterialTransformParamRow MatkTransformParams[] = {
    {"MoveU", "Move U", 0}, {"MoveV", "Move V", 0}, {"ScaleU", "Scale U", 1}, {"ScaleV", "Scale V", 1},
    {"ScaleOriginU", "Scale Origin U", 0}, {"ScaleOriginV", "Scale Origin V", 0}, {"ShearU", "Shear U", 0},
    {"ShearV", "Shear V", 0}, {"ShearOriginU", "Shear Origin U", 0}, {"ShearOriginV", "Shear Origin V", 0},
    {"RotateOriginU", "Rotate Origin U", 0}, {"RotateOriginV", "Rotate Origin V", 0}, {"Rotate", "Rotate", 0},
};

// Gives a pointer into the static table, or null for an index outside it. N comes from the array
// itself, so the bound follows the table when rows are added. The -1 that the tables use for
// "none" ends as null too.
template <class T, std::size_t N>
const T* MatRowOf(const T (&table)[N], int32_t index) {
    return index >= 0 && std::size_t(index) < N ? &table[index] : nullptr;
}

// Indexed by kind and then precision: [2][1] is half3, three components at half precision.
const char* const MatkTypeNames[4][3] = {{"fixed", "half", "float"},
                                      {"fixed2", "half2", "float2"},
                                      {"fixed3", "half3", "float3"},
                                      {"fixed4", "half4", "float4"}};

}  // namespace

MetaClassDescription* MetaTypeDescriptor<EnumK3MaterialLightModelType>::Get() {
    using T = EnumK3MaterialLightModelType;
    // Paired by position with kNumbers below. Only the length of kNumbers is passed on, so both
    // arrays must keep the same number of entries, nine now.
    static constexpr const char* kNames[] = {
        "eMaterialLightModel_Default", "eMaterialLightModel_Unlit",      "eMaterialLightModel_Diffuse",
        "eMaterialLightModel_VertexDiffuse", "eMaterialLightModel_Phong", "eMaterialLightModel_PhongGloss",
        "eMaterialLightModel_Toon",    "eMaterialLightModel_NPR",        "eMaterialLightModel_PBS"};
    // Diffuse (2) is registered before VertexDiffuse (1).
    static constexpr int32_t kNumbers[] = {-1, 0, 2, 1, 3, 4, 5, 6, 7};
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        // Static storage lets the records and value names outlive the call that fills them.
        static MetaEnumWrapperRecords sRecords;
        static MetaValueName sValues[std::size(kNumbers)];
        MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<T>::kTable, offsetof(T, mVal),
                                MetaBaseClassOffset<T, EnumBase>(), sValues, kNames, kNumbers,
                                int32_t(std::size(kNumbers)));
    });
}

const K3MaterialStageRow* MaterialSystemTables::GetStage(int32_t index) { return MatRowOf(MatkStages, index); }
const K3MaterialLightModelRow* MaterialSystemTables::GetLightModel(int32_t index) { return MatRowOf(MatkLightModels, index); }
const K3MaterialPassRow* MaterialSystemTables::GetPass(int32_t index) { return MatRowOf(MatkPasses, index); }
const K3MaterialAlphaModeRow* MaterialSystemTables::GetAlphaMode(int32_t index) { return MatRowOf(MatkAlphaModes, index); }

const char* MaterialSystemTables::GetCategoryName(int32_t index) {
    // The table holds pointers, so the lookup yields a pointer to one; it is tested before it is
    // unwrapped.
    const char* const* row = MatRowOf(MatkCategoryNames, index);
    return row != nullptr ? *row : nullptr;
}

// An index in a gap, such as 6, gives a row and not null. Callers have to test mpName before using
// the name.
const K3MaterialChannelRow* MaterialSystemTables::GetChannel(int32_t index) { return MatRowOf(MatChannels().mRows, index); }
const K3MaterialTextureKindRow* MaterialSystemTables::GetTextureKind(int32_t index) {
    return MatRowOf(MatkTextureKinds, index);
}
const K3MaterialPropertyRow* MaterialSystemTables::GetProperty(int32_t index) { return MatRowOf(MatkProperties, index); }
const K3MaterialTexturePropertyRow* MaterialSystemTables::GetTextureProperty(int32_t index) {
    return MatRowOf(MatkTextureProperties, index);
}
const K3MaterialIntPropertyRow* MaterialSystemTables::GetIntProperty(int32_t index) {
    return MatRowOf(MatkIntProperties, index);
}
const K3MaterialInputRow* MaterialSystemTables::GetInput(int32_t index) { return MatRowOf(MatkInputs, index); }
const K3MaterialTransformParamRow* MaterialSystemTables::GetTransformParam(int32_t index) {
    return MatRowOf(MatkTransformParams, index);
}

// An unknown kind counts as 0 components, so loops over the result do nothing.
int32_t MaterialSystemTables::GetParameterKindComponents(int32_t index) {
    const int32_t* row = MatRowOf(MatkParameterKindComponents, index);
    return row != nullptr ? *row : 0;
}

// These numbers are the value types used by MatkProperties, so renumbering a case here means
// changing that table as well.
MetaClassDescription* MaterialSystemTables::GetValueType(int32_t index) {
    switch (index) {
        case 0: return GetTypeDescription<bool>();
        case 1: return GetTypeDescription<float>();
        case 2: return GetTypeDescription<Vector2>();
        case 3: return GetTypeDescription<Vector3>();
        case 4: return GetTypeDescription<Vector4>();
        case 5: return GetTypeDescription<Color>();
        case 6: return GetTypeDescription<Handle<K3Texture>>();
        default: return nullptr;
    }
}

// The inverse of GetValueType, comparing descriptions by address, so a type matches only by its
// one description object.
int32_t MaterialSystemTables::GetValueTypeIndex(const MetaClassDescription* type) {
    // Rejected up front, because GetValueType answers null for an unknown index and a null type
    // must not match that.
    if (type == nullptr)
        return -1;
    for (int32_t i = 0; i < kValueTypeCount; ++i)
        if (GetValueType(i) == type)
            return i;
    return -1;
}

// Gives the channel index for a name as in MatkNamedChannels, such as 38 for "Opacity", and -1 for
// a null, empty or unknown name.
int32_t MaterialSystemTables::FindChannel(const char* name) {
    if (name == nullptr || name[0] == '\0')
        return -1;
    // Made once outside the loop, so that only the table's names are turned into symbols per row.
    const Symbol wanted(name);
    for (int32_t i = 0; i < kChannelCount; ++i) {
        const char* channel = MatChannels().mRows[i].mpName;
        // Rows in the index gaps have no name, so the null test has to come before the Symbol is
        // built.
        if (channel != nullptr && Symbol(channel) == wanted)
            return i;
    }
    return -1;
}

// Joins prefix and label with a space: prefix "Detail" and index 2 give "Detail Scale U". A null
// prefix counts as empty, and the space stays in front of the label.
void MaterialSystemTables::GetTransformParamName(char* out, int32_t outSize, const char* prefix, int32_t index) {
    // Without room for even the terminator nothing is written.
    if (out == nullptr || outSize <= 0)
        return;
    const K3MaterialTransformParamRow* row = GetTransformParam(index);
    // An unknown index leaves an empty string, so the caller never reads an unset buffer.
    if (row == nullptr) {
        out[0] = '\0';
        return;
    }
    // A name too long for the buffer is cut and still terminated within outSize.
    std::snprintf(out, std::size_t(outSize), "%s %s", prefix != nullptr ? prefix : "", row->mpLabel);
}

// Takes the 13 values in MatkTransformParams order and writes 17. The arrays must not overlap:
// out[10] is written from in[12] before in[10] is read for out[11], so working in place would lose
// the first rotate origin.
void MaterialSystemTables::ReorderTransformParams(const float in[13], float out[17]) {
    // Rotate comes before its two origins in the transform's input.
    static constexpr int32_t kOrder[13] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 10, 11};
    for (int32_t i = 0; i < 13; ++i)
        out[i] = in[kOrder[i]];
    // The last four values are constants and do not depend on `in`.
    out[13] = 0.0f;
    out[14] = 0.0f;
    out[15] = 1.0f;
    out[16] = 1.0f;
}

// The name of a kind at a precision from 0 to 2: kind 3 with precision 2 is float4. The result is
// never null; a pair outside the table gives an empty string.
const char* MaterialSystemTables::GetTypeName(int32_t kind, int32_t precision) {
    // Tested before the range check, so kind 4 has its name whatever the precision is.
    if (kind == 4)
        return "K3MaterialChannels";
    if (kind < 0 || kind > 3 || precision < 0 || precision > 2)
        return "";
    return MatkTypeNames[kind][precision];
}

// Sorts blend modes into classes 0 to 3. Mode 0, which the material getter returns for a missing
// setting, lands in class 0 together with each number not listed here.
int32_t MaterialSystemTables::GetBlendModeClass(int32_t blendMode) {
    switch (blendMode) {
        case 1: case 8: case 9: return 2;
        case 2: case 10: return 3;
        case 3: case 4: case 11: case 12: case 13: case 14: return 1;
        default: return 0;
    }
}

// Kinds are component counts minus one, so 3 components are kind 2; counts outside 1 to 4 give -1.
int32_t MaterialSystemTables::KindOfComponentCount(int32_t count) { return count >= 1 && count <= 4 ? count - 1 : -1; }

// Covers the numeric value types only: bool and texture handles give -1, as does null.
int32_t MaterialSystemTables::KindOfValueType(const MetaClassDescription* type) {
    if (type == nullptr)
        return -1;
    if (type == GetTypeDescription<float>())
        return 0;
    if (type == GetTypeDescription<Vector2>())
        return 1;
    if (type == GetTypeDescription<Vector3>())
        return 2;
    // Color has four components like Vector4, so both share kind 3 and the kind alone does not
    // tell them apart.
    if (type == GetTypeDescription<Vector4>() || type == GetTypeDescription<Color>())
        return 3;
    return -1;
}

// Counts the entries before the first zero; anything after that zero is ignored. {1, 2, 0, 4} has
// two and gives kind 1, and an all-zero swizzle gives -1.
int32_t MaterialSystemTables::KindOfSwizzle(const int32_t swizzle[4]) {
    int32_t count = 0;
    while (count < 4 && swizzle[count] != 0)
        ++count;
    return count - 1;
}

// Finds the smallest kind of source that has all the components the swizzle picks, unlike
// KindOfSwizzle, which measures the result. {4, 0, 0, 0} yields one component but needs a
// four-component source, so the answer is 3.
int32_t MaterialSystemTables::WidestSwizzleKind(const int32_t swizzle[4]) {
    int32_t kind = -1;
    for (int32_t i = 0; i < 4 && swizzle[i] != 0; ++i)
        if (swizzle[i] >= 1 && swizzle[i] <= 4 && swizzle[i] - 1 > kind)
            kind = swizzle[i] - 1;
    return kind;
}

// Evaluates a swizzle made only of constants, 5 for zero and 6 for one: {5, 6, 0, 0} writes 0 and
// 1 and returns kind 1. Entries of `out` past that kind are left as they were.
int32_t MaterialSystemTables::FillConstantSwizzle(const int32_t swizzle[4], float out[4]) {
    int32_t count = 0;
    for (; count < 4 && swizzle[count] != 0; ++count) {
        // Any other entry needs a source and ends the call with -1; values already written to
        // `out` before it stay there, so `out` is not to be used then.
        if (swizzle[count] == 5)
            out[count] = 0.0f;
        else if (swizzle[count] == 6)
            out[count] = 1.0f;
        else
            return -1;
    }
    // An all-zero swizzle still sets the first component, though the return value is -1 here as
    // well.
    if (count == 0)
        out[0] = 0.0f;
    return count - 1;
}

// Each component picks itself: kind 1 gives {1, 2, 0, 0}. A kind outside 0 to 3 gives all zeros,
// which KindOfSwizzle reads back as -1.
void MaterialSystemTables::IdentitySwizzle(int32_t kind, int32_t out[4]) {
    for (int32_t i = 0; i < 4; ++i)
        out[i] = kind >= 0 && kind <= 3 && i <= kind ? i + 1 : 0;
}

// `kind` is matched against swizzle entries here, and `component` against the 0 to 3 kind of the
// source. Entry 3 needs at least three components, so it accepts 2 and 3 but not 1.
bool MaterialSystemTables::IsSwizzleComponentValid(int32_t kind, int32_t component) {
    switch (kind) {
        case 1: return component < 4;
        case 2: return component >= 1 && component <= 3;
        case 3: return component == 2 || component == 3;
        case 4: return component == 3;
        // The constants 5 and 6 read nothing from a source, so they fit any.
        case 5: case 6: return true;
        default: return false;
    }
}

// Each of the modes 0 and 1 looks at its own bit: mode 0 with 0x4 becomes 2, mode 1 with 0x8
// becomes 3. Mode 0 with only 0x8 set stays 0, and modes from 2 up pass through, so a second call
// changes nothing.
int32_t MaterialSystemTables::PromoteMode(int32_t mode, uint32_t flagWord) {
    if (mode == 0 && (flagWord & 0x4u) != 0)
        return 2;
    if (mode == 1 && (flagWord & 0x8u) != 0)
        return 3;
    return mode;
}

// Folds four flags into two bits: `a` is bit 0, and bit 1 is set when at least one of the others
// is. (true, false, true, false) gives 3; which of the last three was set can't be recovered.
uint32_t MaterialSystemTables::FourFlagMask(bool a, bool b, bool c, bool d) {
    return (a ? 1u : 0u) | (b || c || d ? 2u : 0u);
}
