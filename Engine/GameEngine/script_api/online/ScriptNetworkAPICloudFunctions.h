#pragma once
// The cloud functions of the web-service script library, registered under the account
// functions' library number: cloud locations synchronised with the "cloudsync" service, their
// conflicts, sizes, erasure and mounting, and JSON document uploads.
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_NetworkAPICloud;
