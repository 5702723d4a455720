// The game-data tool's reader of transition-map sources ("*.tmap.json"): any text either builds
// the map or is refused with a message.
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "GameData/ChoreSource.h"
#include "acting/TransitionMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sSetUp = [] {
        FuzzSetUpOnce();
        return true;
    }();
    (void)sSetUp;
    TransitionMap map;
    std::string error;
    if (!BuildTransitionMapFromJson(std::string(reinterpret_cast<const char*>(data), size), map, &error) && error.empty())
        std::abort();  // a refusal always says why
    return 0;
}
