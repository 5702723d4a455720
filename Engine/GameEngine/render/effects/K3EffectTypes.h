#pragma once
// The space of shader variants the renderer draws with. Every shader belongs to one of 129
// effect types (a named family of compiled variants: "Mesh", "SceneGBuffer", "FX_Glow" ...);
// within a type a variant is chosen by a 64-bit set of shader features and by the technique
// level (0 richest to 3). Bits 0-36 are program features (they select the compiled program),
// bits 37-63 variant features, often carried as a 27-bit variant key whose bit n is feature
// 37 + n. The tables are filled once at start-up and only read afterwards, from any thread.
#include <cstddef>
#include <cstdint>

constexpr int32_t kK3ShaderFeatureCount = 64;
constexpr int32_t kK3ProgramFeatureCount = 37;
constexpr int32_t kK3TechniqueCount = 4;
constexpr int32_t kK3EffectTypeCount = 129;
constexpr uint64_t kK3ProgramFeatureMask = (uint64_t(1) << kK3ProgramFeatureCount) - 1;

enum K3EffectKind : int32_t {
    eK3EffectKind_Scene = 0,
    eK3EffectKind_Particle = 1,
    eK3EffectKind_Light = 2,
    eK3EffectKind_FullScreen = 3,
    eK3EffectKind_Simple = 4,
    eK3EffectKind_Compute = 5,
};

struct K3ShaderFeatureInfo {
    const char* mpDefineName = nullptr;
    const char* mpSuffix = nullptr;
    uint64_t mRequiredFeatures = 0;        // program features that must all be present
    uint32_t mImpliedVariantFeatures = 0;  // 27-bit variant key switched on with this one
    uint32_t mExcludedTechniqueLevels = 0; // bit L: dropped at technique level L
    uint32_t mExcludedPlatforms = 0;       // bit P: dropped on platform P
    int32_t mMinFeatureLevel = -1;         // -1: no bound
    int32_t mMaxFeatureLevel = -1;
    uint8_t mVariant = 0;                  // 1 for features 37-63
};

struct K3TechniqueInfo {
    const char* mpDefineName = nullptr;
    const char* mpSuffix = nullptr;
};

struct K3EffectTypeInfo {
    const char* mpName = nullptr;
    const char* mpSourceFile = nullptr;
    const char* mpDefine = nullptr;  // null: none
    int32_t mKind = 0;
    uint64_t mAllowedFeatures = 0;
    uint64_t mLevelAdditions[kK3TechniqueCount] = {};
    // Derived per technique level.
    uint64_t mAllowedProgramFeatures[kK3TechniqueCount] = {};
    uint32_t mAllowedVariantKey[kK3TechniqueCount] = {};
};

class K3EffectTypes {
public:
    // The platform number of the desktop platform, as excluded-platform masks know it.
    static constexpr int32_t kPlatformNumber = 2;

    // Fills the three tables. Called once at renderer start-up; a second call does nothing.
    static void Build();
    static bool IsBuilt();

    // The row of an effect type, or null for a number outside 0-128 (and before Build).
    static const K3EffectTypeInfo* Get(int32_t effectType);
    // The type's name; "" for a number outside the table.
    static const char* GetName(int32_t effectType);
    static const K3ShaderFeatureInfo* GetFeature(int32_t feature);
    static const K3TechniqueInfo* GetTechnique(int32_t level);

    // The technique level for effect lookups: the render features' level, where 0, 1 and 2
    // stay and everything else (3, and -1 without render features) becomes 3.
    static int32_t GetCurrentLevel();
    static int32_t ClampLevel(int32_t level);
    // 1 when the device takes the high-end path, else 0; read at each call.
    static int32_t GetFeatureLevel();

    // The program features of `requested` that type `effectType` supports at `level`, after
    // dropping (and re-checking, until stable) features whose rules fail. `featureLevel` -1
    // reads the current feature level. 0 for a type or level outside the tables.
    static uint64_t ResolveProgramFeatures(int32_t effectType, uint64_t requested, int32_t level, int32_t featureLevel = -1);
    // The 27-bit variant key of `requestedKey` plus the implied features, reduced to what the
    // type allows at `level` on `platform` given the resolved program features.
    static uint32_t ResolveVariantKey(int32_t effectType, uint64_t programFeatures, uint32_t requestedKey, int32_t level,
                                      int32_t platform = kPlatformNumber, int32_t featureLevel = -1);
    // Writes the variant's name into `buffer` (always terminated when size > 0): type name,
    // feature suffixes in bit order, "_M<hex key>", the level's suffix (level -1: none),
    // "_DEBUG", "_V<feature level>" above 0, then `suffix`. Pieces that do not fit are cut.
    // Returns the number of characters written.
    static int32_t BuildEffectName(char* buffer, size_t bufferSize, int32_t effectType, uint64_t features, int32_t level,
                                   uint64_t materialKey, bool debug, const char* suffix, int32_t featureLevel = -1);
};
