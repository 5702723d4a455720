#pragma once
// The meta operations the animation area installs on value types it does not own: mixer
// creation (7) on the plain value types, interpolation (12) and computed-value creation (48);
// then the handle mixers and the animated value types (animation/values/
// AnimatedValueRegistration.h, whose rows areas above provide first). Called once while the
// program starts.

// All of the above, in the order mixers, interpolation, computed values, packed single
// values, handle mixers, animated value types; then the chores' clip filter types.
void Animation_RegisterTypeOperations();
