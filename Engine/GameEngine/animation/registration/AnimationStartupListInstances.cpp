// The List rows of the start-up registration, instantiated here (AnimationStartupInstances.h).
#include "animation/registration/AnimationStartupInstances.h"

// Twelve definitions answer the header's twelve List declarations, type for type. Handle<Scene>
// and HandleLock<Scene> are different types, so each needs a line; changing an element type means
// changing the extern line and the table row with it.
template void Meta_RequestType<List<Handle<AnimOrChore>>>();
template void Meta_RequestType<List<Handle<SoundData>>>();
template void Meta_RequestType<List<Handle<Chore>>>();
template void Meta_RequestType<List<Handle<D3DMesh>>>();
template void Meta_RequestType<List<Handle<PropertySet>>>();
template void Meta_RequestType<List<Handle<Rules>>>();
template void Meta_RequestType<List<Handle<Scene>>>();
template void Meta_RequestType<List<Handle<K3Texture>>>();
template void Meta_RequestType<List<HandleLock<Scene>>>();
template void Meta_RequestType<List<List<PropertySet>>>();
template void Meta_RequestType<List<PropertySet>>();
template void Meta_RequestType<List<K3ToonGradientRegion>>();
