// The sound area's handle-mixer and handle value rows.
#include "sound/SoundAnimatedValueInstances.h"

#include "animation/values/AnimatedValueDescriptions.h"

// Each line must pair with an extern template declaration in the header: units that include it
// emit no body of their own, so a line dropped here leaves their calls and address-taking
// unresolved at link time.
template void RegisterHandleMixer<SoundEventData>();
template void RegisterHandleMixer<SoundEventSnapshotData>();
template void RegisterHandleMixer<SoundAmbience::AmbienceDefinition>();
template void RegisterHandleMixer<SoundReverbDefinition>();
template void RegisterHandleMixer<SoundBusSnapshot::Snapshot>();
template void RegisterHandleMixer<SoundBusSnapshot::SnapshotSuite>();
template void RegisterHandleMixer<SoundEventBankDummy>();
// These cover handles to six types; SoundEventBankDummy gets a mixer above but no handle value
// row.
template void RegisterAnimatedValueType<Handle<SoundEventData>>();
template void RegisterAnimatedValueType<Handle<SoundEventSnapshotData>>();
template void RegisterAnimatedValueType<Handle<SoundReverbDefinition>>();
template void RegisterAnimatedValueType<Handle<SoundBusSnapshot::Snapshot>>();
template void RegisterAnimatedValueType<Handle<SoundBusSnapshot::SnapshotSuite>>();
template void RegisterAnimatedValueType<Handle<SoundAmbience::AmbienceDefinition>>();
