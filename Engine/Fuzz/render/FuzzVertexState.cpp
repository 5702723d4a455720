// The stored form of vertex states (inside mesh files), read from the binary meta stream: the
// counts checked against the state's slots, the attributes and their buffer indices, the
// buffers and their payload windows.
#include "FuzzSupport.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "render/mesh/vertex/K3GFXVertexState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sRegistered = [] {
        FuzzSetUpOnce();
        return true;
    }();
    (void)sRegistered;
    MetaStream stream;
    if (!stream.OpenOnStorage(FuzzMetaStorage(data, size), eMetaStream_Read, MetaStreamOpenParams()))
        return 0;
    Ptr<K3GFXVertexState> state(new K3GFXVertexState());
    const int result = Meta_SerializeFull(&stream, state.Get(), GetTypeDescription<K3GFXVertexState>());
    stream.Close();
    if (result == eMetaOp_Succeed) {
        (void)state->GetVertexCount();
        (void)state->FindBufferWithAttribute(0x1, 0, 0);
        state->UpdateLayout();
    }
    return 0;
}
