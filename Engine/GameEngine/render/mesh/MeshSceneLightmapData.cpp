#include "render/mesh/MeshSceneLightmapData.h"

#include <cstddef>

#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"

MetaClassDescription* MetaTypeDescriptor<MeshSceneLightmapEntry>::Get() {
    using T = MeshSceneLightmapEntry;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaMemberRecord m[6];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        MetaClassDescription* texture = GetTypeDescription<Handle<K3Texture>>();
        l.Add(m[0], "mMeshName", KV_META_OFFSET_OF(T, mMeshName), GetTypeDescription<Symbol>());
        l.Add(m[1], "mQualityGroup", KV_META_OFFSET_OF(T, mQualityGroup), GetTypeDescription<int>());
        l.Add(m[2], "mUnused", KV_META_OFFSET_OF(T, mUnused), GetTypeDescription<uint32_t>());
        const int64_t first = KV_META_OFFSET_OF(T, mhTextures);
        l.Add(m[3], "mhLightmap0", first, texture);
        l.Add(m[4], "mhLightmap1", first + int64_t(sizeof(Handle<K3Texture>)), texture);
        l.Add(m[5], "mhLightmap2", first + 2 * int64_t(sizeof(Handle<K3Texture>)), texture);
    });
}

MetaClassDescription* MetaTypeDescriptor<MeshSceneLightmapData>::Get() {
    using T = MeshSceneLightmapData;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaMemberRecord m[1];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaMemberList l(desc);
        l.Add(m[0], "mEntries", KV_META_OFFSET_OF(T, mEntries), GetTypeDescription<DCArray<MeshSceneLightmapEntry>>());
    });
}
