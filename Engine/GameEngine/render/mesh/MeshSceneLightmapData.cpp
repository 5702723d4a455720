/*
 * Builds the reflection descriptions of the scene lightmap value and of its entries, so that
 * generic code can walk them by member name. The outer description asks for the type of its entry
 * array. Each builder fills static member records through a MetaMemberList, in the order the
 * members are added.
 */
#include "render/mesh/MeshSceneLightmapData.h"

#include <cstddef>

#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"

MetaClassDescription* MetaTypeDescriptor<MeshSceneLightmapData::Entry>::Get() {
    using T = MeshSceneLightmapData::Entry;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        // Static, so the records outlive this lambda; the size matches the five Add calls below
        // and has to grow with them.
        static MetaMemberRecord m[5];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        MetaClassDescription* texture = GetTypeDescription<Handle<K3Texture>>();
        l.Add(m[0], "mMeshName", KV_META_OFFSET_OF(T, mMeshName), GetTypeDescription<Symbol>());
        // A number whose names are not registered (flag 0x40, an empty list).
        l.Add(m[1], "mLightQuality", KV_META_OFFSET_OF(T, mQualityGroup), GetTypeDescription<int>(),
              kMetaMember_EnumValues);
        // The array is described as three separate members, each one handle further on: were a
        // handle 8 bytes, they would sit at first, first + 8 and first + 16.
        const int64_t first = KV_META_OFFSET_OF(T, mhTextures);
        l.Add(m[2], "mhTexture[0]", first, texture);
        l.Add(m[3], "mhTexture[1]", first + int64_t(sizeof(Handle<K3Texture>)), texture);
        l.Add(m[4], "mhTexture[2]", first + 2 * int64_t(sizeof(Handle<K3Texture>)), texture);
    });
}

MetaClassDescription* MetaTypeDescriptor<MeshSceneLightmapData>::Get() {
    using T = MeshSceneLightmapData;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaMemberRecord m[3];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        l.Add(m[0], "mEntries", KV_META_OFFSET_OF(T, mEntries), GetTypeDescription<DCArray<T::Entry>>());
        l.Add(m[1], "mStationaryLightIndices", KV_META_OFFSET_OF(T, mStationaryLightIndices),
              GetTypeDescription<DCArray<uint16_t>>());
        l.Add(m[2], "mFlags", KV_META_OFFSET_OF(T, mFlags), GetTypeDescription<Flags>());
    });
}
