// The readable property-set statements of the game-data tool ("parent", "float", "color",
// "enum" ...), each line of an input applied in turn to one set that may name the environment
// light module's or the light module's defaults as its parent, as the tool applies a source's
// lines.
#include <sstream>
#include <string>

#include "FuzzSupport.h"
#include "PropertySetSource.h"
#include "render/lighting/lights/LightInstance.h"
#include "render/lighting/modules/EnvironmentLight.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/handles/ResourceOperations.h"
#include "resource/propertyset/PropertySet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sSetUp = [] {
        FuzzSetUpOnce();
        Meta_RegisterResourceOperations();
        // The module sets a source may name as its parent, kept for the whole run.
        const auto keep = [](const char* file, PropertySet* module) {
            HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol(file)), module,
                                                                          GetTypeDescription<PropertySet>());
            if (HandleObjectInfo* info = handle.GetHandleObjectInfo())
                info->SetNonPurgable(true);
        };
        auto* envLight = new PropertySet();
        EnvironmentLight::CreateModuleProps(*envLight);
        keep(EnvironmentLight::kModuleFile, envLight);
        auto* light = new PropertySet();
        LightInstance::WriteDefaultProperties(*light);
        keep(LightInstance::kModuleFile, light);
        return true;
    }();
    (void)sSetUp;
    PropertySet set;
    std::stringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    std::string error;
    for (std::string line; std::getline(lines, line);)
        ApplyPropertySetStatement(line, set, &error);
    return 0;
}
