// The keyframed value rows of the start-up registration, instantiated here (AnimationStartupInstances.h).
#include "animation/registration/AnimationStartupInstances.h"

template void Meta_RequestType<KeyframedValue<K3VertexBufferSample<K3NormalSampleData, K3HeapAllocator>>>();
template void Meta_RequestType<KeyframedValue<Handle<Chore>>>();
