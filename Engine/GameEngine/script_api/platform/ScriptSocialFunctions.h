#pragma once
// The social-login library: the application id and permissions of the process-wide social
// service, and asking for and reading its access token.
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Social;

namespace ScriptSocialFunctions {
constexpr int kLibraryNumber = 56;
}
