#pragma once
// The script functions of the resources inside a bundle (library 46): BundleCreateResource,
// BundleRemoveResource, BundleGetResource and BundleGetResources. They change the loaded
// bundle only; the changes reach storage when the bundle is saved.
#include <cstdint>

#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Bundles;

namespace ScriptBundleFunctions {
constexpr int32_t kLibraryNumber = 46;
}  // namespace ScriptBundleFunctions
