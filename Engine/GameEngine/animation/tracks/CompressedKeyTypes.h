#pragma once
// The family of compressed key tracks: the value types that have a CompressedKeys<T>, each
// described to the reflection system so that animations find a stored track type by name and
// make, copy and destroy tracks through its description alone.
//
// Described here, in this order: int, float, ScriptEnum, Handle<PropertySet>,
// Handle<K3Texture>, Handle<WalkBoxes>, Color, LocationInfo, Quaternion, String, Symbol,
// Transform, Vector2, Vector3, Vector4, uint64, bool, Handle<SoundData>, Handle<D3DMesh>,
// AnimOrChore, Polar and the path-blocking focus key. The family also takes PhonemeKey,
// SoundEventName<0, 1, 2>, the two vertex samples and the handles of dialogs, fonts, phoneme
// tables and the other sound types once those value types are described (each needs only an
// entry in the list of the source).

// Builds the descriptions of every track type above; called once while the program starts
// (building them again changes nothing).
void Meta_RegisterCompressedKeyTypes();
