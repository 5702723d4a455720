/*
 * Keeps four tables of named registration functions and runs them in table order to install
 * operations and build type descriptions at start-up. Some rows carry their function from the
 * start, others hold null until an area above meta fills them by name through
 * Meta_ProvideStartupRow. A lookup goes through a cached order of row indices sorted by name,
 * while a run walks the table itself. A row must be filled before its table runs, since a null row
 * is passed over silently. The container table is reached through the last row of the later
 * set-ups, which calls Meta_RegisterContainerTypes.
 */
#include "meta/registration/StartupTypeRegistration.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/console/ErrorMacros.h"
#include "core/math/colour/Color.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/String.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/types/DateStamp.h"
#include "meta/types/EnumPlatformType.h"
#include "meta/reflection/values/IntrinsicText.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/IntrinsicComparison.h"
#include "meta/reflection/descriptions/MetaComparison.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/registration/StartupContainerInstances.h"
#include "meta/reflection/values/TextAlignmentType.h"

namespace {

// A row holds a pointer to a function that returns nothing, while Meta_RegisterContainerTypes
// returns a description, so its address cannot stand in the table directly. This wrapper drops the
// result. As the last row of sLaterSetUpRows it starts the container table after the resource
// handle and keyed value rows have had their turn.
void StartupRegisterContainerRow() {
    Meta_RegisterContainerTypes();
}

// Rows 4, 6, 8 and 12 are animation's set-ups (scalar tags, mixers, interpolation, computed
// values), provided by it.
MetaStartupRow sSetUpRows[] = {
    {"Meta_RegisterIntrinsicSerialize", &Meta_RegisterIntrinsicSerialize},
    {"Meta_RegisterIntrinsicToString", &Meta_RegisterIntrinsicToString},
    {"Meta_RegisterIntrinsicFromString", &Meta_RegisterIntrinsicFromString},
    {"Meta_RegisterScalarTags", nullptr},  // provided
    {"Meta_RegisterIntrinsicStateCrc", &Meta_RegisterIntrinsicStateCrc},
    {"Meta_RegisterAnimationMixers", nullptr},  // provided
    {"Meta_RegisterIntrinsicAreEqual", &Meta_RegisterIntrinsicAreEqual},
    {"Meta_RegisterIntrinsicLerp", nullptr},  // provided
    {"Meta_RegisterIntrinsicConvertValue", &Meta_RegisterIntrinsicConvertValue},
    {"Meta_RegisterIntrinsicComparison", &Meta_RegisterIntrinsicComparison},
    {"Meta_RegisterIntrinsicArithmetic", &Meta_RegisterIntrinsicArithmetic},
    {"Meta_RegisterComputedValues", nullptr},  // provided
};

// The resource handles and keyed values are animation's tables, provided by it.
MetaStartupRow sLaterSetUpRows[] = {
    {"Meta_RegisterResourceHandleTypes", nullptr},  // provided
    {"Meta_RegisterKeyedValueTypes", nullptr},      // provided
    {"Meta_RegisterContainerTypes", &StartupRegisterContainerRow},
};

// "provided": the type lives in an area above meta, which provides the row; "pending": the
// type is not built yet and its area's work fills the row.
MetaStartupRow sGameTypeRows[] = {
    {"ActingOverridablePropOwner", nullptr},  // provided
    {"AutoActStatus", nullptr},  // provided
    {"BallJointKey", nullptr},  // provided
    {"BitSetBase<1>", &Meta_RequestType<BitSetBase<1>>},
    {"BitSetBase<2>", &Meta_RequestType<BitSetBase<2>>},
    {"BitSetBase<3>", &Meta_RequestType<BitSetBase<3>>},
    {"BitSetBase<4>", &Meta_RequestType<BitSetBase<4>>},
    {"BitSetBase<5>", &Meta_RequestType<BitSetBase<5>>},
    {"BitSetBase<6>", &Meta_RequestType<BitSetBase<6>>},
    {"BitSetBase<7>", &Meta_RequestType<BitSetBase<7>>},
    {"BitSetBase<8>", &Meta_RequestType<BitSetBase<8>>},
    {"BitSetBase<9>", &Meta_RequestType<BitSetBase<9>>},
    {"BlendEntry", nullptr},  // provided
    {"BlendGraph", nullptr},  // provided
    {"BlendGraphManager", nullptr},  // provided
    {"CameraFacingTypes", nullptr},  // provided
    {"Chore::EnumExtentsMode", nullptr},  // provided
    {"LocationInfo", nullptr},  // provided
    {"ClipResourceFilter", nullptr},  // provided
    {"Color", &Meta_RequestType<Color>},
    {"ColorHDR", &Meta_RequestType<ColorHDR>},
    {"CompressedPhonemeKeys", nullptr},  // provided
    {"CompressedQuaternionKeys2", nullptr},  // provided
    {"CompressedSkeletonPoseKeys", nullptr},  // provided
    {"CompressedSkeletonPoseKeys2", nullptr},  // provided
    {"CompressedTransformKeys", nullptr},  // provided
    {"CompressedVector3Keys2", nullptr},  // provided
    {"CompressedVertexNormalKeys", nullptr},  // provided
    {"CompressedVertexPositionKeys", nullptr},  // provided
    {"CompressedPathBlockingValue", nullptr},  // provided
    {"DateStamp", &Meta_RequestType<DateStamp>},
    {"DialogItem::EnumPlaybackMode", nullptr},  // provided
    {"DlgChoice", nullptr},  // provided
    {"DlgChoicesChildPre", nullptr},  // provided
    {"DlgChoicesChildPost", nullptr},  // provided
    {"DlgConditionalCase", nullptr},  // provided
    {"DlgConditionInput", nullptr},  // provided
    {"DlgConditionRule", nullptr},  // provided
    {"DlgConditionTime", nullptr},  // provided
    {"DlgFolderChild", nullptr},  // provided
    {"DlgNodeChoices", nullptr},  // provided
    {"DlgNodeConditional", nullptr},  // provided
    {"DlgNodeChore", nullptr},  // provided
    {"DlgNodeExchange", nullptr},  // provided
    {"DlgNodeExit", nullptr},  // provided
    {"DlgNodeIdle", nullptr},  // provided
    {"DlgNodeJump", nullptr},  // provided
    {"DlgNodeLogic", nullptr},  // provided
    {"DlgNodeNotes", nullptr},  // provided
    {"DlgObjectProps", nullptr},  // provided
    {"DlgNodeScript", nullptr},  // provided
    {"DlgNodeSequence", nullptr},  // provided
    {"DlgNodeSequence::Element", nullptr},  // provided
    {"DlgNodeParallel", nullptr},  // provided
    {"DlgNodeParallel::PElement", nullptr},  // provided
    {"DlgNodeStart", nullptr},  // provided
    {"DlgNodeText", nullptr},  // provided
    {"DlgNodeWait", nullptr},  // provided
    {"DlgNodeMarker", nullptr},  // provided
    {"DlgNodeStoryBoard", nullptr},  // provided
    {"DlgNodeCancelChoices", nullptr},  // provided
    {"DlgNodeStats", nullptr},  // provided
    {"DlgNodeStats::Cohort", nullptr},  // provided
    {"DlgObjID", nullptr},  // provided
    {"Font::FontCreateParam", nullptr},  // provided
    {"FontTool::EnumLanguageSet", nullptr},  // provided
    {"LanguageDB", nullptr},  // provided
    {"LanguageRes", nullptr},  // provided
    {"LanguageResProxy", nullptr},  // provided
    {"LanguageLookupMap", nullptr},  // provided
    {"DlgNodeInstanceSequence::ElemInstanceData", nullptr},  // provided
    {"DlgNodeInstanceParallel::ElemInstanceData", nullptr},  // provided
    {"EnumDepthOfFieldType", nullptr},  // provided
    {"EnumEmitterSpawnShape", nullptr},  // provided
    {"EnumEmitterColorType", nullptr},  // provided
    {"EnumEmitterConstraintType", nullptr},  // provided
    {"EnumEmitterSpriteAnimationType", nullptr},  // provided
    {"EnumParticleSortMode", nullptr},  // provided
    {"EnumEmittersEnableType", nullptr},  // provided
    {"EnumEmitterTriggerEnable", nullptr},  // provided
    {"EnumeTangentModes", nullptr},  // provided
    {"EnumParticleAffectorType", nullptr},  // provided
    {"EnumPlatformType", &Meta_RequestType<EnumPlatformType>},
    {"EnumRenderMaskTest", nullptr},  // provided
    {"EnumRenderMaskWrite", nullptr},  // provided
    {"EnumHTextAlignmentType", &Meta_RequestType<EnumHTextAlignmentType>},
    {"EnumVTextAlignmentType", &Meta_RequestType<EnumVTextAlignmentType>},
    {"EnumK3MaterialLightModelType", nullptr},  // provided
    {"EnumK3MaterialNormalSpaceType", nullptr},  // provided
    {"EnumK3DetailShadingType", nullptr},  // provided
    {"EnumLightCellBlendMode", nullptr},  // provided
    {"EnumK3NPRSpecularType", nullptr},  // provided
    {"EnumK3LightEnvType", nullptr},  // provided
    {"EnumK3LightEnvGroup", nullptr},  // provided
    {"EnumRenderLightmapUVGenerationType", nullptr},  // provided
    {"EnumK3LightEnvMobility", nullptr},  // provided
    {"EnumK3LightEnvShadowType", nullptr},  // provided
    {"EnumK3LightEnvShadowQuality", nullptr},  // provided
    {"FlagsK3LightEnvGroupSet", nullptr},  // provided
    {"EnumK3LightEnvLODBehavior", nullptr},  // provided
    {"K3LightSceneInternalData", nullptr},  // provided
    {"K3LightEnvInternalData", nullptr},  // provided
    {"K3LightEnvLOD", nullptr},  // provided
    {"EnumTextOrientationType", nullptr},  // provided
    {"EnumTonemapType", nullptr},  // provided
    {"EnumParticleGeometryType", nullptr},  // provided
    {"EnumRenderTextureResolution", nullptr},  // provided
    {"EventStorage", nullptr},  // provided
    {"EventStoragePage", nullptr},  // provided
    {"FileName<SoundEventBankDummy>", nullptr},  // provided
    {"FilterArea", nullptr},  // provided
    {"FootSteps::FootstepBank", nullptr},  // provided
    {"Footsteps2::FootstepBank", nullptr},  // provided
    {"HermiteCurvePathSegment", nullptr},  // provided
    {"HingeJointKey", nullptr},  // provided
    {"IdleSlotDefaults", nullptr},  // provided
    {"InputMapper::EventMapping", nullptr},  // provided
    {"InverseKinematics", nullptr},  // provided
    {"InverseKinematicsAttach", nullptr},  // provided
    {"ParticleInverseKinematics", nullptr},  // provided
    {"KeyframedValue<K3VertexBufferSample<K3NormalSampleData,K3HeapAllocator>>", nullptr},  // provided
    {"KeyframedValue<Handle<Chore>>", nullptr},  // provided
    {"LightType", nullptr},  // provided
    {"Localization::Language", nullptr},  // provided
    {"LogicGroup", nullptr},  // provided
    {"Matrix4", &Meta_RequestType<Matrix4>},
    {"MeshSceneLightmapData", nullptr},  // provided
    {"MovieCaptureInfo", nullptr},  // provided
    {"NavCam::EnumMode", nullptr},  // provided
    {"ParticleLODKey", nullptr},  // provided
    {"PathSegment", nullptr},  // provided
    {"PerAgentClipResourceFilter", nullptr},  // provided
    {"PhonemeKey", nullptr},  // provided
    {"PhonemeTable", nullptr},  // provided
    {"Map<Symbol,PhonemeTable::PhonemeEntry>", nullptr},  // provided
    {"Polar", &Meta_RequestType<Polar>},
    {"PreloadPackage::ResourceKey", nullptr},  // provided
    {"PreloadPackage::ResourceSeenTimes", nullptr},  // provided
    {"PreloadPackage::RuntimeDataDialog", nullptr},  // provided
    {"PreloadPackage::RuntimeDataScene", nullptr},  // provided
    {"PreloadPackage::RuntimeDataDialog::DialogResourceInfo", nullptr},  // provided
    {"Procedural_LookAt", nullptr},  // provided
    {"Procedural_LookAt::Constraint", nullptr},  // provided
    {"DCArray<Procedural_LookAt::Constraint>", nullptr},  // provided
    {"Procedural_LookAt_Value", nullptr},  // provided
    {"ProceduralEyes", nullptr},  // provided
    {"Rect", &Meta_RequestType<Rect>},
    {"Map<Symbol,Symbol>", &Meta_RequestType<Map<Symbol, Symbol>>},
    {"ResourceGroups", nullptr},  // provided
    {"SingleQuaternionValue", nullptr},  // provided
    {"SingleVector3Value", nullptr},  // provided
    {"SkeletonPoseValue", nullptr},  // provided
    {"SoundAmbience::AmbienceDefinition", nullptr},  // provided
    {"SoundReverbPreset", nullptr},  // provided
    {"SoundBusSystem::BusDescription", nullptr},  // provided
    {"SoundBusSystem::BusHolder", nullptr},  // provided
    {"SoundReverbDefinition", nullptr},  // provided
    {"SoundBusSnapshot::Snapshot", nullptr},  // provided
    {"SoundBusSnapshot::SnapshotSuite", nullptr},  // provided
    {"SoundBankWaveMap", nullptr},  // provided
    {"SoundEventBankMap", nullptr},  // provided
    {"SoundEventName<2>", nullptr},  // provided
    {"StringFilter", nullptr},  // provided
    {"Symbol", &Meta_RequestType<Symbol>},
    {"Scene::AgentInfo", nullptr},  // provided
    {"Scene::AgentQualitySettings", nullptr},  // provided
    {"StyleIdleTransitionsRes", nullptr},  // provided
    {"TransitionMap", nullptr},  // provided
    {"TRange<float>", &Meta_RequestType<TRange<float>>},
    {"UID::Generator", nullptr},  // provided
    {"UID::Owner", nullptr},  // provided
    {"Vector2", &Meta_RequestType<Vector2>},
    {"Vector3", &Meta_RequestType<Vector3>},
    {"WalkPath", nullptr},  // provided
    {"TetrahedralMeshData", nullptr},  // provided
    {"K3MaterialData", nullptr},  // provided
    {"K3MaterialSwizzleParams", nullptr},  // provided
    {"K3MaterialTextureImport", nullptr},  // provided
    {"K3RenderStateBlock", nullptr},  // provided
    {"K3SamplerStateBlock", nullptr},  // provided
    {"K3ToonGradientRegion", nullptr},  // provided
    {"TextAlignmentType", &Meta_RequestType<TextAlignmentType>},
    {"ZTestFunction", nullptr},  // provided
    {"DCArray<Guide>", nullptr},  // provided
};

// Containers of types above meta are provided by their areas; "pending" as above.
MetaStartupRow sContainerRows[] = {
    {"DCArray<bool>", &Meta_RequestType<DCArray<bool>>},
    {"DCArray<Color>", &Meta_RequestType<DCArray<Color>>},
    {"DCArray<DCArray<PropertySet>>", nullptr},  // provided
    {"DCArray<DCArray<String>>", &Meta_RequestType<DCArray<DCArray<String>>>},
    {"DCArray<DlgNodeInstanceSequence::ElemInstanceData>", nullptr},  // provided
    {"DCArray<DlgNodeInstanceParallel::ElemInstanceData>", nullptr},  // provided
    {"DCArray<float>", &Meta_RequestType<DCArray<float>>},
    {"DCArray<FileName<SoundEventBankDummy>>", nullptr},  // provided
    {"DCArray<Handle<AnimOrChore>>", nullptr},  // provided
    {"DCArray<Handle<AudioData>>", nullptr},  // provided
    {"DCArray<Handle<SoundData>>", nullptr},  // provided
    {"DCArray<Handle<Chore>>", nullptr},  // provided
    {"DCArray<Handle<D3DMesh>>", nullptr},  // provided
    {"DCArray<Handle<PropertySet>>", nullptr},  // provided
    {"DCArray<Handle<Rules>>", nullptr},  // provided
    {"DCArray<Handle<Scene>>", nullptr},  // provided
    {"DCArray<Handle<K3Texture>>", nullptr},  // provided
    {"DCArray<HandleLock<Scene>>", nullptr},  // provided
    {"DCArray<Map<String,String>>", &Meta_RequestType<DCArray<Map<String, String>>>},
    {"DCArray<int>", &Meta_RequestType<DCArray<int>>},
    {"DCArray<Procedural_LookAt::Constraint>", nullptr},  // provided
    {"DCArray<PropertySet>", nullptr},  // provided
    {"DCArray<String>", &Meta_RequestType<DCArray<String>>},
    {"DCArray<Symbol>", &Meta_RequestType<DCArray<Symbol>>},
    {"DCArray<K3ToonGradientRegion>", nullptr},  // provided
    {"DCArray<unsigned char>", &Meta_RequestType<DCArray<uint8_t>>},
    {"DCArray<Vector3>", &Meta_RequestType<DCArray<Vector3>>},
    {"DCArray<PreloadPackage::RuntimeDataDialog::DialogResourceInfo>", nullptr},  // provided
    {"List<bool>", &Meta_RequestType<List<bool>>},
    {"List<Color>", &Meta_RequestType<List<Color>>},
    {"List<DCArray<String>>", &Meta_RequestType<List<DCArray<String>>>},
    {"List<List<Symbol>>", &Meta_RequestType<List<List<Symbol>>>},
    {"List<float>", &Meta_RequestType<List<float>>},
    {"List<Handle<AnimOrChore>>", nullptr},  // provided
    {"List<Handle<AudioData>>", nullptr},  // provided
    {"List<Handle<SoundData>>", nullptr},  // provided
    {"List<Handle<Chore>>", nullptr},  // provided
    {"List<Handle<D3DMesh>>", nullptr},  // provided
    {"List<Handle<PropertySet>>", nullptr},  // provided
    {"List<Handle<Rules>>", nullptr},  // provided
    {"List<Handle<Scene>>", nullptr},  // provided
    {"List<Handle<K3Texture>>", nullptr},  // provided
    {"List<HandleLock<Scene>>", nullptr},  // provided
    {"List<List<PropertySet>>", nullptr},  // provided
    {"List<Map<String,String>>", &Meta_RequestType<List<Map<String, String>>>},
    {"List<int>", &Meta_RequestType<List<int>>},
    {"List<PropertySet>", nullptr},  // provided
    {"List<String>", &Meta_RequestType<List<String>>},
    {"List<K3ToonGradientRegion>", nullptr},  // provided
    {"List<unsigned int>", &Meta_RequestType<List<uint32_t>>},
    {"List<Vector3>", &Meta_RequestType<List<Vector3>>},
    {"Map<String,DCArray<unsigned char>>", &Meta_RequestType<Map<String, DCArray<uint8_t>>>},
    {"Map<DlgObjID,int,DlgObjIDLess>", nullptr},  // provided
    {"Map<FontTool::EnumLanguageSet,DCArray<FontConfig>>", nullptr},  // provided
    {"Map<int,int>", &Meta_RequestType<Map<int, int>>},
    {"Map<int,LanguageResource>", nullptr},  // provided
    {"Map<int,String>", &Meta_RequestType<Map<int, String>>},
    {"Map<int,Symbol>", &Meta_RequestType<Map<int, Symbol>>},
    {"Map<int,String>", &Meta_RequestType<Map<int, String>>},
    {"Map<int,PropertySet>", nullptr},  // provided
    {"Map<String,AnimOrChore>", nullptr},  // provided
    {"Map<String,bool>", &Meta_RequestType<Map<String, bool>>},
    {"Map<String,float>", &Meta_RequestType<Map<String, float>>},
    {"Map<String,int>", &Meta_RequestType<Map<String, int>>},
    {"Map<String,ChorecorderParameters>", nullptr},  // provided
    {"Map<String,Map<String,DCArray<String>>>", &Meta_RequestType<Map<String, Map<String, DCArray<String>>>>},
    {"Map<String,PhonemeTable::PhonemeEntry>", nullptr},  // provided
    {"Map<String,PropertySet>", nullptr},  // provided
    {"Map<String,Set<String>>", &Meta_RequestType<Map<String, Set<String>>>},
    {"Map<String,Set<Symbol>>", &Meta_RequestType<Map<String, Set<Symbol>>>},
    {"Map<String,String>", &Meta_RequestType<Map<String, String>>},
    {"Map<String,StyleGuideRef>", nullptr},  // provided
    {"Map<Symbol,bool>", &Meta_RequestType<Map<Symbol, bool>>},
    {"Map<Symbol,DCArray<LanguageResLocal>>", nullptr},  // provided
    {"Map<Symbol,int>", &Meta_RequestType<Map<Symbol, int>>},
    {"Map<Symbol,Localization::Language>", nullptr},  // provided
    {"Map<Symbol,PhonemeTable::PhonemeEntry>", nullptr},  // provided
    {"Map<Symbol,Symbol>", &Meta_RequestType<Map<Symbol, Symbol>>},
    {"Map<Symbol,String>", &Meta_RequestType<Map<Symbol, String>>},
    {"Map<String,DCArray<String>>", &Meta_RequestType<Map<String, DCArray<String>>>},
    {"Map<String,Vector3>", &Meta_RequestType<Map<String, Vector3>>},
    {"Map<String,PropertySet>", nullptr},  // provided
    {"Map<String,Handle<PropertySet>>", nullptr},  // provided
    {"Map<SoundFootsteps::EnumMaterial,DCArray<Handle<SoundData>>>", nullptr},  // provided
    {"Map<Symbol,FootSteps::FootstepBank>", nullptr},  // provided
    {"Map<Symbol,Footsteps2::FootstepBank>", nullptr},  // provided
    {"Map<Symbol,WalkPath>", nullptr},  // provided
    {"Map<unsigned long,LanguageRes>", nullptr},  // provided
    {"Map<unsigned long,Font::GlyphInfo>", nullptr},  // provided
    {"Map<unsigned int,Set<Symbol>>", &Meta_RequestType<Map<uint32_t, Set<Symbol>>>},
    {"Map<Symbol,SoundBankWaveMapEntry>", nullptr},  // provided
    {"Map<PreloadPackage::ResourceKey,PreloadPackage::ResourceSeenTimes>", nullptr},  // provided
    {"Map<Symbol,PreloadPackage::ResourceSeenTimes>", nullptr},  // provided
    {"Map<String,ChorecorderParameters>", nullptr},  // provided
    {"Map<Symbol,Map<Symbol,int>>", &Meta_RequestType<Map<Symbol, Map<Symbol, int>>>},
    {"Map<String,Set<Symbol>>", &Meta_RequestType<Map<String, Set<Symbol>>>},
    {"Map<String,Set<Symbol>,StringCompareCaseInsensitive>", &Meta_RequestType<Map<String, Set<Symbol>, StringCompareCaseInsensitive>>},
    {"Set<Symbol>", &Meta_RequestType<Set<Symbol>>},
    {"Set<FileName<SoundEventBankDummy>>", nullptr},  // provided
    {"Set<int>", &Meta_RequestType<Set<int>>},
    {"Set<String>", &Meta_RequestType<Set<String>>},
    {"Set<Symbol>", &Meta_RequestType<Set<Symbol>>},
    {"Set<Color>", &Meta_RequestType<Set<Color>>},
};

// One table as the functions below see it. It owns nothing and is passed by value; copies still
// point at the same static rows, so a write through one is seen by all.
struct StartupTableView {
    // Used for messages only: with "container" here, a failed lookup reads "No row 'X' in the
    // container registration". It takes no part in finding a row.
    const char* mpName;
    // Not const, because Meta_ProvideStartupRow writes the functions through it. Null only for a
    // table value that StartupTableOf does not know.
    MetaStartupRow* mpRows;
    // Zero when mpRows is null, so a loop bounded by it never touches the null pointer.
    int32_t mCount;
};

// Taking the array by reference keeps its length in the type, so N is deduced and a row added to a
// table is counted without further edits. sLaterSetUpRows, with three rows, gives N = 3. A plain
// pointer parameter would lose the length.
template <int32_t N>
constexpr StartupTableView StartupView(const char* name, MetaStartupRow (&rows)[N]) {
    // The values follow the declaration order of StartupTableView's fields, so reordering those
    // fields means changing this line and the "unknown" result of StartupTableOf.
    return {name, rows, N};
}

// The tables there are, eContainers the last.
constexpr uint32_t kStartupTableCount = static_cast<uint32_t>(MetaStartupTable::eContainers) + 1;

// A table's rows ordered by name, made at its first provide: the areas provide their rows one
// by one, and a walk over the whole table for each compared thousands of names at every start.
// The names stay in the table, which never changes; only the functions are provided.
const std::vector<int32_t>& RowsByName(const StartupTableView& view, MetaStartupTable table) {
    // One vector for each table, indexed by the enum value and empty until that table is first
    // searched. The array is never deleted, so the references handed out stay valid even while
    // other statics are being destroyed.
    static auto* spOrders = new std::vector<int32_t>[kStartupTableCount];  // used to the process's end
    // Static because the function returns a reference; a local empty vector would be gone before
    // the caller could look at it.
    static const std::vector<int32_t> kNoRows;
    // The unsigned cast turns a negative value into a very large one, so the single upper bound
    // check below covers both ends of the range.
    const auto index = static_cast<uint32_t>(table);
    // The null test catches values without a case in StartupTableOf; the index test keeps the
    // subscript of spOrders in range should a table ever be numbered after eContainers without the
    // count being raised.
    if (view.mpRows == nullptr || index >= kStartupTableCount)
        return kNoRows;  // a table that does not exist
    // A reference to the cached slot, not a copy: what is filled in below is what the next call
    // finds.
    std::vector<int32_t>& order = spOrders[index];
    // Emptiness doubles as the "not built yet" mark. It works because each of the four tables has
    // rows, so a built order is never empty and the sort runs once for each table. The filling
    // takes no lock, so first lookups of a table must not overlap.
    if (order.empty()) {
        // Starts as the identity 0, 1, 2 and so on, which the sort then permutes. The rows
        // themselves must not be moved, because Meta_RunStartupRows depends on their written
        // order.
        order.resize(static_cast<size_t>(view.mCount));
        for (int32_t i = 0; i < view.mCount; ++i)
            order[static_cast<size_t>(i)] = i;
        // Stable, so rows that share a name stay in table order and lie next to each other, which
        // the walk in Meta_ProvideStartupRow needs. For sLaterSetUpRows the identity {0, 1, 2}
        // becomes {2, 1, 0}: the container row sorts first, then the keyed values, then the
        // resource handles.
        std::stable_sort(order.begin(), order.end(), [&view](int32_t a, int32_t b) {
            // Compares bytes, so case and spaces count. The binary search in
            // Meta_ProvideStartupRow must use this same comparison, or it would look in the wrong
            // half and miss names that are present.
            return std::strcmp(view.mpRows[a].mpName, view.mpRows[b].mpName) < 0;
        });
    }
    // Holds row numbers rather than pointers or copies of rows, so it stays right when functions
    // are provided later: only a change of names or of row positions could make it stale.
    return order;
}

// The one place that ties an enum value to its rows and label. A new table needs a case here and,
// if it is placed after eContainers, a new kStartupTableCount; without a case it is treated as
// unknown.
StartupTableView StartupTableOf(MetaStartupTable table) {
    switch (table) {
        // Meta_RegisterAllTypes runs this table first, so the operations are in place when the
        // game type rows ask for descriptions.
        case MetaStartupTable::eSetUps:
            return StartupView("operation set-up", sSetUpRows);
        // Run second, in the order written in the table and not by name.
        case MetaStartupTable::eGameTypes:
            return StartupView("game type", sGameTypeRows);
        // Run third; its last row leads on to the container table.
        case MetaStartupTable::eLaterSetUps:
            return StartupView("later set-up", sLaterSetUpRows);
        // Meta_RegisterAllTypes does not name this table itself. It arrives here through
        // StartupRegisterContainerRow and Meta_RegisterContainerTypes.
        case MetaStartupTable::eContainers:
            return StartupView("container", sContainerRows);
    }
    // Reached only by a value that matches no case. The null rows and zero count make a run do
    // nothing and a lookup find nothing, so callers need no test of their own.
    return {"unknown", nullptr, 0};
}

}  // namespace

// Gives a read-only look at a table in its running order. The pointer leads to the live rows, so
// functions provided later show up through it, and a null mpRegister marks a row still unfilled.
// pOutCount is written without a test and must not be null. An unknown table gives null and a
// count of 0.
const MetaStartupRow* Meta_GetStartupRows(MetaStartupTable table, int32_t* pOutCount) {
    const StartupTableView view = StartupTableOf(table);
    *pOutCount = view.mCount;
    // The view is a local copy, but the rows it points at are static, so the pointer outlives this
    // call.
    return view.mpRows;
}

// Fills the named rows of a table and answers whether there was one. It only stores the function;
// nothing is called until Meta_RunStartupRows reaches the table, so a row provided after that run
// waits for another. A function already in the row is replaced without notice. The name must match
// the table's spelling exactly: "Map<int, int>" with a space does not find "Map<int,int>".
bool Meta_ProvideStartupRow(MetaStartupTable table, const char* name, void (*registerRow)()) {
    const StartupTableView view = StartupTableOf(table);
    // Tested before the search, so a null can never overwrite a function that a row already has.
    // The caller gets false, the same answer as for an unknown name.
    KV_FAIL_COND_V_MSG(registerRow == nullptr, false, "No function for the row '%s' of the %s registration\n", name,
                       view.mpName);
    // Set by a name match, not by whether the row was empty before, so providing the same row
    // twice answers true both times.
    bool found = false;
    // Every row of that name is provided: a name may have more than one.
    const std::vector<int32_t>& order = RowsByName(view, table);
    // Finds the first position whose row name is not less than the key. The comparator takes a row
    // number on the left and the text on the right, as std::lower_bound passes them. With the
    // order {2, 1, 0} of the later set-ups, "Meta_RegisterKeyedValueTypes" stops at position 1,
    // which is row 1. An absent name stops at its next larger neighbour or at the end.
    auto at = std::lower_bound(order.begin(), order.end(), name, [&view](int32_t row, const char* key) {
        return std::strcmp(view.mpRows[row].mpName, key) < 0;
    });
    // The end test comes first because a name greater than all the others leaves nothing to
    // dereference. The name test then rejects a mere neighbour and ends the walk after the last
    // duplicate. "Map<String,PropertySet>" stands twice in the container table, so one call fills
    // both rows.
    for (; at != order.end() && std::strcmp(view.mpRows[*at].mpName, name) == 0; ++at) {
        // Writes to the static table through the view. Names are left alone, so the cached order
        // being walked stays sorted.
        view.mpRows[*at].mpRegister = registerRow;
        found = true;
    }
    // A misspelt or removed name changes nothing in the table; without this message the type would
    // simply go unregistered, since a run skips null rows in silence.
    if (!found)
        KV_ERROR_MSG("No row '%s' in the %s registration\n", name, view.mpName);
    // False covers both refusals, a null function and an unknown name; only the message tells them
    // apart.
    return found;
}

// Calls the functions of a table one after another in written order. Rows still null are skipped
// without a message. Nothing records that a table has run, so a second call repeats every
// function, and a name listed twice, such as "Set<Symbol>", is called twice in a single run; the
// row functions therefore have to tolerate repetition.
void Meta_RunStartupRows(MetaStartupTable table) {
    const StartupTableView view = StartupTableOf(table);
    // Walks the table itself, not the order from RowsByName: sorted by name, the later set-ups
    // would begin with the containers instead of ending with them.
    for (int32_t i = 0; i < view.mCount; ++i)
        if (view.mpRows[i].mpRegister != nullptr)
            view.mpRows[i].mpRegister();
}

// Runs the container table and hands back one description from it. Calling this directly has the
// same effect on the table as its row in the later set-ups, but skips the handle and keyed value
// rows that normally come before.
MetaClassDescription* Meta_RegisterContainerTypes() {
    Meta_RunStartupRows(MetaStartupTable::eContainers);
    // Set<Color> is the last row of the container table, so the run above has already requested
    // this description. Meta_RegisterAllTypes reaches this function through the wrapper, which
    // ignores the result.
    return GetTypeDescription<Set<Color>>();
}
