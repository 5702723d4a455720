#include "script_api/ScriptApiRegistration.h"

#include "script/ScriptLibraryOrder.h"
#include "script_api/language/ScriptLanguageFunctions.h"
#include "script_api/language/ScriptLocalizationFunctions.h"
#include "script_api/online/ScriptHttpFunctions.h"
#include "script_api/world/ScriptAgentFunctions.h"
#include "script_api/world/ScriptParticleFunctions.h"
#include "script_api/world/ScriptPropertyFunctions.h"
#include "script_api/world/ScriptRuleFunctions.h"
#include "script_api/world/ScriptSceneFunctions.h"

void ScriptApi_Register() {
    ScriptLibraryOrder::Add(3, &gScriptLibrary_Agents);
    ScriptLibraryOrder::Add(23, &gScriptLibrary_Scenes);
    ScriptLibraryOrder::Add(25, &gScriptLibrary_Languages);
    ScriptLibraryOrder::Add(18, &gScriptLibrary_Properties);
    ScriptLibraryOrder::Add(34, &gScriptLibrary_Rules);
    ScriptLibraryOrder::Add(44, &gScriptLibrary_Localization);
    ScriptLibraryOrder::Add(51, &gScriptLibrary_ParticleEmitters);
    ScriptLibraryOrder::Add(58, &gScriptLibrary_Http);
}
