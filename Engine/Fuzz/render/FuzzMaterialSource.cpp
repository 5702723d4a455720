// The game-data tool's reader of material sources ("*.material.txt"): any text either builds a
// material set, whose passes then list the programs they ask for, or is refused with a message.
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "MaterialSource.h"
#include "resource/propertyset/PropertySet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sSetUp = [] {
        FuzzSetUpOnce();
        return true;
    }();
    (void)sSetUp;
    PropertySet set;
    std::string error;
    if (!BuildMaterialFromText(std::string(reinterpret_cast<const char*>(data), size), "fuzz", set, &error)) {
        if (error.empty())
            std::abort();  // a refusal always says why
        return 0;
    }
    (void)ListMaterialProgramKeys(set);
    return 0;
}
