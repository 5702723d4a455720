// The animated-value rows of the vector, rotation and transform value types.
#include "animation/values/registration/AnimatedValueInstances.h"

template void RegisterAnimatedValueType<Quaternion>();
template void RegisterAnimatedValueType<Transform>();
template void RegisterAnimatedValueType<Vector2>();
template void RegisterAnimatedValueType<Vector3>();
template void RegisterAnimatedValueType<Vector4>();
template void RegisterAnimatedValueType<Polar>();
