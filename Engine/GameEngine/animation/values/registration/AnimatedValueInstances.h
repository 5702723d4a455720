#pragma once
// The rows of the animated-value registration (AnimatedValueRegistration.cpp) that build the
// heaviest descriptions are instantiated in units of their own, a family each, so that no one
// unit compiles them all:
//
//   AnimatedValueMixerInstances.cpp    the handle mixers of animation's and the scenes' types;
//   AnimatedValueMixerInstances2.cpp   the handle mixers of the other areas' types;
//   AnimatedValueMathInstances.cpp     the number and colour value types;
//   AnimatedValueGeometryInstances.cpp the vector, rotation and transform value types;
//   AnimatedValueHandleInstances.cpp   the resource handle value types;
//   AnimatedValueObjectInstances.cpp   the text, symbol and object value types.
//
// A row not named here is instantiated where its table stands, as any template is.
#include "animation/Animation.h"
#include "animation/Skeleton.h"
#include "animation/blending/BlendGraph.h"
#include "animation/chores/Chore.h"
#include "animation/locomotion/AgentMap.h"
#include "animation/locomotion/LocomotionDB.h"
#include "animation/mixers/ResourceGroupInfo.h"
#include "animation/procedural/AnimOrChore.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/registration/AnimatedValueRegistration.h"
#include "animation/values/VertexSampleDescriptions.h"
#include "app/events/EventStorage.h"
#include "app/input/InputMapper.h"
#include "render/mesh/data/D3DMesh.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/overlay/K3OverlayData.h"
#include "render/overlay/ParticleSprite.h"
#include "render/text/Font.h"
#include "resource/bundle/ResourceBundle.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/types/PreloadPackage.h"
#include "resource/types/SoundData.h"
#include "scene/lighting/LightProbeData.h"
#include "scene/world/LocationInfo.h"
#include "scene/records/SaveGame.h"
#include "scene/world/Scene.h"
#include "scene/walk/WalkBoxes.h"
#include "script/rules/Rules.h"

extern template void RegisterHandleMixer<AgentMap>();
extern template void RegisterHandleMixer<Animation>();
extern template void RegisterHandleMixer<AnimOrChore>();
extern template void RegisterHandleMixer<BlendGraph>();
extern template void RegisterHandleMixer<BlendGraphManager>();
extern template void RegisterHandleMixer<BlendMode>();
extern template void RegisterHandleMixer<Chore>();
extern template void RegisterHandleMixer<LocomotionDB>();
extern template void RegisterHandleMixer<ResourceGroupInfo>();
extern template void RegisterHandleMixer<Skeleton>();
extern template void RegisterHandleMixer<Scene>();
extern template void RegisterHandleMixer<SaveGame>();
extern template void RegisterHandleMixer<LightProbeData>();
extern template void RegisterHandleMixer<WalkBoxes>();
extern template void RegisterHandleMixer<SoundData>();
extern template void RegisterHandleMixer<D3DMesh>();
extern template void RegisterHandleMixer<EventStorage>();
extern template void RegisterHandleMixer<Font>();
extern template void RegisterHandleMixer<InputMapper>();
extern template void RegisterHandleMixer<ParticleSprite>();
extern template void RegisterHandleMixer<PreloadPackage::RuntimeDataScene>();
extern template void RegisterHandleMixer<PropertySet>();
extern template void RegisterHandleMixer<ResourceBundle>();
extern template void RegisterHandleMixer<Rule>();
extern template void RegisterHandleMixer<Rules>();
extern template void RegisterHandleMixer<K3OverlayData>();
extern template void RegisterHandleMixer<K3Texture>();

extern template void RegisterAnimatedValueType<bool>();
extern template void RegisterAnimatedValueType<Color>();
extern template void RegisterAnimatedValueType<float>();
extern template void RegisterAnimatedValueType<int>();
extern template void RegisterAnimatedValueType<Quaternion>();
extern template void RegisterAnimatedValueType<Transform>();
extern template void RegisterAnimatedValueType<uint64_t>();
extern template void RegisterAnimatedValueType<Vector2>();
extern template void RegisterAnimatedValueType<Vector3>();
extern template void RegisterAnimatedValueType<Vector4>();
extern template void RegisterAnimatedValueType<Polar>();
extern template void RegisterAnimatedValueType<AnimOrChore>();
extern template void RegisterAnimatedValueType<LocationInfo>();
extern template void RegisterAnimatedValueType<ScriptEnum>();
extern template void RegisterAnimatedValueType<String>();
extern template void RegisterAnimatedValueType<Symbol>();
extern template void RegisterAnimatedValueType<Handle<D3DMesh>>();
extern template void RegisterAnimatedValueType<Handle<Font>>();
extern template void RegisterAnimatedValueType<Handle<PropertySet>>();
extern template void RegisterAnimatedValueType<Handle<SoundData>>();
extern template void RegisterAnimatedValueType<Handle<K3Texture>>();
extern template void RegisterAnimatedValueType<Handle<WalkBoxes>>();
extern template void RegisterAnimatedValueType<K3VertexBufferSample<K3PositionSampleData, K3HeapAllocator>>();
extern template void RegisterAnimatedValueType<K3VertexBufferSample<K3NormalSampleData, K3HeapAllocator>>();
