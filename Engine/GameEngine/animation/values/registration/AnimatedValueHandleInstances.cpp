// The animated-value rows of the resource handle value types.
#include "animation/values/registration/AnimatedValueInstances.h"

template void RegisterAnimatedValueType<Handle<D3DMesh>>();
template void RegisterAnimatedValueType<Handle<Font>>();
template void RegisterAnimatedValueType<Handle<PropertySet>>();
template void RegisterAnimatedValueType<Handle<SoundData>>();
template void RegisterAnimatedValueType<Handle<K3Texture>>();
template void RegisterAnimatedValueType<Handle<WalkBoxes>>();
