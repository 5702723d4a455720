#include "sound/SoundAnimatedValueTypes.h"

#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/BlendedComputedValue.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/AnimatedValueRegistration.h"
#include "resource/types/SoundEventName.h"
#include "sound/SoundTypes.h"

void Sound_ProvideAnimatedValueTypes() {
    Meta_ProvideHandleMixer("SoundEventData", &RegisterHandleMixer<SoundEventData>);
    Meta_ProvideHandleMixer("SoundReverbDefinition", &RegisterHandleMixer<SoundReverbDefinition>);
    Meta_ProvideHandleMixer("SoundBusSnapshot::Snapshot", &RegisterHandleMixer<SoundBusSnapshot::Snapshot>);
    Meta_ProvideHandleMixer("SoundBusSnapshot::SnapshotSuite", &RegisterHandleMixer<SoundBusSnapshot::SnapshotSuite>);
    Meta_ProvideHandleMixer("SoundEventBankDummy", &RegisterHandleMixer<SoundEventBankDummy>);
    Meta_ProvideAnimatedValueType("Handle<SoundEventData>", &RegisterAnimatedValueType<Handle<SoundEventData>>);
    Meta_ProvideAnimatedValueType("Handle<SoundReverbDefinition>",
                                  &RegisterAnimatedValueType<Handle<SoundReverbDefinition>>);
    Meta_ProvideAnimatedValueType("Handle<SoundBusSnapshot::Snapshot>",
                                  &RegisterAnimatedValueType<Handle<SoundBusSnapshot::Snapshot>>);
    Meta_ProvideAnimatedValueType("Handle<SoundBusSnapshot::SnapshotSuite>",
                                  &RegisterAnimatedValueType<Handle<SoundBusSnapshot::SnapshotSuite>>);
    Meta_ProvideAnimatedValueType("SoundEventName<0>", &RegisterAnimatedValueType<SoundEventName<0>>);
    Meta_ProvideAnimatedValueType("SoundEventName<2>", &RegisterAnimatedValueType<SoundEventName<2>>);
    Meta_ProvideAnimatedValueType("SoundEventName<1>", &RegisterAnimatedValueType<SoundEventName<1>>);
    // Chores key sound event names: each kind gets a mixer (operation 7) and a computed value
    // (operation 48); a name is not blended, the higher layer takes over at half.
    RegisterMixerCreation<SoundEventName<0>>();
    RegisterMixerCreation<SoundEventName<1>>();
    RegisterMixerCreation<SoundEventName<2>>();
    RegisterComputedValueCreation<SoundEventName<0>>();
    RegisterComputedValueCreation<SoundEventName<1>>();
    RegisterComputedValueCreation<SoundEventName<2>>();
}
