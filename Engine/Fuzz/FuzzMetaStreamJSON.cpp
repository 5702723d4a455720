// The JSON meta stream: the document and every registered type read from it. The first two
// bytes pick the type.
#include "FuzzSupport.h"
#include "meta/MetaStream_JSON.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUpOnce();
    MetaStream_JSON stream(1);
    FuzzReadPickedType(stream, data, size);
    return 0;
}
