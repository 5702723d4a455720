#pragma once
// The meta operations the animation area installs on value types it does not own: mixer
// creation (7) on the plain value types and the handle types below this area, interpolation
// (12) and computed-value creation (48). Areas above add their own handle types with
// RegisterMixerCreation<Handle<X>>(). Called once while the program starts.

// Operation 7 on the handle types of the areas up to this one.
void Meta_RegisterHandleMixers();
// All of the above, in the order mixers, interpolation, computed values, handle mixers.
void Animation_RegisterTypeOperations();
