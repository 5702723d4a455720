#pragma once
// The script functions of HTTP and the web service's documents: requests that call a script
// function when they end ("Async") or suspend the calling script thread until the reply is
// there ("AndWait"), JSON text to script values and back, and the uploads and downloads of
// the network resource manager.
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Http;
