/*
 * Stops the units that include this header from implicitly instantiating the listed registration
 * templates, so the heavy descriptions behind them are built once, in the unit that holds the
 * matching explicit instantiations.
 */
#pragma once
// The sound area's handle-mixer and handle value rows (SoundAnimatedValueTypes.cpp) build
// heavy descriptions: they are instantiated in a unit of their own
// (SoundAnimatedValueInstances.cpp).
#include "animation/values/registration/AnimatedValueRegistration.h"
#include "sound/SoundTypes.h"

// A type added here needs the same line without extern in SoundAnimatedValueInstances.cpp, or the
// link fails.
extern template void RegisterHandleMixer<SoundEventData>();
extern template void RegisterHandleMixer<SoundEventSnapshotData>();
extern template void RegisterHandleMixer<SoundAmbience::AmbienceDefinition>();
extern template void RegisterHandleMixer<SoundReverbDefinition>();
extern template void RegisterHandleMixer<SoundBusSnapshot::Snapshot>();
extern template void RegisterHandleMixer<SoundBusSnapshot::SnapshotSuite>();
extern template void RegisterHandleMixer<SoundEventBankDummy>();
// The SoundEventName value types are not in this list, so SoundAnimatedValueTypes.cpp instantiates
// those itself.
extern template void RegisterAnimatedValueType<Handle<SoundEventData>>();
extern template void RegisterAnimatedValueType<Handle<SoundEventSnapshotData>>();
extern template void RegisterAnimatedValueType<Handle<SoundReverbDefinition>>();
extern template void RegisterAnimatedValueType<Handle<SoundBusSnapshot::Snapshot>>();
extern template void RegisterAnimatedValueType<Handle<SoundBusSnapshot::SnapshotSuite>>();
extern template void RegisterAnimatedValueType<Handle<SoundAmbience::AmbienceDefinition>>();
