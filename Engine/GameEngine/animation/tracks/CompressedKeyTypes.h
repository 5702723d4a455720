#pragma once
// The family of compressed key tracks: the value types that have a CompressedKeys<T>, each
// described to the reflection system so that animations find a stored track type by name and
// make, copy and destroy tracks through its description alone.
//
// Described here, in this order: int, float, ScriptEnum, Handle<PropertySet>,
// Handle<K3Texture>, Handle<WalkBoxes>, Color, LocationInfo, Quaternion, String, Symbol,
// Transform, Vector2, Vector3, Vector4, uint64, bool, Handle<SoundData>, Handle<D3DMesh>,
// AnimOrChore, Polar, the path-blocking focus key, Handle<Font> and the two vertex samples.
// The areas above animation describe the tracks of their own value types (the phoneme keys,
// the sound event names and sound handles, the dialog handles) where those types are known:
// naming a track's getter in a source the program links installs it, so the keyed-value row
// of its value type builds it in its place.

// Builds the descriptions of every track type above; called once while the program starts
// (building them again changes nothing).
void Meta_RegisterCompressedKeyTypes();
