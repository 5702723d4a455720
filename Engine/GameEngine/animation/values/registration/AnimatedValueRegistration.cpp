/*
 * Holds the two ordered tables that drive the start-up registration of handle mixers and animated
 * values, and the code that fills and runs them. A row pairs a type name with a function pointer.
 * Areas above animation find their empty row by name and store a function in it, then a run calls
 * the non-null functions from top to bottom. The tables are file-wide mutable state without a
 * lock, so filling and running belong on the same thread, with the filling first: a row provided
 * after a run stays unregistered until the next run.
 */
#include "animation/values/registration/AnimatedValueRegistration.h"

#include <cstring>

#include "animation/Animation.h"
#include "animation/Skeleton.h"
#include "animation/blending/BlendGraph.h"
#include "animation/chores/Chore.h"
#include "animation/locomotion/AgentMap.h"
#include "animation/locomotion/LocomotionDB.h"
#include "animation/mixers/ResourceGroupInfo.h"
#include "animation/paths/CompressedPathBlockingValue.h"
#include "animation/procedural/AnimOrChore.h"
#include "animation/tracks/CompressedKeys.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/registration/AnimatedValueInstances.h"
#include "animation/locations/LocationBlending.h"
#include "animation/values/VertexSampleDescriptions.h"
#include "app/input/InputMapper.h"
#include "core/console/ErrorMacros.h"
#include "render/mesh/data/D3DMesh.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/overlay/K3OverlayData.h"
#include "render/overlay/ParticleSprite.h"
#include "render/text/Font.h"
#include "app/events/EventStorage.h"
#include "resource/types/PreloadPackage.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/bundle/ResourceBundle.h"
#include "resource/types/SoundData.h"
#include "scene/lighting/LightProbeData.h"
#include "scene/world/LocationInfo.h"
#include "scene/records/SaveGame.h"
#include "scene/world/Scene.h"
#include "scene/walk/WalkBoxes.h"
#include "script/rules/Rules.h"

namespace {

// Rows marked "provided" belong to areas above animation (acting, voice, dialogs, sound,
// particles), which fill them.
TypeRegistrationRow sHandleMixerRows[] = {
    {"ActorAgentMapper", nullptr},  // provided
    {"AgentMap", &RegisterHandleMixer<AgentMap>},
    {"Animation", &RegisterHandleMixer<Animation>},
    {"AnimOrChore", &RegisterHandleMixer<AnimOrChore>},
    {"AudioData", nullptr},  // provided
    {"BlendGraph", &RegisterHandleMixer<BlendGraph>},
    {"BlendGraphManager", &RegisterHandleMixer<BlendGraphManager>},
    {"BlendMode", &RegisterHandleMixer<BlendMode>},
    {"SoundData", &RegisterHandleMixer<SoundData>},
    {"SoundEventData", nullptr},  // provided
    {"SoundEventSnapshotData", nullptr},  // provided
    {"Chore", &RegisterHandleMixer<Chore>},
    {"D3DMesh", &RegisterHandleMixer<D3DMesh>},
    {"DialogResource", nullptr},  // provided
    {"Dlg", nullptr},  // provided
    {"EventStorage", &RegisterHandleMixer<EventStorage>},
    {"Font", &RegisterHandleMixer<Font>},
    {"InputMapper", &RegisterHandleMixer<InputMapper>},
    {"LanguageDatabase", nullptr},  // provided
    {"LanguageResource", nullptr},  // provided
    {"LightProbeData", &RegisterHandleMixer<LightProbeData>},
    {"LocomotionDB", &RegisterHandleMixer<LocomotionDB>},
    {"ParticleProperties", nullptr},  // provided
    {"ParticleSprite", &RegisterHandleMixer<ParticleSprite>},
    {"PhonemeTable", nullptr},  // provided
    {"PreloadPackage::RuntimeDataDialog", nullptr},  // provided
    {"PreloadPackage::RuntimeDataScene", &RegisterHandleMixer<PreloadPackage::RuntimeDataScene>},
    {"PropertySet", &RegisterHandleMixer<PropertySet>},
    {"ResourceBundle", &RegisterHandleMixer<ResourceBundle>},
    {"ResourceGroupInfo", &RegisterHandleMixer<ResourceGroupInfo>},
    {"Rule", &RegisterHandleMixer<Rule>},
    {"Rules", &RegisterHandleMixer<Rules>},
    {"SaveGame", &RegisterHandleMixer<SaveGame>},
    {"Scene", &RegisterHandleMixer<Scene>},
    {"Skeleton", &RegisterHandleMixer<Skeleton>},
    {"SoundAmbience::AmbienceDefinition", nullptr},  // provided
    {"SoundReverbDefinition", nullptr},          // provided
    {"SoundBusSnapshot::Snapshot", nullptr},     // provided
    {"SoundBusSnapshot::SnapshotSuite", nullptr},  // provided
    {"SoundEventBankDummy", nullptr},            // provided
    {"StyleGuide", nullptr},  // provided
    {"StyleGuideRef", nullptr},  // provided
    {"StyleIdleTransitionsRes", nullptr},  // provided
    {"K3OverlayData", &RegisterHandleMixer<K3OverlayData>},
    {"K3Texture", &RegisterHandleMixer<K3Texture>},
    {"TransitionMap", nullptr},  // provided
    {"VoiceData", nullptr},  // provided
    {"WalkBoxes", &RegisterHandleMixer<WalkBoxes>},
};

// Rows left empty wait for their value type's description (or, "provided", for the area
// above animation that owns the type).
TypeRegistrationRow sAnimatedValueRows[] = {
    {"AnimOrChore", &RegisterAnimatedValueType<AnimOrChore>},
    {"LocationInfo", &RegisterAnimatedValueType<LocationInfo>},
    {"bool", &RegisterAnimatedValueType<bool>},
    {"Color", &RegisterAnimatedValueType<Color>},
    {"float", &RegisterAnimatedValueType<float>},
    {"Handle<D3DMesh>", &RegisterAnimatedValueType<Handle<D3DMesh>>},
    {"Handle<Dlg>", nullptr},  // provided
    {"Handle<Font>", &RegisterAnimatedValueType<Handle<Font>>},
    {"Handle<PhonemeTable>", nullptr},  // provided
    {"Handle<PropertySet>", &RegisterAnimatedValueType<Handle<PropertySet>>},
    {"Handle<SoundData>", &RegisterAnimatedValueType<Handle<SoundData>>},
    {"Handle<SoundEventData>", nullptr},  // provided
    {"Handle<SoundEventSnapshotData>", nullptr},  // provided
    {"Handle<SoundReverbDefinition>", nullptr},          // provided
    {"Handle<SoundBusSnapshot::Snapshot>", nullptr},     // provided
    {"Handle<SoundBusSnapshot::SnapshotSuite>", nullptr},  // provided
    {"Handle<SoundAmbience::AmbienceDefinition>", nullptr},  // provided
    {"Handle<K3Texture>", &RegisterAnimatedValueType<Handle<K3Texture>>},
    {"Handle<WalkBoxes>", &RegisterAnimatedValueType<Handle<WalkBoxes>>},
    {"int", &RegisterAnimatedValueType<int>},
    {"PhonemeKey", nullptr},  // provided
    {"Quaternion", &RegisterAnimatedValueType<Quaternion>},
    {"ScriptEnum", &RegisterAnimatedValueType<ScriptEnum>},
    {"SoundEventName<0>", nullptr},  // provided
    {"SoundEventName<2>", nullptr},  // provided
    {"SoundEventName<1>", nullptr},  // provided
    {"String", &RegisterAnimatedValueType<String>},
    {"Symbol", &RegisterAnimatedValueType<Symbol>},
    {"K3VertexBufferSample<K3PositionSampleData,K3HeapAllocator>",
     &RegisterAnimatedValueType<K3VertexBufferSample<K3PositionSampleData, K3HeapAllocator>>},
    {"K3VertexBufferSample<K3NormalSampleData,K3HeapAllocator>",
     &RegisterAnimatedValueType<K3VertexBufferSample<K3NormalSampleData, K3HeapAllocator>>},
    {"Transform", &RegisterAnimatedValueType<Transform>},
    {"unsigned __int64", &RegisterAnimatedValueType<uint64_t>},
    {"Vector2", &RegisterAnimatedValueType<Vector2>},
    {"Vector3", &RegisterAnimatedValueType<Vector3>},
    {"Vector4", &RegisterAnimatedValueType<Vector4>},
    {"Polar", &RegisterAnimatedValueType<Polar>},
    {"CompressedPathBlockingValue::CompressedPathInfoKey", &RegisterPathBlockingValueTypes},
};

// Finds the row by exact, case-sensitive comparison and stores the function in it. Taking the
// array by reference lets the compiler deduce N, so one body serves both tables and their lengths
// need no separate constant. The table argument only words the console message.
template <int32_t N>
bool Provide(TypeRegistrationRow (&rows)[N], const char* table, const char* name, void (*registerRow)()) {
    // The two tables spell names differently. "SoundReverbDefinition" matches a handle-mixer row,
    // while the animated-value table holds "Handle<SoundReverbDefinition>", so a type present in
    // both has to be provided once to each table under its own spelling.
    for (TypeRegistrationRow& row : rows) {
        if (std::strcmp(row.mpName, name) == 0) {
            // The pointer is overwritten whatever it held, so the last provider of a name wins,
            // and a null function empties the row again. The order of the table does not change,
            // so the order in which areas provide their rows has no effect on the order of
            // registration.
            row.mpRegister = registerRow;
            return true;
        }
    }
    // Reached only when the whole table has been searched. No row is added for an unknown name,
    // because the order and number of rows are fixed by the table.
    KV_ERROR_MSG("No row '%s' in the %s registration\n", name, table);
    return false;
}

// Calls the filled rows in table order, which makes that order the registration order. It reads
// the table without changing it, so a row stays filled and is called again on a second run.
template <int32_t N>
void RunRows(const TypeRegistrationRow (&rows)[N]) {
    // An empty row is passed over without a message. A type whose area never provided it is
    // therefore missing silently, and comparing the getters' rows against null is the way to find
    // it.
    for (const TypeRegistrationRow& row : rows)
        if (row.mpRegister != nullptr)
            row.mpRegister();
}

}  // namespace

// Hands out the live table, not a snapshot: a row provided later shows through a pointer obtained
// earlier. The count is written unconditionally, so pOutCount must not be null.
const TypeRegistrationRow* GetHandleMixerRows(int32_t* pOutCount) {
    *pOutCount = static_cast<int32_t>(std::size(sHandleMixerRows));
    return sHandleMixerRows;
}

// Works like GetHandleMixerRows on the other table. The count comes from the array itself, so
// adding a row changes it without another edit here.
const TypeRegistrationRow* GetAnimatedValueRows(int32_t* pOutCount) {
    *pOutCount = static_cast<int32_t>(std::size(sAnimatedValueRows));
    return sAnimatedValueRows;
}

// Has to be called before Meta_RegisterHandleMixers for the row to take part in that run. The
// table is built from constants alone, so it is already complete when constructors of global
// objects run.
bool Meta_ProvideHandleMixer(const char* name, void (*registerRow)()) {
    return Provide(sHandleMixerRows, "handle mixer", name, registerRow);
}

// The name must follow the table's spelling to the character: template arguments there are
// separated by a comma without a space, and the 64-bit unsigned type is listed as "unsigned
// __int64".
bool Meta_ProvideAnimatedValueType(const char* name, void (*registerRow)()) {
    return Provide(sAnimatedValueRows, "animated value", name, registerRow);
}

// Each filled row describes the resource type first and then adds the mixer operation to its
// handle's description, see RegisterHandleMixer.
void Meta_RegisterHandleMixers() {
    RunRows(sHandleMixerRows);
}

// Most rows run RegisterAnimatedValueType for one T. The last row calls
// RegisterPathBlockingValueTypes instead, so a row may run any function without parameters or
// result.
void Meta_RegisterAnimatedValueTypes() {
    RunRows(sAnimatedValueRows);
}

// Called for the effect of building the two descriptions; the returned pointers are dropped. These
// types have no row in either table, so running the tables does not stand in for this call.
void Meta_RegisterPackedSingleValues() {
    GetTypeDescription<SingleQuaternionValue>();
    GetTypeDescription<SingleVector3Value>();
}
