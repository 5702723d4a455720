// A classic dialog resource (".dlg") read from the binary meta stream: the members, the six
// element counts and every dialog, branch, item, exchange, line and text with their ids.
#include "FuzzSupport.h"
#include "dialog/classic/DialogResource.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sRegistered = [] {
        FuzzSetUpOnce();
        return true;
    }();
    (void)sRegistered;
    MetaStream stream;
    if (!stream.OpenOnStorage(FuzzMetaStorage(data, size), eMetaStream_Read, MetaStreamOpenParams()))
        return 0;
    DialogResource resource;
    Meta_SerializeFull(&stream, &resource, GetTypeDescription<DialogResource>());
    stream.Close();
    return 0;
}
