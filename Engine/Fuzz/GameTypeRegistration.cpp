#include "GameTypeRegistration.h"

#include "acting/TransitionMap.h"
#include "animation/Animation.h"
#include "animation/blending/BlendGraph.h"
#include "animation/blending/DelaunayTriangleSet.h"
#include "animation/chores/ClipResourceFilter.h"
#include "animation/compressed/CompressedKeyDescriptions.h"
#include "animation/locomotion/AgentMap.h"
#include "animation/locomotion/LocomotionDB.h"
#include "animation/mixers/AnimationTypeOperations.h"
#include "animation/skeletal/InverseKinematics.h"
#include "animation/skeletal/ParticleInverseKinematics.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "animation/walking/WalkAnimator.h"
#include "animation/tracks/CompressedKeyTypes.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "dialog/runtime/execution/DlgContext.h"
#include "meta/containers/ContainerDescriptions.h"
#include "particles/ParticleTypes.h"
#include "particles/emitter/ParticleEmitterState.h"
#include "render/mesh/RenderMaskEnums.h"
#include "render/overlay/K3OverlayData.h"
#include "render/overlay/ParticleSprite.h"
#include "render/mesh/data/D3DMesh.h"
#include "render/mesh/data/K3MeshRecords.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "scene/world/Camera.h"
#include "scene/records/SaveGame.h"
#include "resource/types/PreloadPackage.h"
#include "scene/world/Scene.h"
#include "scene/walk/WalkBoxes.h"
#include "scene/walk/WalkPath.h"
#include "script/rules/Rules.h"
#include "sound/SoundAnimatedValueTypes.h"
#include "sound/SoundBusResources.h"
#include "sound/SoundTypes.h"
#include "voice/CompressedPhonemeKeys.h"
#include "voice/VoiceAnimatedValueTypes.h"
#include "voice/VoiceData.h"
#include "voice/language/LanguageDatabase.h"

// Descriptions are made on first use; make these before the readable types are listed.
void FuzzRegisterGameTypes() {
    GetTypeDescription<Scene>();
    GetTypeDescription<SaveGame>();
    GetTypeDescription<Camera>();
    GetTypeDescription<WalkBoxes>();
    GetTypeDescription<WalkPath>();
    GetTypeDescription<Animation>();
    GetTypeDescription<K3Texture>();
    GetTypeDescription<K3MeshLOD>();
    GetTypeDescription<K3MeshMaterial>();
    GetTypeDescription<K3MeshMaterialOverride>();
    GetTypeDescription<D3DMesh>();
    GetTypeDescription<AgentMap>();
    GetTypeDescription<LocomotionDB>();
    GetTypeDescription<TransitionMap>();
    GetTypeDescription<VoiceData>();
    GetTypeDescription<LanguageDatabase>();
    GetTypeDescription<ClipResourceFilter>();
    GetTypeDescription<PerAgentClipResourceFilter>();
    GetTypeDescription<Rules>();
    GetTypeDescription<RenderObject_Mesh::MeshInstance>();
    GetTypeDescription<SkeletonInstance>();
    GetTypeDescription<InverseKinematics>();  // the inverse-kinematics chore modules
    GetTypeDescription<InverseKinematicsAttach>();
    GetTypeDescription<ParticleInverseKinematics>();
    GetTypeDescription<WalkAnimator>();
    GetTypeDescription<DelaunayTriangleSet>();
    GetTypeDescription<BlendGraph>();  // every version, with its geometry
    GetTypeDescription<BlendGraphManager>();
    GetTypeDescription<SoundBusSystem::BusHolder>();  // the mix layout, wave maps and bank maps
    GetTypeDescription<SoundBankWaveMap>();
    GetTypeDescription<SoundEventBankMap>();
    GetTypeDescription<ParticleSprite>();  // sprite sheets
    GetTypeDescription<K3OverlayData>();   // overlays
    GetTypeDescription<ParticleLODKey>();
    GetTypeDescription<EnumRenderMaskTest>();
    GetTypeDescription<EnumRenderMaskWrite>();
    DlgRegisterNodeAndChildClasses();  // the dialog nodes, children and child sets
    // The animated value types, with the rows the areas above animation fill, as the program does.
    Acting_ProvideAnimatedValueTypes();
    Particles_ProvideAnimatedValueTypes();
    Voice_ProvideAnimatedValueTypes();
    Sound_ProvideAnimatedValueTypes();
    Particles_RegisterTypes();
    Animation_RegisterTypeOperations();
    Meta_RegisterCompressedKeyTypes();  // the compressed key tracks an animation holds
    // The compressed key classes an animation names, with their streams.
    GetTypeDescription<CompressedVector3Keys2>();
    GetTypeDescription<CompressedQuaternionKeys2>();
    GetTypeDescription<CompressedTransformKeys>();
    GetTypeDescription<CompressedSkeletonPoseKeys>();
    GetTypeDescription<CompressedSkeletonPoseKeys2>();
    GetTypeDescription<CompressedVertexPositionKeys>();
    GetTypeDescription<CompressedVertexNormalKeys>();
    GetTypeDescription<CompressedPhonemeKeys>();
    GetTypeDescription<SoundAmbience::AmbienceDefinition>();  // ambiences
    GetTypeDescription<Map<PreloadPackage::ResourceKey, PreloadPackage::ResourceSeenTimes>>();
    GetTypeDescription<DlgExecutionCountMap>();  // the dialog state's counts, both names
    GetTypeDescription<DlgExecutionCountMapOld>();
}
