/*
 * Turns one list of value types into reflection descriptions of their compressed tracks, by
 * expanding the list into one description request per type.
 */
#include "animation/tracks/CompressedKeyTypes.h"

#include "animation/paths/CompressedPathBlockingValue.h"
#include "animation/procedural/AnimOrChore.h"
#include "animation/tracks/CompressedKeys.h"
#include "animation/values/ScriptEnum.h"
#include "animation/values/interface/ValueInterpolation.h"
#include "animation/values/VertexSampleDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/mesh/data/D3DMesh.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/text/Font.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/types/SoundData.h"
#include "scene/world/LocationInfo.h"
#include "scene/walk/WalkBoxes.h"

namespace {

// The comma fold runs the requests left to right, so descriptions are asked for in list order; the
// returned pointers are dropped, as only the act of asking matters here.
template <class... T>
void DescribeTracks() {
    (static_cast<void>(GetTypeDescription<CompressedKeys<T>>()), ...);
}

}  // namespace

void Meta_RegisterCompressedKeyTypes() {
    // Each type needs its full definition included above, because the track code uses sizeof(T)
    // and constructs, copies and destroys values.
    DescribeTracks<int, float, ScriptEnum, Handle<PropertySet>, Handle<K3Texture>, Handle<WalkBoxes>, Color, LocationInfo,
                   Quaternion, String, Symbol, Transform, Vector2, Vector3, Vector4, uint64_t, bool, Handle<SoundData>,
                   Handle<D3DMesh>, AnimOrChore, Polar, CompressedPathBlockingValue::CompressedPathInfoKey,
                   Handle<Font>, K3VertexBufferSample<K3PositionSampleData, K3HeapAllocator>,
                   K3VertexBufferSample<K3NormalSampleData, K3HeapAllocator>>();
}
