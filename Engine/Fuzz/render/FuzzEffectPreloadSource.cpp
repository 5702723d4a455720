// The game-data tool's reader of effect preload sources ("*.fxpreload.txt": "material <set>
// <seconds>" lines): any text either gives the pack's bytes or is refused with a message, and a
// pack it writes is read back by the engine's reader, entry for entry. The material sets
// "monitor.prop" (two passes of one key), "buoy.prop" (one pass) and "plain.prop" (no pass)
// are built once; every other name ending ".prop" finds an empty set.
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "EffectPreloadSource.h"
#include "MaterialSource.h"
#include "render/effects/K3EffectPreloadPack.h"
#include "resource/propertyset/PropertySet.h"

namespace {

std::map<std::string, std::unique_ptr<PropertySet>>& PreloadMaterials() {
    static std::map<std::string, std::unique_ptr<PropertySet>> sSets = [] {
        std::map<std::string, std::unique_ptr<PropertySet>> sets;
        const struct {
            const char* mpName;
            const char* mpText;
        } sources[] = {{"monitor", "pass 0 0 monitor\npass 1 0 monitor\n"}, {"buoy", "pass 0 0 buoy\n"},
                       {"plain", "lightmodel Diffuse\n"}};
        for (const auto& source : sources) {
            auto set = std::make_unique<PropertySet>();
            std::string error;
            if (!BuildMaterialFromText(source.mpText, source.mpName, *set, &error))
                std::abort();
            sets[std::string(source.mpName) + ".prop"] = std::move(set);
        }
        return sets;
    }();
    return sSets;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sSetUp = [] {
        FuzzSetUpOnce();
        return true;
    }();
    (void)sSetUp;
    static PropertySet sEmpty;
    auto find = [](const std::string& name) -> PropertySet* {
        const auto found = PreloadMaterials().find(name);
        if (found != PreloadMaterials().end())
            return found->second.get();
        return name.size() > 5 && name.compare(name.size() - 5, 5, ".prop") == 0 ? &sEmpty : nullptr;
    };
    std::vector<uint8_t> bytes;
    std::string error;
    if (!BuildEffectPreloadPackFromText(std::string(reinterpret_cast<const char*>(data), size), find, &bytes, &error)) {
        if (error.empty())
            std::abort();  // a refusal always says why
        return 0;
    }
    K3EffectPreloadPackContents pack;
    if (!K3EffectPreloadPack::Parse(bytes.data(), bytes.size(), "fuzz", &pack) || pack.mEntries.empty())
        std::abort();  // what the tool writes, the engine reads
    for (const K3EffectPreloadEntry& entry : pack.mEntries)
        if (!(entry.mTime >= 0.0f))
            std::abort();
    return 0;
}
