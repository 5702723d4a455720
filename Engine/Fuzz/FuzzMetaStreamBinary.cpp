// The binary meta stream: header, version table, sections, blocks, and every registered
// type's stored layout read from it. The first two bytes pick the type.
#include "FuzzSupport.h"
#include "meta/MetaStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUpOnce();
    MetaStream stream;
    FuzzReadPickedType(stream, data, size);
    return 0;
}
