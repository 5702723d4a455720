// The game-data tool's reader of effect preload sources ("*.fxpreload.txt": "material <set>
// <seconds>" lines): any text either gives the pack's bytes or is refused with a message. Every
// name ending ".prop" finds an empty material set.
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "EffectPreloadSource.h"
#include "resource/propertyset/PropertySet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sSetUp = [] {
        FuzzSetUpOnce();
        return true;
    }();
    (void)sSetUp;
    static PropertySet sMaterial;
    auto find = [](const std::string& name) -> PropertySet* {
        return name.size() > 5 && name.compare(name.size() - 5, 5, ".prop") == 0 ? &sMaterial : nullptr;
    };
    std::vector<uint8_t> bytes;
    std::string error;
    if (!BuildEffectPreloadPackFromText(std::string(reinterpret_cast<const char*>(data), size), find, &bytes, &error) &&
        error.empty())
        std::abort();  // a refusal always says why
    return 0;
}
