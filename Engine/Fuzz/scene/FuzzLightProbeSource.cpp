// The game-data tool's reader of light-probe sources ("*.probe.txt": probes, cells, and the hull
// cells it closes the set with): any text either builds the probes or is refused with a message.
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "GameData/LightProbeSource.h"
#include "scene/lighting/LightProbeData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sSetUp = [] {
        FuzzSetUpOnce();
        return true;
    }();
    (void)sSetUp;
    LightProbeData probes;
    std::string error;
    if (!BuildLightProbesFromText(std::string(reinterpret_cast<const char*>(data), size), "fuzz.probe", probes, &error) &&
        error.empty())
        std::abort();  // a refusal always says why
    return 0;
}
