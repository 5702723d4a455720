/*
 * Checks the tables that drive type registration at start-up, together with the entry point
 * Meta_RegisterAllTypes. The expected row names sit in constant arrays, one for each of the four
 * tables, and are compared row by row, while a shorter list names the game types this runner fills
 * itself. Row names and clean type names are two spellings: the row "Map<Symbol,Symbol>" stands
 * for the type found as "Map<Symbol,Symbol,less<Symbol>>". Tables and descriptions are shared by
 * the whole process, so tests that need an untouched registry do their work in a death-test child.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/math/colour/Color.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/registration/StartupTypeRegistration.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/StartupRowsTestSupport.h"

// A second description under the name of Color, as a stand-in left beside the real class would be.
struct StartupColorTwin {};
// The "struct " prefix is not part of the clean name. The shared-name report prints this type as
// 'Color', and that is where it collides with the real class.
KV_META_TYPE_NAME(StartupColorTwin, "struct Color")
template <>
struct MetaTypeDescriptor<StartupColorTwin> {
    // The description is built on request, and only the shared-name test requests it, inside its
    // child process. Asking for it in another test would leave two descriptions called Color in
    // the common registry and break the check that no names are shared.
    static MetaClassDescription* Get() { return MetaBuildDescription<StartupColorTwin>(nullptr); }
};

namespace {

// The start-up order, as the engine's registration must keep it.
const char* const kSetUpOrder[] = {
    "Meta_RegisterIntrinsicSerialize", "Meta_RegisterIntrinsicToString", "Meta_RegisterIntrinsicFromString",
    "Meta_RegisterScalarTags", "Meta_RegisterIntrinsicStateCrc", "Meta_RegisterAnimationMixers",
    "Meta_RegisterIntrinsicAreEqual", "Meta_RegisterIntrinsicLerp", "Meta_RegisterIntrinsicConvertValue",
    "Meta_RegisterIntrinsicComparison", "Meta_RegisterIntrinsicArithmetic", "Meta_RegisterComputedValues",
};

// A table of its own, separate from the set-ups above. In this runner only
// Meta_RegisterContainerTypes has a function; the other two rows keep their place and stay
// unfilled.
const char* const kLaterSetUpOrder[] = {
    "Meta_RegisterResourceHandleTypes", "Meta_RegisterKeyedValueTypes", "Meta_RegisterContainerTypes",
};

// The comparison is by position and by exact text, so a row that is moved, added or renamed in the
// engine's table needs the same change here. Some container names, such as "Map<Symbol,Symbol>",
// appear both here and in the container table; rows are looked up within one table, so the two do
// not clash.
const char* const kGameTypeOrder[] = {
    "ActingOverridablePropOwner", "AutoActStatus", "BallJointKey", "BitSetBase<1>", "BitSetBase<2>", "BitSetBase<3>",
    "BitSetBase<4>", "BitSetBase<5>", "BitSetBase<6>", "BitSetBase<7>", "BitSetBase<8>", "BitSetBase<9>",
    "BlendEntry", "BlendGraph", "BlendGraphManager", "CameraFacingTypes", "Chore::EnumExtentsMode", "LocationInfo",
    "ClipResourceFilter", "Color", "ColorHDR", "CompressedPhonemeKeys", "CompressedQuaternionKeys2",
    "CompressedSkeletonPoseKeys", "CompressedSkeletonPoseKeys2", "CompressedTransformKeys", "CompressedVector3Keys2",
    "CompressedVertexNormalKeys", "CompressedVertexPositionKeys", "CompressedPathBlockingValue", "DateStamp",
    "DialogItem::EnumPlaybackMode", "DlgChoice", "DlgChoicesChildPre", "DlgChoicesChildPost", "DlgConditionalCase",
    "DlgConditionInput", "DlgConditionRule", "DlgConditionTime", "DlgFolderChild", "DlgNodeChoices",
    "DlgNodeConditional", "DlgNodeChore", "DlgNodeExchange", "DlgNodeExit", "DlgNodeIdle", "DlgNodeJump",
    "DlgNodeLogic", "DlgNodeNotes", "DlgObjectProps", "DlgNodeScript", "DlgNodeSequence", "DlgNodeSequence::Element",
    "DlgNodeParallel", "DlgNodeParallel::PElement", "DlgNodeStart", "DlgNodeText", "DlgNodeWait", "DlgNodeMarker",
    "DlgNodeStoryBoard", "DlgNodeCancelChoices", "DlgNodeStats", "DlgNodeStats::Cohort", "DlgObjID",
    "Font::FontCreateParam", "FontTool::EnumLanguageSet", "LanguageDB", "LanguageRes", "LanguageResProxy",
    "LanguageLookupMap", "DlgNodeInstanceSequence::ElemInstanceData", "DlgNodeInstanceParallel::ElemInstanceData",
    "EnumDepthOfFieldType", "EnumEmitterSpawnShape", "EnumEmitterColorType", "EnumEmitterConstraintType",
    "EnumEmitterSpriteAnimationType", "EnumParticleSortMode", "EnumEmittersEnableType", "EnumEmitterTriggerEnable",
    "EnumeTangentModes", "EnumParticleAffectorType", "EnumPlatformType", "EnumRenderMaskTest", "EnumRenderMaskWrite",
    "EnumHTextAlignmentType", "EnumVTextAlignmentType", "EnumK3MaterialLightModelType",
    "EnumK3MaterialNormalSpaceType", "EnumK3DetailShadingType", "EnumLightCellBlendMode", "EnumK3NPRSpecularType",
    "EnumK3LightEnvType", "EnumK3LightEnvGroup", "EnumRenderLightmapUVGenerationType", "EnumK3LightEnvMobility",
    "EnumK3LightEnvShadowType", "EnumK3LightEnvShadowQuality", "FlagsK3LightEnvGroupSet",
    "EnumK3LightEnvLODBehavior", "K3LightSceneInternalData", "K3LightEnvInternalData", "K3LightEnvLOD",
    "EnumTextOrientationType", "EnumTonemapType", "EnumParticleGeometryType", "EnumRenderTextureResolution",
    "EventStorage", "EventStoragePage", "FileName<SoundEventBankDummy>", "FilterArea", "FootSteps::FootstepBank",
    "Footsteps2::FootstepBank", "HermiteCurvePathSegment", "HingeJointKey", "IdleSlotDefaults",
    "InputMapper::EventMapping", "InverseKinematics", "InverseKinematicsAttach", "ParticleInverseKinematics",
    "KeyframedValue<K3VertexBufferSample<K3NormalSampleData,K3HeapAllocator>>", "KeyframedValue<Handle<Chore>>",
    "LightType", "Localization::Language", "LogicGroup", "Matrix4", "MeshSceneLightmapData", "MovieCaptureInfo",
    "NavCam::EnumMode", "ParticleLODKey", "PathSegment", "PerAgentClipResourceFilter", "PhonemeKey", "PhonemeTable",
    "Map<Symbol,PhonemeTable::PhonemeEntry>", "Polar", "PreloadPackage::ResourceKey",
    "PreloadPackage::ResourceSeenTimes", "PreloadPackage::RuntimeDataDialog", "PreloadPackage::RuntimeDataScene",
    "PreloadPackage::RuntimeDataDialog::DialogResourceInfo", "Procedural_LookAt", "Procedural_LookAt::Constraint",
    "DCArray<Procedural_LookAt::Constraint>", "Procedural_LookAt_Value", "ProceduralEyes", "Rect",
    "Map<Symbol,Symbol>", "ResourceGroups", "SingleQuaternionValue", "SingleVector3Value", "SkeletonPoseValue",
    "SoundAmbience::AmbienceDefinition", "SoundReverbPreset", "SoundBusSystem::BusDescription",
    "SoundBusSystem::BusHolder", "SoundReverbDefinition", "SoundBusSnapshot::Snapshot",
    "SoundBusSnapshot::SnapshotSuite", "SoundBankWaveMap", "SoundEventBankMap", "SoundEventName<2>", "StringFilter",
    "Symbol", "Scene::AgentInfo", "Scene::AgentQualitySettings", "StyleIdleTransitionsRes", "TransitionMap",
    "TRange<float>", "UID::Generator", "UID::Owner", "Vector2", "Vector3", "WalkPath", "TetrahedralMeshData",
    "K3MaterialData", "K3MaterialSwizzleParams", "K3MaterialTextureImport", "K3RenderStateBlock",
    "K3SamplerStateBlock", "K3ToonGradientRegion", "TextAlignmentType", "ZTestFunction", "DCArray<Guide>",};

// 103 rows, in which five names occur twice: Map<int,String>, Map<String,PropertySet>,
// Map<String,ChorecorderParameters>, Map<String,Set<Symbol>> and Set<Symbol>. The repeats belong
// to the expected order and must not be merged. Inserting a row also shifts the fixed indexes 97
// and 101 that the test of doubled rows uses.
const char* const kContainerOrder[] = {
    "DCArray<bool>", "DCArray<Color>", "DCArray<DCArray<PropertySet>>", "DCArray<DCArray<String>>",
    "DCArray<DlgNodeInstanceSequence::ElemInstanceData>", "DCArray<DlgNodeInstanceParallel::ElemInstanceData>",
    "DCArray<float>", "DCArray<FileName<SoundEventBankDummy>>", "DCArray<Handle<AnimOrChore>>",
    "DCArray<Handle<AudioData>>", "DCArray<Handle<SoundData>>", "DCArray<Handle<Chore>>", "DCArray<Handle<D3DMesh>>",
    "DCArray<Handle<PropertySet>>", "DCArray<Handle<Rules>>", "DCArray<Handle<Scene>>", "DCArray<Handle<K3Texture>>",
    "DCArray<HandleLock<Scene>>", "DCArray<Map<String,String>>", "DCArray<int>",
    "DCArray<Procedural_LookAt::Constraint>", "DCArray<PropertySet>", "DCArray<String>", "DCArray<Symbol>",
    "DCArray<K3ToonGradientRegion>", "DCArray<unsigned char>", "DCArray<Vector3>",
    "DCArray<PreloadPackage::RuntimeDataDialog::DialogResourceInfo>", "List<bool>", "List<Color>",
    "List<DCArray<String>>", "List<List<Symbol>>", "List<float>", "List<Handle<AnimOrChore>>",
    "List<Handle<AudioData>>", "List<Handle<SoundData>>", "List<Handle<Chore>>", "List<Handle<D3DMesh>>",
    "List<Handle<PropertySet>>", "List<Handle<Rules>>", "List<Handle<Scene>>", "List<Handle<K3Texture>>",
    "List<HandleLock<Scene>>", "List<List<PropertySet>>", "List<Map<String,String>>", "List<int>",
    "List<PropertySet>", "List<String>", "List<K3ToonGradientRegion>", "List<unsigned int>", "List<Vector3>",
    "Map<String,DCArray<unsigned char>>", "Map<DlgObjID,int,DlgObjIDLess>",
    "Map<FontTool::EnumLanguageSet,DCArray<FontConfig>>", "Map<int,int>", "Map<int,LanguageResource>",
    "Map<int,String>", "Map<int,Symbol>", "Map<int,String>", "Map<int,PropertySet>", "Map<String,AnimOrChore>",
    "Map<String,bool>", "Map<String,float>", "Map<String,int>", "Map<String,ChorecorderParameters>",
    "Map<String,Map<String,DCArray<String>>>", "Map<String,PhonemeTable::PhonemeEntry>", "Map<String,PropertySet>",
    "Map<String,Set<String>>", "Map<String,Set<Symbol>>", "Map<String,String>", "Map<String,StyleGuideRef>",
    "Map<Symbol,bool>", "Map<Symbol,DCArray<LanguageResLocal>>", "Map<Symbol,int>",
    "Map<Symbol,Localization::Language>", "Map<Symbol,PhonemeTable::PhonemeEntry>", "Map<Symbol,Symbol>",
    "Map<Symbol,String>", "Map<String,DCArray<String>>", "Map<String,Vector3>", "Map<String,PropertySet>",
    "Map<String,Handle<PropertySet>>", "Map<SoundFootsteps::EnumMaterial,DCArray<Handle<SoundData>>>",
    "Map<Symbol,FootSteps::FootstepBank>", "Map<Symbol,Footsteps2::FootstepBank>", "Map<Symbol,WalkPath>",
    "Map<unsigned long,LanguageRes>", "Map<unsigned long,Font::GlyphInfo>", "Map<unsigned int,Set<Symbol>>",
    "Map<Symbol,SoundBankWaveMapEntry>", "Map<PreloadPackage::ResourceKey,PreloadPackage::ResourceSeenTimes>",
    "Map<Symbol,PreloadPackage::ResourceSeenTimes>", "Map<String,ChorecorderParameters>",
    "Map<Symbol,Map<Symbol,int>>", "Map<String,Set<Symbol>>", "Map<String,Set<Symbol>,StringCompareCaseInsensitive>",
    "Set<Symbol>", "Set<FileName<SoundEventBankDummy>>", "Set<int>", "Set<String>", "Set<Symbol>", "Set<Color>",};

// The rows the meta layer fills itself; every other row waits for its area.
const char* const kMetaGameTypes[] = {
    "BitSetBase<1>", "BitSetBase<2>", "BitSetBase<3>", "BitSetBase<4>", "BitSetBase<5>", "BitSetBase<6>",
    "BitSetBase<7>", "BitSetBase<8>", "BitSetBase<9>", "Color", "ColorHDR", "DateStamp", "EnumPlatformType",
    "EnumHTextAlignmentType", "EnumVTextAlignmentType", "Matrix4", "Polar", "Rect", "Map<Symbol,Symbol>", "Symbol",
    "TRange<float>", "Vector2", "Vector3", "TextAlignmentType",
};

// Returns the name of each row in the table, whether or not a function has been provided for it.
// That differs from startuptest::RowNames, whose result leaves out the unfilled rows and, being a
// set, loses order and repeats.
std::vector<std::string> StartupRowNames(MetaStartupTable table) {
    int32_t count = 0;
    const MetaStartupRow* rows = Meta_GetStartupRows(table, &count);
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i)
        names.emplace_back(rows[i].mpName);
    return names;
}

// Takes the array by reference so that its length is deduced. A plain pointer would not compile
// here, which keeps the expected list from losing its size on the way in.
template <size_t N>
std::vector<std::string> Expected(const char* const (&names)[N]) {
    return std::vector<std::string>(std::begin(names), std::end(names));
}

// Counts the operations attached to a description by walking its linked list. A negative id, the
// default, counts them all; otherwise only entries with that id count, so a result of 2 for one id
// means the operation was added twice.
int StartupOperationCount(const MetaClassDescription* desc, int32_t id = -1) {
    int count = 0;
    // The conditional operator binds more loosely than ||, so the whole test selects between 1 and
    // 0 before the sum is updated.
    for (const MetaOperationEntry* entry = desc->mpFirstOperation; entry != nullptr; entry = entry->mpNext)
        count += id < 0 || entry->mId == id ? 1 : 0;
    return count;
}

}  // namespace

// Vectors are compared rather than sets, so a swapped pair or a missing repeat fails even when the
// same names are present. The check covers names alone and holds whichever rows are filled.
TEST(StartupTypeRegistration, TablesKeepTheStartUpOrder) {
    EXPECT_EQ(StartupRowNames(MetaStartupTable::eSetUps), Expected(kSetUpOrder));
    EXPECT_EQ(StartupRowNames(MetaStartupTable::eGameTypes), Expected(kGameTypeOrder));
    EXPECT_EQ(StartupRowNames(MetaStartupTable::eLaterSetUps), Expected(kLaterSetUpOrder));
    EXPECT_EQ(StartupRowNames(MetaStartupTable::eContainers), Expected(kContainerOrder));
}

TEST(StartupTypeRegistration, MetaFillsItsOwnRowsAndLeavesTheOthersToTheirAreas) {
    // This runner links no area above meta: the rows it fills are exactly its own.
    const std::set<std::string> setUps = startuptest::RowNames(MetaStartupTable::eSetUps);
    // These four rows exist in the set-up table, as kSetUpOrder shows, but have no function here.
    // Linking one of their areas into this runner would fill its row and fail the test.
    for (const char* area : {"Meta_RegisterScalarTags", "Meta_RegisterAnimationMixers", "Meta_RegisterIntrinsicLerp",
                             "Meta_RegisterComputedValues"})
        EXPECT_EQ(setUps.count(area), 0u) << area;
    // Twelve set-up rows less the four left to other areas gives eight.
    EXPECT_EQ(setUps.size(), 8u);
    // Equality of the full sets catches both a row meta forgot and a row it should have left
    // alone.
    EXPECT_EQ(startuptest::RowNames(MetaStartupTable::eGameTypes),
              std::set<std::string>(std::begin(kMetaGameTypes), std::end(kMetaGameTypes)));
    // One name out of the three in kLaterSetUpOrder.
    EXPECT_EQ(startuptest::RowNames(MetaStartupTable::eLaterSetUps), std::set<std::string>{"Meta_RegisterContainerTypes"});
    const std::set<std::string> containers = startuptest::RowNames(MetaStartupTable::eContainers);
    // The set counts distinct names, not rows: Set<Symbol> takes two rows in the table but adds
    // one to this total. Describing a further container in meta therefore raises the number by
    // one, however often its name is listed.
    EXPECT_EQ(containers.size(), 44u);
    // The first two are containers of types that belong to other areas, and the third holds a file
    // name type. Their rows stay listed, yet none may have a function at this point.
    for (const char* pending : {"DCArray<PropertySet>", "Map<String,ChorecorderParameters>", "Set<FileName<SoundEventBankDummy>>"})
        EXPECT_EQ(containers.count(pending), 0u) << pending;
}

TEST(StartupTypeRegistration, ProvidingARowNeedsItsNameAndAFunction) {
    // The capture has to exist before the refused calls, since their messages are checked
    // afterwards.
    ConsoleCapture console;
    // The function is valid and only the name is unknown, so the refusal comes from the name. A
    // misspelled row is thus reported instead of being lost silently.
    EXPECT_FALSE(Meta_ProvideStartupRow(MetaStartupTable::eGameTypes, "NoSuchType", &Meta_RequestType<Color>));
    // The reverse case: "Color" is a real row, and the missing function alone makes the call fail.
    EXPECT_FALSE(Meta_ProvideStartupRow(MetaStartupTable::eGameTypes, "Color", nullptr));
    EXPECT_TRUE(console.Contains("No row 'NoSuchType' in the game type registration"));
    // A doubled container takes the function in both of its rows.
    ASSERT_TRUE(Meta_ProvideStartupRow(MetaStartupTable::eContainers, "Set<Symbol>", &Meta_RequestType<Set<Symbol>>));
    int32_t count = 0;
    const MetaStartupRow* rows = Meta_GetStartupRows(MetaStartupTable::eContainers, &count);
    // Both indexes count from zero in kContainerOrder and land on the two Set<Symbol> rows. Had
    // the search stopped at its first match, row 101 would not have received the function just
    // given.
    EXPECT_EQ(rows[97].mpRegister, rows[101].mpRegister);
    EXPECT_STREQ(rows[101].mpName, "Set<Symbol>");
    // A table that does not exist has no rows, whatever the real tables hold.
    EXPECT_FALSE(Meta_ProvideStartupRow(static_cast<MetaStartupTable>(7), "Set<Symbol>", &Meta_RequestType<Set<Symbol>>));
    EXPECT_TRUE(console.Contains("No row 'Set<Symbol>' in the unknown registration"));
}

TEST(StartupTypeRegistration, EveryGetterRowRunsFromTwoThreadsAtOnce) {
    // The threadsafe style starts the test binary again for the child instead of only forking, so
    // descriptions built by earlier tests are not inherited. GoogleTest puts the flag back when
    // the test ends.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process, where nothing is built yet.
    EXPECT_EXIT(startuptest::RunGetterRowsFromTwoThreadsAndExit(
                    {"Color", "DateStamp", "BitSetBase<9>", "Map<Symbol,Symbol,less<Symbol>>", "DCArray<unsignedchar>",
                     "Map<String,Set<Symbol,less<Symbol>>,StringCompareCaseInsensitive>", "Set<Color,less<Color>>"}),
                ::testing::ExitedWithCode(0), "");
}

// Registration must be repeatable. The test runs it once, records the listed descriptions and
// their operations, runs it again and expects no difference.
TEST(StartupTypeRegistration, TheEntryRegistersOnceAndFindsTypesByName) {
    Meta_RegisterAllTypes();
    // Lookup goes by clean names, which drop the spaces and spell out the comparator of keyed
    // containers. "DCArray<unsigned char>", as the row is written, is a different text from the
    // one searched for here.
    for (const char* name : {"Map<String,String,less<String>>", "DCArray<unsignedchar>", "BitSetBase<3>", "DateStamp"})
        EXPECT_NE(MetaClassDescription::FindBySymbol(Symbol(name)), nullptr) << name;
    EXPECT_EQ(GetTypeDescription<DCArray<uint8_t>>()->GetCleanTypeName(), "DCArray<unsignedchar>");
    // The set-up functions attach operations to descriptions. A second run of the serialize set-up
    // would show up here as two entries.
    EXPECT_EQ(StartupOperationCount(GetTypeDescription<String>(), eMetaOperation_Serialize), 1);

    // The snapshot follows the first registration, so everything that call builds is already in it
    // and only the effect of the second call is measured.
    const std::vector<MetaClassDescription*> before = startuptest::ListedDescriptions();
    int operationsBefore = 0;
    for (MetaClassDescription* desc : before)
        operationsBefore += StartupOperationCount(desc);
    Meta_RegisterAllTypes();
    const std::vector<MetaClassDescription*> after = startuptest::ListedDescriptions();
    int operationsAfter = 0;
    for (MetaClassDescription* desc : after)
        operationsAfter += StartupOperationCount(desc);
    // Comparing as sets ignores the order of the list but requires the very same objects, so a
    // description rebuilt at another address fails.
    EXPECT_EQ(std::set<MetaClassDescription*>(after.begin(), after.end()),
              std::set<MetaClassDescription*>(before.begin(), before.end()));
    // The sets above would hide a description listed twice; the plain sizes reveal it.
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(operationsAfter, operationsBefore);
    // The call returns the description of the last container row, and Set<Color> closes
    // kContainerOrder. Appending a row there changes the expected type here.
    EXPECT_EQ(Meta_RegisterContainerTypes(), GetTypeDescription<Set<Color>>());
    // Zero also depends on StartupColorTwin never having been requested in this process.
    EXPECT_EQ(Meta_ReportSharedTypeNames(), 0);
}

// The child builds the twin first and then registers the engine's types, so two descriptions end
// up with one clean name. It exits with 0 only if the message was printed and exactly one shared
// name was counted; each other outcome exits with 1 and fails the expectation.
TEST(StartupTypeRegistration, ANameTwoDescriptionsShareIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process: the twin must not reach the other tests' registry.
    EXPECT_EXIT(
        {
            GetTypeDescription<StartupColorTwin>();
            ConsoleCapture console;
            Meta_RegisterAllTypes();
            const int32_t shared = Meta_ReportSharedTypeNames();
            const bool reported = console.Contains("Two type descriptions share the name 'Color'");
            std::exit(reported && shared == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(StartupTypeRegistration, SetsOfUnsignedIntsAndMapsOfTextArraysDescribeThemselves) {
    Set<uint32_t> ids;
    // The calls go through the base interface on purpose: the container must report its own full
    // type even when the caller knows nothing but ContainerInterface.
    ContainerInterface* container = &ids;
    EXPECT_EQ(container->GetMetaClassDescription(), GetTypeDescription<Set<uint32_t>>());
    EXPECT_EQ(GetTypeDescription<Set<uint32_t>>()->GetCleanTypeName(), "Set<unsignedint,less<unsignedint>>");
    // The extra parentheses are needed because the preprocessor would otherwise split the macro
    // argument at the comma between the two template arguments.
    EXPECT_EQ((GetTypeDescription<Map<String, DCArray<String>>>()->GetCleanTypeName()),
              "Map<String,DCArray<String>,less<String>>");
}
