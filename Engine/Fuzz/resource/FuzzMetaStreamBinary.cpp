// The binary meta stream: header, version table, sections, blocks, and every registered
// type's stored layout read from it, the game's types above the resource area included. The
// first two bytes pick the type.
#include "FuzzSupport.h"
#include "GameTypeRegistration.h"
#include "meta/reflection/values/MetaStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sRegistered = [] {
        FuzzSetUpOnce();
        FuzzRegisterGameTypes();
        return true;
    }();
    (void)sRegistered;
    MetaStream stream;
    FuzzReadPickedType(stream, data, size);
    return 0;
}
