/*
 * Hands animation's part of the start-up registration to the meta system as tables of named
 * function pointers. Animation_ProvideStartupRows is the way in: it passes each table on under the
 * MetaStartupTable value it belongs to, then installs the overlay chore binding directly. Most
 * rows point at Meta_RequestType for one type; the set-up rows point at registration functions,
 * one of which, Meta_RegisterScalarTags, is defined here and tags int, float and bool. Building
 * the tables calls none of these functions, since a row holds only an address. Heavy container
 * rows take their bodies from the instance units through AnimationStartupInstances.h.
 */
#include "animation/registration/AnimationStartupRows.h"

#include "animation/blending/BlendGraph.h"
#include "animation/blending/Guide.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChorecorderParameters.h"
#include "animation/chores/ResourceGroups.h"
#include "animation/chores/ClipResourceFilter.h"
#include "animation/chores/OverlayChoreBinding.h"
#include "animation/compressed/CompressedKeyDescriptions.h"
#include "animation/idles/IdleSlotDefaults.h"
#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/BlendedComputedValue.h"
#include "animation/mixers/MetaInterpolate.h"
#include "animation/mixers/SkeletonPoseValue.h"
#include "animation/navigation/NavCam.h"
#include "animation/paths/CompressedPathBlockingValue.h"
#include "animation/procedural/AnimOrChore.h"
#include "animation/registration/MovieCaptureInfo.h"
#include "animation/lookat/LookAtValues.h"
#include "animation/lookat/ProceduralEyes.h"
#include "animation/lookat/ProceduralLookAt.h"
#include "animation/skeletal/InverseKinematics.h"
#include "animation/skeletal/JointKey.h"
#include "animation/skeletal/ParticleInverseKinematics.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/registration/AnimatedValueRegistration.h"
#include "animation/values/interface/EnumeTangentModes.h"
#include "animation/values/VertexSampleDescriptions.h"
#include "app/events/EventStorage.h"
#include "app/events/EventStoragePage.h"
#include "app/input/InputMapper.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/registration/StartupTypeRegistration.h"
#include "render/lighting/EnumK3LightEnvGroup.h"
#include "render/lighting/lights/LightInstance.h"
#include "render/lighting/modules/LightEnvTypes.h"
#include "render/material/K3MaterialData.h"
#include "render/material/K3MaterialImportTypes.h"
#include "render/material/MaterialSystemTables.h"
#include "render/mesh/data/D3DMesh.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/mesh/MeshRenderSettings.h"
#include "render/mesh/MeshSceneLightmapData.h"
#include "render/mesh/RenderMaskEnums.h"
#include "render/state/K3RenderStateBlock.h"
#include "render/texture/EnumRenderTextureResolution.h"
#include "render/texture/K3SamplerStateBlock.h"
#include "render/text/Font.h"
#include "render/text/FontConfig.h"
#include "render/lighting/LightType.h"
#include "render/text/EnumTextOrientationType.h"
#include "resource/handles/Handle.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/types/PreloadPackage.h"
#include "resource/types/SoundData.h"
#include "resource/types/SoundEventName.h"
#include "scene/world/Camera.h"
#include "scene/lighting/LightProbeData.h"
#include "scene/world/LocationInfo.h"
#include "scene/world/Scene.h"
#include "scene/records/SoundFootsteps.h"
#include "scene/walk/PathSegment.h"
#include "scene/walk/WalkPath.h"
#include "script/rules/Rules.h"
#include "script/stored/StringFilter.h"
#include "animation/registration/AnimationStartupInstances.h"

namespace {

// Reads none of its four arguments and reports success whatever the object or member, so a
// successful answer to eMetaOperation_ScalarTag says only that the type carries the operation. It
// must not start to depend on its arguments without a look at what callers pass.
int AnimationStartupScalarTag(void*, MetaClassDescription*, MetaMemberRecord*, void*) {
    return eMetaOp_Succeed;
}

// T appears in no parameter, so callers must name it. The same handler serves each type; only the
// description and the entry differ between instantiations.
template <class T>
void AnimationStartupInstallScalarTag() {
    // A static inside a function template is separate for each T, so int, float and bool get three
    // entries and not one shared between three descriptions. Static storage also matters because
    // the entry is passed by reference: whatever the description keeps of it stays valid after
    // this function returns. A second call for the same T would pass the same entry again.
    static MetaOperationEntry sEntry;
    // The description is fetched at the time of the call, not when the tables are built, so the
    // tagging happens only once the set-up row is run.
    MetaAddOperation(GetTypeDescription<T>(), sEntry, eMetaOperation_ScalarTag, &AnimationStartupScalarTag);
}

// Each row pairs a name with the function to run, and the two need not agree:
// "Meta_RegisterIntrinsicLerp" runs Meta_RegisterInterpolate, and "Meta_RegisterAnimationMixers"
// runs Meta_RegisterMixerCreation. A search for a row's name may thus miss its function. Nothing
// here checks the pairing, so a wrong pointer with the right signature would compile.
// Meta_RegisterScalarTags is defined further down, so its declaration has to come from an included
// header.
const MetaStartupRow kAnimationSetUpRows[] = {
    {"Meta_RegisterScalarTags", &Meta_RegisterScalarTags},
    {"Meta_RegisterAnimationMixers", &Meta_RegisterMixerCreation},
    {"Meta_RegisterIntrinsicLerp", &Meta_RegisterInterpolate},
    {"Meta_RegisterComputedValues", &Meta_RegisterComputedValueCreation},
};

// These set-ups are kept apart from the ones above because they go to another table, eLaterSetUps.
// Moving a row between the two arrays changes the stage it is registered under, not just its place
// in a list. Here too names and functions differ: "Meta_RegisterResourceHandleTypes" runs
// Meta_RegisterHandleMixers.
const MetaStartupRow kAnimationLaterSetUpRows[] = {
    {"Meta_RegisterResourceHandleTypes", &Meta_RegisterHandleMixers},
    {"Meta_RegisterKeyedValueTypes", &Meta_RegisterAnimatedValueTypes},
};

// One row per type, each pointing at Meta_RequestType for the type its name spells. Taking the
// address is enough to instantiate the function in this unit, which is why each type's header must
// be included above. Four rows are exceptions, held back by extern declarations: the two
// KeyframedValue rows, DCArray<Guide> and DCArray<Procedural_LookAt::Constraint>. The group
// comments only sort the rows for the reader; the array is handed over as a whole.
const MetaStartupRow kAnimationGameTypeRows[] = {
    // the shell
    {"EventStorage", &Meta_RequestType<EventStorage>},
    {"EventStoragePage", &Meta_RequestType<EventStoragePage>},
    {"InputMapper::EventMapping", &Meta_RequestType<InputMapper::EventMapping>},
    // resources
    {"PreloadPackage::ResourceKey", &Meta_RequestType<PreloadPackage::ResourceKey>},
    {"PreloadPackage::ResourceSeenTimes", &Meta_RequestType<PreloadPackage::ResourceSeenTimes>},
    {"PreloadPackage::RuntimeDataScene", &Meta_RequestType<PreloadPackage::RuntimeDataScene>},
    {"SoundEventName<2>", &Meta_RequestType<SoundEventName<2>>},
    // scripts
    {"FilterArea", &Meta_RequestType<FilterArea>},
    {"LogicGroup", &Meta_RequestType<LogicGroup>},
    {"StringFilter", &Meta_RequestType<StringFilter>},
    // scenes
    {"EnumDepthOfFieldType", &Meta_RequestType<EnumDepthOfFieldType>},
    {"EnumTonemapType", &Meta_RequestType<EnumTonemapType>},
    {"HermiteCurvePathSegment", &Meta_RequestType<HermiteCurvePathSegment>},
    {"LocationInfo", &Meta_RequestType<LocationInfo>},
    {"PathSegment", &Meta_RequestType<PathSegment>},
    {"Scene::AgentInfo", &Meta_RequestType<Scene::AgentInfo>},
    {"Scene::AgentQualitySettings", &Meta_RequestType<Scene::AgentQualitySettings>},
    {"TetrahedralMeshData", &Meta_RequestType<TetrahedralMeshData>},
    {"WalkPath", &Meta_RequestType<WalkPath>},
    // the renderer
    {"CameraFacingTypes", &Meta_RequestType<CameraFacingTypes>},
    {"EnumK3LightEnvGroup", &Meta_RequestType<EnumK3LightEnvGroup>},
    {"EnumK3MaterialLightModelType", &Meta_RequestType<EnumK3MaterialLightModelType>},
    {"K3MaterialData", &Meta_RequestType<K3MaterialData>},
    {"EnumK3MaterialNormalSpaceType", &Meta_RequestType<EnumK3MaterialNormalSpaceType>},
    {"EnumK3DetailShadingType", &Meta_RequestType<EnumK3DetailShadingType>},
    {"EnumK3NPRSpecularType", &Meta_RequestType<EnumK3NPRSpecularType>},
    {"K3MaterialSwizzleParams", &Meta_RequestType<K3MaterialSwizzleParams>},
    {"K3MaterialTextureImport", &Meta_RequestType<K3MaterialTextureImport>},
    {"EnumK3LightEnvType", &Meta_RequestType<EnumK3LightEnvType>},
    {"EnumK3LightEnvMobility", &Meta_RequestType<EnumK3LightEnvMobility>},
    {"EnumK3LightEnvShadowType", &Meta_RequestType<EnumK3LightEnvShadowType>},
    {"EnumK3LightEnvShadowQuality", &Meta_RequestType<EnumK3LightEnvShadowQuality>},
    {"FlagsK3LightEnvGroupSet", &Meta_RequestType<FlagsK3LightEnvGroupSet>},
    {"EnumK3LightEnvLODBehavior", &Meta_RequestType<EnumK3LightEnvLODBehavior>},
    {"K3LightSceneInternalData", &Meta_RequestType<K3LightSceneInternalData>},
    {"K3LightEnvInternalData", &Meta_RequestType<K3LightEnvInternalData>},
    {"K3LightEnvLOD", &Meta_RequestType<K3LightEnvLOD>},
    {"EnumLightCellBlendMode", &Meta_RequestType<EnumLightCellBlendMode>},
    {"EnumRenderMaskTest", &Meta_RequestType<EnumRenderMaskTest>},
    {"EnumRenderMaskWrite", &Meta_RequestType<EnumRenderMaskWrite>},
    {"EnumRenderLightmapUVGenerationType", &Meta_RequestType<EnumRenderLightmapUVGenerationType>},
    {"MeshSceneLightmapData", &Meta_RequestType<MeshSceneLightmapData>},
    {"EnumRenderTextureResolution", &Meta_RequestType<EnumRenderTextureResolution>},
    {"K3RenderStateBlock", &Meta_RequestType<K3RenderStateBlock>},
    {"K3SamplerStateBlock", &Meta_RequestType<K3SamplerStateBlock>},
    {"K3ToonGradientRegion", &Meta_RequestType<K3ToonGradientRegion>},
    {"ZTestFunction", &Meta_RequestType<ZTestFunction>},
    {"Font::FontCreateParam", &Meta_RequestType<Font::FontCreateParam>},
    {"FontTool::EnumLanguageSet", &Meta_RequestType<FontTool::EnumLanguageSet>},
    // animation
    {"AutoActStatus", &Meta_RequestType<AutoActStatus>},
    {"BallJointKey", &Meta_RequestType<BallJointKey>},
    {"BlendEntry", &Meta_RequestType<BlendEntry>},
    {"BlendGraph", &Meta_RequestType<BlendGraph>},
    {"BlendGraphManager", &Meta_RequestType<BlendGraphManager>},
    {"HingeJointKey", &Meta_RequestType<HingeJointKey>},
    {"InverseKinematics", &Meta_RequestType<InverseKinematics>},
    {"InverseKinematicsAttach", &Meta_RequestType<InverseKinematicsAttach>},
    {"ParticleInverseKinematics", &Meta_RequestType<ParticleInverseKinematics>},
    {"ResourceGroups", &Meta_RequestType<ResourceGroups>},
    {"ClipResourceFilter", &Meta_RequestType<ClipResourceFilter>},
    {"CompressedPathBlockingValue", &Meta_RequestType<CompressedPathBlockingValue>},
    {"CompressedQuaternionKeys2", &Meta_RequestType<CompressedQuaternionKeys2>},
    {"CompressedSkeletonPoseKeys", &Meta_RequestType<CompressedSkeletonPoseKeys>},
    {"CompressedSkeletonPoseKeys2", &Meta_RequestType<CompressedSkeletonPoseKeys2>},
    {"CompressedTransformKeys", &Meta_RequestType<CompressedTransformKeys>},
    {"CompressedVector3Keys2", &Meta_RequestType<CompressedVector3Keys2>},
    {"CompressedVertexNormalKeys", &Meta_RequestType<CompressedVertexNormalKeys>},
    {"CompressedVertexPositionKeys", &Meta_RequestType<CompressedVertexPositionKeys>},
    {"KeyframedValue<K3VertexBufferSample<K3NormalSampleData,K3HeapAllocator>>",
     &Meta_RequestType<KeyframedValue<K3VertexBufferSample<K3NormalSampleData, K3HeapAllocator>>>},
    {"KeyframedValue<Handle<Chore>>", &Meta_RequestType<KeyframedValue<Handle<Chore>>>},
    {"PerAgentClipResourceFilter", &Meta_RequestType<PerAgentClipResourceFilter>},
    {"Procedural_LookAt", &Meta_RequestType<Procedural_LookAt>},
    {"Procedural_LookAt::Constraint", &Meta_RequestType<Procedural_LookAt::Constraint>},
    {"DCArray<Procedural_LookAt::Constraint>", &Meta_RequestType<DCArray<Procedural_LookAt::Constraint>>},
    {"Procedural_LookAt_Value", &Meta_RequestType<Procedural_LookAt_Value>},
    {"ProceduralEyes", &Meta_RequestType<ProceduralEyes>},
    {"SingleQuaternionValue", &Meta_RequestType<SingleQuaternionValue>},
    {"SingleVector3Value", &Meta_RequestType<SingleVector3Value>},
    {"SkeletonPoseValue", &Meta_RequestType<SkeletonPoseValue>},
    {"DCArray<Guide>", &Meta_RequestType<DCArray<Guide>>},
    {"NavCam::EnumMode", &Meta_RequestType<NavCam::EnumMode>},
    {"MovieCaptureInfo", &Meta_RequestType<MovieCaptureInfo>},
    {"IdleSlotDefaults", &Meta_RequestType<IdleSlotDefaults>},
    // enum wrappers of chores, keyframed samples and texts
    {"Chore::EnumExtentsMode", &Meta_RequestType<Chore::EnumExtentsMode>},
    {"EnumeTangentModes", &Meta_RequestType<EnumeTangentModes>},
    {"EnumTextOrientationType", &Meta_RequestType<EnumTextOrientationType>},
    {"LightType", &Meta_RequestType<LightType>},
};

// Every row here has an extern declaration in AnimationStartupInstances.h, so this unit compiles
// none of these bodies. Names are written without a space after the comma, as in
// "Map<int,PropertySet>" for Map<int, PropertySet>; a new row should keep to that form, since the
// text is separate from the type and the compiler does not compare them.
// DCArray<Procedural_LookAt::Constraint> is listed among the game types as well, with the same
// name and function.
const MetaStartupRow kAnimationContainerRows[] = {
    {"DCArray<DCArray<PropertySet>>", &Meta_RequestType<DCArray<DCArray<PropertySet>>>},
    {"DCArray<Handle<AnimOrChore>>", &Meta_RequestType<DCArray<Handle<AnimOrChore>>>},
    {"DCArray<Handle<SoundData>>", &Meta_RequestType<DCArray<Handle<SoundData>>>},
    {"DCArray<Handle<Chore>>", &Meta_RequestType<DCArray<Handle<Chore>>>},
    {"DCArray<Handle<D3DMesh>>", &Meta_RequestType<DCArray<Handle<D3DMesh>>>},
    {"DCArray<Handle<PropertySet>>", &Meta_RequestType<DCArray<Handle<PropertySet>>>},
    {"DCArray<Handle<Rules>>", &Meta_RequestType<DCArray<Handle<Rules>>>},
    {"DCArray<Handle<Scene>>", &Meta_RequestType<DCArray<Handle<Scene>>>},
    {"DCArray<Handle<K3Texture>>", &Meta_RequestType<DCArray<Handle<K3Texture>>>},
    {"DCArray<HandleLock<Scene>>", &Meta_RequestType<DCArray<HandleLock<Scene>>>},
    {"DCArray<Procedural_LookAt::Constraint>", &Meta_RequestType<DCArray<Procedural_LookAt::Constraint>>},
    {"DCArray<PropertySet>", &Meta_RequestType<DCArray<PropertySet>>},
    {"DCArray<K3ToonGradientRegion>", &Meta_RequestType<DCArray<K3ToonGradientRegion>>},
    {"List<Handle<AnimOrChore>>", &Meta_RequestType<List<Handle<AnimOrChore>>>},
    {"List<Handle<SoundData>>", &Meta_RequestType<List<Handle<SoundData>>>},
    {"List<Handle<Chore>>", &Meta_RequestType<List<Handle<Chore>>>},
    {"List<Handle<D3DMesh>>", &Meta_RequestType<List<Handle<D3DMesh>>>},
    {"List<Handle<PropertySet>>", &Meta_RequestType<List<Handle<PropertySet>>>},
    {"List<Handle<Rules>>", &Meta_RequestType<List<Handle<Rules>>>},
    {"List<Handle<Scene>>", &Meta_RequestType<List<Handle<Scene>>>},
    {"List<Handle<K3Texture>>", &Meta_RequestType<List<Handle<K3Texture>>>},
    {"List<HandleLock<Scene>>", &Meta_RequestType<List<HandleLock<Scene>>>},
    {"List<List<PropertySet>>", &Meta_RequestType<List<List<PropertySet>>>},
    {"List<PropertySet>", &Meta_RequestType<List<PropertySet>>},
    {"List<K3ToonGradientRegion>", &Meta_RequestType<List<K3ToonGradientRegion>>},
    {"Map<int,PropertySet>", &Meta_RequestType<Map<int, PropertySet>>},
    {"Map<String,AnimOrChore>", &Meta_RequestType<Map<String, AnimOrChore>>},
    {"Map<String,ChorecorderParameters>", &Meta_RequestType<Map<String, ChorecorderParameters>>},
    {"Map<String,PropertySet>", &Meta_RequestType<Map<String, PropertySet>>},
    {"Map<String,Handle<PropertySet>>", &Meta_RequestType<Map<String, Handle<PropertySet>>>},
    {"Map<Symbol,WalkPath>", &Meta_RequestType<Map<Symbol, WalkPath>>},
    {"Map<PreloadPackage::ResourceKey,PreloadPackage::ResourceSeenTimes>",
     &Meta_RequestType<Map<PreloadPackage::ResourceKey, PreloadPackage::ResourceSeenTimes>>},
    {"Map<Symbol,PreloadPackage::ResourceSeenTimes>",
     &Meta_RequestType<Map<Symbol, PreloadPackage::ResourceSeenTimes>>},
    {"Map<FontTool::EnumLanguageSet,DCArray<FontConfig>>",
     &Meta_RequestType<Map<FontTool::EnumLanguageSet, DCArray<FontConfig>>>},
    {"Map<SoundFootsteps::EnumMaterial,DCArray<Handle<SoundData>>>",
     &Meta_RequestType<Map<SoundFootsteps::EnumMaterial, DCArray<Handle<SoundData>>>>},
};

// The start-up order spells the glyphs' map with an unsigned long key; the font's member,
// whose type the row is there to register, is keyed by unsigned int.
const MetaStartupRow kAnimationOwnedMapRows[] = {
    {"Map<unsigned long,Font::GlyphInfo>", &Meta_RequestType<Map<uint32_t, Font::GlyphInfo>>},
};

}  // namespace

// Stands outside the unnamed namespace because it needs external linkage to match its header
// declaration, while the helper it calls stays private to this unit. Within this file it is
// reached through the first row of kAnimationSetUpRows.
void Meta_RegisterScalarTags() {
    // The type list is explicit: a further scalar type gets the tag only by a line of its own
    // here, and nothing is derived from the type's size or kind.
    AnimationStartupInstallScalarTag<int>();
    AnimationStartupInstallScalarTag<float>();
    AnimationStartupInstallScalarTag<bool>();
}

// Five arrays go to four tables, and the enum value in each call decides where its rows land. No
// count is passed and no closing row marks an end, so the length has to come from the array's
// type; a row can be added without changing these calls, but an array must not be reduced to a
// bare pointer first. The arrays have static storage, so they outlive this call. Only the overlay
// binding at the end is called directly instead of being handed over as a row.
void Animation_ProvideStartupRows() {
    Meta_ProvideStartupRows(MetaStartupTable::eSetUps, kAnimationSetUpRows);
    Meta_ProvideStartupRows(MetaStartupTable::eGameTypes, kAnimationGameTypeRows);
    Meta_ProvideStartupRows(MetaStartupTable::eLaterSetUps, kAnimationLaterSetUpRows);
    // The eContainers table is provided twice, here and in the next call, so the code counts on
    // the second set of rows joining the first and not replacing it.
    Meta_ProvideStartupRows(MetaStartupTable::eContainers, kAnimationContainerRows);
    // The row's name says unsigned long, but its function is instantiated for uint32_t. The two
    // key types would give two distinct Map specializations even where both are 32 bits wide, so
    // "correcting" the type to fit the name would register a map the font does not hold. This row
    // has no extern declaration, so its body is compiled in this unit.
    Meta_ProvideStartupRows(MetaStartupTable::eContainers, kAnimationOwnedMapRows);
    // Not a row: overlays reach their chores through this hook from the start.
    Chore_InstallOverlayBinding();
}
