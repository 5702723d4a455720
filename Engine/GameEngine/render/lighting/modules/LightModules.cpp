/*
 * Gathers the light modules' start-up hooks and their defaults writers behind two functions. One
 * call installs the scene registry hooks and then each module's own hooks; the other hands out a
 * constant table that pairs a module's set file with the function that fills in its defaults.
 */
#include "render/lighting/modules/LightModules.h"

#include <iterator>

#include "render/lighting/lights/LightInstance.h"
#include "render/lighting/modules/CinematicLight.h"
#include "render/lighting/modules/CinematicLightRig.h"
#include "render/lighting/modules/Environment.h"
#include "render/lighting/modules/EnvironmentLight.h"
#include "render/lighting/modules/EnvironmentTile.h"
#include "render/lighting/modules/LightProbe.h"
#include "render/lighting/modules/SceneLightingData.h"

namespace {

// In the order the engine writes them: the light module among the engine's modules, the
// light probe, the environment light, the cinematic light and rig, then the environment
// modules last.
constexpr LightModuleDefaults kLightModuleDefaults[] = {
    {LightInstance::kModuleFile, &LightInstance::WriteDefaultProperties},
    {LightProbe::kModuleFile, &LightProbe::CreateModuleProps},
    {EnvironmentLight::kModuleFile, &EnvironmentLight::CreateModuleProps},
    {CinematicLight::kModuleFile, &CinematicLight::CreateModuleProps},
    {CinematicLightRig::kModuleFile, &CinematicLightRig::CreateModuleProps},
    {Environment::kModuleFile, &Environment::CreateModuleProps},
    {EnvironmentTile::kModuleFile, &EnvironmentTile::CreateModuleProps},
};

}  // namespace

void LightModules_Install() {
    // A static initialiser in SceneLightingData.cpp installs the same scene hooks before main, so
    // this call only sets them again.
    SceneLightingData::InstallSceneHooks();
    LightInstance::InstallModule();
    LightProbe::InstallModule();
    EnvironmentTile::InstallModule();
    EnvironmentLight::InstallModule();
    Environment::InstallModule();
    CinematicLight::InstallModule();
    CinematicLightRig::InstallModule();
}

// pOutCount must not be null; with the seven rows above it receives 7.
const LightModuleDefaults* LightModules_GetDefaults(int* pOutCount) {
    *pOutCount = int(std::size(kLightModuleDefaults));
    return kLightModuleDefaults;
}
