// The DCArray rows of the start-up registration, instantiated here (AnimationStartupInstances.h).
#include "animation/registration/AnimationStartupInstances.h"

// These definitions emit the bodies that the header's extern lines hold back, fourteen here for
// fourteen there. The header has to come first: when one unit holds both, the language wants the
// definition after the declaration. Dropping a line leaves the start-up table's pointer unresolved
// at link time.
template void Meta_RequestType<DCArray<Guide>>();
template void Meta_RequestType<DCArray<Procedural_LookAt::Constraint>>();
template void Meta_RequestType<DCArray<DCArray<PropertySet>>>();
template void Meta_RequestType<DCArray<Handle<AnimOrChore>>>();
template void Meta_RequestType<DCArray<Handle<SoundData>>>();
template void Meta_RequestType<DCArray<Handle<Chore>>>();
template void Meta_RequestType<DCArray<Handle<D3DMesh>>>();
template void Meta_RequestType<DCArray<Handle<PropertySet>>>();
template void Meta_RequestType<DCArray<Handle<Rules>>>();
template void Meta_RequestType<DCArray<Handle<Scene>>>();
template void Meta_RequestType<DCArray<Handle<K3Texture>>>();
template void Meta_RequestType<DCArray<HandleLock<Scene>>>();
template void Meta_RequestType<DCArray<PropertySet>>();
template void Meta_RequestType<DCArray<K3ToonGradientRegion>>();
