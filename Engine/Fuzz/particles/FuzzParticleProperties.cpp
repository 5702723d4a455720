// The stored form of the particle-properties resource ("particle" files), read from the binary
// meta stream: members, animations, embedded chores and samples tables, and the textures the
// flags and count select.
#include "FuzzSupport.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "particles/ParticleTypes.h"
#include "particles/properties/ParticleProperties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sRegistered = [] {
        FuzzSetUpOnce();
        Particles_RegisterTypes();
        return true;
    }();
    (void)sRegistered;
    MetaStream stream;
    if (!stream.OpenOnStorage(FuzzMetaStorage(data, size), eMetaStream_Read, MetaStreamOpenParams()))
        return 0;
    auto* properties = new ParticleProperties();
    Meta_SerializeFull(&stream, properties, GetTypeDescription<ParticleProperties>());
    stream.Close();
    delete properties;
    return 0;
}
