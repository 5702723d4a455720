/*
 * Hands the animation area a table of names and registration functions for the sound types. Handle
 * mixers and handle values point at templates instantiated in SoundAnimatedValueInstances.cpp,
 * while the sound event names go through a local template that bundles three registrations. A
 * separate array of getters has the compressed key tracks of the same value types described in
 * this unit.
 */
#include "sound/SoundAnimatedValueTypes.h"

#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/BlendedComputedValue.h"
#include "animation/tracks/CompressedKeys.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/registration/AnimatedValueRegistration.h"
#include "resource/types/SoundEventName.h"
#include "sound/SoundAnimatedValueInstances.h"
#include "sound/SoundTypes.h"

namespace {

// Chores key sound event names: with its value types each kind gets a mixer (operation 7) and a
// computed value (operation 48); a name is not blended, the higher layer takes over at half.
template <int kKind>
void RegisterSoundEventNameValues() {
    // One provided name has to bring all three registrations, because the table below holds a
    // single function per name: running the entry for SoundEventName<1> registers its value type,
    // then its mixer, then its computed value.
    RegisterAnimatedValueType<SoundEventName<kKind>>();
    RegisterMixerCreation<SoundEventName<kKind>>();
    RegisterComputedValueCreation<SoundEventName<kKind>>();
}

// The compressed tracks of the sound value types, described here where the types are known:
// naming a track's getter installs it, and the keyed-value row of its type builds it there.
[[maybe_unused]] MetaClassDescription* (*const kSoundTrackGetters[])() = {
    &GetTypeDescription<CompressedKeys<Handle<SoundEventData>>>,
    &GetTypeDescription<CompressedKeys<Handle<SoundEventSnapshotData>>>,
    &GetTypeDescription<CompressedKeys<Handle<SoundReverbDefinition>>>,
    &GetTypeDescription<CompressedKeys<Handle<SoundBusSnapshot::Snapshot>>>,
    &GetTypeDescription<CompressedKeys<Handle<SoundBusSnapshot::SnapshotSuite>>>,
    &GetTypeDescription<CompressedKeys<Handle<SoundAmbience::AmbienceDefinition>>>,
    &GetTypeDescription<CompressedKeys<SoundEventName<0>>>,
    &GetTypeDescription<CompressedKeys<SoundEventName<1>>>,
    &GetTypeDescription<CompressedKeys<SoundEventName<2>>>,
};

}  // namespace

// Passes every registration function by address and calls none of them directly. The text beside
// each one is not checked against the template argument by the compiler, so a mismatched pair
// would still build; keep the two in step when adding or renaming a type.
void Sound_ProvideAnimatedValueTypes() {
    Meta_ProvideHandleMixer("SoundEventData", &RegisterHandleMixer<SoundEventData>);
    Meta_ProvideHandleMixer("SoundEventSnapshotData", &RegisterHandleMixer<SoundEventSnapshotData>);
    Meta_ProvideHandleMixer("SoundAmbience::AmbienceDefinition", &RegisterHandleMixer<SoundAmbience::AmbienceDefinition>);
    Meta_ProvideHandleMixer("SoundReverbDefinition", &RegisterHandleMixer<SoundReverbDefinition>);
    Meta_ProvideHandleMixer("SoundBusSnapshot::Snapshot", &RegisterHandleMixer<SoundBusSnapshot::Snapshot>);
    Meta_ProvideHandleMixer("SoundBusSnapshot::SnapshotSuite", &RegisterHandleMixer<SoundBusSnapshot::SnapshotSuite>);
    // Only a mixer is provided for this type: it has no Handle entry among the value types below
    // and no track getter above.
    Meta_ProvideHandleMixer("SoundEventBankDummy", &RegisterHandleMixer<SoundEventBankDummy>);
    Meta_ProvideAnimatedValueType("Handle<SoundEventData>", &RegisterAnimatedValueType<Handle<SoundEventData>>);
    Meta_ProvideAnimatedValueType("Handle<SoundEventSnapshotData>",
                                  &RegisterAnimatedValueType<Handle<SoundEventSnapshotData>>);
    Meta_ProvideAnimatedValueType("Handle<SoundReverbDefinition>",
                                  &RegisterAnimatedValueType<Handle<SoundReverbDefinition>>);
    Meta_ProvideAnimatedValueType("Handle<SoundBusSnapshot::Snapshot>",
                                  &RegisterAnimatedValueType<Handle<SoundBusSnapshot::Snapshot>>);
    Meta_ProvideAnimatedValueType("Handle<SoundBusSnapshot::SnapshotSuite>",
                                  &RegisterAnimatedValueType<Handle<SoundBusSnapshot::SnapshotSuite>>);
    Meta_ProvideAnimatedValueType("Handle<SoundAmbience::AmbienceDefinition>",
                                  &RegisterAnimatedValueType<Handle<SoundAmbience::AmbienceDefinition>>);
    // The kind appears twice in each of these lines, in the text and as the template argument, and
    // both must agree. Kinds 0, 1 and 2 are covered; a further kind also needs its CompressedKeys
    // getter in the array above.
    Meta_ProvideAnimatedValueType("SoundEventName<0>", &RegisterSoundEventNameValues<0>);
    Meta_ProvideAnimatedValueType("SoundEventName<2>", &RegisterSoundEventNameValues<2>);
    Meta_ProvideAnimatedValueType("SoundEventName<1>", &RegisterSoundEventNameValues<1>);
}
