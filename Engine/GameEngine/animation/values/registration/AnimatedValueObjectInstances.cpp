// The animated-value rows of the text, symbol and object value types.
#include "animation/values/registration/AnimatedValueInstances.h"

template void RegisterAnimatedValueType<AnimOrChore>();
template void RegisterAnimatedValueType<LocationInfo>();
template void RegisterAnimatedValueType<ScriptEnum>();
template void RegisterAnimatedValueType<String>();
template void RegisterAnimatedValueType<Symbol>();
template void RegisterAnimatedValueType<K3VertexBufferSample<K3PositionSampleData, K3HeapAllocator>>();
template void RegisterAnimatedValueType<K3VertexBufferSample<K3NormalSampleData, K3HeapAllocator>>();
