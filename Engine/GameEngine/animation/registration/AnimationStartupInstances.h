/*
 * Keeps the units that include it from instantiating Meta_RequestType for the types declared at
 * its end, so that those bodies are compiled just where a unit defines them. A start-up table may
 * still take the address of such a function, and the linker joins it to the definition. The
 * includes matter as much as the declarations: the DCArray, List and Map units include nothing
 * else, so the types they instantiate must be complete through this header. A new heavy row
 * therefore needs an extern line here, a definition in its family's unit and the table entry
 * itself.
 */
#pragma once
// The container and template rows of animation's start-up registration
// (AnimationStartupRows.cpp) build the heaviest descriptions: they are instantiated in units
// of their own, a family each, so that no one unit compiles them all:
//
//   AnimationStartupArrayInstances.cpp       the DCArray rows;
//   AnimationStartupListInstances.cpp        the List rows;
//   AnimationStartupMapInstances.cpp         the Map rows;
//   AnimationStartupValueInstances.cpp       the keyframed value rows;
//
// A row not named here is instantiated where its table stands, as any template is.
#include "animation/blending/BlendGraph.h"
#include "animation/blending/Guide.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChorecorderParameters.h"
#include "animation/chores/ClipResourceFilter.h"
#include "animation/chores/OverlayChoreBinding.h"
#include "animation/chores/ResourceGroups.h"
#include "animation/compressed/CompressedKeyDescriptions.h"
#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/BlendedComputedValue.h"
#include "animation/mixers/MetaInterpolate.h"
#include "animation/mixers/SkeletonPoseValue.h"
#include "animation/navigation/NavCam.h"
#include "animation/paths/CompressedPathBlockingValue.h"
#include "animation/procedural/AnimOrChore.h"
#include "animation/lookat/ProceduralLookAt.h"
#include "animation/lookat/ProceduralEyes.h"
#include "animation/lookat/LookAtValues.h"
#include "animation/registration/AnimationStartupRows.h"
#include "animation/skeletal/InverseKinematics.h"
#include "animation/skeletal/JointKey.h"
#include "animation/skeletal/ParticleInverseKinematics.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/registration/AnimatedValueRegistration.h"
#include "animation/values/VertexSampleDescriptions.h"
#include "app/events/EventStorage.h"
#include "app/events/EventStoragePage.h"
#include "app/input/InputMapper.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/registration/StartupTypeRegistration.h"
#include "render/lighting/EnumK3LightEnvGroup.h"
#include "render/mesh/data/D3DMesh.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/mesh/MeshRenderSettings.h"
#include "render/mesh/RenderMaskEnums.h"
#include "render/state/K3RenderStateBlock.h"
#include "render/text/Font.h"
#include "render/text/FontConfig.h"
#include "render/texture/EnumRenderTextureResolution.h"
#include "render/texture/K3SamplerStateBlock.h"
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
#include "meta/registration/StartupTypeRegistration.h"

// Each extern line needs exactly one explicit instantiation definition in the program: with none,
// the table that uses the function fails to link; with two, the one-definition rule is broken. For
// example, kAnimationGameTypeRows takes the address of Meta_RequestType<DCArray<Guide>>, this line
// keeps the body out of that unit, and AnimationStartupArrayInstances.cpp emits it. The language
// does not hold back inline functions this way, so the saving lasts only while Meta_RequestType is
// not inline.
extern template void Meta_RequestType<DCArray<Guide>>();
extern template void Meta_RequestType<DCArray<Procedural_LookAt::Constraint>>();
extern template void Meta_RequestType<DCArray<DCArray<PropertySet>>>();
extern template void Meta_RequestType<DCArray<Handle<AnimOrChore>>>();
extern template void Meta_RequestType<DCArray<Handle<SoundData>>>();
extern template void Meta_RequestType<DCArray<Handle<Chore>>>();
extern template void Meta_RequestType<DCArray<Handle<D3DMesh>>>();
extern template void Meta_RequestType<DCArray<Handle<PropertySet>>>();
extern template void Meta_RequestType<DCArray<Handle<Rules>>>();
extern template void Meta_RequestType<DCArray<Handle<Scene>>>();
extern template void Meta_RequestType<DCArray<Handle<K3Texture>>>();
extern template void Meta_RequestType<DCArray<HandleLock<Scene>>>();
extern template void Meta_RequestType<DCArray<PropertySet>>();
extern template void Meta_RequestType<DCArray<K3ToonGradientRegion>>();
// The List rows cover the same element types as the DCArray rows, except that Guide and
// Procedural_LookAt::Constraint have no List row and the nested row holds a List instead of a
// DCArray.
extern template void Meta_RequestType<List<Handle<AnimOrChore>>>();
extern template void Meta_RequestType<List<Handle<SoundData>>>();
extern template void Meta_RequestType<List<Handle<Chore>>>();
extern template void Meta_RequestType<List<Handle<D3DMesh>>>();
extern template void Meta_RequestType<List<Handle<PropertySet>>>();
extern template void Meta_RequestType<List<Handle<Rules>>>();
extern template void Meta_RequestType<List<Handle<Scene>>>();
extern template void Meta_RequestType<List<Handle<K3Texture>>>();
extern template void Meta_RequestType<List<HandleLock<Scene>>>();
extern template void Meta_RequestType<List<List<PropertySet>>>();
extern template void Meta_RequestType<List<PropertySet>>();
extern template void Meta_RequestType<List<K3ToonGradientRegion>>();
// A map row is one specialization per pair of key and value. The value of the
// SoundFootsteps::EnumMaterial map, DCArray<Handle<SoundData>>, is also a row of its own, while
// DCArray<FontConfig> occurs only inside its map.
extern template void Meta_RequestType<Map<int, PropertySet>>();
extern template void Meta_RequestType<Map<String, AnimOrChore>>();
extern template void Meta_RequestType<Map<String, ChorecorderParameters>>();
extern template void Meta_RequestType<Map<String, PropertySet>>();
extern template void Meta_RequestType<Map<String, Handle<PropertySet>>>();
extern template void Meta_RequestType<Map<Symbol, WalkPath>>();
extern template void Meta_RequestType<Map<PreloadPackage::ResourceKey, PreloadPackage::ResourceSeenTimes>>();
extern template void Meta_RequestType<Map<Symbol, PreloadPackage::ResourceSeenTimes>>();
extern template void Meta_RequestType<Map<FontTool::EnumLanguageSet, DCArray<FontConfig>>>();
extern template void Meta_RequestType<Map<SoundFootsteps::EnumMaterial, DCArray<Handle<SoundData>>>>();
// Both keyframed value rows stand in kAnimationGameTypeRows and not in the container table,
// although they are templates too; holding them back here works the same for either table.
extern template void Meta_RequestType<KeyframedValue<K3VertexBufferSample<K3NormalSampleData, K3HeapAllocator>>>();
extern template void Meta_RequestType<KeyframedValue<Handle<Chore>>>();
