// The JSON meta stream: the document and every registered type read from it, the game's types
// above the resource area included. The first two bytes pick the type.
#include "FuzzSupport.h"
#include "GameTypeRegistration.h"
#include "meta/json/MetaStream_JSON.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sRegistered = [] {
        FuzzSetUpOnce();
        FuzzRegisterGameTypes();
        return true;
    }();
    (void)sRegistered;
    MetaStream_JSON stream(1);
    FuzzReadPickedType(stream, data, size);
    return 0;
}
