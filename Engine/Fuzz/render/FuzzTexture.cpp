// The stored form of textures ("d3dtx" files), read from the binary meta stream: the members,
// the stream and region headers checked against the description, the auxiliary blocks and
// the payload window; then every surface is streamed from that window in memory.
#include "FuzzSupport.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "render/device/SurfaceFormat.h"
#include "render/mesh/texture/K3Texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sRegistered = [] {
        FuzzSetUpOnce();
        BuildSurfaceFormatTable();
        return true;
    }();
    (void)sRegistered;
    MetaStream stream;
    if (!stream.OpenOnStorage(FuzzMetaStorage(data, size), eMetaStream_Read, MetaStreamOpenParams()))
        return 0;
    auto* texture = new K3Texture();
    const int result = Meta_SerializeFull(&stream, texture, GetTypeDescription<K3Texture>());
    stream.Close();
    // Without a device nothing is made; the reads and the copies' bounds are what is exercised.
    if (result == eMetaOp_Succeed && texture->LoadPendingPixels())
        (void)texture->GetNumStreamableSurfaces();
    K3RenderResource::Destroy(texture);
    return 0;
}
