// The animated-value rows of the number and colour value types.
#include "animation/values/registration/AnimatedValueInstances.h"

template void RegisterAnimatedValueType<bool>();
template void RegisterAnimatedValueType<Color>();
template void RegisterAnimatedValueType<float>();
template void RegisterAnimatedValueType<int>();
template void RegisterAnimatedValueType<uint64_t>();
