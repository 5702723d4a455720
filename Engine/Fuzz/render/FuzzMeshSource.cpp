// The game-data tool's reader of mesh sources ("*.mesh.json", GameData/MeshSource.h): any text
// either builds a mesh or is refused with a message. The text after a line "#skeleton" is the
// skeleton source the mesh names. A mesh it builds is written out, as the tool writes it.
#include <string>

#include "FuzzSupport.h"
#include "GameData/MeshSource.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "render/mesh/data/D3DMesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sRegistered = [] {
        FuzzSetUpOnce();
        return true;
    }();
    (void)sRegistered;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string skeleton;
    const size_t split = text.find("\n#skeleton\n");
    if (split != std::string::npos) {
        skeleton = text.substr(split + 11);
        text.resize(split);
    }
    D3DMesh mesh;
    std::string error;
    if (!BuildMeshFromJson(text, "fuzz.d3dmesh", split != std::string::npos ? &skeleton : nullptr, mesh, &error))
        return error.empty() ? (std::abort(), 0) : 0;
    MetaStream out;
    if (out.OpenOnStorage(FuzzMetaStorage(nullptr, 0), eMetaStream_Write, MetaStreamOpenParams()))
        (void)Meta_SerializeFull(&out, &mesh, GetTypeDescription<D3DMesh>());
    out.Close();
    return 0;
}
