#pragma once
// The script functions of event logs: telemetry events written from scripts, named logs that
// collect the events carrying chosen tags into paged event stores, queries and cuts of those
// stores, the run's session logs and their upload.
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_EventLog;
