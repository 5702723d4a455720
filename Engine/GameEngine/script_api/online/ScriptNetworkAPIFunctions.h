#pragma once
// The script functions of the web-service account: named credentials (a data table and a list
// of entitlement tables per name) in the player's credential store, their upload to the
// "auth" service with a completion function named by the script, and the account's URL token
// and customer cohort header. Completions never run script code on a worker: they become
// queued calls of the named global function, run by the main thread. The library's cloud
// functions are in ScriptNetworkAPICloudFunctions.
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_NetworkAPI;

namespace ScriptNetworkAPIFunctions {
constexpr int kLibraryNumber = 52;
}
