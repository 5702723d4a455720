// The handle-mixer rows of animation's and the scenes' resource types.
#include "animation/values/registration/AnimatedValueInstances.h"

// Compiles the 14 handle-mixer registrations that AnimatedValueInstances.h declares extern for
// animation and scene resource types. The handle-mixer table stores their addresses, so an extern
// line without its definition here would leave the table's reference unresolved at link time.
template void RegisterHandleMixer<AgentMap>();
template void RegisterHandleMixer<Animation>();
template void RegisterHandleMixer<AnimOrChore>();
template void RegisterHandleMixer<BlendGraph>();
template void RegisterHandleMixer<BlendGraphManager>();
template void RegisterHandleMixer<BlendMode>();
template void RegisterHandleMixer<Chore>();
template void RegisterHandleMixer<LocomotionDB>();
template void RegisterHandleMixer<ResourceGroupInfo>();
template void RegisterHandleMixer<Skeleton>();
template void RegisterHandleMixer<Scene>();
template void RegisterHandleMixer<SaveGame>();
template void RegisterHandleMixer<LightProbeData>();
template void RegisterHandleMixer<WalkBoxes>();
